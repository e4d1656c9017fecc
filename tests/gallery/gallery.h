// The gallery: a small program built on the framework the way the monitor program is, so
// that its parts can be driven and looked at together. One single-document template ties the
// document, the main frame (ribbon, ribbon status bar, two docking panes) and a tab view of
// three pages: a page that takes the route commands, a page split into two views, and a page
// of the framework's controls.
#pragma once

#include <string>

#include "appfw_controls.h"
#include "gallery_resource.h"

class CGalleryApp : public CWinAppEx {
 public:
  CGalleryApp();
  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  BOOL OnRouteAll(UINT nID);
  void OnRouteCommand(UINT nID);
  void OnOpenRecent(UINT nID);
  DECLARE_MESSAGE_MAP()
};

class CGalleryDoc : public CDocument {
  DECLARE_DYNCREATE(CGalleryDoc)
 public:
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
  BOOL OnSaveDocument(LPCWSTR lpszPathName) override;
  const CString& GetText() const { return m_strText; }

 protected:
  CString m_strText;  // the first line of the file
  BOOL OnRouteAll(UINT nID);
  void OnRouteCommand(UINT nID);
  void OnEditTouch();
  DECLARE_MESSAGE_MAP()
};

// The pages of the tab view. Each takes ID_ROUTE_ALL (passing it on) and ID_ROUTE_VIEW.
class CGalleryPage : public CView {
  DECLARE_DYNAMIC(CGalleryPage)
 public:
  int PageIndex() const;
  void OnDraw(CDC* pDC) override;

 protected:
  BOOL OnRouteAll(UINT nID);
  void OnRouteView();
  DECLARE_MESSAGE_MAP()
};

class CCommandPage : public CGalleryPage {
  DECLARE_DYNCREATE(CCommandPage)
 public:
  void OnDraw(CDC* pDC) override;

 protected:
  // The page's context menu, its commands to the frame.
  void OnContextMenu(CWnd* pWnd, CPoint pos);
  DECLARE_MESSAGE_MAP()
};

// A view inside the splitter; the splitter page passes its document on to both.
class CPaneView : public CView {
  DECLARE_DYNCREATE(CPaneView)
 public:
  void OnDraw(CDC* pDC) override;
};

class CSplitterPage : public CGalleryPage {
  DECLARE_DYNCREATE(CSplitterPage)
 public:
  CSplitterWnd m_wndSplitter;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

// A report list of a million owner-data rows; every tenth row has a background of its own.
class CStripedList : public CMFCListCtrl {
 public:
  static constexpr COLORREF kTenthRowColor = RGB(250, 214, 110);
  COLORREF OnGetCellBkColor(int nRow, int nColumn) override;
};

class CControlsPage : public CGalleryPage {
  DECLARE_DYNCREATE(CControlsPage)
 public:
  static constexpr int kRows = 1000000;
  CStripedList m_wndList;
  CCheckListBox m_wndChecks;
  CMFCPropertyGridCtrl m_wndGrid;
  CMFCTasksPane m_wndTasks;
  CTreeCtrl m_wndTree;

  void OnDraw(CDC*) override {}
  std::wstring CheckStates() const;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
  void OnCheckChange();
  DECLARE_MESSAGE_MAP()
};

class CGalleryTabView : public CTabView {
  DECLARE_DYNCREATE(CGalleryTabView)
 public:
  static constexpr int kPages = 3;
  void OnActivateView(CView* pView) override;
  using CTabView::OnActivateView;
  CGalleryPage* GetPage(int nIndex) const;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  BOOL OnRouteAll(UINT nID);
  DECLARE_MESSAGE_MAP()
};

// A docking pane that shows a list of lines.
class CGalleryPane : public CDockablePane {
 public:
  CListBox m_wndList;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CFrameWndEx {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMFCRibbonBar m_wndRibbonBar;
  CMFCRibbonStatusBar m_wndStatusBar;
  CGalleryPane m_wndOutline;  // docked at the left
  CGalleryPane m_wndOutput;   // docked at the bottom
  BOOL m_bLocked = FALSE;
  UINT m_nLook = ID_LOOK_WINDOWS;
  // Makes the look of the command current and repaints the frame in it.
  void ApplyLook(UINT nLook);
  void SetStatusText(UINT nPaneID, LPCWSTR lpszText);
  CGalleryTabView* GetTabView() const;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // Answers to the questions of the log's reader beside the framework's own (see testmode.h).
  BOOL AnswerQuestion(const std::wstring& question);

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  BOOL OnRouteAll(UINT nID);
  void OnRouteCommand(UINT nID);
  void OnLockedCommand();
  void OnUpdateLockedCommand(CCmdUI* pCmdUI);
  void OnToggleLock();
  void OnUpdateToggleLock(CCmdUI* pCmdUI);
  void OnSettings();
  void OnWizard();
  void OnShowPage(UINT nID);
  void OnLook(UINT nID);
  void OnUpdateLook(CCmdUI* pCmdUI);
  void OnViewPane(UINT nID);
  void OnUpdateViewPane(CCmdUI* pCmdUI);
  LRESULT OnPressPaneCloseButton(WPARAM wParam, LPARAM lParam);
  CGalleryPane* PaneFromID(UINT nID);
  void AnswerWhere(const std::wstring& name);
  void AnswerState();
  DECLARE_MESSAGE_MAP()
};
