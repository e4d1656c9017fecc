/*
 * Shows a capture at a glance: a line chart and a bar chart of four event categories, three grids
 * of counter figures, and a tasks pane with times, top processes and system load. OnStartCapture
 * finds the statistics counters, clears the charts and starts the timer; each tick then reads the
 * document's totals, plots their growth since the previous tick and refreshes the other figures.
 * OnDataReloaded fills the same displays once from the document's stored figures. m_nLastCounts
 * ties these steps together, as the baseline for the line chart and the divisor for the grid
 * percentages, so it has to be updated between the two.
 */
#include "dashboard_view.h"

#include <tlhelp32.h>

#include <algorithm>
#include <climits>

#include "process_info.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "testmode.h"
#include "text_util.h"

namespace {

// Must agree with kTimerPeriodMs: each tick adds this many seconds to the capture duration without
// reading the clock.
constexpr int kSamplingSeconds = 2;
constexpr UINT kTimerPeriodMs = 2000;
// Points held by the line chart before OnTimer trims it: 150 points at 2 seconds each cover five
// minutes.
constexpr UINT kLineCapacity = 150;
// At 2 seconds a tick, a time label appears every 100 seconds.
constexpr int kLabelEveryTicks = 50;
constexpr float kPlotRatio = 0.75f;
// A COLORREF holds blue, green, red from the high byte down, so this is red EB, green EF, blue F3.
// The category colours read the same way.
constexpr COLORREF kLineBackground = 0xF3EFEB;
constexpr DWORD kPaneStyle = 0x50C04108;  // child, visible, caption, align right, left border, hide in place
constexpr DWORD kPaneTabbedStyle = 0x20;
constexpr DWORD kPaneResizableOnly = 4;
constexpr UINT kPaneId = 0xFFFF;
constexpr DWORD kFullProcessAccess = 0x1FFFFF;
constexpr REGSAM kSystemKeyAccess = 0xF003F;
constexpr DWORD kTextChars = 1024;
constexpr LPCWSTR kDefaultSystemKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// One category: its series, grid and statistics group.
struct Category {
  UINT nSeriesName;
  COLORREF colour;
  UINT nGridTitle;  // 0: no grid
  unsigned nRows;
  LPCWSTR pszStatId;
  // The number that GetCategoryGrid and the update calls use: 1 file, 2 process, 3 registry. It
  // differs from the position in the table, which is the series index.
  int nNumber;
};
// Series order; grids 1 to 3 are series 0 to 2.
const Category kCategories[4] = {
    {IDS_SERIES_PROCESS, 0xD89B5E, IDS_GRID_PROCESS_TITLE, 5, L"tarvik.process", 2},
    {IDS_SERIES_REGISTRY, 0x79C48E, IDS_GRID_REGISTRY_TITLE, 10, L"tarvik.registry", 3},
    {IDS_SERIES_FILE, 0x35DAF9, IDS_GRID_FILE_TITLE, 12, L"tarvik.file", 1},
    {IDS_SERIES_NETWORK, 0x3F64EE, 0, 0, nullptr, 0},
};

// The grid index (0 to 2) of a category number, or -1.
int GridOfCategory(int nCategory) {
  // Only the three entries with a grid are searched, so the 0 of the network entry gives -1.
  // Category 1, the file group, is found at index 2.
  for (int i = 0; i < 3; ++i) {
    if (kCategories[i].nNumber == nCategory) return i;
  }
  return -1;
}

CDashboardHost* g_pDefaultHost = nullptr;
CDashboardView* g_pTestView = nullptr;  // the dashboard test mode reports on

// A string value of the key, terminated within the buffer whatever the registry stored.
CString ReadRegistryText(HKEY hKey, LPCWSTR lpszValue) {
  wchar_t buffer[kTextChars] = {};
  // One character less than the buffer, so there is always room for the closing zero. A value that
  // does not fit makes the query fail and gives an empty string.
  DWORD cb = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(hKey, lpszValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &cb) != ERROR_SUCCESS)
    return CString();
  // Text of the expandable type is returned as stored, with its environment variables not
  // replaced.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return CString();
  // cb now holds the bytes read: 20 bytes put the zero at index 10. This covers values stored
  // without a terminator.
  buffer[std::min<DWORD>(cb / sizeof(wchar_t), kTextChars - 1)] = 0;
  return CString(buffer);
}

CString FormatTask(UINT nFormat, int nValue) {
  CString text;
  text.Format(LoadResString(nFormat), nValue);
  return text;
}

int MemoryKilobytes(DWORDLONG bytes) {
  DWORDLONG kb = bytes >> 10;
  // The task texts format an int, so larger figures stay at INT_MAX, about 2 TB in kilobytes. 16
  // GB gives 16777216.
  return kb > static_cast<DWORDLONG>(INT_MAX) ? INT_MAX : static_cast<int>(kb);
}

CString TopTaskText(CProcessInfo* pProcess) {
  CString text;
  text.Format(L"%s (%d)", pProcess->GetImageName().GetString(), static_cast<int>(pProcess->GetTotalEventCount()));
  return text;
}

void RegisterTestQuestion() {
  static bool registered = false;
  // Outside test mode the flag stays false, so a later call can still register. The handler is
  // added once and looks up g_pTestView when asked, so it copes with the view having been
  // destroyed or replaced.
  if (registered || !AfxIsTestMode()) return;
  registered = true;
  AfxAddTestQuestion([](const std::wstring& question) -> BOOL {
    if (question != L"dashboard") return FALSE;
    if (g_pTestView) g_pTestView->LogTestState();
    else AfxTestLog(L"dashboard none");
    return TRUE;
  });
}

}  // namespace

// Keeps a bare pointer that GetHost returns for views without a host of their own. The host must
// outlive that use, or be replaced by null before it goes.
void SetDefaultDashboardHost(CDashboardHost* pHost) { g_pDefaultHost = pHost; }

// Splits the client area with gaps of 20. For 1000 by 600 the pane is 300 wide at x 700 and the
// charts are 680 wide and 168 high, at y 0 and 188. The grids are 213 wide and 224 high from y
// 376, so they end exactly at 600.
DashboardLayout ComputeDashboardLayout(int cx, int cy) {
  DashboardLayout l = {};
  auto atLeast0 = [](int v) { return v < 0 ? 0 : v; };
  if (cx > 800) {
    l.nPaneWidth = 300;
    l.nChartWidth = cx - 320;
  } else {
    // Two fifths of the width left after the gap. At 800 the pane gets 312 and the charts 468, so
    // the pane starts at 488 and ends at 800.
    l.nPaneWidth = (2 * cx - 40) / 5;
    l.nChartWidth = cx - l.nPaneWidth - 20;
  }
  // Both charts take three tenths and the grids four tenths of the height left after the two gaps.
  l.nChartHeight = (3 * cy - 120) / 10;
  l.nGridWidth = (l.nChartWidth - 40) / 3;
  l.nGridHeight = (4 * cy - 160) / 10;
  int paneLeft = l.nChartWidth + 20;
  // A very small or minimised window gives negative sizes: width 0 yields -8 for the pane and -12
  // for the charts. Clamping keeps the rectangles from turning inside out.
  l.nPaneWidth = atLeast0(l.nPaneWidth);
  l.nChartWidth = atLeast0(l.nChartWidth);
  l.nChartHeight = atLeast0(l.nChartHeight);
  l.nGridWidth = atLeast0(l.nGridWidth);
  l.nGridHeight = atLeast0(l.nGridHeight);
  int gridTop = 2 * l.nChartHeight + 40;
  l.rcLine = CRect(0, 0, l.nChartWidth, l.nChartHeight);
  l.rcBar = CRect(0, l.nChartHeight + 20, l.nChartWidth, 2 * l.nChartHeight + 20);
  for (int i = 0; i < 3; ++i) {
    int x = i * (l.nGridWidth + 20);
    l.rcGrid[i] = CRect(x, gridTop, x + l.nGridWidth, gridTop + l.nGridHeight);
  }
  paneLeft = atLeast0(paneLeft);
  l.rcPane = CRect(paneLeft, 0, paneLeft + l.nPaneWidth, atLeast0(cy));
  return l;
}

// Gives the counter at the index, or null on any failure. QueryInterface adds a reference that the
// caller must release; clearing the variant drops only the item's own.
IQznStatCounter* GetCollectionCounter(IQznCollection* pCollection, long nIndex) {
  if (!pCollection) return nullptr;
  VARIANT index;
  ::VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = nIndex;
  VARIANT item;
  ::VariantInit(&item);
  if (FAILED(pCollection->get_Item(index, &item))) return nullptr;
  IQznStatCounter* pCounter = nullptr;
  if (item.vt == VT_DISPATCH && item.pdispVal &&
      FAILED(item.pdispVal->QueryInterface(IID_IQznStatCounter, reinterpret_cast<void**>(&pCounter))))
    pCounter = nullptr;
  ::VariantClear(&item);
  return pCounter;
}

// ---- tasks pane ----

IMPLEMENT_DYNAMIC(CSummaryTasksPane, CMFCTasksPane)

void CSummaryTasksPane::OnClickTask(int nGroupNumber, int nTaskNumber, UINT, DWORD_PTR) {
  // The base handler is not called, so a click does no more than what follows here.
  auto* pView = DYNAMIC_DOWNCAST(CDashboardView, GetParent());
  if (!pView) return;
  // Task i of the top group belongs to m_nTopPids[i], which has ten places. Clicks in the other
  // groups do nothing.
  if (nGroupNumber != pView->m_nTopGroup || nTaskNumber < 0 || nTaskNumber > 9) return;
  CTarvikDoc* pDoc = pView->GetTarvikDoc();
  if (!pDoc) return;
  CProcessInfo* pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(pView->m_nTopPids[nTaskNumber]));
  if (!pProcess) return;
  CDashboardHost* pHost = pView->GetHost();
  HWND hTree = pHost ? pHost->GetProcessTree() : nullptr;
  // Not a mouse selection in the tree: the pane leaves the lists' filter alone.
  if (hTree && pProcess->m_hTreeItem)
    ::SendMessageW(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(pProcess->m_hTreeItem));
}

// ---- view ----

IMPLEMENT_DYNCREATE(CDashboardView, CDocMessageView)

BEGIN_MESSAGE_MAP(CDashboardView, CDocMessageView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_COMMAND_RANGE(kSummaryTaskFirst, kSummaryTaskLast, &CDashboardView::OnSummaryTask)
END_MESSAGE_MAP()

CDashboardView::CDashboardView() : m_strSystemKeyPath(kDefaultSystemKey) {
  // -1 marks a place without a task; OnTimer relies on it to decide between adding and renaming.
  for (int& pid : m_nTopPids) pid = -1;
}

CDashboardView::~CDashboardView() {
  // A view created later may have taken the place, and its pointer must stay.
  if (g_pTestView == this) g_pTestView = nullptr;
}

CDashboardHost* CDashboardView::GetHost() { return m_pHost ? m_pHost : g_pDefaultHost; }

CSegmentGraphObject* CDashboardView::GetLineGraph() {
  // Null before the chart window exists or when its graph is of another kind, so callers test the
  // result.
  return m_wndLineChart.GetSafeHwnd() ? dynamic_cast<CSegmentGraphObject*>(m_wndLineChart.GetGraph()) : nullptr;
}

CSegmentGraphObject* CDashboardView::GetBarGraph() {
  return m_wndBarChart.GetSafeHwnd() ? dynamic_cast<CSegmentGraphObject*>(m_wndBarChart.GetGraph()) : nullptr;
}

CGridGraph* CDashboardView::GetCategoryGrid(int nCategory) {
  int i = GridOfCategory(nCategory);
  return i < 0 ? nullptr : &m_wndGrid[i];
}

int CDashboardView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CDocMessageView::OnCreate(lpCreateStruct) == -1) return -1;
  // A provisional size for the charts; OnSize puts every child in its real place.
  const CRect rcChart(0, 0, 240, 440);

  if (!m_wndLineChart.Create(nullptr, nullptr, 0, rcChart, this, 0, nullptr, TRUE)) return -1;
  m_wndLineChart.m_strTitle.Format(LoadResString(IDS_DASHBOARD_CURVE_TITLE), kSamplingSeconds);
  m_wndLineChart.CreateGraph(CChartObject::kLineGraph);
  if (CSegmentGraphObject* pLine = GetLineGraph()) {
    pLine->m_fPlotRatio = kPlotRatio;
    pLine->SetSize(CSize(pLine->m_nWidth, pLine->m_nHeight));
    m_wndLineChart.m_backgroundColor = kLineBackground;
    pLine->SetCapacity(kLineCapacity);
    // Series are added in table order, so a series index is also the index into the array that
    // ReadCounters fills.
    for (const Category& c : kCategories) pLine->AddSeries(LoadResString(c.nSeriesName), c.colour);
  }

  // The bar chart is a nicety: the page stands without it.
  m_wndBarChart.Create(nullptr, nullptr, 0, rcChart, this, 0, nullptr, TRUE);
  m_wndBarChart.m_strTitle = LoadResString(IDS_DASHBOARD_HISTOGRAM_TITLE);
  if (m_wndBarChart.GetSafeHwnd()) {
    m_wndBarChart.CreateGraph(CChartObject::kBarGraph);
    if (CSegmentGraphObject* pBar = GetBarGraph()) {
      pBar->m_fPlotRatio = kPlotRatio;
      pBar->SetSize(CSize(pBar->m_nWidth, pBar->m_nHeight));
      for (const Category& c : kCategories) pBar->AddSeries(LoadResString(c.nSeriesName), c.colour);
    }
  }

  // The column order is fixed by its users: BindCategoryCounters writes names to column 0,
  // UpdateCategoryPercentages writes counts to column 1 and percentages to column 2.
  const ColumnDesc columns[3] = {
      {LoadResString(IDS_GRID_ACTIVITY), 100, 1, false},
      {LoadResString(IDS_GRID_COUNT), 80, 2, false},
      {LoadResString(IDS_GRID_PERCENT), 70, 1, true},
  };
  for (int i = 0; i < 3; ++i) {
    if (CreateGridGraph(m_wndGrid[i], kCategories[i].nGridTitle, columns, this) != 0) return -1;
    // Counter names and counts beyond this number of rows are not written.
    m_wndGrid[i].SetRowCount(kCategories[i].nRows);
  }
  for (int i = 0; i < 3; ++i) {
    m_wndGrid[i].SetTheme(CGridGraph::kSimpleTheme);
    m_wndGrid[i].SetBarColor(kCategories[i].colour);
    m_wndGrid[i].m_bFrame = FALSE;
  }

  if (!m_wndTasksPane.Create(L"  ", this, CRect(0, 0, 200, 200), TRUE, kPaneId, kPaneStyle, kPaneTabbedStyle,
                             kPaneResizableOnly))
    return -1;
  m_wndTasksPane.SetIconsList(IDB_EVENT_ICONS, 16, RGB(0, 0, 0));
  m_nRunningGroup = m_wndTasksPane.AddGroup(0, LoadResString(IDS_TASK_RUNNING_STATUS));
  m_nStartTimeTask = m_wndTasksPane.AddTask(m_nRunningGroup, LoadResString(IDS_TASK_START_TIME), 5);
  m_nDurationTask = m_wndTasksPane.AddTask(m_nRunningGroup, LoadResString(IDS_TASK_DURATION), 7);
  m_nTopGroup = m_wndTasksPane.AddGroup(0, LoadResString(IDS_TASK_TOP_TEN));
  // Left empty here; the first UpdatePerformance call adds its tasks. The group numbers are kept
  // because tasks are renamed by group and task number.
  m_nPerformanceGroup = m_wndTasksPane.AddGroup(0, LoadResString(IDS_TASK_PERFORMANCE));
  AddSystemDetails();

  g_pTestView = this;
  RegisterTestQuestion();
  return 0;
}

// Returns 0 or -1 like OnCreate, which gives up the whole view when a grid cannot be created.
int CDashboardView::CreateGridGraph(CGridGraph& grid, UINT nTitleId, const ColumnDesc columns[3], CWnd* pParent) {
  if (!grid.Create(nullptr, nullptr, 0, CRect(0, 0, 240, 440), pParent, 0, nullptr)) return -1;
  grid.m_strTitle = LoadResString(nTitleId);
  grid.m_bDirty = TRUE;
  for (int i = 0; i < 3; ++i)
    grid.AddColumn(columns[i].strHeader, columns[i].nWidth, columns[i].nAlignment, columns[i].bBar ? TRUE : FALSE);
  return 0;
}

void CDashboardView::AddSystemDetails() {
  // The group number stays local because these lines are written once and not refreshed
  // afterwards.
  int group = m_wndTasksPane.AddGroup(0, LoadResString(IDS_TASK_SYSTEM_DETAILS));
  auto addText = [&](UINT nFormat, const CString& value, int nIcon) {
    CString text;
    text.Format(LoadResString(nFormat), value.GetString());
    m_wndTasksPane.AddTask(group, text, nIcon);
  };

  wchar_t name[kTextChars] = {};
  DWORD nChars = kTextChars;
  if (::GetComputerNameW(name, &nChars)) addText(IDS_TASK_COMPUTER_NAME, name, 13);

  HKEY hKey = nullptr;
  // Without the key, or with a value missing or empty, the line concerned is left out rather than
  // shown blank.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_strSystemKeyPath, 0, kSystemKeyAccess, &hKey) == ERROR_SUCCESS) {
    CString product = ReadRegistryText(hKey, L"ProductName");
    if (!product.IsEmpty()) addText(IDS_TASK_OPERATING_SYSTEM, product, 14);
    CString root = ReadRegistryText(hKey, L"SystemRoot");
    if (!root.IsEmpty()) addText(IDS_TASK_SYSTEM_ROOT, root, 15);
    ::RegCloseKey(hKey);
  }

  SYSTEM_INFO info = {};
  ::GetSystemInfo(&info);
  m_wndTasksPane.AddTask(group, FormatTask(IDS_TASK_PROCESSORS, static_cast<int>(info.dwNumberOfProcessors)), 16);

  typedef BOOL(WINAPI * IsWow64Function)(HANDLE, PBOOL);
  // Looked up at run time, so the program still loads where kernel32 lacks the function; its
  // absence counts as not being under WOW64.
  auto pfnIsWow64 = reinterpret_cast<IsWow64Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  BOOL bWow64 = FALSE;
  if (!pfnIsWow64 || !pfnIsWow64(::GetCurrentProcess(), &bWow64)) bWow64 = FALSE;
  // WOW64 runs 32-bit programs on 64-bit Windows, so a positive answer shows 64.
  m_wndTasksPane.AddTask(group, FormatTask(IDS_TASK_SYSTEM_TYPE, bWow64 ? 64 : 32), 17);
}

void CDashboardView::OnSize(UINT nType, int cx, int cy) {
  CDocMessageView::OnSize(nType, cx, cy);
  const DashboardLayout l = ComputeDashboardLayout(cx, cy);
  auto place = [](CWnd& wnd, const CRect& rc) {
    // A size message can arrive before the children exist, and the bar chart may not have been
    // created at all.
    if (wnd.GetSafeHwnd()) wnd.MoveWindow(rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
  };
  place(m_wndLineChart, l.rcLine);
  place(m_wndBarChart, l.rcBar);
  for (int i = 0; i < 3; ++i) place(m_wndGrid[i], l.rcGrid[i]);
  place(m_wndTasksPane, l.rcPane);
}

void CDashboardView::ReadCounters(DWORD counters[4]) const {
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (!pDoc) {
    // Without a document the counters read as zero, so callers need no check of their own.
    for (int s = 0; s < 4; ++s) counters[s] = 0;
    return;
  }
  counters[0] = static_cast<DWORD>(pDoc->m_nProcessEventCount);
  counters[1] = static_cast<DWORD>(pDoc->m_nRegistryEventCount);
  counters[2] = static_cast<DWORD>(pDoc->m_nFileEventCount);
  counters[3] = static_cast<DWORD>(pDoc->m_nNetworkConversationCount);
}

void CDashboardView::InitStatistics() {
  CDashboardHost* pHost = GetHost();
  CComPtr<IQznStatObject> pStatObject(pHost ? pHost->GetStatObject() : nullptr);
  if (!pStatObject) return;
  CComPtr<IQznStatistics> pStatistics;
  CComBSTR name(L"tarvik");
  // On failure m_pStatistics is left as it was. While it is still null, OnTimer tries again on
  // each tick.
  if (FAILED(pStatObject->FindStatistics(name, &pStatistics)) || !pStatistics) return;
  m_pStatistics = pStatistics;
  // Counters of statistics found before may be gone with them.
  m_pFileCategory = m_pProcessCategory = m_pRegistryCategory = nullptr;
  m_pStatistics->put_FilterNodeIdx(0);
  CComPtr<IQznCollection> pCollection;
  if (FAILED(m_pStatistics->EnumerateCounters(&pCollection)) || !pCollection) return;
  // The collection counts from 1. Its size is read again on each round, so the loop follows a
  // collection that changes meanwhile.
  for (long i = 1;; ++i) {
    long nCount = 0;
    if (FAILED(pCollection->get_Count(&nCount)) || i > nCount) break;
    IQznStatCounter* pCounter = GetCollectionCounter(pCollection, i);
    if (!pCounter) continue;
    CComBSTR id;
    if (SUCCEEDED(pCounter->get_ID(&id))) {
      for (int c = 0; c < 3; ++c) {
        CComBSTR wanted(kCategories[c].pszStatId);
        // The comparison result arrives as an HRESULT in which equal is 1 and less is 0, so
        // SUCCEEDED cannot be used to test for a match.
        if (::VarBstrCmp(id, wanted, LOCALE_USER_DEFAULT, 0) != static_cast<HRESULT>(VARCMP_EQ)) continue;
        IQznStatCounter** slot = kCategories[c].nNumber == 1   ? &m_pFileCategory
                                 : kCategories[c].nNumber == 2 ? &m_pProcessCategory
                                                               : &m_pRegistryCategory;
        *slot = pCounter;  // the statistics object keeps it alive
        BindCategoryCounters(pCounter, kCategories[c].nNumber);
        break;
      }
    }
    // Drops the reference taken by GetCollectionCounter; the pointer stored in the slot holds none
    // of its own.
    pCounter->Release();
  }
}

void CDashboardView::BindCategoryCounters(IQznStatCounter* pCategory, int nCategory) {
  CGridGraph* pGrid = GetCategoryGrid(nCategory);
  if (!pCategory || !pGrid) return;
  CComPtr<IQznCollection> pCollection;
  if (FAILED(pCategory->EnumerateCounters(&pCollection)) || !pCollection) return;
  // Grid rows count from 0 and collection items from 1, so row 0 shows item 1. An item that cannot
  // be fetched still uses up its row, which keeps names in line with the figures
  // UpdateCategoryPercentages writes.
  for (long row = 0;; ++row) {
    long nCount = 0;
    if (FAILED(pCollection->get_Count(&nCount)) || row + 1 > nCount) break;
    IQznStatCounter* pCounter = GetCollectionCounter(pCollection, row + 1);
    if (!pCounter) continue;
    CComBSTR name;
    if (SUCCEEDED(pCounter->get_Name(&name)) && !pGrid->m_columns.empty() &&
        static_cast<unsigned>(row) < pGrid->m_nRowCount) {
      // A null BSTR is a valid empty string, so it is turned into one before it reaches the cell.
      pGrid->SetCellText(0, static_cast<unsigned>(row), static_cast<BSTR>(name) ? static_cast<BSTR>(name) : L"");
    }
    pGrid->m_bDirty = TRUE;
    pCounter->Release();
  }
}

void CDashboardView::UpdateCategoryPercentages(IQznStatCounter* pCategory, int nCategory) {
  CGridGraph* pGrid = GetCategoryGrid(nCategory);
  if (!pCategory || !pGrid) return;
  const int grid = GridOfCategory(nCategory);
  // The first three series and the three grids share their indexes, so the grid index picks the
  // right total. Callers must store the current totals first, or the shares are taken of old ones.
  const DWORD nTotal = m_nLastCounts[grid];
  CComPtr<IQznCollection> pCollection;
  if (FAILED(pCategory->EnumerateCounters(&pCollection)) || !pCollection) return;
  for (long row = 0;; ++row) {
    long nCount = 0;
    if (FAILED(pCollection->get_Count(&nCount)) || row + 1 > nCount) break;
    IQznStatCounter* pCounter = GetCollectionCounter(pCollection, row + 1);
    if (!pCounter) continue;
    LONGLONG value = 0;
    HRESULT hr = pCounter->GetStatCounter(0, &value);
    pCounter->Release();
    if (FAILED(hr)) break;  // the step ends; what is shown stays
    const unsigned r = static_cast<unsigned>(row);
    if (pGrid->m_columns.size() > 1 && r < pGrid->m_nRowCount) {
      pGrid->SetCellText(1, r, FormatWithThousands(value));
      pGrid->m_bDirty = TRUE;
    }
    // With a total of zero there is nothing to divide by, and the percentage cell keeps its text.
    if (nTotal != 0) {
      CString percent;
      // A counter at 25 with a category total of 200 shows 12.50%.
      percent.Format(L"%.2f%%", static_cast<double>(value) * 100.0 / static_cast<double>(nTotal));
      pGrid->SetCellText(2, r, percent);
    }
  }
}

int CDashboardView::CountProcessesAndHandles(unsigned& nHandles, unsigned& nThreads, unsigned& nProcesses) {
  // Set first, so a failed snapshot leaves all three figures at zero.
  nHandles = nThreads = nProcesses = 0;
  HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is filled in.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(hSnapshot, &entry); more; more = ::Process32NextW(hSnapshot, &entry)) {
    nThreads += entry.cntThreads;
    nProcesses += 1;
    HANDLE hProcess = ::OpenProcess(kFullProcessAccess, FALSE, entry.th32ProcessID);
    // A process that cannot be opened has already been counted with its threads; only its handles
    // are missing from the sum.
    if (!hProcess) continue;
    DWORD nCount = 0;
    if (::GetProcessHandleCount(hProcess, &nCount)) nHandles += nCount;
    ::CloseHandle(hProcess);
  }
  ::CloseHandle(hSnapshot);
  return 0;
}

void CDashboardView::UpdatePerformance() {
  unsigned nHandles = 0, nThreads = 0, nProcesses = 0;
  CountProcessesAndHandles(nHandles, nThreads, nProcesses);
  // The extended call: the plain one caps a 32-bit program's figures at 2 GB.
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof(memory);
  ::GlobalMemoryStatusEx(&memory);
  const int nTotalK = MemoryKilobytes(memory.ullTotalPhys);
  const int nAvailableK = MemoryKilobytes(memory.ullAvailPhys);
  const int g = m_nPerformanceGroup;
  // The first call adds the tasks and remembers their numbers; later calls only rename them, which
  // keeps the lines in place.
  if (!m_bPerformanceTasks) {
    m_nHandlesTask = m_wndTasksPane.AddTask(g, FormatTask(IDS_TASK_HANDLES, static_cast<int>(nHandles)), 8);
    m_nThreadsTask = m_wndTasksPane.AddTask(g, FormatTask(IDS_TASK_THREADS, static_cast<int>(nThreads)), 9);
    m_nProcessesTask = m_wndTasksPane.AddTask(g, FormatTask(IDS_TASK_PROCESSES, static_cast<int>(nProcesses)), 10);
    // A blank line between the counts and the memory figures. It takes a task number too, so the
    // numbers are stored rather than assumed.
    m_wndTasksPane.AddTask(g, L"", -1);
    m_nTotalMemoryTask = m_wndTasksPane.AddTask(g, FormatTask(IDS_TASK_TOTAL_MEMORY, nTotalK), 11);
    m_nAvailableMemoryTask = m_wndTasksPane.AddTask(g, FormatTask(IDS_TASK_AVAILABLE_MEMORY, nAvailableK), 12);
    m_wndTasksPane.Update();
    m_bPerformanceTasks = TRUE;
    return;
  }
  m_wndTasksPane.SetTaskName(g, m_nHandlesTask, FormatTask(IDS_TASK_HANDLES, static_cast<int>(nHandles)));
  m_wndTasksPane.SetTaskName(g, m_nThreadsTask, FormatTask(IDS_TASK_THREADS, static_cast<int>(nThreads)));
  m_wndTasksPane.SetTaskName(g, m_nProcessesTask, FormatTask(IDS_TASK_PROCESSES, static_cast<int>(nProcesses)));
  // Total memory is not renamed, as it was written when the tasks were added.
  m_wndTasksPane.SetTaskName(g, m_nAvailableMemoryTask, FormatTask(IDS_TASK_AVAILABLE_MEMORY, nAvailableK));
}

void CDashboardView::ResetBarSlot() {
  if (CSegmentGraphObject* pBar = GetBarGraph()) pBar->ClearAll();
  if (CSegmentGraphObject* pLine = GetLineGraph()) pLine->ClearAll();
  // The bar graph's single slot carries the four totals.
  if (CSegmentGraphObject* pBar = GetBarGraph()) pBar->AddPoint(L"", FALSE);
  // The next time label then falls on the fiftieth tick from here.
  m_nLabelTicks = 0;
}

void CDashboardView::ShowStartTime(ULONGLONG nTime) {
  CString text;
  // The time is in seconds since 1970 and is shown in local time.
  text.Format(L"%s: %s", LoadResString(IDS_TASK_START_TIME).GetString(),
              CTime(static_cast<__time64_t>(nTime)).Format(L"%m-%d-%Y %H:%M:%S").GetString());
  m_wndTasksPane.SetTaskName(m_nRunningGroup, m_nStartTimeTask, text);
}

void CDashboardView::ShowDuration(ULONGLONG nSeconds) {
  CString text = CTimeSpan(static_cast<__time64_t>(nSeconds)).Format(LoadResString(IDS_DURATION_FORMAT));
  m_wndTasksPane.SetTaskName(m_nRunningGroup, m_nDurationTask, text);
}

void CDashboardView::SetBarValues(const DWORD counters[4]) {
  CSegmentGraphObject* pBar = GetBarGraph();
  if (!pBar) return;
  // Writes to slot 0, which ResetBarSlot adds, so that must have run since the graph was created
  // or cleared.
  for (int s = 0; s < 4; ++s) pBar->SetValue(s, 0, static_cast<int>(counters[s]));
}

void CDashboardView::RefillTopTen() {
  CTarvikDoc* pDoc = GetTarvikDoc();
  // Emptying the group restarts its task numbers at 0, so task i matches m_nTopPids[i] again.
  m_wndTasksPane.RemoveAllTasks(m_nTopGroup);
  for (int& pid : m_nTopPids) pid = -1;
  if (!pDoc) return;
  std::vector<CProcessInfo*> top = pDoc->GetTopProcesses();
  for (size_t i = 0; i < top.size() && i < 10; ++i) {
    // Each line gets a command of its own, from kSummaryTaskFirst up to nine above it.
    m_wndTasksPane.AddTask(m_nTopGroup, TopTaskText(top[i]), 6, kSummaryTaskFirst + static_cast<UINT>(i), 0);
    m_nTopPids[i] = static_cast<int>(top[i]->GetProcessId());
  }
  m_wndTasksPane.Update();
}

void CDashboardView::InvalidateCharts() {
  CWnd* windows[] = {&m_wndLineChart, &m_wndBarChart, &m_wndGrid[0], &m_wndGrid[1], &m_wndGrid[2]};
  for (CWnd* pWnd : windows) {
    if (pWnd->GetSafeHwnd()) pWnd->Invalidate(TRUE);
  }
}

void CDashboardView::OnStartCapture() {
  InitStatistics();
  ResetBarSlot();
  // A zero baseline makes the first tick plot everything counted by then.
  for (DWORD& n : m_nLastCounts) n = 0;
  const ULONGLONG now = static_cast<ULONGLONG>(CTime::GetCurrentTime().GetTime());
  ShowStartTime(now);
  if (CTarvikDoc* pDoc = GetTarvikDoc()) pDoc->m_nCaptureStartTime = now;
  m_wndTasksPane.RemoveAllTasks(m_nTopGroup);
  // Goes with the removal above: a process id left here would make OnTimer rename a task that no
  // longer exists.
  for (int& pid : m_nTopPids) pid = -1;
  m_nTimerId = SetTimer(1, kTimerPeriodMs, nullptr);
}

void CDashboardView::OnStopCapture() {
  // Zero means no timer is running, so stopping twice, or without a start, does nothing.
  if (!m_nTimerId) return;
  KillTimer(m_nTimerId);
  m_nTimerId = 0;
}

void CDashboardView::OnDataReloaded() {
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (!pDoc) return;
  // Has to come before SetBarValues, which needs the slot it adds.
  ResetBarSlot();
  ShowStartTime(pDoc->m_nCaptureStartTime);
  ShowDuration(pDoc->m_nCaptureDuration);
  // Finds the category counters again, since the percentages below read through them.
  InitStatistics();
  DWORD counters[4];
  ReadCounters(counters);
  SetBarValues(counters);
  // A running timer plots differences from here on, not the loaded totals.
  for (int s = 0; s < 4; ++s) m_nLastCounts[s] = counters[s];
  // Runs after the totals are stored above, because they are the divisors.
  UpdateCategoryPercentages(m_pProcessCategory, 2);
  UpdateCategoryPercentages(m_pRegistryCategory, 3);
  UpdateCategoryPercentages(m_pFileCategory, 1);
  RefillTopTen();
  InvalidateCharts();
}

void CDashboardView::OnTimer(UINT_PTR nIDEvent) {
  if (CTarvikDoc* pDoc = GetTarvikDoc()) {
    // The duration lives in the document and grows by a fixed step: 30 ticks make 60 seconds.
    pDoc->m_nCaptureDuration += kSamplingSeconds;
    ShowDuration(pDoc->m_nCaptureDuration);

    DWORD counters[4];
    ReadCounters(counters);
    SetBarValues(counters);

    CString label;
    // Ticks in between pass an empty label, so their points are added unlabelled.
    if (++m_nLabelTicks >= kLabelEveryTicks) {
      label = CTime::GetCurrentTime().Format(L"%H:%M:%S");
      m_nLabelTicks = 0;
    }
    if (CSegmentGraphObject* pLine = GetLineGraph()) {
      // Makes room before the new point is added, so the chart does not run past its capacity.
      if (pLine->GetSlotCount() == kLineCapacity) pLine->TrimHistory();
      int index = pLine->AddPoint(label, !label.IsEmpty());
      // -1 means no slot was added, so there is nowhere to write the values.
      if (index != -1) {
        // Plots growth, not totals: 140 after 100 gives 40. A total that falls from 10 to 4 comes
        // out as -6 once the unsigned difference is cast.
        for (int s = 0; s < 4; ++s)
          pLine->SetValue(s, static_cast<UINT>(index), static_cast<int>(counters[s] - m_nLastCounts[s]));
      }
    }
    // Placed after the plot, which needs the old totals, and before the percentages, which need
    // the new ones.
    for (int s = 0; s < 4; ++s) m_nLastCounts[s] = counters[s];

    // Statistics that could not be found at the start are looked for again.
    if (!m_pStatistics) InitStatistics();
    UpdateCategoryPercentages(m_pProcessCategory, 2);
    UpdateCategoryPercentages(m_pRegistryCategory, 3);
    UpdateCategoryPercentages(m_pFileCategory, 1);

    std::vector<CProcessInfo*> top = pDoc->GetTopProcesses();
    for (size_t i = 0; i < top.size() && i < 10; ++i) {
      CString text = TopTaskText(top[i]);
      // The first process to reach a place adds its task, and later ones only rename it. Places
      // fill in order, so the task number stays equal to i.
      if (m_nTopPids[i] == -1) {
        m_wndTasksPane.AddTask(m_nTopGroup, text, 6, kSummaryTaskFirst + static_cast<UINT>(i), 0);
        m_wndTasksPane.Update();
      } else {
        m_wndTasksPane.SetTaskName(m_nTopGroup, static_cast<int>(i), text);
      }
      // Stored on every tick, because the ranking can put another process in the same place and a
      // click must find the one shown.
      m_nTopPids[i] = static_cast<int>(top[i]->GetProcessId());
    }

    UpdatePerformance();
    // An inactive view skips the repaint, but its data has been updated all the same.
    if (IsActive()) InvalidateCharts();
  }
  CDocMessageView::OnTimer(nIDEvent);
}

// Does nothing: clicks on the top processes are handled in CSummaryTasksPane::OnClickTask.
void CDashboardView::OnSummaryTask(UINT) {}

void CDashboardView::LogTestState() {
  auto values = [](CSegmentGraphObject* pGraph, int slot) {
    CString text;
    for (CGraphSeries* pSeries : pGraph->m_series) {
      CString v;
      // A series without a value in the slot prints a dash, which keeps four entries in the line.
      if (slot >= 0 && static_cast<size_t>(slot) < pSeries->values.size())
        v.Format(L" %d", pSeries->values[static_cast<size_t>(slot)]->nValue);
      else
        v = L" -";
      text += v;
    }
    return text;
  };
  if (CSegmentGraphObject* pBar = GetBarGraph()) AfxTestLog(L"dashboard bar%s", values(pBar, 0).GetString());
  if (CSegmentGraphObject* pLine = GetLineGraph()) {
    int n = static_cast<int>(pLine->m_slots.size());
    // Logs the newest point. An empty chart gives slot -1, and the lambda prints dashes for it.
    AfxTestLog(L"dashboard line %d%s", n, values(pLine, n - 1).GetString());
    for (int i = 0; i < n; ++i) {
      if (!pLine->m_slots[static_cast<size_t>(i)]->strLabel.IsEmpty())
        AfxTestLog(L"dashboard label %d %s", i, pLine->m_slots[static_cast<size_t>(i)]->strLabel.GetString());
    }
  }
  for (int g = 0; g < 3; ++g) {
    const CGridGraph& grid = m_wndGrid[g];
    for (unsigned r = 0; r < grid.m_nRowCount; ++r) {
      CString line;
      // Each cell follows a bar, so a row may read |name|25|12.50%.
      for (const CGridColumn* pColumn : grid.m_columns) line += L"|" + grid.GetCellText(pColumn, r);
      AfxTestLog(L"dashboard grid %d %u %s", g + 1, r, line.GetString());
    }
  }
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (pDoc) {
    AfxTestLog(L"dashboard counters %ld %ld %ld %ld", pDoc->m_nProcessEventCount, pDoc->m_nRegistryEventCount,
               pDoc->m_nFileEventCount, pDoc->m_nNetworkConversationCount);
  }
  AfxTestLog(L"dashboard pane %p", m_wndTasksPane.GetSafeHwnd());
  for (int g = 0; g < m_wndTasksPane.GetGroupCount(); ++g) {
    for (int t = 0; t < m_wndTasksPane.GetTaskCount(g); ++t) {
      CRect rc;
      if (m_wndTasksPane.GetTaskRect(g, t, rc)) AfxTestLog(L"dashboard place %d %d %ld %ld", g, t, rc.CenterPoint().x, rc.CenterPoint().y);
      AfxTestLog(L"dashboard task %d %d %d %u %s", g, t, m_wndTasksPane.GetTaskIcon(g, t),
                 m_wndTasksPane.GetTaskCommand(g, t), m_wndTasksPane.GetTaskName(g, t).GetString());
    }
  }
  // Reports 1 between a successful start and the stop, otherwise 0.
  AfxTestLog(L"dashboard timer %d", m_nTimerId ? 1 : 0);
  AfxTestLog(L"dashboard pids %d %d %d %d %d %d %d %d %d %d", m_nTopPids[0], m_nTopPids[1], m_nTopPids[2],
             m_nTopPids[3], m_nTopPids[4], m_nTopPids[5], m_nTopPids[6], m_nTopPids[7], m_nTopPids[8], m_nTopPids[9]);
}
