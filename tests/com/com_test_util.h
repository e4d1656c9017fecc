// Helpers of the COM layer's tests: COM per thread, the test servers, registry look-ups.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

#include "test_paths.h"

struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

inline const wchar_t* kServerDll = L"com_test_server.dll";
inline const wchar_t* kTwinDll = L"com_test_twin.dll";

// Runs regsvr32 silently on a test server beside the executable; gives its exit code.
inline DWORD Regsvr32(const wchar_t* dll, bool unregister = false) {
  std::wstring cmd = std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" + TestFilePath(dll) + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return ~0u;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = ~0u;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Registered for the life of the holder.
class RegisteredServer {
 public:
  explicit RegisteredServer(const wchar_t* dll) : dll_(dll) { ok_ = Regsvr32(dll_) == 0; }
  ~RegisteredServer() { Regsvr32(dll_, true); }
  bool ok() const { return ok_; }

 private:
  const wchar_t* dll_;
  bool ok_;
};

inline bool ClassesKeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The text value (name null: default) under HKCR\key, or "<none>".
inline std::wstring ClassesText(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return L"<none>";
  return value;
}

inline std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

inline bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}
