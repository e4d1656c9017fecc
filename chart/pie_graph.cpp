/*
 * Keeps a list of pool-allocated items and paints them as pie slices with a legend, through GDI or
 * GDI+. AddItem and RemoveItem keep m_nTotal in step with the positive values, and Recalculate
 * turns it into the share and sweep that both Draws read. A Draw does nothing unless m_bChanged is
 * set and clears it when done, while the legends are painted at every call. Neither Draw lowers
 * m_bFullRedraw; that is left to SetNeedsFullRedraw.
 */
#include "pie_graph.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_layout.h"
#include "chart_object.h"
#include "crt_format.h"

namespace {

const wchar_t kLegendSample[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
constexpr int kLegendSampleLength = 62;
constexpr double kTwoPi = 6.283185307179586;
constexpr COLORREF kOutline = 0xDFD1C5;
constexpr Gdiplus::ARGB kPlaceholderPen = 0xFF7D7D7D;
constexpr Gdiplus::ARGB kPlaceholderFill = 0xFFE3EBFF;

}  // namespace

CPieGraphObject::CPieGraphObject(int x, int y, int width, int height)
    : CGraphObjectBase(x, y, width, height) {
  SIZE size = {width, height};
  CPieGraphObject::SetSize(size);
}

CPieGraphObject::~CPieGraphObject() { RemoveAll(); }

// Items are built with placement new, so the destructor must be run by hand to release the name
// before the pool reuses the memory.
void CPieGraphObject::FreeItem(PieItem* item) {
  item->~PieItem();
  PieItemPool().Free(item);
}

// Returns the item's id, which is not its index, or -1 when the pool has no memory. A value of 0
// or less is listed but stays out of the total. The two tints are worked out once here so that
// painting can reuse them.
int CPieGraphObject::AddItem(LPCTSTR name, COLORREF colour, int value) {
  void* memory = PieItemPool().Alloc();
  if (!memory) return -1;
  Gdiplus::ARGB argb = ColorRefToArgb(colour);
  PieItem* item = new (memory) PieItem{m_nNextItemId++, value, colour, CString(name), 0.0, 0.0,
                                       LightenColor(argb, 120), DarkenColor(argb, 10)};
  m_items.push_back(item);
  m_bChanged = TRUE;
  m_bFullRedraw = TRUE;
  if (value > 0) {
    m_nTotal += value;
    Recalculate();
  }
  return item->nId;
}

// Values 30 and 10 give shares 0.75 and 0.25 and sweeps of 270 and 90 degrees. With a total of 0
// it returns early, as the division would fail.
void CPieGraphObject::Recalculate() {
  if (m_nTotal <= 0) return;
  for (PieItem* item : m_items) {
    double share = double(item->nValue) / m_nTotal;
    // Only a change in the whole percent asks for a repaint: 0.254 to 0.257 stays at 25 and does
    // not, though the new share is still stored.
    if (int(item->share * 100) != int(share * 100)) m_bChanged = TRUE;
    item->share = share;
    item->sweep = share * 360;
  }
}

void CPieGraphObject::RemoveItem(int id) {
  auto it = std::find_if(m_items.begin(), m_items.end(),
                         [id](const PieItem* item) { return item->nId == id; });
  if (it != m_items.end()) {
    // Mirrors AddItem, which added only positive values to the total.
    if ((*it)->nValue > 0) m_nTotal -= (*it)->nValue;
    FreeItem(*it);
    m_items.erase(it);
  }
  Recalculate();
  m_bChanged = TRUE;
  m_bFullRedraw = TRUE;
}

void CPieGraphObject::RemoveAll() {
  // Ids start over at 1, so an id from before this call may later name another item.
  m_nNextItemId = 1;
  for (PieItem* item : m_items) FreeItem(item);
  m_items.clear();
  m_nTotal = 0;
  // With the flag down, Draw paints nothing until an item is added or the size is set; ClearAll
  // raises it instead, so the empty pie gets painted.
  m_bChanged = FALSE;
  m_bFullRedraw = TRUE;
}

void CPieGraphObject::ClearAll() {
  for (PieItem* item : m_items) {
    item->nValue = 0;
    item->share = 0.0;
    item->sweep = 0.0;
  }
  m_nTotal = 0;
  m_bChanged = TRUE;
  m_bFullRedraw = TRUE;
}

UINT CPieGraphObject::GetSlotCount() { return UINT(m_items.size()); }

void CPieGraphObject::SetSize(const SIZE& size) {
  chartlayout::PieLayout p = chartlayout::LayoutPie(m_nX, m_nY, size.cx, size.cy);
  m_pieRect = p.pie;
  // Width and height both become the side the layout returns, not the size asked for; the legend
  // is placed from these.
  m_nWidth = m_nHeight = p.scaledSide;
  m_bChanged = TRUE;
  m_bFullRedraw = TRUE;
}

BOOL CPieGraphObject::NeedsFullRedraw() { return m_bFullRedraw; }
void CPieGraphObject::SetNeedsFullRedraw(BOOL full) { m_bFullRedraw = full; }

void CPieGraphObject::Draw(CDC* pDC) {
  if (!pDC || !m_bChanged) return;
  HDC dc = pDC->GetSafeHdc();
  HPEN pen = CreatePen(PS_SOLID, 1, kOutline);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
  const RECT& r = m_pieRect;
  if (m_nTotal != 0) {
    int cx = (r.left + r.right) / 2;
    int cy = (r.top + r.bottom) / 2;
    // GDI runs slices counterclockwise from the right-hand edge by default. The end point
    // subtracts the sine because y grows downwards: in a square from 0 to 100, a first share of
    // 0.25 ends at (50, 0).
    POINT start = {r.right, cy};
    POINT end = start;
    double a = 0.0;
    for (const PieItem* item : m_items) {
      if (item->nValue <= 0) continue;
      a += item->share * kTwoPi;
      // The limit lies just above two pi, so rounding in the running sum does not shut out the
      // last slice.
      if (a >= 0.0 && a <= 6.2832) {
        end.x = cx + int(std::cos(a) * (r.right - r.left) * 0.5);
        end.y = cy - int(std::sin(a) * (r.bottom - r.top) * 0.5);
      }
      // A sliver too thin to show would make GDI draw a full disc.
      if (std::abs(end.x - start.x) <= 1 && std::abs(end.y - start.y) <= 1 && item->share < 0.01)
        continue;
      HBRUSH brush = CreateSolidBrush(item->colour);
      SelectObject(dc, brush);
      Pie(dc, r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
      SelectObject(dc, oldBrush);
      DeleteObject(brush);
      start = end;
    }
  }
  // The hollow brush lets the outline go over the slices without covering them. When the total is
  // 0 this circle is all that is drawn.
  SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  m_bChanged = FALSE;
}

void CPieGraphObject::Draw(Gdiplus::Graphics* g) {
  if (!g || !m_bChanged) return;
  const RECT& r = m_pieRect;
  float L = float(r.left), T = float(r.top), W = float(r.right - r.left), H = float(r.bottom - r.top);
  float d = float((r.right - r.left) / 15.0);
  Gdiplus::Pen pen(Gdiplus::Color(0xFF000000), 1.0f);
  Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(L, T), Gdiplus::PointF(L, T + H),
                                     Gdiplus::Color(0xFFFFFFFF), Gdiplus::Color(0xFF000000));
  brush.SetWrapMode(Gdiplus::WrapModeTile);
  // Paints the slice twice, the second time inset by d with the gradient reversed, which gives a
  // rim. A pie 150 wide has d = 10 and an inner pie 130 wide. GDI+ takes degrees and runs
  // clockwise, opposite to the GDI version.
  auto slice = [&](float start, float sweep, Gdiplus::ARGB penColour, Gdiplus::ARGB light,
                   Gdiplus::ARGB dark) {
    pen.SetColor(Gdiplus::Color(penColour));
    brush.SetLinearColors(Gdiplus::Color(light), Gdiplus::Color(dark));
    g->FillPie(&brush, L, T, W, H, start, sweep);
    brush.SetLinearColors(Gdiplus::Color(dark), Gdiplus::Color(light));
    g->FillPie(&brush, L + d, T + d, W - 2 * d, H - 2 * d, start, sweep);
    g->DrawPie(&pen, L, T, W, H, start, sweep);
  };
  if (m_nTotal != 0) {
    float s = 0.0f;
    for (const PieItem* item : m_items) {
      slice(s, float(item->sweep), LightenColor(ColorRefToArgb(item->colour), 160),
            item->lightTint, item->darkTint);
      s += float(item->sweep);
    }
  } else {
    // With no total, one full circle in fixed colours stands in for the slices.
    slice(0.0f, 360.0f, LightenColor(kPlaceholderPen, 160), LightenColor(kPlaceholderFill, 120),
          DarkenColor(kPlaceholderFill, 10));
  }
  m_bChanged = FALSE;
}

// Subtracting a negative offset puts the legend to the right of the pie: x 10 and width 110 give
// 10 + 126 = 136.
int CPieGraphObject::LegendLeft() const { return m_nX - int(m_nWidth * -1.15); }

// Percent 25, name A and value 10 give "025% A(10)". The percent is passed in because the two
// legends get it from different helpers.
CString CPieGraphObject::LegendText(const PieItem& item, int percent) const {
  wchar_t text[512];
  CrtFormatW(text, 512, L"%03d%% %s(%d)", percent, static_cast<LPCTSTR>(item.strName), item.nValue);
  return CString(text);
}

void CPieGraphObject::DrawLegend(CDC* pDC, BOOL refresh) {
  if (!pDC) return;
  HDC dc = pDC->GetSafeHdc();
  HFONT font = (m_pOwner && m_pOwner->m_pNormalFont)
                   ? HFONT(m_pOwner->m_pNormalFont->GetSafeHandle()) : nullptr;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SIZE sample = {0, 0};
  GetTextExtentPoint32W(dc, kLegendSample, kLegendSampleLength, &sample);
  int n = int(m_items.size());
  // A third of the spare height goes above the rows: height 200 with 5 rows of 16 gives (200 - 80)
  // / 3 = 40. Rows that leave no spare height start 5 pixels down.
  int topMargin = (m_nHeight - n * sample.cy) / 3;
  if (topMargin <= 0) topMargin = 5;
  int rowTop = m_nY + topMargin;
  int left = LegendLeft();
  CQvChartPaintManager* pm = m_pOwner ? m_pOwner->m_pPaintManager : nullptr;
  if (pm) {
    for (const PieItem* item : m_items) {
      pm->DrawLegendItem(pDC, left, rowTop, m_nWidth, sample.cy,
                         LegendText(*item, chartlayout::PiePercentGdi(item->share, item->nValue)),
                         item->colour, refresh);
      rowTop += sample.cy;
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

void CPieGraphObject::DrawLegend(Gdiplus::Graphics* g) {
  if (!g) return;
  // The font shrinks with the pie but stops growing at 10 pixels: height 104 gives 8, and 130 or
  // more gives 10.
  float fontSize = float(std::min(m_nHeight / 13.0, 10.0));
  Gdiplus::Font* font = MakeTahomaFont(fontSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  if (!font) return;
  Gdiplus::RectF box;
  g->MeasureString(kLegendSample, kLegendSampleLength, font, Gdiplus::PointF(0, 0), &box);
  float h = box.Height;
  int n = int(m_items.size());
  int topMargin = (m_nHeight - int(n * h)) / 2;
  if (topMargin <= 0) topMargin = 5;
  int rowTop = m_nY + topMargin;
  int left = LegendLeft();
  CQvChartPaintManager* pm = m_pOwner ? m_pOwner->m_pPaintManager : nullptr;
  if (pm) {
    for (const PieItem* item : m_items) {
      pm->DrawLegendItem(g, left, rowTop, h,
                         LegendText(*item, chartlayout::PiePercentGdiPlus(item->share, item->nValue)),
                         fontSize, ColorRefToArgb(item->colour));
      // Rows advance by whole pixels, so a measured height of 14.5 steps by 14.
      rowTop += int(h);
    }
  }
  delete font;
}
