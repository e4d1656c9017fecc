#include "host.h"

namespace {

// The one top-level window of the test program. Destroying a top-level window makes the X11
// driver wait for the window manager Xvfb lacks, so it stays until the program ends; each
// test's host is a child of it, which comes and goes at once.
HWND SharedFrame() {
  static HWND hFrame = nullptr;
  if (!hFrame) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"ControlsTestFrame";
    ::RegisterClassW(&wc);
    hFrame = ::CreateWindowExW(0, wc.lpszClassName, L"Controls", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 20, 20,
                               820, 620, nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(hFrame, SW_SHOW);
    ::UpdateWindow(hFrame);
  }
  return hFrame;
}

}  // namespace

BOOL CTestHost::CreateHost(LPCWSTR lpszTitle, int cx, int cy) {
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
  if (!CreateEx(0, cls, lpszTitle, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy, SharedFrame(), nullptr))
    return FALSE;
  UpdateWindow();
  PumpMessages();
  return TRUE;
}

CTestHost::~CTestHost() {
  if (m_hWnd) DestroyWindow();
}

BOOL CTestHost::OnCommand(WPARAM wParam, LPARAM lParam) {
  m_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CTestHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  m_notifyCodes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
  return CWnd::OnNotify(wParam, lParam, pResult);
}

void ClickAt(HWND hWnd, int x, int y) {
  ::SendMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::SendMessageW(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  PumpMessages();
}

void DoubleClickAt(HWND hWnd, int x, int y) {
  ClickAt(hWnd, x, y);
  ::SendMessageW(hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  ::SendMessageW(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  PumpMessages();
}

void PressKey(HWND hWnd, UINT vk, wchar_t ch) {
  ::SendMessageW(hWnd, WM_KEYDOWN, vk, 1);
  if (ch) ::SendMessageW(hWnd, WM_CHAR, ch, 1);
  ::SendMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
  PumpMessages();
}
