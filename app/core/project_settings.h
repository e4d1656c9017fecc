// The application's settings record: log buffer size, host-name resolution, report template,
// FTP account, the history of the last reports and the per-process capture filters, with the
// stream form "ApplicationSettings" of the settings file.
#pragma once

#include <objidl.h>

#include <vector>

#include "appfw.h"
#include "lock_util.h"

// One entry of the report history.
class CLastReportInfo : public CObject {
  DECLARE_DYNAMIC(CLastReportInfo)

 public:
  CLastReportInfo() = default;
  CLastReportInfo(LPCWSTR lpszName, LPCWSTR lpszPath) : m_strReportName(lpszName), m_strReportPath(lpszPath) {}

  CString m_strReportName;
  CString m_strReportPath;
};

// Event masks: process bit = code - 1 (codes 1 to 6), registry bit = code - 7 (codes 7 to 16),
// file bit = code - 17 (codes 17 to 28).
constexpr DWORD kDefaultProcessMask = 0x3F;
constexpr DWORD kDefaultRegistryMask = 0x1D;
constexpr DWORD kDefaultFileMask = 0xF85;

// One per-process filter. A record in a CProjectSettings list is guarded by that list's lock.
class CFilterSettings : public CObject {
  DECLARE_DYNAMIC(CFilterSettings)

 public:
  CFilterSettings() = default;
  CFilterSettings(BOOL bEnable, LPCWSTR lpszProcessName) : m_bEnable(bEnable), m_strProcessName(lpszProcessName) {}

  // All five fields.
  void CopyFrom(const CFilterSettings& other);

  BOOL m_bEnable = TRUE;  // takes part in the automatic filtering of matching processes
  CString m_strProcessName;
  DWORD m_dwProcessMask = kDefaultProcessMask;
  DWORD m_dwRegistryMask = kDefaultRegistryMask;
  DWORD m_dwFileMask = kDefaultFileMask;
};

typedef std::vector<CFilterSettings*> CFilterList;
typedef std::vector<CLastReportInfo*> CLastReportList;

// Deletes every record of a working list and empties it.
void DeleteFilterList(CFilterList& list);

// What a worker thread takes of a matching filter record: copies, no pointer into the list.
struct CFilterMatch {
  BOOL bEnable = FALSE;
  DWORD dwProcessMask = 0;
  DWORD dwRegistryMask = 0;
  DWORD dwFileMask = 0;
};

constexpr int kMaxLastReports = 10;

class CProjectSettings : public CObject {
  DECLARE_DYNAMIC(CProjectSettings)

 public:
  CProjectSettings() = default;
  ~CProjectSettings() override;

  // The first history entry whose name equals the name exactly, or null.
  CLastReportInfo* FindLastReport(LPCWSTR lpszName) const;
  // FALSE when the name is in the history already (its path stays). A full history recycles its
  // oldest entry as the newest.
  BOOL AddLastReport(LPCWSTR lpszName, LPCWSTR lpszPath);
  void ClearLastReports();

  // The filter operations take the filter lock themselves. A caller on the user-interface thread
  // that keeps a record pointer while it changes the record's fields holds GetFilterLock() meanwhile.
  // Appends a record with the default masks; no check for an existing name. Null without memory.
  CFilterSettings* AddFilter(BOOL bEnable, LPCWSTR lpszProcessName);
  // The first record whose name occurs in the text, letters folded as FindNoCase folds them; a
  // record with an empty name matches every text. User-interface thread only (the pointer).
  CFilterSettings* FindFilter(LPCWSTR lpszText) const;
  // The worker threads' form of FindFilter: copies the first matching record's enabled flag and
  // masks under the lock. FALSE (match untouched) when no record matches.
  BOOL CopyMatchingFilter(LPCWSTR lpszText, CFilterMatch& match) const;
  // Deletes the first record whose name equals the name ignoring case.
  BOOL RemoveFilter(LPCWSTR lpszProcessName);
  void ClearFilters();
  // Append deep copies of every record: from the settings to a working list, and back.
  void CopyFiltersTo(CFilterList& list) const;
  void CopyFiltersFrom(const CFilterList& list);
  int GetFilterCount() const;
  CCriticalSectionWrapper& GetFilterLock() const { return m_filterLock; }

  // The stream form. Save writes nothing to a null stream and answers whether every write went
  // through. Load appends to the lists; a record of another version leaves the fields as they
  // are; counts larger than the stream can hold are cut to what it can.
  BOOL Save(IStream* pStream) const;
  void Load(IStream* pStream);

  DWORD m_nLogBufferSize = 10;  // megabytes
  DWORD m_bResolveHostNames = 1;
  CLastReportList m_arrLastReports;  // owned, oldest first; user-interface thread only
  CFilterList m_lstFilters;          // owned, in insertion order; guarded by the filter lock
  DWORD m_nTemplateMode = 0;         // 0 the built-in report template, 1 a custom one
  CString m_strTemplatePath;
  CString m_strFtpServer;
  CString m_strFtpAccount;
  CString m_strFtpPassword;  // plain in memory only: the stream holds it protected for this user
  CString m_strFtpRemoteDirectory;  // empty: the account's start directory

 private:
  // Recursive: the filter operations may run inside a caller's hold.
  mutable CCriticalSectionWrapper m_filterLock;
};

// The password's stream text: "DPAPI:" and the base64 form of the text protected for the
// current user; empty stays empty. Empty when the protection fails.
CString ProtectSettingsPassword(LPCWSTR lpszPassword);
// Reverses it. Text without the prefix is a password kept plain by an older writer and comes
// back unchanged; a protected text that cannot be unprotected (another user, damage) is empty.
CString UnprotectSettingsPassword(LPCWSTR lpszStored);
