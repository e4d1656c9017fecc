// The picture tools/run shows a new user: waits for the program's main window, lets it finish
// painting, writes the screen's pixels under the window as a PNG file and, with --close, closes
// the program and waits for it to end.
//   tarvik_shot <png path> [--close]
//   tarvik_shot --wait                  only wait for the main window
// Exit code: 0 done, 2 bad arguments, 3 no main window within the wait, 4 the picture could not
// be written, 5 the program did not end after the close.
#include <windows.h>

#include <string>
#include <vector>

#include "testmode.h"

namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kCloseWaitMs = 60000;
constexpr DWORD kSettleMs = 1000;
constexpr WCHAR kTitle[] = L"Tarvik Process Activity Monitor";

struct Search {
  HWND hWnd = nullptr;
};

BOOL CALLBACK FindFrame(HWND hWnd, LPARAM lParam) {
  WCHAR text[256] = {};
  ::GetWindowTextW(hWnd, text, 256);
  if (::IsWindowVisible(hWnd) && wcsstr(text, kTitle)) {
    reinterpret_cast<Search*>(lParam)->hWnd = hWnd;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForFrame() {
  DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < kWindowWaitMs) {
    Search search;
    ::EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&search));
    DWORD_PTR result = 0;
    // Shown, and its message loop answering.
    if (search.hWnd && ::SendMessageTimeoutW(search.hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
      return search.hWnd;
    ::Sleep(200);
  }
  return nullptr;
}

bool Shoot(HWND hWnd, const std::wstring& path) {
  // The commands' states are set in the frame's idle passes after the window first shows: a
  // moment of quiet lets them land before the picture, as a person would see the window.
  ::Sleep(kSettleMs);
  ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  RECT rc;
  if (!::GetWindowRect(hWnd, &rc)) return false;
  // A maximised window reaches past the screen by its frame: only what shows is taken.
  rc.left = rc.left < 0 ? 0 : rc.left;
  rc.top = rc.top < 0 ? 0 : rc.top;
  rc.right = rc.right > ::GetSystemMetrics(SM_CXSCREEN) ? ::GetSystemMetrics(SM_CXSCREEN) : rc.right;
  rc.bottom = rc.bottom > ::GetSystemMetrics(SM_CYSCREEN) ? ::GetSystemMetrics(SM_CYSCREEN) : rc.bottom;
  int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  if (cx <= 0 || cy <= 0) return false;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC hdcScreen = ::GetDC(nullptr);
  HDC hdc = ::CreateCompatibleDC(hdcScreen);
  void* bits = nullptr;
  HBITMAP hbm = ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (hbm) {
    HGDIOBJ old = ::SelectObject(hdc, hbm);
    if (::BitBlt(hdc, 0, 0, cx, cy, hdcScreen, rc.left, rc.top, SRCCOPY)) {
      ::GdiFlush();
      saved = AfxWritePixelsPng(static_cast<const DWORD*>(bits), cx, cy, path.c_str()) != FALSE;
    }
    ::SelectObject(hdc, old);
    ::DeleteObject(hbm);
  }
  ::DeleteDC(hdc);
  ::ReleaseDC(nullptr, hdcScreen);
  return saved;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring path = argv[1];
  if (path == L"--wait") return WaitForFrame() ? 0 : 3;
  bool close = argc > 2 && std::wstring(argv[2]) == L"--close";
  HWND hWnd = WaitForFrame();
  if (!hWnd) return 3;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  HANDLE hProcess = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  bool saved = Shoot(hWnd, path);
  int code = saved ? 0 : 4;
  if (close) {
    ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    if (hProcess && ::WaitForSingleObject(hProcess, kCloseWaitMs) != WAIT_OBJECT_0) code = 5;
  }
  if (hProcess) ::CloseHandle(hProcess);
  return code;
}
