/*
 * Puts a push button with three dots beside an edit control's text and turns a press on it into a
 * file dialog. Enabling the button forces a new frame calculation, in which OnNcCalcSize takes the
 * button's strip off the client area; painting, hit testing and clicks then find that strip again
 * from the client's right edge through GetButtonRect. OnBrowse carries the text to DoFileDialog
 * and back, and OnAfterUpdate runs last, once the new text is in place.
 */
#include "editbrowse.h"

#include <vector>

IMPLEMENT_DYNAMIC(CMFCEditBrowseCtrl, CEdit)

BEGIN_MESSAGE_MAP(CMFCEditBrowseCtrl, CEdit)
  ON_MESSAGE(WM_NCCALCSIZE, &CMFCEditBrowseCtrl::OnNcCalcSize)
  ON_MESSAGE(WM_NCPAINT, &CMFCEditBrowseCtrl::OnNcPaintMsg)
  ON_MESSAGE(WM_NCHITTEST, &CMFCEditBrowseCtrl::OnNcHitTestMsg)
  ON_MESSAGE(WM_NCLBUTTONDOWN, &CMFCEditBrowseCtrl::OnNcLButtonDown)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

namespace {
constexpr int kMaxPath = 32768;  // long paths fit; the dialog is told the size
}

void CMFCEditBrowseCtrl::PreSubclassWindow() {
  CEdit::PreSubclassWindow();
  // The button may have been enabled before a window existed, when FrameChanged had nothing to act
  // on, so the frame is computed here.
  if (m_bBrowse) FrameChanged();
}

void CMFCEditBrowseCtrl::EnableFileBrowseButton(LPCWSTR lpszDefExt, LPCWSTR lpszFilter, DWORD dwFlags) {
  m_strDefExt = lpszDefExt ? lpszDefExt : L"";
  // The dialog wants the extension without its dot.
  if (!m_strDefExt.IsEmpty() && m_strDefExt[0] == L'.') m_strDefExt = m_strDefExt.Mid(1);
  m_strFilter = lpszFilter ? lpszFilter : L"";
  m_dwFlags = dwFlags;
  EnableBrowseButton(TRUE);
}

void CMFCEditBrowseCtrl::EnableBrowseButton(BOOL bEnable) {
  m_bBrowse = bEnable;
  FrameChanged();
}

void CMFCEditBrowseCtrl::FrameChanged() {
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although neither size nor position changes;
  // without it a new m_bBrowse would not move the client edge.
  if (m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CMFCEditBrowseCtrl::ButtonWidth() const { return ::GetSystemMetrics(SM_CXVSCROLL) + 4; }

CRect CMFCEditBrowseCtrl::GetButtonRect() const {
  if (!m_bBrowse || !m_hWnd) return CRect(0, 0, 0, 0);
  // The client area ends where the button begins.
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  CRect window;
  GetWindowRect(&window);
  return CRect(client.right, client.top, client.right + ButtonWidth(), client.bottom);
}

LRESULT CMFCEditBrowseCtrl::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
  LRESULT r = Default();
  if (m_bBrowse) {
    // Default has already turned the proposed window rectangle into the client area, and wParam
    // tells whether it sits in NCCALCSIZE_PARAMS or is a bare RECT.
    RECT* rc = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    rc->right -= ButtonWidth();
    if (rc->right < rc->left) rc->right = rc->left;
  }
  return r;
}

LRESULT CMFCEditBrowseCtrl::OnNcPaintMsg(WPARAM, LPARAM) {
  LRESULT r = Default();
  if (!m_bBrowse) return r;
  CRect button = GetButtonRect();
  CRect window;
  GetWindowRect(&window);
  // A window DC has its origin at the window's corner: a button at screen x 300 in a window at 100
  // is drawn at x 200.
  button.OffsetRect(-window.left, -window.top);
  HDC hdc = ::GetWindowDC(m_hWnd);
  ::DrawFrameControl(hdc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (IsWindowEnabled() ? 0 : DFCS_INACTIVE));
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = ::SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  ::DrawTextW(hdc, L"...", 3, &button, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  ::SelectObject(hdc, old);
  ::ReleaseDC(m_hWnd, hdc);
  return r;
}

LRESULT CMFCEditBrowseCtrl::OnNcHitTestMsg(WPARAM, LPARAM lParam) {
  // A non-client code makes Windows report the press as WM_NCLBUTTONDOWN, which OnNcLButtonDown
  // handles.
  if (m_bBrowse && GetButtonRect().PtInRect(AFX_PT_LPARAM(lParam))) return HTBORDER;
  return Default();
}

LRESULT CMFCEditBrowseCtrl::OnNcLButtonDown(WPARAM, LPARAM lParam) {
  if (m_bBrowse && IsWindowEnabled() && GetButtonRect().PtInRect(AFX_PT_LPARAM(lParam))) {
    SetFocus();
    OnBrowse();
    return 0;
  }
  return Default();
}

void CMFCEditBrowseCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
  // Alt+Down opens the browser from the keyboard, as it opens a combo box's list.
  if (m_bBrowse && nChar == VK_DOWN && (::GetKeyState(VK_MENU) & 0x8000)) {
    OnBrowse();
    return;
  }
  Default();
}

void CMFCEditBrowseCtrl::OnBrowse() {
  CString text;
  GetWindowText(text);
  std::vector<wchar_t> file(kMaxPath, L'\0');
  lstrcpynW(file.data(), text, kMaxPath);
  // "a|b|c|d||" -> "a\0b\0c\0d\0\0": the dialog's filter is a list of zero-ended strings.
  std::vector<wchar_t> filter(m_strFilter.GetLength() + 2, L'\0');
  // The two spare elements stay zero, so a filter without closing bars, such as "a|b" in 5
  // elements, still ends in a double zero.
  for (int i = 0; i < m_strFilter.GetLength(); ++i) filter[i] = m_strFilter[i] == L'|' ? L'\0' : m_strFilter[i];

  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ::GetParent(m_hWnd);
  ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : filter.data();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kMaxPath;
  ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strDefExt);
  ofn.Flags = m_dwFlags | OFN_EXPLORER;
  if (!DoFileDialog(ofn)) return;
  // An override of DoFileDialog may fill the buffer to its end, and SetWindowText needs a
  // terminator.
  file[kMaxPath - 1] = L'\0';
  SetWindowText(file.data());
  SetModify(TRUE);
  OnAfterUpdate();
}

BOOL CMFCEditBrowseCtrl::DoFileDialog(OPENFILENAMEW& ofn) { return ::GetOpenFileNameW(&ofn); }
