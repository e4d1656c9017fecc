/*
 * Turns window sizes, values and counts into the pixel numbers that charts are drawn with. The
 * functions share no state, so the same input gives the same picture in GDI and GDI+. Slot, series
 * and capacity counts may be 0; graphMaximum and barWidth are divisors and must not be.
 */
#include "chart_layout.h"

#include <algorithm>
#include <cstdlib>

namespace chartlayout {

GraphPlacement PlaceGraph(int clientWidth, int clientHeight) {
  GraphPlacement p;
  p.x = 0;
  p.y = Trunc(clientHeight * kTitleShare);
  p.cx = clientWidth;
  // A height of 200 gives 169, not 170, because kGraphShare is slightly below 0.85.
  p.cy = Trunc(clientHeight * kGraphShare);
  return p;
}

SegmentLayout LayoutSegment(int x, int y, int cx, int cy, float plotRatio) {
  SegmentLayout l;
  l.plotHeight = Trunc(cy * kPlotHeightShare);
  l.plotBottom = y + Trunc(cy * kPlotBottomShare);
  l.plotWidth = Trunc((plotRatio - 0.03) * cx - kPlotLeftMargin);
  l.plotLeft = x + kPlotLeftMargin;
  l.axisFontPoints = float(std::min(cy / 20.0, 11.0));
  return l;
}

int ValuePixelY(int value, int graphMaximum, int plotBottom, int plotHeight) {
  // Value 50 of 200 in a plot 100 high ending at 300 gives 300 - 25 - 2 = 273.
  return plotBottom - Trunc(double(value) / graphMaximum * plotHeight) - 2;
}

BarLayout LayoutBars(int plotLeft, int plotWidth, int plotBottom, int height, int slots,
                     int series) {
  BarLayout b{};
  // Neighbouring slots are 8 apart: 424 pixels with 4 slots leave 400, so 100 each.
  if (slots > 0) b.slotWidth = Trunc(double(plotWidth - (8 * slots - 8)) / slots);
  b.barBase = plotBottom - Trunc(height * 0.01);
  b.firstX = plotLeft + (slots > 1 ? 16 : 8);
  // Without series there are no bars; the slot labels still need their offset.
  if (series > 0) b.barWidth = std::min(Trunc(double(b.slotWidth - (4 * series - 4)) / series), 50);
  b.labelOffset = (b.slotWidth + 4 * series) / 2;
  return b;
}

int BarHeight(int value, int graphMaximum, int plotHeight) {
  return Trunc(double(value) / graphMaximum * plotHeight);
}

int BarStripChannel(int channel, int k, int barWidth) {
  // The absolute value keeps the start from going negative. Channel 200, strip 5 of width 20:
  // start 164, gradient 173, then p = 57 lifts it to 208.
  int start = std::abs(channel - 36);
  int c = start + k * (channel - start) / barWidth;
  if (k < barWidth / 2) {
    int p = std::min(37 + 5 * (k - 1), 100);
    c = (25500 - (255 - c) * p) / 100;
  }
  return c;
}

double LineStep(int plotWidth, unsigned capacity) {
  return capacity ? double(plotWidth) / capacity : 0.0;
}

PieLayout LayoutPie(int x, int y, int cx, int cy) {
  PieLayout p;
  p.side = std::min(cx, cy);
  p.pie.left = x + Trunc(p.side * kTitleShare);
  p.pie.top = y + Trunc(p.side * kTitleShare);
  p.pie.right = p.pie.left + Trunc(p.side * kPlotHeightShare);
  p.pie.bottom = p.pie.top + Trunc(p.side * kPlotHeightShare);
  p.scaledSide = Trunc(p.side * kGraphShare);
  return p;
}

int PiePercentGdi(double share, int value) {
  int p = Trunc(share * 100);
  return (p == 0 && value != 0) ? 1 : p;
}

int PiePercentGdiPlus(double share, int value) {
  // A share of 0.126 gives 13 here and 12 in PiePercentGdi.
  int p = Trunc(share * 100 + 0.5);
  return (p == 0 && value != 0) ? 1 : p;
}

double GridBarFraction(const wchar_t* text) {
  return text ? _wtof(text) / 100.0 : 0.0;
}

}  // namespace chartlayout
