// MD5 and SHA-1 digests of a file through the system's cryptographic provider.
#pragma once

#include "appfw.h"

// Append the digest as lower-case hexadecimal to the text; FALSE when the file cannot be read or
// the provider fails (the text is then left as it was).
BOOL GetFileMD5(LPCWSTR path, CString& text);
BOOL GetFileSHA1(LPCWSTR path, CString& text);
