// A picture of a window and its children as they paint themselves (WM_PRINTCLIENT), whether or
// not the window is on screen; for pixel checks and PNG files a person can look at.
#pragma once

#include <windows.h>

#include <string>

class CWindowShot {
 public:
  explicit CWindowShot(HWND hWnd);
  ~CWindowShot();
  CWindowShot(const CWindowShot&) = delete;
  CWindowShot& operator=(const CWindowShot&) = delete;

  COLORREF Pixel(int x, int y) const;  // client coordinates of the window; CLR_INVALID outside
  int Width() const { return m_cx; }
  int Height() const { return m_cy; }
  // Writes the picture as <dir>/<name>.png; the path, or "" when it failed.
  std::wstring SavePng(LPCWSTR lpszDir, LPCWSTR lpszName) const;

 private:
  HDC m_hdc = nullptr;
  HBITMAP m_hbm = nullptr;
  HGDIOBJ m_old = nullptr;
  DWORD* m_bits = nullptr;
  int m_cx = 0;
  int m_cy = 0;
};

// Writes top-down 32-bit pixels (0x00RRGGBB) as <dir>/<name>.png, making the folder if need be;
// the path, or "" when it failed.
std::wstring SavePixelsPng(const DWORD* pBits, int cx, int cy, LPCWSTR lpszDir, LPCWSTR lpszName);
// The same pixels written to the PNG file at the path; false when it failed.
bool SavePixelsPngFile(const DWORD* pBits, int cx, int cy, LPCWSTR lpszPath);
