/*
 * Turns an owner-drawn button into a hyperlink. Both creation hooks force the owner-draw type, so
 * painting arrives in DrawItem, which uses a cached underlined font. A click runs through
 * OnClicked, GetAddress and the virtual OpenAddress, and a successful open sets the visited flag
 * that picks the text colour.
 */
#include "linkctrl.h"

#include <shellapi.h>

IMPLEMENT_DYNAMIC(CMFCLinkCtrl, CButton)

BEGIN_MESSAGE_MAP(CMFCLinkCtrl, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &CMFCLinkCtrl::OnClicked)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
const COLORREF kLinkColour = RGB(0, 0, 238);
const COLORREF kVisitedColour = RGB(85, 26, 139);
}  // namespace

CMFCLinkCtrl::~CMFCLinkCtrl() {
  if (m_hUnderline) ::DeleteObject(m_hUnderline);
}

BOOL CMFCLinkCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // The low four bits hold the button type as one number, not as separate flags, so they are
  // cleared before BS_OWNERDRAW goes in.
  cs.style = (cs.style & ~0xF) | BS_OWNERDRAW;
  return CButton::PreCreateWindow(cs);
}

void CMFCLinkCtrl::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // A button from a dialog template: draw it ourselves.
  if ((GetStyle() & 0xF) != BS_OWNERDRAW) ModifyStyle(0xF, BS_OWNERDRAW);
}

CString CMFCLinkCtrl::GetAddress() const {
  CString address = m_strURL;
  // The window text stands in only when no URL is set; the prefix goes before either, so a prefix
  // alone gives a non-empty address.
  if (address.IsEmpty()) GetWindowText(address);
  return m_strPrefix + address;
}

HFONT CMFCLinkCtrl::UnderlinedFont() {
  HFONT base = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (!base) base = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // The cached copy is reused while WM_GETFONT gives the same handle; another handle replaces it,
  // so one font at most is owned.
  if (m_hUnderline && m_hUnderlineFrom == base) return m_hUnderline;
  LOGFONTW lf = {};
  ::GetObjectW(base, sizeof lf, &lf);
  lf.lfUnderline = TRUE;
  if (m_hUnderline) ::DeleteObject(m_hUnderline);
  m_hUnderline = ::CreateFontIndirectW(&lf);
  m_hUnderlineFrom = base;
  return m_hUnderline;
}

void CMFCLinkCtrl::SizeToContent() {
  CString text;
  GetWindowText(text);
  HDC hdc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(hdc, UnderlinedFont());
  SIZE size = {0, 0};
  ::GetTextExtentPoint32W(hdc, text, text.GetLength(), &size);
  ::SelectObject(hdc, old);
  ::ReleaseDC(m_hWnd, hdc);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx + 4, size.cy + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCLinkCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  HDC hdc = dis->hDC;
  CRect rc(dis->rcItem);
  HWND hParent = ::GetParent(m_hWnd);
  // The parent's background colour, as a static control would get it.
  HBRUSH bk = hParent ? reinterpret_cast<HBRUSH>(::SendMessageW(hParent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                                                reinterpret_cast<LPARAM>(m_hWnd)))
                      : nullptr;
  ::FillRect(hdc, &rc, bk ? bk : ::GetSysColorBrush(COLOR_BTNFACE));
  CString text;
  GetWindowText(text);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, (dis->itemState & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT)
                                                      : (m_bVisited ? kVisitedColour : kLinkColour));
  HGDIOBJ old = ::SelectObject(hdc, UnderlinedFont());
  CRect rcText = rc;
  // Matches the 4 pixels SizeToContent adds each way: text of 60 by 13 gives a control of 64 by
  // 17, and 60 by 13 remain here.
  rcText.DeflateRect(2, 2);
  ::DrawTextW(hdc, text, text.GetLength(), &rcText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(hdc, old);
  if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(hdc, &rc);
}

BOOL CMFCLinkCtrl::OnClicked() {
  CString address = GetAddress();
  if (!address.IsEmpty() && OpenAddress(address)) {
    m_bVisited = TRUE;
    Invalidate();
  }
  return FALSE;  // the parent hears of the click as well
}

BOOL CMFCLinkCtrl::OpenAddress(LPCWSTR lpszAddress) {
  HINSTANCE h = AfxShellExecute(::GetParent(m_hWnd), L"open", lpszAddress);
  // By the ShellExecute convention, values up to 32 are error codes.
  return reinterpret_cast<INT_PTR>(h) > 32;
}

BOOL CMFCLinkCtrl::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  return TRUE;
}
