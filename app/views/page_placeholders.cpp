#include "page_placeholders.h"

// ---- report page ----
IMPLEMENT_DYNCREATE(CAnalysisReportView, CView)
