#include "program_run.h"

#include "resource.h"

#include <cstdlib>

#include <tlhelp32.h>

namespace {
constexpr WCHAR kProfileKey[] = L"Software\\Velkorin";
constexpr WCHAR kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\Tarvik.exe\\X11 Driver";
// Wine takes DLL overrides of a child process from here, not from the child's environment. A
// class whose server cannot load in the program is tried in a surrogate process (dllhost.exe),
// which must not load it either.
constexpr WCHAR kDllOverridesKey[] = L"Software\\Wine\\AppDefaults\\Tarvik.exe\\DllOverrides";
constexpr WCHAR kSurrogateDllOverridesKey[] = L"Software\\Wine\\AppDefaults\\dllhost.exe\\DllOverrides";
// Nothing listens there: the program's requests to the maker's site fail at once.
constexpr WCHAR kClosedSite[] = L"http://127.0.0.1:1/tarvik";

void CopyInto(const std::wstring& file, const std::wstring& folder) {
  std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
  ::CopyFileW(file.c_str(), (folder + L"\\" + name).c_str(), FALSE);
}

}  // namespace

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryW(folder.c_str());
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

int CommandEnabled(CProgramRun& run, UINT nID) {
  size_t mark = run->Mark();
  run->Ask(L"command " + std::to_wstring(nID));
  std::string line;
  if (!run->WaitFor("command " + std::to_string(nID) + " ", &line, mark)) return -1;
  return line.back() == '1' ? 1 : 0;
}

bool StartCapture(CProgramRun& run) {
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
  std::string line;
  if (!run->WaitFor("modal sheet ", &line, mark)) return false;
  HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
  ::PostMessageW(hSheet, WM_COMMAND, IDOK, 0);
  return run->WaitFor("capture started", nullptr, mark);
}

void ResetProgramProfile() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kProfileKey);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kDllOverridesKey);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSurrogateDllOverridesKey);
  HKEY hKey = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kAppDefaultsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) ==
      ERROR_SUCCESS) {
    ::RegSetValueExW(hKey, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(WCHAR));
    ::RegCloseKey(hKey);
  }
}

CProgramRun::CProgramRun(const std::wstring& name, bool bDataFolder) {
  ::GetSystemTimeAsFileTime(&m_created);
  ::CreateDirectoryW(APP_WORK_DIR, nullptr);
  m_folder = FullPath(std::wstring(APP_WORK_DIR) + L"\\" + name);
  RemoveTree(m_folder);
  ::CreateDirectoryW(m_folder.c_str(), nullptr);
  if (bDataFolder) ::CreateDirectoryW((m_folder + L"\\data").c_str(), nullptr);
  // The program with every library it loads from its own folder (the crash reporter, ...).
  std::wstring exe = TARVIK_EXE;
  std::wstring bin = exe.substr(0, exe.find_last_of(L"\\/"));
  CopyInto(exe, m_folder);
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((bin + L"\\*.dll").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do CopyInto(bin + L"\\" + fd.cFileName, m_folder);
    while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  m_logPath = m_folder + L"\\test.log";
  ResetProgramProfile();
  m_environment.emplace_back(L"TARVIK_SITE", kClosedSite);
  MakeProgram();
}

void CProgramRun::MakeProgram() {
  ++m_nRun;
  m_program = std::make_unique<CProbedProgram>(ExePath(), m_logPath + std::to_wstring(m_nRun));
  for (const auto& [variable, value] : m_environment) m_program->SetEnvironment(variable, value);
}

void CProgramRun::Restart() {
  m_program.reset();
  MakeProgram();
}

void CProgramRun::SetEnvironment(const std::wstring& name, const std::wstring& value) {
  m_environment.emplace_back(name, value);
  m_program->SetEnvironment(name, value);
}

namespace {
// A class whose server cannot be loaded in the program is tried out of process too: COM starts
// a surrogate (dllhost.exe) for it, which stays. Those the run caused are ended with it.
void EndSurrogatesStartedSince(const FILETIME& since) {
  HANDLE hSnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnap == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W pe = {};
  pe.dwSize = sizeof pe;
  for (BOOL more = ::Process32FirstW(hSnap, &pe); more; more = ::Process32NextW(hSnap, &pe)) {
    if (lstrcmpiW(pe.szExeFile, L"dllhost.exe") != 0) continue;
    HANDLE hProcess = ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                    pe.th32ProcessID);
    if (!hProcess) continue;
    FILETIME created, exited, kernel, user;
    if (::GetProcessTimes(hProcess, &created, &exited, &kernel, &user) && ::CompareFileTime(&created, &since) >= 0) {
      ::TerminateProcess(hProcess, 1);
      ::WaitForSingleObject(hProcess, 10000);
    }
    ::CloseHandle(hProcess);
  }
  ::CloseHandle(hSnap);
}
}  // namespace

CProgramRun::~CProgramRun() {
  m_program.reset();
  if (m_bDisabledDll) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kDllOverridesKey);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSurrogateDllOverridesKey);
    EndSurrogatesStartedSince(m_created);
  }
}

void CProgramRun::DisableDll(const std::wstring& dll) {
  m_bDisabledDll = true;
  for (LPCWSTR key : {kDllOverridesKey, kSurrogateDllOverridesKey}) {
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
      continue;
    ::RegSetValueExW(hKey, dll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L"d"), 2 * sizeof(WCHAR));
    ::RegCloseKey(hKey);
  }
}

std::vector<std::string> CProgramRun::StateLines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : m_program->State())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

std::string CProgramRun::StateLine(const std::string& prefix) {
  auto lines = StateLines(prefix);
  return lines.empty() ? std::string() : lines.front();
}

bool ServiceExists(LPCWSTR lpszName) {
  SC_HANDLE hManager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!hManager) return false;
  SC_HANDLE hService = ::OpenServiceW(hManager, lpszName, SERVICE_QUERY_STATUS);
  if (hService) ::CloseServiceHandle(hService);
  ::CloseServiceHandle(hManager);
  return hService != nullptr;
}

std::wstring WindowText(HWND hWnd) {
  WCHAR text[1024] = {};
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hWnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000, &result);
  return text;
}

HWND DialogFromLine(const std::string& line) {
  // "modal dialog <hwnd> <caption>"
  const char* p = line.c_str() + std::string("modal dialog ").size();
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(p, nullptr, 16)));
}
