/*
 * Uploads one file over FTP with the account from the settings, asking the host window for the
 * account first when no server is set. The server text is split into host and port before
 * connecting, and a bad port ends the upload without a connection.
 */
#include "ftp_upload.h"

#include <cwctype>

#include "testmode.h"

BOOL SplitFtpServer(const CString& strServer, CString& strHost, INTERNET_PORT& nPort) {
  strHost = strServer;
  nPort = INTERNET_DEFAULT_FTP_PORT;
  int colon = strServer.ReverseFind(L':');
  // One colon only: an IPv6 address has several and no port of ours.
  if (colon < 0 || strServer.Find(L':') != colon) return TRUE;
  CString port = strServer.Mid(colon + 1);
  // Five digits at most keep the value at or below 99999, so it cannot overflow before the range
  // test. "host:2121" gives "host" and 2121; "host:" fails.
  if (port.IsEmpty() || port.GetLength() > 5) return FALSE;
  unsigned value = 0;
  for (int i = 0; i < port.GetLength(); ++i) {
    if (!std::iswdigit(port[i])) return FALSE;
    value = value * 10 + static_cast<unsigned>(port[i] - L'0');
  }
  if (value == 0 || value > 65535) return FALSE;
  strHost = strServer.Left(colon);
  nPort = static_cast<INTERNET_PORT>(value);
  return TRUE;
}

BOOL UploadFileToFtpServer(CFtpUploadHost* pHost, LPCWSTR lpszLocalPath, LPCWSTR lpszRemoteName) {
  CInternetSession session(AfxGetAppName(), 1, PRE_CONFIG_INTERNET_ACCESS);
  CProjectSettings& settings = pHost->GetUploadSettings();
  // If the user leaves the server empty, the test below skips the connection and the result stays
  // FALSE.
  if (settings.m_strFtpServer.IsEmpty()) pHost->AskForUploadAccount();

  BOOL bResult = FALSE;
  CFtpConnection* pConnection = nullptr;
  CString host;
  INTERNET_PORT port = INTERNET_DEFAULT_FTP_PORT;
  if (!settings.m_strFtpServer.IsEmpty() && SplitFtpServer(settings.m_strFtpServer, host, port)) {
    try {
      pConnection = session.GetFtpConnection(host, settings.m_strFtpAccount, settings.m_strFtpPassword, port, FALSE);
      bResult = TRUE;
      if (!settings.m_strFtpRemoteDirectory.IsEmpty()) bResult = pConnection->SetCurrentDirectory(settings.m_strFtpRemoteDirectory);
      if (bResult) bResult = pConnection->PutFile(lpszLocalPath, lpszRemoteName, FTP_TRANSFER_TYPE_BINARY, 1);
    } catch (CInternetException* e) {
      // A transfer cut off by an error did not arrive, whatever the steps before it gave.
      bResult = FALSE;
      AfxTestLog(L"ftp error %u", e->m_dwError);
      e->ReportError();
      e->Delete();
    }
  }
  // Done outside the try block, so the connection is released after success and failure alike.
  if (pConnection) {
    pConnection->Close();
    delete pConnection;
  }
  session.Close();
  AfxTestLog(L"ftp upload %s %d", lpszRemoteName, bResult);
  return bResult;
}
