// The windows the view tests put their lists and pages in: one shared top-level frame (the X11
// driver waits for a window manager when a top-level window goes away, so it stays until the
// program ends) and, per test, a child host that records what its children tell it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "appfw_controls.h"
#include "message_pump.h"

HWND SharedTestFrame();

class CMFCListCtrlEx;
// The titles of the list's columns, in header order.
std::vector<std::wstring> ColumnTitles(CMFCListCtrlEx& list);

class CListHost : public CWnd {
 public:
  BOOL CreateHost(int cx, int cy);
  ~CListHost() override;

  // Private messages seen, in order (message, wParam, lParam).
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Seen> m_seen;
  int CountOf(UINT message) const;

  // Answers to the colour and font questions; 0 = none.
  COLORREF m_crText = 0;
  COLORREF m_crBk = 0;
  HFONT m_hFont = nullptr;

  // Cell texts of an owner-data list: "R<row>C<col>" unless a column has its own text.
  std::map<int, std::wstring> m_columnText;
  int m_nDispInfo = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
