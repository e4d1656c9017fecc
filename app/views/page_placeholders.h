// Stand-ins for the pages and panes that other parts of the program build, so that the frame and
// the tab view stand before them. Each block is one class; it goes when its real class lands.
#pragma once

#include "appfw_controls.h"
#include "doc_message_view.h"

// ---- dashboard page ----
class CDashboardView : public CDocMessageView {
  DECLARE_DYNCREATE(CDashboardView)
};

// ---- process and thread page ----
class CProcessandThreadActivityView : public CVyrQznBaseView {
  DECLARE_DYNCREATE(CProcessandThreadActivityView)
};

// ---- registry page ----
class CRegistryActivityView : public CVyrQznBaseView {
  DECLARE_DYNCREATE(CRegistryActivityView)
};

// ---- file-system page ----
class CFileSystemActivityView : public CVyrQznBaseView {
  DECLARE_DYNCREATE(CFileSystemActivityView)
};

// ---- network page ----
class CNetActivityContView : public CDocMessageView {
  DECLARE_DYNCREATE(CNetActivityContView)
};

// ---- report page ----
class CAnalysisReportView : public CView {
  DECLARE_DYNCREATE(CAnalysisReportView)
 public:
  void OnDraw(CDC*) override {}
};

// ---- process tree pane ----
class CProcessTreeView : public CDockablePane {
  DECLARE_DYNAMIC(CProcessTreeView)
 public:
  void SnapshotProcesses() {}
  void RebuildProcessTree() {}
  void ForgetSelection() {}
};

// ---- event detail pane ----
class CEventPropertyTaskPane : public CMFCTasksPane {
  DECLARE_DYNAMIC(CEventPropertyTaskPane)
};
