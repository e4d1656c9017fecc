#include "tarvik_view.h"

#include "doc_message_view.h"
#include "main_frame.h"
#include "analysis_report_view.h"
#include "dashboard_view.h"
#include "doc_message_view.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "net_activity_view.h"
#include "process_tree_view.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "testmode.h"

IMPLEMENT_DYNCREATE(CTarvikView, CTabView)

BEGIN_MESSAGE_MAP(CTarvikView, CTabView)
  ON_WM_CREATE()
  ON_WM_CONTEXTMENU()
  ON_WM_RBUTTONUP()
  ON_COMMAND(ID_FILE_PRINT, &CTarvikView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, &CTarvikView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CTarvikView::OnFilePrintPreview)
END_MESSAGE_MAP()

BOOL CTarvikView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style &= ~WS_BORDER;
  return CTabView::PreCreateWindow(cs);
}

int CTarvikView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CTabView::OnCreate(lpcs) == -1) return -1;
  // The frame is not the application's main window yet: it is the parent frame.
  if (auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, GetParentFrame()))
    pFrame->m_pDocument = DYNAMIC_DOWNCAST(CTarvikDoc, GetDocument());

  CMFCTabCtrl& tabs = GetTabControl();
  tabs.SetActiveTabBoldFont(TRUE);
  tabs.ModifyTabStyle(CMFCTabCtrl::STYLE_3D_VS2005);

  struct Page {
    CRuntimeClass* pClass;
    UINT nLabel;
  };
  const Page pages[] = {
      {RUNTIME_CLASS(CDashboardView), IDS_DASHBOARD_LABEL},
      {RUNTIME_CLASS(CProcessandThreadActivityView), IDS_PROCESS_LABEL},
      {RUNTIME_CLASS(CRegistryActivityView), IDS_REGISTRY_LABEL},
      {RUNTIME_CLASS(CFileSystemActivityView), IDS_FILESYSTEM_LABEL},
      {RUNTIME_CLASS(CNetActivityContView), IDS_NETWORK_LABEL},
      {RUNTIME_CLASS(CAnalysisReportView), IDS_REPORT_LABEL},
  };
  for (const Page& page : pages) {
    CString label;
    label.LoadString(page.nLabel);
    if (AddView(page.pClass, label) < 0) AfxTestLog(L"page failed %hs", page.pClass->m_lpszClassName);
  }
  return 0;
}

void CTarvikView::OnActivateView(CView* pNewView) {
  if (auto* pOld = DYNAMIC_DOWNCAST(CDocMessageView, m_pActiveView)) pOld->SetActive(FALSE);
  m_pActiveView = pNewView;
  if (auto* pNew = DYNAMIC_DOWNCAST(CDocMessageView, m_pActiveView)) pNew->SetActive(TRUE);

  auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, GetParentFrame());
  if (!pFrame) return;
  pFrame->m_pCurrentView = pNewView;
  if (pNewView) pFrame->UpdateEventPropertyPane();
  // The details of an event of another page go.
  if (CMainFrame::IsEventPage(m_pActiveView) && pFrame->m_wndEventProperty.m_hWnd && pFrame->m_wndEventProperty.IsVisible())
    for (int g = 0; g < pFrame->m_wndEventProperty.GetGroupCount(); ++g) pFrame->m_wndEventProperty.RemoveAllTasks(g);
  AfxTestLog(L"page %d %hs", GetTabControl().GetActiveTab(), pNewView ? pNewView->GetRuntimeClass()->m_lpszClassName : "-");
}

BOOL CTarvikView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

void CTarvikView::OnFilePrint() { CView::OnFilePrint(); }

void CTarvikView::OnFilePrintPreview() { CView::OnFilePrintPreview(); }

void CTarvikView::OnRButtonUp(UINT, CPoint point) {
  ClientToScreen(&point);
  OnContextMenu(this, point);
}

// The tab view has no menu of its own.
void CTarvikView::OnContextMenu(CWnd*, CPoint) {}
