// Is an image started automatically at log-on? Collects the programs named in the Run keys of
// the machine and the user and what lies in the user's and all users' Startup folders.
#pragma once

#include <vector>

#include "appfw.h"

class CAutoStartupInfo {
 public:
  // Opens both Run keys for reading; a key that cannot be opened is left out.
  CAutoStartupInfo();
  virtual ~CAutoStartupInfo();
  CAutoStartupInfo(const CAutoStartupInfo&) = delete;
  CAutoStartupInfo& operator=(const CAutoStartupInfo&) = delete;

  // Appends the target of every readable string value of the key.
  void CollectRunKey(HKEY hKey);
  // Appends the contents of both Startup folders; false when neither profile folder is known.
  bool CollectStartupFolders();
  // True when an entry contains the path, without regard to case.
  bool IsAutoStart(LPCWSTR path) const;

  HKEY GetMachineRunKey() const { return m_hMachineRunKey; }
  HKEY GetUserRunKey() const { return m_hUserRunKey; }
  const std::vector<CString>& GetEntries() const { return m_entries; }

  static bool IsShortcut(LPCWSTR path);
  // Replaces the shortcut's path in the buffer (MAX_PATH characters) by its target.
  static bool ResolveShortcut(LPWSTR path);

 private:
  void CollectFolder(const CString& folder);

  std::vector<CString> m_entries;
  HKEY m_hMachineRunKey = nullptr;
  HKEY m_hUserRunKey = nullptr;
};
