#include "download.h"

#include <algorithm>
#include <memory>

#include "appfw.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kConnectBackoffMs = 1000;
constexpr DWORD kConnectRetries = 1;
constexpr UINT kReadBytes = 512;

// The announced body length, or -1 when the server gave none.
LONGLONG ContentLength(const CHttpFile& response) {
  CString text;
  if (!response.QueryInfo(HTTP_QUERY_CONTENT_LENGTH, text) || text.IsEmpty()) return -1;
  wchar_t* end = nullptr;
  const long long length = wcstoll(text, &end, 10);
  return end != text.GetString() && length >= 0 ? length : -1;
}

// The body goes to a temporary file beside the target and replaces it only when complete, so
// that no reader takes a cut-off download for the whole file.
CString TemporaryBeside(LPCWSTR path) {
  CString folder(path);
  const int slash = std::max(folder.ReverseFind(L'\\'), folder.ReverseFind(L'/'));
  folder = slash < 0 ? CString(L".") : folder.Left(slash + 1);
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempFileNameW(folder, L"dl", 0, temp)) return CString();
  return CString(temp);
}

}  // namespace

BOOL DownloadUrlToFile(LPCWSTR url, LPCWSTR path) {
  if (!url || !path || !*path) return FALSE;
  CString temp;
  bool ok = false;
  try {
    CInternetSession session;
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs);
    session.SetOption(INTERNET_OPTION_CONNECT_BACKOFF, kConnectBackoffMs);
    session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries);
    std::unique_ptr<CStdioFile> file(
        session.OpenURL(url, 1, INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_BINARY));
    CHttpFile* response = DYNAMIC_DOWNCAST(CHttpFile, file.get());
    CString status;
    // 407 (proxy authentication required) and every other answer but 200 end here.
    if (!response || !response->QueryInfo(HTTP_QUERY_STATUS_CODE, status) || status != L"200") return FALSE;
    const LONGLONG announced = ContentLength(*response);

    temp = TemporaryBeside(path);
    if (temp.IsEmpty()) return FALSE;
    LONGLONG total = 0;
    {
      CFile out(temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
      BYTE buffer[kReadBytes];
      for (UINT read; (read = response->Read(buffer, kReadBytes)) != 0; total += read) out.Write(buffer, read);
      out.Close();
    }
    response->Close();
    ok = announced < 0 || total == announced;
  } catch (CException* e) {
    // A broken connection or a failed write: the download did not happen.
    e->Delete();
    ok = false;
  }
  if (ok) ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok && !temp.IsEmpty()) DeleteFileW(temp);
  return ok ? TRUE : FALSE;
}
