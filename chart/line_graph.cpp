/*
 * Draws each series as a polyline over the plot, with one Draw for GDI and one for GDI+. Both take
 * the same path: Prepare sets the step and the first slot, Corners turns values into corner points
 * for a callback, and Finish records how far the picture has got. In draw mode 1 a paint resumes
 * at the slot where the last one ended; other modes start at slot 0. Pixel y values stay in the
 * nodes between paints while m_bPixelCacheValid is set, and the base class clears that flag when
 * the layout changes or the maximum rises.
 */
#include "line_graph.h"

#include <algorithm>
#include <new>

#include "chart_color.h"
#include "chart_layout.h"
#include "chart_object.h"

namespace {

constexpr COLORREF kGridColour = 0xC8C8C8;
constexpr Gdiplus::ARGB kGridArgb = 0xFFC8C8C8;

}  // namespace

CLineGraphObject::CLineGraphObject(int x, int y, int width, int height)
    : CSegmentGraphObject(x, y, width, height) {
  ReservePoints(m_nCapacity);
}

CLineGraphObject::~CLineGraphObject() { delete[] m_pPoints; }

// The old points are lost. If the allocation fails the capacity becomes 0, so the GDI+ Draw finds
// n above it and tries again at the next paint.
void CLineGraphObject::ReservePoints(UINT count) {
  delete[] m_pPoints;
  m_pPoints = new (std::nothrow) Gdiplus::PointF[count];
  m_nPointCapacity = m_pPoints ? count : 0;
}

void CLineGraphObject::SetCapacity(UINT capacity) {
  m_nCapacity = capacity;
  ReservePoints(capacity);
}

// False means nothing can be drawn: no positive value, fewer than two slots for a line, or a
// capacity of 0 that would divide by zero. Mode 1 starts at the last slot already drawn, not the
// one after it, so the new segment joins the old curve.
bool CLineGraphObject::Prepare(Span& span) {
  if (m_nMaximum <= 0 || m_slots.size() < 2 || m_nCapacity == 0) return false;
  span.step = double(m_nPlotWidth) / m_nCapacity;
  span.first = m_nDrawMode == 1 ? std::min<UINT>(m_nDrawnSlot, UINT(m_slots.size()) - 1) : 0;
  return true;
}

// Mode 1 fills from the left edge; other modes align the newest slot to the right. With a plot 300
// wide and capacity 100 the step is 3, so 40 slots in the right-aligned case start at offset 300 -
// 120 = 180 and end at 297.
int CLineGraphObject::SlotX(const Span& span, UINT i) const {
  if (m_nDrawMode == 1) return int(i * span.step + m_nPlotLeft);
  double n = double(m_slots.size());
  return m_nPlotLeft + int(m_nPlotWidth - n * span.step + i * span.step);
}

int CLineGraphObject::ValueY(ValueNode* node, bool cacheValid) {
  if (cacheValid) {
    // A value appended since the last full redraw and never set is still 0.
    if (node->nPixelY == 0) node->nPixelY = m_nPlotBottom - 2;
    return node->nPixelY;
  }
  node->nPixelY = chartlayout::ValuePixelY(node->nValue, m_nMaximum, m_nPlotBottom, m_nPlotHeight);
  return node->nPixelY;
}

template <typename Sink>
void CLineGraphObject::Corners(CGraphSeries& series, const Span& span, bool cacheValid,
                               Sink sink) {
  UINT n = UINT(m_slots.size());
  // Curve x advances in single precision from the first slot drawn.
  float fx = float(span.first * span.step);
  auto curveX = [&](float at) {
    return m_nDrawMode == 1 ? m_nPlotLeft + int(at) : 0;
  };
  int lastX = m_nDrawMode == 1 ? curveX(fx) : SlotX(span, span.first);
  int lastY = ValueY(series.values[span.first], cacheValid);
  sink(lastX, lastY);
  int previousX = lastX;
  // For y values 10, 10, 10, 5 the sink gets slot 0, then slot 2 to end the flat run, then slot 3.
  // A slot gives at most one point, so n points are enough for a series.
  for (UINT i = span.first + 1; i < n; ++i) {
    fx = float(fx + span.step);
    int x = m_nDrawMode == 1 ? curveX(fx) : SlotX(span, i);
    int y = ValueY(series.values[i], cacheValid);
    if (y != lastY || i == n - 1) {
      // Close a flat run first, so equal neighbours become one horizontal segment.
      if (previousX != lastX) sink(previousX, lastY);
      sink(x, y);
      lastX = x;
      lastY = y;
    }
    previousX = x;
  }
}

void CLineGraphObject::Finish() {
  m_bPixelCacheValid = TRUE;
  // NeedsFullRedraw reads 0 as a full redraw, so modes other than 1 ask for one at every paint.
  m_nDrawnSlot = m_nDrawMode == 1 ? UINT(m_slots.size()) - 1 : 0;
}

void CLineGraphObject::Draw(CDC* pDC) {
  Span span;
  if (!pDC || !Prepare(span)) return;
  DrawAxisLabels(pDC);
  HDC dc = pDC->GetSafeHdc();
  HFONT font = OwnerNormalFont();
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  HPEN dotted = CreatePen(PS_DOT, 0, kGridColour);
  HGDIOBJ oldPen = SelectObject(dc, dotted);

  UINT n = UINT(m_slots.size());
  int labelY = int(m_nPlotBottom + m_nHeight * 0.01);
  for (UINT i = span.first; i < n; ++i) {
    const SlotNode* slot = m_slots[i];
    int x = SlotX(span, i);
    if (!slot->strLabel.IsEmpty()) TextOutW(dc, x, labelY, slot->strLabel, slot->strLabel.GetLength());
    if (slot->bShowLabel) {
      MoveToEx(dc, x, m_nPlotBottom, nullptr);
      LineTo(dc, x, m_nPlotBottom - m_nPlotHeight);
    }
  }

  bool cacheValid = m_bPixelCacheValid != FALSE;
  for (CGraphSeries* series : m_series) {
    if (series->nMaximum <= 0) continue;
    HPEN pen = CreatePen(PS_SOLID, 2, series->colour);
    SelectObject(dc, pen);
    bool first = true;
    Corners(*series, span, cacheValid, [&](int x, int y) {
      if (first)
        MoveToEx(dc, x, y, nullptr);
      else
        LineTo(dc, x, y);
      first = false;
    });
    // A pen still selected into a DC must not be deleted, so the dotted one takes its place first.
    SelectObject(dc, dotted);
    DeleteObject(pen);
  }
  SelectObject(dc, oldPen);
  DeleteObject(dotted);
  if (oldFont) SelectObject(dc, oldFont);
  Finish();
}

void CLineGraphObject::Draw(Gdiplus::Graphics* g) {
  Span span;
  if (!g || !Prepare(span)) return;
  DrawAxisLabels(g);
  // The last paint left this shared pen solid, 2 wide and in a series colour, so colour, width and
  // dash are all set again for the grid.
  m_pAxisPen->SetColor(Gdiplus::Color(kGridArgb));
  m_pAxisPen->SetWidth(1.0f);
  m_pAxisPen->SetDashStyle(Gdiplus::DashStyleDash);

  UINT n = UINT(m_slots.size());
  float labelY = float(m_nPlotBottom + m_nHeight * 0.01);
  for (UINT i = span.first; i < n; ++i) {
    const SlotNode* slot = m_slots[i];
    int x = SlotX(span, i);
    if (!slot->strLabel.IsEmpty() && m_pAxisFont)
      g->DrawString(slot->strLabel, slot->strLabel.GetLength(), m_pAxisFont,
                    Gdiplus::PointF(float(x), labelY), m_pTextBrush);
    if (slot->bShowLabel)
      g->DrawLine(m_pAxisPen, x, m_nPlotBottom, x, m_nPlotBottom - m_nPlotHeight);
  }

  m_pAxisPen->SetDashStyle(Gdiplus::DashStyleSolid);
  m_pAxisPen->SetWidth(2.0f);
  // When right-aligned slots outnumber the capacity, the oldest get an x left of the plot; the
  // clip cuts them off.
  g->SetClip(Gdiplus::Rect(m_nPlotLeft, m_nPlotBottom - m_nPlotHeight, m_nPlotWidth, m_nPlotHeight));
  // The buffer follows the slots held when a lowered capacity left more slots than points.
  if (n > m_nPointCapacity) ReservePoints(n);
  bool cacheValid = m_bPixelCacheValid != FALSE;
  for (CGraphSeries* series : m_series) {
    if (series->nMaximum <= 0) continue;
    if (!m_pPoints) {
      // Without the buffer no curve is drawn, but the cached y still follow the scale.
      Corners(*series, span, cacheValid, [](int, int) {});
      continue;
    }
    m_pAxisPen->SetColor(Gdiplus::Color(ColorRefToArgb(series->colour)));
    UINT count = 0;
    Corners(*series, span, cacheValid, [&](int x, int y) {
      if (count < m_nPointCapacity) m_pPoints[count++] = Gdiplus::PointF(float(x), float(y));
    });
    // A polyline needs two points; a mode 1 paint with no new slot yields just one.
    if (count >= 2) g->DrawLines(m_pAxisPen, m_pPoints, INT(count));
  }
  g->ResetClip();
  Finish();
}
