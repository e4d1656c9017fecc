/*
 * Draws a check box on each line of an owner-drawn list box and toggles it by mouse or space key.
 * WindowProc lets the list box handle a message first and then mirrors added, deleted and cleared
 * lines in m_lines, so that entry i describes line i. Clicks are matched against the same box
 * geometry that DrawItem paints with, and end in Toggle, which stores the new state through
 * SetCheck and then notifies the parent.
 */
#include "checklistbox.h"

IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

BEGIN_MESSAGE_MAP(CCheckListBox, CListBox)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
END_MESSAGE_MAP()

namespace {
constexpr int kTextGap = 3;  // pixels between box and text
}

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Without an owner-draw style the system would never ask for DrawItem; a caller's own choice of
  // fixed or variable height is kept.
  if (!(dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) dwStyle |= LBS_OWNERDRAWFIXED;
  return CListBox::Create(dwStyle | LBS_HASSTRINGS, rect, pParentWnd, nID);
}

BOOL CCheckListBox::PreCreateWindow(CREATESTRUCT& cs) {
  // Applies the style rule of Create to a window that reaches this hook by another route.
  if (!(cs.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) cs.style |= LBS_OWNERDRAWFIXED;
  cs.style |= LBS_HASSTRINGS;
  return CListBox::PreCreateWindow(cs);
}

// The line states follow every change of the lines, whoever sends the message.
LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = CListBox::WindowProc(message, wParam, lParam);
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      // The result is the index where the line landed, which a sorted list decides itself: with
      // three lines and r = 1, the old states 1 and 2 move to 2 and 3. LB_ERR and LB_ERRSPACE are
      // negative and add no state.
      if (r >= 0 && static_cast<size_t>(r) <= m_lines.size()) m_lines.insert(m_lines.begin() + r, LineState());
      break;
    case LB_DELETESTRING:
      // The index is in wParam, because the result of a deletion is the number of lines left.
      if (r != LB_ERR && wParam < m_lines.size()) m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(wParam));
      break;
    case LB_RESETCONTENT:
    case WM_NCDESTROY:
      m_lines.clear();
      break;
    default:
      break;
  }
  return r;
}

// Stores nCheck as given (0 unchecked, 1 checked, 2 third state), on disabled lines too, and does
// not notify the parent.
void CCheckListBox::SetCheck(int nIndex, int nCheck) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_lines.size()) return;
  m_lines[nIndex].nCheck = nCheck;
  CRect rc;
  if (GetItemRect(nIndex, &rc) != LB_ERR) InvalidateRect(&rc, FALSE);
}

int CCheckListBox::GetCheck(int nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_lines.size()) return 0;
  return m_lines[nIndex].nCheck;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_lines.size()) return;
  m_lines[nIndex].bEnabled = bEnabled != FALSE;
  CRect rc;
  if (GetItemRect(nIndex, &rc) != LB_ERR) InvalidateRect(&rc, FALSE);
}

BOOL CCheckListBox::IsEnabled(int nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_lines.size()) return FALSE;
  return m_lines[nIndex].bEnabled;
}

int CCheckListBox::CheckBoxSize() const {
  int h = GetItemHeight(0);
  if (h == LB_ERR || h <= 0) h = 16;
  int size = h - 2;
  return size < 9 ? 9 : (size > 15 ? 15 : size);
}

// Sets the box one pixel from the left edge and centres it vertically: a 14 pixel box in a line
// from (0,32) to (200,48) lands at (1,33) to (15,47).
CRect CCheckListBox::OnGetCheckPosition(CRect rectItem, CRect rectCheckBox) {
  CRect rc = rectCheckBox;
  rc.OffsetRect(rectItem.left + 1 - rc.left, rectItem.top + (rectItem.Height() - rc.Height()) / 2 - rc.top);
  return rc;
}

CRect CCheckListBox::CheckRect(int nIndex) const {
  CRect rcItem;
  if (GetItemRect(nIndex, &rcItem) == LB_ERR) return CRect(0, 0, 0, 0);
  int size = CheckBoxSize();
  // The cast is needed because the overridable position hook is not const.
  return const_cast<CCheckListBox*>(this)->OnGetCheckPosition(rcItem, CRect(0, 0, size, size));
}

int CCheckListBox::HitCheckBox(CPoint point) const {
  BOOL bOutside = FALSE;
  UINT n = ItemFromPoint(point, bOutside);
  if (bOutside || n >= m_lines.size()) return -1;
  CRect rc = CheckRect(static_cast<int>(n));
  return rc.PtInRect(point) ? static_cast<int>(n) : -1;
}

// Disabled lines and bad indexes stop here, since IsEnabled answers FALSE for both. The state is
// stored before the message goes out, so the parent's handler already reads the new value.
void CCheckListBox::Toggle(int nIndex) {
  if (!IsEnabled(nIndex)) return;
  int n = GetCheck(nIndex);
  bool bThree = m_nStyle == BS_3STATE || m_nStyle == BS_AUTO3STATE;
  // Three states cycle 0, 1, 2, 0; with two, any nonzero state becomes 0.
  SetCheck(nIndex, bThree ? (n + 1) % 3 : (n ? 0 : 1));
  HWND hParent = ::GetParent(m_hWnd);
  if (hParent)
    ::SendMessageW(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckListBox::OnLButtonDown(UINT, CPoint point) {
  // The hit is taken before the default handling, so a scroll or selection change there cannot
  // alter which line is meant.
  int n = HitCheckBox(point);
  Default();  // selection and focus first, as for any click
  if (n >= 0) Toggle(n);
}

void CCheckListBox::OnLButtonDblClk(UINT, CPoint point) {
  // A quick second click on the box is a second toggle, not a double click on the line.
  int n = HitCheckBox(point);
  if (n >= 0) {
    Toggle(n);
    return;
  }
  Default();
}

void CCheckListBox::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar != VK_SPACE) {
    Default();
    return;
  }
  // The caret line is toggled, which in a multiple-selection list need not be a selected one.
  int n = static_cast<int>(SendMessage(LB_GETCARETINDEX));
  if (n >= 0 && static_cast<size_t>(n) < m_lines.size()) Toggle(n);
}

void CCheckListBox::OnChar(UINT nChar, UINT, UINT) {
  if (nChar != L' ') Default();  // space toggled the check; it is no search character here
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  TEXTMETRICW tm = {};
  HDC hdc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  ::GetTextMetricsW(hdc, &tm);
  ::SelectObject(hdc, old);
  ::ReleaseDC(m_hWnd, hdc);
  int h = tm.tmHeight + 2;
  lpMeasureItemStruct->itemHeight = static_cast<UINT>(h < 15 ? 15 : h);
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An empty list that has the focus is drawn with itemID -1; there is no line to paint then.
  if (static_cast<int>(dis->itemID) < 0) return;
  HDC hdc = dis->hDC;
  int n = static_cast<int>(dis->itemID);
  CRect rcItem(dis->rcItem);
  bool bSelected = (dis->itemState & ODS_SELECTED) != 0;
  bool bEnabled = IsEnabled(n) && IsWindowEnabled();

  int size = CheckBoxSize();
  CRect rcBox = OnGetCheckPosition(rcItem, CRect(0, 0, size, size));
  CRect rcText = rcItem;
  rcText.left = rcBox.right + kTextGap;

  ::FillRect(hdc, &rcItem, ::GetSysColorBrush(COLOR_WINDOW));
  ::FillRect(hdc, &rcText, ::GetSysColorBrush(bSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

  UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
  int nCheck = GetCheck(n);
  if (nCheck == 1) state |= DFCS_CHECKED;
  // Starts the flags afresh, as the third state is a different button kind; the inactive flag must
  // therefore be added after this.
  if (nCheck == 2) state = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
  if (!bEnabled) state |= DFCS_INACTIVE;
  ::DrawFrameControl(hdc, &rcBox, DFC_BUTTON, state);

  CString text;
  GetText(n, text);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(!bEnabled ? COLOR_GRAYTEXT : (bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
  CRect rcDraw = rcText;
  rcDraw.left += 1;
  ::DrawTextW(hdc, text, text.GetLength(), &rcDraw, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(hdc, &rcText);
}
