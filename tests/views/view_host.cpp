#include "view_host.h"

#include "crt_format.h"
#include "list_ctrl_ex.h"

HWND SharedTestFrame() {
  static HWND hFrame = nullptr;
  if (!hFrame) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"ViewsTestFrame";
    ::RegisterClassW(&wc);
    hFrame = ::CreateWindowExW(0, wc.lpszClassName, L"Views", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 10, 10, 900,
                               700, nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(hFrame, SW_SHOW);
    ::UpdateWindow(hFrame);
  }
  return hFrame;
}

BOOL CListHost::CreateHost(int cx, int cy) {
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_WINDOW));
  if (!CreateEx(0, cls, L"Host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy, SharedTestFrame(), nullptr))
    return FALSE;
  UpdateWindow();
  PumpMessages();
  return TRUE;
}

CListHost::~CListHost() {
  if (m_hWnd) DestroyWindow();
}

int CListHost::CountOf(UINT message) const {
  int n = 0;
  for (const Seen& s : m_seen) n += s.message == message;
  return n;
}

LRESULT CListHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LISTEX_CONTEXTMENU:
    case WM_LISTEX_DBLCLK:
    case WM_LISTEX_SELCHANGE:
      m_seen.push_back({message, wParam, lParam});
      return 0;
    case WM_LISTEX_TEXTCOLOR:
      m_seen.push_back({message, wParam, lParam});
      return m_crText;
    case WM_LISTEX_BKCOLOR:
      m_seen.push_back({message, wParam, lParam});
      return m_crBk;
    case WM_LISTEX_FONT:
      m_seen.push_back({message, wParam, lParam});
      return reinterpret_cast<LRESULT>(m_hFont);
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

BOOL CListHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  if (pNMHDR->code == LVN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    ++m_nDispInfo;
    if (info->item.mask & LVIF_TEXT) {
      auto it = m_columnText.find(info->item.iSubItem);
      std::wstring s = it != m_columnText.end() ? it->second
                                                : CrtFormatStringW(L"R%dC%d", info->item.iItem, info->item.iSubItem);
      lstrcpynW(info->item.pszText, s.c_str(), info->item.cchTextMax);
    }
    *pResult = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

std::vector<std::wstring> ColumnTitles(CMFCListCtrlEx& list) {
  std::vector<std::wstring> titles;
  int n = list.GetHeaderCtrl()->GetItemCount();
  for (int i = 0; i < n; ++i) {
    WCHAR sz[128] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = sz;
    col.cchTextMax = 128;
    list.GetColumn(i, &col);
    titles.push_back(sz);
  }
  return titles;
}
