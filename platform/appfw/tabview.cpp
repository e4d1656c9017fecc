/*
 * Puts a status bar, a tab control, a view of tabbed pages and a static splitter on top of Win32
 * windows. The tab control keeps a vector of page windows in step with its native items; a click
 * or a call ends in SetActiveTab, which swaps the visible page and then tells a CTabView parent.
 * CTabView creates its pages as its own children, beside the tab control, so they are placed in
 * the view's coordinates. The splitter's RecalcLayout turns ideal and minimum sizes into current
 * ones, which painting, hit testing and dragging all read. The status bar likewise derives pane
 * edges from stored widths.
 */
#include "tabview.h"

#include "afxcore.h"
#include "frame.h"
#include "looks.h"
#include "visualmanager.h"

namespace {
// Horizontal room the tab control leaves on each side of a label: its own default, and more for
// a bold active label that the control measured in the regular font.
constexpr int kTabPadding = 6;
constexpr int kBoldTabPadding = 10;
}  // namespace

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CWnd)
IMPLEMENT_DYNAMIC(CMFCTabCtrl, CTabCtrl)

LONG CTabCtrl::InsertItem(int nItem, LPCWSTR lpszItem) {
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  // The same structure serves for reading text back, hence the non-const pointer; an insert only
  // reads from it.
  item.pszText = const_cast<LPWSTR>(lpszItem);
  return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

// ---- status bar ----

BEGIN_MESSAGE_MAP(CStatusBar, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  // A status control works out its own height and place in the parent, so an empty rectangle is
  // enough.
  return CWnd::Create(STATUSCLASSNAMEW, nullptr, dwStyle | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd, nID);
}

// Replaces all panes. m_ids and m_widths are given the same length here, and Layout indexes both
// by the same counter.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  m_ids.assign(lpIDArray, lpIDArray + nIDCount);
  m_widths.assign(static_cast<size_t>(nIDCount), 100);
  if (nIDCount > 0) m_widths[0] = -1;
  // The parts must exist before their texts are set; the control refuses text for a part it does
  // not have.
  Layout();
  for (int i = 0; i < nIDCount; ++i) {
    CString text;
    if (m_ids[static_cast<size_t>(i)]) text.LoadString(m_ids[static_cast<size_t>(i)]);
    SetPaneText(i, text);
  }
  return TRUE;
}

// Converts widths to the right edges that SB_SETPARTS expects. With a client width of 500 and
// widths -1, 100, 100, fixed is 200, the first pane gets 300 and the edges are 300, 400 and 500.
void CStatusBar::Layout() {
  if (!m_hWnd || m_ids.empty()) return;
  CRect rc;
  GetClientRect(rc);
  int fixed = 0;
  for (int w : m_widths)
    if (w > 0) fixed += w;
  std::vector<int> rights(m_ids.size());
  int x = 0;
  for (size_t i = 0; i < m_ids.size(); ++i) {
    // A negative width marks a stretching pane. In a window narrower than the fixed panes the
    // remainder drops below zero and counts as 0, so the edges never run backwards.
    int w = m_widths[i] < 0 ? rc.Width() - fixed : m_widths[i];
    x += w < 0 ? 0 : w;
    rights[i] = x;
  }
  // An edge of -1 extends the last part to the right end of the bar, whatever the sum came to.
  rights.back() = -1;
  SendMessage(SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

void CStatusBar::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // The edges are absolute positions, so the stretching pane follows a new width only if they are
  // computed again.
  Layout();
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCWSTR lpszNewText, BOOL) {
  return static_cast<BOOL>(SendMessage(SB_SETTEXTW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszNewText)));
}

CString CStatusBar::GetPaneText(int nIndex) const {
  CString s;
  // The high word of the reply holds the drawing type; only the low word is the length.
  int n = LOWORD(SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(nIndex)));
  SendMessage(SB_GETTEXTW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(s.GetBuffer(n)));
  s.ReleaseBuffer(n);
  return s;
}

// An index out of range is ignored. A negative width makes the pane take what the fixed ones
// leave.
void CStatusBar::SetPaneWidth(int nIndex, int cxWidth) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  m_widths[static_cast<size_t>(nIndex)] = cxWidth;
  Layout();
}
IMPLEMENT_DYNAMIC(CTabView, CView)
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

// ---- tab control ----

BEGIN_MESSAGE_MAP(CMFCTabCtrl, CTabCtrl)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCTabCtrl::OnPrintClient)
END_MESSAGE_MAP()

BOOL CMFCTabCtrl::Create(Style style, const RECT& rect, CWnd* pParentWnd, UINT nID, Location location, BOOL) {
  m_style = style;
  // The pages may be siblings lying over this control; WS_CLIPSIBLINGS keeps its painting out of
  // them.
  DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (location == LOCATION_BOTTOM ? TCS_BOTTOM : 0);
  if (!CTabCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  // The bold flag may have been set before there was a window, when it could only be stored; the
  // wider padding is applied now.
  if (m_bActiveTabBold) SetActiveTabBoldFont(TRUE);
  return TRUE;
}

void CMFCTabCtrl::SetLocation(Location location) {
  // The first argument lists styles to remove, the second styles to add, so TCS_BOTTOM appears in
  // exactly one of them.
  ModifyStyle(location == LOCATION_BOTTOM ? 0 : TCS_BOTTOM, location == LOCATION_BOTTOM ? TCS_BOTTOM : 0);
  RecalcLayout();
}

void CMFCTabCtrl::AddTab(CWnd* pTabWnd, LPCWSTR lpszTabLabel, UINT) {
  // The vector index and the native item index must stay equal. The entry goes in first because
  // SetActiveTab checks its argument against the vector's size. A null window is accepted and
  // gives a tab without a page.
  m_tabs.push_back(pTabWnd);
  InsertItem(static_cast<int>(m_tabs.size()) - 1, lpszTabLabel);
  if (m_nActive < 0) SetActiveTab(0);
  else if (pTabWnd && pTabWnd->m_hWnd) pTabWnd->ShowWindow(SW_HIDE);
  RecalcLayout();
}

// Null for an index out of range; SetActiveTab relies on this when the previous index is still -1.
CWnd* CMFCTabCtrl::GetTabWnd(int iTab) const {
  return iTab >= 0 && iTab < GetTabsNum() ? m_tabs[static_cast<size_t>(iTab)] : nullptr;
}

// Reads at most 255 characters plus the terminator. On failure strLabel is left as it was.
BOOL CMFCTabCtrl::GetTabLabel(int iTab, CString& strLabel) const {
  TCITEMW item = {};
  WCHAR buf[256] = {};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = 256;
  if (!SendMessage(TCM_GETITEMW, static_cast<WPARAM>(iTab), reinterpret_cast<LPARAM>(&item))) return FALSE;
  strLabel = buf;
  return TRUE;
}

CRect CMFCTabCtrl::GetWndArea() const {
  CRect r;
  GetWindowRect(r);
  CWnd* parent = GetParent();
  if (parent) parent->ScreenToClient(r);
  CRect area = r;
  // AdjustRect with FALSE turns a window rectangle into the display area inside it. It only shifts
  // the edges, so it works in the parent's coordinates too. The cast is needed because the wrapper
  // is not const, though the message changes nothing in the control.
  const_cast<CMFCTabCtrl*>(this)->AdjustRect(FALSE, area);
  return area;
}

void CMFCTabCtrl::RecalcLayout() {
  if (!m_hWnd) return;
  CRect area = GetWndArea();
  // Hidden pages are sized along with the visible one.
  for (CWnd* w : m_tabs)
    if (w && w->m_hWnd) w->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
}

// Choosing the tab that is already active lays out and shows its page again but sends no
// notification. An invalid index changes nothing.
BOOL CMFCTabCtrl::SetActiveTab(int iTab) {
  if (iTab < 0 || iTab >= GetTabsNum()) return FALSE;
  int old = m_nActive;
  m_nActive = iTab;
  // After a click the control has already moved its selection, so this is skipped. TCM_SETCURSEL
  // does not raise TCN_SELCHANGE, so a call from code does not come back through OnChildNotify.
  if (GetCurSel() != iTab) SetCurSel(iTab);
  if (CWnd* w = GetTabWnd(old); w && old != iTab && w->m_hWnd) w->ShowWindow(SW_HIDE);
  if (CWnd* w = GetTabWnd(iTab); w && w->m_hWnd) {
    RecalcLayout();
    // The page lies over the tab control's display area: above it, or the tabs paint it over.
    ::SetWindowPos(w->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    w->ShowWindow(SW_SHOW);
  }
  // Told last, so that the view's handler finds the new page shown and GetActiveView already
  // returning it. The very first tab is reported as well, since old is then -1.
  if (old != iTab) {
    if (auto* view = DYNAMIC_DOWNCAST(CTabView, GetParent())) view->OnTabActivated(iTab);
  }
  return TRUE;
}

// The native control reports a click to its parent, and the framework hands the notice back to the
// control here. lParam is read as an NMHDR only once the message is known to be WM_NOTIFY.
BOOL CMFCTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(TCN_SELCHANGE)) {
    SetActiveTab(GetCurSel());
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CTabCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

void CMFCTabCtrl::OnSize(UINT nType, int cx, int cy) {
  CTabCtrl::OnSize(nType, cx, cy);
  RecalcLayout();
  // Tabs and the frame line move with the size; the whole strip is drawn anew.
  Invalidate(FALSE);
}

void CMFCTabCtrl::ModifyTabStyle(Style style) {
  m_style = style;
  if (m_hWnd) Invalidate();
}

// Decides who paints. OnPaint, OnEraseBkgnd and OnPrintClient must all ask this same question: if
// they disagreed, the control could paint over a background nobody erased. The class test is
// exact, so a manager derived from the Windows one does not count.
BOOL CMFCTabCtrl::IsSystemThemed() const {
  CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
  return manager->GetRuntimeClass() == RUNTIME_CLASS(CMFCVisualManagerWindows) &&
         CMFCVisualManagerWindows::m_b3DTabsXPTheme && m_style != STYLE_FLAT && !m_bActiveTabBold;
}

void CMFCTabCtrl::SetActiveTabBoldFont(BOOL bIsBold) {
  m_bActiveTabBold = bIsBold;
  if (!m_hWnd) return;
  // The control sizes the tabs for its own font: extra room keeps a bold label whole.
  SendMessage(TCM_SETPADDING, 0, MAKELPARAM(bIsBold ? kBoldTabPadding : kTabPadding, 3));
  RecalcLayout();
  Invalidate();
}

void CMFCTabCtrl::OnPaint() {
  if (IsSystemThemed()) {
    // Must run before any CPaintDC is made: constructing one validates the update region, and the
    // control's own WM_PAINT handling would find nothing left to draw.
    Default();
    return;
  }
  CPaintDC dc(this);
  DrawTabs(&dc);
}

BOOL CMFCTabCtrl::OnEraseBkgnd(CDC* pDC) {
  // DrawTabs covers every pixel; erasing first would only flicker.
  if (IsSystemThemed()) return CTabCtrl::OnEraseBkgnd(pDC);
  return TRUE;
}

LRESULT CMFCTabCtrl::OnPrintClient(WPARAM wParam, LPARAM) {
  if (IsSystemThemed()) return Default();
  // The caller supplies the device context in wParam, so the strip is drawn there without
  // BeginPaint.
  if (CDC* pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) DrawTabs(pDC);
  return 0;
}

// Paints back to front: strip background, page frame, inactive tabs, active tab. The context may
// belong to the caller of WM_PRINTCLIENT, so every object and mode changed here is put back at the
// end.
void CMFCTabCtrl::DrawTabs(CDC* pDC) {
  const AFX_LOOK_COLORS& c = CMFCVisualManager::GetInstance()->GetColors();
  CRect client;
  GetClientRect(client);
  CRect area = client;
  AdjustRect(FALSE, area);
  bool bottom = (GetStyle() & TCS_BOTTOM) != 0;
  pDC->FillSolidRect(client, c.clrTabBack);
  // The page area: the tab windows cover it; its frame joins the active tab.
  CRect frame = area;
  // The pages fill exactly the display area, so this two-pixel margin is what stays visible of the
  // frame.
  frame.InflateRect(2, 2);
  frame.IntersectRect(frame, client);
  pDC->FillSolidRect(frame, c.clrTabActive);
  pDC->Draw3dRect(frame, c.clrBarBorder, c.clrBarBorder);

  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  // WM_GETFONT answers null while the control uses the system font.
  HGDIOBJ oldFont = pDC->SelectObject(font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  int oldMode = pDC->SetBkMode(TRANSPARENT);
  COLORREF oldText = pDC->SetTextColor(c.clrTabText);
  CPen border(PS_SOLID, 1, c.clrBarBorder);
  CPen* oldPen = pDC->SelectObject(&border);
  int count = GetItemCount();
  int sel = GetCurSel();
  // Later tabs first, the active one last, so that a slanted edge lies over its neighbour.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = count - 1; i >= 0; --i) {
      // Pass 0 skips the selected tab and pass 1 draws nothing else. With three tabs and sel 1 the
      // order is 2, 0, 1.
      if ((i == sel) != (pass == 1)) continue;
      CRect r;
      if (!GetItemRect(i, r)) continue;
      bool active = i == sel;
      if (active) {
        // The active tab stands out towards the outer edge and reaches into the page frame.
        if (bottom) { r.top = frame.bottom - 1; r.bottom += 2; }
        else { r.top -= 2; r.bottom = frame.top + 1; }
      }
      CBrush face(active ? c.clrTabActive : c.clrBarFace);
      CBrush* oldBrush = pDC->SelectObject(&face);
      // Half the tab's height, at most 8: a height of 12 gives 6, a height of 20 gives 8. Other
      // styles get 0, which makes the polygon below a plain rectangle.
      int slant = m_style == STYLE_3D_VS2005 ? (r.Height() / 2 < 8 ? r.Height() / 2 : 8) : 0;
      int outer = bottom ? r.bottom - 1 : r.top;  // the edge away from the pages
      // Right and bottom are exclusive, hence the - 1. For an active tab this is the frame's own
      // line: with frame.top at 22, r.bottom was set to 23 and inner is 22.
      int inner = bottom ? r.top : r.bottom - 1;
      // Only the left edge leans. With r.left 50 and slant 8 it runs from 42 at the inner edge to
      // 58 at the outer one, so its foot lies inside the previous tab's area.
      POINT pts[] = {{r.left - slant, inner}, {r.left + slant, outer}, {r.right - 1, outer}, {r.right - 1, inner}};
      pDC->Polygon(pts, 4);
      if (active) {
        // No line between the active tab and its page.
        CPen open(PS_SOLID, 1, c.clrTabActive);
        pDC->SelectObject(&open);
        pDC->MoveTo(r.left - slant + 1, inner);
        // LineTo leaves out its end point. For a tab from 50 to 100 without slant it covers 51 to
        // 98, so the side lines at 50 and 99 survive.
        pDC->LineTo(r.right - 1, inner);
        // A pen or brush must not be destroyed while selected, so border returns before open goes
        // out of scope, and the old brush before face does.
        pDC->SelectObject(&border);
      }
      pDC->SelectObject(oldBrush);
      CString label;
      GetTabLabel(i, label);
      CRect text = r;
      text.left += slant;
      HGDIOBJ plainFont = nullptr;
      if (active && m_bActiveTabBold) plainFont = pDC->SelectObject(GetGlobalData()->fontBold.GetSafeHandle());
      // Labels follow the common tab control's convention: "&&" draws one ampersand.
      pDC->DrawText(label, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_HIDEPREFIX);
      if (plainFont) pDC->SelectObject(plainFont);
    }
  }
  pDC->SelectObject(oldPen);
  pDC->SetTextColor(oldText);
  pDC->SetBkMode(oldMode);
  pDC->SelectObject(oldFont);
}

// ---- tab view ----

BEGIN_MESSAGE_MAP(CTabView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

int CTabView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  // Keeps the view's own drawing off the tab control and the pages.
  ModifyStyle(0, WS_CLIPCHILDREN);
  if (!m_wndTabs.Create(CMFCTabCtrl::STYLE_3D, CRect(0, 0, 0, 0), this, 1, CMFCTabCtrl::LOCATION_TOP)) return -1;
  m_wndTabs.SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  return 0;
}

void CTabView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // WM_SIZE can arrive while there is no tab control yet. Resizing the control runs its own
  // OnSize, which in turn places the pages.
  if (m_wndTabs.m_hWnd) m_wndTabs.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Passes the focus on to the active page, so that keystrokes reach it rather than the containing
// view.
void CTabView::OnSetFocus(CWnd* pOldWnd) {
  CView* v = GetActiveView();
  if (v && v->m_hWnd) v->SetFocus();
  else CView::OnSetFocus(pOldWnd);
}

int CTabView::AddView(CRuntimeClass* pViewClass, const CString& strViewLabel, int, CCreateContext* pContext) {
  // Works on a copy: the document, class and frame fields are overwritten, and the caller's
  // context must not change.
  CCreateContext ctx;
  if (pContext) ctx = *pContext;
  ctx.m_pCurrentDoc = GetDocument();
  ctx.m_pNewViewClass = pViewClass;
  ctx.m_pCurrentFrame = GetParentFrame();
  CObject* p = pViewClass ? pViewClass->CreateObject() : nullptr;
  auto* pView = DYNAMIC_DOWNCAST(CView, p);
  if (!pView) {
    // Covers both a failed creation, where p is null and the delete does nothing, and an object
    // that is not a view.
    delete p;
    return -1;
  }
  int index = m_wndTabs.GetTabsNum();
  // Created without WS_VISIBLE; SetActiveTab shows the page when its turn comes. Pages are
  // appended, so the tab count gives each one its own id.
  if (!pView->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST + 1 + index, &ctx))
    return -1;
  m_wndTabs.AddTab(pView, strViewLabel);
  return index;
}

BOOL CTabView::SetActiveView(int iTabNum) { return m_wndTabs.SetActiveTab(iTabNum); }

CView* CTabView::GetActiveView() const { return DYNAMIC_DOWNCAST(CView, m_wndTabs.GetActiveWnd()); }

int CTabView::FindTab(HWND hWndView) const {
  for (int i = 0; i < m_wndTabs.GetTabsNum(); ++i)
    if (m_wndTabs.GetTabWnd(i) && m_wndTabs.GetTabWnd(i)->m_hWnd == hWndView) return i;
  return -1;
}

// A tab's window need not be a view; OnActivateView then receives null.
void CTabView::OnTabActivated(int iTab) { OnActivateView(DYNAMIC_DOWNCAST(CView, m_wndTabs.GetTabWnd(iTab))); }

BOOL CTabView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The call below names CWnd explicitly and is therefore not virtual: an OnCmdMsg override in the
  // page's class does not run.
  CView* page = GetActiveView();
  // The page routes on to the document too; the document must not be asked twice.
  if (page && page->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- splitter ----

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd()
    : m_cxSplitter(7), m_cySplitter(7), m_cxBorderShare(1), m_cyBorderShare(1), m_cxSplitterGap(7),
      m_cySplitterGap(7), m_cxBorder(2), m_cyBorder(2) {}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  // The limit of 16 comes from IdFromRowCol, which numbers panes as row * 16 + col. A column 16 in
  // row 0 would share its id with column 0 of row 1.
  if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16) return FALSE;
  m_nRows = nRows;
  m_nCols = nCols;
  // Filled before the window is created, because creation can send WM_SIZE and RecalcLayout then
  // walks these arrays.
  m_rowInfo.assign(static_cast<size_t>(nRows), Info());
  m_colInfo.assign(static_cast<size_t>(nCols), Info());
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return CWnd::Create(cls, nullptr, dwStyle | WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pParentWnd, nID);
}

// Fills one cell and fails if it is already taken. The initial size belongs to the whole column
// and row, so a later pane in the same column replaces the width given by an earlier one.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || GetPane(row, col)) return FALSE;
  m_colInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
  m_rowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
  CObject* p = pViewClass ? pViewClass->CreateObject() : nullptr;
  auto* pWnd = DYNAMIC_DOWNCAST(CWnd, p);
  if (!pWnd) {
    delete p;
    return FALSE;
  }
  if (!pWnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                    static_cast<UINT>(IdFromRowCol(row, col)), pContext))
    return FALSE;
  RecalcLayout();
  return TRUE;
}

// Panes are found by child id alone; no list of them is kept. Null means the cell is empty.
CWnd* CSplitterWnd::GetPane(int row, int col) const { return GetDlgItem(IdFromRowCol(row, col)); }

// Only stores the values; they take effect at the next RecalcLayout.
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= m_nCols) return;
  m_colInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
  m_colInfo[static_cast<size_t>(col)].nMinSize = cxMin;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  if (row < 0 || row >= m_nRows) return;
  m_rowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
  m_rowInfo[static_cast<size_t>(row)].nMinSize = cyMin;
}

// The column must exist. cxCur is the result of the last layout, 0 before the first.
void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  cxCur = m_colInfo[static_cast<size_t>(col)].nCurSize;
  cxMin = m_colInfo[static_cast<size_t>(col)].nMinSize;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  cyCur = m_rowInfo[static_cast<size_t>(row)].nCurSize;
  cyMin = m_rowInfo[static_cast<size_t>(row)].nMinSize;
}

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(rc);
  rc.DeflateRect(m_cxBorder, m_cyBorder);
  auto layout = [](std::vector<Info>& infos, int total, int gap) {
    int used = 0;
    for (size_t i = 0; i < infos.size(); ++i) {
      int size;
      // The last entry takes the rest, whatever its ideal and minimum sizes. For a client width of
      // 307 with borders of 2, total is 303; a first column of 100 and a gap of 7 leave 196.
      if (i + 1 == infos.size()) size = total - used;
      else size = infos[i].nIdealSize > infos[i].nMinSize ? infos[i].nIdealSize : infos[i].nMinSize;
      // When the earlier entries overrun the space the remainder is negative, and the last pane
      // shrinks to nothing.
      if (size < 0) size = 0;
      infos[i].nCurSize = size;
      used += size + gap;
    }
  };
  layout(m_colInfo, rc.Width(), m_cxSplitterGap);
  layout(m_rowInfo, rc.Height(), m_cySplitterGap);
  int y = rc.top;
  for (int r = 0; r < m_nRows; ++r) {
    int x = rc.left;
    int h = m_rowInfo[static_cast<size_t>(r)].nCurSize;
    for (int c = 0; c < m_nCols; ++c) {
      int w = m_colInfo[static_cast<size_t>(c)].nCurSize;
      // An empty cell is skipped but keeps its space.
      if (CWnd* pane = GetPane(r, c)) pane->MoveWindow(x, y, w, h);
      x += w + m_cxSplitterGap;
    }
    y += h + m_cySplitterGap;
  }
  Invalidate();
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) return;
  const AFX_LOOK_COLORS& c = CMFCVisualManager::GetInstance()->GetColors();
  if (nType == splitBorder) {
    // A sunken edge, then the rest of the border in the bars' colour.
    pDC->Draw3dRect(rect, c.clrBarBorder, c.clrBarLight);
    CRect inner = rect;
    // Starts at 1 because the edge above was the first ring; a border of 2 gets one more.
    for (int i = 1; i < m_cxBorder || i < m_cyBorder; ++i) {
      inner.DeflateRect(1, 1);
      pDC->Draw3dRect(inner, c.clrSplitter, c.clrSplitter);
    }
  } else {
    pDC->FillSolidRect(rect, c.clrSplitter);
  }
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(rc);
  // Repeats the arithmetic of RecalcLayout, as HitBar does. The three must stay in step, or bars
  // are drawn or grabbed away from the gaps between panes.
  int x = m_cxBorder;
  for (int c = 0; c + 1 < m_nCols; ++c) {
    x += m_colInfo[static_cast<size_t>(c)].nCurSize;
    OnDrawSplitter(&dc, splitBar, CRect(x, rc.top, x + m_cxSplitterGap, rc.bottom));
    x += m_cxSplitterGap;
  }
  int y = m_cyBorder;
  for (int r = 0; r + 1 < m_nRows; ++r) {
    y += m_rowInfo[static_cast<size_t>(r)].nCurSize;
    OnDrawSplitter(&dc, splitBar, CRect(rc.left, y, rc.right, y + m_cySplitterGap));
    y += m_cySplitterGap;
  }
  // Drawn last, because the bars run across the full client area and would otherwise cut through
  // the border.
  if (m_cxBorder > 0 || m_cyBorder > 0) OnDrawSplitter(&dc, splitBorder, rc);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}

// Returns the column index, 100 plus the row index, or -1. At most 16 columns keeps the two ranges
// apart. With a border of 2, a first column of 100 and a gap of 7, x from 102 to 108 gives 0.
// Columns are tested first, so a crossing counts as a column bar.
int CSplitterWnd::HitBar(CPoint pt) const {
  int x = m_cxBorder;
  for (int c = 0; c + 1 < m_nCols; ++c) {
    x += m_colInfo[static_cast<size_t>(c)].nCurSize;
    if (pt.x >= x && pt.x < x + m_cxSplitterGap) return c;
    x += m_cxSplitterGap;
  }
  int y = m_cyBorder;
  for (int r = 0; r + 1 < m_nRows; ++r) {
    y += m_rowInfo[static_cast<size_t>(r)].nCurSize;
    if (pt.y >= y && pt.y < y + m_cySplitterGap) return 100 + r;
    y += m_cySplitterGap;
  }
  return -1;
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  // WM_SETCURSOR carries no position, so the pointer is queried in screen coordinates and
  // converted.
  ScreenToClient(&pt);
  int bar = HitBar(pt);
  if (nHitTest == HTCLIENT && (bar >= 0 || m_nDragBar >= 0)) {
    int b = m_nDragBar >= 0 ? m_nDragBar : bar;
    ::SetCursor(::LoadCursorW(nullptr, b >= 100 ? IDC_SIZENS : IDC_SIZEWE));
    // TRUE ends the processing, so the class's arrow does not replace this cursor.
    return TRUE;
  }
  return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  m_nDragBar = HitBar(point);
  if (m_nDragBar < 0) return;
  m_nDragStart = m_nDragBar >= 100 ? point.y : point.x;
  m_nDragSize = m_nDragBar >= 100 ? m_rowInfo[static_cast<size_t>(m_nDragBar - 100)].nCurSize
                                  : m_colInfo[static_cast<size_t>(m_nDragBar)].nCurSize;
  // Keeps mouse moves coming when the pointer runs over a pane or out of the window.
  SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  // If another window takes the capture, moves stop resizing even though m_nDragBar is still set.
  if (m_nDragBar < 0 || ::GetCapture() != m_hWnd) return;
  bool row = m_nDragBar >= 100;
  Info& info = row ? m_rowInfo[static_cast<size_t>(m_nDragBar - 100)] : m_colInfo[static_cast<size_t>(m_nDragBar)];
  // Measured from where the drag began, not from the last move, so clamping leaves no drift.
  // Pressed at 104 with size 100, a move to 134 gives 130; a move to 20 gives 16, raised to a
  // minimum of 50; back at 134 it is 130 again.
  int size = m_nDragSize + (row ? point.y : point.x) - m_nDragStart;
  // Stored as the ideal size, from which RecalcLayout derives the current one. There is no upper
  // bound here; the last pane gives way down to 0.
  info.nIdealSize = size < info.nMinSize ? info.nMinSize : size;
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint) {
  if (m_nDragBar >= 0) ::ReleaseCapture();
  m_nDragBar = -1;
}
