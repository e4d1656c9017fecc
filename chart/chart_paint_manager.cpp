/*
 * Paints the parts of a chart around its data: background, title, legend rows, axes and labels,
 * mostly in twin versions for a GDI device context and a GDI+ Graphics. Sizes are read from the
 * owner's client rectangle or the graph's layout fields on each call, and colours come from the
 * m_colour fields that a theme's constructor fills. The background has to be painted first,
 * because its fills cover whatever lies under them. GDI methods put replaced pens, brushes and
 * fonts back before deleting their own. DrawLabel also depends on the extent kept in
 * g_previousLabel, which all managers share.
 */
#include "chart_paint_manager.h"

#include <algorithm>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_layout.h"
#include "chart_object.h"
#include "segment_graph.h"

namespace {

// COLORREF holds its bytes as 0xBBGGRR and ARGB as 0xAARRGGBB, so 0xC68521 here and 0xFF2185C6
// below are the same colour. Change them as a pair, or the two renderers will differ.
constexpr COLORREF kAxisColour = 0xC68521;
constexpr COLORREF kGridColour = 0xC8C8C8;
constexpr Gdiplus::ARGB kAxisArgb = 0xFF2185C6;
constexpr Gdiplus::ARGB kGridArgb = 0xFFC8C8C8;
constexpr int kBandCorner = 7;

// The extent of the label drawn last, erased before the next label is drawn over it.
SIZE g_previousLabel = {0, 0};

// Both colours are given per corner and GDI blends between them from top to bottom. With equal
// colours the result is a plain fill.
void VerticalGradient(HDC dc, int left, int top, int right, int bottom, COLORREF from,
                      COLORREF to) {
  TRIVERTEX v[2] = {};
  v[0].x = left;
  v[0].y = top;
  // TRIVERTEX channels are 16 bits wide, so the 8-bit value goes into the high byte: 227 becomes
  // 58112.
  v[0].Red = COLOR16(GetRValue(from) << 8);
  v[0].Green = COLOR16(GetGValue(from) << 8);
  v[0].Blue = COLOR16(GetBValue(from) << 8);
  v[1].x = right;
  v[1].y = bottom;
  v[1].Red = COLOR16(GetRValue(to) << 8);
  v[1].Green = COLOR16(GetGValue(to) << 8);
  v[1].Blue = COLOR16(GetBValue(to) << 8);
  // The two numbers are indices into v: the upper left corner and the lower right one.
  GRADIENT_RECT r = {0, 1};
  GdiGradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
}

RECT OwnerClient(CChartObject* owner) {
  // Starting from zeros gives an empty rectangle if the client area can't be read.
  RECT r = {0, 0, 0, 0};
  GetClientRect(owner->GetSafeHwnd(), &r);
  return r;
}

HFONT FontHandle(CFont* font) { return font ? HFONT(font->GetSafeHandle()) : nullptr; }

// Rounded region filled with a colour and framed with the colour darker by 30.
void FillFramedRoundRegion(HDC dc, int left, int top, int right, int bottom, COLORREF fill) {
  HRGN rgn = CreateRoundRectRgn(left, top, right, bottom, 2, 2);
  HBRUSH body = CreateSolidBrush(fill);
  HBRUSH edge = CreateSolidBrush(DarkerColorRef(fill, 30));
  // The fill comes before the frame, since it covers the whole region and would paint over the
  // edge.
  FillRgn(dc, rgn, body);
  FrameRgn(dc, rgn, edge, 1, 1);
  DeleteObject(edge);
  DeleteObject(body);
  DeleteObject(rgn);
}

}  // namespace

CQvChartPaintManager::CQvChartPaintManager(CChartObject* owner) : m_pOwner(owner) {}

CQvChartPaintManager::~CQvChartPaintManager() = default;

Gdiplus::RectF CQvChartPaintManager::GdiPlusArea() const {
  RECT r = OwnerClient(m_pOwner);
  Gdiplus::RectF area(float(r.left), float(r.top), float(r.right - r.left),
                      float(r.bottom - r.top));
  // Inflate moves every side, so a 200 by 100 client area becomes 198 by 98 starting at (1, 1).
  if (m_pOwner->m_bFrame) area.Inflate(-1.0f, -1.0f);
  return area;
}

// Draws nothing through GDI; a theme that supports GDI overrides it.
void CQvChartPaintManager::DrawBackground(CDC*) {}

void CQvChartPaintManager::FillBodyAndFrame(Gdiplus::Graphics* g, const Gdiplus::RectF& area,
                                            float bandHeight, float radius) {
  // The outline runs clockwise from the band's lower edge, with square corners on top where it
  // meets the band and arcs only at the bottom. The frame goes round the whole area, band
  // included, so the band has to be painted before this call.
  float d = 2 * radius;
  Gdiplus::GraphicsPath body;
  float top = area.Y + bandHeight;
  float bottom = area.GetBottom();
  float right = area.GetRight();
  body.AddLine(area.X, top, right, top);
  body.AddLine(right, top, right, bottom - d);
  body.AddArc(right - d, bottom - d, d, d, 0, 90);
  body.AddLine(right - radius, bottom, area.X + radius, bottom);
  body.AddArc(area.X, bottom - d, d, d, 90, 90);
  body.CloseFigure();
  Gdiplus::SolidBrush fill{Gdiplus::Color(ColorRefToArgb(m_colour4))};
  g->FillPath(&fill, &body);
  if (m_pOwner->m_bFrame) {
    Gdiplus::Pen pen(Gdiplus::Color(ColorRefToArgb(m_colour5)), 1.0f);
    DrawRoundRect(g, &pen, 7.0f, area.X, area.Y, area.Width, area.Height);
  }
}

// A band across the top of the area with rounded top corners.
static void FillTopBand(Gdiplus::Graphics* g, const Gdiplus::RectF& area, float top,
                        float height, float radius, Gdiplus::ARGB from, Gdiplus::ARGB to) {
  // GDI+ angles run clockwise from the positive x axis, so the arc from 270 is the upper right
  // corner and the one from 180 the upper left. The lower corners stay square to join what is
  // drawn beneath, and the brush spans exactly the band's height.
  float d = 2 * radius;
  float right = area.GetRight();
  Gdiplus::GraphicsPath band;
  band.AddLine(area.X + radius, top, right - radius, top);
  band.AddArc(right - d, top, d, d, 270, 90);
  band.AddLine(right, top + radius, right, top + height);
  band.AddLine(right, top + height, area.X, top + height);
  band.AddArc(area.X, top, d, d, 180, 90);
  band.CloseFigure();
  Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(area.X, top),
                                     Gdiplus::PointF(area.X, top + height), Gdiplus::Color(from),
                                     Gdiplus::Color(to));
  g->FillPath(&brush, &band);
}

void CQvChartPaintManager::DrawBackground(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner) return;
  Gdiplus::RectF area = GdiPlusArea();
  // The share stays fractional here: an area 198 high gets a band of about 29.7, where the GDI
  // code truncates to whole pixels.
  float t = float(area.Height * chartlayout::kTitleShare);
  FillTopBand(g, area, area.Y, t, 5.0f, ColorRefToArgb(m_colour3), ColorRefToArgb(m_colour2));
  FillBodyAndFrame(g, area, t, 5.0f);
}

void CQvChartPaintManager::DrawTitle(CDC* pDC) {
  if (!pDC || !m_pOwner || m_pOwner->m_strTitle.IsEmpty()) return;
  HDC dc = pDC->GetSafeHdc();
  RECT r = OwnerClient(m_pOwner);
  int h = r.bottom - r.top;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_colour1);
  HFONT font = FontHandle(m_pOwner->m_pBoldFont);
  // Without a bold font the text uses whatever font the DC already has, and nothing needs
  // restoring afterwards.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The box ends where the title band ends, so DrawTextW clips a tall font there. A client height
  // of 200 gives a bottom of r.top + 30.
  RECT box = {r.left + 10, r.top + 5, r.right, r.top + chartlayout::Trunc(h * chartlayout::kTitleShare)};
  DrawTextW(dc, m_pOwner->m_strTitle, m_pOwner->m_strTitle.GetLength(), &box,
            DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

void CQvChartPaintManager::DrawTitle(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner || m_pOwner->m_strTitle.IsEmpty()) return;
  Gdiplus::RectF area = GdiPlusArea();
  Gdiplus::FontFamily* family = MakeTahomaFamily();
  if (!family) return;
  // The title grows with the chart up to a limit: a height of 210 gives 15, and 280 or more gives
  // 20.
  float size = float(std::min(area.Height / 14.0, 20.0));
  // Both offsets are truncated to whole pixels: an area of 400 by 200 puts the text at (20, 7),
  // the 7 coming from 200 * 0.15 * 0.25 = 7.5.
  Gdiplus::PointF origin(float(chartlayout::Trunc(area.Width * chartlayout::kTopMarginShare)),
                         float(chartlayout::Trunc(area.Height * chartlayout::kTitleShare * 0.25)));
  Gdiplus::GraphicsPath path;
  Gdiplus::StringFormat format;
  const CString& title = m_pOwner->m_strTitle;
  path.AddString(title, title.GetLength(), family, Gdiplus::FontStyleBold, size, origin, &format);
  Gdiplus::SolidBrush brush{Gdiplus::Color(ColorRefToArgb(m_colour1))};
  g->FillPath(&brush, &path);
  // The family belongs to this method once MakeTahomaFamily returns it, so it is deleted after the
  // path is filled.
  delete family;
}

void CQvChartPaintManager::DrawLegendItem(CDC* pDC, int x, int y, int width, int height,
                                          const CString& name, COLORREF colour, BOOL refresh) {
  if (!pDC) return;
  HDC dc = pDC->GetSafeHdc();
  // A refresh leaves the colour square as it is and draws just the text again.
  if (!refresh) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, DarkerColorRef(colour, 30));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle leaves out its right and bottom edges, so a row 16 high gets a 14 pixel square
    // with one pixel free on each side. The text starts 2 pixels past the row's square cell.
    Rectangle(dc, x + 1, y + 1, x + height - 1, y + height - 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_colour1);
  RECT box = {x + height + 2, y, x + width, y + height};
  // Series names are plain text ("Process & Thread ..."), as the GDI+ path draws them.
  DrawTextW(dc, name, name.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM | DT_LEFT | DT_NOPREFIX);
}

void CQvChartPaintManager::DrawLegendItem(Gdiplus::Graphics* g, int x, int y, float rowHeight,
                                          const CString& name, float fontSize,
                                          Gdiplus::ARGB colour) {
  if (!g) return;
  // The square's side is truncated, and so is the text position as a sum: with x = 10 and
  // rowHeight = 15.6 the side is 15 and the text starts at 27.
  int s = int(rowHeight);
  Gdiplus::Pen pen(Gdiplus::Color(DarkenColor(colour, 200)), 1.0f);
  g->DrawRectangle(&pen, x, y, s, s);
  Gdiplus::SolidBrush fill{Gdiplus::Color(colour)};
  g->FillRectangle(&fill, x + 1, y + 1, s - 2, s - 2);
  Gdiplus::FontFamily* family = MakeTahomaFamily();
  if (!family) return;
  Gdiplus::GraphicsPath path;
  Gdiplus::StringFormat format;
  path.AddString(name, name.GetLength(), family, Gdiplus::FontStyleRegular, fontSize,
                 Gdiplus::PointF(float(int(x + rowHeight + 2)), float(y)), &format);
  Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
  g->FillPath(&black, &path);
  delete family;
}

void CQvChartPaintManager::DrawLegendBox(CDC* pDC, int x, int y, int width, int height,
                                         COLORREF fill) {
  if (!pDC) return;
  // Callers pass a size, while the region is built from corners, hence the sums.
  FillFramedRoundRegion(pDC->GetSafeHdc(), x, y, x + width, y + height, fill);
}

void CQvChartPaintManager::DrawAxes(CDC* pDC, CSegmentGraphObject* graph) {
  if (!pDC || !graph) return;
  HDC dc = pDC->GetSafeHdc();
  int L = graph->m_nPlotLeft;
  int B = graph->m_nPlotBottom;
  // The time axis ends at the plot's share of the graph width: 400 wide with a ratio of 0.8f gives
  // m_nX + 320.
  int R = graph->m_nX + int(graph->m_nWidth * double(graph->m_fPlotRatio));
  int T = graph->m_nY + int(graph->m_nHeight * chartlayout::kTopMarginShare);
  HPEN pen = CreatePen(PS_SOLID, 1, kAxisColour);
  HBRUSH brush = CreateSolidBrush(kAxisColour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  MoveToEx(dc, L, B, nullptr);
  // LineTo doesn't draw its end point, so the line stops just before the arrowhead's base at R -
  // 6. For the same reason the value axis goes to T + 5, which makes T + 6, the base of its
  // arrowhead, the last pixel drawn.
  LineTo(dc, R - 6, B);
  POINT timeArrow[3] = {{R, B}, {R - 6, B - 3}, {R - 6, B + 3}};
  Polygon(dc, timeArrow, 3);
  MoveToEx(dc, L, B, nullptr);
  LineTo(dc, L, T + 5);
  POINT valueArrow[3] = {{L, T}, {L - 3, T + 6}, {L + 3, T + 6}};
  Polygon(dc, valueArrow, 3);
  HPEN dotted = nullptr;
  if (graph->m_bLineGraph) {
    dotted = CreatePen(PS_DOT, 0, kGridColour);
    SelectObject(dc, dotted);
    int top = B - graph->m_nPlotHeight;
    int middle = B - graph->m_nPlotHeight / 2;
    MoveToEx(dc, L, top, nullptr);
    LineTo(dc, L + graph->m_nPlotWidth, top);
    MoveToEx(dc, L, middle, nullptr);
    LineTo(dc, L + graph->m_nPlotWidth, middle);
  }
  // The old pen goes back first, because a pen still selected into a DC can't be deleted. This
  // covers both the axis pen and the dotted one.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (dotted) DeleteObject(dotted);
  DeleteObject(pen);
  DeleteObject(brush);
}

void CQvChartPaintManager::DrawAxes(Gdiplus::Graphics* g, CSegmentGraphObject* graph) {
  if (!g || !graph) return;
  float L = float(graph->m_nPlotLeft);
  float B = float(graph->m_nPlotBottom);
  float R = float(graph->m_nX + int(graph->m_nWidth * double(graph->m_fPlotRatio)));
  float T = float(graph->m_nY + int(graph->m_nHeight * chartlayout::kTopMarginShare));
  Gdiplus::Pen pen(Gdiplus::Color(kAxisArgb), 1.0f);
  // The anchors apply to both axis lines, which start at the shared origin: a round mark there and
  // an arrow at each far end.
  pen.SetStartCap(Gdiplus::LineCapRoundAnchor);
  pen.SetEndCap(Gdiplus::LineCapArrowAnchor);
  g->DrawLine(&pen, L, B, R, B);
  g->DrawLine(&pen, L, B, L, T);
  // The same pen draws the grid lines, which would otherwise get the round mark and arrow too.
  pen.SetStartCap(Gdiplus::LineCapFlat);
  pen.SetEndCap(Gdiplus::LineCapFlat);
  if (graph->m_bLineGraph) {
    pen.SetColor(Gdiplus::Color(kGridArgb));
    pen.SetDashStyle(Gdiplus::DashStyleDash);
    float top = B - graph->m_nPlotHeight;
    float middle = B - graph->m_nPlotHeight / 2;
    g->DrawLine(&pen, L, top, L + graph->m_nPlotWidth, top);
    g->DrawLine(&pen, L, middle, L + graph->m_nPlotWidth, middle);
    pen.SetDashStyle(Gdiplus::DashStyleSolid);
  }
}

void CQvChartPaintManager::DrawLabel(CDC* pDC, const CString& text, int x, int y) {
  if (!pDC || !m_pOwner) return;
  HDC dc = pDC->GetSafeHdc();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_colour1);
  HFONT font = FontHandle(m_pOwner->m_pBoldFont);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The erased rectangle combines the previous label's size with the current x and y, so it
  // removes the old text only when labels are drawn at the same place. After a 60 by 16 label, a
  // call at (10, 20) clears 10 to 70 and 20 to 36. A zero height means there is nothing to erase
  // yet.
  if (g_previousLabel.cy != 0) {
    RECT erase = {x, y, x + g_previousLabel.cx, y + g_previousLabel.cy};
    HBRUSH brush = CreateSolidBrush(m_colour4);
    FillRect(dc, &erase, brush);
    DeleteObject(brush);
  }
  TextOutW(dc, x, y, text, text.GetLength());
  // Measured while the label's font is still selected, since the extent depends on it.
  GetTextExtentPoint32W(dc, text, text.GetLength(), &g_previousLabel);
  if (old) SelectObject(dc, old);
}

CQvCharOffice2007Theme::CQvCharOffice2007Theme(CChartObject* owner)
    : CQvChartPaintManager(owner) {
  // Values are in 0xBBGGRR order, so m_colour3 is RGB(227, 239, 255). This theme's backgrounds use
  // literal colours for the title band, so changing m_colour2 or m_colour3 doesn't recolour it.
  m_colour1 = 0xB07243;
  m_colour2 = 0xFCE7D9;
  m_colour3 = 0xFFEFE3;
  m_colour4 = 0xFFF9F5;
  m_colour5 = 0xDFD1C5;
}

void CQvCharOffice2007Theme::DrawBackground(CDC* pDC) {
  if (!pDC || !m_pOwner) return;
  HDC dc = pDC->GetSafeHdc();
  RECT R = OwnerClient(m_pOwner);
  int H = R.bottom - R.top;
  int t = chartlayout::Trunc(H * chartlayout::kTitleShare);
  // The upper strip takes a quarter of the band but at least 7 pixels: a height of 400 gives t =
  // 60 and b = 15, a height of 200 gives t = 30 and b = 7.
  int b = std::max(t / 4, 7);

  HRGN round = CreateRoundRectRgn(R.left, R.top, R.right, R.bottom, kBandCorner, kBandCorner);
  // The gradients are plain rectangles, and this clip is what rounds their corners. GDI clips with
  // a copy, so the region can still be filled and deleted below.
  SelectClipRgn(dc, round);
  VerticalGradient(dc, R.left, R.top, R.right, R.top + b, RGB(227, 239, 255), RGB(227, 239, 255));
  VerticalGradient(dc, R.left, R.top + b, R.right, R.top + t, RGB(219, 234, 253),
                   RGB(217, 231, 252));
  // Takes the finished title band out of the clip, so that filling the whole rounded region
  // colours just the body.
  ExcludeClipRect(dc, R.left, R.top, R.right, R.top + t);
  HBRUSH body = CreateSolidBrush(m_colour4);
  FillRgn(dc, round, body);
  DeleteObject(body);
  DeleteObject(round);
  // Drops the clip, which still excludes the title band and would cut the top off the frame.
  SelectClipRgn(dc, nullptr);

  if (m_pOwner->m_bFrame) {
    HRGN frame = CreateRoundRectRgn(R.left, R.top, R.right, R.bottom, kBandCorner, kBandCorner);
    // This clip stays selected when the method returns, so later drawing on the same DC is
    // confined to the rounded outline too.
    SelectClipRgn(dc, frame);
    HBRUSH edge = CreateSolidBrush(m_colour5);
    FrameRgn(dc, frame, edge, 1, 1);
    DeleteObject(edge);
    DeleteObject(frame);
  }
}

void CQvCharOffice2007Theme::DrawBackground(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner) return;
  Gdiplus::RectF area = GdiPlusArea();
  float t = float(area.Height * chartlayout::kTitleShare);
  // Same split as in the GDI version but without truncation: t = 29.7 gives b = 7.425.
  float b = std::max(float(t * 0.25), 7.0f);
  FillTopBand(g, area, area.Y, b, 7.0f, 0xFFE3EFFF, 0xFFE7F0FE);
  // The brush runs from b to t, exactly the rectangle it fills, because a linear gradient repeats
  // outside its own span.
  Gdiplus::LinearGradientBrush strip(Gdiplus::PointF(area.X, area.Y + b),
                                     Gdiplus::PointF(area.X, area.Y + t),
                                     Gdiplus::Color(0xFFDBEAFD), Gdiplus::Color(0xFFD9E7FC));
  g->FillRectangle(&strip, area.X, area.Y + b, area.Width, t - b);
  FillBodyAndFrame(g, area, t, 7.0f);
}

CQvCompatibleDC::CQvCompatibleDC(CDC* pDC, CBitmap* pBitmap) {
  // With a null pDC the new DC is compatible with the screen.
  Attach(::CreateCompatibleDC(pDC ? pDC->GetSafeHdc() : nullptr));
  // Without a bitmap the DC keeps the one it was created with, and the destructor has nothing to
  // put back.
  if (pBitmap && pBitmap->GetSafeHandle())
    m_hOldBitmap = ::SelectObject(GetSafeHdc(), pBitmap->GetSafeHandle());
}

CQvCompatibleDC::~CQvCompatibleDC() {
  // The caller's bitmap has to be deselected before the DC goes, so that it can be selected
  // elsewhere or deleted. It is never deleted here.
  if (m_hOldBitmap) ::SelectObject(GetSafeHdc(), m_hOldBitmap);
  DeleteDC();
}
