/*
 * Wraps WinINet handles in session, connection and file objects and turns many WinINet failures
 * into thrown CInternetException pointers. A session opens connections, an HTTP connection opens
 * requests, and a request is a file that is sent and then read. OpenURL takes the short way from
 * an address straight to a readable file. The objects returned are allocated with new and belong
 * to the caller, and each closes its own handle when destroyed. Methods that return the BOOL of a
 * WinINet call leave the reason for a failure in GetLastError.
 */
#include "inet.h"

#include "afxcore.h"
#include "wnd.h"

IMPLEMENT_DYNAMIC(CInternetException, CException)
IMPLEMENT_DYNAMIC(CInternetFile, CStdioFile)
IMPLEMENT_DYNAMIC(CHttpFile, CInternetFile)
IMPLEMENT_DYNAMIC(CInternetConnection, CObject)
IMPLEMENT_DYNAMIC(CHttpConnection, CInternetConnection)
IMPLEMENT_DYNAMIC(CFtpConnection, CInternetConnection)
IMPLEMENT_DYNAMIC(CInternetSession, CObject)

BOOL CInternetException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || !nMaxError) return FALSE;
  CString text;
  // With this code the explanation is text from the server, which WinINet keeps for the thread, so
  // fetch it before further internet calls replace it.
  if (m_dwError == ERROR_INTERNET_EXTENDED_ERROR) {
    DWORD dwCode = 0, len = 0;
    // The first call has no buffer and only finds out the length.
    InternetGetLastResponseInfoW(&dwCode, nullptr, &len);
    if (len) {
      // Makes room for the terminating null: a text of 40 characters needs a buffer of 41.
      ++len;
      InternetGetLastResponseInfoW(&dwCode, text.GetBuffer(static_cast<int>(len)), &len);
      text.ReleaseBuffer();
    }
  } else {
    // WinINet's own codes have their texts in wininet.dll. The system table is tried next, for
    // ordinary Windows errors.
    text = AfxSystemErrorText(m_dwError, GetModuleHandleW(L"wininet.dll"));
    if (text.IsEmpty()) text = AfxSystemErrorText(m_dwError);
  }
  if (text.IsEmpty()) {
    *lpszError = 0;
    return FALSE;
  }
  // Cuts the text to fit and always ends it with a null, so nMaxError 10 leaves at most 9
  // characters.
  lstrcpynW(lpszError, text, static_cast<int>(nMaxError));
  return TRUE;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError) {
  // Zero means the last error of the thread, so call this right after the failing function. It is
  // read before the allocation below, which could change it.
  if (dwError == 0) dwError = GetLastError();
  auto* e = new CInternetException(dwError);
  e->m_dwContext = dwContext;
  throw e;
}

BOOL AfxParseURL(LPCWSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject, INTERNET_PORT& nPort) {
  // All the results are reset first, so after a FALSE they hold these defaults and nothing from an
  // earlier call.
  dwServiceType = AFX_INET_SERVICE_UNK;
  strServer.Empty();
  strObject.Empty();
  nPort = 0;
  if (!pstrURL || !*pstrURL) return FALSE;
  CString url(pstrURL);
  url.Trim();
  URL_COMPONENTSW uc = {};
  uc.dwStructSize = sizeof uc;
  // A nonzero length with a null pointer asks for a pointer into the address itself instead of a
  // copy. The url variable must therefore stay alive and unchanged until the parts are copied
  // below.
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(url, 0, 0, &uc)) return FALSE;
  switch (uc.nScheme) {
    case INTERNET_SCHEME_HTTP: dwServiceType = AFX_INET_SERVICE_HTTP; break;
    case INTERNET_SCHEME_HTTPS: dwServiceType = AFX_INET_SERVICE_HTTPS; break;
    case INTERNET_SCHEME_FTP: dwServiceType = AFX_INET_SERVICE_FTP; break;
    case INTERNET_SCHEME_FILE: dwServiceType = AFX_INET_SERVICE_FILE; break;
    default: dwServiceType = AFX_INET_SERVICE_UNK; break;
  }
  // The parts point into the middle of url and have no null of their own, so each is copied by its
  // length.
  strServer = CString(uc.lpszHostName, static_cast<int>(uc.dwHostNameLength));
  strObject = CString(uc.lpszUrlPath, static_cast<int>(uc.dwUrlPathLength));
  // The extra part is the query or fragment: /a/b with ?x=1 gives /a/b?x=1.
  strObject += CString(uc.lpszExtraInfo, static_cast<int>(uc.dwExtraInfoLength));
  // An address with only a host name asks for the root. A file address keeps its empty path.
  if (strObject.IsEmpty() && dwServiceType != AFX_INET_SERVICE_FILE) strObject = L"/";
  // When the address names no port, this is the usual one of the scheme, such as 80 for HTTP.
  nPort = uc.nPort;
  return TRUE;
}

// ---- files ----

CInternetFile::CInternetFile(HINTERNET hFile, LPCWSTR pstrFileName, CInternetSession* pSession, DWORD_PTR dwContext)
    : m_hInternet(hFile), m_pSession(pSession), m_dwContext(dwContext) {
  m_strFileName = pstrFileName;
  // Binary mode, so the content is passed on byte for byte.
  m_bText = FALSE;
}

// Uses Abort because Close can throw, which a destructor must not do.
CInternetFile::~CInternetFile() { Abort(); }

// May return fewer bytes than asked for before the end, so read on until it gives 0. An nCount of
// 0 makes no call and also returns 0.
UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
  DWORD read = 0;
  if (nCount && !InternetReadFile(m_hInternet, lpBuf, nCount, &read)) AfxThrowInternetException(m_dwContext);
  return read;
}

// Either everything is written or it throws. A short write counts as a failure, so there is no
// count to return.
void CInternetFile::Write(const void* lpBuf, UINT nCount) {
  DWORD written = 0;
  if (nCount && (!InternetWriteFile(m_hInternet, lpBuf, nCount, &written) || written != nCount))
    AfxThrowInternetException(m_dwContext);
}

ULONGLONG CInternetFile::Seek(LONGLONG lOff, UINT nFrom) {
  DWORD pos = InternetSetFilePointer(m_hInternet, static_cast<LONG>(lOff), nullptr, nFrom, 0);
  // WinINet reports failure as the position 0xFFFFFFFF.
  if (pos == static_cast<DWORD>(-1)) AfxThrowInternetException(m_dwContext);
  return pos;
}

// Gives the bytes that can be read at this moment, not the size of the whole resource. It may wait
// for data, and it throws on failure.
ULONGLONG CInternetFile::GetLength() const {
  DWORD avail = 0;
  if (!InternetQueryDataAvailable(m_hInternet, &avail, 0, 0)) AfxThrowInternetException(m_dwContext);
  return avail;
}

void CInternetFile::Close() {
  if (m_hInternet && !InternetCloseHandle(m_hInternet)) {
    // Cleared before the throw so that the destructor does not close the same handle again.
    m_hInternet = nullptr;
    AfxThrowInternetException(m_dwContext);
  }
  m_hInternet = nullptr;
}

// Closes without reporting an error. Repeated calls do nothing, as the handle is null after the
// first.
void CInternetFile::Abort() {
  if (m_hInternet) InternetCloseHandle(m_hInternet);
  m_hInternet = nullptr;
}

BOOL CInternetFile::ReadString(CString& rString) {
  // WinINet buffers the response, so single-byte reads stay cheap.
  CStringA line;
  char ch;
  // Tells an empty line from the end of the data: a lone line feed returns TRUE with an empty
  // string, and only a read that finds no byte returns FALSE. A last line without a line feed
  // still counts.
  bool any = false;
  while (Read(&ch, 1) == 1) {
    any = true;
    if (ch == '\n') break;
    line.AppendChar(ch);
  }
  // Drops the carriage return of a CR LF ending, so the bytes of "ab" followed by CR LF give "ab".
  if (line.GetLength() && line[line.GetLength() - 1] == '\r') line.Truncate(line.GetLength() - 1);
  rString = line;
  return any;
}

CHttpFile::CHttpFile(HINTERNET hFile, LPCWSTR pstrVerb, LPCWSTR pstrObject, CInternetSession* pSession,
                     DWORD_PTR dwContext)
    : CInternetFile(hFile, pstrObject, pSession, dwContext), m_strVerb(pstrVerb), m_strObject(pstrObject) {}

// A length of -1 becomes the largest DWORD, which tells WinINet to measure the null-terminated
// headers itself.
BOOL CHttpFile::AddRequestHeaders(LPCWSTR pstrHeaders, DWORD dwFlags, int dwHeadersLen) {
  return HttpAddRequestHeadersW(m_hInternet, pstrHeaders, static_cast<DWORD>(dwHeadersLen), dwFlags);
}

// Throws only when the exchange itself fails. An answer such as 404 still returns TRUE, so check
// QueryInfoStatusCode afterwards.
BOOL CHttpFile::SendRequest(LPCWSTR pstrHeaders, DWORD dwHeadersLen, LPVOID lpOptional, DWORD dwOptionalLen) {
  if (!HttpSendRequestW(m_hInternet, pstrHeaders, dwHeadersLen, lpOptional, dwOptionalLen))
    AfxThrowInternetException(m_dwContext);
  return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, LPVOID lpvBuffer, LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) const {
  return HttpQueryInfoW(m_hInternet, dwInfoLevel, lpvBuffer, lpdwBufferLength, lpdwIndex);
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex) const {
  str.Empty();
  // A call may move the index on to the next header of the same name. It is put back after the
  // size query so that the second call reads the same header.
  DWORD saveIndex = lpdwIndex ? *lpdwIndex : 0;
  DWORD len = 0;
  HttpQueryInfoW(m_hInternet, dwInfoLevel, nullptr, &len, lpdwIndex);
  // A header that is not there fails with a different error and ends here, with str empty.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len == 0) return FALSE;
  if (lpdwIndex) *lpdwIndex = saveIndex;
  // WinINet counts this length in bytes. For "text/html" the size query asks for 20 bytes, null
  // included, which gives room for 11 characters.
  DWORD chars = len / sizeof(WCHAR) + 1;
  BOOL ok = HttpQueryInfoW(m_hInternet, dwInfoLevel, str.GetBuffer(static_cast<int>(chars)), &len, lpdwIndex);
  // On success len holds the bytes without the null: 18 for "text/html", so 9 characters are kept.
  // On failure the string is cut to nothing.
  str.ReleaseBuffer(ok ? static_cast<int>(len / sizeof(WCHAR)) : 0);
  return ok;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const {
  DWORD len = sizeof dwStatusCode;
  dwStatusCode = 0;
  // The number flag makes WinINet convert the status text into a DWORD. If the call fails, the
  // code stays 0.
  return HttpQueryInfoW(m_hInternet, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &dwStatusCode, &len, nullptr);
}

DWORD CHttpFile::ErrorDlg(CWnd* pParent, DWORD dwError, DWORD dwFlags, LPVOID* lppvData) {
  // Gives the dialog somewhere to put its data when the caller passes no pointer.
  LPVOID data = nullptr;
  return InternetErrorDlg(pParent ? pParent->GetSafeHwnd() : nullptr, m_hInternet, dwError, dwFlags,
                          lppvData ? lppvData : &data);
}

// ---- connections ----

CInternetConnection::CInternetConnection(CInternetSession* pSession, LPCWSTR pstrServer, INTERNET_PORT nPort,
                                         DWORD_PTR dwContext)
    : m_pSession(pSession), m_strServerName(pstrServer), m_nPort(nPort), m_dwContext(dwContext) {}

CInternetConnection::~CInternetConnection() {
  if (m_hConnection) InternetCloseHandle(m_hConnection);
}

// Does not report a failed close, unlike the Close of a file. The handle is cleared so that the
// destructor does not close it twice.
void CInternetConnection::Close() {
  if (m_hConnection) InternetCloseHandle(m_hConnection);
  m_hConnection = nullptr;
}

// The verb number is used directly as the index, so the order must match the HTTP_VERB_ constants.
static LPCWSTR const kVerbs[] = {L"POST", L"GET", L"HEAD", L"PUT", L"LINK", L"DELETE", L"UNLINK"};

CHttpFile* CHttpConnection::OpenRequest(int nVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer, DWORD_PTR dwContext,
                                        LPCWSTR* ppstrAcceptTypes, LPCWSTR pstrVersion, DWORD dwFlags) {
  // Keeps the index inside kVerbs. The error is given explicitly because no system call has failed
  // here.
  if (nVerb < HTTP_VERB_MIN || nVerb > HTTP_VERB_MAX) AfxThrowInternetException(dwContext, ERROR_INVALID_PARAMETER);
  return OpenRequest(kVerbs[nVerb], pstrObjectName, pstrReferer, dwContext, ppstrAcceptTypes, pstrVersion, dwFlags);
}

CHttpFile* CHttpConnection::OpenRequest(LPCWSTR pstrVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer,
                                        DWORD_PTR dwContext, LPCWSTR* ppstrAcceptTypes, LPCWSTR pstrVersion,
                                        DWORD dwFlags) {
  // Only prepares the request. Nothing goes to the server until SendRequest, so headers can still
  // be added in between.
  HINTERNET h = HttpOpenRequestW(m_hConnection, pstrVerb, pstrObjectName, pstrVersion, pstrReferer, ppstrAcceptTypes,
                                 dwFlags, dwContext);
  if (!h) AfxThrowInternetException(dwContext);
  return new CHttpFile(h, pstrVerb, pstrObjectName, m_pSession, dwContext);
}

BOOL CFtpConnection::SetCurrentDirectory(LPCWSTR pstrDirName) { return FtpSetCurrentDirectoryW(m_hConnection, pstrDirName); }

BOOL CFtpConnection::GetCurrentDirectory(CString& strDirName) const {
  // Counted in characters and matching the buffer requested on the next line. After success it
  // holds the length of the name.
  DWORD len = MAX_PATH;
  BOOL ok = FtpGetCurrentDirectoryW(m_hConnection, strDirName.GetBuffer(MAX_PATH), &len);
  strDirName.ReleaseBuffer(ok ? static_cast<int>(len) : 0);
  return ok;
}

BOOL CFtpConnection::PutFile(LPCWSTR pstrLocalFile, LPCWSTR pstrRemoteFile, DWORD dwFlags, DWORD_PTR dwContext) {
  return FtpPutFileW(m_hConnection, pstrLocalFile, pstrRemoteFile, dwFlags, dwContext);
}

// dwAttributes is given to the new local file. With bFailIfExists set, an existing local file is
// kept and the call fails.
BOOL CFtpConnection::GetFile(LPCWSTR pstrRemoteFile, LPCWSTR pstrLocalFile, BOOL bFailIfExists, DWORD dwAttributes,
                             DWORD dwFlags, DWORD_PTR dwContext) {
  return FtpGetFileW(m_hConnection, pstrRemoteFile, pstrLocalFile, bFailIfExists, dwAttributes, dwFlags, dwContext);
}

BOOL CFtpConnection::Remove(LPCWSTR pstrFileName) { return FtpDeleteFileW(m_hConnection, pstrFileName); }

BOOL CFtpConnection::CreateDirectory(LPCWSTR pstrDirName) { return FtpCreateDirectoryW(m_hConnection, pstrDirName); }

// ---- session ----

CInternetSession::CInternetSession(LPCWSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType, LPCWSTR pstrProxyName,
                                   LPCWSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext) {
  // The name sent to servers as the user agent, which falls back to the application's name.
  LPCWSTR agent = pstrAgent ? pstrAgent : AfxGetAppName();
  m_hSession = InternetOpenW(agent, dwAccessType, pstrProxyName, pstrProxyBypass, dwFlags);
  // After a throw from a constructor the destructor does not run, and with a null handle there is
  // nothing to close.
  if (!m_hSession) AfxThrowInternetException(dwContext);
}

CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() {
  if (m_hSession) InternetCloseHandle(m_hSession);
  m_hSession = nullptr;
}

// Does nothing by default and serves as the place for a derived session to override.
void CInternetSession::OnStatusCallback(DWORD_PTR, DWORD, LPVOID, DWORD) {}

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue, DWORD) {
  // The address of the parameter itself is passed, so this overload suits options whose value is a
  // DWORD. The unnamed last parameter has no effect.
  return InternetSetOptionW(m_hSession, dwOption, &dwValue, sizeof dwValue);
}

BOOL CInternetSession::SetOption(DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength, DWORD) {
  return InternetSetOptionW(m_hSession, dwOption, lpBuffer, dwBufferLength);
}

BOOL CInternetSession::QueryOption(DWORD dwOption, DWORD& dwValue) const {
  DWORD len = sizeof dwValue;
  return InternetQueryOptionW(m_hSession, dwOption, &dwValue, &len);
}

// Picks the way by scheme: a file address is opened as a local file, while HTTP, HTTPS and FTP go
// through WinINet. Other schemes, and addresses that cannot be parsed, throw.
CStdioFile* CInternetSession::OpenURL(LPCWSTR pstrURL, DWORD_PTR dwContext, DWORD dwFlags, LPCWSTR pstrHeaders,
                                      DWORD dwHeadersLength) {
  DWORD service;
  CString server, object;
  INTERNET_PORT port;
  if (!AfxParseURL(pstrURL, service, server, object, port))
    AfxThrowInternetException(dwContext, ERROR_INTERNET_INVALID_URL);
  if (service == AFX_INET_SERVICE_FILE) {
    auto* file = new CStdioFile;
    // Collects the reason for a failed open, so that the exception thrown below can carry its
    // cause, system error and file name.
    CFileException e;
    if (!file->Open(object, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &e)) {
      // Nobody else holds this object yet, so it must be deleted before the throw.
      delete file;
      AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
    }
    return file;
  }
  if (service != AFX_INET_SERVICE_HTTP && service != AFX_INET_SERVICE_HTTPS && service != AFX_INET_SERVICE_FTP)
    AfxThrowInternetException(dwContext, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  // Connects, sends the request and waits for the answer in one call, so the file returned is
  // ready to read without SendRequest.
  HINTERNET h = InternetOpenUrlW(m_hSession, pstrURL, pstrHeaders, dwHeadersLength, dwFlags, dwContext);
  if (!h) AfxThrowInternetException(dwContext);
  // FTP has no headers or status code, so a plain internet file is enough.
  if (service == AFX_INET_SERVICE_FTP) return new CInternetFile(h, object, this, dwContext);
  return new CHttpFile(h, L"GET", object, this, dwContext);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR pstrServer, INTERNET_PORT nPort, LPCWSTR pstrUserName,
                                                     LPCWSTR pstrPassword) {
  return GetHttpConnection(pstrServer, 0, nPort, pstrUserName, pstrPassword);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR pstrServer, DWORD dwFlags, INTERNET_PORT nPort,
                                                     LPCWSTR pstrUserName, LPCWSTR pstrPassword) {
  // For HTTP this usually contacts nobody yet. A server that cannot be reached shows up only when
  // a request is sent.
  HINTERNET h = InternetConnectW(m_hSession, pstrServer, nPort, pstrUserName, pstrPassword, INTERNET_SERVICE_HTTP,
                                 dwFlags, m_dwContext);
  if (!h) AfxThrowInternetException(m_dwContext);
  auto* c = new CHttpConnection(this, pstrServer, nPort, m_dwContext);
  // The connection owns the handle from here on and closes it in Close or its destructor.
  c->m_hConnection = h;
  return c;
}

CFtpConnection* CInternetSession::GetFtpConnection(LPCWSTR pstrServer, LPCWSTR pstrUserName, LPCWSTR pstrPassword,
                                                   INTERNET_PORT nPort, BOOL bPassive) {
  // Unlike HTTP, this connects and logs in at once, so a wrong name or password throws here. In
  // passive mode the client also opens the data connections, which many firewalls require.
  HINTERNET h = InternetConnectW(m_hSession, pstrServer, nPort, pstrUserName, pstrPassword, INTERNET_SERVICE_FTP,
                                 bPassive ? INTERNET_FLAG_PASSIVE : 0, m_dwContext);
  if (!h) AfxThrowInternetException(m_dwContext);
  auto* c = new CFtpConnection(this, pstrServer, nPort, m_dwContext);
  c->m_hConnection = h;
  return c;
}
