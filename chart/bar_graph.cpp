/*
 * Draws a bar chart with one group of bars per slot and one bar per series, either through GDI or
 * through GDI+. Both Draw methods draw the axis labels, get the geometry from chartlayout and then
 * move a single x position to the right over groups and bars. Heights are scaled by m_nMaximum as
 * it stood before the bars, and the loop then replaces it with the largest value it met, so each
 * paint prepares the scale of the next. A change of size only sets a flag that asks for a full
 * redraw.
 */
#include "bar_graph.h"

#include <algorithm>
#include <cstdlib>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_layout.h"
#include "chart_object.h"
#include "crt_format.h"

namespace {

// Sixteen characters hold any 32-bit int: the longest, -2147483648, needs 11 and the terminator.
struct IntText {
  wchar_t text[16];
  int length;
  explicit IntText(int value) { length = int(CrtFormatW(text, 16, L"%d", value)); }
};

// Added on top of the bar gap after a group. With 20-pixel bars, two series and a start at 50, the
// bars begin at 50 and 74 and the next group at 106, 12 pixels after the last bar's edge.
constexpr int kSlotGap = 8;
constexpr int kBarGap = 4;

}  // namespace

CBarGraphObject::CBarGraphObject(int x, int y, int width, int height)
    : CSegmentGraphObject(x, y, width, height) {}

CBarGraphObject::~CBarGraphObject() = default;

void CBarGraphObject::SetSize(const SIZE& size) {
  CSegmentGraphObject::SetSize(size);
  m_bFullRedraw = TRUE;
}

// Reading the flag does not clear it, and neither Draw looks at it; the caller resets it through
// the setter.
BOOL CBarGraphObject::NeedsFullRedraw() { return m_bFullRedraw; }
void CBarGraphObject::SetNeedsFullRedraw(BOOL full) { m_bFullRedraw = full; }

void CBarGraphObject::Draw(CDC* pDC) {
  if (!pDC) return;
  DrawAxisLabels(pDC);
  HDC dc = pDC->GetSafeHdc();
  HFONT font = OwnerNormalFont();
  // Null when the owner has no font; then nothing was selected and nothing is put back. Both exits
  // below restore the old font, so a new return has to do the same.
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  if (m_nMaximum <= 0) {
    if (oldFont) SelectObject(dc, oldFont);
    return;
  }
  int n = int(m_slots.size());
  int s = int(m_series.size());
  chartlayout::BarLayout bars =
      chartlayout::LayoutBars(m_nPlotLeft, m_nPlotWidth, m_nPlotBottom, m_nHeight, n, s);
  int x = bars.firstX;
  int newMaximum = 0;
  for (int slot = 0; slot < n; ++slot) {
    const CString& label = m_slots[slot]->strLabel;
    SIZE ext = {0, 0};
    GetTextExtentPoint32W(dc, label, label.GetLength(), &ext);
    TextOutW(dc, x + bars.labelOffset, m_nPlotBottom + ext.cy, label, label.GetLength());
    for (CGraphSeries* series : m_series) {
      // Indexed without a check: each series must hold a value for each slot.
      int v = series->values[slot]->nValue;
      if (v <= 0) continue;  // takes no room
      newMaximum = std::max(newMaximum, v);
      int barTop = bars.barBase - chartlayout::BarHeight(v, m_nMaximum, m_nPlotHeight);
      IntText text(v);
      SIZE t = {0, 0};
      GetTextExtentPoint32W(dc, text.text, text.length, &t);
      // Centres the number over its bar: 12 pixels of text on a 20-pixel bar start at x + 4. Wider
      // text starts at the bar's left edge and runs out to the right.
      int textLeft = t.cx >= bars.barWidth ? x : x + (bars.barWidth - t.cx) / 2;
      TextOutW(dc, textLeft, barTop - t.cy, text.text, text.length);
      HRGN bar = CreateRoundRectRgn(x, barTop, x + bars.barWidth, bars.barBase, 2, 2);
      HBRUSH body = CreateSolidBrush(series->colour);
      HBRUSH edge = CreateSolidBrush(DarkerColorRef(series->colour, 30));
      FillRgn(dc, bar, body);
      FrameRgn(dc, bar, edge, 1, 1);
      // Neither the brushes nor the region were selected into the DC, so they can go at once.
      // Keeping them would use up GDI handles with each bar painted.
      DeleteObject(edge);
      DeleteObject(body);
      DeleteObject(bar);
      x += bars.barWidth + kBarGap;
    }
    x += kSlotGap;
  }
  // The next paint scales against the largest value drawn, so a drop shows one paint late.
  m_nMaximum = newMaximum;
  if (oldFont) SelectObject(dc, oldFont);
}

void CBarGraphObject::Draw(Gdiplus::Graphics* g) {
  if (!g) return;
  DrawAxisLabels(g);
  if (m_nMaximum <= 0) return;
  Gdiplus::StringFormat format;
  // A twentieth of the height, at most 11 points: a height of 160 gives 8, one of 300 is capped.
  // Without a font the bars are still drawn, only the text is left out.
  Gdiplus::Font* font = MakeTahomaFont(float(std::min(m_nHeight / 20, 11)),
                                       Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
  int n = int(m_slots.size());
  int s = int(m_series.size());
  chartlayout::BarLayout bars =
      chartlayout::LayoutBars(m_nPlotLeft, m_nPlotWidth, m_nPlotBottom, m_nHeight, n, s);
  Gdiplus::SolidBrush textBrush{Gdiplus::Color(m_textColor)};
  int x = bars.firstX;
  int newMaximum = 0;
  for (int slot = 0; slot < n; ++slot) {
    const CString& label = m_slots[slot]->strLabel;
    if (font) {
      Gdiplus::RectF box;
      g->MeasureString(label, label.GetLength(), font, Gdiplus::PointF(0, 0), &format, &box);
      Gdiplus::RectF target(float(x + bars.labelOffset), m_nPlotBottom + box.Height, box.Width,
                            box.Height);
      g->DrawString(label, label.GetLength(), font, target, &format, &textBrush);
    }
    for (CGraphSeries* series : m_series) {
      int v = series->values[slot]->nValue;
      // Skips the advance of x too: with values 0 and 5, the second series is drawn where the
      // first would have been.
      if (v <= 0) continue;
      newMaximum = std::max(newMaximum, v);
      int barTop = bars.barBase - chartlayout::BarHeight(v, m_nMaximum, m_nPlotHeight);
      int barHeight = bars.barBase - barTop;
      if (font) {
        IntText text(v);
        Gdiplus::RectF box;
        g->MeasureString(text.text, text.length, font, Gdiplus::PointF(0, 0), &format, &box);
        int w = int(box.Width);
        int textLeft = w < bars.barWidth ? x + (bars.barWidth - w) / 2 : x;
        Gdiplus::RectF target(float(textLeft), barTop - box.Height, box.Width, box.Height);
        g->DrawString(text.text, text.length, font, target, &format, &textBrush);
      }
      int r = GetRValue(series->colour), gr = GetGValue(series->colour), b = GetBValue(series->colour);
      // Shifts each channel by 50 and mirrors it at zero: 200 becomes 150, but 0 becomes 50, so
      // very dark channels get lighter. The result always fits a byte.
      Gdiplus::Pen outline(Gdiplus::Color(255, BYTE(std::abs(r - 50)), BYTE(std::abs(gr - 50)),
                                          BYTE(std::abs(b - 50))),
                           2.0f);
      g->DrawRectangle(&outline, x, barTop, bars.barWidth, barHeight);
      // Fills the bar with one-pixel columns, each with its own shade; a width of 20 gives 18
      // columns, from x + 1 to x + 18. They come after the outline and cover what reaches inside.
      for (int k = 1; k <= bars.barWidth - 2; ++k) {
        Gdiplus::SolidBrush strip{Gdiplus::Color(
            255, BYTE(chartlayout::BarStripChannel(r, k, bars.barWidth)),
            BYTE(chartlayout::BarStripChannel(gr, k, bars.barWidth)),
            BYTE(chartlayout::BarStripChannel(b, k, bars.barWidth)))};
        g->FillRectangle(&strip, x + k, barTop, 1, barHeight);
      }
      x += bars.barWidth + kBarGap;
    }
    x += kSlotGap;
  }
  // If no value was above zero this stores 0, and later calls stop after the axis labels until the
  // maximum is raised outside this loop.
  m_nMaximum = newMaximum;
  // This method owns the font; the early returns come before it is made, so a new return after
  // that point must delete it.
  delete font;
}
