#include "page_placeholders.h"

// ---- network page ----
IMPLEMENT_DYNCREATE(CNetActivityContView, CDocMessageView)

// ---- report page ----
IMPLEMENT_DYNCREATE(CAnalysisReportView, CView)
