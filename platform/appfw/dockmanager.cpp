// The frame's side of docking: the order panes take their edges in, the dividers between them
// and the view, the strips of pinned-away panes, drop targets and the layout kept in the profile.
#include <algorithm>

#include "afxcore.h"
#include "appcore.h"
#include "dockpane.h"
#include "looks.h"
#include "visualmanager.h"

// Works out where a frame's panes go and moves them there: docked along an edge, floating in a
// small frame, or hidden behind a strip of tabs. Calls such as DockPane, FloatPane and
// SetAutoHideMode first take the pane out of its current place with Unplace, then record the new
// place and ask the frame for a new layout. AdjustDockingLayout turns that recorded state into
// window positions and notes the rectangles that drop targets, slid-out panes and divider drags
// work from later. Dividers change a pane's docked size, while strips slide panes out and in and
// pass timer ticks back to the manager. SaveState and LoadState carry each pane's state through
// the profile, keyed by its control ID.
IMPLEMENT_DYNAMIC(CPaneDivider, CWnd)
IMPLEMENT_DYNAMIC(CMFCAutoHideBar, CWnd)

AFX_DOCK_TYPE CDockingManager::s_dockMode = DT_IMMEDIATE;

namespace {
constexpr int kDividerSize = 4;
constexpr int kMinPaneSize = 24;   // a pane dragged smaller keeps its caption visible
constexpr int kMaxSavedSize = 8192;
constexpr int kDropBand = 32;      // edge band of the dock area that docks a dragged pane
constexpr int kTabGap = 2;
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT_PTR kSlideTimer = 2;
constexpr UINT kHoverDelay = 400;
constexpr UINT kSlideTick = 250;
constexpr int kSlideTicksOutside = 2;
// The position in this array is also the index into m_strips, through SideIndex.
// AdjustDockingLayout lays the strips out in this order, so the left and right strips run the full
// height and the top and bottom ones fit between them.
const DWORD kSides[4] = {CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT, CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM};

int SideIndex(DWORD dwAlignment) {
  for (int i = 0; i < 4; ++i)
    if (dwAlignment == kSides[i]) return i;
  return -1;
}
BOOL IsVerticalSide(DWORD dwAlignment) { return dwAlignment == CBRS_ALIGN_LEFT || dwAlignment == CBRS_ALIGN_RIGHT; }
// The band along one side of the area that a pane docked there takes, as far as the area allows.
CRect SideBand(const CRect& area, DWORD side, const CDockablePane* pPane) {
  BOOL vertical = IsVerticalSide(side);
  int size = std::clamp(pPane->GetDockedSize(vertical), 0, vertical ? area.Width() : area.Height());
  CRect rc = area;
  switch (side) {
    case CBRS_ALIGN_LEFT: rc.right = area.left + size; break;
    case CBRS_ALIGN_RIGHT: rc.left = area.right - size; break;
    case CBRS_ALIGN_TOP: rc.bottom = area.top + size; break;
    default: rc.top = area.bottom - size; break;
  }
  return rc;
}

// One pane's layout as kept in the profile (binary value "Pane-<id>").
struct PaneStateRecord {
  DWORD dwVersion;    // kPaneStateVersion
  DWORD bVisible;
  DWORD nPlace;       // CDockablePane::Place
  DWORD dwAlignment;  // the side it is (or was last) docked on
  LONG cxDocked;      // size when docked left or right
  LONG cyDocked;      // size when docked at the top or bottom
  RECT rectFloat;     // floating frame, screen coordinates
};
constexpr DWORD kPaneStateVersion = 1;

// An opaque ExtTextOut with no text fills the rectangle with the background colour, which spares
// creating a brush. The old background colour goes back afterwards because callers go on drawing
// with the same DC.
void FillSolid(HDC hdc, const CRect& rc, COLORREF clr) {
  COLORREF old = ::SetBkColor(hdc, clr);
  ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  ::SetBkColor(hdc, old);
}
// The band that shows where a dragged pane would dock.
class CDropMarker : public CWnd {
 public:
  BOOL Create(CWnd* pParent) {
    LPCWSTR cls = AfxRegisterWndClass(0, nullptr, nullptr);
    return CreateEx(0, cls, L"", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pParent, 0);
  }

 protected:
  // The whole marker is drawn while erasing: first the full rectangle in the border colour, then
  // the inside shrunk by 3 pixels, which leaves a 3-pixel frame.
  BOOL OnEraseBkgnd(CDC* pDC) {
    const AFX_LOOK_COLORS& clr = CMFCVisualManager::GetInstance()->GetColors();
    CRect rc;
    GetClientRect(rc);
    FillSolid(AfxDcHandle(pDC), rc, clr.clrHighlightBorder);
    rc.DeflateRect(3, 3);
    FillSolid(AfxDcHandle(pDC), rc, clr.clrHighlight);
    return TRUE;
  }
  // Nothing is left to draw here, but BeginPaint must still run: it validates the window, and
  // without it Windows would keep sending WM_PAINT.
  void OnPaint() {
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDropMarker, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()
}  // namespace

// ---- CPaneDivider ----

BEGIN_MESSAGE_MAP(CPaneDivider, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_CAPTURECHANGED, &CPaneDivider::OnCaptureChanged)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BOOL CPaneDivider::Create(CWnd* pParent, BOOL bVertical) {
  m_bVertical = bVertical;
  LPCWSTR cls = AfxRegisterWndClass(0, nullptr, nullptr);
  return CreateEx(0, cls, L"", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pParent, 0);
}

void CPaneDivider::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  CRect rc;
  GetClientRect(rc);
  FillSolid(hdc, rc, CMFCVisualManager::GetInstance()->GetColors().clrSplitter);
  ::EndPaint(m_hWnd, &ps);
}

BOOL CPaneDivider::OnSetCursor(CWnd*, UINT nHitTest, UINT) {
  if (nHitTest != HTCLIENT) return static_cast<BOOL>(Default());
  ::SetCursor(::LoadCursorW(nullptr, m_bVertical ? IDC_SIZEWE : IDC_SIZENS));
  return TRUE;
}

void CPaneDivider::OnLButtonDown(UINT, CPoint point) {
  CRect rc;
  // The drag starts from the size on screen, not the stored docked size, since the layout may have
  // cut the pane down to fit. The start point is kept in screen coordinates because the divider
  // itself moves during the drag, which would shift client coordinates under the mouse.
  m_pPane->GetWindowRect(rc);
  m_nStartSize = m_bVertical ? rc.Width() : rc.Height();
  m_ptStart = point;
  ClientToScreen(&m_ptStart);
  m_bDragging = TRUE;
  SetCapture();
}

void CPaneDivider::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bDragging) return;
  // A move without the left button means the release was missed, so the drag ends here without
  // changing the size again.
  if (!(nFlags & MK_LBUTTON)) {
    m_bDragging = FALSE;
    return;
  }
  CPoint pt = point;
  ClientToScreen(&pt);
  CFrameWndEx* frame = m_pPane->GetDockSite();
  if (!frame) return;
  DWORD side = m_pPane->m_dwLastAlignment;
  int delta = m_bVertical ? pt.x - m_ptStart.x : pt.y - m_ptStart.y;
  // Panes on the right or bottom grow when the divider moves towards smaller coordinates. Dragging
  // the divider of a 200-wide right pane 30 pixels left gives a delta of -30, turned into +30, so
  // the pane becomes 230 wide.
  if (side == CBRS_ALIGN_RIGHT || side == CBRS_ALIGN_BOTTOM) delta = -delta;
  CRect rc;
  m_pPane->GetWindowRect(rc);
  int limit = frame->GetDockingManager()->GetMaxDockedSize(m_pPane);
  // The lower bound is itself capped by the limit because std::clamp needs its low value not to
  // exceed the high one; with only 10 pixels available the range becomes 10 to 10 instead of 24 to
  // 10.
  int size = std::clamp(m_nStartSize + delta, std::min(kMinPaneSize, limit), limit);
  // Compared with the size on screen, so mouse moves that change nothing, such as those beyond the
  // limit, do not cause a new layout.
  if (size == (m_bVertical ? rc.Width() : rc.Height())) return;
  m_pPane->SetDockedSize(m_bVertical, size);
  frame->RecalcLayout();
  frame->UpdateWindow();
}

void CPaneDivider::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bDragging) return;
  // The last position is applied as one more move. The button flag has to be added because it is
  // already clear in a button-up message, and OnMouseMove would otherwise take the drag as
  // abandoned and ignore the point.
  OnMouseMove(nFlags | MK_LBUTTON, point);
  m_bDragging = FALSE;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Ends the drag when another window takes the capture; the pane keeps the size reached so far. It
// also runs during the ReleaseCapture in OnLButtonUp, where the flag is already clear.
LRESULT CPaneDivider::OnCaptureChanged(WPARAM, LPARAM) {
  m_bDragging = FALSE;
  return 0;
}

// ---- CMFCAutoHideBar ----

BEGIN_MESSAGE_MAP(CMFCAutoHideBar, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCAutoHideBar::OnPrintClient)
END_MESSAGE_MAP()

int CMFCAutoHideBar::Thickness() { return CDockablePane::CaptionHeight() + 2; }

BOOL CMFCAutoHideBar::Create() {
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
  return CreateEx(0, cls, L"", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), m_pFrame, 0);
}

// The tabs are measured afresh on each call and nothing is cached, so Draw and PaneAt agree on
// where they lie. Rectangles are in client coordinates and run along the strip. The list is empty
// while the strip has no window.
std::vector<std::pair<CDockablePane*, CRect>> CMFCAutoHideBar::GetTabs() const {
  std::vector<std::pair<CDockablePane*, CRect>> tabs;
  if (!m_hWnd) return tabs;
  BOOL vertical = IsVerticalSide(m_dwAlignment);
  CRect client;
  GetClientRect(client);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(GetGlobalData()->fontRegular));
  int pos = kTabGap;
  for (CDockablePane* p : m_pFrame->GetDockingManager()->GetPanes()) {
    if (!p->IsAutoHideMode() || !p->IsVisible() || p->m_dwLastAlignment != m_dwAlignment) continue;
    CString text = p->GetCaption();
    SIZE ext = {0, 0};
    ::GetTextExtentPoint32W(dc, text, text.GetLength(), &ext);
    // The 12 leaves 6 pixels at each end, matching the offset Draw starts from. A caption 60
    // pixels long with a 16-pixel icon takes 60 + 12 + 16 + 4 = 92, so the first tab runs from 2
    // to 94 and the next starts at 96.
    int length = ext.cx + 12 + (p->GetPaneIcon() ? ::GetSystemMetrics(SM_CXSMICON) + 4 : 0);
    CRect rc = vertical ? CRect(client.left, pos, client.right, pos + length)
                        : CRect(pos, client.top, pos + length, client.bottom);
    tabs.emplace_back(p, rc);
    pos += length + kTabGap;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return tabs;
}

CDockablePane* CMFCAutoHideBar::PaneAt(CPoint point) const {
  for (const auto& t : GetTabs())
    if (t.second.PtInRect(point)) return t.first;
  return nullptr;
}

void CMFCAutoHideBar::Draw(HDC hdc) {
  const AFX_LOOK_COLORS& clr = CMFCVisualManager::GetInstance()->GetColors();
  CRect client;
  GetClientRect(client);
  FillSolid(hdc, client, clr.clrTabBack);
  BOOL vertical = IsVerticalSide(m_dwAlignment);
  LOGFONTW lf = {};
  GetGlobalData()->fontRegular.GetLogFont(&lf);
  // Angles are in tenths of a degree, so 2700 turns the text by 270 degrees. The font is made for
  // this one drawing and deleted at the end, after the old font is selected back, because a font
  // must not be deleted while a DC holds it.
  if (vertical) lf.lfEscapement = lf.lfOrientation = 2700;  // reads top to bottom
  HFONT font = ::CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = ::SelectObject(hdc, font);
  TEXTMETRICW tm = {};
  ::GetTextMetricsW(hdc, &tm);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, clr.clrTabText);
  CDockablePane* out = m_pFrame->GetDockingManager()->GetSlidOutPane();
  int cxIcon = ::GetSystemMetrics(SM_CXSMICON), cyIcon = ::GetSystemMetrics(SM_CYSMICON);
  for (const auto& t : GetTabs()) {
    CRect rc = t.second;
    FillSolid(hdc, rc, t.first == out ? clr.clrTabActive : clr.clrBarFace);
    HBRUSH border = ::CreateSolidBrush(clr.clrBarBorder);
    ::FrameRect(hdc, &rc, border);
    ::DeleteObject(border);
    CString text = t.first->GetCaption();
    int pos = (vertical ? rc.top : rc.left) + 6;
    if (HICON icon = t.first->GetPaneIcon()) {
      if (vertical) ::DrawIconEx(hdc, rc.left + (rc.Width() - cxIcon) / 2, pos, icon, cxIcon, cyIcon, 0, nullptr, DI_NORMAL);
      else ::DrawIconEx(hdc, pos, rc.top + (rc.Height() - cyIcon) / 2, icon, cxIcon, cyIcon, 0, nullptr, DI_NORMAL);
      pos += (vertical ? cyIcon : cxIcon) + 4;
    }
    // Text turned this way extends leftwards from its starting point, so the start lies right of
    // centre by half the text height. In a tab 22 wide with text 16 high it starts at 19 and
    // covers 3 to 19.
    if (vertical) ::TextOutW(hdc, rc.left + (rc.Width() + tm.tmHeight) / 2, pos, text, text.GetLength());
    else ::TextOutW(hdc, pos, rc.top + (rc.Height() - tm.tmHeight) / 2, text, text.GetLength());
  }
  ::SelectObject(hdc, oldFont);
  ::DeleteObject(font);
}

void CMFCAutoHideBar::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  Draw(hdc);
  ::EndPaint(m_hWnd, &ps);
}

// Draws the strip into a DC supplied by the sender in wParam, without BeginPaint, since no update
// region is involved.
LRESULT CMFCAutoHideBar::OnPrintClient(WPARAM wParam, LPARAM) {
  Draw(reinterpret_cast<HDC>(wParam));
  return 0;
}

void CMFCAutoHideBar::OnLButtonDown(UINT, CPoint point) {
  CDockablePane* p = PaneAt(point);
  if (!p) return;
  CDockingManager* mgr = m_pFrame->GetDockingManager();
  // A click on the tab of the pane that is already out puts it back; a click on another tab swaps
  // panes, as SlideOut first slides in the one that is showing.
  if (mgr->GetSlidOutPane() == p) mgr->SlideIn(p);
  else mgr->SlideOut(p);
}

void CMFCAutoHideBar::OnMouseMove(UINT, CPoint point) {
  CDockablePane* p = PaneAt(point);
  // The timer is set only when the tab under the mouse changes. Setting a timer with an ID already
  // in use restarts it, so moving from one tab to the next begins the delay again.
  if (p == m_pHover) return;
  m_pHover = p;
  if (p) SetTimer(kHoverTimer, kHoverDelay);
  else KillTimer(kHoverTimer);
}

void CMFCAutoHideBar::OnTimer(UINT_PTR nIDEvent) {
  CDockingManager* mgr = m_pFrame->GetDockingManager();
  if (nIDEvent == kSlideTimer) {
    mgr->OnSlideTimer();
    return;
  }
  if (nIDEvent != kHoverTimer) return;
  // Windows timers repeat, so this one is stopped to fire once per hover. The cursor is then
  // looked up again because the mouse can leave the strip without the strip getting another move
  // message; m_pHover alone could name a tab it has already left.
  KillTimer(kHoverTimer);
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  CDockablePane* p = PaneAt(pt);
  if (p && p == m_pHover && mgr->GetSlidOutPane() != p) mgr->SlideOut(p);
  m_pHover = nullptr;
}

// ---- CDockingManager ----

CDockingManager::~CDockingManager() {
  // The panes are not owned here and can outlive the manager, so those still registered lose their
  // pointer to the frame.
  for (CDockablePane* p : m_panes) p->m_pDockSite = nullptr;
}

void CDockingManager::Register(CDockablePane* pPane) {
  // Registering twice is harmless: a pane keeps its first position. That order also decides the
  // order in which LoadState restores panes.
  if (std::find(m_panes.begin(), m_panes.end(), pPane) == m_panes.end()) m_panes.push_back(pPane);
  pPane->m_pDockSite = m_pFrame;
}

// Gives null for a value that is not a single known side, and for a side where no pane has been
// pinned away yet, since SetAutoHideMode creates strips on first use.
CMFCAutoHideBar* CDockingManager::GetAutoHideBar(DWORD dwAlignment) const {
  int i = SideIndex(dwAlignment);
  return i < 0 ? nullptr : m_strips[i].get();
}

// Takes the pane out of its present place and leaves it as placeChild, without a new layout; the
// caller sets the new place and asks for one. It must run before m_dwLastAlignment changes,
// because SlideIn uses that side to find the strip whose timer it stops.
void CDockingManager::Unplace(CDockablePane* pPane) {
  switch (pPane->m_place) {
    case CDockablePane::placeDocked: {
      auto it = std::find(m_docked.begin(), m_docked.end(), pPane);
      if (it != m_docked.end()) {
        // The position is remembered so that DockPane can put the pane back between its old
        // neighbours after it has floated or been pinned away.
        pPane->m_nDockIndex = static_cast<int>(it - m_docked.begin());
        m_docked.erase(it);
      }
      if (pPane->m_divider && pPane->m_divider->m_hWnd) pPane->m_divider->ShowWindow(SW_HIDE);
      break;
    }
    case CDockablePane::placeAutoHide:
      if (m_pSlidOut == pPane) SlideIn(pPane);
      break;
    case CDockablePane::placeFloating: {
      CPaneFrameWnd* mini = pPane->m_pMiniFrame;
      // The pane's link is cleared before the window is destroyed, so code that runs during the
      // destruction sees a pane without a floating frame. The frame's rectangle is read while the
      // window still exists, for the next float or save.
      pPane->m_pMiniFrame = nullptr;
      if (mini) {
        if (mini->m_hWnd) mini->GetWindowRect(&pPane->m_rectFloat);
        mini->SetPane(nullptr);
        // A floating frame going down with its owner takes the pane with it; otherwise the
        // pane moves back into the main frame before its floating frame closes.
        if (mini->m_hWnd && !mini->m_bClosing) {
          if (pPane->m_hWnd && m_pFrame->m_hWnd && ::GetParent(pPane->m_hWnd) == mini->m_hWnd) {
            // Destroying a window destroys its children too, so without this move the pane's
            // window would be lost with the frame. It stays hidden until a later layout or
            // FloatPane shows it at its new position.
            pPane->ShowWindow(SW_HIDE);
            pPane->SetParent(m_pFrame);
          }
          mini->DestroyWindow();
        }
      }
      break;
    }
    case CDockablePane::placeChild:
      break;
  }
  pPane->m_place = CDockablePane::placeChild;
}

BOOL CDockingManager::DockPane(CDockablePane* pPane, DWORD dwAlignment) {
  if (!pPane || !pPane->m_hWnd || !m_pFrame->m_hWnd) return FALSE;
  // An alignment that is not exactly one side falls back to the side the pane was last docked on.
  if (SideIndex(dwAlignment) < 0) dwAlignment = pPane->m_dwLastAlignment;
  Register(pPane);
  // Must be worked out before the alignment is overwritten below, or every dock would look like a
  // return to the same side.
  BOOL sameSide = pPane->m_dwLastAlignment == dwAlignment;
  Unplace(pPane);
  if (::GetParent(pPane->m_hWnd) != m_pFrame->m_hWnd) pPane->SetParent(m_pFrame);
  pPane->m_dwStyle = (pPane->m_dwStyle & ~CBRS_ALIGN_ANY) | dwAlignment;
  pPane->m_dwLastAlignment = dwAlignment;
  // Back on its side it takes its old place in the order; elsewhere it docks innermost.
  size_t at = m_docked.size();
  // Earlier entries in m_docked lie further out. If B leaves A, B, C it remembers index 1 and goes
  // back between A and C on the same side. A remembered index of 2 with one pane left is cut to 1,
  // the end of the list; a negative index means no place to return to.
  if (sameSide && pPane->m_nDockIndex >= 0) at = std::min<size_t>(pPane->m_nDockIndex, m_docked.size());
  m_docked.insert(m_docked.begin() + at, pPane);
  pPane->m_place = CDockablePane::placeDocked;
  // The divider is made at the first dock and then kept; AdjustDockingLayout updates its direction
  // when the side changes. If its window cannot be created the pane still docks, just without a
  // divider.
  if (pPane->CanBeResized() && !pPane->m_divider) {
    pPane->m_divider = std::make_unique<CPaneDivider>(pPane);
    if (!pPane->m_divider->Create(m_pFrame, IsVerticalSide(dwAlignment))) pPane->m_divider.reset();
  }
  pPane->CBasePane::RecalcLayout();  // the pin button may come or go
  m_pFrame->RecalcLayout();
  return TRUE;
}

BOOL CDockingManager::FloatPane(CDockablePane* pPane, const CRect& rectScreen) {
  if (!pPane || !pPane->m_hWnd || !pPane->CanFloat() || !m_pFrame->m_hWnd) return FALSE;
  Register(pPane);
  CRect rc = rectScreen;
  // Keeps the floating frame at least 48 by 48 pixels, growing it to the right and downwards: 30
  // by 300 becomes 48 by 300.
  if (rc.Width() < kMinPaneSize * 2) rc.right = rc.left + kMinPaneSize * 2;
  if (rc.Height() < kMinPaneSize * 2) rc.bottom = rc.top + kMinPaneSize * 2;
  // A pane that already floats only has its frame moved, so its window is neither reparented nor
  // laid out anew in the main frame.
  if (pPane->m_place == CDockablePane::placeFloating && pPane->m_pMiniFrame) {
    pPane->m_pMiniFrame->MoveWindow(rc);
    return TRUE;
  }
  Unplace(pPane);
  CPaneFrameWnd* mini = (pPane->m_dwStyle & CBRS_FLOAT_MULTI) ? new CMultiPaneFrameWnd : new CPaneFrameWnd;
  if (!mini->Create(m_pFrame, pPane, rc)) {  // a window that never came into being deleted its object
    // Unplace has already removed the pane from where it was, so after a failure it is docked on
    // its last side rather than left without a place.
    DockPane(pPane, pPane->m_dwLastAlignment);
    return FALSE;
  }
  pPane->m_pMiniFrame = mini;
  pPane->m_place = CDockablePane::placeFloating;
  pPane->m_rectFloat = rc;
  pPane->SetParent(mini);
  CRect client;
  mini->GetClientRect(client);
  pPane->SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(),
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  m_pFrame->RecalcLayout();
  return TRUE;
}

BOOL CDockingManager::SetAutoHideMode(CDockablePane* pPane, BOOL bAutoHide) {
  if (!pPane || !pPane->m_hWnd) return FALSE;
  if (!bAutoHide) {
    if (pPane->m_place != CDockablePane::placeAutoHide) return FALSE;
    return DockPane(pPane, pPane->m_dwLastAlignment);
  }
  DWORD side = pPane->m_dwLastAlignment;
  // Only a docked pane can be pinned away, which is why LoadState docks a pane before it calls
  // this.
  if (pPane->m_place != CDockablePane::placeDocked || !pPane->CanAutoHide() || !(m_dwAutoHideAlignment & side))
    return FALSE;
  int i = SideIndex(side);
  // The strip is created before the pane is unplaced, so a failure here returns with the pane
  // still docked as it was.
  if (!m_strips[i]) {
    auto strip = std::make_unique<CMFCAutoHideBar>(m_pFrame, side);
    if (!strip->Create()) return FALSE;
    m_strips[i] = std::move(strip);
  }
  // Unplace records the dock index here, so unpinning through DockPane returns the pane to its old
  // position in the order.
  Unplace(pPane);
  pPane->m_place = CDockablePane::placeAutoHide;
  pPane->ShowWindow(SW_HIDE);
  pPane->CBasePane::RecalcLayout();
  m_pFrame->RecalcLayout();
  return TRUE;
}

void CDockingManager::RemovePane(CDockablePane* pPane) {
  auto it = std::find(m_panes.begin(), m_panes.end(), pPane);
  if (it == m_panes.end()) return;
  if (m_pActive == pPane) m_pActive = nullptr;
  Unplace(pPane);
  m_panes.erase(std::find(m_panes.begin(), m_panes.end(), pPane));
  pPane->m_pDockSite = nullptr;
  if (m_pFrame->m_hWnd) m_pFrame->RecalcLayout();
}

// Only forgets the panes, with no Unplace and no new layout. Each pane is left unattached, so none
// keeps a pointer to the frame or to a floating frame.
void CDockingManager::OnFrameDestroy() {
  for (CDockablePane* p : m_panes) {
    p->m_pDockSite = nullptr;
    p->m_place = CDockablePane::placeChild;
    p->m_pMiniFrame = nullptr;
  }
  m_panes.clear();
  m_docked.clear();
  m_pSlidOut = m_pActive = nullptr;
}

// A docked pane can grow only by taking space from the view, so its limit is its present size plus
// what the last layout left over. A 200-wide pane beside a 600-wide rest may reach 800.
int CDockingManager::GetMaxDockedSize(const CDockablePane* pPane) const {
  CRect rc;
  pPane->GetWindowRect(rc);
  BOOL vertical = IsVerticalSide(pPane->m_dwLastAlignment);
  return (vertical ? rc.Width() + m_rectRest.Width() : rc.Height() + m_rectRest.Height());
}

// The rectangle is both input and result: strips and then docked panes cut their share from it,
// and the caller gets back what remains for the view. The order matters, since whatever is placed
// earlier lies further out.
void CDockingManager::AdjustDockingLayout(CRect& client) {
  // Floating frames show with their pane while the main window is shown.
  BOOL frameShown = m_pFrame->IsWindowVisible();
  for (CDockablePane* p : m_panes) {
    CPaneFrameWnd* mini = p->m_pMiniFrame;
    if (p->m_place != CDockablePane::placeFloating || !mini || !mini->m_hWnd) continue;
    BOOL show = p->m_bVisible && frameShown;
    if (((mini->GetStyle() & WS_VISIBLE) != 0) != (show != FALSE)) mini->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  }

  // Strips of pinned-away panes take the outermost places.
  for (int i = 0; i < 4; ++i) {
    CMFCAutoHideBar* strip = m_strips[i].get();
    if (!strip || !strip->m_hWnd) continue;
    bool any = false;
    for (CDockablePane* p : m_panes)
      any |= p->m_place == CDockablePane::placeAutoHide && p->m_bVisible && p->m_dwLastAlignment == kSides[i];
    if (!any) {
      // Tests the strip's own visible style, because IsWindowVisible would also report false
      // whenever the frame itself is hidden.
      if (strip->GetStyle() & WS_VISIBLE) strip->ShowWindow(SW_HIDE);
      continue;
    }
    int t = std::min<int>(CMFCAutoHideBar::Thickness(), IsVerticalSide(kSides[i]) ? client.Width() : client.Height());
    CRect rc = client;
    switch (kSides[i]) {
      case CBRS_ALIGN_LEFT: rc.right = client.left + t; client.left = rc.right; break;
      case CBRS_ALIGN_RIGHT: rc.left = client.right - t; client.right = rc.left; break;
      case CBRS_ALIGN_TOP: rc.bottom = client.top + t; client.top = rc.bottom; break;
      default: rc.top = client.bottom - t; client.bottom = rc.top; break;
    }
    strip->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    strip->Invalidate();
  }
  // Saved after the strips but before the docked panes, so drop targets and slid-out panes are
  // measured from the edges of the whole docking area, not from the view.
  m_rectDockArea = client;

  // Docked panes in docking order, each with its divider on the inner side.
  for (CDockablePane* p : m_docked) {
    CPaneDivider* divider = p->m_divider ? p->m_divider.get() : nullptr;
    if (!p->m_bVisible) {
      if (p->GetStyle() & WS_VISIBLE) p->ShowWindow(SW_HIDE);
      if (divider && divider->m_hWnd) divider->ShowWindow(SW_HIDE);
      continue;
    }
    DWORD side = p->m_dwLastAlignment;
    BOOL vertical = IsVerticalSide(side);
    int d = divider && divider->m_hWnd ? kDividerSize : 0;
    int avail = vertical ? client.Width() : client.Height();
    // The divider's width is set aside first, so it stays reachable when space is short: with 100
    // left and a docked size of 200 the pane gets 96. The stored size is not changed, so the pane
    // regains its full size when the window grows.
    int size = std::clamp(p->GetDockedSize(vertical), 0, std::max(0, avail - d));
    CRect rp = client, rd = client;
    switch (side) {
      case CBRS_ALIGN_LEFT:
        // Starting from 0 to 800 with size 200, the pane takes 0 to 200, the divider 200 to 204,
        // and the next pane works with 204 to 800. The other sides mirror this.
        rp.right = client.left + size;
        rd.left = rp.right;
        rd.right = rd.left + d;
        client.left = rd.right;
        break;
      case CBRS_ALIGN_RIGHT:
        rp.left = client.right - size;
        rd.right = rp.left;
        rd.left = rd.right - d;
        client.right = rd.left;
        break;
      case CBRS_ALIGN_TOP:
        rp.bottom = client.top + size;
        rd.top = rp.bottom;
        rd.bottom = rd.top + d;
        client.top = rd.bottom;
        break;
      default:
        rp.top = client.bottom - size;
        rd.bottom = rp.top;
        rd.top = rd.bottom - d;
        client.bottom = rd.top;
        break;
    }
    p->SetWindowPos(nullptr, rp.left, rp.top, rp.Width(), rp.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (d) {
      divider->SetVertical(vertical);
      divider->SetWindowPos(nullptr, rd.left, rd.top, rd.Width(), rd.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }
  // GetMaxDockedSize reads this to find how far a divider may be dragged.
  m_rectRest = client;

  // A slid-out pane lies over the view beside its strip.
  if (CDockablePane* p = m_pSlidOut) {
    CRect rc = SideBand(m_rectDockArea, p->m_dwLastAlignment, p);
    ::SetWindowPos(p->m_hWnd, HWND_TOP, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

// Returns the side a pane dropped at this screen point would dock on, or 0 when the point is
// outside the docking area, too far from an allowed edge, or no side is allowed.
DWORD CDockingManager::HitDropTarget(CDockablePane* pPane, CPoint ptScreen) const {
  // A frame that lets panes pin away on a side lets them dock there too.
  DWORD allowed = (m_dwDockAlignment | m_dwAutoHideAlignment) & pPane->GetEnabledAlignment();
  if (!allowed || !m_pFrame->m_hWnd) return 0;
  CRect area = m_rectDockArea;
  m_pFrame->ClientToScreen(area);
  if (!area.PtInRect(ptScreen)) return 0;
  const struct {
    DWORD side;
    int distance;
  } edges[4] = {{CBRS_ALIGN_LEFT, ptScreen.x - area.left},
                {CBRS_ALIGN_RIGHT, area.right - 1 - ptScreen.x},
                {CBRS_ALIGN_TOP, ptScreen.y - area.top},
                {CBRS_ALIGN_BOTTOM, area.bottom - 1 - ptScreen.y}};
  DWORD best = 0;
  int bestDistance = kDropBand;
  for (const auto& e : edges)
    if ((allowed & e.side) && e.distance < bestDistance) {
      best = e.side;
      bestDistance = e.distance;
    }
  return best;
}

void CDockingManager::ShowDropTarget(CDockablePane* pPane, CPoint ptScreen) {
  DWORD side = HitDropTarget(pPane, ptScreen);
  if (!side) {
    HideDropTarget();
    return;
  }
  if (!m_dropMarker) {
    auto marker = std::make_unique<CDropMarker>();
    // The marker is stored only once its window exists, so a failed creation shows nothing and is
    // tried again on the next call.
    if (!marker->Create(m_pFrame)) return;
    m_dropMarker = std::move(marker);
  }
  // The band the pane would take on that side, as far as the area allows.
  CRect rc = SideBand(m_rectDockArea, side, pPane);
  ::SetWindowPos(m_dropMarker->m_hWnd, HWND_TOP, rc.left, rc.top, rc.Width(), rc.Height(),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDockingManager::HideDropTarget() {
  if (m_dropMarker && m_dropMarker->m_hWnd && (m_dropMarker->GetStyle() & WS_VISIBLE))
    m_dropMarker->ShowWindow(SW_HIDE);
}

void CDockingManager::SlideOut(CDockablePane* pPane) {
  if (!pPane || pPane->m_place != CDockablePane::placeAutoHide || !pPane->m_bVisible) return;
  if (m_pSlidOut == pPane) return;
  if (m_pSlidOut) SlideIn(m_pSlidOut);
  // Must be set before the layout, because AdjustDockingLayout positions and shows the pane named
  // here. The pane's rectangle is read only after that, when it is at its slid-out position.
  m_pSlidOut = pPane;
  m_nSlideOutside = 0;
  m_pFrame->RecalcLayout();
  pPane->RedrawCaption();
  CMFCAutoHideBar* strip = GetAutoHideBar(pPane->m_dwLastAlignment);
  // It slides back only after the mouse was over it and left: a pane brought out by a command
  // while the mouse is elsewhere stays until the user has been there.
  CPoint pt;
  ::GetCursorPos(&pt);
  CRect rp, rs;
  pPane->GetWindowRect(rp);
  if (strip) strip->GetWindowRect(rs);
  m_bSlideSeen = rp.PtInRect(pt) || rs.PtInRect(pt);
  if (strip) {
    strip->Invalidate();
    strip->SetTimer(kSlideTimer, kSlideTick);
  }
}

// Does nothing unless this pane is the one that is out. No new layout is needed, since the pane
// lay over the others and took no space from them.
void CDockingManager::SlideIn(CDockablePane* pPane) {
  if (!pPane || m_pSlidOut != pPane) return;
  m_pSlidOut = nullptr;
  if (pPane->m_hWnd) pPane->ShowWindow(SW_HIDE);
  if (CMFCAutoHideBar* strip = GetAutoHideBar(pPane->m_dwLastAlignment)) {
    if (strip->m_hWnd) {
      strip->KillTimer(kSlideTimer);
      strip->Invalidate();
    }
  }
}

void CDockingManager::OnSlideTimer() {
  CDockablePane* p = m_pSlidOut;
  if (!p || !p->m_hWnd) return;
  CPoint pt;
  ::GetCursorPos(&pt);
  CRect rp, rs;
  p->GetWindowRect(rp);
  if (CMFCAutoHideBar* strip = GetAutoHideBar(p->m_dwLastAlignment)) strip->GetWindowRect(rs);
  if (rp.PtInRect(pt) || rs.PtInRect(pt)) {
    m_bSlideSeen = TRUE;
    m_nSlideOutside = 0;
    return;
  }
  HWND focus = ::GetFocus();
  // A pane that holds the focus, itself or through a child window, stays out even with the mouse
  // elsewhere, so it does not vanish while the user types in it.
  if (!m_bSlideSeen || (focus && (focus == p->m_hWnd || ::IsChild(p->m_hWnd, focus)))) return;
  // Two ticks of 250 ms in a row outside are needed, so the pane goes 250 to 500 ms after the
  // mouse leaves, and a brief slip over the edge is forgiven because coming back resets the count.
  if (++m_nSlideOutside >= kSlideTicksOutside) SlideIn(p);
}

// Finds the pane that contains the focus, whether docked, floating or slid out, and redraws only
// the captions that change. When the focus is in no pane, the previously active one is redrawn and
// none is active.
void CDockingManager::UpdateActiveCaption() {
  HWND focus = ::GetFocus();
  CDockablePane* active = nullptr;
  for (CDockablePane* p : m_panes)
    if (p->m_hWnd && focus && (focus == p->m_hWnd || ::IsChild(p->m_hWnd, focus))) active = p;
  if (active == m_pActive) return;
  if (m_pActive) m_pActive->RedrawCaption();
  m_pActive = active;
  if (active) active->RedrawCaption();
}

void CDockingManager::SaveState(LPCWSTR lpszSection) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (CDockablePane* p : m_panes) {
    int id = p->m_hWnd ? p->GetDlgCtrlID() : 0;
    // The ID is the key in the profile, so a pane without one is not saved. Two panes with the
    // same ID would share an entry, and the later one would overwrite the earlier.
    if (!id) continue;
    // The user may have moved or resized the floating frame since m_rectFloat was last set, so it
    // is read again from the window.
    if (p->m_place == CDockablePane::placeFloating && p->m_pMiniFrame && p->m_pMiniFrame->m_hWnd)
      p->m_pMiniFrame->GetWindowRect(&p->m_rectFloat);
    PaneStateRecord rec = {};
    rec.dwVersion = kPaneStateVersion;
    rec.bVisible = p->m_bVisible ? 1 : 0;
    rec.nPlace = static_cast<DWORD>(p->m_place);
    rec.dwAlignment = p->m_dwLastAlignment;
    rec.cxDocked = p->m_sizeDocked.cx;
    rec.cyDocked = p->m_sizeDocked.cy;
    rec.rectFloat = p->m_rectFloat;
    CString entry;
    entry.Format(L"Pane-%d", id);
    app->WriteProfileBinary(lpszSection, entry, reinterpret_cast<LPBYTE>(&rec), sizeof rec);
  }
}

void CDockingManager::LoadState(LPCWSTR lpszSection) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  std::vector<CDockablePane*> panes = m_panes;  // placing a pane does not change the list, but be safe
  for (CDockablePane* p : panes) {
    int id = p->m_hWnd ? p->GetDlgCtrlID() : 0;
    if (!id) continue;
    CString entry;
    entry.Format(L"Pane-%d", id);
    LPBYTE data = nullptr;
    UINT size = 0;
    if (!app->GetProfileBinary(lpszSection, entry, &data, &size)) continue;
    PaneStateRecord rec = {};
    bool ok = data && size == sizeof rec;
    if (ok) memcpy(&rec, data, sizeof rec);
    // The buffer belongs to the caller, so it is released here, before any of the checks below can
    // skip to the next pane.
    delete[] data;
    // A value of another layout or version, or with values out of range, is passed over: the
    // pane keeps the place the program gave it.
    if (!ok || rec.dwVersion != kPaneStateVersion || rec.nPlace > CDockablePane::placeAutoHide) continue;
    DWORD side = rec.dwAlignment;
    if (SideIndex(side) < 0) continue;
    // Zero or negative sizes leave the program's own size in place; others are brought into range,
    // so 10 becomes 24 and 20000 becomes 8192.
    if (rec.cxDocked > 0) p->m_sizeDocked.cx = std::clamp<LONG>(rec.cxDocked, kMinPaneSize, kMaxSavedSize);
    if (rec.cyDocked > 0) p->m_sizeDocked.cy = std::clamp<LONG>(rec.cyDocked, kMinPaneSize, kMaxSavedSize);
    CRect floatRect(rec.rectFloat);
    // The virtual screen spans all monitors and may start at negative coordinates when one stands
    // left of or above the primary. A saved frame that no longer touches it, for instance after a
    // monitor was removed, is refused and the pane docks instead.
    CRect screen(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0);
    screen.right = screen.left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    CRect onScreen;
    bool floatOk = floatRect.Width() >= kMinPaneSize && floatRect.Height() >= kMinPaneSize &&
                   floatRect.Width() <= kMaxSavedSize && floatRect.Height() <= kMaxSavedSize &&
                   onScreen.IntersectRect(floatRect, screen);
    if (floatOk) p->m_rectFloat = floatRect;
    // Set before the pane is placed, since the layouts run by DockPane and FloatPane read it and
    // would otherwise briefly show a pane that was saved hidden.
    p->m_bVisible = rec.bVisible != 0;
    switch (rec.nPlace) {
      case CDockablePane::placeFloating:
        if (floatOk && p->CanFloat()) {
          FloatPane(p, floatRect);
          break;
        }
        DockPane(p, side);
        break;
      case CDockablePane::placeAutoHide:
        // Docking first sets the side and meets the condition in SetAutoHideMode. If pinning is
        // refused, the pane simply stays docked there.
        DockPane(p, side);
        SetAutoHideMode(p, TRUE);
        break;
      case CDockablePane::placeDocked:
        DockPane(p, side);
        break;
      default:
        break;
    }
    p->ShowPane(rec.bVisible != 0, TRUE, FALSE);
  }
  if (m_pFrame->m_hWnd) m_pFrame->RecalcLayout();
}
