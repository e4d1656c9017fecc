/*
 * Renders a table into an off-screen bitmap and copies that to the window. The setters store texts
 * in the columns and mark the table dirty; the next WM_PAINT then has the paint manager draw
 * background and title, after which DrawRows hands it the cells one by one. Column names and cells
 * are placed by separate loops that both start at x = 5 and step by the column width, so a change
 * to one must be made in the other. A theme is a paint manager with its own background; title,
 * cells and grid lines are shared.
 */
#include "grid_graph.h"

#include <algorithm>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_layout.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr Gdiplus::ARGB kTextArgb = 0xFF323232;
// By index: 0 title, 1 and 2 the end and start of the plain header gradient, 3 the column-name
// band, 4 the body, 5 frame and grid lines, 6 the percentage bar.
constexpr Gdiplus::ARGB kDefaultColours[7] = {
    0xFF4372B0, 0xFFD9E7FC, 0xFFE3EFFF, 0xFFD4E3F6, 0xFFF5F9FF, 0xFFC5D1DF, 0xFFEE643F,
};
// Must stay equal to CGridGraph::kRowHeight, which DrawRows uses to step over this band.
constexpr float kHeaderHeight = 18.0f;
constexpr float kCellPoints = 7.0f;

// Top of the column-header band for a rectangle of this height.
float HeaderTop(float height) { return float(0.1 * height); }

// The caller deletes the result. Only the horizontal alignment is set, so text stays at the top of
// its box.
Gdiplus::StringFormat* AlignedFormat(bool nearAligned, INT flags) {
  auto* format = new Gdiplus::StringFormat(flags);
  format->SetAlignment(nearAligned ? Gdiplus::StringAlignmentNear : Gdiplus::StringAlignmentFar);
  return format;
}

}  // namespace

// Each manager has its own copy of the colours, so a change made to one is gone when the theme is
// replaced.
CQvGridChartPaintManager::CQvGridChartPaintManager(CGridGraph* owner) : m_pOwner(owner) {
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_colours);
}

CQvGridChartPaintManager::~CQvGridChartPaintManager() = default;

Gdiplus::RectF CQvGridChartPaintManager::Area() const {
  RECT r = {0, 0, 0, 0};
  ::GetClientRect(m_pOwner->GetSafeHwnd(), &r);
  Gdiplus::RectF area(float(r.left), float(r.top), float(r.right - r.left),
                      float(r.bottom - r.top));
  // Leaves room for the frame line: a 360 by 260 client area becomes 358 by 258 starting at (1,
  // 1).
  if (m_pOwner->m_bFrame) area.Inflate(-1.0f, -1.0f);
  return area;
}

// The inset narrows the text box but not the step to the next column, so names stay above their
// cells. Without alignByColumn all names are aligned left.
void CQvGridChartPaintManager::DrawColumnNames(Gdiplus::Graphics* g, float top, float height,
                                               float inset, bool alignByColumn) {
  Gdiplus::Font* font = MakeTahomaFont(kCellPoints, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
  if (!font) return;
  Gdiplus::SolidBrush brush{Gdiplus::Color(kTextArgb)};
  float x = 5;
  for (CGridColumn* column : m_pOwner->m_columns) {
    bool nearAligned = !alignByColumn || (column->nAlignment & 1);
    Gdiplus::StringFormat* format = AlignedFormat(nearAligned, 0);
    Gdiplus::RectF box(x, top, column->nWidth - inset, height);
    g->DrawString(column->strName, column->strName.GetLength(), font, box, format, &brush);
    delete format;
    x += column->nWidth;
  }
  delete font;
}

void CQvGridChartPaintManager::DrawBackground(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner) return;
  Gdiplus::RectF area = Area();
  float L = area.X, T = area.Y, R = area.GetRight(), B = area.GetBottom();
  float H = HeaderTop(area.Height);
  // The outline runs clockwise and GDI+ joins the end of each piece to the start of the next, so
  // the pieces must stay in this order.
  Gdiplus::GraphicsPath header;
  header.AddLine(L + 5, T, R - 5, T);
  // A 10 by 10 box gives a corner of radius 5. Angles run clockwise from the right, so 270 to 360
  // degrees is the top right corner.
  header.AddArc(R - 10, T, 10.0f, 10.0f, 270.0f, 90.0f);
  header.AddLine(R, T + 5, R, T + H);
  header.AddLine(R, T + H, L, T + H);
  header.AddArc(L, T, 10.0f, 10.0f, 180.0f, 90.0f);
  header.CloseFigure();
  Gdiplus::LinearGradientBrush band(Gdiplus::PointF(L, T), Gdiplus::PointF(R, T),
                                    Gdiplus::Color(m_colours[2]), Gdiplus::Color(m_colours[1]));
  g->FillPath(&band, &header);
  Gdiplus::GraphicsPath body;
  body.AddLine(L, T + H, R, T + H);
  body.AddLine(R, T + H, R, B - 10);
  body.AddArc(R - 10, B - 10, 10.0f, 10.0f, 0.0f, 90.0f);
  body.AddLine(R - 5, B, L + 5, B);
  body.AddArc(L, B - 10, 10.0f, 10.0f, 90.0f, 90.0f);
  body.CloseFigure();
  Gdiplus::SolidBrush fill{Gdiplus::Color(m_colours[4])};
  g->FillPath(&fill, &body);
  if (m_pOwner->m_bFrame) {
    Gdiplus::Pen pen(Gdiplus::Color(m_colours[5]), 1.0f);
    DrawRoundRect(g, &pen, 5.0f, area.X, area.Y, area.Width, area.Height);
  }
  // Moves in one more pixel so that the band does not paint over the frame just drawn.
  area.Inflate(-1.0f, -1.0f);
  Gdiplus::SolidBrush headerBand{Gdiplus::Color(m_colours[3])};
  g->FillRectangle(&headerBand, area.X, H, area.Width, kHeaderHeight);
  DrawColumnNames(g, H, kHeaderHeight, 0, true);
}

void CQvGridChartPaintManager::DrawTitle(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner || m_pOwner->m_strTitle.IsEmpty()) return;
  Gdiplus::RectF area = Area();
  float H = HeaderTop(area.Height);
  Gdiplus::FontFamily* family = MakeTahomaFamily();
  if (!family) return;
  // The size follows the window height up to a limit of 11: a height of 258 gives 10.32, and from
  // 275 on it no longer grows.
  float emSize = float(std::min(area.Height / 25.0, 11.0));
  Gdiplus::PointF origin(float(int(0.05 * area.Width)), float(int(0.25 * H)));
  // The title is filled as an outline, so its edges follow the smoothing mode and not the text
  // rendering hint.
  Gdiplus::GraphicsPath path;
  Gdiplus::StringFormat format;
  const CString& title = m_pOwner->m_strTitle;
  path.AddString(title, title.GetLength(), family, Gdiplus::FontStyleBold, emSize, origin, &format);
  Gdiplus::SolidBrush brush{Gdiplus::Color(m_colours[0])};
  g->FillPath(&brush, &path);
  delete family;
}

void CQvGridChartPaintManager::DrawGridLine(Gdiplus::Graphics* g, float x1, float y1, float x2,
                                            float y2) {
  if (!g) return;
  Gdiplus::Pen pen(Gdiplus::Color(m_colours[5]), 1.0f);
  pen.SetDashStyle(Gdiplus::DashStyleDash);
  g->DrawLine(&pen, x1, y1, x2, y2);
}

// Draws the bar first so that the text lies on top of it. The box is taken by reference and comes
// back 5 narrower, so each cell needs a fresh one.
void CQvGridChartPaintManager::DrawCell(Gdiplus::Graphics* g, const CString& text,
                                        Gdiplus::RectF& box, CGridColumn* column) {
  if (!g || !column) return;
  if (column->bBar) {
    double fraction = chartlayout::GridBarFraction(text);
    // Tiny fractions get no bar, which also keeps the gradient from having no length, something
    // GDI+ rejects. A fraction of 0.4 in a column 140 wide gives a bar of 56 pixels.
    if (fraction > 0.01) {
      float barWidth = float(fraction * box.Width);
      Gdiplus::LinearGradientBrush bar(Gdiplus::PointF(box.X, 0), Gdiplus::PointF(box.X + barWidth, 0),
                                       Gdiplus::Color(m_colours[6]), Gdiplus::Color(0xFFFFFFFF));
      bar.SetWrapMode(Gdiplus::WrapModeTile);
      g->FillRectangle(&bar, box.X, box.Y, barWidth, 14.0f);
    }
  }
  // Keeps right-aligned text off the next column; the bar above has already used the full width.
  box.Width -= 5;
  Gdiplus::Font* font = MakeTahomaFont(kCellPoints, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
  if (!font) return;
  Gdiplus::SolidBrush brush{Gdiplus::Color(kTextArgb)};
  Gdiplus::StringFormat* format =
      AlignedFormat((column->nAlignment & 1) != 0, Gdiplus::StringFormatFlagsNoWrap);
  g->DrawString(text, text.GetLength(), font, box, format, &brush);
  delete format;
  delete font;
}

// Paints no body, so the white that OnPaint cleared the bitmap to shows through.
void CQvGridCharSimpleTheme::DrawBackground(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner) return;
  Gdiplus::RectF area = Area();
  float H = HeaderTop(area.Height);
  if (m_pOwner->m_bFrame) {
    Gdiplus::Pen pen(Gdiplus::Color(m_colours[5]), 1.0f);
    DrawRoundRect(g, &pen, 7.0f, area.X, area.Y, area.Width, area.Height);
  }
  area.Inflate(-1.0f, -1.0f);
  FillRoundRect(g, m_colours[3], 0.0f, area.X, H, area.Width, kHeaderHeight);
  // The offset of 4 and the height of 14 together fill the 18 pixel band, and the inset of 5
  // matches the one DrawCell applies to the cells.
  DrawColumnNames(g, H + 4, 14.0f, 5.0f, true);
}

void CQvGridCharOffice2007Theme::DrawBackground(Gdiplus::Graphics* g) {
  if (!g || !m_pOwner) return;
  Gdiplus::RectF area = Area();
  float L = area.X, T = area.Y, R = area.GetRight(), B = area.GetBottom();
  float w = area.Width, h = area.Height;
  float H = HeaderTop(h);
  // The top strip takes a quarter of the header but at least 7, the corner radius. With a height
  // of 258, H is 25.8 and a quarter is 6.45, so b becomes 7.
  float b = std::max(float(0.25 * H), 7.0f);

  Gdiplus::GraphicsPath top;
  top.AddLine(L + 7, T, R - 7, T);
  top.AddArc(R - 14, T, 14.0f, 14.0f, 270.0f, 90.0f);
  top.AddLine(R, T + 7, R, T + b - 7);
  top.AddLine(R, T + b, L, T + b);
  top.AddLine(L, T + 7, L, T + b - 7);
  top.AddArc(L, T, 14.0f, 14.0f, 180.0f, 90.0f);
  top.CloseFigure();
  // Both points share the same x, so the colours change from top to bottom only.
  Gdiplus::LinearGradientBrush topBrush(Gdiplus::PointF(w / 2, 0), Gdiplus::PointF(w / 2, b),
                                        Gdiplus::Color(0xFFE3EFFF), Gdiplus::Color(0xFFE7F0FE));
  g->FillPath(&topBrush, &top);

  Gdiplus::GraphicsPath strip;
  Gdiplus::PointF corners[4] = {{L, T + b}, {R, T + b}, {R, T + H}, {L, T + H}};
  strip.AddPolygon(corners, 4);
  // The gradient runs on almost to the bottom of the window while the strip ends at T + H, so only
  // its first part is seen.
  Gdiplus::LinearGradientBrush stripBrush(Gdiplus::PointF(w / 2, b), Gdiplus::PointF(w / 2, h - b),
                                          Gdiplus::Color(0xFFDBEAFD), Gdiplus::Color(0xFFD9E7FC));
  g->FillPath(&stripBrush, &strip);

  Gdiplus::GraphicsPath body;
  body.AddLine(L, T + H, R, T + H);
  body.AddLine(R, T + H, R, B - 14);
  body.AddArc(R - 14, B - 14, 14.0f, 14.0f, 0.0f, 90.0f);
  body.AddLine(R - 7, B, L + 7, B);
  body.AddArc(L, B - 14, 14.0f, 14.0f, 90.0f, 90.0f);
  body.AddLine(L, B - 14, L, T + H);
  body.CloseFigure();
  Gdiplus::SolidBrush fill{Gdiplus::Color(m_colours[4])};
  g->FillPath(&fill, &body);

  if (m_pOwner->m_bFrame) {
    Gdiplus::Pen pen(Gdiplus::Color(m_colours[5]), 1.0f);
    DrawRoundRect(g, &pen, 7.0f, area.X, area.Y, area.Width, area.Height);
  }
  area.Inflate(-1.0f, -1.0f);
  Gdiplus::SolidBrush band{Gdiplus::Color(m_colours[3])};
  g->FillRectangle(&band, area.X, H, area.Width, kHeaderHeight);
  // All names are aligned left in this theme, even above columns whose cells are aligned right.
  DrawColumnNames(g, H, kHeaderHeight, 0, false);
}

IMPLEMENT_DYNAMIC(CGridGraph, CWnd)

BEGIN_MESSAGE_MAP(CGridGraph, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CGridGraph::CGridGraph() = default;

// The grid owns its columns, paint manager and bitmap. The bitmap is a GDI+ object, so the grid
// must be destroyed before GDI+ is shut down.
CGridGraph::~CGridGraph() {
  delete m_pBackBuffer;
  for (CGridColumn* column : m_columns) delete column;
  delete m_pPaintManager;
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CGridGraph::Create(LPCTSTR, LPCTSTR, DWORD, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext*) {
  return CWnd::Create(nullptr, nullptr, kChildStyle, rect, parent, id, nullptr);
}

// Runs while the window is being created, so buffer and default theme are ready when Create
// returns. Returning -1 makes the creation fail.
int CGridGraph::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  RECT r = {0, 0, 0, 0};
  ::GetClientRect(GetSafeHwnd(), &r);
  MakeBackBuffer(r.right - r.left, r.bottom - r.top);
  SetTheme(kOffice2007Theme);
  return 0;
}

// The new bitmap is blank, so the table has to be dirty afterwards: OnSize sets the flag, and on
// creation it is still TRUE from its initial value. A size of zero gives a bitmap with an error
// status, which OnPaint checks for.
void CGridGraph::MakeBackBuffer(int cx, int cy) {
  delete m_pBackBuffer;
  m_pBackBuffer = new Gdiplus::Bitmap(cx, cy, PixelFormat32bppARGB);
}

void CGridGraph::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  MakeBackBuffer(cx, cy);
  m_bDirty = TRUE;
}

// The column starts without cells and gets them from the next SetRowCount.
void CGridGraph::AddColumn(LPCTSTR name, int width, int alignment, BOOL bar) {
  m_columns.push_back(new CGridColumn{CString(name), width, bar, alignment, {}});
}

// Texts in rows that remain are kept, added rows are empty, and rows past the new count are lost.
void CGridGraph::SetRowCount(unsigned n) {
  for (CGridColumn* column : m_columns) column->cells.resize(n);
  m_nRowCount = n;
  m_bDirty = TRUE;
}

void CGridGraph::SetCellText(unsigned column, unsigned row, LPCTSTR text) {
  if (column < m_columns.size() && row < m_columns[column]->cells.size())
    m_columns[column]->cells[row] = text;
  m_bDirty = TRUE;
}

// A column with fewer cells than the table has rows simply shows blanks there.
CString CGridGraph::GetCellText(const CGridColumn* column, unsigned row) const {
  if (!column || row >= column->cells.size()) return CString();
  return column->cells[row];
}

// The palette is ARGB, which has red and blue the other way round from COLORREF. There is no
// manager before the window is created, so an earlier call has no effect.
void CGridGraph::SetBarColor(COLORREF colour) {
  if (m_pPaintManager) m_pPaintManager->m_colours[6] = ColorRefToArgb(colour);
}

void CGridGraph::SetTheme(int id) {
  if (id != kOffice2007Theme && id != kSimpleTheme) return;  // no such theme: keep the current one
  // Choosing the current theme again keeps its manager and with it a bar colour set earlier. A
  // real change starts from the default colours, so SetBarColor belongs after SetTheme.
  if (m_pPaintManager && m_nThemeId == id) return;
  delete m_pPaintManager;
  if (id == kOffice2007Theme)
    m_pPaintManager = new CQvGridCharOffice2007Theme(this);
  else
    m_pPaintManager = new CQvGridCharSimpleTheme(this);
  m_nThemeId = id;
}

CString CGridGraph::GetTitle() const { return m_strTitle; }

void CGridGraph::DrawRows(Gdiplus::Graphics* g) {
  RECT r = {0, 0, 0, 0};
  ::GetClientRect(GetSafeHwnd(), &r);
  float w = float(r.right - r.left);
  // For a client height of 260 this is 26 + 18 + 2 = 46. The first cell box then covers 48 to 64,
  // and the line below it is at 46 + 18 = 64.
  float y = HeaderTop(float(r.bottom - r.top)) + kRowHeight + 2;
  // There is no test against the window height; rows that reach below it are cut off by the
  // bitmap.
  for (unsigned row = 0; row < m_nRowCount; ++row) {
    float x = 5;
    for (CGridColumn* column : m_columns) {
      CString text = GetCellText(column, row);
      Gdiplus::RectF box(x, y + 2, float(column->nWidth), 16.0f);
      m_pPaintManager->DrawCell(g, text, box, column);
      x += column->nWidth;
    }
    y += kRowHeight;
    m_pPaintManager->DrawGridLine(g, 5, y, w - 5, y);
  }
}

void CGridGraph::OnPaint() {
  // Needed even though drawing goes through another DC: it validates the update region, without
  // which WM_PAINT would keep coming.
  CPaintDC paint(this);
  HWND hwnd = GetSafeHwnd();
  HDC windowDC = ::GetDC(hwnd);
  bool usable = m_pBackBuffer && m_pBackBuffer->GetLastStatus() == Gdiplus::Ok;
  if (m_bDirty) {
    if (usable && m_pPaintManager) {
      Gdiplus::Graphics g(m_pBackBuffer);
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
      g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
      // The opaque white removes the previous picture and gives ClearType the solid background it
      // needs for blending.
      g.Clear(Gdiplus::Color(0xFFFFFFFF));
      m_pPaintManager->DrawBackground(&g);
      m_pPaintManager->DrawTitle(&g);
      DrawRows(&g);
    }
    // Cleared even when the buffer was unusable; the next WM_SIZE makes a new buffer and sets the
    // flag again.
    m_bDirty = FALSE;
  }
  // The block makes sure that the Graphics is gone before its DC is released below.
  if (usable && windowDC) {
    Gdiplus::Graphics screen(windowDC);
    Gdiplus::CachedBitmap cached(m_pBackBuffer, &screen);
    screen.DrawCachedBitmap(&cached, 0, 0);
  }
  if (windowDC) ::ReleaseDC(hwnd, windowDC);
}
