#include "download.h"

#include <wininet.h>

#include <cwchar>
#include <string>

namespace {

constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kConnectBackoffMs = 1000;
constexpr DWORD kConnectRetries = 1;
constexpr DWORD kReadBytes = 512;

struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) InternetCloseHandle(h);
  }
};

// The program's name, the agent the framework's sessions announce.
std::wstring AgentName() {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name = path;
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

// The announced body length, or -1 when the server gave none.
LONGLONG ContentLength(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
  wchar_t* end = nullptr;
  const long long length = wcstoll(text, &end, 10);
  return end != text && length >= 0 ? length : -1;
}

}  // namespace

BOOL DownloadUrlToFile(LPCWSTR url, LPCWSTR path) {
  if (!url || !path || !*path) return FALSE;
  InternetHandle session;
  session.h = InternetOpenW(AgentName().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session.h) return FALSE;
  DWORD value = kConnectTimeoutMs;
  InternetSetOptionW(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value);
  value = kConnectBackoffMs;
  InternetSetOptionW(session.h, INTERNET_OPTION_CONNECT_BACKOFF, &value, sizeof value);
  value = kConnectRetries;
  InternetSetOptionW(session.h, INTERNET_OPTION_CONNECT_RETRIES, &value, sizeof value);

  InternetHandle request;
  request.h = InternetOpenUrlW(session.h, url, nullptr, 0,
                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_BINARY, 0);
  if (!request.h) return FALSE;
  wchar_t status[16] = {};
  DWORD size = sizeof status;
  // 407 (proxy authentication required) and every other answer but 200 end here.
  if (!HttpQueryInfoW(request.h, HTTP_QUERY_STATUS_CODE, status, &size, nullptr) || wcscmp(status, L"200") != 0)
    return FALSE;
  const LONGLONG announced = ContentLength(request.h);

  // The body goes to a temporary file beside the target and replaces it only when complete, so
  // that no reader takes a cut-off download for the whole file.
  std::wstring folder = path;
  const size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempFileNameW(folder.c_str(), L"dl", 0, temp)) return FALSE;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(temp);
    return FALSE;
  }
  bool ok = true;
  LONGLONG total = 0;
  for (;;) {
    char buffer[kReadBytes];
    DWORD read = 0;
    if (!InternetReadFile(request.h, buffer, kReadBytes, &read)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, buffer, read, &written, nullptr) || written != read) {
      ok = false;
      break;
    }
    total += read;
  }
  if (announced >= 0 && total != announced) ok = false;
  if (!CloseHandle(file)) ok = false;
  if (ok) ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) DeleteFileW(temp);
  return ok ? TRUE : FALSE;
}
