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
#include "activity_views.h"
#include "export_wizard.h"
#include "export_writers.h"
#include "qzn_engine.h"
#include "tarvik_doc.h"

namespace {

constexpr int kProcesses = 50;

struct Bstr {
  explicit Bstr(const wchar_t* text) : b(::SysAllocString(text)) {}
  ~Bstr() { ::SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

struct Field {
  const wchar_t* name;
  long type, width, flag, align;
};
const Field kFields[] = {
    {L"sequence", 20, 50, 3, 2}, {L"time", 8, 100, 3, 0},    {L"pid", 19, 80, 3, 2},     {L"operation", 19, 100, 3, 0},
    {L"path", 8, 300, 3, 0},     {L"result", 19, 120, 3, 0}, {L"summary", 8, 300, 3, 0}, {L"severity", 19, 0, 0, 2},
};

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

void PutText(std::vector<uint8_t>& out, const char* p) {
  for (; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  out.push_back(0);
}

std::vector<uint8_t> Record(int64_t seq) {
  constexpr size_t n = sizeof kFields / sizeof kFields[0];
  std::vector<uint8_t> out(n * 2, 0);
  char path[64];
  std::snprintf(path, sizeof path, "C:\\data\\file%lld.txt", static_cast<long long>(seq % 997));
  for (size_t i = 0; i < n; ++i) {
    auto at = static_cast<uint16_t>(out.size());
    out[2 * i] = static_cast<uint8_t>(at);
    out[2 * i + 1] = static_cast<uint8_t>(at >> 8);
    switch (i) {
      case 0: Put(out, static_cast<uint64_t>(seq), 8); break;
      case 1: PutText(out, "10:11:12.131"); break;
      case 2: Put(out, 1000 + static_cast<uint64_t>(seq % kProcesses), 4); break;
      case 3: Put(out, 17 + static_cast<uint64_t>(seq % 12), 4); break;
      case 4: PutText(out, path); break;
      case 5: Put(out, static_cast<uint64_t>(seq % 3 == 0), 4); break;
      case 6: PutText(out, "<summary & more>"); break;
      default: Put(out, 1u << (seq % 4), 4); break;
    }
  }
  return out;
}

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
  IQznLogObject* pLog = nullptr;
  long nBudget = static_cast<long>(static_cast<double>(nRows) * 110.0) + (1 << 20);
  if (FAILED(pLogs->CreateLogObject(Bstr(L"Bench file log"), nBudget, 8, 1, 256, &pLog)) || !pLog) return f;
  pLog->put_FieldsCount(static_cast<LONG>(sizeof kFields / sizeof kFields[0]));
  for (LONG i = 0; i < static_cast<LONG>(sizeof kFields / sizeof kFields[0]); ++i) {
    const Field& d = kFields[i];
    pLog->SetField(i, Bstr(d.name), Bstr(d.name), d.type, d.width, d.flag, d.align, 0);
  }
  for (int i = 0; i < nRows; ++i) {
    std::vector<uint8_t> bytes = Record(i + 1);
    pLog->AppendLog(bytes.data(), static_cast<LONG>(bytes.size()));
  }
  auto* pDoc = new CTarvikDoc;
  pDoc->m_bAutoDelete = FALSE;
  for (int p = 0; p < kProcesses; ++p) {
    auto* pProcess = new CProcessInfo(static_cast<DWORD>(1000 + p), pDoc);
    pProcess->m_strImageName.Format(L"process%02d.exe", p);
    pDoc->AddRootProcess(pProcess);
  }
  auto* pPage = new CSampledPage;
  CCreateContext context;
  context.m_pCurrentDoc = pDoc;
  pPage->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), pParent, AFX_IDW_PANE_FIRST, &context);
  pPage->SendMessage(WM_INITIALUPDATE);
  IDispatch* pDispatch = nullptr;
  pLog->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch));
  pPage->BindLogObject(pDispatch);
  pDispatch->Release();
  pPage->SetActive(TRUE);
  pPage->RefreshItemCount(TRUE);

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
  if (FAILED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                reinterpret_cast<void**>(&pGraph)))) {
    std::fprintf(stderr, "the engine is not registered\n");
    return 1;
  }
  pGraph->Initialize();
  wchar_t clsid[40] = {};
  ::StringFromGUID2(CLSID_QznLogModule, clsid, 40);
  IDispatch* pPart = nullptr;
  IQznLogModule* pLogs = nullptr;
  if (SUCCEEDED(pGraph->FindModule(Bstr(clsid), &pPart)) && pPart) {
    pPart->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&pLogs));
    pPart->Release();
  }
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
