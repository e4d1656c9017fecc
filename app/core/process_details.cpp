#include "process_details.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "auto_startup_info.h"
#include "file_digest.h"
#include "file_signer.h"
#include "process_info.h"
#include "resource.h"
#include "tarvik_doc.h"

namespace {

CProcessSystem g_realSystem;
std::atomic<CProcessSystem*> g_system{nullptr};

typedef LONG(NTAPI* NtQueryInformationProcessFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Rights asked for when all rights are refused: enough for the details and the exit code.
constexpr DWORD kLimitedAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE;

// The basic information record, 32-bit layout.
constexpr size_t kBasicExitStatus = 0;
constexpr size_t kBasicPebAddress = 4;
constexpr size_t kBasicAffinityMask = 8;
constexpr size_t kBasicBasePriority = 12;
constexpr size_t kBasicParentId = 20;
// A larger record than this is not believed.
constexpr ULONG kMaxBasicInformationBytes = 4096;

// The 32-bit process environment block and its process parameters.
constexpr size_t kPebBeingDebugged = 2;
constexpr size_t kPebProcessParameters = 16;
constexpr size_t kPebSessionId = 468;
constexpr size_t kParamsCommandLineLength = 64;  // u16 bytes
constexpr size_t kParamsCommandLineBuffer = 68;  // u32 address

constexpr DWORD kEnabledPrivilegeBits =
    SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_USED_FOR_ACCESS;

ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

DWORD ReadU32(const BYTE* data, size_t at) {
  DWORD value = 0;
  memcpy(&value, data + at, sizeof value);
  return value;
}

CString LoadText(UINT nID) {
  CString text;
  if (!text.LoadString(nID)) text.Empty();
  return text;
}

// A module path as the system reports it is taken only when it has a drive letter.
bool HasDrive(const wchar_t* path) { return path[0] != 0 && path[1] == L':'; }

// A file time in the date-time form: local time, valid only when both conversions succeed.
COleDateTime ToLocalDateTime(const FILETIME& utc) {
  FILETIME local = {};
  SYSTEMTIME calendar = {};
  COleDateTime time;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &calendar)) {
    time = calendar;
  } else {
    time = COleDateTime(0.0);
    time.SetStatus(COleDateTime::invalid);
  }
  return time;
}

}  // namespace

// ---- the system calls ----

HANDLE CProcessSystem::OpenProcess(DWORD dwDesiredAccess, DWORD nPID) {
  return ::OpenProcess(dwDesiredAccess, FALSE, nPID);
}

BOOL CProcessSystem::EnumModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded) {
  return ::EnumProcessModules(hProcess, phModules, cb, pcbNeeded);
}

DWORD CProcessSystem::ModuleBaseName(HANDLE hProcess, HMODULE hModule, LPWSTR pszName, DWORD nSize) {
  return ::GetModuleBaseNameW(hProcess, hModule, pszName, nSize);
}

DWORD CProcessSystem::ModuleFileName(HANDLE hProcess, HMODULE hModule, LPWSTR pszPath, DWORD nSize) {
  return ::GetModuleFileNameExW(hProcess, hModule, pszPath, nSize);
}

BOOL CProcessSystem::ModuleInformation(HANDLE hProcess, HMODULE hModule, MODULEINFO* pInfo, DWORD cb) {
  return ::GetModuleInformation(hProcess, hModule, pInfo, cb);
}

BOOL CProcessSystem::QueryInformationProcess(HANDLE hProcess, ULONG nClass, void* pInfo, ULONG cb,
                                             ULONG* pcbReturned, LONG* pStatus) {
  HMODULE hNtdll = ::LoadLibraryW(L"ntdll.dll");
  if (!hNtdll) return FALSE;
  auto query = reinterpret_cast<NtQueryInformationProcessFn>(
      reinterpret_cast<void*>(::GetProcAddress(hNtdll, "NtQueryInformationProcess")));
  if (query) *pStatus = query(hProcess, nClass, pInfo, cb, pcbReturned);
  ::FreeLibrary(hNtdll);
  return query != nullptr;
}

BOOL CProcessSystem::ReadMemory(HANDLE hProcess, const void* pAddress, void* pBuffer, SIZE_T cb, SIZE_T* pcbRead) {
  return ::ReadProcessMemory(hProcess, pAddress, pBuffer, cb, pcbRead);
}

void CProcessSystem::Pause(DWORD nMilliseconds) { ::Sleep(nMilliseconds); }

CProcessSystem& GetProcessSystem() {
  CProcessSystem* p = g_system.load();
  return p ? *p : g_realSystem;
}

CProcessSystem* SetProcessSystem(CProcessSystem* pSystem) { return g_system.exchange(pSystem); }

BOOL IsSignatureExpired(const SYSTEMTIME& stSigningTime, const FILETIME& ftValidTo, const FILETIME& ftNowUtc) {
  const ULONGLONG end = Ticks(ftValidTo);
  if (end == 0 || end >= Ticks(ftNowUtc)) return FALSE;  // no known end, or still valid
  if (stSigningTime.wYear == 0) return TRUE;             // nothing vouches for a signing inside the validity
  FILETIME local = {}, stamped = {};
  if (!SystemTimeToFileTime(&stSigningTime, &local) || !LocalFileTimeToFileTime(&local, &stamped)) return TRUE;
  return Ticks(stamped) > end;
}

// ---- the details of one process ----

BOOL CProcessInfo::GatherProcessDetails() {
  if (m_dwProcessId == 0) {
    m_strImageName = LoadText(IDS_PROCESS_IDLE);
    return TRUE;
  }
  if (m_dwProcessId == 4) m_strImageName = LoadText(IDS_PROCESS_SYSTEM);

  CProcessSystem& system = GetProcessSystem();
  HANDLE hProcess = system.OpenProcess(PROCESS_ALL_ACCESS, m_dwProcessId);
  if (!hProcess) hProcess = system.OpenProcess(kLimitedAccess, m_dwProcessId);
  if (!hProcess) return FALSE;
  // Gathered again: the new handle replaces the old one.
  if (m_hProcess) CloseHandle(m_hProcess);
  m_hProcess = hProcess;

  GetImageNameAndPath();
  m_versionInfo.LoadVersionInfo(m_strImagePath);
  ReadCommandLine();
  GetProcessUserName();
  GetApplicationType();
  {
    CAutoStartupInfo autostart;
    if (autostart.GetMachineRunKey()) autostart.CollectRunKey(autostart.GetMachineRunKey());
    if (autostart.GetUserRunKey()) autostart.CollectRunKey(autostart.GetUserRunKey());
    autostart.CollectStartupFolders();
    m_bAutoStart = autostart.IsAutoStart(m_strImagePath) ? 1 : 0;
  }
  if (const DWORD priority = GetPriorityClass(m_hProcess)) m_dwPriorityClass = priority;
  m_dwGdiObjects = GetGuiResources(m_hProcess, GR_GDIOBJECTS);
  m_dwUserObjects = GetGuiResources(m_hProcess, GR_USEROBJECTS);
  UpdateTimes();
  UpdateIoCounters();
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(m_hProcess, &memory, sizeof memory)) m_memoryCounters = memory;
  LoadPrivileges();

  if (!m_strImagePath.IsEmpty()) {
    GetFileMD5(m_strImagePath, m_strMD5);
    GetFileSHA1(m_strImagePath, m_strSHA1);
    SignerInfo signer;
    if (!GetFileSignerInfo(m_strImagePath, signer)) {
      AddFinding(kFindingSignature, kSeverityInformation, LoadText(IDS_FILE_NOT_SIGNED));
    } else {
      m_strSignerSerialNumber = signer.strSerialNumber;
      m_strSignerIssuer = signer.strIssuer;
      m_strSignerSubject = signer.strSubject;
      m_stSigningTime = signer.stSigningTime;
      FILETIME now = {};
      GetSystemTimeAsFileTime(&now);
      if (IsSignatureExpired(signer.stSigningTime, signer.ftValidTo, now))
        AddFinding(kFindingSignature, kSeverityInformation, LoadText(IDS_SIGNATURE_EXPIRED));
    }
  }
  return TRUE;
}

BOOL CProcessInfo::GetImageNameAndPath() {
  HMODULE handles[kMaxModuleHandles] = {};
  if (!EnumProcessModulesInfo(handles)) return TRUE;
  CProcessSystem& system = GetProcessSystem();
  wchar_t name[kDetailNameChars] = {};
  if (system.ModuleBaseName(m_hProcess, handles[0], name, kDetailNameChars)) {
    name[kDetailNameChars - 1] = 0;
    m_strImageName = name;
  }
  wchar_t path[kDetailNameChars] = {};
  if (!system.ModuleFileName(m_hProcess, handles[0], path, kDetailNameChars)) path[0] = 0;
  path[kDetailNameChars - 1] = 0;
  if (HasDrive(path)) {
    m_strImagePath = path;
  } else {
    CString found;
    if (ResolveImagePath(m_strImageName, found)) m_strImagePath = found;
  }
  return TRUE;
}

BOOL CProcessInfo::ResolveImagePath(LPCWSTR lpszName, CString& strPath) {
  if (!lpszName || !*lpszName) return FALSE;
  wchar_t found[kSearchPathChars] = {};
  const DWORD length = SearchPathW(nullptr, lpszName, nullptr, kSearchPathChars, found, nullptr);
  if (length == 0 || length >= kSearchPathChars) return FALSE;
  strPath = found;
  return TRUE;
}

BOOL CProcessInfo::EnumProcessModulesInfo(HMODULE* phModules) {
  CProcessSystem& system = GetProcessSystem();
  const DWORD bufferBytes = kMaxModuleHandles * sizeof(HMODULE);
  DWORD reported = 0;
  for (int attempt = 0; attempt < kModuleEnumAttempts; ++attempt) {
    DWORD needed = 0;
    if (system.EnumModules(m_hProcess, phModules, bufferBytes, &needed)) {
      reported = needed;
      break;
    }
    if (m_dwProcessId <= 4) break;  // the idle and system processes never show modules
    system.Pause(kModuleEnumPauseMs);
  }
  if (reported == 0) return FALSE;
  const DWORD count = std::min<DWORD>(reported / sizeof(HMODULE), kMaxModuleHandles);

  MODULEINFO main = {};
  if (system.ModuleInformation(m_hProcess, phModules[0], &main, sizeof main)) m_mainImage = main;

  for (DWORD i = 1; i < count; ++i) {
    const DWORD handle = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(phModules[i]));
    CModuleInfo* module = nullptr;
    if (m_pDoc) {
      CScopedLock hold(m_pDoc->GetLock());
      for (CModuleInfo* known : m_pDoc->m_lstModules) {
        if (known->m_hModule == handle) {
          module = known;
          break;
        }
      }
    }
    if (!module) {
      // Filled outside the document's lock: reading the version resource takes a while.
      CModuleInfo* created = new (std::nothrow) CModuleInfo;
      if (!created) continue;
      created->m_hModule = handle;
      MODULEINFO info = {};
      if (system.ModuleInformation(m_hProcess, phModules[i], &info, sizeof info)) created->m_moduleInfo = info;
      wchar_t name[kDetailNameChars] = {};
      if (system.ModuleBaseName(m_hProcess, phModules[i], name, kDetailNameChars)) {
        name[kDetailNameChars - 1] = 0;
        created->m_strBaseName = name;
      }
      wchar_t path[kDetailNameChars] = {};
      if (!system.ModuleFileName(m_hProcess, phModules[i], path, kDetailNameChars)) path[0] = 0;
      path[kDetailNameChars - 1] = 0;
      if (HasDrive(path))
        created->m_strPath = path;
      else if (!ResolveImagePath(created->m_strBaseName, created->m_strPath))
        created->m_strPath.Empty();
      if (!created->m_strPath.IsEmpty()) created->m_versionInfo.LoadVersionInfo(created->m_strPath);
      if (!m_pDoc) {
        delete created;  // without a document nothing would own it
        continue;
      }
      CScopedLock hold(m_pDoc->GetLock());
      // Another thread may have entered the same module meanwhile: the first one stays.
      for (CModuleInfo* known : m_pDoc->m_lstModules) {
        if (known->m_hModule == handle) {
          module = known;
          break;
        }
      }
      if (module) {
        delete created;
      } else {
        m_pDoc->m_lstModules.push_back(created);
        module = created;
      }
    }
    CScopedLock hold(m_lock);
    m_lstModules.push_back(module);
  }
  return TRUE;
}

BOOL CProcessInfo::ReadCommandLine() {
  CProcessSystem& system = GetProcessSystem();
  std::vector<BYTE> basic(kBasicInformationBytes);
  ULONG returned = 0;
  LONG status = -1;
  if (!system.QueryInformationProcess(m_hProcess, 0, basic.data(), kBasicInformationBytes, &returned, &status))
    return FALSE;
  if (returned > kBasicInformationBytes && returned <= kMaxBasicInformationBytes) {
    basic.assign(returned, 0);
    status = -1;
    if (!system.QueryInformationProcess(m_hProcess, 0, basic.data(), returned, &returned, &status)) return FALSE;
  }
  if (status < 0) return FALSE;
  m_dwExitStatus = ReadU32(basic.data(), kBasicExitStatus);
  m_dwPebAddress = ReadU32(basic.data(), kBasicPebAddress);
  m_dwAffinityMask = ReadU32(basic.data(), kBasicAffinityMask);
  m_dwBasePriority = ReadU32(basic.data(), kBasicBasePriority);
  m_dwParentProcessId = ReadU32(basic.data(), kBasicParentId);

  if (m_dwPebAddress == 0) return FALSE;
  BYTE peb[kEnvironmentBlockBytes] = {};
  SIZE_T read = 0;
  if (!system.ReadMemory(m_hProcess, reinterpret_cast<const void*>(static_cast<UINT_PTR>(m_dwPebAddress)), peb,
                         sizeof peb, &read) ||
      read != sizeof peb)
    return FALSE;
  m_dwSessionId = ReadU32(peb, kPebSessionId);
  m_dwBeingDebugged = peb[kPebBeingDebugged];
  const DWORD paramsAddress = ReadU32(peb, kPebProcessParameters);
  BYTE params[kProcessParametersBytes] = {};
  read = 0;
  if (!system.ReadMemory(m_hProcess, reinterpret_cast<const void*>(static_cast<UINT_PTR>(paramsAddress)), params,
                         sizeof params, &read) ||
      read != sizeof params)
    return FALSE;

  WORD lengthBytes = 0;
  memcpy(&lengthBytes, params + kParamsCommandLineLength, sizeof lengthBytes);
  const DWORD bufferAddress = ReadU32(params, kParamsCommandLineBuffer);
  // An odd length cannot end on a whole character: its last byte is left out.
  const size_t units = lengthBytes / sizeof(wchar_t);
  if (units == 0) return FALSE;
  std::vector<wchar_t> text(units + 1, 0);
  read = 0;
  if (!system.ReadMemory(m_hProcess, reinterpret_cast<const void*>(static_cast<UINT_PTR>(bufferAddress)), text.data(),
                         units * sizeof(wchar_t), &read) ||
      read != units * sizeof(wchar_t))
    return FALSE;
  size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  length = std::min<size_t>(length, kMaxCommandLineChars);
  m_strCommandLine = CString(text.data(), static_cast<int>(length));
  return TRUE;
}

BOOL CProcessInfo::GetProcessUserName() {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(m_hProcess, TOKEN_READ, &hToken)) return FALSE;
  m_strUser.Empty();
  DWORD size = 0;
  if (!GetTokenInformation(hToken, TokenUser, nullptr, 0, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
      size >= sizeof(TOKEN_USER)) {
    std::vector<BYTE> buffer(size);
    if (GetTokenInformation(hToken, TokenUser, buffer.data(), size, &size)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
      wchar_t account[kDetailNameChars] = {};
      wchar_t domain[kDetailNameChars] = {};
      DWORD accountChars = kDetailNameChars, domainChars = kDetailNameChars;
      SID_NAME_USE use = SidTypeUnknown;
      if (LookupAccountSidW(nullptr, user->User.Sid, account, &accountChars, domain, &domainChars, &use))
        m_strUser.Format(L"\\\\%s\\%s", domain, account);
    }
  }
  CloseHandle(hToken);
  return !m_strUser.IsEmpty();
}

BOOL CProcessInfo::GetApplicationType() {
  SHFILEINFOW info = {};
  const DWORD_PTR type = SHGetFileInfoW(m_strImagePath, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_EXETYPE);
  if (type == 0) return TRUE;
  const WORD low = LOWORD(type);
  const WORD high = HIWORD(type);
  UINT text = IDS_APPTYPE_UNKNOWN;
  if (low == 0x4550 || low == 0x454E)  // "PE", "NE"
    text = high == 0 ? IDS_APPTYPE_CONSOLE : IDS_APPTYPE_WINDOWS;
  else if (low == 0x5A4D && high == 0)  // "MZ"
    text = IDS_APPTYPE_DOS;
  m_strApplicationType = LoadText(text);
  return text != IDS_APPTYPE_UNKNOWN;
}

void CProcessInfo::LoadPrivileges() {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(m_hProcess, TOKEN_READ, &hToken)) return;
  DWORD size = 0;
  GetTokenInformation(hToken, TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size >= sizeof(DWORD) && GetTokenInformation(hToken, TokenPrivileges, buffer.data(), size, &size)) {
    ClearPrivileges();
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    const DWORD fits = (size - offsetof(TOKEN_PRIVILEGES, Privileges)) / sizeof(LUID_AND_ATTRIBUTES);
    const DWORD count = std::min<DWORD>(privileges->PrivilegeCount, fits);
    for (DWORD i = 0; i < count; ++i) {
      LUID_AND_ATTRIBUTES entry = privileges->Privileges[i];
      if (!(entry.Attributes & kEnabledPrivilegeBits)) continue;
      wchar_t name[kDetailNameChars] = {};
      DWORD nameChars = kDetailNameChars;
      if (!LookupPrivilegeNameW(nullptr, &entry.Luid, name, &nameChars)) continue;
      wchar_t display[kDetailNameChars] = {};
      DWORD displayChars = kDetailNameChars;
      DWORD language = 0;
      // Some systems know the names but not their descriptions: the entry is kept without one.
      if (!LookupPrivilegeDisplayNameW(nullptr, name, display, &displayChars, &language)) display[0] = 0;
      CPrivilegeInfo* privilege = new (std::nothrow) CPrivilegeInfo;
      if (!privilege) continue;
      privilege->m_strName = name;
      privilege->m_strDisplayName = display;
      m_arrPrivileges.push_back(privilege);
    }
  }
  CloseHandle(hToken);
}

void CProcessInfo::UpdateTimes() {
  // A process read from a project has no handle: its times stay as they were saved.
  if (!m_hProcess) return;
  FILETIME creation = {}, exit = {}, kernel = {}, user = {};
  if (GetProcessTimes(m_hProcess, &creation, &exit, &kernel, &user)) {
    SetKernelTime(Ticks(kernel));
    SetUserTime(Ticks(user));
  } else {
    creation = {};
    exit = {};
  }
  SetStartTime(ToLocalDateTime(creation));
  SetExitTime(ToLocalDateTime(exit));
}

void CProcessInfo::UpdateIoCounters() {
  IO_COUNTERS counters = {};
  if (GetProcessIoCounters(m_hProcess, &counters)) SetIoCounters(counters);
}

CString CProcessInfo::GetPriorityText() const {
  UINT text = IDS_PRIORITY_UNKNOWN;
  switch (m_dwPriorityClass) {
    case NORMAL_PRIORITY_CLASS: text = IDS_PRIORITY_NORMAL; break;
    case IDLE_PRIORITY_CLASS: text = IDS_PRIORITY_IDLE; break;
    case HIGH_PRIORITY_CLASS: text = IDS_PRIORITY_HIGH; break;
    case REALTIME_PRIORITY_CLASS: text = IDS_PRIORITY_REALTIME; break;
    case BELOW_NORMAL_PRIORITY_CLASS: text = IDS_PRIORITY_BELOW_NORMAL; break;
    case ABOVE_NORMAL_PRIORITY_CLASS: text = IDS_PRIORITY_ABOVE_NORMAL; break;
    default: break;
  }
  return LoadText(text);
}

CString CProcessInfo::FormatDateTime() const {
  CString text;
  if (m_stSigningTime.wYear == 0) return text;
  text.Format(L"%02d/%02d/%04d %02d:%02d\n", m_stSigningTime.wMonth, m_stSigningTime.wDay, m_stSigningTime.wYear,
              m_stSigningTime.wHour, m_stSigningTime.wMinute);
  return text;
}
