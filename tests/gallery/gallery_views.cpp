// The tab view and its three pages.
#include "crt_format.h"
#include "gallery.h"

namespace {

// Lines of text from the top left corner of a view, in the interface font.
void DrawLines(CDC* pDC, CWnd* pWnd, std::initializer_list<CString> lines) {
  // Every draw repaints the whole client area from these lines. Nothing is kept between draws, so
  // callers build the text afresh from the current state each time.
  CRect rc;
  pWnd->GetClientRect(rc);
  pDC->FillSolidRect(rc, ::GetSysColor(COLOR_WINDOW));
  // The font belongs to the shared global data, so it is only borrowed here. The old font goes
  // back into the DC before returning, because a DC should not be left holding an object it does
  // not own.
  CFont* pOld = pDC->SelectObject(&GetGlobalData()->fontRegular);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  // Line n starts at y = 12 + 20 * n, so five lines start at 12, 32, 52, 72 and 92. Long lines are
  // not wrapped; callers split them themselves.
  int y = 12;
  for (const CString& line : lines) {
    pDC->TextOut(12, y, line);
    y += 20;
  }
  pDC->SelectObject(pOld);
}

}  // namespace

// ---- pages ----

IMPLEMENT_DYNAMIC(CGalleryPage, CView)

BEGIN_MESSAGE_MAP(CGalleryPage, CView)
  ON_COMMAND_EX(ID_ROUTE_ALL, &CGalleryPage::OnRouteAll)
  ON_COMMAND(ID_ROUTE_VIEW, &CGalleryPage::OnRouteView)
END_MESSAGE_MAP()

// The tab view numbers its pages' windows after its own pane id.
int CGalleryPage::PageIndex() const { return GetDlgCtrlID() - (AFX_IDW_PANE_FIRST + 1); }

// GetRuntimeClass is virtual, so a page that does not draw itself shows the name of its own class,
// not of this base.
void CGalleryPage::OnDraw(CDC* pDC) { DrawLines(pDC, this, {CString(GetRuntimeClass()->m_lpszClassName)}); }

// ON_COMMAND_EX looks at the return value: FALSE lets the command travel on to the next target
// after it has been logged, so one command can leave a log line at several stops.
BOOL CGalleryPage::OnRouteAll(UINT nID) {
  AfxTestLog(L"route page%d %u", PageIndex(), nID);
  return FALSE;
}

// A plain ON_COMMAND handler has no return value and ends the route. Once a page has logged this
// command, no later target gets it.
void CGalleryPage::OnRouteView() { AfxTestLog(L"route page%d %u", PageIndex(), static_cast<UINT>(ID_ROUTE_VIEW)); }

IMPLEMENT_DYNCREATE(CCommandPage, CGalleryPage)

BEGIN_MESSAGE_MAP(CCommandPage, CGalleryPage)
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void CCommandPage::OnContextMenu(CWnd*, CPoint pos) {
  // The menu manager exists only in an application derived from CWinAppEx that has set one up.
  // Without it a right click does nothing. The menu's owner is the frame rather than this page, so
  // a chosen command starts its route there.
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  if (app && app->GetContextMenuManager())
    app->GetContextMenuManager()->ShowPopupMenu(IDR_PAGE_POPUP, pos.x, pos.y, GetParentFrame(), TRUE);
}

// Both casts may give null. Without a CMainFrame the locked command is shown as enabled, and
// without a CGalleryDoc the document line stays blank after its label. A document titled "A" with
// the text "b" gives "Document: A: b".
void CCommandPage::OnDraw(CDC* pDC) {
  auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, GetParentFrame());
  auto* pDoc = DYNAMIC_DOWNCAST(CGalleryDoc, GetDocument());
  CString doc = pDoc ? pDoc->GetTitle() : CString();
  if (pDoc && !pDoc->GetText().IsEmpty()) doc += L": " + pDoc->GetText();
  DrawLines(pDC, this,
            {CString(L"Commands"), CString(L"Route commands are taken by the first target on their way: this page,"),
             CString(L"then the document, the frame and the application."),
             CString(L"Locked command: ") + (pFrame && pFrame->m_bLocked ? L"disabled" : L"enabled"),
             CString(L"Document: ") + doc});
}

// The splitter creates its panes from the runtime class, which needs the dynamic creation declared
// here.
IMPLEMENT_DYNCREATE(CPaneView, CView)

void CPaneView::OnDraw(CDC* pDC) {
  // A splitter numbers its panes from AFX_IDW_PANE_FIRST, adding the column within the first row.
  // In a single row only the left pane has exactly that id.
  bool left = GetDlgCtrlID() == AFX_IDW_PANE_FIRST;
  CRect rc;
  GetClientRect(rc);
  DrawLines(pDC, this,
            {CString(left ? L"Left pane" : L"Right pane"), CrtFormatStringW(L"%d x %d", rc.Width(), rc.Height()).c_str()});
}

IMPLEMENT_DYNCREATE(CSplitterPage, CGalleryPage)

BEGIN_MESSAGE_MAP(CSplitterPage, CGalleryPage)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

int CSplitterPage::OnCreate(LPCREATESTRUCT lpcs) {
  // The base call comes first because it attaches the view to its document, and GetDocument is
  // needed for the context below. Returning -1 from here makes the creation of the window fail.
  if (CGalleryPage::OnCreate(lpcs) == -1) return -1;
  // The page fills its whole client area when it draws. Clipping the children keeps that fill from
  // painting over the splitter.
  ModifyStyle(0, WS_CLIPCHILDREN);
  // The context hands the page's own document to both panes, so they become further views of it.
  CCreateContext context;
  context.m_pCurrentDoc = GetDocument();
  context.m_pCurrentFrame = GetParentFrame();
  context.m_pNewViewClass = RUNTIME_CLASS(CPaneView);
  if (!m_wndSplitter.CreateStatic(this, 1, 2)) return -1;
  // The left column asks for 280 pixels and has a minimum of 40. The right one takes what is left,
  // which is why its view below is given no width.
  m_wndSplitter.SetColumnInfo(0, 280, 40);
  // A static splitter needs a view in each of its cells before it is laid out, so a failure of
  // either one gives up the whole page.
  if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CPaneView), CSize(280, 0), &context) ||
      !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CPaneView), CSize(0, 0), &context))
    return -1;
  return 0;
}

void CSplitterPage::OnSize(UINT nType, int cx, int cy) {
  CGalleryPage::OnSize(nType, cx, cy);
  // Size messages may come while the splitter has no window yet. They are passed over, and a later
  // one places it.
  if (m_wndSplitter.m_hWnd) m_wndSplitter.MoveWindow(0, 0, cx, cy);
}

// ---- controls ----

COLORREF CStripedList::OnGetCellBkColor(int nRow, int nColumn) {
  // Rows 0, 10, 20 and so on get the fixed colour; the others keep what the base class chooses.
  // The colour is worked out from the row number on each call, so nothing is stored per row.
  return nRow % 10 == 0 ? kTenthRowColor : CMFCListCtrl::OnGetCellBkColor(nRow, nColumn);
}

IMPLEMENT_DYNCREATE(CControlsPage, CGalleryPage)

BEGIN_MESSAGE_MAP(CControlsPage, CGalleryPage)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_NOTIFY(LVN_GETDISPINFOW, IDC_VIRTUAL_LIST, &CControlsPage::OnGetDispInfo)
  ON_CONTROL(CLBN_CHKCHANGE, IDC_CHECK_LIST, &CControlsPage::OnCheckChange)
END_MESSAGE_MAP()

int CControlsPage::OnCreate(LPCREATESTRUCT lpcs) {
  if (CGalleryPage::OnCreate(lpcs) == -1) return -1;
  ModifyStyle(0, WS_CLIPCHILDREN);
  CFont* pFont = &GetGlobalData()->fontRegular;
  // The children are created with no size at all. OnSize gives them their places, so a control
  // added here needs a place there too.
  const CRect none(0, 0, 0, 0);

  // With LVS_OWNERDATA the list stores no row text. It asks for each visible cell through
  // LVN_GETDISPINFO, which OnGetDispInfo answers.
  if (!m_wndList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, none, this,
                        IDC_VIRTUAL_LIST))
    return -1;
  m_wndList.SetFont(pFont);
  m_wndList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_wndList.InsertColumn(0, L"Row", LVCFMT_LEFT, 110);
  m_wndList.InsertColumn(1, L"Value", LVCFMT_LEFT, 150);
  // Only the number of rows is handed over, so a large kRows costs no insertions.
  m_wndList.SetItemCountEx(kRows);

  // LBS_NOINTEGRALHEIGHT keeps the height that OnSize works out. Otherwise the list box would
  // shrink to a whole number of lines and leave an uneven gap.
  if (!m_wndChecks.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, none, this,
                          IDC_CHECK_LIST))
    return -1;
  m_wndChecks.SetFont(pFont);
  for (LPCWSTR line : {L"Process events", L"Thread events", L"Image loads", L"Registry events", L"File events"})
    m_wndChecks.AddString(line);
  // The list is unsorted, so positions follow the order of insertion. With boxes 0 and 3 ticked,
  // CheckStates starts as "10010".
  m_wndChecks.SetCheck(0, 1);
  m_wndChecks.SetCheck(3, 1);

  if (!m_wndGrid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, IDC_PROPERTY_GRID)) return -1;
  m_wndGrid.EnableDescriptionArea();
  m_wndGrid.MarkModifiedProperties();
  // Groups take ownership of their sub-items, and the grid of the groups added to it, so there is
  // no delete here. The type of each variant decides how the value is edited: a long as a number,
  // a string as text.
  auto* pCapture = new CMFCPropertyGridProperty(CString(L"Capture"));
  pCapture->AddSubItem(new CMFCPropertyGridProperty(CString(L"Log buffer (MB)"), COleVariant(10L), L"Size of the event log"));
  pCapture->AddSubItem(new CMFCPropertyGridProperty(CString(L"Resolve host names"), COleVariant(L"No")));
  auto* pFilter = new CMFCPropertyGridProperty(CString(L"Filter"));
  pFilter->AddSubItem(new CMFCPropertyGridProperty(CString(L"Image name"), COleVariant(L"explorer.exe"), L"Process to watch"));
  pFilter->AddSubItem(new CMFCPropertyGridProperty(CString(L"Process mask"), COleVariant(0x3FL)));
  m_wndGrid.AddProperty(pCapture);
  m_wndGrid.AddProperty(pFilter);

  if (!m_wndTasks.Create(L"Tasks", this, none, FALSE, IDC_TASKS_PANE)) return -1;
  int status = m_wndTasks.AddGroup(L"Running status");
  m_wndTasks.AddTask(status, CrtFormatStringW(L"Rows: %d", kRows).c_str());
  int commands = m_wndTasks.AddGroup(L"Commands");
  // The task sends the same command id that the pages handle in OnRouteView. The -1 means no icon.
  m_wndTasks.AddTask(commands, L"Route a view command", -1, ID_ROUTE_VIEW);
  int details = m_wndTasks.AddGroup(L"", FALSE, TRUE);
  m_wndTasks.AddTask(details, L"Every tenth row of the list is coloured by its cell callback.");
  // Tasks are single lines by default, and the sentence above is too long for a pane about a third
  // of the page wide.
  m_wndTasks.EnableWrapTasks();

  if (!m_wndTree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, none, this,
                        IDC_TREE))
    return -1;
  m_wndTree.SetFont(pFont);
  // Ten roots of 99 children: a thousand items.
  for (int root = 0; root < 10; ++root) {
    HTREEITEM hRoot = m_wndTree.InsertItem(CrtFormatStringW(L"Group %d", root).c_str());
    for (int child = 0; child < 99; ++child)
      m_wndTree.InsertItem(CrtFormatStringW(L"Item %d.%d", root, child).c_str(), hRoot);
    // This comes after the inner loop because a tree item without children cannot be expanded.
    if (root == 0) m_wndTree.Expand(hRoot, TVE_EXPAND);
  }
  return 0;
}

void CControlsPage::OnSize(UINT nType, int cx, int cy) {
  CGalleryPage::OnSize(nType, cx, cy);
  // The list is the first child created, so its missing window tells that the controls are not
  // there to be placed yet.
  if (!m_wndList.m_hWnd) return;
  // Three columns: list over check list, grid over tasks, and the tree.
  const int gap = 6;
  // Four gaps surround three columns. For cx = 926, w = (926 - 24) / 3 = 300, and the tree takes
  // 926 - 24 - 600 = 302, so the pixels lost to rounding go to the last column. For cy = 512, h =
  // 500 and top = 300: the list covers 6 to 306 and the check list 312 to 506, which leaves the
  // same gap at the bottom.
  int w = (cx - 4 * gap) / 3;
  int h = cy - 2 * gap;
  int top = h * 3 / 5;
  m_wndList.MoveWindow(gap, gap, w, top);
  m_wndChecks.MoveWindow(gap, 2 * gap + top, w, h - top - gap);
  m_wndGrid.MoveWindow(2 * gap + w, gap, w, h / 2);
  m_wndTasks.MoveWindow(2 * gap + w, 2 * gap + h / 2, w, h - h / 2 - gap);
  m_wndTree.MoveWindow(3 * gap + 2 * w, gap, cx - 4 * gap - 2 * w, h);
}

void CControlsPage::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
  // The list may ask for other things than text, and then there is no buffer to fill. The buffer
  // belongs to the list and holds cchTextMax characters; lstrcpynW cuts longer text and always
  // ends it with a zero.
  if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
    // The values are computed from the row number alone, so a row shows the same text each time.
    // Row 150 shows 150 * 7 % 1000 = 50.
    std::wstring text = info->item.iSubItem == 0 ? CrtFormatStringW(L"Row %d", info->item.iItem)
                                                 : CrtFormatStringW(L"%d", info->item.iItem * 7 % 1000);
    lstrcpynW(info->item.pszText, text.c_str(), info->item.cchTextMax);
  }
  *pResult = 0;
}

// One character per box in list order, '1' for any state but unchecked. An empty list gives an
// empty string.
std::wstring CControlsPage::CheckStates() const {
  std::wstring states;
  for (int i = 0; i < m_wndChecks.GetCount(); ++i) states += m_wndChecks.GetCheck(i) ? L'1' : L'0';
  return states;
}

void CControlsPage::OnCheckChange() { AfxTestLog(L"checklist %s", CheckStates().c_str()); }

// ---- tab view ----

IMPLEMENT_DYNCREATE(CGalleryTabView, CTabView)

BEGIN_MESSAGE_MAP(CGalleryTabView, CTabView)
  ON_WM_CREATE()
  ON_COMMAND_EX(ID_ROUTE_ALL, &CGalleryTabView::OnRouteAll)
END_MESSAGE_MAP()

int CGalleryTabView::OnCreate(LPCREATESTRUCT lpcs) {
  // The base call creates the tab window, which both SetFont and AddView need.
  if (CTabView::OnCreate(lpcs) == -1) return -1;
  m_wndTabs.SetFont(&GetGlobalData()->fontRegular);
  // The order of these calls fixes the tab indexes: Commands 0, Splitter 1, Controls 2. GetPage
  // takes the same numbers. The first failure stops the rest.
  if (AddView(RUNTIME_CLASS(CCommandPage), L"Commands") < 0 || AddView(RUNTIME_CLASS(CSplitterPage), L"Splitter") < 0 ||
      AddView(RUNTIME_CLASS(CControlsPage), L"Controls") < 0)
    return -1;
  return 0;
}

// The cast also covers a missing window, so an index without a tab gives null, and callers have to
// check.
CGalleryPage* CGalleryTabView::GetPage(int nIndex) const {
  return DYNAMIC_DOWNCAST(CGalleryPage, m_wndTabs.GetTabWnd(nIndex));
}

void CGalleryTabView::OnActivateView(CView* pView) {
  // The log counts from 0 and the status bar from 1. A null view gives -1 in the log and "Page 0"
  // in the status bar.
  int index = pView ? FindTab(pView->m_hWnd) : -1;
  AfxTestLog(L"tab activate %d", index);
  if (auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, GetParentFrame()))
    pFrame->SetStatusText(ID_STATUS_PAGE, CrtFormatStringW(L"Page %d", index + 1).c_str());
}

BOOL CGalleryTabView::OnRouteAll(UINT nID) {
  AfxTestLog(L"route tabview %u", nID);
  return FALSE;
}
