// Scrolling a page of an owner-data report list: the time must not grow with the number of
// rows, because the list asks only for the rows it draws. Prints the time per page for a list
// of 1,000 and one of 10,000,000 rows, and their ratio.
//   appfw_controls_bench.exe [pages]      (default 200 pages per list)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "appfw_controls.h"
#include "crt_format.h"
#include "../bench_clock.h"

namespace {

constexpr UINT kIdList = 107;

class CCellList : public CMFCListCtrl {
 public:
  COLORREF OnGetCellBkColor(int nRow, int nColumn) override {
    return nRow % 10 == 0 ? RGB(250, 200, 40) : CMFCListCtrl::OnGetCellBkColor(nRow, nColumn);
  }
};

class CBenchHost : public CWnd {
 public:
  void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    if (info->item.mask & LVIF_TEXT)
      CrtFormatW(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), L"Row %d, column %d",
                 info->item.iItem, info->item.iSubItem);
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchHost, CWnd)
  ON_NOTIFY(LVN_GETDISPINFOW, kIdList, &CBenchHost::OnGetDispInfo)
END_MESSAGE_MAP()

// Milliseconds per page scrolled and redrawn, from the middle of the list.
double PageTime(CBenchHost& host, int nRows, int nPages) {
  CCellList list;
  list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 600, 400), &host, kIdList);
  for (int c = 0; c < 4; ++c) list.InsertColumn(c, L"Column", LVCFMT_LEFT, 140);
  list.SetItemCountEx(nRows);
  list.EnsureVisible(nRows / 2, FALSE);
  list.UpdateWindow();
  double start = Now();
  for (int i = 0; i < nPages; ++i) {
    list.SendMessage(WM_VSCROLL, i % 2 ? SB_PAGEUP : SB_PAGEDOWN);
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  double ms = (Now() - start) * 1000.0 / nPages;
  list.DestroyWindow();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int nPages = argc > 1 ? std::atoi(argv[1]) : 200;
  if (nPages <= 0) nPages = 200;
  CBenchHost host;
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_WINDOW));
  if (!host.CreateEx(0, cls, L"List scroll", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr)) {
    std::printf("could not create the window\n");
    return 1;
  }
  PageTime(host, 1000, 10);  // warm up: fonts, classes, first paint
  double small = PageTime(host, 1000, nPages);
  double large = PageTime(host, 10000000, nPages);
  wchar_t line[200];
  CrtFormatW(line, 200, L"page scroll, 1,000 rows:      %.3f ms\n", small);
  std::fputws(line, stdout);
  CrtFormatW(line, 200, L"page scroll, 10,000,000 rows: %.3f ms\n", large);
  std::fputws(line, stdout);
  CrtFormatW(line, 200, L"ratio (10,000,000 / 1,000):   %.2f\n", small > 0 ? large / small : 0.0);
  std::fputws(line, stdout);
  return 0;
}
