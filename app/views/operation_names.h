// Display names of the event operations and of event results, from the program's string
// table. The operation code indexes the 29 names; codes of 29 and above have none.
#pragma once

#include "appfw.h"

constexpr UINT kOperationNameCount = 29;
constexpr UINT kResultNameCount = 14;

// String id of the operation's display name; 0 for codes of 29 and above.
UINT GetOperationNameId(UINT nOperation);
// "Process Create", "OpenKey", ...; empty for codes of 29 and above.
CString GetOperationName(UINT nOperation);

// String id of the result's name ("SUCCESS", "FAILURE", ...); 0 for values of 14 and above.
UINT GetResultNameId(UINT nResult);
CString GetResultName(UINT nResult);
