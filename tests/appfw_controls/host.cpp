#include "host.h"

#include <gdiplus.h>

namespace {

void PrintInto(HWND hWnd, HDC hdc, POINT origin) {
  // Each window prints its own client area; children are printed over it at their place.
  int saved = ::SaveDC(hdc);
  ::SetViewportOrgEx(hdc, origin.x, origin.y, nullptr);
  RECT rc;
  ::GetClientRect(hWnd, &rc);
  // Controls that leave erasing to WM_PAINT get the window colour under them.
  if (!::SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0)) {
    HBRUSH hbr = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(hWnd, GCLP_HBRBACKGROUND));
    ::FillRect(hdc, &rc, hbr ? hbr : ::GetSysColorBrush(COLOR_WINDOW));
  }
  ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
  ::RestoreDC(hdc, saved);
  std::vector<HWND> children;
  for (HWND h = ::GetWindow(hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
  // Bottom of the z-order first, so the topmost child ends up on top.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!::IsWindowVisible(*it)) continue;
    POINT pt = {0, 0};
    ::MapWindowPoints(*it, hWnd, &pt, 1);
    PrintInto(*it, hdc, {origin.x + pt.x, origin.y + pt.y});
  }
}

bool PngEncoder(CLSID* clsid) {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  if (!bytes) return false;
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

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

void PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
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

CWindowShot::CWindowShot(HWND hWnd) {
  RECT rc;
  ::GetClientRect(hWnd, &rc);
  m_cx = rc.right;
  m_cy = rc.bottom;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = m_cx;
  bi.bmiHeader.biHeight = -m_cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = ::GetDC(nullptr);
  m_hdc = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  void* bits = nullptr;
  m_hbm = ::CreateDIBSection(m_hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  m_bits = static_cast<DWORD*>(bits);
  m_old = ::SelectObject(m_hdc, m_hbm);
  PrintInto(hWnd, m_hdc, {0, 0});
  ::GdiFlush();
}

CWindowShot::~CWindowShot() {
  ::SelectObject(m_hdc, m_old);
  ::DeleteObject(m_hbm);
  ::DeleteDC(m_hdc);
}

COLORREF CWindowShot::Pixel(int x, int y) const {
  if (!m_bits || x < 0 || y < 0 || x >= m_cx || y >= m_cy) return CLR_INVALID;
  DWORD v = m_bits[y * m_cx + x];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::wstring CWindowShot::SavePng(LPCWSTR lpszName) const {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return L"";
  std::wstring path;
  {
    std::wstring dir = CONTROLS_SHOT_DIR;
    ::CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring file = dir + L"/" + lpszName + L".png";
    Gdiplus::Bitmap bitmap(m_cx, m_cy, m_cx * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(m_bits));
    CLSID png;
    if (PngEncoder(&png) && bitmap.Save(file.c_str(), &png, nullptr) == Gdiplus::Ok) path = file;
  }
  Gdiplus::GdiplusShutdown(token);
  return path;
}
