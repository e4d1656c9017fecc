/*
 * Draws a window and its visible descendants into a 32-bit memory bitmap. The CWindowShot
 * constructor makes the bitmap and passes it to PrintInto, which paints one window and then calls
 * itself for the children, adding up their offsets. Pixel and SavePng read the same bits
 * afterwards, so they show the window as it was at construction.
 */
#include "window_shot.h"

#include <vector>

#include "testmode.h"

namespace {

void PrintInto(HWND hWnd, HDC hdc, POINT origin) {
  // Each window paints into a picture of its own at (0, 0): the system's controls take their
  // client rectangle for device coordinates when they clip, so a moved origin would hide them.
  RECT rc;
  ::GetClientRect(hWnd, &rc);
  // A window with an empty client area has nothing to paint, but its children are still visited
  // below.
  if (rc.right > 0 && rc.bottom > 0) {
    HDC own = ::CreateCompatibleDC(hdc);
    HBITMAP bmp = ::CreateCompatibleBitmap(hdc, rc.right, rc.bottom);
    HGDIOBJ old = ::SelectObject(own, bmp);
    // Zero means the window did not erase its background, so the class brush, or the system window
    // colour, fills it first.
    if (!::SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(own), 0)) {
      HBRUSH hbr = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(hWnd, GCLP_HBRBACKGROUND));
      ::FillRect(own, &rc, hbr ? hbr : ::GetSysColorBrush(COLOR_WINDOW));
    }
    ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own), PRF_CLIENT);
    ::BitBlt(hdc, origin.x, origin.y, rc.right, rc.bottom, own, 0, 0, SRCCOPY);
    ::SelectObject(own, old);
    ::DeleteObject(bmp);
    ::DeleteDC(own);
  }
  std::vector<HWND> children;
  for (HWND h = ::GetWindow(hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
  // Bottom of the z-order first. The test windows are hidden, so a child counts as shown by its
  // own style.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(::GetWindowLongPtrW(*it, GWL_STYLE) & WS_VISIBLE)) continue;
    POINT pt = {0, 0};
    ::MapWindowPoints(*it, hWnd, &pt, 1);
    // Offsets add up: a child at (10, 20) in a parent drawn at (100, 50) lands at (110, 70).
    PrintInto(*it, hdc, {origin.x + pt.x, origin.y + pt.y});
  }
}

}  // namespace

CWindowShot::CWindowShot(HWND hWnd) {
  RECT rc;
  ::GetClientRect(hWnd, &rc);
  m_cx = rc.right;
  m_cy = rc.bottom;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = m_cx;
  // The negative height puts the top row first in memory, which the index y * m_cx + x in Pixel
  // relies on.
  bi.bmiHeader.biHeight = -m_cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  m_hdc = ::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  m_hbm = ::CreateDIBSection(m_hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  m_bits = static_cast<DWORD*>(bits);
  m_old = ::SelectObject(m_hdc, m_hbm);
  if (m_bits) PrintInto(hWnd, m_hdc, {0, 0});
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
  // The bits hold red in the high byte and COLORREF holds it in the low one: 0x00112233 becomes
  // 0x00332211.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::wstring CWindowShot::SavePng(LPCWSTR lpszDir, LPCWSTR lpszName) const {
  if (!m_bits) return L"";
  return SavePixelsPng(m_bits, m_cx, m_cy, lpszDir, lpszName);
}

bool SavePixelsPngFile(const DWORD* pBits, int cx, int cy, LPCWSTR lpszPath) {
  return AfxWritePixelsPng(pBits, cx, cy, lpszPath) != FALSE;
}

std::wstring SavePixelsPng(const DWORD* pBits, int cx, int cy, LPCWSTR lpszDir, LPCWSTR lpszName) {
  std::wstring dir = lpszDir;
  ::CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring file = dir + L"/" + lpszName + L".png";
  return SavePixelsPngFile(pBits, cx, cy, file.c_str()) ? file : L"";
}
