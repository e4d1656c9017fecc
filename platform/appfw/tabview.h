// A view whose pages are views behind tabs, the tab control it uses, and a static splitter.
#pragma once

#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "docview.h"

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TABCONTROLW, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  LONG InsertItem(int nItem, LPCWSTR lpszItem);
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
  void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
  }
};

// The status line along the bottom of a frame, in panes.
class CStatusBar : public CWnd {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = 0xE801);
  // One pane per id; a pane's first text is the string resource of its id (0: none). The first
  // pane takes the width the others leave.
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  BOOL SetPaneText(int nIndex, LPCWSTR lpszNewText, BOOL bUpdate = TRUE);
  CString GetPaneText(int nIndex) const;
  void SetPaneWidth(int nIndex, int cxWidth);
  int GetCount() const { return static_cast<int>(m_ids.size()); }

 protected:
  void OnSize(UINT nType, int cx, int cy);
  void Layout();
  std::vector<UINT> m_ids;
  std::vector<int> m_widths;
  DECLARE_MESSAGE_MAP()
};

// Tab control of the framework's look: tabs along the top or bottom, each with a window that
// fills the area below (or above) the tabs.
class CMFCTabCtrl : public CTabCtrl {
  DECLARE_DYNAMIC(CMFCTabCtrl)
 public:
  enum Style { STYLE_3D = 0, STYLE_FLAT = 1, STYLE_3D_VS2005 = 2, STYLE_3D_ONENOTE = 3 };
  enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };
  BOOL Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location = LOCATION_BOTTOM,
              BOOL bCloseBtn = FALSE);
  void AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT uiImageId = static_cast<UINT>(-1));
  int GetTabsNum() const { return static_cast<int>(m_tabs.size()); }
  int GetActiveTab() const { return m_nActive; }
  BOOL SetActiveTab(int iTab);
  CWnd* GetTabWnd(int iTab) const;
  CWnd* GetActiveWnd() const { return GetTabWnd(m_nActive); }
  BOOL GetTabLabel(int iTab, CString& strLabel) const;
  // The shape the tabs are drawn in; shown at once.
  void ModifyTabStyle(Style style);
  Style GetTabStyle() const { return m_style; }
  void SetLocation(Location location);
  // The active tab's label in the framework's bold interface font (the tabs are then drawn by
  // this control in every look, and made wide enough for it).
  void SetActiveTabBoldFont(BOOL bIsBold = TRUE);
  BOOL IsActiveTabBoldFont() const { return m_bActiveTabBold; }
  // Looks the program may switch; they change nothing a user relies on here.
  void EnableTabSwap(BOOL) {}
  void EnableAutoColor(BOOL) {}
  void EnableActiveTabCloseButton(BOOL = TRUE) {}
  void HideSingleTab(BOOL = TRUE) {}
  void SetFlatFrame(BOOL = TRUE, BOOL = TRUE) {}
  void RecalcLayout();
  // The area the tab windows fill, in the parent's coordinates.
  CRect GetWndArea() const;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnSize(UINT nType, int cx, int cy);
  // The strip is painted in the current visual manager's colours, asked at each paint; only the
  // system's look with themed 3D tabs leaves the painting to the control itself.
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  BOOL IsSystemThemed() const;
  void DrawTabs(CDC* pDC);
  std::vector<CWnd*> m_tabs;
  int m_nActive = -1;
  Style m_style = STYLE_3D;
  BOOL m_bActiveTabBold = FALSE;
  DECLARE_MESSAGE_MAP()
};

class CTabView : public CView {
  DECLARE_DYNAMIC(CTabView)
 public:
  // Creates a view of the class as the next page; its index, or -1.
  int AddView(CRuntimeClass* pViewClass, const CString& strViewLabel, int iIndex = -1,
              CCreateContext* pContext = nullptr);
  BOOL SetActiveView(int iTabNum);
  CView* GetActiveView() const;
  int FindTab(HWND hWndView) const;
  CMFCTabCtrl& GetTabControl() { return m_wndTabs; }
  // Another page became active (after the switch).
  virtual void OnActivateView(CView*) {}
  void OnDraw(CDC*) override {}
  // Commands go to the active page first, then to this view and its document.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void OnTabActivated(int iTab);
  using CView::OnActivateView;

 protected:
  virtual BOOL IsScrollBar() const { return FALSE; }
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSetFocus(CWnd* pOldWnd);
  CMFCTabCtrl m_wndTabs;
  DECLARE_MESSAGE_MAP()
};

// Panes in a fixed grid of rows and columns with draggable bars between them.
class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };
  CSplitterWnd();
  ~CSplitterWnd() override = default;
  virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                            UINT nID = AFX_IDW_PANE_FIRST);
  virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  virtual void RecalcLayout();
  virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);

 protected:
  int m_cxSplitter, m_cySplitter;          // bar sizes
  int m_cxBorderShare, m_cyBorderShare;    // border overlap between pane and bar
  int m_cxSplitterGap, m_cySplitterGap;    // distance between panes
  int m_cxBorder, m_cyBorder;              // border around the whole client area
  int m_nRows = 0, m_nCols = 0;
  struct Info {
    int nIdealSize = 0;
    int nMinSize = 0;
    int nCurSize = 0;
  };
  std::vector<Info> m_rowInfo, m_colInfo;
  int m_nDragBar = -1;  // column (or 100 + row) whose bar is being dragged
  int m_nDragStart = 0;
  int m_nDragSize = 0;

  int HitBar(CPoint pt) const;
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  DECLARE_MESSAGE_MAP()
};
