// Paint cost of the dashboard's charts through GDI and GDI+, side by side, and the heap
// traffic of feeding a warm line graph.
//   chart_bench.exe [rounds]      (needs a display: run it under tools/wine-run with Xvfb)
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "appfw.h"
#include "chart_object.h"
#include "crt_format.h"
#include "grid_graph.h"
#include "line_graph.h"
#include "node_pool.h"
#include "segment_graph.h"
#include "../bench_clock.h"

namespace {

// Heap allocations made through operator new while counting is on.
long g_newCalls = 0;
// Off except during the measured ticks, so window set-up and warm-up are not counted.
bool g_counting = false;

}  // namespace

// Replaces the global operator new for the whole program, so allocations made inside the
// containers are counted too. A request for zero bytes is taken as one byte, and a failed request
// throws, as callers of this form expect.
void* operator new(size_t bytes) {
  if (g_counting) ++g_newCalls;
  if (void* p = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from HeapAlloc, so both forms of delete must give it
// back with HeapFree. The sized form below does the same and ignores the size.
void operator delete(void* p) noexcept { if (p) HeapFree(GetProcessHeap(), 0, p); }
void operator delete(void* p, size_t) noexcept { if (p) HeapFree(GetProcessHeap(), 0, p); }

namespace {

long g_poolBlocks = 0;
// Handed to the node pools as their source of blocks. It uses malloc and not operator new, so a
// pool block is not counted in g_newCalls as well.
void* CountingBlocks(size_t bytes) {
  ++g_poolBlocks;
  return std::malloc(bytes);
}

// A COLORREF holds blue, green, red from the high byte down: 0x3F64EE is red 0xEE, green 0x64,
// blue 0x3F.
const COLORREF kColours[4] = {0x3F64EE, 0x2DA02C, 0xB4771F, 0x0E7FFF};

// RDW_UPDATENOW has the window painted before the call returns, so a clock read afterwards
// includes the paint.
void Paint(CWnd* wnd) {
  ::RedrawWindow(wnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Milliseconds per paint. Grid leaves incrementalMs at 0, as it has no such case.
struct Figures {
  double fullMs = 0, incrementalMs = 0, copyMs = 0;
};

// One dashboard tick: a sample for each of the four series, the history kept under 150.
void Tick(CSegmentGraphObject* g, int tick) {
  // The history is trimmed before the new point goes in, so AddPoint finds room within the
  // capacity of 150.
  if (g->GetSlotCount() == 150) g->TrimHistory();
  wchar_t label[16] = L"";
  // Every 30th tick gets its number as a label and passes TRUE to AddPoint; the others pass an
  // empty label.
  if (tick % 30 == 0) CrtFormatW(label, 16, L"%d", tick);
  int slot = g->AddPoint(label, tick % 30 == 0);
  // A negative slot means no point was added, and it must not reach the cast to UINT below.
  if (slot < 0) return;
  // Samples stay between 20 and 59 and each series moves at its own step: tick 149 in series 0
  // gives 20 + 447 % 40 = 27.
  for (int s = 0; s < 4; ++s) g->SetValue(s, UINT(slot), 20 + (tick * (s + 3)) % 40);
}

// Times three kinds of paint on one chart, in this order: everything redrawn, one new sample per
// paint, and nothing changed. The gdi flag picks the drawing path, so two calls with the same
// rounds can be compared.
Figures LineChart(CWnd& host, BOOL gdi, int rounds) {
  CChartObject chart;
  RECT r = {0, 0, 240, 440};
  chart.Create(nullptr, nullptr, 0, r, &host, 1, nullptr, gdi);
  auto* g = static_cast<CSegmentGraphObject*>(chart.CreateGraph(CChartObject::kLineGraph));
  g->m_fPlotRatio = 0.75f;
  g->SetCapacity(150);
  for (int s = 0; s < 4; ++s) g->AddSeries(L"Series", kColours[s]);
  g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), 100);  // a maximum no later sample passes
  ::SendMessageW(chart.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(240, 440));
  // The first point and these 148 ticks fill 149 slots. Tick 149 below takes the last one, and
  // tick 150 is the first to trim.
  for (int t = 1; t < 149; ++t) Tick(g, t);
  Paint(&chart);

  Figures f;
  double start = Now();
  for (int i = 0; i < rounds; ++i) {
    // Both fields are reset in each round; otherwise only the first paint would have the whole
    // graph to draw.
    g->m_nDrawnSlot = 0;  // as after a new scale
    g->m_bPixelCacheValid = FALSE;
    chart.GetGraph();
    Paint(&chart);
  }
  f.fullMs = (Now() - start) * 1000 / rounds;

  double spent = 0;
  int counted = 0;
  // i moves on with every tick, counted only with timed paints, so the loop runs for more than
  // rounds ticks once trims occur and the average still rests on exactly rounds paints.
  for (int i = 0; counted < rounds; ++i) {
    Tick(g, 149 + i);
    chart.GetGraph();
    if (g->NeedsFullRedraw()) {  // the trim's full redraw is not an incremental paint
      Paint(&chart);
      continue;
    }
    // The clock is read around the paint alone, which keeps the cost of Tick and GetGraph out of
    // the figure.
    double t0 = Now();
    Paint(&chart);
    spent += Now() - t0;
    ++counted;
  }
  f.incrementalMs = spent * 1000 / rounds;

  start = Now();
  // No sample is added between these paints, so this is the cost of showing an unchanged chart.
  for (int i = 0; i < rounds; ++i) Paint(&chart);
  f.copyMs = (Now() - start) * 1000 / rounds;
  return f;
}

// Times the grid with new text in every round, then with no change. The first figure includes
// formatting and setting the cells as well as painting.
Figures Grid(CWnd& host, int rounds) {
  CGridGraph grid;
  RECT r = {0, 0, 360, 260};
  grid.Create(nullptr, nullptr, 0, r, &host, 2, nullptr);
  grid.SetTheme(CGridGraph::kSimpleTheme);
  grid.AddColumn(L"Process", 120, 1, FALSE);
  grid.AddColumn(L"Events", 80, 2, FALSE);
  grid.AddColumn(L"Share", 140, 2, TRUE);
  grid.SetRowCount(10);
  Figures f;
  double start = Now();
  for (int i = 0; i < rounds; ++i) {
    for (unsigned row = 0; row < 10; ++row) {
      wchar_t text[32];
      // The number depends on the round, so the third column changes before each paint: round 0,
      // row 3 gives 21.00%.
      CrtFormatW(text, 32, L"%.2f%%", double((i + row * 7) % 100));
      grid.SetCellText(0, row, L"process.exe");
      grid.SetCellText(2, row, text);
    }
    Paint(&grid);
  }
  f.fullMs = (Now() - start) * 1000 / rounds;
  start = Now();
  for (int i = 0; i < rounds; ++i) Paint(&grid);
  f.copyMs = (Now() - start) * 1000 / rounds;
  return f;
}

// Counts what Tick allocates once the graph is warm. The graph object is used without a chart
// window or any painting, so only the feeding of samples is measured.
void SteadyStateAllocations(int ticks) {
  CLineGraphObject g(0, 66, 240, 373);
  g.SetCapacity(150);
  for (int s = 0; s < 4; ++s) g.AddSeries(L"Series", kColours[s]);
  for (int t = 0; t < 600; ++t) Tick(&g, t);  // warm: pools and queues at their working size
  // The allocators are swapped after the warm-up, so only blocks asked for by the measured ticks
  // reach g_poolBlocks.
  SlotNodePool().SetBlockAllocator(CountingBlocks);
  ValueNodePool().SetBlockAllocator(CountingBlocks);
  g_newCalls = 0;
  g_counting = true;
  // Tick numbers carry on from the warm-up, which keeps the pattern of labels and trims unbroken.
  for (int t = 0; t < ticks; ++t) Tick(&g, 600 + t);
  g_counting = false;
  SlotNodePool().SetBlockAllocator(nullptr);
  ValueNodePool().SetBlockAllocator(nullptr);
  std::printf("steady state, %d ticks of 4 samples: %.4f heap allocations and %.4f pool blocks per tick\n",
              ticks, double(g_newCalls) / ticks, double(g_poolBlocks) / ticks);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  // atoi gives 0 for text that is not a number, so such an argument falls back to 200 too.
  if (rounds <= 0) rounds = 200;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    // The inner block ends the life of the host window before GdiplusShutdown; the charts are gone
    // when LineChart and Grid return.
    CWnd host;
    if (!host.CreateEx(0, nullptr, L"chart bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                       400, 460, nullptr, nullptr)) {
      std::printf("no window could be made (is there a display?)\n");
      return 1;
    }
    Figures gdi = LineChart(host, TRUE, rounds);
    Figures plus = LineChart(host, FALSE, rounds);
    Figures grid = Grid(host, rounds);
    std::printf("line graph, 150 slots x 4 series, 240 x 440, %d rounds (ms per paint)\n", rounds);
    std::printf("  %-18s %10s %10s %10s\n", "", "GDI", "GDI+", "GDI+/GDI");
    std::printf("  %-18s %10.3f %10.3f %10.2f\n", "full", gdi.fullMs, plus.fullMs, plus.fullMs / gdi.fullMs);
    std::printf("  %-18s %10.3f %10.3f %10.2f\n", "incremental", gdi.incrementalMs, plus.incrementalMs,
                plus.incrementalMs / gdi.incrementalMs);
    std::printf("  %-18s %10.3f %10.3f %10.2f\n", "unchanged (copy)", gdi.copyMs, plus.copyMs,
                plus.copyMs / gdi.copyMs);
    std::printf("grid, 10 rows x 3 columns, 360 x 260 (GDI+ only; ms per paint)\n");
    std::printf("  %-18s %10.3f\n  %-18s %10.3f\n", "changed", grid.fullMs, "unchanged (copy)", grid.copyMs);
    host.DestroyWindow();
  }
  // Runs after the paint figures are printed, so its counting cannot touch them.
  SteadyStateAllocations(10000);
  Gdiplus::GdiplusShutdown(token);
  return 0;
}
