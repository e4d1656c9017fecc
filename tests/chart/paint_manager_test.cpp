/*
 * Checks the paint manager and the static parts of a chart picture: legends, labels, axes, grid
 * lines, background, frame and title. Some tests call one drawing method on a 300 x 300 memory
 * canvas, or swap in a recorder that notes legend rows and boxes; the ChartPicture tests paint a
 * whole chart and read its buffers. The expected places again follow the 240 x 440 chart, whose
 * plot has its left at 50 and its bottom at 364.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "chart_color.h"
#include "chart_draw.h"
#include "chart_window_fixture.h"

namespace {

// A 300 x 300 memory DC painted white, wrapped as the framework's CDC.
class MemoryCanvas {
 public:
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with it would have no colours.
  MemoryCanvas() {
    HDC screen = ::GetDC(nullptr);
    m_bitmap = ::CreateCompatibleBitmap(screen, 300, 300);
    ::ReleaseDC(nullptr, screen);
    m_dc.Attach(::CreateCompatibleDC(nullptr));
    m_old = ::SelectObject(m_dc.GetSafeHdc(), m_bitmap);
    RECT r = {0, 0, 300, 300};
    ::FillRect(m_dc.GetSafeHdc(), &r, HBRUSH(::GetStockObject(WHITE_BRUSH)));
  }
  // The order matters: a bitmap cannot be deleted while it is selected into a DC, and Detach keeps
  // the CDC destructor from deleting the same DC again.
  ~MemoryCanvas() {
    ::SelectObject(m_dc.GetSafeHdc(), m_old);
    ::DeleteDC(m_dc.Detach());
    ::DeleteObject(m_bitmap);
  }
  CDC* dc() { return &m_dc; }
  COLORREF At(int x, int y) { return ::GetPixel(m_dc.GetSafeHdc(), x, y); }
  // Pixels in [left, right) x [top, bottom) that are not white.
  int Inked(int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) != 0xFFFFFF;
    return n;
  }

 private:
  CDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

using PaintManager = ChartWindowTest;

TEST_F(PaintManager, LegendBoxAndMarksAreFramedDarkerBy30) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  CQvChartPaintManager* pm = chart->m_pPaintManager;
  MemoryCanvas canvas;
  // The edge is each channel of the fill less 30, so FE becomes E0.
  pm->DrawLegendBox(canvas.dc(), 10, 10, 100, 50, 0xFEFEFE);
  EXPECT_EQ(canvas.At(50, 10), 0xE0E0E0u);
  EXPECT_EQ(canvas.At(10, 30), 0xE0E0E0u);
  EXPECT_EQ(canvas.At(50, 30), 0xFEFEFEu);

  const struct { COLORREF colour, edge; } kMarks[] = {{0x3F64EE, 0x2146D0}, {0x101010, 0x000000}};
  int y = 100;
  for (const auto& m : kMarks) {
    SCOPED_TRACE(testing::Message() << std::hex << m.colour);
    // The mark starts one pixel in from the row's left and top, so with x 10 its edge is at 11 and
    // its inside is sampled at 16.
    pm->DrawLegendItem(canvas.dc(), 10, y, 120, 14, CString(L""), m.colour, FALSE);
    EXPECT_EQ(canvas.At(11, y + 5), m.edge) << "left edge of the mark";
    EXPECT_EQ(canvas.At(16, y + 1), m.edge) << "top edge of the mark";
    EXPECT_EQ(canvas.At(16, y + 6), m.colour);
    y += 30;
  }
  // A refresh redraws the text only.
  pm->DrawLegendItem(canvas.dc(), 150, 100, 120, 14, CString(L""), 0x3F64EE, TRUE);
  // The same offset of 6 by 6 that showed the mark's colour above stays white here.
  EXPECT_EQ(canvas.At(156, 106), 0xFFFFFFu);
}

TEST_F(PaintManager, LabelErasesThePreviousOne) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  MemoryCanvas canvas;
  CQvChartPaintManager* pm = chart->m_pPaintManager;
  pm->DrawLabel(canvas.dc(), CString(L"WWWWWWWW"), 20, 20);
  // Makes sure that the long text reached beyond x 60; without ink there, the erasing check below
  // would prove nothing.
  ASSERT_GT(canvas.Inked(60, 20, 120, 40), 0);
  pm->DrawLabel(canvas.dc(), CString(L"i"), 20, 20);
  // Where the long text was, only the body colour is left.
  for (int x = 40; x < 70; ++x) EXPECT_EQ(canvas.At(x, 26), pm->m_colour4) << "x " << x;
}

// The middle label is half the maximum in integer division, so 7 gives 3. It is left out for a
// maximum of 1, and a maximum of 0 gets no labels at all.
TEST_F(PaintManager, ValueAxisLabels) {
  // Plot left 50, plot bottom 364, plot height 261 (the dashboard's layout).
  const struct { int maximum; bool top, middle; std::vector<const wchar_t*> texts; } kCases[] = {
      {0, false, false, {}},
      {1, true, false, {L"1", nullptr, L"0"}},
      {7, true, true, {L"7", L"3", L"0"}},
      {100, true, true, {L"100", L"50", L"0"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "maximum " << c.maximum);
    CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
    CSegmentGraphObject* g = Segment(chart);
    g->m_fPlotRatio = 0.75f;
    // Must come before the fields are set by hand, because a resize computes the layout again and
    // would overwrite them.
    Resend(chart);
    g->m_nMaximum = c.maximum;
    g->m_nY = 0;
    // Moves the plot up so that it fits the 300 x 300 canvas: it now runs from 270 - 261 = 9 down
    // to 270.
    g->m_nPlotBottom = 270;
    g->m_nPlotHeight = 261;
    MemoryCanvas canvas;
    g->DrawAxisLabels(canvas.dc());
    EXPECT_EQ(canvas.Inked(20, 0, 50, 20) > 0, c.top) << "at the top of the plot";
    EXPECT_EQ(canvas.Inked(20, 125, 50, 150) > 0, c.middle) << "at mid-height";
    EXPECT_EQ(canvas.Inked(20, 250, 50, 270) > 0, c.maximum > 0) << "the 0 on the time axis";
    EXPECT_EQ(canvas.Inked(50, 0, 300, 300), 0) << "labels end at the value axis";

    // The same texts drawn where they belong: right-aligned at x 50, the top one centred on
    // the plot's top, the middle one on its middle, the 0 resting on the time axis.
    MemoryCanvas expected;
    HDC dc = expected.dc()->GetSafeHdc();
    HGDIOBJ oldFont = ::SelectObject(dc, chart->m_pNormalFont->GetSafeHandle());
    ::SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < c.texts.size(); ++i) {
      // A null entry keeps its index, so the 0 still counts as the third label and lands on the
      // axis.
      if (!c.texts[i]) continue;
      SIZE ext;
      int length = lstrlenW(c.texts[i]);
      ::GetTextExtentPoint32W(dc, c.texts[i], length, &ext);
      // For a text 13 high the rows would be 9 - 6 = 3 for the top label, 270 - 137 = 133 for the
      // middle one and 257 for the 0.
      int top = i == 0 ? 270 - 261 - ext.cy / 2 : i == 1 ? 270 - (261 + ext.cy) / 2 : 270 - ext.cy;
      ::TextOutW(dc, 50 - ext.cx, top, c.texts[i], length);
    }
    ::SelectObject(dc, oldFont);
    // The comparison is pixel by pixel, so the expected texts need the chart's own font and a
    // transparent background, as set above.
    int differing = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 50; ++x) differing += canvas.At(x, y) != expected.At(x, y);
    EXPECT_EQ(differing, 0) << "the labels' texts and places";
  }
}

// The dashboard's line chart with four series: the GDI rows start 5 pixels inside the box at
// x 180, a third of the free height down; the GDI+ rows at x 180, half of it down.
TEST_F(PaintManager, LegendRowsOfASegmentGraph) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  CSegmentGraphObject* g = Segment(chart);
  g->m_fPlotRatio = 0.75f;
  Resend(chart);
  for (int i = 0; i < 4; ++i) g->AddSeries(L"Series", 0xFF);
  // The recorder takes the place of the chart's paint manager and notes where each row and box is
  // asked for. The old manager is deleted before its pointer is overwritten.
  auto* rec = new LegendRecorder(chart);
  delete chart->m_pPaintManager;
  chart->m_pPaintManager = rec;

  MemoryCanvas canvas;
  HDC dc = canvas.dc()->GetSafeHdc();
  HGDIOBJ old = ::SelectObject(dc, chart->m_pNormalFont->GetSafeHandle());
  SIZE sample;
  ::GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890", 62, &sample);
  ::SelectObject(dc, old);
  g->DrawLegend(canvas.dc(), FALSE);
  ASSERT_EQ(rec->gdi.size(), 4u);
  // With a sample 13 high this is 66 + (373 - 52) / 3 = 173. The box then ends at 173 + 52 + 10 =
  // 235, with 5 pixels free above and below the rows.
  int top = 66 + (373 - 4 * sample.cy) / 3;
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0].left, 180);
  EXPECT_EQ(rec->boxes[0].top, top);
  EXPECT_EQ(rec->boxes[0].bottom, top + 4 * sample.cy + 10);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rec->gdi[i].x, 185);
    EXPECT_EQ(rec->gdi[i].y, top + 5 + i * sample.cy);
  }

  Gdiplus::Bitmap bitmap(240, 440, PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(&bitmap);
  std::unique_ptr<Gdiplus::Font> font(MakeTahomaFont(10.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel));
  ASSERT_NE(font, nullptr);
  Gdiplus::RectF box;
  graphics.MeasureString(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890", 62, font.get(),
                         Gdiplus::PointF(0, 0), &box);
  g->DrawLegend(&graphics);
  ASSERT_EQ(rec->gdiPlus.size(), 4u);
  // The total height is cut once after multiplying, but the step between rows is cut per row. A
  // height of 12.4 gives int(49.6) = 49 and a top of 66 + 324 / 2 = 228, with rows 12 apart.
  int plusTop = 66 + (373 - int(4 * box.Height)) / 2;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rec->gdiPlus[i].x, 180);
    EXPECT_EQ(rec->gdiPlus[i].y, plusTop + i * int(box.Height));
  }
}

// 240 x 140: the graph sits at y 21 with height 118, so its plot ends at 115.
TEST_F(PaintManager, GdiLegendIsCutAtThePlotBottom) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph, 240, 140);
  CSegmentGraphObject* g = Segment(chart);
  // The later checks depend on this number, so the test stops here if the layout differs.
  ASSERT_EQ(g->m_nPlotBottom, 115);
  for (int i = 0; i < 12; ++i) g->AddSeries(L"Series", 0xFF);
  auto* rec = new LegendRecorder(chart);
  delete chart->m_pPaintManager;
  chart->m_pPaintManager = rec;
  MemoryCanvas canvas;
  g->DrawLegend(canvas.dc(), FALSE);
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0].bottom, 115) << "the box stops at the plot bottom";
  // 192 is 0.8 of the width 240; the dashboard's ratio of 0.75 would give 180.
  EXPECT_EQ(rec->boxes[0].left, 192);
  ASSERT_FALSE(rec->gdi.empty());
  EXPECT_LT(rec->gdi.size(), 12u);
  // Rows lie 5 pixels inside the box, so this limits each row's top less that margin, not its
  // lower edge.
  for (const auto& row : rec->gdi) EXPECT_LE(row.y - 5, 115);
}

}  // namespace

namespace {

constexpr COLORREF kAxis = 0xC68521;
constexpr COLORREF kGrid = 0xC8C8C8;

// Compares channel by channel, for gradients and smoothed GDI+ edges that may not match exactly.
// The BYTE values widen to int before the subtraction, so a negative difference does not wrap.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The dashboard's chart, 240 x 440 with plot ratio 0.75, holding no data: the axes run from
// (50, 364) to the arrow tips at (180, 364) and (50, 84).
class ChartPicture : public ChartWindowTest {
 protected:
  CChartObject* Empty(BOOL gdi, int type) {
    CChartObject* chart = MakeChart(gdi, type);
    if (type != CChartObject::kPieGraph) UseDashboardRatio(chart);
    chart->m_strTitle = L"Events";
    Paint(chart);
    return chart;
  }
  // Pixels of one colour in [left, right) x [top, bottom) of the GDI back buffer.
  static int Count(CChartObject* chart, COLORREF colour, int left, int top, int right, int bottom) {
    // The back buffer is selected into a DC of its own to be read and is taken out again
    // afterwards, because a bitmap can be in only one DC at a time.
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, chart->m_backBuffer.GetSafeHandle());
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += ::GetPixel(mem, x, y) == colour;
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return n;
  }
};

TEST_F(ChartPicture, GdiAxesEndInArrowsAndLineGraphsGetGridLines) {
  for (int type : {CChartObject::kLineGraph, CChartObject::kBarGraph}) {
    SCOPED_TRACE(testing::Message() << "graph type " << type);
    CChartObject* chart = Empty(TRUE, type);
    EXPECT_EQ(BackPixel(chart, 51, 364), kAxis) << "time axis";
    EXPECT_EQ(BackPixel(chart, 173, 364), kAxis);
    EXPECT_EQ(BackPixel(chart, 177, 363), kAxis) << "time arrow";
    EXPECT_EQ(BackPixel(chart, 175, 366), kAxis);
    EXPECT_EQ(BackPixel(chart, 182, 364), kBody) << "beyond the time arrow";
    EXPECT_EQ(BackPixel(chart, 50, 363), kAxis) << "value axis";
    EXPECT_EQ(BackPixel(chart, 50, 90), kAxis);
    EXPECT_EQ(BackPixel(chart, 52, 89), kAxis) << "value arrow";
    EXPECT_EQ(BackPixel(chart, 50, 81), kBody) << "beyond the value arrow";
    EXPECT_EQ(BackPixel(chart, 53, 200), kBody);
    // Dotted lines at the top (y 103) and the middle (y 234) of the plot.
    for (int y : {103, 234}) {
      // The rows are 364 - 261 = 103 and 364 - 130 = 234. A solid line would fill all 121 columns
      // from 51 to 171, so a count between 30 and 121 means dots.
      int dots = Count(chart, kGrid, 51, y, 172, y + 1);
      if (type == CChartObject::kLineGraph) {
        EXPECT_GT(dots, 30) << "y " << y;
        EXPECT_LT(dots, 121) << "dotted, not solid; y " << y;
      } else {
        EXPECT_EQ(dots, 0) << "bar graphs have no grid lines; y " << y;
      }
    }
  }
}

TEST_F(ChartPicture, GdiBackgroundBandsBodyAndFrame) {
  CChartObject* chart = Empty(TRUE, CChartObject::kLineGraph);
  // 440 high: the title band is 66 high, its flat top part 16.
  EXPECT_EQ(BackPixel(chart, 200, 3), RGB(227, 239, 255));
  EXPECT_EQ(BackPixel(chart, 200, 15), RGB(227, 239, 255));
  EXPECT_TRUE(Near(BackPixel(chart, 200, 17), RGB(219, 234, 253), 1));
  EXPECT_TRUE(Near(BackPixel(chart, 200, 65), RGB(217, 231, 252), 1));
  EXPECT_EQ(BackPixel(chart, 200, 67), kBody);
  EXPECT_EQ(BackPixel(chart, 200, 430), kBody);
  // The rounded region ends one pixel short of the right and bottom edges.
  for (POINT p : {POINT{0, 200}, POINT{238, 200}, POINT{120, 0}, POINT{120, 438}})
    EXPECT_EQ(BackPixel(chart, p.x, p.y), chart->m_pPaintManager->m_colour5)
        << "frame at " << p.x << "," << p.y;
  // The rounded region leaves the corner pixel uncovered, so the window's background colour shows
  // there.
  EXPECT_EQ(BackPixel(chart, 0, 0), chart->m_backgroundColor) << "outside the rounded corner";
}

TEST_F(ChartPicture, GdiTitleStartsTenPixelsIn) {
  CChartObject* chart = Empty(TRUE, CChartObject::kLineGraph);
  const COLORREF band = RGB(227, 239, 255);
  int before = 0, inked = 0;
  // Rows 5 to 15 lie in the flat top part of the band, which has a single colour, so any other
  // colour there is text. Columns start at 1 because the frame takes x 0.
  for (int y = 5; y < 16; ++y) {
    for (int x = 1; x < 10; ++x) before += BackPixel(chart, x, y) != band;
    for (int x = 10; x < 60; ++x) inked += BackPixel(chart, x, y) != band;
  }
  EXPECT_EQ(before, 0);
  EXPECT_GT(inked, 10);
}

// The unit caption sits at the top of the legend column: x 180, y 66 + 18.
TEST_F(ChartPicture, UnitCaptionOnSegmentGraphsOnly) {
  CChartObject* line = MakeChart(TRUE, CChartObject::kLineGraph);
  UseDashboardRatio(line);
  line->GetGraph()->SetUnitText(L"ms");
  Paint(line);
  EXPECT_GT(240 * 14 - Count(line, kBody, 180, 84, 240, 98), 5) << "the caption";
  // The area is 19 columns by 14 rows, and all 266 pixels must have the body colour.
  EXPECT_EQ(Count(line, kBody, 160, 84, 179, 98), 19 * 14) << "nothing left of it";
}

TEST_F(ChartPicture, PieGetsNoAxes) {
  CChartObject* pie = MakeChart(TRUE, CChartObject::kPieGraph);
  // The slice's red matches neither the axis nor the grid colour, so the counts over the whole
  // picture can be exactly zero.
  pie->GetGraph()->AddItem(L"a", RGB(200, 0, 0), 3);
  pie->GetGraph()->SetUnitText(L"ms");
  Paint(pie);
  EXPECT_EQ(Count(pie, kAxis, 0, 0, 240, 440), 0);
  EXPECT_EQ(Count(pie, kGrid, 0, 0, 240, 440), 0);
}

TEST_F(ChartPicture, GdiPlusAxesAndFrameKeepOnePixelIn) {
  CChartObject* chart = Empty(FALSE, CChartObject::kLineGraph);
  ASSERT_NE(chart->m_pStaticBitmap, nullptr);
  // Reads the static layer, which holds the background and axes, and turns the GDI+ colour into a
  // COLORREF for Near.
  auto at = [&](int x, int y) {
    Gdiplus::Color c;
    chart->m_pStaticBitmap->GetPixel(x, y, &c);
    return RGB(c.GetR(), c.GetG(), c.GetB());
  };
  // The axes get a wide tolerance and the plain body a narrow one, since a smoothed line may blend
  // with its surroundings.
  EXPECT_TRUE(Near(at(100, 364), kAxis, 40)) << "time axis";
  EXPECT_TRUE(Near(at(50, 200), kAxis, 40)) << "value axis";
  EXPECT_TRUE(Near(at(120, 364 - 20), kBody, 4));
  EXPECT_TRUE(Near(at(1, 200), chart->m_pPaintManager->m_colour5, 24)) << "frame";
  EXPECT_TRUE(Near(at(120, 5), RGB(0xE3, 0xEF, 0xFF), 4)) << "top strip";
  EXPECT_TRUE(Near(at(120, 300), kBody, 2)) << "body";
}

}  // namespace
