// An event page over logs of 1,000 and 10,000,000 file records: paging through the list with
// redraw, autosizing every column (Ctrl+numeric plus) and a process filter. The page only reads
// the rows it draws, so the time spent in its handlers must not grow with the log; the page
// time is set against a bare owner-data list of as many rows in the same run.
//   event_list_bench.exe [pages]      (default 200 pages; needs the engine registered)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crt_format.h"
#include "../bench_clock.h"
#include "file_log_bench.h"

namespace {

using namespace filelogbench;

constexpr UINT kIdBareList = 108;

// The page with its handlers timed.
double g_handlerSeconds = 0;
class CTimedPage : public CVyrQznActivityView {
 public:
  void GetDispInfo(NMLVDISPINFOW* p) override {
    double t = Now();
    CVyrQznActivityView::GetDispInfo(p);
    g_handlerSeconds += Now() - t;
  }
  COLORREF OnGetCellTextColor(int r, int c) override {
    double t = Now();
    COLORREF cr = CVyrQznActivityView::OnGetCellTextColor(r, c);
    g_handlerSeconds += Now() - t;
    return cr;
  }
  COLORREF OnGetCellBkColor(int r, int c) override {
    double t = Now();
    COLORREF cr = CVyrQznActivityView::OnGetCellBkColor(r, c);
    g_handlerSeconds += Now() - t;
    return cr;
  }
};

class CBareHost : public CWnd {
 public:
  void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    if (info->item.mask & LVIF_TEXT)
      CrtFormatW(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), L"Row %d, column %d", info->item.iItem,
                 info->item.iSubItem);
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBareHost, CWnd)
  ON_NOTIFY(LVN_GETDISPINFOW, kIdBareList, &CBareHost::OnGetDispInfo)
END_MESSAGE_MAP()

double PageThrough(CListCtrl& list, int nPages) {
  list.EnsureVisible(list.GetItemCount() / 2, FALSE);
  list.UpdateWindow();
  double start = Now();
  for (int i = 0; i < nPages; ++i) {
    list.SendMessage(WM_VSCROLL, i % 2 ? SB_PAGEUP : SB_PAGEDOWN);
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  return (Now() - start) * 1000.0 / nPages;
}

struct Figures {
  double pageMs, handlerMs, autosizeMs, filterMs, bareMs;
};

Figures Run(IQznLogModule* pLogs, CWnd* pParent, int nRows, int nPages) {
  Figures f = {};
  IQznLogObject* pLog = MakeFileLog(pLogs, nRows, 90.0, "");
  if (!pLog) return f;
  CTarvikDoc* pDoc = MakeDocument();
  auto* pPage = new CTimedPage;
  OpenPage(pPage, pDoc, pLog, pParent);
  CMFCListCtrlEx& list = pPage->GetListCtrl();

  g_handlerSeconds = 0;
  f.pageMs = PageThrough(list, nPages);
  f.handlerMs = g_handlerSeconds * 1000.0 / nPages;

  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  double t = Now();
  list.SendMessage(WM_KEYDOWN, VK_ADD, 1);
  f.autosizeMs = (Now() - t) * 1000.0;
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);

  t = Now();
  pPage->SetFilter(L"pid = 1007");
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  list.UpdateWindow();
  f.filterMs = (Now() - t) * 1000.0;
  pPage->DestroyWindow();
  delete pDoc;
  pLog->Release();

  CMFCListCtrl bare;
  auto* pHost = static_cast<CBareHost*>(pParent);
  bare.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 600, 400), pHost, kIdBareList);
  for (int c = 0; c < 8; ++c) bare.InsertColumn(c, L"Column", LVCFMT_LEFT, 100);
  bare.SetItemCountEx(nRows);
  f.bareMs = PageThrough(bare, nPages);
  bare.DestroyWindow();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int nPages = argc > 1 ? std::atoi(argv[1]) : 200;
  if (nPages <= 0) nPages = 200;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IQznGraphManager* pGraph = nullptr;
  IQznLogModule* pLogs = FindLogModule(&pGraph);
  if (!pLogs) return 1;

  auto* pApp = new CWinAppEx;
  CBareHost frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), L"Event list bench", WS_POPUP | WS_VISIBLE, 0, 0, 620, 420, nullptr, nullptr);
  pApp->m_pMainWnd = &frame;
  GetGlobalData()->UpdateFonts();

  const int kSizes[] = {1000, 10000000};
  Figures figures[2];
  for (int i = 0; i < 2; ++i) {
    double t = Now();
    figures[i] = Run(pLogs, &frame, kSizes[i], nPages);
    std::printf("%9d rows: page %.3f ms (in the page's handlers %.3f ms), autosize %.2f ms, process filter %.1f ms, "
                "bare list page %.3f ms  [%.1f s]\n",
                kSizes[i], figures[i].pageMs, figures[i].handlerMs, figures[i].autosizeMs, figures[i].filterMs,
                figures[i].bareMs, Now() - t);
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  double bareRatio = ratio(figures[1].bareMs, figures[0].bareMs);
  std::printf("handler time 10M/1k %.2f (goal <= 1.2)\n", ratio(figures[1].handlerMs, figures[0].handlerMs));
  std::printf("page time 10M/1k %.2f, bare list %.2f (goal <= 1.1 x bare = %.2f)\n",
              ratio(figures[1].pageMs, figures[0].pageMs), bareRatio, 1.1 * bareRatio);
  std::printf("autosize 10M/1k %.2f (goal <= 1.2)\n", ratio(figures[1].autosizeMs, figures[0].autosizeMs));
  pApp->m_pMainWnd = nullptr;
  pLogs->Release();
  pGraph->Shutdown();
  pGraph->Release();
  return 0;
}
