#include "auto_startup_info.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <userenv.h>

namespace {

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const wchar_t kStartupFolder[] = L"\\Start Menu\\Programs\\Startup\\";
constexpr DWORD kValueNameChars = 260;
constexpr DWORD kValueDataBytes = 520;
constexpr size_t kReservedEntries = 30;

HKEY OpenRunKey(HKEY root) {
  HKEY key = nullptr;
  return RegOpenKeyExW(root, kRunKey, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

CAutoStartupInfo::CAutoStartupInfo()
    : m_hMachineRunKey(OpenRunKey(HKEY_LOCAL_MACHINE)), m_hUserRunKey(OpenRunKey(HKEY_CURRENT_USER)) {
  m_entries.reserve(kReservedEntries);
}

CAutoStartupInfo::~CAutoStartupInfo() {
  if (m_hMachineRunKey) RegCloseKey(m_hMachineRunKey);
  if (m_hUserRunKey) RegCloseKey(m_hUserRunKey);
}

void CAutoStartupInfo::CollectRunKey(HKEY hKey) {
  if (!hKey) return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kValueNameChars];
    DWORD nameChars = kValueNameChars;
    // A name too long for the buffer ends the enumeration, and with it the key's later values.
    if (RegEnumValueW(hKey, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;

    // The stored size is taken on its own: some registries add a terminator to what they return.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > kValueDataBytes)
      continue;
    wchar_t data[kValueDataBytes / sizeof(wchar_t)];
    DWORD read = kValueDataBytes;
    if (RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &read) != ERROR_SUCCESS ||
        read < size)
      continue;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    if (size % sizeof(wchar_t)) continue;
    if (size == 0) {
      data[0] = 0;
    } else if (data[size / sizeof(wchar_t) - 1] != 0) {
      continue;
    }

    // Room for the command line, its expansion and the quotes around it.
    wchar_t text[2 * MAX_PATH + 2];
    lstrcpynW(text, data, MAX_PATH);
    if (wcschr(text, L'%')) {
      wchar_t expanded[MAX_PATH];
      const DWORD length = ExpandEnvironmentStringsW(text, expanded, MAX_PATH);
      // An expansion that does not fit is left unexpanded rather than cut.
      if (length > 0 && length <= MAX_PATH) lstrcpynW(text, expanded, MAX_PATH);
    }
    // A command line whose path holds blanks is quoted as a whole before its arguments are
    // removed, so that an unquoted path with blanks is not cut at its first blank.
    if (!wcschr(text, L'"') && wcschr(text, L' ')) {
      const size_t length = wcslen(text);
      wmemmove(text + 1, text, length);
      text[0] = L'"';
      text[length + 1] = L'"';
      text[length + 2] = 0;
    }
    PathRemoveArgsW(text);
    const bool exists = PathFileExistsW(text) != FALSE;
    PathUnquoteSpacesW(text);
    if (exists && IsShortcut(text)) ResolveShortcut(text);
    m_entries.push_back(CString(text));
  }
}

bool CAutoStartupInfo::CollectStartupFolders() {
  wchar_t user[MAX_PATH] = {};
  wchar_t allUsers[MAX_PATH] = {};
  bool haveUser = false;
  bool haveAllUsers = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD chars = MAX_PATH;
    haveUser = GetUserProfileDirectoryW(token, user, &chars) != FALSE;
    CloseHandle(token);
  }
  DWORD chars = MAX_PATH;
  haveAllUsers = GetAllUsersProfileDirectoryW(allUsers, &chars) != FALSE;
  if (!haveAllUsers) {
    // Where the call is missing (Wine), the environment names the same folder.
    const DWORD length = GetEnvironmentVariableW(L"ALLUSERSPROFILE", allUsers, MAX_PATH);
    haveAllUsers = length > 0 && length < MAX_PATH;
  }
  if (!haveUser && !haveAllUsers) return false;
  if (haveUser) CollectFolder(CString(user) + kStartupFolder);
  if (haveAllUsers) CollectFolder(CString(allUsers) + kStartupFolder);
  return true;
}

void CAutoStartupInfo::CollectFolder(const CString& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(folder + L"*.*", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // also "." and ".."
    const CString path = folder + found.cFileName;
    if (PathIsExe(path)) {
      m_entries.push_back(path);
    } else if (IsShortcut(path)) {
      wchar_t target[MAX_PATH];
      lstrcpynW(target, path, MAX_PATH);
      if (ResolveShortcut(target)) m_entries.push_back(CString(target));
    } else {
      m_entries.push_back(path);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool CAutoStartupInfo::IsAutoStart(LPCWSTR path) const {
  // An empty path would be found in every entry.
  if (!path || !*path) return false;
  for (const CString& entry : m_entries)
    if (StrStrIW(entry, path)) return true;
  return false;
}

bool CAutoStartupInfo::IsShortcut(LPCWSTR path) {
  SHFILEINFOW info = {};
  info.dwAttributes = SFGAO_LINK;
  return SHGetFileInfoW(path, 0, &info, sizeof info, SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) != 0 &&
         (info.dwAttributes & SFGAO_LINK) != 0;
}

bool CAutoStartupInfo::ResolveShortcut(LPWSTR path) {
  if (!path) return false;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool ok = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t target[MAX_PATH] = {};
    const DWORD flags = SLR_NO_UI | SLR_NOSEARCH | SLR_NOUPDATE | SLR_ANY_MATCH;
    if (SUCCEEDED(file->Load(path, STGM_READ)) && SUCCEEDED(link->Resolve(nullptr, flags)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0]) {
      lstrcpynW(path, target, MAX_PATH);
      ok = true;
    }
    file->Release();
  }
  link->Release();
  return ok;
}
