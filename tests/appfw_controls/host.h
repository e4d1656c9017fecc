// A top-level window that holds the control under test, plus the helpers the tests drive it
// with: message pumping, clicks and keys sent as window messages, and pictures of a window
// (for pixel checks and PNG files a person can look at).
#pragma once

#include <string>
#include <vector>

#include "appfw_controls.h"
#include "message_pump.h"
#include "window_shot.h"

class CTestHost : public CWnd {
 public:
  // Creates and shows the host with the given client size.
  BOOL CreateHost(LPCWSTR lpszTitle, int cx, int cy);
  ~CTestHost() override;

  std::vector<std::pair<UINT, UINT>> m_commands;  // (id, code) of WM_COMMANDs seen
  std::vector<UINT> m_notifyCodes;                // WM_NOTIFY codes seen

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// A click (button down, up) at a client point of the window, as the mouse would send it.
void ClickAt(HWND hWnd, int x, int y);
void DoubleClickAt(HWND hWnd, int x, int y);
// A key press (WM_KEYDOWN, WM_CHAR for characters, WM_KEYUP).
void PressKey(HWND hWnd, UINT vk, wchar_t ch = 0);
