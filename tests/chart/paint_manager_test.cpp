#include <gtest/gtest.h>

#include "chart_color.h"
#include "chart_window_fixture.h"

namespace {

// A 300 x 300 memory DC painted white, wrapped as the framework's CDC.
class MemoryCanvas {
 public:
  MemoryCanvas() {
    HDC screen = ::GetDC(nullptr);
    m_bitmap = ::CreateCompatibleBitmap(screen, 300, 300);
    ::ReleaseDC(nullptr, screen);
    m_dc.Attach(::CreateCompatibleDC(nullptr));
    m_old = ::SelectObject(m_dc.GetSafeHdc(), m_bitmap);
    RECT r = {0, 0, 300, 300};
    ::FillRect(m_dc.GetSafeHdc(), &r, HBRUSH(::GetStockObject(WHITE_BRUSH)));
  }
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
  pm->DrawLegendBox(canvas.dc(), 10, 10, 100, 50, 0xFEFEFE);
  EXPECT_EQ(canvas.At(50, 10), 0xE0E0E0u);
  EXPECT_EQ(canvas.At(10, 30), 0xE0E0E0u);
  EXPECT_EQ(canvas.At(50, 30), 0xFEFEFEu);

  const struct { COLORREF colour, edge; } kMarks[] = {{0x3F64EE, 0x2146D0}, {0x101010, 0x000000}};
  int y = 100;
  for (const auto& m : kMarks) {
    SCOPED_TRACE(testing::Message() << std::hex << m.colour);
    pm->DrawLegendItem(canvas.dc(), 10, y, 120, 14, CString(L""), m.colour, FALSE);
    EXPECT_EQ(canvas.At(11, y + 5), m.edge) << "left edge of the mark";
    EXPECT_EQ(canvas.At(16, y + 1), m.edge) << "top edge of the mark";
    EXPECT_EQ(canvas.At(16, y + 6), m.colour);
    y += 30;
  }
  // A refresh redraws the text only.
  pm->DrawLegendItem(canvas.dc(), 150, 100, 120, 14, CString(L""), 0x3F64EE, TRUE);
  EXPECT_EQ(canvas.At(156, 106), 0xFFFFFFu);
}

TEST_F(PaintManager, LabelErasesThePreviousOne) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph);
  MemoryCanvas canvas;
  CQvChartPaintManager* pm = chart->m_pPaintManager;
  pm->DrawLabel(canvas.dc(), CString(L"WWWWWWWW"), 20, 20);
  ASSERT_GT(canvas.Inked(60, 20, 120, 40), 0);
  pm->DrawLabel(canvas.dc(), CString(L"i"), 20, 20);
  // Where the long text was, only the body colour is left.
  for (int x = 40; x < 70; ++x) EXPECT_EQ(canvas.At(x, 26), pm->m_colour4) << "x " << x;
}

TEST_F(PaintManager, ValueAxisLabels) {
  // Plot left 50, plot bottom 364, plot height 261 (the dashboard's layout).
  const struct { int maximum; bool top, middle; } kCases[] = {
      {0, false, false}, {1, true, false}, {7, true, true}, {100, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "maximum " << c.maximum);
    CChartObject* chart = MakeChart(TRUE, CChartObject::kBarGraph);
    CSegmentGraphObject* g = Segment(chart);
    g->m_fPlotRatio = 0.75f;
    Resend(chart);
    g->m_nMaximum = c.maximum;
    g->m_nY = 0;
    g->m_nPlotBottom = 270;
    g->m_nPlotHeight = 261;
    MemoryCanvas canvas;
    g->DrawAxisLabels(canvas.dc());
    EXPECT_EQ(canvas.Inked(20, 0, 50, 20) > 0, c.top) << "at the top of the plot";
    EXPECT_EQ(canvas.Inked(20, 125, 50, 150) > 0, c.middle) << "at mid-height";
    EXPECT_EQ(canvas.Inked(20, 250, 50, 270) > 0, c.maximum > 0) << "the 0 on the time axis";
    EXPECT_EQ(canvas.Inked(50, 0, 300, 300), 0) << "labels end at the value axis";
  }
}

// 240 x 140: the graph sits at y 21 with height 118, so its plot ends at 115.
TEST_F(PaintManager, GdiLegendIsCutAtThePlotBottom) {
  CChartObject* chart = MakeChart(TRUE, CChartObject::kLineGraph, 240, 140);
  CSegmentGraphObject* g = Segment(chart);
  ASSERT_EQ(g->m_nPlotBottom, 115);
  for (int i = 0; i < 12; ++i) g->AddSeries(L"Series", 0xFF);
  auto* rec = new LegendRecorder(chart);
  delete chart->m_pPaintManager;
  chart->m_pPaintManager = rec;
  MemoryCanvas canvas;
  g->DrawLegend(canvas.dc(), FALSE);
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0].bottom, 115) << "the box stops at the plot bottom";
  EXPECT_EQ(rec->boxes[0].left, 192);
  ASSERT_FALSE(rec->gdi.empty());
  EXPECT_LT(rec->gdi.size(), 12u);
  for (const auto& row : rec->gdi) EXPECT_LE(row.y - 5, 115);
}

}  // namespace
