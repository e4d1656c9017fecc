#include "http_get.h"

#include <exception>
#include <memory>
#include <string>

IMPLEMENT_DYNAMIC(CHttpSession, CInternetSession)
IMPLEMENT_DYNAMIC(CHttpException, CException)

namespace {

// Keep an existing connection; redirections are followed here, not by the system.
constexpr DWORD kRequestFlags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_AUTO_REDIRECT;
static_assert(kRequestFlags == 0x20200000);
constexpr DWORD_PTR kContext = 1;
constexpr UINT kReadBytes = 1023;
const wchar_t kHeaders[] = L"Accept: text/*\r\nUser-Agent: Zovane_Register\r\n";

// The request is released before its connection, the connection before the session.
struct Request {
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> file;
  void Release() {
    file.reset();
    connection.reset();
  }
  ~Request() { Release(); }
};

// Opens and sends a GET for an HTTP address that is already known to be one; returns the status.
DWORD Send(CHttpSession& session, const CString& server, INTERNET_PORT port, const CString& object, Request& request) {
  request.connection.reset(session.GetHttpConnection(server, port));
  request.file.reset(request.connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object, nullptr, kContext,
                                                      nullptr, nullptr, kRequestFlags));
  request.file->AddRequestHeaders(kHeaders, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
  request.file->SendRequest();
  DWORD status = 0;
  request.file->QueryInfoStatusCode(status);
  return status;
}

DWORD Resend(Request& request) {
  request.file->SendRequest();
  DWORD status = 0;
  request.file->QueryInfoStatusCode(status);
  return status;
}

// Converting chunk by chunk would split double-byte characters at chunk ends: the bytes are
// converted in one go.
void AppendConverted(const std::string& bytes, CString& result) {
  if (bytes.empty()) return;
  const int count = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, nullptr, 0);
  if (units <= 0) return;
  CString text;
  MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, text.GetBuffer(units), units);
  text.ReleaseBuffer(units);
  result += text;
}

bool IsLineStart(LPCWSTR text, LPCWSTR at) { return at == text || at[-1] == L'\n'; }

}  // namespace

void CHttpSession::OnStatusCallback(DWORD_PTR, DWORD, LPVOID, DWORD) {}

void ThrowHttpException(DWORD dwError) {
  auto* e = new CHttpException;
  e->m_dwError = dwError;
  throw e;
}

CString RedirectLocation(LPCWSTR lpszRawHeaders) {
  static const wchar_t kName[] = L"Location: ";
  constexpr size_t kNameLength = sizeof kName / sizeof kName[0] - 1;
  LPCWSTR text = lpszRawHeaders ? lpszRawHeaders : L"";
  // Only a header of that name counts: not the end of another one such as "Content-Location".
  // Header names are compared without regard to case, as HTTP has them.
  for (LPCWSTR at = text; *at; ++at) {
    if (!IsLineStart(text, at) || _wcsnicmp(at, kName, kNameLength) != 0) continue;
    LPCWSTR value = at + kNameLength;
    LPCWSTR end = wcschr(value, L'\n');
    CString location = end ? CString(value, static_cast<int>(end - value)) : CString(value);
    location.Trim(L" \t\r");
    return location;
  }
  ThrowHttpException(CHttpException::kRedirectFailed);
}

DWORD HttpGet(LPCWSTR lpszUrl, CString& result) {
  DWORD status = 0;
  std::string body;
  try {
    CHttpSession session(AfxGetAppName(), kContext, PRE_CONFIG_INTERNET_ACCESS);
    Request request;
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    if (!AfxParseURL(lpszUrl, service, server, object, port) || service != AFX_INET_SERVICE_HTTP)
      ThrowHttpException(CHttpException::kNotHttpOrDeclined);
    status = Send(session, server, port, object, request);

    if (status == HTTP_STATUS_DENIED) {
      // Under Wine the dialog without a parent answers at once, so this ends as declined.
      if (request.file->ErrorDlg(nullptr, ERROR_INTERNET_INCORRECT_PASSWORD,
                                 FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS) !=
          ERROR_INTERNET_FORCE_RETRY)
        ThrowHttpException(CHttpException::kNotHttpOrDeclined);
      status = Resend(request);
    }

    if (status == HTTP_STATUS_MOVED || status == HTTP_STATUS_REDIRECT || status == HTTP_STATUS_REDIRECT_METHOD) {
      CString raw;
      request.file->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, raw);
      const CString location = RedirectLocation(raw);
      request.Release();
      if (!AfxParseURL(location, service, server, object, port) || service != AFX_INET_SERVICE_HTTP)
        ThrowHttpException(CHttpException::kRedirectFailed);
      status = Send(session, server, port, object, request);
      if (status != HTTP_STATUS_OK) ThrowHttpException(CHttpException::kRedirectFailed);
    }

    char buffer[kReadBytes];
    for (UINT read; (read = request.file->Read(buffer, kReadBytes)) != 0;) body.append(buffer, read);
  } catch (CException* e) {
    // Nothing is shown: the caller judges the request by its status code and text.
    e->Delete();
  } catch (const std::exception&) {
    // Out of memory for the body: what arrived so far is kept, as for any other failure.
  }
  AppendConverted(body, result);
  return status;
}
