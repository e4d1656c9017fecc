#include "page_placeholders.h"

// ---- dashboard page ----
IMPLEMENT_DYNCREATE(CDashboardView, CDocMessageView)

// ---- process and thread page ----
IMPLEMENT_DYNCREATE(CProcessandThreadActivityView, CVyrQznBaseView)

// ---- registry page ----
IMPLEMENT_DYNCREATE(CRegistryActivityView, CVyrQznBaseView)

// ---- file-system page ----
IMPLEMENT_DYNCREATE(CFileSystemActivityView, CVyrQznBaseView)

// ---- network page ----
IMPLEMENT_DYNCREATE(CNetActivityContView, CDocMessageView)

// ---- report page ----
IMPLEMENT_DYNCREATE(CAnalysisReportView, CView)

// ---- process tree pane ----
IMPLEMENT_DYNAMIC(CProcessTreeView, CDockablePane)

// ---- event detail pane ----
IMPLEMENT_DYNAMIC(CEventPropertyTaskPane, CMFCTasksPane)
