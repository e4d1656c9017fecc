/*
 * Supplies the report tests with throwaway folders, byte-exact file access, an engine to fill and
 * a documents folder of their own. Tests feed the engine through one shared object, tagging each
 * row with a process id from NewPid so that rows of different tests stay apart. The folder and
 * redirect classes undo their work in their destructors. A redirect should therefore be destroyed
 * before the folder it points to.
 */
#include "report_support.h"

#include <shellapi.h>

#include "engine_feed.h"

namespace {

const wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

struct Bstr {
  explicit Bstr(LPCWSTR text) : b(::SysAllocString(text)) {}
  ~Bstr() { ::SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

void DeleteTree(const CString& path) {
  // SHFileOperation wants a double-terminated list.
  std::wstring from(path.GetString());
  if (!from.empty() && from.back() == L'\\') from.pop_back();
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // Keeps the shell from opening a dialog, which would hold up the run. The result is ignored, so
  // a folder that does not exist is no error.
  op.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&op);
}

}  // namespace

CTempFolder::CTempFolder() {
  static LONG nNext = 0;
  wchar_t szTemp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, szTemp);
  // The process id keeps parallel runs apart and the counter keeps folders of one run apart. The
  // path ends in a backslash, so callers append names directly.
  m_strPath.Format(L"%sreport-test-%lu-%ld\\", szTemp, ::GetCurrentProcessId(), ::InterlockedIncrement(&nNext));
  // Process ids are reused, so a folder of the same name may be left from an earlier run.
  DeleteTree(m_strPath);
  ::CreateDirectoryW(m_strPath, nullptr);
}

CTempFolder::~CTempFolder() { DeleteTree(m_strPath); }

// A file that cannot be opened and an empty file both give an empty string.
std::string ReadBytes(LPCWSTR lpszPath) {
  std::string bytes;
  HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD nRead = 0;
  while (::ReadFile(hFile, buffer, sizeof(buffer), &nRead, nullptr) && nRead) bytes.append(buffer, nRead);
  ::CloseHandle(hFile);
  return bytes;
}

BOOL WriteBytes(LPCWSTR lpszPath, const std::string& bytes) {
  HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  DWORD nWritten = 0;
  BOOL bOk = ::WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &nWritten, nullptr);
  ::CloseHandle(hFile);
  // A short write counts as a failure too.
  return bOk && nWritten == bytes.size();
}

// True for folders as well as files.
BOOL FileExists(LPCWSTR lpszPath) { return ::GetFileAttributesW(lpszPath) != INVALID_FILE_ATTRIBUTES; }

CReportEngine& CReportEngine::Get() {
  static CReportEngine engine;
  return engine;
}

// If the engine cannot be created, the pointers stay null and the Add methods do nothing. Tests
// check Feed() first for that reason.
CReportEngine::CReportEngine() {
  if (FAILED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                reinterpret_cast<void**>(&m_pGraph)))) {
    return;
  }
  m_pGraph->SetApplicationType(2);
  m_pGraph->Initialize();
  auto find = [&](REFCLSID clsid, REFIID iid, void** ppv) {
    wchar_t szClsid[40] = {};
    ::StringFromGUID2(clsid, szClsid, 40);
    IDispatch* pModule = nullptr;
    if (SUCCEEDED(m_pGraph->FindModule(Bstr(szClsid), &pModule)) && pModule) {
      pModule->QueryInterface(iid, ppv);
      pModule->Release();
    }
  };
  find(CLSID_QznLogModule, IID_IQznLogModule, reinterpret_cast<void**>(&m_pLogModule));
  find(CLSID_QznIPModule, IID_IUnknown, reinterpret_cast<void**>(&m_pIPModule));
  m_pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&m_pFeed));
}

DWORD CReportEngine::NewPid() {
  static LONG nNext = 7000;
  // The first id is 7001 * 4 = 28004. Steps of four leave room for ids such as pid + 1.
  return static_cast<DWORD>(::InterlockedIncrement(&nNext) * 4);
}

void CReportEngine::AddDetection(DWORD nPID, ULONG nSeverity, LPCWSTR lpszSummary) {
  if (m_pFeed) m_pFeed->AddDetection(nPID, nSeverity, Bstr(lpszSummary), Bstr(L"C:\\x"));
}

void CReportEngine::AddHttp(DWORD nPID, LPCWSTR lpszUrl, LPCWSTR lpszContentType) {
  if (m_pFeed) m_pFeed->AddHttpRequest(nPID, Bstr(L"host.example"), Bstr(lpszUrl), Bstr(lpszContentType));
}

void CReportEngine::AddMail(DWORD nPID, LPCWSTR lpszName, LPCWSTR lpszEmail, LPCWSTR lpszSubject) {
  if (m_pFeed) m_pFeed->AddMail(nPID, Bstr(lpszName), Bstr(lpszEmail), Bstr(lpszSubject));
}

void CReportEngine::AddConversation(DWORD nPID, LPCSTR lpszRemote, ULONG nPort) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  sscanf(lpszRemote, "%u.%u.%u.%u", &a, &b, &c, &d);
  // Network byte order, as the conversation log keeps addresses.
  ULONG dwRemote = a | (b << 8) | (c << 16) | (d << 24);
  if (m_pFeed) m_pFeed->AddConversation(nPID, 0x0100007F, 49152, dwRemote, nPort, Bstr(L"TCP"));
}

void CReportEngine::FailMethod(LPCWSTR lpszMethod, HRESULT hr) {
  if (m_pFeed) m_pFeed->FailMethod(Bstr(lpszMethod), hr);
}

CDocumentsRedirect::CDocumentsRedirect(LPCWSTR lpszFolder) {
  HKEY hKey = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  wchar_t szOld[1024] = {};
  // One character less than the buffer, which is zero-filled, so the text is terminated even if
  // the registry value was stored without its null.
  DWORD cb = sizeof(szOld) - sizeof(wchar_t);
  if (::RegQueryValueExW(hKey, L"Personal", nullptr, nullptr, reinterpret_cast<BYTE*>(szOld), &cb) == ERROR_SUCCESS) {
    m_bHadValue = TRUE;
    m_oldValue = szOld;
  }
  std::wstring folder = lpszFolder;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  ::RegSetValueExW(hKey, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(hKey);
}

CDocumentsRedirect::~CDocumentsRedirect() {
  HKEY hKey = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_WRITE, &hKey) != ERROR_SUCCESS) return;
  // Puts back the old text, which was read unexpanded and so keeps its environment variables. If
  // there was no value before, it is removed; otherwise the user's documents folder would stay
  // pointed at a deleted test folder.
  if (m_bHadValue) {
    ::RegSetValueExW(hKey, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(m_oldValue.c_str()),
                     static_cast<DWORD>((m_oldValue.size() + 1) * sizeof(wchar_t)));
  } else {
    ::RegDeleteValueW(hKey, L"Personal");
  }
  ::RegCloseKey(hKey);
}
