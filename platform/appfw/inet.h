// Internet sessions over WinINet: a session opens URLs and makes HTTP and FTP connections; the
// files they give are read like files. Failures of the calls that have no result to report them
// throw CInternetException*.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "afxstr.h"
#include "file.h"

class CHttpConnection;
class CFtpConnection;
class CInternetSession;
class CWnd;

class CInternetException : public CException {
  DECLARE_DYNAMIC(CInternetException)
 public:
  explicit CInternetException(DWORD dwError) : m_dwError(dwError) {}
  // The system's text for the error (for extended errors: the server's last response).
  BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
  DWORD_PTR m_dwContext = 0;
  DWORD m_dwError;
};

// dwError 0: the thread's last error.
[[noreturn]] void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError = 0);

// Service types of a parsed URL.
#define AFX_INET_SERVICE_FTP INTERNET_SERVICE_FTP
#define AFX_INET_SERVICE_HTTP INTERNET_SERVICE_HTTP
#define AFX_INET_SERVICE_UNK 0x1000
#define AFX_INET_SERVICE_FILE (AFX_INET_SERVICE_UNK + 1)
#define AFX_INET_SERVICE_HTTPS (AFX_INET_SERVICE_UNK + 11)
#define PRE_CONFIG_INTERNET_ACCESS INTERNET_OPEN_TYPE_PRECONFIG

// Splits a URL; the object is the path with its query ("/" when the URL has none). FALSE when
// the text is no URL.
BOOL AfxParseURL(LPCWSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject, INTERNET_PORT& nPort);

// A file opened through WinINet.
class CInternetFile : public CStdioFile {
  DECLARE_DYNAMIC(CInternetFile)
 public:
  CInternetFile(HINTERNET hFile, LPCWSTR pstrFileName, CInternetSession* pSession, DWORD_PTR dwContext);
  ~CInternetFile() override;
  operator HINTERNET() const { return m_hInternet; }

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;  // what can be read now without waiting
  void Flush() override {}
  void Close() override;
  void Abort() override;
  BOOL ReadString(CString& rString) override;
  BOOL SetReadBufferSize(UINT) { return TRUE; }

 protected:
  HINTERNET m_hInternet;
  CInternetSession* m_pSession;
  DWORD_PTR m_dwContext;
};

class CHttpFile : public CInternetFile {
  DECLARE_DYNAMIC(CHttpFile)
 public:
  CHttpFile(HINTERNET hFile, LPCWSTR pstrVerb, LPCWSTR pstrObject, CInternetSession* pSession, DWORD_PTR dwContext);

  BOOL AddRequestHeaders(LPCWSTR pstrHeaders, DWORD dwFlags = HTTP_ADDREQ_FLAG_ADD_IF_NEW, int dwHeadersLen = -1);
  // Sends the request; a failure throws.
  BOOL SendRequest(LPCWSTR pstrHeaders = nullptr, DWORD dwHeadersLen = 0, LPVOID lpOptional = nullptr,
                   DWORD dwOptionalLen = 0);
  BOOL QueryInfo(DWORD dwInfoLevel, LPVOID lpvBuffer, LPDWORD lpdwBufferLength, LPDWORD lpdwIndex = nullptr) const;
  BOOL QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex = nullptr) const;
  BOOL QueryInfoStatusCode(DWORD& dwStatusCode) const;
  // The system's dialog for an error of this request (for example a wrong password).
  DWORD ErrorDlg(CWnd* pParent = nullptr, DWORD dwError = ERROR_INTERNET_INCORRECT_PASSWORD,
                 DWORD dwFlags = FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                 LPVOID* lppvData = nullptr);
  CString GetVerb() const { return m_strVerb; }
  CString GetObject() const { return m_strObject; }

 protected:
  CString m_strVerb;
  CString m_strObject;
};

class CInternetConnection : public CObject {
  DECLARE_DYNAMIC(CInternetConnection)
 public:
  CInternetConnection(CInternetSession* pSession, LPCWSTR pstrServer, INTERNET_PORT nPort, DWORD_PTR dwContext);
  ~CInternetConnection() override;
  operator HINTERNET() const { return m_hConnection; }
  CInternetSession* GetSession() const { return m_pSession; }
  CString GetServerName() const { return m_strServerName; }
  DWORD_PTR GetContext() const { return m_dwContext; }
  virtual void Close();

 protected:
  HINTERNET m_hConnection = nullptr;
  CInternetSession* m_pSession;
  CString m_strServerName;
  INTERNET_PORT m_nPort;
  DWORD_PTR m_dwContext;
  friend class CInternetSession;
};

class CHttpConnection : public CInternetConnection {
  DECLARE_DYNAMIC(CHttpConnection)
 public:
  enum { HTTP_VERB_MIN = 0, HTTP_VERB_POST = 0, HTTP_VERB_GET = 1, HTTP_VERB_HEAD = 2, HTTP_VERB_PUT = 3,
         HTTP_VERB_LINK = 4, HTTP_VERB_DELETE = 5, HTTP_VERB_UNLINK = 6, HTTP_VERB_MAX = 6 };
  using CInternetConnection::CInternetConnection;
  CHttpFile* OpenRequest(LPCWSTR pstrVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer = nullptr, DWORD_PTR dwContext = 1,
                         LPCWSTR* ppstrAcceptTypes = nullptr, LPCWSTR pstrVersion = nullptr,
                         DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);
  CHttpFile* OpenRequest(int nVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer = nullptr, DWORD_PTR dwContext = 1,
                         LPCWSTR* ppstrAcceptTypes = nullptr, LPCWSTR pstrVersion = nullptr,
                         DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);
};

class CFtpConnection : public CInternetConnection {
  DECLARE_DYNAMIC(CFtpConnection)
 public:
  using CInternetConnection::CInternetConnection;
  BOOL SetCurrentDirectory(LPCWSTR pstrDirName);
  BOOL GetCurrentDirectory(CString& strDirName) const;
  BOOL PutFile(LPCWSTR pstrLocalFile, LPCWSTR pstrRemoteFile, DWORD dwFlags = FTP_TRANSFER_TYPE_BINARY,
               DWORD_PTR dwContext = 1);
  BOOL GetFile(LPCWSTR pstrRemoteFile, LPCWSTR pstrLocalFile, BOOL bFailIfExists = TRUE,
               DWORD dwAttributes = FILE_ATTRIBUTE_NORMAL, DWORD dwFlags = FTP_TRANSFER_TYPE_BINARY,
               DWORD_PTR dwContext = 1);
  BOOL Remove(LPCWSTR pstrFileName);
  BOOL CreateDirectory(LPCWSTR pstrDirName);
};

class CInternetSession : public CObject {
  DECLARE_DYNAMIC(CInternetSession)
 public:
  // The agent defaults to the application's name; access to the system's proxy settings.
  CInternetSession(LPCWSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1, DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS,
                   LPCWSTR pstrProxyName = nullptr, LPCWSTR pstrProxyBypass = nullptr, DWORD dwFlags = 0);
  ~CInternetSession() override;
  operator HINTERNET() const { return m_hSession; }
  DWORD_PTR GetContext() const { return m_dwContext; }

  BOOL SetOption(DWORD dwOption, DWORD dwValue, DWORD dwFlags = 0);
  BOOL SetOption(DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength, DWORD dwFlags = 0);
  BOOL QueryOption(DWORD dwOption, DWORD& dwValue) const;

  // An HTTP(S) address gives a CHttpFile (its request already sent), an FTP address a
  // CInternetFile, a file address a CStdioFile over the local file. Failures throw.
  CStdioFile* OpenURL(LPCWSTR pstrURL, DWORD_PTR dwContext = 1, DWORD dwFlags = INTERNET_FLAG_TRANSFER_ASCII,
                      LPCWSTR pstrHeaders = nullptr, DWORD dwHeadersLength = 0);
  CHttpConnection* GetHttpConnection(LPCWSTR pstrServer, INTERNET_PORT nPort = INTERNET_INVALID_PORT_NUMBER,
                                     LPCWSTR pstrUserName = nullptr, LPCWSTR pstrPassword = nullptr);
  CHttpConnection* GetHttpConnection(LPCWSTR pstrServer, DWORD dwFlags, INTERNET_PORT nPort,
                                     LPCWSTR pstrUserName = nullptr, LPCWSTR pstrPassword = nullptr);
  // bPassive FALSE: active mode (the server connects back for data).
  CFtpConnection* GetFtpConnection(LPCWSTR pstrServer, LPCWSTR pstrUserName = nullptr, LPCWSTR pstrPassword = nullptr,
                                   INTERNET_PORT nPort = INTERNET_INVALID_PORT_NUMBER, BOOL bPassive = FALSE);
  virtual void Close();
  // Status notifications of the session's requests; nothing by default.
  virtual void OnStatusCallback(DWORD_PTR dwContext, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                                DWORD dwStatusInformationLength);

 protected:
  HINTERNET m_hSession = nullptr;
  DWORD_PTR m_dwContext;
};
