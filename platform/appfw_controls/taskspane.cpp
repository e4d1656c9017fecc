/*
 * Implements a scrolling pane of captioned groups whose tasks send commands. Layout turns groups
 * and tasks into client rectangles with the scroll offset already applied, and drawing, hit
 * testing and GetTaskRect read those stored rectangles. RecalcLayout repeats Layout until it
 * agrees with the scroll bar. A press and release on one task leads to OnClickTask, which sends
 * WM_COMMAND to the window found by the same search that decides whether the task is drawn
 * enabled.
 */
#include "taskspane.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMFCTasksPane, CDockablePane)

BEGIN_MESSAGE_MAP(CMFCTasksPane, CDockablePane)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCTasksPane::OnPrintClient)
  ON_MESSAGE(WM_SETFONT, &CMFCTasksPane::OnSetFont)
  ON_MESSAGE(WM_GETFONT, &CMFCTasksPane::OnGetFont)
END_MESSAGE_MAP()

namespace {
constexpr int kMargin = 8;        // around groups, and between them
constexpr int kTaskIndent = 8;    // tasks from the group's left edge
constexpr int kIconGap = 6;       // icon to text
constexpr int kLineGap = 4;       // between tasks
const COLORREF kPaneBk = RGB(214, 223, 247);
const COLORREF kGroupBk = RGB(239, 243, 255);
const COLORREF kCaptionBk = RGB(198, 211, 247);
const COLORREF kSpecialCaptionBk = RGB(33, 93, 198);
const COLORREF kLinkText = RGB(33, 93, 198);
}  // namespace

CMFCTasksPane::CMFCTasksPane() = default;

CMFCTasksPane::~CMFCTasksPane() {
  if (m_hBold) ::DeleteObject(m_hBold);
}

BOOL CMFCTasksPane::Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                           DWORD dwStyle, DWORD dwTabbedStyle, DWORD dwControlBarStyle) {
  return CDockablePane::Create(lpszCaption, pParentWnd, rect, bHasGripper, nID, dwStyle, dwTabbedStyle,
                               dwControlBarStyle);
}

int CMFCTasksPane::AddGroup(LPCWSTR lpszGroupName, BOOL bBottomLocation, BOOL bSpecial, HICON hIcon) {
  Group g;
  g.name = lpszGroupName ? lpszGroupName : L"";
  g.bottom = bBottomLocation;
  g.special = bSpecial;
  g.icon = hIcon;
  // Adding only stores data; the rectangles are filled by the next Layout, run from RecalcLayout
  // or Draw.
  m_groups.push_back(g);
  return static_cast<int>(m_groups.size()) - 1;
}

int CMFCTasksPane::AddGroup(int nPageIdx, LPCWSTR lpszGroupName, BOOL bBottomLocation, BOOL bSpecial, HICON hIcon) {
  // There is a single page, index 0; another index adds nothing.
  if (nPageIdx != 0) return -1;
  return AddGroup(lpszGroupName, bBottomLocation, bSpecial, hIcon);
}

int CMFCTasksPane::AddTask(int nGroup, LPCWSTR lpszTaskName, int nTaskIcon, UINT uiCommandID, DWORD_PTR dwUserData) {
  if (nGroup < 0 || nGroup >= GetGroupCount()) return -1;
  Task t{lpszTaskName ? lpszTaskName : L"", nTaskIcon, uiCommandID, dwUserData, CRect(0, 0, 0, 0)};
  m_groups[nGroup].tasks.push_back(t);
  return static_cast<int>(m_groups[nGroup].tasks.size()) - 1;
}

// Returns a pointer into the group's vector, valid only until tasks or groups are added or
// removed, or nullptr for an index out of range. The getters turn nullptr into an empty name, 0 or
// -1.
const CMFCTasksPane::Task* CMFCTasksPane::FindTask(int nGroup, int nTask) const {
  if (nGroup < 0 || nGroup >= GetGroupCount()) return nullptr;
  const auto& tasks = m_groups[nGroup].tasks;
  if (nTask < 0 || nTask >= static_cast<int>(tasks.size())) return nullptr;
  return &tasks[nTask];
}

BOOL CMFCTasksPane::SetTaskName(int nGroup, int nTask, LPCWSTR lpszTaskName) {
  auto* t = const_cast<Task*>(FindTask(nGroup, nTask));
  if (!t) return FALSE;
  t->name = lpszTaskName ? lpszTaskName : L"";
  // A longer or shorter text may wrap differently: lay out again.
  if (m_hWnd) RecalcLayout(TRUE);
  return TRUE;
}

BOOL CMFCTasksPane::RemoveTask(int nGroup, int nTask, BOOL bRedraw) {
  if (!FindTask(nGroup, nTask)) return FALSE;
  auto& tasks = m_groups[nGroup].tasks;
  // Later tasks move down one index, so indexes a caller kept for them change: removing task 1 of
  // 0 to 3 turns 2 and 3 into 1 and 2.
  tasks.erase(tasks.begin() + nTask);
  if (m_hWnd) RecalcLayout(bRedraw);
  return TRUE;
}

void CMFCTasksPane::RemoveAllTasks(int nGroup) {
  if (nGroup < 0 || nGroup >= GetGroupCount()) return;
  m_groups[nGroup].tasks.clear();
  // Forgets a press in progress. The release that follows then matches nothing, because hit
  // indexes start at 0.
  m_pressedGroup = m_pressedTask = -1;
  if (m_hWnd) RecalcLayout(TRUE);
}

void CMFCTasksPane::RemoveAllGroups() {
  m_groups.clear();
  m_pressedGroup = m_pressedTask = -1;
  if (m_hWnd) RecalcLayout(TRUE);
}

int CMFCTasksPane::GetTaskCount(int nGroup) const {
  if (nGroup < 0 || nGroup >= GetGroupCount()) return 0;
  return static_cast<int>(m_groups[nGroup].tasks.size());
}

CString CMFCTasksPane::GetTaskName(int nGroup, int nTask) const {
  const Task* t = FindTask(nGroup, nTask);
  return t ? t->name : CString();
}

UINT CMFCTasksPane::GetTaskCommand(int nGroup, int nTask) const {
  const Task* t = FindTask(nGroup, nTask);
  return t ? t->command : 0;
}

DWORD_PTR CMFCTasksPane::GetTaskData(int nGroup, int nTask) const {
  const Task* t = FindTask(nGroup, nTask);
  return t ? t->data : 0;
}

int CMFCTasksPane::GetTaskIcon(int nGroup, int nTask) const {
  const Task* t = FindTask(nGroup, nTask);
  return t ? t->icon : -1;
}

BOOL CMFCTasksPane::GetTaskRect(int nGroup, int nTask, CRect& rect) const {
  const Task* t = FindTask(nGroup, nTask);
  if (!t) return FALSE;
  // Client coordinates from the last layout, so a scrolled task can lie partly or wholly outside
  // the visible area. A failed lookup leaves rect untouched.
  rect = t->rect;
  return TRUE;
}

BOOL CMFCTasksPane::SetIconsList(UINT uiImageListResID, int cx, COLORREF clrTransparent) {
  if (!m_ownIcons.Create(uiImageListResID, cx, 0, clrTransparent)) return FALSE;
  m_hIcons = m_ownIcons;
  int w = 0, h = 0;
  ImageList_GetIconSize(m_hIcons, &w, &h);
  m_iconSize = CSize(w, h);
  if (m_hWnd) RecalcLayout(TRUE);
  return TRUE;
}

void CMFCTasksPane::SetIconsList(HIMAGELIST hIcons) {
  // Releases the list loaded from a resource, then borrows the caller's handle, which must stay
  // alive while the pane draws with it. A null handle means no icons and no icon indent.
  m_ownIcons.DeleteImageList();
  m_hIcons = hIcons;
  int w = 16, h = 16;
  if (hIcons) ImageList_GetIconSize(hIcons, &w, &h);
  m_iconSize = CSize(w, h);
  if (m_hWnd) RecalcLayout(TRUE);
}

HFONT CMFCTasksPane::Font() const {
  return m_hFont ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

LRESULT CMFCTasksPane::OnSetFont(WPARAM wParam, LPARAM lParam) {
  m_hFont = reinterpret_cast<HFONT>(wParam);
  // The bold font is derived from the regular one and owned here, so it goes when the font
  // changes; Layout makes the next one. The font passed in stays the caller's.
  if (m_hBold) ::DeleteObject(m_hBold);
  m_hBold = nullptr;
  if (m_hWnd) RecalcLayout(LOWORD(lParam));
  return 0;
}

LRESULT CMFCTasksPane::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hFont); }

void CMFCTasksPane::RecalcLayout(BOOL bRedraw) {
  if (!m_hWnd || m_bInLayout) return;  // the scroll bar coming or going resizes the client
  m_bInLayout = TRUE;
  // Twice at most: a scroll bar that appears narrows the client, which can wrap texts anew;
  // the position is then kept in range of the new height.
  for (int pass = 0; pass < 3; ++pass) {
    HDC hdc = ::GetDC(m_hWnd);
    Layout(hdc);
    ::ReleaseDC(m_hWnd, hdc);
    // TRUE means the position moved or the bar was toggled. Either makes the rectangles just
    // computed stale, so Layout has to run again.
    if (!UpdateScrollBar()) break;
  }
  m_bInLayout = FALSE;
  if (bRedraw) Invalidate(FALSE);
}

BOOL CMFCTasksPane::UpdateScrollBar() {
  CRect client;
  GetClientRect(&client);
  // A client of zero height counts as needing no bar, which also sends the position back to 0.
  BOOL needed = m_nContentHeight > client.Height() && client.Height() > 0;
  BOOL shown = (GetStyle() & WS_VSCROLL) != 0;
  // Content 500 high in a client of 200 allows positions 0 to 300; a stored 350 becomes 300 and
  // counts as a change.
  int maxPos = needed ? m_nContentHeight - client.Height() : 0;
  int pos = std::clamp(m_nScrollPos, 0, maxPos);
  BOOL changed = pos != m_nScrollPos;
  m_nScrollPos = pos;
  if (needed != shown) {
    ShowScrollBar(SB_VERT, needed);
    changed = TRUE;
  }
  if (needed) {
    // Windows limits the position to maximum - page + 1. With content 500 and client 200 that is
    // 499 - 200 + 1 = 300, the same limit as maxPos.
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, m_nContentHeight - 1,
                     static_cast<UINT>(client.Height()), m_nScrollPos, 0};
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  }
  return changed;
}

void CMFCTasksPane::ScrollTo(int nPos) {
  if (nPos == m_nScrollPos || !m_hWnd) return;
  // The target may be out of range, such as a line up from 0; UpdateScrollBar clamps it during
  // RecalcLayout.
  m_nScrollPos = nPos;
  RecalcLayout(TRUE);
}

void CMFCTasksPane::OnVScroll(UINT nSBCode, UINT, CScrollBar*) {
  SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ::GetScrollInfo(m_hWnd, SB_VERT, &si);
  int pos = m_nScrollPos;
  int page = static_cast<int>(si.nPage);
  switch (nSBCode) {
    case SB_LINEUP: pos -= m_nLineHeight; break;
    case SB_LINEDOWN: pos += m_nLineHeight; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // nTrackPos holds the full 32-bit thumb position, while the one carried by the message has
    // only 16 bits.
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = m_nContentHeight; break;
    default: return;
  }
  ScrollTo(pos);
}

BOOL CMFCTasksPane::OnMouseWheel(UINT, short zDelta, CPoint) {
  if (!(GetStyle() & WS_VSCROLL)) return FALSE;
  // Three lines per wheel notch, and a positive delta scrolls up. With 16-pixel lines, a delta of
  // 120 moves 48 pixels. Multiplying before dividing keeps partial notches: a delta of 30 still
  // moves 12.
  ScrollTo(m_nScrollPos - zDelta * 3 * m_nLineHeight / WHEEL_DELTA);
  return TRUE;
}

void CMFCTasksPane::Layout(HDC hdc) {
  // Made on first use and after a font change. Draw selects this font for captions and relies on
  // having called Layout first.
  if (!m_hBold) {
    LOGFONTW lf = {};
    ::GetObjectW(Font(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    m_hBold = ::CreateFontIndirectW(&lf);
  }
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old = ::SelectObject(hdc, Font());
  TEXTMETRICW tm = {};
  ::GetTextMetricsW(hdc, &tm);
  int lineHeight = tm.tmHeight;
  m_nLineHeight = lineHeight > 0 ? lineHeight : 16;
  // Starting higher by the scroll position puts the rectangles straight into client coordinates,
  // so painting and hit testing need no offset of their own.
  int y = kMargin - m_nScrollPos;
  int left = kMargin;
  int right = client.right - kMargin;
  // A very narrow pane still gets a column of 20 pixels, so caption rectangles keep a positive
  // width.
  if (right < left + 20) right = left + 20;

  // Bottom groups follow the others, in the order they were added.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& g : m_groups) {
      if ((g.bottom != FALSE) != (pass == 1)) continue;
      if (g.name.IsEmpty()) {
        // A nameless group still gets a caption rectangle, of zero height, because Draw takes the
        // body's edges from it.
        g.caption = CRect(left, y, right, y);
      } else {
        g.caption = CRect(left, y, right, y + lineHeight + 8);
        y = g.caption.bottom;
      }
      y += kLineGap;
      for (auto& t : g.tasks) {
        // Once an icon list is set, tasks without an icon are indented too, so the texts line up.
        // Draw shifts the text by the same amount.
        int textLeft = left + kTaskIndent + (m_hIcons ? m_iconSize.cx + kIconGap : 0);
        CRect rcText(textLeft, 0, right - 4, 0);
        // A command of 0 marks a label: it has its own wrap setting, the plain window text colour
        // and no click.
        bool wrap = t.command ? m_bWrapTasks : m_bWrapLabels;
        ::SelectObject(hdc, Font());
        ::DrawTextW(hdc, t.name, t.name.GetLength(), &rcText,
                    DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
        int h = rcText.Height();
        // A row is at least one text line high and, with icons, one icon high: a 13-pixel line
        // beside a 16-pixel icon gives 16.
        if (h < lineHeight) h = lineHeight;
        if (m_hIcons && h < m_iconSize.cy) h = m_iconSize.cy;
        // An unwrapped task is only as wide as its text, so the blank space to its right does not
        // react to the mouse. With right at 192 the limit is 188: text ending at 90 gives 90, text
        // ending at 240 gives 188 and is drawn with an ellipsis.
        int textRight = wrap ? right - 4 : (rcText.right < right - 4 ? rcText.right : right - 4);
        t.rect = CRect(left + kTaskIndent, y, textRight, y + h);
        y += h + kLineGap;
      }
      y += kMargin;
    }
  }
  // Adding the position back makes the height independent of scrolling: y ending at 210 when
  // scrolled by 90 means content 300 high.
  m_nContentHeight = y + m_nScrollPos;
  ::SelectObject(hdc, old);
}

HWND CMFCTasksPane::FindCommandTarget(UINT uiCommandID) const {
  if (!uiCommandID) return nullptr;
  // The search starts at the parent, not at the pane. For a top-level popup GetParent gives the
  // owner, so a floating frame leads on to the window that owns it.
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* p = CWnd::FromHandlePermanent(h);
    AFX_CMDHANDLERINFO info = {nullptr};
    // With a handler info passed in, OnCmdMsg only looks the handler up and does not run it, which
    // lets painting ask this question for each command task.
    if (p && p->OnCmdMsg(uiCommandID, CN_COMMAND, nullptr, &info)) return h;
  }
  return nullptr;
}

BOOL CMFCTasksPane::IsCommandEnabled(UINT uiCommandID) const { return FindCommandTarget(uiCommandID) != nullptr; }

void CMFCTasksPane::Draw(HDC hdc) {
  // Picks up groups and tasks added since the last RecalcLayout, so that none is drawn with an
  // empty rectangle.
  Layout(hdc);
  CRect client;
  GetClientRect(&client);
  HBRUSH bk = ::CreateSolidBrush(kPaneBk);
  ::FillRect(hdc, &client, bk);
  ::DeleteObject(bk);
  ::SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ oldFont = ::SelectObject(hdc, Font());

  for (const auto& g : m_groups) {
    int bottom = g.caption.bottom;
    // The body reaches to the last task; a group without tasks keeps just a strip of kLineGap
    // under its caption.
    for (const auto& t : g.tasks) bottom = t.rect.bottom;
    CRect body(g.caption.left, g.caption.bottom, g.caption.right, bottom + kLineGap);
    HBRUSH gb = ::CreateSolidBrush(kGroupBk);
    ::FillRect(hdc, &body, gb);
    ::DeleteObject(gb);
    if (!g.name.IsEmpty()) {
      HBRUSH cb = ::CreateSolidBrush(g.special ? kSpecialCaptionBk : kCaptionBk);
      ::FillRect(hdc, &g.caption, cb);
      ::DeleteObject(cb);
      ::SelectObject(hdc, m_hBold);
      ::SetTextColor(hdc, g.special ? RGB(255, 255, 255) : kLinkText);
      CRect rc = g.caption;
      rc.left += 6;
      if (g.icon) {
        ::DrawIconEx(hdc, rc.left, rc.top + (rc.Height() - 16) / 2, g.icon, 16, 16, 0, nullptr, DI_NORMAL);
        rc.left += 16 + kIconGap;
      }
      ::DrawTextW(hdc, g.name, g.name.GetLength(), &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    for (const auto& t : g.tasks) {
      CRect rc = t.rect;
      if (m_hIcons) {
        if (t.icon >= 0) ImageList_Draw(m_hIcons, t.icon, hdc, rc.left, rc.top, ILD_TRANSPARENT);
        rc.left += m_iconSize.cx + kIconGap;
      }
      bool wrap = t.command ? m_bWrapTasks : m_bWrapLabels;
      ::SelectObject(hdc, Font());
      COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
      // Enabled means that a window above the pane has a handler for the command; no command
      // update is asked for.
      if (t.command) text = IsCommandEnabled(t.command) ? kLinkText : ::GetSysColor(COLOR_GRAYTEXT);
      ::SetTextColor(hdc, text);
      ::DrawTextW(hdc, t.name, t.name.GetLength(), &rc,
                  DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_END_ELLIPSIS));
    }
  }
  ::SelectObject(hdc, oldFont);
}

void CMFCTasksPane::OnPaint() {
  // Drawn off screen first, so a pane refreshed every tick does not flicker.
  AfxPaintOffScreen(m_hWnd, [this](HDC hdc) { Draw(hdc); });
}

LRESULT CMFCTasksPane::OnPrintClient(WPARAM wParam, LPARAM) {
  Draw(reinterpret_cast<HDC>(wParam));
  return 0;
}

void CMFCTasksPane::OnSize(UINT, int, int) {
  Default();
  RecalcLayout(TRUE);
}

// Writes nGroup and nTask only on a hit, so callers set them to -1 beforehand.
bool CMFCTasksPane::HitTask(CPoint point, int& nGroup, int& nTask) const {
  for (int g = 0; g < GetGroupCount(); ++g) {
    const auto& tasks = m_groups[g].tasks;
    for (int t = 0; t < static_cast<int>(tasks.size()); ++t) {
      if (tasks[t].rect.PtInRect(point)) {
        nGroup = g;
        nTask = t;
        return true;
      }
    }
  }
  return false;
}

void CMFCTasksPane::OnLButtonDown(UINT, CPoint point) {
  int g = -1, t = -1;
  if (HitTask(point, g, t) && m_groups[g].tasks[t].command) {
    m_pressedGroup = g;
    m_pressedTask = t;
    // Capture brings the release here even when the button comes up outside the pane, so
    // OnLButtonUp can end the press.
    SetCapture();
  }
}

void CMFCTasksPane::OnLButtonUp(UINT, CPoint point) {
  int pressedGroup = m_pressedGroup, pressedTask = m_pressedTask;
  // The press ends before any early return and before the handler runs, so no outcome leaves a
  // task armed.
  m_pressedGroup = m_pressedTask = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  int g = -1, t = -1;
  // A click is a press and release on the same task.
  if (!HitTask(point, g, t) || g != pressedGroup || t != pressedTask) return;
  const Task task = m_groups[g].tasks[t];  // the handler may remove it
  if (!IsCommandEnabled(task.command)) return;
  OnClickTask(g, t, task.command, task.data);
}

BOOL CMFCTasksPane::OnSetCursor(CWnd*, UINT nHitTest, UINT) {
  if (nHitTest == HTCLIENT) {
    CPoint pt;
    ::GetCursorPos(&pt);
    // WM_SETCURSOR carries no position, so the cursor's is read and converted to the client
    // coordinates the task rectangles use.
    ScreenToClient(&pt);
    int g = -1, t = -1;
    if (HitTask(pt, g, t) && m_groups[g].tasks[t].command) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      // TRUE ends the handling here; going on to Default would put the class cursor back over the
      // hand.
      return TRUE;
    }
  }
  return static_cast<BOOL>(Default());
}

void CMFCTasksPane::OnClickTask(int, int, UINT uiCommandID, DWORD_PTR) {
  if (!uiCommandID) return;
  // The task is drawn enabled when any window above the pane handles its command, so the
  // click goes to that window; with no handler anywhere the parent still hears of it.
  HWND hTarget = FindCommandTarget(uiCommandID);
  if (!hTarget) hTarget = ::GetParent(m_hWnd);
  // A zero high word and no control handle give the message the form of a menu command.
  // SendMessage returns after the handler has run, so the groups may have changed by then.
  if (hTarget) ::SendMessageW(hTarget, WM_COMMAND, MAKEWPARAM(uiCommandID, 0), 0);
}
