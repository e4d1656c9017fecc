// Who signed an image file, from its embedded code signature.
#pragma once

#include "appfw.h"

struct SignerInfo {
  CString strSerialNumber;  // the signer certificate's serial number in hexadecimal
  CString strIssuer;
  CString strSubject;
  SYSTEMTIME stSigningTime = {};  // local time of the time stamp; all zero without one
  FILETIME ftValidTo = {};        // end of the signer certificate's validity (UTC)
};

// Fills the record from the file's first signer; FALSE when the file carries no readable
// signature. Serial number, issuer and subject are those of the file's signer, also when the
// signature is time-stamped.
BOOL GetFileSignerInfo(LPCWSTR path, SignerInfo& info);
