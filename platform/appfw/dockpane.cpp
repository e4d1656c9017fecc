/*
 * Implements panes that draw their own caption in the non-client area and turn mouse presses there
 * into closing, pinning, dragging and docking. Hit testing names the caption part under the mouse,
 * a press captures the mouse, and WindowProc then takes the moves and the release until the press
 * or drag ends. A pane does not place itself: it passes floating, docking and pinning to the
 * docking manager of its frame, and m_place decides how it is shown and which buttons it has.
 * While it floats, a small popup frame resizes it and records the screen rectangle that the next
 * float starts from.
 */
#include "dockpane.h"

#include <algorithm>

#include "looks.h"
#include "visualmanager.h"

IMPLEMENT_DYNAMIC(CBasePane, CWnd)
IMPLEMENT_DYNAMIC(CDockablePane, CBasePane)
IMPLEMENT_DYNAMIC(CPaneFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CMultiPaneFrameWnd, CPaneFrameWnd)

const UINT AFX_WM_ON_PRESS_CLOSE_BUTTON = ::RegisterWindowMessageW(L"AFX_WM_ON_PRESS_CLOSE_BUTTON");

namespace {
constexpr int kButtonGap = 3;   // between caption buttons and from the caption's edge
constexpr int kMinFloat = 80;   // smallest floating frame side

// Compares the pointer with the permanent handle map without following it, so the test also works
// when the object may already be deleted.
BOOL IsOwnWindow(HWND h, const CWnd* p) { return h && ::IsWindow(h) && CWnd::FromHandlePermanent(h) == p; }

// With no characters to write, ETO_OPAQUE just fills the rectangle with the background colour, so
// there is no brush to create and free.
void FillSolid(HDC hdc, const CRect& rc, COLORREF clr) {
  COLORREF old = ::SetBkColor(hdc, clr);
  ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  ::SetBkColor(hdc, old);
}

// LineTo leaves out the end point: a line from x 0 to 9 paints columns 0 to 8.
void Line(HDC hdc, int x1, int y1, int x2, int y2) {
  ::MoveToEx(hdc, x1, y1, nullptr);
  ::LineTo(hdc, x2, y2);
}
}  // namespace

// ---- CBasePane ----

void CBasePane::ShowPane(BOOL bShow, BOOL, BOOL bActivate) {
  // The flag is stored even when there is no window, so IsVisible still answers with the last
  // request.
  m_bVisible = bShow;
  if (!m_hWnd) return;
  // SW_SHOWNA does not activate the window; focus moves only when the caller asked for it.
  ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  if (bShow && bActivate) SetFocus();
}

void CBasePane::RecalcLayout() {
  // Neither size nor position changes here. SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE
  // again, which is how the room for the caption gets recomputed.
  if (m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- CDockablePane ----

BEGIN_MESSAGE_MAP(CDockablePane, CBasePane)
  ON_MESSAGE(WM_NCCALCSIZE, &CDockablePane::OnNcCalcSize)
  ON_WM_NCPAINT()
  ON_MESSAGE(WM_NCHITTEST, &CDockablePane::OnNcHitTestMsg)
  ON_MESSAGE(WM_NCLBUTTONDOWN, &CDockablePane::OnNcLButtonDown)
  ON_MESSAGE(WM_NCLBUTTONDBLCLK, &CDockablePane::OnNcLButtonDblClk)
  ON_MESSAGE(WM_CAPTURECHANGED, &CDockablePane::OnCaptureChanged)
  ON_MESSAGE(WM_SETICON, &CDockablePane::OnSetIconMsg)
  ON_MESSAGE(WM_GETICON, &CDockablePane::OnGetIconMsg)
  ON_MESSAGE(WM_SETTEXT, &CDockablePane::OnSetTextMsg)
  ON_MESSAGE(WM_PRINT, &CDockablePane::OnPrint)
  ON_WM_SETFOCUS()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDockablePane::CDockablePane() = default;

CDockablePane::~CDockablePane() {
  // The manager has to drop its pointer before the object is gone. OnDestroy makes the same call
  // if m_pDockSite is still set by then.
  if (m_pDockSite) m_pDockSite->GetDockingManager()->RemovePane(this);
  // Destroyed here, while the object is still a pane, so that its own handlers see it go.
  if (m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

BOOL CDockablePane::Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                           DWORD dwStyle, DWORD, DWORD dwControlBarStyle) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  m_strCaption = lpszCaption ? lpszCaption : L"";
  // WS_CAPTION is made of two bits, so both are compared; WS_BORDER alone gives no caption. The
  // flag must be set before CreateEx, because the first WM_NCCALCSIZE already reads it.
  m_bCaption = bHasGripper || (dwStyle & WS_CAPTION) == WS_CAPTION;
  m_dwStyle = dwStyle & CBRS_ALL;
  m_dwControlBarStyle = dwControlBarStyle;
  m_bVisible = (dwStyle & WS_VISIBLE) != 0;
  // When several alignment bits are set, left wins, then right, then top. With no bit set the
  // member keeps its default, the left side.
  if (GetCurrentAlignment()) m_dwLastAlignment = GetCurrentAlignment() & CBRS_ALIGN_LEFT   ? CBRS_ALIGN_LEFT
                                                 : GetCurrentAlignment() & CBRS_ALIGN_RIGHT ? CBRS_ALIGN_RIGHT
                                                 : GetCurrentAlignment() & CBRS_ALIGN_TOP   ? CBRS_ALIGN_TOP
                                                                                             : CBRS_ALIGN_BOTTOM;
  CRect rc(rect);
  // A side that is zero or negative falls back to 200: a rectangle 250 wide and 0 high gives 250
  // by 200.
  m_sizeDocked = CSize(rc.Width() > 0 ? rc.Width() : 200, rc.Height() > 0 ? rc.Height() : 200);
  // The caption is drawn by the pane, and the CBRS bits are not window styles.
  DWORD style = (dwStyle & ~(CBRS_ALL | WS_CAPTION)) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  if (!CWnd::CreateEx(0, cls, m_strCaption, style, rc, pParentWnd, nID)) return FALSE;
  // The downcast gives null for any other kind of parent. Such a pane is not registered, so
  // floating, docking and pinning all return FALSE for it.
  m_pDockSite = DYNAMIC_DOWNCAST(CFrameWndEx, pParentWnd);
  if (m_pDockSite) m_pDockSite->GetDockingManager()->Register(this);
  return TRUE;
}

int CDockablePane::CaptionHeight() {
  // Measured on the first call and kept for the rest of the process, so layout, drawing and hit
  // testing share one height.
  static const int height = [] {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, static_cast<HFONT>(GetGlobalData()->fontRegular));
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // The caption must hold both the text and a small icon. A font height of 15 and an icon of 16
    // give max(23, 22) = 23.
    return std::max<int>(tm.tmHeight + 8, ::GetSystemMetrics(SM_CYSMICON) + 6);
  }();
  return height;
}

CRect CDockablePane::GetCaptionRect() const {
  if (!m_bCaption || !m_hWnd) return CRect(0, 0, 0, 0);
  CRect wr;
  GetWindowRect(wr);
  // Capped at the window height, so a pane shorter than its caption is caption from top to bottom.
  // OnNcCalcSize applies the matching limit to the client area.
  return CRect(0, 0, wr.Width(), std::min(CaptionHeight(), static_cast<int>(wr.Height())));
}

BOOL CDockablePane::HasCloseButton() const { return m_bCaption && CanBeClosed(); }

BOOL CDockablePane::HasPinButton() const {
  if (!m_bCaption || !CanAutoHide() || !m_pDockSite) return FALSE;
  // A pinned pane keeps the button, since that is how it gets unpinned; floating and child panes
  // have none.
  if (m_place != placeDocked && m_place != placeAutoHide) return FALSE;
  return (m_pDockSite->GetDockingManager()->GetAutoHideAlignment() & m_dwLastAlignment) != 0;
}

CRect CDockablePane::GetCloseButtonRect() const {
  if (!HasCloseButton()) return CRect(0, 0, 0, 0);
  CRect cap = GetCaptionRect();
  // The button is a square with a gap of 3 above and below. A caption 200 wide and 23 high gives
  // size 17 and the rectangle (180, 3)-(197, 20).
  int size = cap.Height() - 2 * kButtonGap;
  return CRect(cap.right - kButtonGap - size, kButtonGap, cap.right - kButtonGap, kButtonGap + size);
}

CRect CDockablePane::GetPinButtonRect() const {
  if (!HasPinButton()) return CRect(0, 0, 0, 0);
  CRect cap = GetCaptionRect();
  int size = cap.Height() - 2 * kButtonGap;
  // The pin sits left of the close button, or takes its place when there is none. With the close
  // button at 180, the pin spans 160 to 177.
  int right = HasCloseButton() ? GetCloseButtonRect().left - kButtonGap : cap.right - kButtonGap;
  return CRect(right - size, kButtonGap, right, kButtonGap + size);
}

LRESULT CDockablePane::OnNcCalcSize(WPARAM, LPARAM lParam) {
  LRESULT r = Default();  // room for scroll bars
  if (m_bCaption) {
    auto* rc = reinterpret_cast<RECT*>(lParam);
    // lParam points to a RECT, or to a structure that starts with one, so the cast holds for both
    // forms of the message. The limit keeps the client area from turning inside out in a very low
    // pane.
    rc->top = std::min<LONG>(rc->top + CaptionHeight(), rc->bottom);
  }
  return r;
}

void CDockablePane::OnNcPaint() {
  Default();
  // A window DC has its origin at the window's top left corner, the same origin the caption
  // rectangles use.
  HDC dc = ::GetWindowDC(m_hWnd);
  DrawCaption(dc);
  ::ReleaseDC(m_hWnd, dc);
}

void CDockablePane::DrawCaption(HDC hdc) {
  CRect cap = GetCaptionRect();
  if (cap.IsRectEmpty()) return;
  const AFX_LOOK_COLORS& clr = CMFCVisualManager::GetInstance()->GetColors();
  HWND focus = ::GetFocus();
  // The pane counts as active when the focus is on it or on a window inside it.
  BOOL active = focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
  COLORREF text = active ? clr.clrCaptionText : clr.clrCaptionTextInactive;
  FillSolid(hdc, cap, active ? clr.clrCaptionActive : clr.clrCaptionInactive);
  // The bottom row of the caption is a border line; the text rectangle below stops one pixel short
  // of it.
  FillSolid(hdc, CRect(cap.left, cap.bottom - 1, cap.right, cap.bottom), clr.clrBarBorder);

  int left = cap.left + 4;
  if (m_hIcon) {
    int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    ::DrawIconEx(hdc, left, cap.top + (cap.Height() - cy) / 2, m_hIcon, cx, cy, 0, nullptr, DI_NORMAL);
    left += cx + 4;
  }
  int right = cap.right - kButtonGap;
  // The pin, when present, is the leftmost button, so the text has to end before it.
  if (HasPinButton()) right = GetPinButtonRect().left - kButtonGap;
  else if (HasCloseButton()) right = GetCloseButtonRect().left - kButtonGap;

  HGDIOBJ oldFont = ::SelectObject(hdc, static_cast<HFONT>(GetGlobalData()->fontRegular));
  int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  COLORREF oldText = ::SetTextColor(hdc, text);
  CRect rcText(left, cap.top, right, cap.bottom - 1);
  ::DrawTextW(hdc, m_strCaption, m_strCaption.GetLength(), &rcText,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SetTextColor(hdc, oldText);
  ::SetBkMode(hdc, oldMode);
  ::SelectObject(hdc, oldFont);

  HPEN pen = ::CreatePen(PS_SOLID, 1, text);
  HGDIOBJ oldPen = ::SelectObject(hdc, pen);
  if (HasCloseButton()) {
    CRect b = GetCloseButtonRect();
    if (m_pressed == buttonClose) FillSolid(hdc, b, clr.clrPressed);
    b.DeflateRect(4, 4);
    for (int i = 0; i < 2; ++i) {  // two pixels thick
      Line(hdc, b.left + i, b.top, b.right + i, b.bottom);
      // Starts at right - 1 because LineTo omits its end point. For a box from 0 to 9 both strokes
      // then cover columns 0 to 8, and the cross stays symmetric.
      Line(hdc, b.right - 1 + i, b.top, b.left - 1 + i, b.bottom);
    }
  }
  if (HasPinButton()) {
    CRect b = GetPinButtonRect();
    if (m_pressed == buttonPin) FillSolid(hdc, b, clr.clrPressed);
    b.DeflateRect(4, 3);
    int cx = b.left + b.Width() / 2, cy = b.top + b.Height() / 2;
    // With a null brush, Rectangle draws just the outline and the pressed background stays visible
    // inside the pin.
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    if (m_place == placeAutoHide) {
      // Lying pin: the pane is pinned away and only slid out.
      ::Rectangle(hdc, cx - 1, b.top + 1, b.right, b.bottom - 1);
      Line(hdc, cx - 1, b.top, cx - 1, b.bottom);
      Line(hdc, b.left, cy, cx - 1, cy);
    } else {
      ::Rectangle(hdc, b.left + 1, b.top, b.right - 1, cy + 1);
      Line(hdc, b.left, cy, b.right, cy);
      Line(hdc, cx, cy, cx, b.bottom);
    }
    ::SelectObject(hdc, oldBrush);
  }
  ::SelectObject(hdc, oldPen);
  ::DeleteObject(pen);
}

void CDockablePane::RedrawCaption() {
  // The caption is outside the client area, so an ordinary Invalidate would not reach it.
  // RDW_FRAME does, and it takes effect only together with RDW_INVALIDATE.
  if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
}

LRESULT CDockablePane::OnNcHitTestMsg(WPARAM, LPARAM lParam) {
  CPoint pt = AFX_PT_LPARAM(lParam);
  CRect wr;
  GetWindowRect(wr);
  // The message carries a screen point, while the caption rectangles are relative to the window.
  pt.Offset(-wr.left, -wr.top);
  // The buttons lie inside the caption, so they are tested before it. HTMAXBUTTON stands for the
  // pin in the handlers below.
  if (GetCloseButtonRect().PtInRect(pt)) return HTCLOSE;
  if (GetPinButtonRect().PtInRect(pt)) return HTMAXBUTTON;
  if (GetCaptionRect().PtInRect(pt)) return HTCAPTION;
  return Default();
}

LRESULT CDockablePane::OnNcLButtonDown(WPARAM wParam, LPARAM lParam) {
  // Every caption part is ours: the default handling would start the system's move loop.
  switch (wParam) {
    case HTCLOSE:
    case HTMAXBUTTON:
      m_pressed = wParam == HTCLOSE ? buttonClose : buttonPin;
      // With the capture set, moves and the release arrive here as client mouse messages even
      // outside the window, and WindowProc picks them up.
      SetCapture();
      RedrawCaption();
      return 0;
    case HTCAPTION: {
      // Focus already inside the pane is left alone, so a click on the caption does not take it
      // from a child control.
      if (::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus())) SetFocus();
      if (CanFloat() && m_pDockSite && (m_place == placeDocked || m_place == placeFloating)) {
        // The drag is only armed here; TrackCaptionMove starts it once the mouse has moved far
        // enough, so a plain click moves nothing.
        m_bDragArmed = TRUE;
        m_bDragging = FALSE;
        m_ptDrag = AFX_PT_LPARAM(lParam);
        SetCapture();
      }
      return 0;
    }
    default:
      return Default();
  }
}

LRESULT CDockablePane::OnNcLButtonDblClk(WPARAM wParam, LPARAM) {
  // Double clicks on the two buttons are swallowed, because the default handling would take these
  // codes for system buttons.
  if (wParam != HTCAPTION) return wParam == HTCLOSE || wParam == HTMAXBUTTON ? 0 : Default();
  EndDrag();
  if (!CanFloat() || !m_pDockSite) return 0;
  if (m_place == placeDocked) {
    CRect rc = m_rectFloat;
    // With no floating rectangle remembered, the pane floats 30 pixels down and right of its
    // docked place, at least 80 on each side. A pane 60 wide at x = 10 goes to x = 40 and ends at
    // 120.
    if (rc.IsRectEmpty()) {
      GetWindowRect(rc);
      rc.OffsetRect(30, 30);
      if (rc.Width() < kMinFloat) rc.right = rc.left + kMinFloat;
      if (rc.Height() < kMinFloat) rc.bottom = rc.top + kMinFloat;
    }
    FloatPane(rc);
  } else if (m_place == placeFloating) {
    DockToFrame(m_dwLastAlignment);
  }
  return 0;
}

LRESULT CDockablePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Outside a press or drag, mouse messages pass through untouched. During one, the points are in
  // client coordinates, so a point over the caption has a negative y.
  if (m_pressed != buttonNone || m_bDragArmed) {
    if (message == WM_MOUSEMOVE) {
      TrackCaptionMove(static_cast<UINT>(wParam), AFX_PT_LPARAM(lParam));
      return 0;
    }
    if (message == WM_LBUTTONUP) {
      EndCaptionPress(AFX_PT_LPARAM(lParam));
      return 0;
    }
  }
  return CBasePane::WindowProc(message, wParam, lParam);
}

void CDockablePane::TrackCaptionMove(UINT nFlags, CPoint point) {
  // A pressed button also routes its moves here, but needs nothing done until the release.
  if (!m_bDragArmed) return;
  if (!(nFlags & MK_LBUTTON)) {  // the button came up where we could not see it
    EndDrag();
    return;
  }
  CPoint pt = point;
  ClientToScreen(&pt);
  CSize delta = pt - m_ptDrag;
  if (!m_bDragging) {
    // The return leaves m_ptDrag alone, so small steps add up: with a threshold of 4, two moves of
    // 2 pixels start the drag. Passing it on one axis is enough.
    if (abs(delta.cx) < ::GetSystemMetrics(SM_CXDRAG) && abs(delta.cy) < ::GetSystemMetrics(SM_CYDRAG)) return;
    m_bDragging = TRUE;
    if (m_place == placeDocked) {
      CRect rc;
      GetWindowRect(rc);
      // The remembered floating size is used again, but at the docked position, so the frame
      // appears where the pane was.
      if (!m_rectFloat.IsRectEmpty()) rc = CRect(rc.TopLeft(), m_rectFloat.Size());
      rc.OffsetRect(delta);
      // The rectangle already includes this movement, so the next delta must be measured from the
      // current point or it would be counted twice.
      m_ptDrag = pt;
      FloatPane(rc);
      SetCapture();  // moving into the floating frame may have ended it
      return;
    }
  }
  if (m_place == placeFloating && m_pMiniFrame) {
    CRect rc;
    // Once floating, it is the small frame that moves; the pane goes along as its child.
    m_pMiniFrame->GetWindowRect(rc);
    rc.OffsetRect(delta);
    m_pMiniFrame->SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pDockSite) m_pDockSite->GetDockingManager()->ShowDropTarget(this, pt);
  }
  m_ptDrag = pt;
}

void CDockablePane::EndCaptionPress(CPoint point) {
  CPoint pt = point;
  ClientToScreen(&pt);
  if (m_pressed != buttonNone) {
    // Copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. The copy
    // still says which button was pressed.
    Button pressed = m_pressed;
    m_pressed = buttonNone;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    RedrawCaption();
    CRect wr;
    GetWindowRect(wr);
    CPoint inWindow = pt - wr.TopLeft();
    // The button acts only if the release is still over it, so dragging off cancels the press. The
    // close handler may destroy the pane, so no member is used after this call.
    if (pressed == buttonClose && GetCloseButtonRect().PtInRect(inWindow)) OnPressCloseButton();
    else if (pressed == buttonPin && GetPinButtonRect().PtInRect(inWindow)) SetAutoHideMode(m_place != placeAutoHide);
    return;
  }
  if (m_bDragArmed) {
    // EndDrag clears the flag, so it is read first. A press without real movement therefore docks
    // nothing.
    BOOL dragged = m_bDragging;
    EndDrag();
    if (dragged && m_place == placeFloating && m_pDockSite) {
      // A result of 0 means that no side accepts the pane at this point, and it stays floating.
      DWORD side = m_pDockSite->GetDockingManager()->HitDropTarget(this, pt);
      if (side) DockToFrame(side);
    }
  }
}

void CDockablePane::EndDrag() {
  if (m_bDragging && m_pDockSite) m_pDockSite->GetDockingManager()->HideDropTarget();
  m_bDragArmed = m_bDragging = FALSE;
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

LRESULT CDockablePane::OnCaptureChanged(WPARAM, LPARAM) {
  // A drag survives moving into the floating frame; a pressed button does not outlive capture.
  if (m_pressed != buttonNone) {
    m_pressed = buttonNone;
    RedrawCaption();
  }
  // The drag flags are left set; if the button was released meanwhile, the next move without it
  // ends the drag in TrackCaptionMove.
  return 0;
}

LRESULT CDockablePane::OnSetIconMsg(WPARAM, LPARAM lParam) {
  // One handle serves for both icon sizes, since wParam is not looked at. The old handle is
  // returned and not destroyed, so it remains the caller's to release.
  HICON old = m_hIcon;
  m_hIcon = reinterpret_cast<HICON>(lParam);
  RedrawCaption();
  if (m_pDockSite && m_place == placeAutoHide)
    if (CMFCAutoHideBar* bar = m_pDockSite->GetDockingManager()->GetAutoHideBar(m_dwLastAlignment)) bar->Invalidate();
  return reinterpret_cast<LRESULT>(old);
}

LRESULT CDockablePane::OnGetIconMsg(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

LRESULT CDockablePane::OnSetTextMsg(WPARAM, LPARAM lParam) {
  // The default handling stores the window text; the copy below is what DrawCaption and GetCaption
  // use. A null text becomes an empty caption.
  LRESULT r = Default();
  m_strCaption = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
  RedrawCaption();
  if (m_pMiniFrame) m_pMiniFrame->SetWindowText(m_strCaption);
  return r;
}

LRESULT CDockablePane::OnPrint(WPARAM wParam, LPARAM lParam) {
  HDC hdc = reinterpret_cast<HDC>(wParam);
  if (lParam & PRF_NONCLIENT) DrawCaption(hdc);
  if (lParam & PRF_CLIENT) {
    CRect wr;
    GetWindowRect(wr);
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    // Client drawing expects its origin at the client corner, so the DC is shifted by the distance
    // from the window corner: 23 down for a caption of 23 without borders. RestoreDC undoes the
    // shift.
    int saved = ::SaveDC(hdc);
    ::OffsetViewportOrgEx(hdc, origin.x - wr.left, origin.y - wr.top, nullptr);
    if (lParam & PRF_ERASEBKGND) SendMessage(WM_ERASEBKGND, wParam);
    SendMessage(WM_PRINTCLIENT, wParam, lParam);
    ::RestoreDC(hdc, saved);
  }
  return 0;
}

void CDockablePane::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  RedrawCaption();
}

BOOL CDockablePane::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(rc);
  FillSolid(AfxDcHandle(pDC), rc, CMFCVisualManager::GetInstance()->GetColors().clrBarFace);
  // TRUE tells Windows that the background is done, so the class brush is not used.
  return TRUE;
}

void CDockablePane::OnDestroy() {
  // The pane leaves the manager while its window handle is still valid, and its divider goes after
  // that.
  if (m_pDockSite) m_pDockSite->GetDockingManager()->RemovePane(this);
  m_divider.reset();
  CWnd::OnDestroy();
}

void CDockablePane::OnPressCloseButton() {
  // SendMessage returns only after the frame's handler has run, and the handler may move, hide or
  // delete the pane. The state is noted first so that such a change can be noticed.
  HWND self = m_hWnd;
  Place before = m_place;
  BOOL visible = m_bVisible;
  CWnd* frame = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetTopLevelFrame();
  if (frame && frame->m_hWnd) frame->SendMessage(AFX_WM_ON_PRESS_CLOSE_BUTTON, 0, reinterpret_cast<LPARAM>(this));
  // The answer does not keep the pane: a frame that wants it elsewhere puts it there itself.
  if (!IsOwnWindow(self, this) || m_place != before || m_bVisible != visible) return;
  ShowPane(FALSE, FALSE, FALSE);
}

void CDockablePane::ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate) {
  // Stored before the layout calls below, so a layout that asks IsVisible gets the new state.
  m_bVisible = bShow;
  if (!m_hWnd) return;
  CDockingManager* mgr = m_pDockSite ? m_pDockSite->GetDockingManager() : nullptr;
  switch (m_place) {
    case placeChild:
      ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
      break;
    case placeDocked:
      ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
      // With bDelay the caller can change several docked panes and lay the frame out once
      // afterwards.
      if (!bDelay && mgr) m_pDockSite->RecalcLayout();
      break;
    case placeFloating:
      if (mgr) m_pDockSite->RecalcLayout();  // the floating frame follows the pane's visibility
      break;
    case placeAutoHide:
      // A pane that is slid out goes back in before its tab is removed. When shown and activated,
      // it slides out after the layout instead.
      if (!bShow && mgr && mgr->GetSlidOutPane() == this) mgr->SlideIn(this);
      if (mgr) m_pDockSite->RecalcLayout();  // the tab comes or goes
      if (bShow && bActivate && mgr) mgr->SlideOut(this);
      break;
  }
  if (bShow && bActivate && m_place != placeAutoHide) SetFocus();
}

void CDockablePane::RecalcLayout() {
  CBasePane::RecalcLayout();
  if (m_pDockSite && m_place == placeDocked) m_pDockSite->RecalcLayout();
}

void CDockablePane::SetDockedSize(BOOL bVertical, int nSize) {
  // Negative sizes become 0. Just the dimension for the given orientation changes; the size for
  // the other one is kept.
  nSize = std::max(nSize, 0);
  if (bVertical) m_sizeDocked.cx = nSize;
  else m_sizeDocked.cy = nSize;
}

BOOL CDockablePane::FloatPane(const CRect& rectScreen) {
  // The manager does the work. Without a docking frame this returns FALSE, and so do the two
  // methods below.
  return m_pDockSite && m_pDockSite->GetDockingManager()->FloatPane(this, rectScreen);
}

BOOL CDockablePane::DockToFrame(DWORD dwAlignment) {
  return m_pDockSite && m_pDockSite->GetDockingManager()->DockPane(this, dwAlignment);
}

BOOL CDockablePane::SetAutoHideMode(BOOL bMode) {
  return m_pDockSite && m_pDockSite->GetDockingManager()->SetAutoHideMode(this, bMode);
}

// ---- CPaneFrameWnd ----

BEGIN_MESSAGE_MAP(CPaneFrameWnd, CWnd)
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_MOVE()
  ON_WM_CLOSE()
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

BOOL CPaneFrameWnd::Create(CFrameWndEx* pOwner, CDockablePane* pPane, const CRect& rectScreen) {
  // Set before the window exists, so that handlers run by its messages already find the pane.
  m_pPane = pPane;
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  // The frame has no WS_CAPTION because the pane inside draws the caption. As an owned popup it
  // stays above the main frame and is destroyed with it.
  return CreateEx(WS_EX_TOOLWINDOW, cls, pPane->GetCaption(), WS_POPUP | WS_THICKFRAME | WS_CLIPCHILDREN,
                  rectScreen.left, rectScreen.top, rectScreen.Width(), rectScreen.Height(), pOwner->m_hWnd, nullptr);
}

BOOL CPaneFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // A popup has an owner rather than a parent, so the main frame is found through GW_OWNER.
  CWnd* owner = CWnd::FromHandlePermanent(::GetWindow(m_hWnd, GW_OWNER));
  return owner && owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPaneFrameWnd::OnDestroy() {
  // PostNcDestroy deletes this object soon afterwards, so pointers to the frame must not be kept
  // beyond this point.
  m_bClosing = TRUE;
  CWnd::OnDestroy();
}

void CPaneFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // The frame can get a size before the pane has been moved into it, or after it has left; the
  // parent test keeps a docked pane from being resized here.
  if (m_pPane && m_pPane->m_hWnd && ::GetParent(m_pPane->m_hWnd) == m_hWnd)
    m_pPane->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_pPane) GetWindowRect(&m_pPane->m_rectFloat);
}

void CPaneFrameWnd::OnMove(int x, int y) {
  CWnd::OnMove(x, y);
  // Keeps the remembered screen rectangle current, so the pane floats again where the user last
  // left it.
  if (m_pPane) GetWindowRect(&m_pPane->m_rectFloat);
}

void CPaneFrameWnd::OnClose() {
  // Closing the floating frame is the pane's close button.
  if (m_pPane) m_pPane->OnPressCloseButton();
}

void CPaneFrameWnd::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
  // The same minimum that a double click on the caption applies to a pane floated for the first
  // time.
  lpMMI->ptMinTrackSize.x = kMinFloat;
  lpMMI->ptMinTrackSize.y = kMinFloat;
}
