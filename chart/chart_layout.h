// Layout arithmetic of the chart control. Single-precision constants are used in double
// products truncated toward zero; the pixel values that come out are the ones the pictures
// are drawn at, so a product computed another way would land a pixel off.
#pragma once

#include <windows.h>

namespace chartlayout {

// The title band takes the top 0.15f of a chart window; the graph gets the rest.
constexpr double kTitleShare = 0.15f;
constexpr double kGraphShare = 1.0 - kTitleShare;  // 0.8499999940395355
// The plot takes 0.7f of a segment graph's height and ends 0.1 + 0.7f below its top.
constexpr double kPlotHeightShare = 0.7f;
constexpr double kPlotBottomShare = 0.1 + 0.7f;
constexpr double kTopMarginShare = 0.05f;
constexpr int kPlotLeftMargin = 50;
// A chart window lays itself out as if it were at least this big.
constexpr int kMinChartSide = 100;

inline int Trunc(double v) { return int(v); }

// Graph area of a chart window with the given client size (after the minimum size is applied).
struct GraphPlacement {
  int x, y, cx, cy;
};
GraphPlacement PlaceGraph(int clientWidth, int clientHeight);

// Plot rectangle of a segment graph at (x, y) sized (cx, cy).
struct SegmentLayout {
  int plotHeight;
  int plotBottom;
  int plotWidth;
  int plotLeft;
  float axisFontPoints;
};
SegmentLayout LayoutSegment(int x, int y, int cx, int cy, float plotRatio);

// y of a value in a plot; the quotient is taken in floating point.
int ValuePixelY(int value, int graphMaximum, int plotBottom, int plotHeight);

// Geometry of a bar graph's slots and bars.
struct BarLayout {
  int slotWidth;
  int barBase;
  int firstX;
  int barWidth;
  int labelOffset;
};
BarLayout LayoutBars(int plotLeft, int plotWidth, int plotBottom, int height, int slots,
                     int series);
int BarHeight(int value, int graphMaximum, int plotHeight);

// Colour channel of strip k (1 .. barWidth - 2) of a GDI+ bar: a gradient from the channel
// darkened by 36 to the channel itself, the left half washed towards white.
int BarStripChannel(int channel, int k, int barWidth);

// Horizontal distance between two slots of a line graph.
double LineStep(int plotWidth, unsigned capacity);

// Pie square and its legend column.
struct PieLayout {
  int side;
  RECT pie;
  int scaledSide;
};
PieLayout LayoutPie(int x, int y, int cx, int cy);
// Legend percentages: the GDI legend truncates, the GDI+ legend rounds; a non-zero value
// never shows 0 %.
int PiePercentGdi(double share, int value);
int PiePercentGdiPlus(double share, int value);

// Leading decimal number of a cell text divided by 100 (12.50% gives 0.125).
double GridBarFraction(const wchar_t* text);

}  // namespace chartlayout
