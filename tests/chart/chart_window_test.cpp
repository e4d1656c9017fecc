/*
 * Paints chart windows and reads pixels and cached fields back, to check where graphs, bars and
 * lines land and when a paint draws anew. The fixture makes each chart, with TRUE for GDI drawing
 * and FALSE for GDI+. The drawing tests then fetch the graph, add series before points and values,
 * and call Paint. Fetching the graph also marks the chart for drawing, while a paint of an
 * unmarked chart just copies its buffer, so tests that expect new drawing fetch the graph again.
 * Expected positions mostly rest on the plot of a 240 x 440 chart: left 50, width 122, bottom 364,
 * height 261.
 */
#include <gtest/gtest.h>

#include "bar_graph.h"
#include "chart_color.h"
#include "chart_layout.h"
#include "chart_window_fixture.h"
#include "line_graph.h"
#include "pie_graph.h"

namespace {

// COLORREF keeps blue in the high byte and red in the low one, so 0x3F64EE is red EE, green 64,
// blue 3F. The four colours differ from each other, which lets a single pixel tell which series
// was drawn there.
const COLORREF kSeries[4] = {0x3F64EE, 0x2DA02C, 0xB4771F, 0x0E7FFF};

// Adds the first n colours in order, so series index i has colour kSeries[i]. n must not exceed 4,
// the size of kSeries.
void AddSeries(CSegmentGraphObject* g, int n) {
  for (int i = 0; i < n; ++i) g->AddSeries(L"Series", kSeries[i]);
}

using ChartWindow = ChartWindowTest;

TEST_F(ChartWindow, GraphIsPlacedBelowTheTitleBand) {
  // The 50 x 80 window grows to 100 x 100 and so gets the same y 15 and height 84 as the 300 x 100
  // one, whose height is already at the minimum.
  const struct { int w, h, y, cy; } kCases[] = {{240, 440, 66, 373}, {50, 80, 15, 84}, {300, 100, 15, 84}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph, c.w, c.h);
    Resend(chart);  // a resize applies the 100 x 100 minimum
    CGraphObjectBase* g = chart->GetGraph();
    EXPECT_EQ(g->m_nX, 0);
    EXPECT_EQ(g->m_nY, c.y);
    EXPECT_EQ(g->m_nHeight, c.cy);
  }
}

TEST_F(ChartWindow, CreateGraphOnceOnly) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  CGraphObjectBase* first = chart->GetGraph();
  // Compared after the repeated CreateGraph calls: an unchanged token shows that none of them
  // replaced it.
  ULONG_PTR token = chart->m_gdiplusToken;
  EXPECT_EQ(chart->CreateGraph(CChartObject::kLineGraph), first);
  EXPECT_EQ(chart->CreateGraph(CChartObject::kBarGraph), first);
  EXPECT_EQ(chart->m_gdiplusToken, token);
  // The request for a bar graph must not have turned the existing line graph into one either.
  EXPECT_TRUE(static_cast<CSegmentGraphObject*>(first)->m_bLineGraph);

  // A type that names no graph gives null and leaves the stored type at 0. The window must still
  // cope with a paint, which also clears its redraw flag.
  CChartObject unknown;
  RECT r = {0, 0, 200, 200};
  ASSERT_TRUE(unknown.Create(nullptr, nullptr, 0, r, &m_host, 99, nullptr, TRUE));
  EXPECT_EQ(unknown.CreateGraph(7), nullptr);
  EXPECT_EQ(unknown.m_nGraphType, 0);
  Paint(&unknown);  // paints nothing, and must not fail
  EXPECT_FALSE(unknown.m_bRedraw);
}

// The dashboard's bar chart: one slot, four series, plot left 50 and width 122.
TEST_F(ChartWindow, GdiBarsStandAtTheirSlots) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 4);
  // AddPoint returns the index of the new slot, and SetValue needs that index to address the
  // value.
  int slot = g->AddPoint(L"Total", TRUE);
  const int values[4] = {10, 20, 30, 40};
  for (int s = 0; s < 4; ++s) g->SetValue(s, UINT(slot), values[s]);
  Paint(chart);

  // Bars are 27 wide with a gap of 4, so each starts 31 pixels after the one before: 58, 89, 120,
  // 151.
  const int left[4] = {58, 89, 120, 151};
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(testing::Message() << "bar " << s);
    // Bars stand on y 361. Against the maximum of 40 the heights are 65, 130, 195 and 261, which
    // puts the tops at 296, 231, 166 and 100. The samples 3 pixels inside the top and 25 above it
    // bracket the height while leaving room for the value text.
    int top = 361 - chartlayout::BarHeight(values[s], 40, 261);
    EXPECT_EQ(BackPixel(chart, left[s] + 13, 358), kSeries[s]);
    EXPECT_EQ(BackPixel(chart, left[s] + 13, top + 3), kSeries[s]);
    EXPECT_EQ(BackPixel(chart, left[s] + 13, top - 25), kBody) << "above the bar and its text";
    EXPECT_EQ(BackPixel(chart, left[s] + 28, 358), kBody) << "in the gap after the bar";
    EXPECT_EQ(BackPixel(chart, left[s], 358), DarkerColorRef(kSeries[s], 30)) << "the bar's edge";
  }
}

TEST_F(ChartWindow, GdiBarOfZeroTakesNoRoom) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 3);
  g->AddPoint(L"", FALSE);
  // Series 1 is never given a value and so stays at zero; that is the bar that must take no room.
  g->SetValue(0, 0, 10);
  g->SetValue(2, 0, 30);
  Paint(chart);
  // Bars are 38 wide: the third stands right after the first.
  EXPECT_EQ(BackPixel(chart, 58 + 19, 358), kSeries[0]);
  EXPECT_EQ(BackPixel(chart, 100 + 19, 358), kSeries[2]);
  // With bars 38 wide and gaps of 4, the third place starts at 58 + 2 x 42 = 142. It would be
  // filled if the zero bar had kept its place.
  EXPECT_EQ(BackPixel(chart, 142 + 19, 358), kBody);
}

// Bars 27 wide at x 58 and 89: a text wider than its bar starts at the bar's left edge, a
// narrower one is centred over it.
TEST_F(ChartWindow, GdiBarTextIsCentredUnlessWiderThanTheBar) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 4);
  g->AddPoint(L"", FALSE);
  // The last value only sets the scale: against 2000000, the first bar is 130 high, and 7 and 1
  // come out at height 0.
  const int values[4] = {1000000, 7, 1, 2000000};
  for (int s = 0; s < 4; ++s) g->SetValue(s, 0, values[s]);
  Paint(chart);
  // Counts the pixels in [left, right) x [top, bottom) that differ from the body colour, so any
  // trace of text counts, whatever its colour.
  auto inked = [&](int left, int right, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += BackPixel(chart, x, y) != kBody;
    return n;
  };
  // "1000000" stands on a bar whose top is at 361 - 130.
  EXPECT_GT(inked(58, 62, 218, 231), 0) << "wide text from the bar's left edge";
  EXPECT_EQ(inked(51, 58, 218, 231), 0) << "and not left of it";
  // "7" stands on a bar of no height (whose region may still show as a line at y 360).
  EXPECT_EQ(inked(89, 97, 346, 360), 0) << "narrow text is not at the bar's left edge";
  EXPECT_GT(inked(97, 109, 346, 360), 0) << "but over its middle";
}

TEST_F(ChartWindow, GdiBarsScaleAgainstTheLargestValueDrawnLastTime) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 1);
  g->AddPoint(L"", FALSE);
  g->SetValue(0, 0, 40);
  Paint(chart);
  g = Segment(chart);
  // This paint still scales against 40, so 20 gives a bar 130 high with its top at 231, and y 161
  // stays empty. The paint then stores 20 as the maximum, and only the next drawing uses it: the
  // bar becomes 261 high and covers y 161.
  g->SetValue(0, 0, 20);
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 58 + 20, 361 - 130 + 3), kSeries[0]);
  EXPECT_EQ(BackPixel(chart, 58 + 20, 361 - 200), kBody) << "still scaled against 40";
  EXPECT_EQ(g->m_nMaximum, 20);
  // Called only to mark the chart for drawing; without it the next Paint would copy the old
  // picture.
  Segment(chart);
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 58 + 20, 361 - 200), kSeries[0]) << "now scaled against 20";
}

TEST_F(ChartWindow, UnchangedGraphRepaintsByCopyingItsBuffer) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 1);
  g->AddPoint(L"", FALSE);
  g->SetValue(0, 0, 50);
  Paint(chart);
  // The green mark is something no drawing code would produce. If it survives a paint, the buffer
  // was reused; if it is gone, the picture was drawn anew.
  MarkBackBuffer(chart, 4, 200, 0x00FF00);
  // A drawing would set the maximum back to 50, so a value still at 1000 afterwards shows that the
  // graph's drawing code did not run.
  g->m_nMaximum = 1000;  // a change made behind GetGraph's back
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 5, 201), 0x00FF00u) << "the buffer was only copied";
  EXPECT_EQ(g->m_nMaximum, 1000) << "the graph was not drawn";

  chart->GetGraph();
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 5, 201), kBody) << "a bar graph is drawn in full";
  EXPECT_EQ(g->m_nMaximum, 50);
}

TEST_F(ChartWindow, ResizeMakesANewBufferAndRedrawsFully) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 1);
  // Three slots give the line something to draw, so the paint can clear the need for a full redraw
  // before the resize brings it back.
  for (int i = 0; i < 3; ++i) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), 5);
  Paint(chart);
  EXPECT_FALSE(g->NeedsFullRedraw());
  ::SetWindowPos(chart->GetSafeHwnd(), nullptr, 0, 0, 300, 400, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_TRUE(g->NeedsFullRedraw());
  Paint(chart);
  BITMAP bm = {};
  ::GetObjectW(chart->m_backBuffer.GetSafeHandle(), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 300);
  EXPECT_EQ(bm.bmHeight, 400);
  EXPECT_EQ(BackPixel(chart, 0, 0), chart->m_backgroundColor) << "outside the rounded frame";
  EXPECT_EQ(BackPixel(chart, 150, 300), kBody);
  EXPECT_FALSE(g->NeedsFullRedraw());
}

// Capacity 10 over a plot 122 wide: slots 12.2 pixels apart.
CSegmentGraphObject* LineOfTen(CChartObject* chart) {
  CSegmentGraphObject* g = static_cast<CSegmentGraphObject*>(chart->GetGraph());
  // The capacity fixes the distance between slots: 122 / 10 = 12.2, which puts slots 0 to 3 at
  // about x 50, 62, 74 and 86.
  g->SetCapacity(10);
  AddSeries(g, 2);
  return g;
}

TEST_F(ChartWindow, GdiLineMergesFlatRunsAndSkipsEmptySeries) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = LineOfTen(chart);
  const int values[4] = {5, 5, 5, 9};
  for (int v : values) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  EXPECT_TRUE(g->m_bPixelCacheValid);
  EXPECT_EQ(g->m_nDrawnSlot, 3u);
  // 5 of 9 over a height of 261 is 145, so the row is 364 - 145 - 2 = 217.
  int y5 = chartlayout::ValuePixelY(5, 9, 364, 261);
  // Slot 1 lies inside the flat run, yet its cached row must be filled in although no separate
  // segment has to end there.
  EXPECT_EQ(g->m_series[0]->values[1]->nPixelY, y5);
  // Accepts the computed row or the one above it, so the check does not depend on which of the two
  // the line covers.
  auto onLine = [&](int x, int y) {
    return BackPixel(chart, x, y) == kSeries[0] || BackPixel(chart, x, y - 1) == kSeries[0];
  };
  EXPECT_TRUE(onLine(62, y5)) << "flat from slot 0 to slot 2";
  EXPECT_TRUE(onLine(70, y5));
  EXPECT_FALSE(onLine(62, y5 - 20));
  EXPECT_TRUE(onLine(86, 101)) << "the last point at the top of the plot";
  // Series 1 holds only zeros: no line along the time axis.
  EXPECT_NE(BackPixel(chart, 70, 362), kSeries[1]);
  EXPECT_NE(BackPixel(chart, 70, 361), kSeries[1]);
}

TEST_F(ChartWindow, GdiLineAddsOnlyTheNewestSegments) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = LineOfTen(chart);
  for (int v : {10, 20, 30}) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  // Slots 0 to 4 end near x 98, so a mark at x 150 is clear of the line and only a full redraw can
  // remove it.
  MarkBackBuffer(chart, 150, 200, 0x00FF00);

  g = Segment(chart);
  // 15 is below the maximum of 30, so the scale holds and the old segments stay valid. That is
  // what makes an incremental paint possible.
  g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), 15);
  g->AddPoint(L"", FALSE);  // never set: drawn on the time axis
  EXPECT_FALSE(g->NeedsFullRedraw());
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 151, 201), 0x00FF00u) << "an incremental paint keeps the picture";
  EXPECT_EQ(g->m_nDrawnSlot, 4u);
  EXPECT_EQ(g->m_series[0]->values[4]->nPixelY, 362);
  int y15 = chartlayout::ValuePixelY(15, 30, 364, 261);
  EXPECT_EQ(g->m_series[0]->values[3]->nPixelY, y15);

  g = Segment(chart);
  g->SetValue(0, 4, 60);  // above the maximum: a new scale
  EXPECT_TRUE(g->NeedsFullRedraw());
  Paint(chart);
  EXPECT_EQ(BackPixel(chart, 151, 201), kBody) << "a new scale redraws everything";
  // Slot 2 was cached at y 101 while 30 was the maximum. Against 60 it moves to 364 - 130 - 2 =
  // 232, so older slots must be recomputed too.
  EXPECT_EQ(g->m_series[0]->values[2]->nPixelY, chartlayout::ValuePixelY(30, 60, 364, 261));
}

// The dashboard's line graph after 150 samples: the trim leaves 75 slots, drawn again from
// the plot's left edge.
TEST_F(ChartWindow, TrimmedLineRedrawsFromTheLeftEdge) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  g->SetCapacity(150);
  AddSeries(g, 1);
  // The first 75 samples are 10 and the last 75 are 40. After the trim slot 0 holds 40, so its row
  // tells whether the old or the new half was kept.
  for (int i = 0; i < 150; ++i) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), i < 75 ? 10 : 40);
  Paint(chart);
  EXPECT_EQ(g->m_nDrawnSlot, 149u);
  g = Segment(chart);
  g->TrimHistory();
  Paint(chart);
  EXPECT_EQ(g->m_nDrawnSlot, 74u);
  int top = chartlayout::ValuePixelY(40, 40, 364, 261);
  EXPECT_EQ(g->m_series[0]->values[0]->nPixelY, top);
  EXPECT_TRUE(BackPixel(chart, 52, top) == kSeries[0] || BackPixel(chart, 52, top - 1) == kSeries[0]);
  // The row where the dropped value 10 stood: 364 - 65 - 2 = 297.
  int old = chartlayout::ValuePixelY(10, 40, 364, 261);
  EXPECT_NE(BackPixel(chart, 52, old), kSeries[0]) << "the dropped history is gone";
}

TEST_F(ChartWindow, RightAlignedLineIsRedrawnEveryPaint) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = LineOfTen(chart);
  g->SetDrawMode(2);
  for (int v : {10, 10, 10}) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  EXPECT_TRUE(g->m_bPixelCacheValid);
  // Unlike a line anchored at the left, this one still asks for a full redraw right after a paint.
  EXPECT_TRUE(g->NeedsFullRedraw());
  // Three slots 12.2 apart ending one step short of the right edge: x 135 to 159.
  int y = chartlayout::ValuePixelY(10, 10, 364, 261);
  EXPECT_TRUE(BackPixel(chart, 150, y) == kSeries[0] || BackPixel(chart, 150, y - 1) == kSeries[0]);
  // x 125 is left of the first slot, so the line must not reach it on either of its two possible
  // rows.
  EXPECT_NE(BackPixel(chart, 125, y), kSeries[0]);
  EXPECT_NE(BackPixel(chart, 125, y - 1), kSeries[0]);
}

TEST_F(ChartWindow, LineNeedsTwoSlotsAndAMaximum) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 1);
  g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), 10);
  Paint(chart);
  // A segment needs two end points, so with one slot the pixel rows are not computed and the cache
  // stays invalid.
  EXPECT_FALSE(g->m_bPixelCacheValid) << "one slot draws nothing";
  g = Segment(chart);
  g->AddPoint(L"", FALSE);
  Paint(chart);
  EXPECT_TRUE(g->m_bPixelCacheValid);
}

TEST_F(ChartWindow, GdiPlusBarBodyIsAGradientOfStrips) {
  CChartObject* chart = MakeChart(FALSE, CChartObject::kBarGraph);
  UseDashboardRatio(chart);
  CSegmentGraphObject* g = Segment(chart);
  AddSeries(g, 1);
  g->AddPoint(L"", FALSE);
  g->SetValue(0, 0, 40);
  Paint(chart);
  ASSERT_NE(chart->m_pFrameBitmap, nullptr);
  // One series: bar width 50 at x 58.
  COLORREF c = kSeries[0];
  // Strips 2 and 10 lie in the left half of the bar and 30 and 45 in the right half, which
  // BarStripChannel treats differently.
  for (int k : {2, 10, 30, 45}) {
    SCOPED_TRACE(testing::Message() << "strip " << k);
    COLORREF expected = RGB(chartlayout::BarStripChannel(GetRValue(c), k, 50),
                            chartlayout::BarStripChannel(GetGValue(c), k, 50),
                            chartlayout::BarStripChannel(GetBValue(c), k, 50));
    EXPECT_EQ(FramePixel(chart, 58 + k, 300), expected);
  }
  // The bar covers x 58 to 107, so x 118 must show the body.
  EXPECT_EQ(FramePixel(chart, 58 + 60, 300), kBody);
}

TEST_F(ChartWindow, GdiPlusLineIsDrawnOnItsSegment) {
  CChartObject* chart = MakeChart(FALSE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = LineOfTen(chart);
  UseDashboardRatio(chart);
  for (int v : {5, 5, 5, 9}) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  int y5 = chartlayout::ValuePixelY(5, 9, 364, 261);
  EXPECT_TRUE(FramePixel(chart, 62, y5) == kSeries[0] || FramePixel(chart, 62, y5 - 1) == kSeries[0]);
  EXPECT_EQ(FramePixel(chart, 62, y5 - 20), kBody);
  EXPECT_EQ(g->m_nDrawnSlot, 3u);
}

// A negative value lies below the time axis: GDI+ clips the curves to the plot rectangle.
TEST_F(ChartWindow, GdiPlusLineIsClippedToThePlot) {
  CChartObject* chart = MakeChart(FALSE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = LineOfTen(chart);
  UseDashboardRatio(chart);
  // -2 of 10 gives -52, so the middle point falls at 364 + 52 - 2 = 414 and the curve has to cross
  // the time axis twice.
  for (int v : {10, -2, 10}) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  EXPECT_EQ(g->m_series[0]->values[1]->nPixelY, 414) << "the point lies below the plot";
  int inside = 0, below = 0;
  for (int y = 101; y < 364; ++y)
    for (int x = 50; x < 80; ++x) inside += FramePixel(chart, x, y) == kSeries[0];
  // Starts two rows under the axis at 364 and runs past the point at 414, so an unclipped curve
  // would be counted here.
  for (int y = 366; y < 420; ++y)
    for (int x = 50; x < 80; ++x) below += FramePixel(chart, x, y) == kSeries[0];
  EXPECT_GT(inside, 20);
  EXPECT_EQ(below, 0);
}

TEST_F(ChartWindow, GdiPlusLineKeepsItsFrameBetweenPaints) {
  CChartObject* chart = MakeChart(FALSE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = LineOfTen(chart);
  UseDashboardRatio(chart);
  for (int v : {10, 20, 30}) g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), v);
  Paint(chart);
  ASSERT_NE(chart->m_pFrameBitmap, nullptr);
  // GDI+ colours are ARGB and FramePixel returns a COLORREF; pure green reads the same in both, so
  // no swap is needed in the comparison.
  chart->m_pFrameBitmap->SetPixel(150, 200, Gdiplus::Color(0xFF00FF00));
  g = Segment(chart);
  g->SetValue(0, UINT(g->AddPoint(L"", FALSE)), 15);
  Paint(chart);
  EXPECT_EQ(FramePixel(chart, 150, 200), 0x00FF00u) << "new segments go onto the same frame";
  EXPECT_EQ(g->m_nDrawnSlot, 3u);
  g = Segment(chart);
  // 90 exceeds the maximum of 30 and so forces a new scale, as 15 did not.
  g->SetValue(0, 3, 90);
  Paint(chart);
  EXPECT_EQ(FramePixel(chart, 150, 200), kBody) << "a new scale starts from the static layer";

  // Other graphs start from the static layer on every paint.
  CChartObject* bars = MakeChart(FALSE, CChartObject::kBarGraph);
  CSegmentGraphObject* b = Segment(bars);
  AddSeries(b, 1);
  b->SetValue(0, UINT(b->AddPoint(L"", FALSE)), 5);
  Paint(bars);
  bars->m_pFrameBitmap->SetPixel(150, 200, Gdiplus::Color(0xFF00FF00));
  // Marks the chart for drawing with no change to its data; otherwise the paint could leave the
  // frame, and the green pixel, as it was.
  Segment(bars);
  Paint(bars);
  EXPECT_EQ(FramePixel(bars, 150, 200), kBody);
}

}  // namespace
