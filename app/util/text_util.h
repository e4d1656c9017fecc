// Text helpers shared by the program's pages, reports and settings.
#pragma once

#include "appfw.h"

// Position of the first match of the pattern in the text, or -1. Two units match when they are
// equal or exactly 32 apart, which folds the letters a-z onto A-Z (and, alike, "[" onto "{").
// An empty pattern matches at 0.
int FindNoCase(LPCWSTR text, LPCWSTR pattern);

// Decodes %XX escapes, each into one unit of value 0 to 255; "+" stays as it is. A "%" too
// close to the end to carry two digits is copied unchanged with what follows it.
CString UrlDecode(LPCWSTR text);

// The value in decimal with a "," between groups of three digits. The text lives in one static
// buffer that the next call overwrites: for the user-interface thread only.
LPCWSTR FormatWithThousands(__int64 value);

// The string resource's text, empty when there is none.
CString LoadResString(UINT id);

// The text with &, <, > and " replaced by their character references, so that whatever a
// monitored program or a remote peer chose as a name cannot become markup in an HTML page.
CString HtmlEscape(LPCWSTR text);
