#include "page_placeholders.h"

// ---- dashboard page ----
IMPLEMENT_DYNCREATE(CDashboardView, CDocMessageView)

// ---- network page ----
IMPLEMENT_DYNCREATE(CNetActivityContView, CDocMessageView)

// ---- report page ----
IMPLEMENT_DYNCREATE(CAnalysisReportView, CView)
