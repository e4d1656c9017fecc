// Uploads a report file to the FTP account of the settings record.
#pragma once

#include "appfw.h"
#include "project_settings.h"

// What the upload needs of the window it runs for: the settings with the account, and a way to
// ask the user for the account when none is set. The main frame is the program's one host.
class CFtpUploadHost {
 public:
  virtual ~CFtpUploadHost() = default;
  virtual CProjectSettings& GetUploadSettings() = 0;
  // Shows the options dialog for the settings.
  virtual void AskForUploadAccount() = 0;
};

// The server text is a host name or address, optionally followed by ":port" (21 without). The
// connection is active mode; an empty remote directory is the account's start directory.
// TRUE when the file arrived under the remote name. A connection or transfer error also shows
// the framework's box with the system's text for it.
BOOL UploadFileToFtpServer(CFtpUploadHost* pHost, LPCWSTR lpszLocalPath, LPCWSTR lpszRemoteName);

// Splits "host[:port]"; FALSE when the port is not a number from 1 to 65535.
BOOL SplitFtpServer(const CString& strServer, CString& strHost, INTERNET_PORT& nPort);
