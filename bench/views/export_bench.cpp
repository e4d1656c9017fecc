// Export of every record of a file page over 10,000 and 1,000,000 file-shaped rows, in each of
// the three formats, through the real page (engine log, GetDispInfo): rows per second, µs per
// row, and the growth of the process's pagefile usage while writing (the lines go to the file as
// they are built, so it must stay flat).
//   export_bench.exe      (needs the engine registered)
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../bench_clock.h"
#include "export_wizard.h"
#include "export_writers.h"
#include "file_log_bench.h"

namespace {

using namespace filelogbench;

SIZE_T PagefileUsage() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// The page, sampling the pagefile usage while the writer reads its cells.
SIZE_T g_maxUsage = 0;
long g_cells = 0;
class CSampledPage : public CVyrQznActivityView {
 public:
  void GetDispInfo(NMLVDISPINFOW* p) override {
    CVyrQznActivityView::GetDispInfo(p);
    if (++g_cells % 4096 == 0) {
      SIZE_T n = PagefileUsage();
      if (n > g_maxUsage) g_maxUsage = n;
    }
  }
};

struct Figures {
  double usPerRow[3];
  double rowsPerSecond[3];
  double growthMb[3];
};

Figures Run(IQznLogModule* pLogs, CWnd* pParent, int nRows, const std::wstring& folder) {
  Figures f = {};
  IQznLogObject* pLog = MakeFileLog(pLogs, nRows, 110.0, "<summary & more>");
  if (!pLog) return f;
  CTarvikDoc* pDoc = MakeDocument();
  auto* pPage = new CSampledPage;
  OpenPage(pPage, pDoc, pLog, pParent);

  const LPCWSTR kNames[] = {L"bench.txt", L"bench.html", L"bench.xls"};
  for (int type = kExportText; type <= kExportTabSeparated; ++type) {
    CExportRecordersSheet sheet(pPage);
    sheet.m_pageFile.m_strPath = (folder + kNames[type - 1]).c_str();
    sheet.m_pageFile.m_nFileType = type;
    sheet.m_pageRecorder.m_nRecordChoice = 1;
    for (int c = 0; c < 8; ++c) sheet.m_pageRecorder.m_arrColumns.push_back(c);
    SIZE_T start = PagefileUsage();
    g_maxUsage = start;
    double t = Now();
    pPage->GetRecordSet()->BeginExport();
    if (type == kExportText) pPage->ExportText(sheet);
    if (type == kExportHtml) pPage->ExportHtml(sheet);
    if (type == kExportTabSeparated) pPage->ExportTabSeparated(sheet);
    pPage->GetRecordSet()->EndExport();
    double seconds = Now() - t;
    SIZE_T end = PagefileUsage();
    if (end > g_maxUsage) g_maxUsage = end;
    f.usPerRow[type - 1] = seconds * 1e6 / nRows;
    f.rowsPerSecond[type - 1] = seconds > 0 ? nRows / seconds : 0;
    f.growthMb[type - 1] = static_cast<double>(g_maxUsage - start) / (1024.0 * 1024.0);
    ::DeleteFileW(sheet.m_pageFile.m_strPath);
  }
  pPage->DestroyWindow();
  delete pDoc;
  pLog->Release();
  return f;
}

}  // namespace

int main() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IQznGraphManager* pGraph = nullptr;
  IQznLogModule* pLogs = FindLogModule(&pGraph);
  if (!pLogs) return 1;

  auto* pApp = new CWinAppEx;
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), L"Export bench", WS_POPUP | WS_VISIBLE, 0, 0, 620, 420, nullptr, nullptr);
  pApp->m_pMainWnd = &frame;
  GetGlobalData()->UpdateFonts();
  WCHAR szTemp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, szTemp);

  const LPCSTR kFormats[] = {"text", "HTML", ".xls"};
  const int kSizes[] = {10000, 1000000};
  Figures figures[2];
  for (int i = 0; i < 2; ++i) {
    figures[i] = Run(pLogs, &frame, kSizes[i], szTemp);
    for (int k = 0; k < 3; ++k) {
      std::printf("%8d rows, %-4s: %.0f rows/s, %.2f us/row, pagefile usage +%.2f MB\n", kSizes[i], kFormats[k],
                  figures[i].rowsPerSecond[k], figures[i].usPerRow[k], figures[i].growthMb[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    double ratio = figures[0].usPerRow[k] > 0 ? figures[1].usPerRow[k] / figures[0].usPerRow[k] : 0;
    std::printf("%-4s: per-row time 1M/10k %.2f (goal <= 1.2), pagefile growth %.2f MB (goal <= 4)\n", kFormats[k],
                ratio, figures[1].growthMb[k]);
  }
  pApp->m_pMainWnd = nullptr;
  pLogs->Release();
  pGraph->Shutdown();
  pGraph->Release();
  return 0;
}
