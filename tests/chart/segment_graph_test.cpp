/*
 * Checks the graph base that the line and bar graphs share: a queue of slots, and per series a
 * queue of values that must stay as long as the slot queue. The tests add, shift, trim and remove
 * points and then compare labels, values, maxima and redraw state directly in the members. Others
 * starve the node pools to see that a failed call leaves nothing half done, or count allocations
 * to see that a warmed-up graph runs without new memory. Setting m_nDrawnSlot or the cache flag by
 * hand stands for a graph that has been drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "bar_graph.h"
#include "chart_test_env.h"
#include "line_graph.h"
#include "node_pool.h"

// Heap allocations through operator new while a test counts them.
namespace {
// Counting is switched on around the measured loop and nowhere else, so allocations by gtest or
// the set-up don't show.
long g_newCalls = 0;
bool g_countNew = false;
}  // namespace

// Replaces the global operator new for the whole program. The standard array form forwards here by
// default, so vectors and new[] are counted as well. Zero bytes are asked for as 1, and failure
// throws as callers of new expect.
void* operator new(size_t bytes) {
  if (g_countNew) ++g_newCalls;
  if (void* p = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from HeapAlloc, so both delete forms have to give it
// to HeapFree on the same heap. Replacing one without the other would mix heaps.
void operator delete(void* p) noexcept { if (p) HeapFree(GetProcessHeap(), 0, p); }
void operator delete(void* p, size_t) noexcept { if (p) HeapFree(GetProcessHeap(), 0, p); }

namespace {

// Registered during static initialisation, so it is known before the tests run. gtest takes
// ownership of the environment and deletes it.
testing::Environment* const g_gdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The dashboard's line graph: 240 x 373 at y 66, plot ratio 0.75.
std::unique_ptr<CLineGraphObject> DashboardLine() {
  auto g = std::make_unique<CLineGraphObject>(0, 66, 240, 373);
  g->m_fPlotRatio = 0.75f;
  SIZE size = {240, 373};
  g->SetSize(size);
  return g;
}

// Copies one series in queue order, oldest value first.
std::vector<int> Values(const CSegmentGraphObject& g, int series) {
  std::vector<int> out;
  for (const ValueNode* v : g.m_series[series]->values) out.push_back(v->nValue);
  return out;
}

std::vector<CString> Labels(const CSegmentGraphObject& g) {
  std::vector<CString> out;
  for (const SlotNode* s : g.m_slots) out.push_back(s->strLabel);
  return out;
}

// Adds the series first, then the points. Slot i is labelled with its number and holds i + s in
// series s, so 150 slots give series 0 the values 0 to 149 and series 1 the values 1 to 150. Later
// tests rely on these numbers.
void Fill(CSegmentGraphObject& g, int slots, int series = 2) {
  for (int s = 0; s < series; ++s) g.AddSeries(L"series", RGB(s * 40, 0, 0));
  for (int i = 0; i < slots; ++i) {
    wchar_t label[16];
    wsprintfW(label, L"%d", i);
    int slot = g.AddPoint(label, FALSE);
    for (int s = 0; s < series; ++s) g.SetValue(s, slot, i + s);
  }
}

TEST(SegmentGraph, ConstructorLaysOutThePlot) {
  auto g = DashboardLine();
  EXPECT_EQ(g->m_nPlotHeight, 261);
  EXPECT_EQ(g->m_nPlotBottom, 364);
  EXPECT_EQ(g->m_nPlotWidth, 122);
  EXPECT_EQ(g->m_nPlotLeft, 50);
  // The default capacity is 128, so tests that need 150 slots call SetCapacity before they fill.
  EXPECT_EQ(g->m_nCapacity, 128u);
  EXPECT_TRUE(g->NeedsFullRedraw());
  EXPECT_NE(g->m_pAxisFont, nullptr);
}

TEST(SegmentGraph, SeriesAddedLateHoldsOneZeroPerSlot) {
  CLineGraphObject g(0, 0, 240, 373);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g.AddPoint(L"", FALSE), i);
  EXPECT_EQ(g.AddSeries(L"a", 0xFF), 0);
  EXPECT_EQ(g.AddSeries(L"b", 0xFF00), 1);
  // A late series is filled up with zeros, since value i of a series belongs to slot i.
  EXPECT_EQ(Values(g, 1), std::vector<int>(10, 0));
  EXPECT_EQ(g.m_series[1]->nMaximum, 0);
}

TEST(SegmentGraph, FullGraphReusesTheOldestSlot) {
  CLineGraphObject g(0, 0, 240, 373);
  g.SetCapacity(150);
  Fill(g, 150);
  g.SetValue(0, 0, 500);  // the oldest value is series 0's maximum
  EXPECT_EQ(g.m_nMaximum, 500);
  // Marks the last slot as drawn, so the full redraw expected below has to come from the shift.
  g.m_nDrawnSlot = 149;
  EXPECT_EQ(g.AddPoint(L"new", TRUE), 149);
  EXPECT_EQ(g.GetSlotCount(), 150u);
  EXPECT_EQ(g.m_slots.front()->strLabel, CString(L"1"));
  EXPECT_EQ(g.m_slots.back()->strLabel, CString(L"new"));
  EXPECT_TRUE(g.m_slots.back()->bShowLabel);
  EXPECT_EQ(Values(g, 0).front(), 1) << "the oldest value is gone";
  EXPECT_EQ(Values(g, 0).back(), 0) << "the reused slot starts at 0";
  EXPECT_EQ(Values(g, 1).front(), 2);
  // The 500 left with the oldest slot, so the maxima are searched anew: 149 remains in series 0
  // and 150 in series 1, and the graph takes the larger.
  EXPECT_EQ(g.m_series[0]->nMaximum, 149);
  EXPECT_EQ(g.m_series[1]->nMaximum, 150);
  EXPECT_EQ(g.m_nMaximum, 150);
  EXPECT_TRUE(g.NeedsFullRedraw());
  EXPECT_FALSE(g.m_bPixelCacheValid);
}

TEST(SegmentGraph, TinyCapacities) {
  CLineGraphObject one(0, 0, 240, 373);
  one.SetCapacity(1);
  EXPECT_EQ(one.AddPoint(L"first", FALSE), 0);
  EXPECT_EQ(one.AddPoint(L"second", FALSE), 0);
  EXPECT_EQ(one.GetSlotCount(), 1u);
  EXPECT_EQ(one.m_slots[0]->strLabel, CString(L"first")) << "a one-slot graph never shifts";

  CLineGraphObject none(0, 0, 240, 373);
  none.SetCapacity(0);
  // With no room for a slot, AddPoint reports -1, so callers have to check the index before they
  // use it.
  EXPECT_EQ(none.AddPoint(L"x", FALSE), -1);
  EXPECT_EQ(none.GetSlotCount(), 0u);
}

TEST(SegmentGraph, SetValueRaisesMaximaAndKeepsThePixelCache) {
  auto g = DashboardLine();
  g->AddSeries(L"a", 0xFF);
  int slot = g->AddPoint(L"", FALSE);
  g->AddPoint(L"", FALSE);
  g->SetValue(0, slot, 100);
  g->m_bPixelCacheValid = TRUE;  // as after the line graph drew
  g->m_nDrawnSlot = 1;

  g->SetValue(0, 1, 50);
  // 50 is half of the maximum 100, so it lands near the middle of the plot, about 364 - 261 / 2.
  // The pixel is worked out at once because the cache is valid.
  EXPECT_EQ(g->m_series[0]->values[1]->nPixelY, 232);
  EXPECT_FALSE(g->NeedsFullRedraw());

  // 120 exceeds the old maximum of 100. The scale changes with it, so pixel positions cached for
  // the old scale no longer hold and everything has to be redrawn.
  g->SetValue(0, 1, 120);
  EXPECT_EQ(g->m_nMaximum, 120);
  EXPECT_EQ(g->m_series[0]->nMaximum, 120);
  EXPECT_FALSE(g->m_bPixelCacheValid);
  EXPECT_TRUE(g->NeedsFullRedraw());

  g->SetValue(0, 0, -7);
  EXPECT_EQ(Values(*g, 0), (std::vector<int>{-7, 120}));
  EXPECT_EQ(g->m_nMaximum, 120);

  // Out of range: nothing happens.
  g->SetValue(1, 0, 500);
  g->SetValue(0, 2, 500);
  g->SetValue(-1, 0, 500);
  EXPECT_EQ(g->m_nMaximum, 120);
}

TEST(SegmentGraph, NegativeValuesNeverLowerAMaximum) {
  CBarGraphObject g(0, 0, 240, 373);
  g.AddSeries(L"a", 0xFF);
  g.AddPoint(L"", FALSE);
  g.SetValue(0, 0, -5);
  // Maxima start at 0, so a series of negative values keeps 0 while the value itself is stored
  // unchanged.
  EXPECT_EQ(g.m_series[0]->nMaximum, 0);
  EXPECT_EQ(g.m_nMaximum, 0);
  EXPECT_EQ(Values(g, 0), std::vector<int>{-5});
}

TEST(SegmentGraph, TrimHistoryDropsTheOldest75) {
  // Trimming needs more than 75 slots: 76 leaves 1, but exactly 75 stays as it is.
  const struct { int slots; unsigned left; } kCases[] = {{76, 1}, {75, 75}, {150, 75}, {10, 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots");
    CLineGraphObject g(0, 0, 240, 373);
    g.SetCapacity(150);
    Fill(g, c.slots);
    // A drawn slot inside the range turns the full redraw off, so the check below shows whether
    // the trim asked for one.
    g.m_nDrawnSlot = 5;
    g.TrimHistory();
    EXPECT_EQ(g.GetSlotCount(), c.left);
    EXPECT_EQ(g.m_series[0]->values.size(), c.left);
    if (c.slots > 75) {
      EXPECT_EQ(g.m_slots.front()->strLabel, CString(L"75")) << "the newest slots stay";
      EXPECT_EQ(Values(g, 0).front(), 75);
      EXPECT_TRUE(g.NeedsFullRedraw());
    } else {
      EXPECT_FALSE(g.NeedsFullRedraw());
    }
  }
}

// Removing the only value equal to a series maximum lowers the maximum.
TEST(SegmentGraph, RemovingTheMaximumFindsTheNextLargest) {
  enum How { kShift, kTrim, kRemoveFirst, kRemoveLast };
  // {9, 3, 9} keeps its maximum because an equal value remains. The trim case builds its own
  // values below, and its 0 here is not used.
  const struct { How how; std::vector<int> values; int maximum; } kCases[] = {
      {kShift, {9, 3, 5}, 5},        {kShift, {9, 0, 0}, 0},
      {kRemoveFirst, {9, 3, 5}, 5},  {kRemoveLast, {1, 3, 9}, 3},
      {kRemoveLast, {9, 3, 9}, 9},   {kTrim, {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << int(c.how));
    CLineGraphObject g(0, 0, 240, 373);
    g.AddSeries(L"a", 0xFF);
    g.AddSeries(L"b", 0xFF00);
    std::vector<int> values = c.values;
    if (c.how == kTrim) {
      // 76 slots: the largest value sits in the 75 dropped, then 4.
      values.assign(76, 1);
      values[10] = 99;
      values[75] = 4;
    }
    // The capacity equals the number of values, so the graph is full and the extra AddPoint of the
    // shift case pushes out the first value.
    g.SetCapacity(UINT(values.size()));
    for (size_t i = 0; i < values.size(); ++i) g.SetValue(0, UINT(g.AddPoint(L"", FALSE)), values[i]);
    switch (c.how) {
      case kShift: g.AddPoint(L"", FALSE); break;
      case kTrim: g.TrimHistory(); break;
      case kRemoveFirst: g.RemovePoint(0); break;
      case kRemoveLast: g.RemovePoint(UINT(values.size() - 1)); break;
    }
    EXPECT_EQ(g.m_series[0]->nMaximum, c.how == kTrim ? 4 : c.maximum);
    EXPECT_EQ(g.m_nMaximum, c.how == kTrim ? 4 : c.maximum);
    EXPECT_EQ(g.m_series[0]->values.size(), g.GetSlotCount());
    // Series b gets no values of its own but must lose its node with the slot, or its values would
    // no longer match the slots.
    EXPECT_EQ(g.m_series[1]->values.size(), g.GetSlotCount());
  }
}

TEST(SegmentGraph, RemovePointOutOfRangeChangesNothing) {
  CLineGraphObject g(0, 0, 240, 373);
  Fill(g, 3);
  g.m_nDrawnSlot = 2;
  // Valid indexes are 0 to 2, so 3 has to leave slots and redraw state alone.
  g.RemovePoint(3);
  EXPECT_EQ(g.GetSlotCount(), 3u);
  EXPECT_FALSE(g.NeedsFullRedraw());
  g.RemovePoint(1);
  EXPECT_EQ(Labels(g), (std::vector<CString>{L"0", L"2"}));
  // Series 1 held 1, 2, 3; removing the middle slot takes its 2 as well.
  EXPECT_EQ(Values(g, 1), (std::vector<int>{1, 3}));
}

TEST(SegmentGraph, ClearAllKeepsTheSeriesRemoveAllDropsThem) {
  CLineGraphObject g(0, 0, 240, 373);
  Fill(g, 5);
  g.ClearAll();
  EXPECT_EQ(g.GetSlotCount(), 0u);
  ASSERT_EQ(g.m_series.size(), 2u);
  EXPECT_EQ(g.m_series[1]->strName, CString(L"series"));
  EXPECT_EQ(g.m_series[1]->colour, RGB(40, 0, 0));
  EXPECT_EQ(g.m_nMaximum, 0);
  // The kept series have to receive a zero again with the first new slot, as they did before
  // clearing.
  EXPECT_EQ(g.AddPoint(L"", FALSE), 0);
  EXPECT_EQ(Values(g, 0), std::vector<int>{0});
  EXPECT_EQ(Values(g, 1), std::vector<int>{0});

  g.RemoveAll();
  EXPECT_TRUE(g.m_series.empty());
  EXPECT_EQ(g.AddPoint(L"", FALSE), 0);
  EXPECT_EQ(g.GetSlotCount(), 1u);
}

// Drains a process-wide pool while its heap refuses to grow it; gives the nodes back after.
class ExhaustedPool {
 public:
  // The refusing allocator is set before the draining, so Alloc returns null once the free nodes
  // run out and the loop ends.
  explicit ExhaustedPool(CNodePool& pool) : m_pool(pool) {
    m_pool.SetBlockAllocator([](size_t) -> void* { return nullptr; });
    while (void* node = m_pool.Alloc()) m_taken.push_back(node);
  }
  // Gives the nodes back so that the pool, which other graphs share, works again when the scope
  // ends.
  ~ExhaustedPool() {
    for (void* node : m_taken) m_pool.Free(node);
    m_pool.SetBlockAllocator(nullptr);
  }

 private:
  CNodePool& m_pool;
  std::vector<void*> m_taken;
};

TEST(SegmentGraph, AddPointFailsWholeWhenAPoolIsEmpty) {
  CLineGraphObject g(0, 0, 240, 373);
  Fill(g, 3);
  {
    ExhaustedPool slots(SlotNodePool());
    EXPECT_EQ(g.AddPoint(L"x", FALSE), -1);
  }
  {
    ExhaustedPool values(ValueNodePool());
    // A slot node may still be had here, but the two series need a value node each. The call has
    // to give back what it took, or slots and values would differ in length.
    EXPECT_EQ(g.AddPoint(L"x", FALSE), -1);
    // The new series needs three zeros for the three existing slots and can't get them, so it must
    // not be added at all.
    EXPECT_EQ(g.AddSeries(L"late", 0), -1);
  }
  EXPECT_EQ(g.GetSlotCount(), 3u);
  EXPECT_EQ(g.m_series.size(), 2u);
  EXPECT_EQ(g.m_series[0]->values.size(), 3u);
  EXPECT_EQ(g.m_series[1]->values.size(), 3u);
  EXPECT_EQ(g.AddPoint(L"x", FALSE), 3) << "works again once the heap does";
}

TEST(SegmentGraph, WarmGraphTakesSamplesWithoutTouchingTheHeap) {
  // Static, so the lambda can count without capturing anything.
  static int s_blocks = 0;
  auto counting = [](size_t bytes) -> void* {
    ++s_blocks;
    return std::malloc(bytes);
  };
  CLineGraphObject g(0, 0, 240, 373);
  g.SetCapacity(150);
  Fill(g, 150, 4);
  // At 150 slots the trim leaves 75 and the new point makes 76, so after that a trim comes every
  // 75 ticks and the graph never has to shift. 400 ticks cover about five such rounds.
  auto tick = [&g](int t) {
    if (g.GetSlotCount() == 150) g.TrimHistory();
    int slot = g.AddPoint(L"", FALSE);
    for (int s = 0; s < 4; ++s) g.SetValue(s, UINT(slot), t % 17);
  };
  for (int t = 0; t < 400; ++t) tick(t);  // the queues reach their working size
  // The counting allocators go in after the warm-up, so a block requested from here on means that
  // the pools were still growing.
  SlotNodePool().SetBlockAllocator(counting);
  ValueNodePool().SetBlockAllocator(counting);
  g_newCalls = 0;
  g_countNew = true;
  for (int t = 0; t < 1000; ++t) tick(t);
  // Switched off before the checks, whose own allocations would otherwise count.
  g_countNew = false;
  SlotNodePool().SetBlockAllocator(nullptr);
  ValueNodePool().SetBlockAllocator(nullptr);
  EXPECT_EQ(s_blocks, 0);
  EXPECT_EQ(g_newCalls, 0);
}

}  // namespace
