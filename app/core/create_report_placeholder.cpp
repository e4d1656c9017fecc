// Until the report generator is built in, no report is made.
#include "tarvik_doc.h"

BOOL CTarvikDoc::CreateReport(CTarvikDoc*, CProcessInfo*) { return FALSE; }
