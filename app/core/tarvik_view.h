// The single view of the document template: a tab view that fills the main window's client area
// with the program's six pages, tells the pages when they are shown or hidden, and keeps the
// main frame told of the current page (the event detail pane depends on it).
#pragma once

#include "appfw.h"

class CTarvikView : public CTabView {
  DECLARE_DYNCREATE(CTarvikView)

 public:
  CTarvikView() = default;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnActivateView(CView* pNewView) override;
  using CTabView::OnActivateView;
  CView* GetActivePage() const { return m_pActiveView; }

 protected:
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  void OnFilePrint();
  void OnFilePrintPreview();

  CView* m_pActiveView = nullptr;  // the page shown
  DECLARE_MESSAGE_MAP()
};
