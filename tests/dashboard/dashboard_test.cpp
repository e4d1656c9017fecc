/*
 * Checks the dashboard view from outside: each fixture test builds a view, usually starts a
 * capture, puts numbers into the document's counters or the engine's sub-counters, sends ticks,
 * and then reads chart slots, grid cells and task titles back. Nothing moves between ticks, so a
 * value set before Tick is what that tick must show. The document supplies the totals and the
 * engine the parts, and the grids' percentages need both. The view has to exist before
 * StartCapture, and other statistics groups have to be registered before the view is made.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cwctype>

#include "dashboard_fixture.h"
#include "message_pump.h"
#include "testmode.h"

namespace {

constexpr LPCWSTR kSystemKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Gives an empty string for a missing value, one of another type, or one too long for the buffer.
// The size passed in is in bytes, 2048 for the 1024 characters.
std::wstring ReadSystemValue(LPCWSTR lpszName) {
  wchar_t buffer[1024] = {};
  DWORD cb = sizeof(buffer);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSystemKey, lpszName, RRF_RT_REG_SZ, nullptr, buffer, &cb) != ERROR_SUCCESS)
    return std::wstring();
  return buffer;
}

// A text shorter than the prefix compares unequal rather than throwing, because position 0 is
// valid even in an empty string.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool HasPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix) {
  for (const std::wstring& t : texts) {
    if (StartsWith(t, prefix)) return true;
  }
  return false;
}

// The number after the prefix of a "Threads: 12"-style text, or -1.
long long NumberAfter(const std::wstring& text, const std::wstring& prefix) {
  if (!StartsWith(text, prefix)) return -1;
  // Conversion stops at the first character that is no digit, so the " (K)" after a memory size
  // does no harm. A matching prefix with no number behind it gives 0, not -1.
  return _wtoi64(text.c_str() + prefix.size());
}

// Accepts the shape 12:34:56, with colons at positions 2 and 5 and digits elsewhere. The ranges
// are not checked, so 99:99:99 would pass too.
bool IsClockLabel(const CString& label) {
  if (label.GetLength() != 8) return false;
  for (int i = 0; i < 8; ++i) {
    bool colon = i == 2 || i == 5;
    if (colon ? label[i] != L':' : !std::iswdigit(label[i])) return false;
  }
  return true;
}

// GetWindowRect answers in screen coordinates; converting them to the parent's client area makes
// the result comparable with the layout's rectangles wherever the host window stands.
CRect ChildRect(CWnd& parent, CWnd& child) {
  CRect rc;
  child.GetWindowRect(&rc);
  parent.ScreenToClient(&rc);
  return rc;
}

}  // namespace

// ---- layout ----

TEST(DashboardLayoutTest, SizesFollowTheClientSize) {
  struct Case {
    int cx, cy;
    int pane, chart, chartHeight, gridWidth, gridHeight;
  };
  // The numbers fit gaps of 20 pixels. For 1280 x 900 the pane takes 300, the charts 1280 - 300 -
  // 20 = 960, each grid (960 - 40) / 3 = 306 rounded down, a chart 30% of 900 - 40 = 258, and the
  // grids the remaining 900 - 2 * 258 - 40 = 344. Widths 800 and 801 stand on both sides of the
  // step where the pane changes from 40% of the width less 20 (312) to a fixed 300.
  const Case kCases[] = {
      {800, 600, 312, 468, 168, 142, 224},
      {801, 600, 300, 481, 168, 147, 224},
      {1280, 900, 300, 960, 258, 306, 344},
      {30, 10, 4, 6, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
    DashboardLayout l = ComputeDashboardLayout(c.cx, c.cy);
    EXPECT_EQ(l.nPaneWidth, c.pane);
    EXPECT_EQ(l.nChartWidth, c.chart);
    EXPECT_EQ(l.nChartHeight, c.chartHeight);
    EXPECT_EQ(l.nGridWidth, c.gridWidth);
    EXPECT_EQ(l.nGridHeight, c.gridHeight);
    // Small clients are the reason for this loop: at 30 x 10 the height left after the gaps is 10
    // - 40 = -30, which must end as 0 and not as an inverted rectangle.
    for (const CRect* rc : {&l.rcLine, &l.rcBar, &l.rcGrid[0], &l.rcGrid[1], &l.rcGrid[2], &l.rcPane}) {
      EXPECT_GE(rc->Width(), 0);
      EXPECT_GE(rc->Height(), 0);
      EXPECT_GE(rc->left, 0);
      EXPECT_GE(rc->top, 0);
    }
  }
}

// Ties the computed layout to the real windows. Down the page the bar chart starts at 258 + 20 =
// 278 and the grids at 536 + 20 = 556; across it each grid starts 326 after the one before. The
// third ends at 958, not 960, because the grid width was rounded down.
TEST_F(DashboardTest, WindowsArePlacedForTheClientSize) {
  ASSERT_NE(MakeView(1280, 900), nullptr);
  CDashboardView& v = *m_pView;
  EXPECT_EQ(ChildRect(v, v.m_wndLineChart), CRect(0, 0, 960, 258));
  EXPECT_EQ(ChildRect(v, v.m_wndBarChart), CRect(0, 278, 960, 536));
  EXPECT_EQ(ChildRect(v, v.m_wndGrid[0]), CRect(0, 556, 306, 900));
  EXPECT_EQ(ChildRect(v, v.m_wndGrid[1]), CRect(326, 556, 632, 900));
  EXPECT_EQ(ChildRect(v, v.m_wndGrid[2]), CRect(652, 556, 958, 900));
  EXPECT_EQ(ChildRect(v, v.m_wndTasksPane), CRect(980, 0, 1280, 900));
  // A client too small for the formulas leaves every window empty but never negative.
  v.MoveWindow(0, 0, 30, 10, TRUE);
  // MoveWindow sends its size messages before it returns, so the new places can be read at once.
  // Of 30 pixels the gap takes 20, and the other 10 are split into 6 for the chart and 4 for the
  // pane, which therefore starts at 26.
  EXPECT_EQ(ChildRect(v, v.m_wndLineChart), CRect(0, 0, 6, 0));
  EXPECT_EQ(ChildRect(v, v.m_wndGrid[2]).Size(), CSize(0, 0));
  EXPECT_EQ(ChildRect(v, v.m_wndTasksPane), CRect(26, 0, 30, 10));
}

// ---- creation ----

TEST_F(DashboardTest, CreationBuildsChartsGridsAndGroups) {
  ASSERT_NE(MakeView(), nullptr);
  CDashboardView& v = *m_pView;
  const struct {
    LPCWSTR name;
    COLORREF colour;
  } kSeries[] = {{L"Process & Thread Activity Events", 0xD89B5E},
                 {L"Registry Activity Events", 0x79C48E},
                 {L"File Activity Events", 0x35DAF9},
                 {L"Network Activity Events", 0x3F64EE}};

  EXPECT_EQ(std::wstring(v.m_wndLineChart.GetTitle()), L"Activity Events Curve (Sampling frequency: 2 s)");
  EXPECT_EQ(std::wstring(v.m_wndBarChart.GetTitle()), L"Activity Events Statistics Histogram");
  EXPECT_EQ(v.m_wndLineChart.m_nGraphType, CChartObject::kLineGraph);
  EXPECT_EQ(v.m_wndBarChart.m_nGraphType, CChartObject::kBarGraph);
  EXPECT_EQ(v.m_wndLineChart.m_backgroundColor, 0xF3EFEBu);
  EXPECT_EQ(v.m_wndBarChart.m_backgroundColor, 0xFFFFFFu);
  CSegmentGraphObject* pLine = v.GetLineGraph();
  CSegmentGraphObject* pBar = v.GetBarGraph();
  ASSERT_NE(pLine, nullptr);
  ASSERT_NE(pBar, nullptr);
  // At one point every 2 seconds, 150 points hold the last 300 seconds of activity.
  EXPECT_EQ(pLine->m_nCapacity, 150u);
  EXPECT_EQ(pBar->m_nCapacity, 128u);  // the graph's own
  // Both charts must have the same series in the same order: process, registry, file, network.
  // SetDocCounters takes its arguments in that order and the tests compare whole slots against it.
  for (CSegmentGraphObject* g : {pLine, pBar}) {
    EXPECT_FLOAT_EQ(g->m_fPlotRatio, 0.75f);
    ASSERT_EQ(g->m_series.size(), 4u);
    for (size_t s = 0; s < 4; ++s) {
      EXPECT_EQ(std::wstring(g->m_series[s]->strName), kSeries[s].name);
      EXPECT_EQ(g->m_series[s]->colour, kSeries[s].colour);
    }
  }

  const struct {
    LPCWSTR title;
    unsigned rows;
    COLORREF bar;
  } kGrids[] = {{L"Process & Thread Activity Events Statistics", 5, 0xD89B5E},
                {L"Registry Activity Events Statistics ", 10, 0x79C48E},
                {L"File Activity Events Statistics ", 12, 0x35DAF9}};
  const struct {
    LPCWSTR name;
    int width, alignment;
    BOOL bar;
  } kColumns[] = {{L"Activity", 100, 1, FALSE}, {L"Count", 80, 2, FALSE}, {L"Percent (%)", 70, 1, TRUE}};
  // The index here runs from 0, while Cell counts grids from 1: Cell(3, ...) reads m_wndGrid[2],
  // the file grid.
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(testing::Message() << "grid " << g + 1);
    const CGridGraph& grid = v.m_wndGrid[g];
    EXPECT_TRUE(::IsWindow(grid.GetSafeHwnd()));
    EXPECT_EQ(std::wstring(grid.GetTitle()), kGrids[g].title);
    EXPECT_EQ(grid.m_nRowCount, kGrids[g].rows);
    EXPECT_EQ(grid.m_nThemeId, CGridGraph::kSimpleTheme);
    EXPECT_FALSE(grid.m_bFrame);
    ASSERT_NE(grid.m_pPaintManager, nullptr);
    // A COLORREF keeps red in its lowest byte, the paint manager's colour keeps blue there and has
    // an opaque alpha on top. Red and blue therefore change places: 0xD89B5E becomes 0xFF5E9BD8.
    EXPECT_EQ(grid.m_pPaintManager->m_colours[6], 0xFF000000u | (kGrids[g].bar & 0xFF) << 16 | (kGrids[g].bar & 0xFF00) |
                                                     (kGrids[g].bar >> 16 & 0xFF));
    ASSERT_EQ(grid.m_columns.size(), 3u);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(std::wstring(grid.m_columns[c]->strName), kColumns[c].name);
      EXPECT_EQ(grid.m_columns[c]->nWidth, kColumns[c].width);
      EXPECT_EQ(grid.m_columns[c]->nAlignment, kColumns[c].alignment);
      EXPECT_EQ(grid.m_columns[c]->bBar, kColumns[c].bar);
    }
  }

  CSummaryTasksPane& pane = v.m_wndTasksPane;
  ASSERT_EQ(pane.GetGroupCount(), 4);
  EXPECT_EQ(v.m_nRunningGroup, 0);
  EXPECT_EQ(v.m_nTopGroup, 1);
  EXPECT_EQ(v.m_nPerformanceGroup, 2);
  // Before a capture starts the two running tasks carry bare captions, and the top ten and
  // performance groups have no tasks at all; ticks fill them later.
  EXPECT_EQ(Tasks(0), (std::vector<std::wstring>{L"Start Time", L"Duration"}));
  EXPECT_TRUE(Tasks(1).empty());
  EXPECT_TRUE(Tasks(2).empty());
  EXPECT_EQ(Icons(0), (std::vector<int>{5, 7}));
  EXPECT_EQ(Icons(3), (std::vector<int>{13, 14, 15, 16, 17}));

  std::vector<std::wstring> details = Tasks(3);
  wchar_t computer[1024] = {};
  DWORD n = 1024;
  ASSERT_TRUE(::GetComputerNameW(computer, &n));
  SYSTEM_INFO info = {};
  ::GetSystemInfo(&info);
  // The expected details are read from the system the test runs on, so the comparison holds on any
  // machine. The order matters, since the whole vectors are compared.
  std::vector<std::wstring> expected = {L"Computer Name: " + std::wstring(computer)};
  std::wstring product = ReadSystemValue(L"ProductName");
  ASSERT_FALSE(product.empty());
  expected.push_back(L"Operating System: " + product);
  expected.push_back(L"System Root: " + ReadSystemValue(L"SystemRoot"));
  expected.push_back(L"Logical Processors: " + std::to_wstring(info.dwNumberOfProcessors));
  expected.push_back(L"System Type: 32-bit");
  EXPECT_EQ(details, expected);
  // HasPrefix compares with case, so both spellings of the Windows folder are accepted.
  EXPECT_TRUE(HasPrefix(details, L"System Root: C:\\windows") || HasPrefix(details, L"System Root: C:\\WINDOWS"));
}

// With the registry key absent, its two details are left out entirely instead of appearing with
// empty values. The others keep their own icons: 14 and 15 drop out, and 16 and 17 do not move up.
TEST_F(DashboardTest, MissingSystemKeyLeavesOutItsTwoDetails) {
  ASSERT_NE(MakeView(1000, 700, L"SOFTWARE\\Tarvik Tests\\No Such Key"), nullptr);
  std::vector<std::wstring> details = Tasks(3);
  EXPECT_TRUE(HasPrefix(details, L"Computer Name: "));
  EXPECT_FALSE(HasPrefix(details, L"Operating System: "));
  EXPECT_FALSE(HasPrefix(details, L"System Root: "));
  EXPECT_TRUE(HasPrefix(details, L"Logical Processors: "));
  EXPECT_TRUE(HasPrefix(details, L"System Type: "));
  EXPECT_EQ(details.size(), 3u);
  EXPECT_EQ(Icons(3), (std::vector<int>{13, 16, 17}));
}

// ---- ticks ----

TEST_F(DashboardTest, FirstTickShowsTheTotalsOnBothCharts) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  // The view still holds its timer id although the fixture has taken the window's timer away; the
  // ticks below come from the test.
  EXPECT_NE(m_pView->m_nTimerId, 0u);
  EXPECT_TRUE(StartsWith(Tasks(0)[0], L"Start Time: "));
  SetDocCounters(10, 20, 30, 40);
  Tick();
  // The two charts treat the same counters differently: the bar chart shows running totals, the
  // line chart the growth since the previous tick. On the first tick after a start they agree,
  // because growth is counted from zero.
  EXPECT_EQ(Values(m_pView->GetBarGraph(), 0), (std::vector<int>{10, 20, 30, 40}));
  ASSERT_EQ(m_pView->GetLineGraph()->GetSlotCount(), 1u);
  EXPECT_EQ(Values(m_pView->GetLineGraph(), 0), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(Tasks(0)[1], L"   Duration: 0Days   00:00:02");
  EXPECT_EQ(m_pDoc->m_nCaptureDuration, 2u);
  // The next point is what came since.
  SetDocCounters(15, 20, 31, 40);
  Tick();
  // Growth per series: 15 - 10 = 5, 20 - 20 = 0, 31 - 30 = 1, 40 - 40 = 0. The bar chart rewrites
  // its single slot instead of adding another.
  EXPECT_EQ(Values(m_pView->GetLineGraph(), 1), (std::vector<int>{5, 0, 1, 0}));
  EXPECT_EQ(Values(m_pView->GetBarGraph(), 0), (std::vector<int>{15, 20, 31, 40}));
  EXPECT_EQ(m_pView->GetBarGraph()->GetSlotCount(), 1u);
}

// A label every 50 points is one every 100 seconds of capture. Ticks 49 and 99 are looked at as
// well as 50 and 100, so a count that is off by one fails.
TEST_F(DashboardTest, EveryFiftiethTickAddsATimeLabel) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  Tick(49);
  CSegmentGraphObject* pLine = m_pView->GetLineGraph();
  ASSERT_EQ(pLine->m_slots.size(), 49u);
  for (SlotNode* s : pLine->m_slots) EXPECT_TRUE(s->strLabel.IsEmpty());
  Tick();
  ASSERT_EQ(pLine->m_slots.size(), 50u);
  EXPECT_TRUE(IsClockLabel(pLine->m_slots.back()->strLabel)) << pLine->m_slots.back()->strLabel.GetString();
  EXPECT_TRUE(pLine->m_slots.back()->bShowLabel);
  Tick(49);
  EXPECT_TRUE(pLine->m_slots.back()->strLabel.IsEmpty());
  Tick();
  EXPECT_TRUE(IsClockLabel(pLine->m_slots.back()->strLabel));
}

TEST_F(DashboardTest, FullHistoryIsCutToTheNewestHalfBeforeTheNextPoint) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  for (int i = 1; i <= 150; ++i) {
    SetDocCounters(i, 0, 0, 0);
    Tick();
  }
  CSegmentGraphObject* pLine = m_pView->GetLineGraph();
  ASSERT_EQ(pLine->GetSlotCount(), 150u);
  SetDocCounters(160, 0, 0, 0);
  Tick();
  // The cut comes before the append: 150 points shrink to the newest 75, then the new one makes 76
  // and sits at index 75. Its value is 160 - 150 = 10, so the cut does not disturb the total that
  // growth is measured from.
  ASSERT_EQ(pLine->GetSlotCount(), 76u);
  EXPECT_EQ(Values(pLine, 75)[0], 10);
}

// A restart empties the line chart but leaves the document's duration alone: three ticks give 6
// seconds, and the first tick after the restart makes 8.
TEST_F(DashboardTest, SecondStartShowsANewStartTimeAndTheDurationGoesOn) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  Tick(3);
  m_pDoc->NotifyViews(kDocMessageCaptureStopped);
  // Cleared so that a nonzero value afterwards proves the second start set the time again.
  m_pDoc->m_nCaptureStartTime = 0;
  StartCapture();
  EXPECT_GT(m_pDoc->m_nCaptureStartTime, 0u);
  EXPECT_EQ(m_pView->GetLineGraph()->GetSlotCount(), 0u);
  Tick();
  EXPECT_EQ(Tasks(0)[1], L"   Duration: 0Days   00:00:08");
  // That is 3 days, 1 hour, 1 minute and 2 seconds; the next tick adds its 2 seconds, giving
  // 01:01:04.
  m_pDoc->m_nCaptureDuration = 3 * 86400 + 3600 + 62;
  Tick();
  EXPECT_EQ(Tasks(0)[1], L"   Duration: 3Days   01:01:04");
}

// Sends the messages straight to the views, because StartCapture would remove the window's timer,
// and here that real timer is what gets checked.
TEST_F(DashboardTest, StopEndsTheTimerAndStartOrClearRunsIt) {
  ASSERT_NE(MakeView(), nullptr);
  // Clear while nothing is captured is message 2 as well: the timer runs.
  m_pDoc->NotifyViews(kDocMessageCaptureStarted);
  EXPECT_EQ(m_pView->m_nTimerId, 1u);
  m_pDoc->NotifyViews(kDocMessageCaptureStopped);
  EXPECT_EQ(m_pView->m_nTimerId, 0u);
  EXPECT_FALSE(::KillTimer(m_hView, 1));  // the window's timer is gone too
  m_pDoc->NotifyViews(kDocMessageCaptureStarted);
  m_pDoc->NotifyViews(kDocMessageCaptureStarted);
  EXPECT_EQ(m_pView->m_nTimerId, 1u);
  // KillTimer succeeds only if the timer exists, so this shows that a window timer stands behind
  // the id after two starts in a row.
  EXPECT_TRUE(::KillTimer(m_hView, 1));
}

// Opening a project must take the loaded counters as the new starting point for growth. Otherwise
// the next tick would plot a project's whole history as one spike of thousands.
TEST_F(DashboardTest, ProjectOpenedWhileTheTimerRunsPlotsOnlyWhatCameSince) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  SetDocCounters(3, 3, 3, 3);
  Tick(2);
  AddProcess(400, L"loaded.exe", 77);
  // One day after the start of 1970. Local time may show it as 1 or 2 January depending on the
  // time zone, which is why the check below stops at "01-0".
  m_pDoc->m_nCaptureStartTime = 86400;
  m_pDoc->m_nCaptureDuration = 120;
  SetDocCounters(1000, 2000, 3000, 4000);
  m_pDoc->NotifyViews(kDocMessageProjectOpened);
  EXPECT_EQ(m_pView->GetLineGraph()->GetSlotCount(), 0u);
  // Totals, duration and top ten are right as soon as the message returns, with no tick in
  // between.
  EXPECT_EQ(Values(m_pView->GetBarGraph(), 0), (std::vector<int>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(Tasks(0)[1], L"   Duration: 0Days   00:02:00");
  EXPECT_TRUE(StartsWith(Tasks(0)[0], L"Start Time: 01-0")) << Tasks(0)[0];
  EXPECT_EQ(Tasks(1), (std::vector<std::wstring>{L"loaded.exe (77)"}));
  EXPECT_EQ(m_pView->m_nTimerId, 1u);  // untouched
  SetDocCounters(1005, 2000, 3001, 4000);
  Tick();
  ASSERT_EQ(m_pView->GetLineGraph()->GetSlotCount(), 1u);
  // Measured from the loaded totals: 1005 - 1000 = 5 and 3001 - 3000 = 1.
  EXPECT_EQ(Values(m_pView->GetLineGraph(), 0), (std::vector<int>{5, 0, 1, 0}));
}

TEST_F(DashboardTest, WithoutDocumentTicksAndReloadsChangeNothing) {
  ASSERT_NE(MakeView(1000, 700, nullptr, false), nullptr);
  // Called directly, since there is no document to send the start message through.
  m_pView->OnStartCapture();
  ::KillTimer(m_hView, 1);
  Tick();
  EXPECT_EQ(m_pView->GetLineGraph()->GetSlotCount(), 0u);
  EXPECT_EQ(Tasks(0)[1], L"Duration");
  EXPECT_EQ(Tasks(2).size(), 0u);
  m_pView->OnDataReloaded();
  EXPECT_EQ(Tasks(0)[1], L"Duration");
}

// ---- statistics ----

TEST_F(DashboardTest, CategoriesFillTheirGridsWithNamesCountsAndPercentages) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  // The modules register the file group first, so the process group is number 1 in the list
  // although the process grid is the first on the page. Cell takes grid, column, row.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Cell(1, 0, static_cast<unsigned>(i)), CaptionOf(ModuleStatGroups()[1].children[i]));
  EXPECT_EQ(Cell(2, 0, 9), L"keyhandleclosed");
  EXPECT_EQ(Cell(3, 0, 11), L"queried");
  m_engine.SetCounter(L"tarvik.file", 0, 1);
  m_engine.SetCounter(L"tarvik.file", 1, 7);
  m_engine.SetCounter(L"tarvik.registry", 4, 1234567);
  m_engine.SetCounter(L"tarvik.process", 0, 3);
  // Percentages are taken of these document totals, not of the sub-counters' sum: 1 of 8 is
  // 12.50%, 7 of 8 is 87.50%, and 1,234,567 of 2,469,134 is 50.00%. The process total stays 0, so
  // there is nothing to divide by.
  SetDocCounters(0, 2469134, 8, 0);
  Tick();
  struct Case {
    int grid;
    unsigned row;
    LPCWSTR count, percent;
  };
  const Case kCases[] = {
      {3, 0, L"1", L"12.50%"},        {3, 1, L"7", L"87.50%"}, {3, 2, L"0", L"0.00%"},
      {2, 4, L"1,234,567", L"50.00%"}, {2, 0, L"0", L"0.00%"},
      {1, 0, L"3", L""},  // the category's total is 0: the percent cell keeps its text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "grid " << c.grid << " row " << c.row);
    EXPECT_EQ(Cell(c.grid, 1, c.row), c.count);
    EXPECT_EQ(Cell(c.grid, 2, c.row), c.percent);
  }
}

// A group whose id differs in case alone is not taken as the file category, so grid 3 stays blank.
// The process group registered after it is still found.
TEST_F(DashboardTest, GroupIdsAreComparedWithCase) {
  ASSERT_TRUE(UseGroups({{L"Tarvik.File", {L"tarvik.file.created"}}, {L"tarvik.process", {L"tarvik.process.created"}}}));
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  EXPECT_EQ(m_pView->m_pFileCategory, nullptr);
  EXPECT_NE(m_pView->m_pProcessCategory, nullptr);
  EXPECT_EQ(Cell(3, 0, 0), L"");
  EXPECT_EQ(Cell(1, 0, 0), L"created");
}

TEST_F(DashboardTest, MoreSubCountersThanRowsFillOnlyTheRows) {
  StatGroup file{L"tarvik.file", {}};
  for (int i = 0; i < 14; ++i) file.children.push_back(L"tarvik.file.c" + std::to_wstring(i));
  ASSERT_TRUE(UseGroups({file}));
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  for (int i = 0; i < 14; ++i) m_engine.SetCounter(L"tarvik.file", static_cast<size_t>(i), i + 1);
  // The sum of 1 to 14. The file grid has 12 rows, so the last one shown is c11 with the value 12,
  // and the two counters beyond it must not add cells.
  SetDocCounters(0, 0, 105, 0);
  Tick();
  EXPECT_EQ(Cell(3, 0, 11), L"c11");
  EXPECT_EQ(Cell(3, 1, 11), L"12");
  EXPECT_EQ(m_pView->m_wndGrid[2].m_nRowCount, 12u);
  for (const CGridColumn* c : m_pView->m_wndGrid[2].m_columns) EXPECT_LE(c->cells.size(), 12u);
}

TEST_F(DashboardTest, FailingStatisticsCallsEndTheirStepAndTheNextTickTriesAgain) {
  ASSERT_NE(MakeView(), nullptr);
  // Found nothing at the start: the grids stay empty until a tick finds the statistics.
  m_engine.FailMethod(L"IQznStatObject.FindStatistics", E_FAIL);
  StartCapture();
  m_engine.SetCounter(L"tarvik.file", 0, 2);
  SetDocCounters(0, 0, 4, 0);
  Tick();
  EXPECT_EQ(Cell(3, 0, 0), L"");
  EXPECT_EQ(Cell(3, 1, 0), L"");
  m_engine.ClearFailures();
  Tick();
  EXPECT_EQ(Cell(3, 0, 0), L"created");
  EXPECT_EQ(Cell(3, 1, 0), L"2");
  EXPECT_EQ(Cell(3, 2, 0), L"50.00%");

  // Each method fails for one tick, during which the row keeps its old count and percentage
  // together. Once the failure is cleared the next tick shows 3 of 4, or 75.00%.
  for (LPCWSTR method : {L"IQznStatCounter.EnumerateCounters", L"IQznStatCounter.GetStatCounter"}) {
    SCOPED_TRACE(testing::Message() << method);
    m_engine.SetCounter(L"tarvik.file", 0, 3);
    m_engine.FailMethod(method, E_FAIL);
    Tick();
    EXPECT_EQ(Cell(3, 1, 0), L"2");
    EXPECT_EQ(Cell(3, 2, 0), L"50.00%");
    m_engine.ClearFailures();
    Tick();
    EXPECT_EQ(Cell(3, 1, 0), L"3");
    EXPECT_EQ(Cell(3, 2, 0), L"75.00%");
    // Puts the value back to 2 and ticks, so that the next method starts from the same 50.00% row.
    m_engine.SetCounter(L"tarvik.file", 0, 2);
    Tick();
  }
}

TEST_F(DashboardTest, CollectionItemsAreCountersOnlyAtTheirIndexes) {
  ASSERT_TRUE(UseGroups(ModuleStatGroups()));
  IQznStatistics* pStatistics = nullptr;
  CComBSTR name(L"tarvik");
  ASSERT_EQ(m_engine.m_pStatObject->FindStatistics(name, &pStatistics), S_OK);
  IQznCollection* pCollection = nullptr;
  ASSERT_EQ(pStatistics->EnumerateCounters(&pCollection), S_OK);
  // Indexes start at 1 and three groups are registered, so 0, 4 and -1 lie just outside the range.
  // Number 3 is the registry group, the last one registered.
  for (long index : {0L, 4L, -1L}) EXPECT_EQ(GetCollectionCounter(pCollection, index), nullptr) << index;
  IQznStatCounter* pCounter = GetCollectionCounter(pCollection, 3);
  ASSERT_NE(pCounter, nullptr);
  CComBSTR id;
  ASSERT_EQ(pCounter->get_ID(&id), S_OK);
  EXPECT_EQ(std::wstring(static_cast<BSTR>(id)), L"tarvik.registry");
  // The counter comes back with a reference that the caller has to release, as do the collection
  // and the statistics.
  pCounter->Release();
  pCollection->Release();
  pStatistics->Release();
  EXPECT_EQ(GetCollectionCounter(nullptr, 1), nullptr);
}

// ---- top ten ----

TEST_F(DashboardTest, TopTenFollowsTheOrderOfActivity) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  CProcessInfo* a = AddProcess(100, L"a.exe", 5);
  CProcessInfo* b = AddProcess(200, L"b.exe", 3);
  AddProcess(300, L"c.exe", 1);
  Tick();
  EXPECT_EQ(Tasks(1), (std::vector<std::wstring>{L"a.exe (5)", L"b.exe (3)", L"c.exe (1)"}));
  // A task's command is 3840 plus its place, which is how a click finds its way back to an entry
  // of m_nTopPids. Unused entries hold -1.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(m_pView->m_wndTasksPane.GetTaskCommand(1, t), 3840u + t);
  EXPECT_EQ(Icons(1), (std::vector<int>{6, 6, 6}));
  EXPECT_EQ(m_pView->m_nTopPids[0], 100);
  EXPECT_EQ(m_pView->m_nTopPids[3], -1);

  SetEvents(b, 10);
  SetEvents(a, 6);
  AddProcess(400, L"d.exe", 2);
  Tick();
  // The order follows the new totals, not the order of arrival: b overtakes a, and the late d.exe
  // goes in above c.exe. The process ids move along with the titles.
  EXPECT_EQ(Tasks(1), (std::vector<std::wstring>{L"b.exe (10)", L"a.exe (6)", L"d.exe (2)", L"c.exe (1)"}));
  EXPECT_EQ((std::vector<int>(m_pView->m_nTopPids, m_pView->m_nTopPids + 5)),
            (std::vector<int>{200, 100, 400, 300, -1}));
  EXPECT_TRUE(m_pView->OnCmdMsg(3840, CN_COMMAND, nullptr, nullptr));
  // 3849 is the tenth place, which is empty here: the command is still handled although its entry
  // holds -1.
  EXPECT_TRUE(m_pView->OnCmdMsg(3849, CN_COMMAND, nullptr, nullptr));

  StartCapture();
  EXPECT_TRUE(Tasks(1).empty());
  EXPECT_EQ(m_pView->m_nTopPids[0], -1);
}

TEST_F(DashboardTest, ClickOnATopTaskSelectsItsProcessInTheTree) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  AddProcess(100, L"a.exe", 9);
  AddProcess(200, L"b.exe", 8);
  AddProcess(300, L"c.exe", 7);
  CProcessInfo* d = AddProcess(400, L"d.exe", 6);
  Tick();
  // The pane has to be laid out before a task's rectangle can be asked for.
  m_pView->m_wndTasksPane.Update();
  PumpMessages();
  CRect rc;
  ASSERT_TRUE(m_pView->m_wndTasksPane.GetTaskRect(1, 3, rc));
  const LPARAM at = MAKELPARAM(rc.left + 30, rc.CenterPoint().y);
  HWND hPane = m_pView->m_wndTasksPane.GetSafeHwnd();
  ::SendMessageW(hPane, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(hPane, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_CARET, 0)), d->m_hTreeItem);
  EXPECT_EQ(m_pDoc->GetSelectedProcess(), nullptr);  // the lists' filter stays

  // A slot whose process the document no longer has does nothing.
  ::SendMessageW(m_hTree, TVM_SELECTITEM, TVGN_CARET, 0);
  // The tree's selection was cleared just before, so one found after the second click would have
  // to come from that click.
  m_pDoc->DeleteContents();
  ::SendMessageW(hPane, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(hPane, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(::SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
}

// ---- performance ----

TEST_F(DashboardTest, PerformanceTasksAreMadeOnceAndRetitled) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  Tick();
  std::vector<std::wstring> first = Tasks(2);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_GE(NumberAfter(first[0], L"Handles: "), 0);
  EXPECT_GE(NumberAfter(first[1], L"Threads: "), 1);
  EXPECT_GE(NumberAfter(first[2], L"Process: "), 1);
  EXPECT_EQ(first[3], L"");
  // The fourth task is a spacer with no title, icon or command. It still takes up index 3, so the
  // memory tasks are 4 and 5.
  EXPECT_EQ(Icons(2), (std::vector<int>{8, 9, 10, -1, 11, 12}));
  EXPECT_EQ(m_pView->m_wndTasksPane.GetTaskCommand(2, 3), 0u);
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof(memory);
  ASSERT_TRUE(::GlobalMemoryStatusEx(&memory));
  // Bytes to K, capped at INT_MAX: from 2 TB of memory upward the title shows 2147483647.
  DWORDLONG totalK = memory.ullTotalPhys >> 10;
  EXPECT_EQ(NumberAfter(first[4], L"Total Physical Memory: "),
            static_cast<long long>(totalK > INT_MAX ? INT_MAX : totalK));
  EXPECT_TRUE(first[4].size() > 4 && first[4].substr(first[4].size() - 4) == L" (K)");
  EXPECT_GT(NumberAfter(first[5], L"Available Physical Memory: "), 0);

  // Two marker titles tell the tasks apart: total memory is written once, so "kept" survives the
  // tick, while the thread count is written anew each time. The count of six shows that no tasks
  // were added twice.
  m_pView->m_wndTasksPane.SetTaskName(2, m_pView->m_nTotalMemoryTask, L"kept");
  m_pView->m_wndTasksPane.SetTaskName(2, m_pView->m_nThreadsTask, L"retitled");
  Tick();
  std::vector<std::wstring> later = Tasks(2);
  ASSERT_EQ(later.size(), 6u);
  EXPECT_EQ(later[4], L"kept");
  EXPECT_GE(NumberAfter(later[1], L"Threads: "), 1);
}

TEST_F(DashboardTest, InactivePageIsNotRepaintedOnATick) {
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  // Paints whatever is still pending, so that an update region found after the tick was caused by
  // the tick.
  m_pView->UpdateWindow();
  m_pView->m_wndGrid[0].UpdateWindow();
  m_pView->SetActive(FALSE);
  Tick();
  EXPECT_FALSE(::GetUpdateRect(m_pView->m_wndGrid[0].GetSafeHwnd(), nullptr, FALSE));
  m_pView->SetActive(TRUE);
  Tick();
  EXPECT_TRUE(::GetUpdateRect(m_pView->m_wndGrid[0].GetSafeHwnd(), nullptr, FALSE));
}

// ---- test mode ----

TEST_F(DashboardTest, TestModeTellsChartsGridsTasksTimerAndPids) {
  wchar_t dir[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, dir);
  // The process id in the name keeps test runs at the same time from sharing a log.
  std::wstring path = std::wstring(dir) + L"dashboard_test_mode_" + std::to_wstring(::GetCurrentProcessId()) + L".log";
  ::DeleteFileW(path.c_str());
  ::SetEnvironmentVariableW(L"TARVIK_DASHBOARD_TEST_LOG", path.c_str());
  // Switched on before the view is made, with the log's path already in the environment variable.
  ASSERT_TRUE(AfxEnableTestMode(L"TARVIK_DASHBOARD_TEST_LOG"));
  ASSERT_NE(MakeView(), nullptr);
  StartCapture();
  AddProcess(100, L"a.exe", 5);
  m_engine.SetCounter(L"tarvik.file", 0, 1);
  SetDocCounters(1, 2, 3, 4);
  Tick();
  m_pView->LogTestState();

  std::string log;
  // Sharing for writing lets the file be opened while the log's writer may still hold it.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read) log.append(buffer, read);
  ::CloseHandle(h);
  ::DeleteFileW(path.c_str());
  // Each expected text ends with its line break, so "timer 1" cannot match "timer 10". Grid lines
  // count grids from 1 and rows from 0; created has 1 of 3 file events, hence 33.33%. A task line
  // gives group, place, icon, command and title, and the Duration title begins with three spaces
  // of its own.
  for (const char* line : {"dashboard bar 1 2 3 4\n", "dashboard line 1 1 2 3 4\n", "dashboard grid 3 0 |created|1|33.33%\n",
                           "dashboard grid 1 4 |loadimage|0|0.00%\n", "dashboard task 1 0 6 3840 a.exe (5)\n",
                           "dashboard task 0 1 7 0    Duration: 0Days   00:00:02\n", "dashboard timer 1\n",
                           "dashboard pids 100 -1 -1 -1 -1 -1 -1 -1 -1 -1\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
  }
}
