/*
 * Checks the layout arithmetic without a window: graph placement, the plot rectangle, value rows,
 * bars, line steps, the pie square, percentages and grid bar fractions. Most expected numbers sit
 * one below the exact product because the results are cut to integers after single-precision
 * arithmetic, so replacing float with double or rounding would shift pixels.
 */
#include <gtest/gtest.h>

#include "chart_layout.h"

namespace {

using namespace chartlayout;

TEST(ChartLayout, GraphPlacementTruncatesSinglePrecisionProducts) {
  // The heights show the cut: 100 x 0.85 gives 84 and 20 x 0.85 gives 16. The 300 x 20 row also
  // shows that PlaceGraph itself applies no minimum size.
  const struct { int w, h, y, cy; } kCases[] = {
      {240, 440, 66, 373},  // the dashboard's charts: 440 x 0.85 would be 374
      {100, 100, 15, 84},
      {300, 20, 3, 16},
      {0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    GraphPlacement p = PlaceGraph(c.w, c.h);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.cx, c.w);
    EXPECT_EQ(p.cy, c.cy);
  }
}

TEST(ChartLayout, SegmentPlotRectangle) {
  // The last row moves the graph to x 10, which shifts plotLeft from 50 to 60. The font sizes fit
  // a twentieth of the height, 84 giving 4.2, held at 11 for the tall graphs.
  const struct {
    int x, y, cx, cy;
    float ratio;
    int plotHeight, plotBottom, plotWidth, plotLeft;
    float font;
  } kCases[] = {
      {0, 66, 240, 373, 0.75f, 261, 364, 122, 50, 11.0f},  // the dashboard's graphs
      {0, 0, 240, 440, 0.75f, 307, 351, 122, 50, 11.0f},   // 440 x 0.8 would be 352
      {0, 15, 100, 84, 0.8f, 58, 82, 27, 50, 4.2f},
      {10, 0, 240, 100, 0.8f, 69, 79, 134, 60, 5.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy << " at " << c.x << "," << c.y);
    SegmentLayout l = LayoutSegment(c.x, c.y, c.cx, c.cy, c.ratio);
    EXPECT_EQ(l.plotHeight, c.plotHeight);
    EXPECT_EQ(l.plotBottom, c.plotBottom);
    EXPECT_EQ(l.plotWidth, c.plotWidth);
    EXPECT_EQ(l.plotLeft, c.plotLeft);
    EXPECT_FLOAT_EQ(l.axisFontPoints, c.font);
  }
}

TEST(ChartLayout, ValuePixelY) {
  // The share of the plot height is cut to an integer and 2 more pixels are taken off: 364 - 130 -
  // 2 = 232. Zero therefore lies at 362, just above the axis, and the maximum at 101.
  EXPECT_EQ(ValuePixelY(50, 100, 364, 261), 232);
  EXPECT_EQ(ValuePixelY(100, 100, 364, 261), 101);
  EXPECT_EQ(ValuePixelY(0, 100, 364, 261), 362);
  EXPECT_EQ(ValuePixelY(1, 3, 364, 261), 364 - 87 - 2);
}

TEST(ChartLayout, BarGeometry) {
  // Bars share the slot after gaps of 4 are taken out: (122 - 3 x 4) / 4 = 27, and (35 - 4) / 2 =
  // 15. The label offsets fit half the slot plus 2 per series, as in 61 + 8 = 69.
  const struct {
    int plotLeft, plotWidth, slots, series;
    int slotWidth, firstX, barWidth, labelOffset;
  } kCases[] = {
      {50, 122, 1, 4, 122, 58, 27, 69},  // the dashboard's bar chart: bars at 58, 89, 120, 151
      {50, 122, 3, 2, 35, 66, 15, 21},
      {50, 500, 1, 2, 500, 58, 50, 254},  // bars are at most 50 wide
      {50, 122, 1, 0, 122, 58, 0, 61},    // no series: labels only
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, " << c.series << " series");
    BarLayout b = LayoutBars(c.plotLeft, c.plotWidth, 364, 373, c.slots, c.series);
    EXPECT_EQ(b.slotWidth, c.slotWidth);
    EXPECT_EQ(b.barBase, 361);
    EXPECT_EQ(b.firstX, c.firstX);
    EXPECT_EQ(b.barWidth, c.barWidth);
    EXPECT_EQ(b.labelOffset, c.labelOffset);
  }
  EXPECT_EQ(BarHeight(50, 100, 261), 130);
  EXPECT_EQ(BarHeight(100, 100, 261), 261);
}

TEST(ChartLayout, BarStripGradientAndWash) {
  // Each channel runs from |channel - 36| to the channel itself across the bar: for 200, 164 + 36
  // x 20 / 27 is cut to 190. The wash depends on the strip's index, not its fraction of the width:
  // strips 1 of 40 and 2 of 80 get different washes.
  const struct { int channel, k, width, out; } kCases[] = {
      {36, 1, 40, 160},   // gradient gives 0, washed with 37 %
      {36, 2, 80, 147},   // gradient gives 0, washed with 42 %
      {36, 1, 27, 161},   // gradient gives 1
      {0, 1, 27, 173},    // start is |0 - 36|, the gradient runs down to 0
      {200, 20, 27, 190}, // right half: gradient only
      {255, 25, 27, 252},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " strip " << c.k << " of " << c.width);
    EXPECT_EQ(BarStripChannel(c.channel, c.k, c.width), c.out);
  }
}

TEST(ChartLayout, LineStep) {
  // The step stays fractional. Cut to an integer it would be 0 here, and all 150 slots would fall
  // on one column.
  EXPECT_NEAR(LineStep(122, 150), 0.81333, 1e-5);
  EXPECT_DOUBLE_EQ(LineStep(128, 128), 1.0);
  // A capacity of 0 gives a step of 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(LineStep(122, 0), 0.0);
}

TEST(ChartLayout, PieSquare) {
  PieLayout p = LayoutPie(0, 0, 200, 300);
  EXPECT_EQ(p.side, 200);
  EXPECT_EQ(p.pie.left, 30);
  EXPECT_EQ(p.pie.top, 30);
  EXPECT_EQ(p.pie.right, 169);  // 200 x 0.7f is 139.99...
  EXPECT_EQ(p.pie.bottom, 169);
  EXPECT_EQ(p.scaledSide, 169);

  // A wide area takes its side from the height. The inset of 15 is added to the origin, giving 25
  // and 35, and 100 x 0.7 is cut to 69, giving 94 and 104.
  p = LayoutPie(10, 20, 300, 100);
  EXPECT_EQ(p.side, 100);
  EXPECT_EQ(p.pie.left, 25);
  EXPECT_EQ(p.pie.top, 35);
  EXPECT_EQ(p.pie.right, 94);
  EXPECT_EQ(p.pie.bottom, 104);
}

TEST(ChartLayout, PiePercentagesGdiTruncatesGdiPlusRounds) {
  // 12.5 % becomes 12 or 13, and 99.6 % becomes 99 or 100. A nonzero value with a share of 0.1 %
  // still shows 1, which is why the functions take the value besides the share.
  const struct { double share; int value, gdi, gdiPlus; } kCases[] = {
      {0.125, 125, 12, 13}, {0.001, 1, 1, 1}, {0.0, 0, 0, 0}, {0.45, 123, 45, 45},
      {0.3, 30, 30, 30},    {0.996, 996, 99, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "share " << c.share);
    EXPECT_EQ(PiePercentGdi(c.share, c.value), c.gdi);
    EXPECT_EQ(PiePercentGdiPlus(c.share, c.value), c.gdiPlus);
  }
}

TEST(ChartLayout, GridBarFractionReadsTheLeadingNumber) {
  // Parsing stops at the percent sign and the number is divided by 100. Shares above 100 % are not
  // capped, and text without a number, empty text and null all give 0.
  const struct { const wchar_t* text; double fraction; } kCases[] = {
      {L"12.50%", 0.125}, {L"150.00%", 1.5}, {L"1.01%", 0.0101}, {L"0.50%", 0.005},
      {L"n/a", 0.0},      {L"", 0.0},        {nullptr, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : L"(null)"));
    EXPECT_DOUBLE_EQ(GridBarFraction(c.text), c.fraction);
  }
}

}  // namespace
