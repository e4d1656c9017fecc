/*
 * Holds the slots and series of a segment graph and draws what surrounds the curve: axis labels,
 * legend and unit text. Value i of every series belongs to slot i, so adding, shifting, trimming
 * and removing change all the queues together. Each series keeps its own maximum and m_nMaximum
 * holds the largest, which sets the vertical scale. A change that moves existing points clears
 * m_bPixelCacheValid and sets m_nDrawnSlot to 0, which makes the next paint a full one.
 */
#include "segment_graph.h"

#include <algorithm>
#include <new>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_layout.h"
#include "chart_object.h"
#include "crt_format.h"

namespace {

// Measures the legend rows: every letter and digit once.
const wchar_t kLegendSample[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
constexpr int kLegendSampleLength = 62;
constexpr COLORREF kLegendFill = 0xFEFEFE;

CString FormatInt(int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters and a terminator.
  wchar_t text[16];
  CrtFormatW(text, 16, L"%d", value);
  return CString(text);
}

SIZE TextExtent(HDC dc, LPCTSTR text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  return size;
}

}  // namespace

CSegmentGraphObject::CSegmentGraphObject(int x, int y, int width, int height)
    : CGraphObjectBase(x, y, width, height) {
  m_pTextBrush = new Gdiplus::SolidBrush(Gdiplus::Color(m_textColor));
  m_pAxisPen = new Gdiplus::Pen(Gdiplus::Color(0xFF000000), 1.0f);
  SIZE size = {width, height};
  // The call is qualified because a derived class's override can't run while the base is being
  // built. It also computes the layout and makes the axis font.
  CSegmentGraphObject::SetSize(size);
}

CSegmentGraphObject::~CSegmentGraphObject() {
  RemoveAll();
  delete m_pAxisFont;
  delete m_pTextBrush;
  delete m_pAxisPen;
}

// A new value has pixel y 0, which the line graph reads as not placed yet and draws near the
// baseline. Null means the pool is out of memory.
ValueNode* CSegmentGraphObject::NewValue() {
  void* memory = ValueNodePool().Alloc();
  return memory ? new (memory) ValueNode{0, 0} : nullptr;
}

void CSegmentGraphObject::FreeValue(ValueNode* value) {
  ValueNodePool().Free(value);
}

void CSegmentGraphObject::FreeSlot(SlotNode* slot) {
  // The label string must be destroyed before the pool writes its link over the node.
  slot->~SlotNode();
  SlotNodePool().Free(slot);
}

// Scans all values; the result is 0 when there are none or none is positive.
int CSegmentGraphObject::SeriesMaximum(const CGraphSeries& series) {
  int maximum = 0;
  for (const ValueNode* v : series.values) maximum = std::max(maximum, v->nValue);
  return maximum;
}

// Returns the new slot's index, or -1 when memory runs out. At capacity the oldest slot is reused
// and the index stays the same: a full graph of 100 slots returns 99 each time.
int CSegmentGraphObject::AddPoint(LPCTSTR label, BOOL showLabel) {
  if (m_slots.size() >= m_nCapacity) {
    ShiftPoints(label, showLabel);
    return int(m_slots.size()) - 1;
  }
  void* memory = SlotNodePool().Alloc();
  if (!memory) return -1;
  // Every series gets its value or none does: value i of each series stays with slot i.
  size_t served = 0;
  for (; served < m_series.size(); ++served) {
    ValueNode* value = NewValue();
    if (!value) break;
    m_series[served]->values.push_back(value);
  }
  if (served < m_series.size()) {
    // Takes back the value just added to each series already served, so the queues are as long as
    // before the call.
    while (served > 0) {
      CGraphSeries* series = m_series[--served];
      FreeValue(series->values.back());
      series->values.pop_back();
    }
    // No SlotNode has been built in this memory yet, so it goes back without a destructor call.
    SlotNodePool().Free(memory);
    return -1;
  }
  m_slots.push_back(new (memory) SlotNode{showLabel, CString(label)});
  return int(m_slots.size()) - 1;
}

// Moves the oldest slot and its values to the back as the newest, so a full graph takes samples
// without asking the pools for nodes. With fewer than two slots nothing changes.
void CSegmentGraphObject::ShiftPoints(LPCTSTR label, BOOL showLabel) {
  if (m_slots.size() < 2) return;
  SlotNode* slot = m_slots.front();
  m_slots.pop_front();
  slot->bShowLabel = showLabel;
  slot->strLabel = label;
  m_slots.push_back(slot);

  m_nMaximum = 0;
  for (CGraphSeries* series : m_series) {
    if (!series->values.empty()) {
      ValueNode* value = series->values.front();
      series->values.pop_front();
      // The rescan runs only when the dropped value was the peak. It must come after pop_front, or
      // the old peak would be counted again, and before the node is cleared.
      if (value->nValue == series->nMaximum) series->nMaximum = SeriesMaximum(*series);
      *value = ValueNode{0, 0};
      series->values.push_back(value);
    }
    m_nMaximum = std::max(m_nMaximum, series->nMaximum);
  }
  // Every remaining slot has moved by one index and the scale may have dropped, so neither the
  // cached y nor the picture can be kept.
  m_bPixelCacheValid = FALSE;
  m_nDrawnSlot = 0;
}

int CSegmentGraphObject::AddSeries(CString name, COLORREF colour) {
  CGraphSeries* series = new (std::nothrow) CGraphSeries;
  if (!series) return -1;
  series->strName = name;
  series->colour = colour;
  series->nMaximum = 0;
  // A series added late gets a zero for every slot that already exists, which keeps value i with
  // slot i.
  for (size_t i = 0; i < m_slots.size(); ++i) {
    ValueNode* value = NewValue();
    if (!value) {
      // A series short of values would pair them with the wrong slots.
      for (ValueNode* taken : series->values) FreeValue(taken);
      delete series;
      return -1;
    }
    series->values.push_back(value);
  }
  m_series.push_back(series);
  return int(m_series.size()) - 1;
}

// Indexes out of range are ignored. The maxima only rise here: overwriting a peak of 80 with 20
// leaves the scale at 80.
void CSegmentGraphObject::SetValue(int series, UINT slot, int value) {
  if (series < 0 || size_t(series) >= m_series.size() || slot >= m_slots.size()) return;
  CGraphSeries* s = m_series[series];
  ValueNode* node = s->values[slot];
  node->nValue = value;
  if (value > s->nMaximum) s->nMaximum = value;
  // A new overall peak rescales every point, so all cached y values are dropped. Otherwise only
  // this node's y is refreshed, and only if the cache is in use; when it isn't, the next paint
  // computes them all.
  if (value > m_nMaximum) {
    m_nMaximum = value;
    m_bPixelCacheValid = FALSE;
    m_nDrawnSlot = 0;
  } else if (m_bPixelCacheValid && m_nMaximum > 0) {
    node->nPixelY = chartlayout::ValuePixelY(value, m_nMaximum, m_nPlotBottom, m_nPlotHeight);
  }
}

// Drops the kTrimSlots oldest slots in one go. It acts only when there are more than that, so at
// least one slot is left.
void CSegmentGraphObject::TrimHistory() {
  if (m_slots.size() <= kTrimSlots) return;
  for (UINT i = 0; i < kTrimSlots; ++i) {
    FreeSlot(m_slots.front());
    m_slots.pop_front();
  }
  m_nMaximum = 0;
  for (CGraphSeries* series : m_series) {
    for (UINT i = 0; i < kTrimSlots && !series->values.empty(); ++i) {
      FreeValue(series->values.front());
      series->values.pop_front();
    }
    // A maximum of 0 means the series has no positive value, so it needs no scan.
    if (series->nMaximum > 0) series->nMaximum = SeriesMaximum(*series);
    m_nMaximum = std::max(m_nMaximum, series->nMaximum);
  }
  m_bPixelCacheValid = FALSE;
  m_nDrawnSlot = 0;
}

// Later slots move down by one, so indexes a caller holds beyond this one no longer match.
void CSegmentGraphObject::RemovePoint(UINT index) {
  if (index >= m_slots.size()) return;
  for (CGraphSeries* series : m_series) {
    ValueNode* value = series->values[index];
    series->values.erase(series->values.begin() + index);
    // Compared before FreeValue, because the pool overwrites the start of the node. The rescan
    // then sees the queue without it.
    bool wasMaximum = value->nValue == series->nMaximum;
    FreeValue(value);
    if (wasMaximum) series->nMaximum = SeriesMaximum(*series);
  }
  FreeSlot(m_slots[index]);
  m_slots.erase(m_slots.begin() + index);
  m_nDrawnSlot = 0;
  m_bPixelCacheValid = FALSE;
  m_nMaximum = 0;
  for (CGraphSeries* series : m_series) m_nMaximum = std::max(m_nMaximum, series->nMaximum);
}

// Empties the graph but keeps the series with their names and colours; RemoveAll deletes those
// too. The cache flag is left alone: with the maximum at 0, the first positive SetValue clears it.
void CSegmentGraphObject::ClearAll() {
  for (SlotNode* slot : m_slots) FreeSlot(slot);
  m_slots.clear();
  for (CGraphSeries* series : m_series) {
    for (ValueNode* value : series->values) FreeValue(value);
    series->values.clear();
    series->nMaximum = 0;
  }
  m_nDrawnSlot = 0;
  m_nMaximum = 0;
}

void CSegmentGraphObject::RemoveAll() {
  for (SlotNode* slot : m_slots) FreeSlot(slot);
  m_slots.clear();
  for (CGraphSeries* series : m_series) {
    // The values return to the pool before the series that lists them is deleted.
    for (ValueNode* value : series->values) FreeValue(value);
    delete series;
  }
  m_series.clear();
  m_nDrawnSlot = 0;
  m_nMaximum = 0;
}

UINT CSegmentGraphObject::GetSlotCount() { return UINT(m_slots.size()); }

void CSegmentGraphObject::SetSize(const SIZE& size) {
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  RecalcLayout();
}

void CSegmentGraphObject::RecalcLayout() {
  chartlayout::SegmentLayout l =
      chartlayout::LayoutSegment(m_nX, m_nY, m_nWidth, m_nHeight, m_fPlotRatio);
  m_nPlotHeight = l.plotHeight;
  m_nPlotBottom = l.plotBottom;
  m_nPlotWidth = l.plotWidth;
  m_nPlotLeft = l.plotLeft;
  // Cached y values were computed from the old plot bottom and height.
  m_bPixelCacheValid = FALSE;
  m_nDrawnSlot = 0;
  delete m_pAxisFont;
  m_pAxisFont = MakeTahomaFont(l.axisFontPoints, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
}

// Slots already held are kept when the capacity drops; from then on AddPoint shifts instead of
// adding.
void CSegmentGraphObject::SetCapacity(UINT capacity) { m_nCapacity = capacity; }
void CSegmentGraphObject::SetDrawMode(int mode) { m_nDrawMode = mode; }
BOOL CSegmentGraphObject::NeedsFullRedraw() { return m_nDrawnSlot == 0; }
void CSegmentGraphObject::SetUnitText(LPCTSTR text) { m_strUnitText = text; }

HFONT CSegmentGraphObject::OwnerNormalFont() const {
  if (!m_pOwner || !m_pOwner->m_pNormalFont) return nullptr;
  return HFONT(m_pOwner->m_pNormalFont->GetSafeHandle());
}

// Labels end at the plot's left edge, so each starts its own width further left. The top and
// middle ones are centred on their heights, and the zero rests on the baseline.
void CSegmentGraphObject::DrawAxisLabels(CDC* pDC) {
  if (!pDC || m_nMaximum <= 0) return;
  HDC dc = pDC->GetSafeHdc();
  HFONT font = OwnerNormalFont();
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);

  CString top = FormatInt(m_nMaximum);
  SIZE ext = TextExtent(dc, top);
  TextOutW(dc, m_nPlotLeft - ext.cx, m_nPlotBottom - m_nPlotHeight - ext.cy / 2, top,
           top.GetLength());
  // A maximum of 1 would give int(0.5) = 0 and show the zero twice; a maximum of 7 shows 3.
  if (m_nMaximum > 1) {
    CString middle = FormatInt(int(m_nMaximum * 0.5));
    ext = TextExtent(dc, middle);
    // With bottom 210, plot height 200 and text height 16, the top is 210 - 108 = 102, which
    // centres the text on 110, halfway up the plot.
    TextOutW(dc, m_nPlotLeft - ext.cx, m_nPlotBottom - (m_nPlotHeight + ext.cy) / 2, middle,
             middle.GetLength());
  }
  ext = TextExtent(dc, L"0");
  TextOutW(dc, m_nPlotLeft - ext.cx, m_nPlotBottom - ext.cy, L"0", 1);
  if (oldFont) SelectObject(dc, oldFont);
}

void CSegmentGraphObject::DrawAxisLabels(Gdiplus::Graphics* g) {
  if (!g || m_nMaximum <= 0 || !m_pAxisFont) return;
  m_pTextBrush->SetColor(Gdiplus::Color(m_textColor));
  Gdiplus::StringFormat format;
  // Places text by the same rules as the GDI version, but in fractional pixels; bottom takes
  // precedence over middle.
  auto label = [&](const CString& text, bool middle, bool bottom) {
    Gdiplus::RectF box;
    g->MeasureString(text, text.GetLength(), m_pAxisFont, Gdiplus::PointF(0, 0), &format, &box);
    float top = bottom   ? m_nPlotBottom - box.Height
                : middle ? m_nPlotBottom - (m_nPlotHeight + box.Height) / 2
                         : m_nPlotBottom - m_nPlotHeight - box.Height / 2;
    Gdiplus::RectF target(m_nPlotLeft - box.Width, top, box.Width, box.Height);
    g->DrawString(text, text.GetLength(), m_pAxisFont, target, &format, m_pTextBrush);
  };
  label(FormatInt(m_nMaximum), false, false);
  if (m_nMaximum > 1) label(FormatInt(int(m_nMaximum * 0.5)), true, false);
  label(CString(L"0"), false, true);
}

void CSegmentGraphObject::DrawLegend(CDC* pDC, BOOL refresh) {
  if (!pDC) return;
  HDC dc = pDC->GetSafeHdc();
  HFONT font = OwnerNormalFont();
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SIZE sample = TextExtent(dc, kLegendSample);
  // Names are not measured one by one: the box width is the character count times this average, so
  // it is an estimate.
  double averageChar = sample.cx / double(kLegendSampleLength);
  int rowHeight = sample.cy;
  int n = int(m_series.size());

  int topMargin = (m_nHeight - n * rowHeight) / 3;
  if (topMargin <= 0) topMargin = 5;
  int boxLeft = m_nX + int(m_nWidth * double(m_fPlotRatio));
  int boxTop = m_nY + topMargin;
  int boxHeight = n * rowHeight + 10;
  // The box, rows plus 10 pixels of padding, is cut off at the plot's bottom edge.
  if (boxTop + boxHeight > m_nPlotBottom) boxHeight = m_nPlotBottom - boxTop;
  int boxWidth = 0;
  for (const CGraphSeries* s : m_series)
    boxWidth = std::max(boxWidth, int(s->strName.GetLength() * averageChar));
  // The legend gets the width right of the plot share, less 10. At width 400 and ratio 0.75 that
  // is 90, so a name estimated at 96 is held to 90.
  double room = m_nWidth * (1 - double(m_fPlotRatio)) - 10;
  if (room < boxWidth) boxWidth = int(m_nWidth * (1 - double(m_fPlotRatio))) - 10;

  CQvChartPaintManager* pm = m_pOwner ? m_pOwner->m_pPaintManager : nullptr;
  if (pm) {
    pm->DrawLegendBox(pDC, boxLeft, boxTop, boxWidth, boxHeight, kLegendFill);
    int rowTop = boxTop;
    for (const CGraphSeries* s : m_series) {
      // Rows that would start below the plot are left out.
      if (rowTop > m_nPlotBottom) break;
      pm->DrawLegendItem(pDC, boxLeft + 5, rowTop + 5, boxWidth - 10, rowHeight, s->strName,
                         s->colour, refresh);
      rowTop += rowHeight;
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

void CSegmentGraphObject::DrawLegend(Gdiplus::Graphics* g) {
  if (!g) return;
  // Height 120 gives a font of 8 pixels; from 150 up it stays at 10.
  float fontSize = float(std::min(m_nHeight / 15.0, 10.0));
  Gdiplus::Font* font = MakeTahomaFont(fontSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  if (!font) return;
  Gdiplus::RectF box;
  g->MeasureString(kLegendSample, kLegendSampleLength, font, Gdiplus::PointF(0, 0), &box);
  float rowHeight = box.Height;
  int n = int(m_series.size());
  // Half of the spare height goes above the rows here, against a third in the GDI version, and
  // there is no box behind them.
  int topMargin = (m_nHeight - int(n * rowHeight)) / 2;
  if (topMargin <= 0) topMargin = 5;
  int left = m_nX + int(m_nWidth * double(m_fPlotRatio));
  int rowTop = m_nY + topMargin;
  CQvChartPaintManager* pm = m_pOwner ? m_pOwner->m_pPaintManager : nullptr;
  if (pm) {
    for (const CGraphSeries* s : m_series) {
      pm->DrawLegendItem(g, left, rowTop, rowHeight, s->strName, fontSize,
                         ColorRefToArgb(s->colour));
      rowTop += int(rowHeight);
    }
  }
  delete font;
}

// Placed at the same left edge as the legend. Without text, an owner or a paint manager nothing is
// drawn.
void CSegmentGraphObject::DrawUnitText(CDC* pDC) {
  if (m_strUnitText.IsEmpty() || !pDC || !m_pOwner || !m_pOwner->m_pPaintManager) return;
  m_pOwner->m_pPaintManager->DrawLabel(pDC, m_strUnitText,
                                       m_nX + int(m_nWidth * double(m_fPlotRatio)),
                                       m_nY + int(m_nHeight * chartlayout::kTopMarginShare));
}
