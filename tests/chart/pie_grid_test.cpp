/*
 * Checks the numbers, legends and painted pixels of a pie chart, and the cells, bars and themes of
 * a grid. A pie test gets its chart from MakePie and fills it with AddItem; it then reads the
 * items directly, swaps in a recorder to catch the legend rows, or paints and samples pixels. A
 * grid test adds columns first, then sets the row count so that cells exist, writes texts, paints
 * and reads the back buffer. Expected coordinates are worked out by hand for the window sizes
 * used, so a change of size or margin means working them out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_color.h"
#include "chart_window_fixture.h"
#include "grid_graph.h"
#include "pie_graph.h"

namespace {

// MakePie has to run first in a test: it sets m_chart, which Record dereferences. A test that
// calls MakePie again gets another chart and needs a new recorder for it.
class PieTest : public ChartWindowTest {
 protected:
  CPieGraphObject* MakePie(BOOL gdi, int w = 240, int h = 440) {
    CChartObject* chart = MakeChart(gdi, CChartObject::kPieGraph, w, h);
    m_chart = chart;
    return static_cast<CPieGraphObject*>(chart->GetGraph());
  }
  // Puts a recorder in the place of the chart's paint manager, so legend rows land in its gdi and
  // gdiPlus lists. The old manager is deleted here because overwriting the pointer would leak it.
  // The returned pointer is the one the chart now holds, so a test must not delete it.
  LegendRecorder* Record() {
    auto* recorder = new LegendRecorder(m_chart);
    delete m_chart->m_pPaintManager;
    m_chart->m_pPaintManager = recorder;
    return recorder;
  }
  // Runs both DrawLegend overloads, one on a memory DC and one on a GDI+ bitmap, so a single call
  // fills both lists of the recorder. The drawing surfaces are thrown away; the tests look at the
  // recorded rows.
  void DrawLegends(CPieGraphObject* pie) {
    CDC dc;
    // The CDC would delete an attached handle in its destructor, so the handle is detached again
    // before DeleteDC gets it and is freed once.
    dc.Attach(::CreateCompatibleDC(nullptr));
    pie->DrawLegend(&dc, FALSE);
    ::DeleteDC(dc.Detach());
    Gdiplus::Bitmap bitmap(300, 300, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&bitmap);
    pie->DrawLegend(&g);
  }
  static std::vector<std::wstring> Texts(const std::vector<LegendRecorder::Row>& rows) {
    std::vector<std::wstring> out;
    for (const auto& r : rows) out.push_back(r.text);
    return out;
  }
  CChartObject* m_chart = nullptr;
};

TEST_F(PieTest, SharesSweepsAndLegendTexts) {
  CPieGraphObject* pie = MakePie(TRUE);
  // AddItem returns an id that counts from 1, while m_items is indexed from 0: id 1 is m_items[0].
  EXPECT_EQ(pie->AddItem(L"Files", 0x0000FF, 30), 1);
  EXPECT_EQ(pie->AddItem(L"Registry", 0x00FF00, 10), 2);
  EXPECT_EQ(pie->AddItem(L"Process", 0xFF0000, 60), 3);
  EXPECT_EQ(pie->GetSlotCount(), 3u);
  // The total is 30 + 10 + 60 = 100, so the first share is 30 / 100 = 0.3 and its sweep 0.3 x 360
  // = 108 degrees. The three sweeps add up to 360.
  const double shares[3] = {0.3, 0.1, 0.6}, sweeps[3] = {108, 36, 216};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(pie->m_items[i]->share, shares[i]);
    EXPECT_NEAR(pie->m_items[i]->sweep, sweeps[i], 1e-9);
  }
  // The item was added with the COLORREF 0x0000FF, which keeps red in its low byte. The tints
  // start from the same red as opaque ARGB, 0xFFFF0000.
  EXPECT_EQ(pie->m_items[0]->lightTint, LightenColor(0xFFFF0000, 120));
  EXPECT_EQ(pie->m_items[0]->darkTint, DarkenColor(0xFFFF0000, 10));
  LegendRecorder* rec = Record();
  DrawLegends(pie);
  // A legend row is the share as three digits with leading zeros, the name, and the raw value in
  // brackets.
  const std::vector<std::wstring> expected = {L"030% Files(30)", L"010% Registry(10)", L"060% Process(60)"};
  EXPECT_EQ(Texts(rec->gdi), expected);
  EXPECT_EQ(Texts(rec->gdiPlus), expected);
}

TEST_F(PieTest, GdiLegendTruncatesGdiPlusRounds) {
  // 1 of 8 is 12.5 %: the GDI legend cuts it to 012, the GDI+ legend rounds it to 013. 1 of 1000
  // is 0.1 %, which both raise to 001 so that an item with a value doesn't look empty; a value of
  // 0 stays at 000.
  const struct { int a, b; std::wstring gdiA, gdiPlusA; } kCases[] = {
      {1, 7, L"012% a(1)", L"013% a(1)"},    // share 0.125
      {1, 999, L"001% a(1)", L"001% a(1)"},  // rounds to 0 but is not 0
      {0, 5, L"000% a(0)", L"000% a(0)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " of " << c.a + c.b);
    CPieGraphObject* pie = MakePie(TRUE);
    pie->AddItem(L"a", 0xFF, c.a);
    pie->AddItem(L"b", 0xFF00, c.b);
    LegendRecorder* rec = Record();
    DrawLegends(pie);
    // The fatal check stops the test before gdi[0] would read from an empty vector.
    ASSERT_EQ(rec->gdi.size(), 2u);
    ASSERT_EQ(rec->gdiPlus.size(), 2u);
    EXPECT_EQ(rec->gdi[0].text, c.gdiA);
    EXPECT_EQ(rec->gdiPlus[0].text, c.gdiPlusA);
  }
}

TEST_F(PieTest, LayoutOfA200By300Area) {
  CPieGraphObject* pie = MakePie(TRUE);
  // With the origin at 0 the expected numbers are plain distances from the corner of the area.
  pie->m_nX = 0;
  pie->m_nY = 0;
  SIZE size = {200, 300};
  pie->SetSize(size);
  // The pie is a square as wide as the narrower side allows: 200 less 30 on the left and right
  // leaves 140 pixels, 30 to 169 inclusive. The spare height of 300 doesn't stretch it, so bottom
  // is 169 too.
  EXPECT_EQ(pie->m_pieRect.left, 30);
  EXPECT_EQ(pie->m_pieRect.top, 30);
  EXPECT_EQ(pie->m_pieRect.right, 169);
  EXPECT_EQ(pie->m_pieRect.bottom, 169);
  EXPECT_EQ(pie->m_nWidth, 169);
  EXPECT_EQ(pie->m_nHeight, 169);
  pie->AddItem(L"a", 0xFF, 5);
  LegendRecorder* rec = Record();
  DrawLegends(pie);
  ASSERT_EQ(rec->gdi.size(), 1u);
  // The legend starts 25 pixels right of the pie, 169 + 25 = 194, and has to do so in both drawing
  // paths.
  EXPECT_EQ(rec->gdi[0].x, 194);
  ASSERT_EQ(rec->gdiPlus.size(), 1u);
  EXPECT_EQ(rec->gdiPlus[0].x, 194);
}

TEST_F(PieTest, TotalCountsOnlyPositiveValues) {
  CPieGraphObject* pie = MakePie(TRUE);
  pie->AddItem(L"a", 0xFF, 40);
  // The ids are kept because RemoveItem goes by id and not by position.
  int negative = pie->AddItem(L"b", 0xFF, -5);
  int zero = pie->AddItem(L"c", 0xFF, 0);
  EXPECT_EQ(pie->m_nTotal, 40);
  // Removal has to mirror the adding: the -5 was left out of the total, so taking it off again
  // would wrongly give 45.
  pie->RemoveItem(negative);
  pie->RemoveItem(zero);
  pie->RemoveItem(99);  // no such item
  EXPECT_EQ(pie->m_nTotal, 40);
  EXPECT_EQ(pie->GetSlotCount(), 1u);
  EXPECT_DOUBLE_EQ(pie->m_items[0]->share, 1.0);

  // ClearAll keeps the item and its name but sets its value to 0. The total is then 0 as well, and
  // the legend still has to give a plain 000%.
  pie->ClearAll();
  EXPECT_EQ(pie->GetSlotCount(), 1u);
  LegendRecorder* rec = Record();
  DrawLegends(pie);
  EXPECT_EQ(Texts(rec->gdi), std::vector<std::wstring>{L"000% a(0)"});

  // RemoveAll also drops the items and starts the id count afresh, so ids held from before must
  // not be used afterwards.
  pie->RemoveAll();
  EXPECT_EQ(pie->GetSlotCount(), 0u);
  EXPECT_EQ(pie->AddItem(L"again", 0xFF, 1), 1) << "ids start again at 1";
}

TEST_F(PieTest, FullPoolMakesAddItemFail) {
  CPieGraphObject* pie = MakePie(TRUE);
  CNodePool& pool = PieItemPool();
  // The allocator that returns null goes in before the draining loop. With a working one the pool
  // could grow again and the loop might not end.
  pool.SetBlockAllocator([](size_t) -> void* { return nullptr; });
  std::vector<void*> taken;
  while (void* node = pool.Alloc()) taken.push_back(node);
  EXPECT_EQ(pie->AddItem(L"a", 0xFF, 5), -1);
  EXPECT_EQ(pie->GetSlotCount(), 0u);
  EXPECT_EQ(pie->m_nTotal, 0);
  // The nodes go back and the allocator is reset because the pool outlives this test. The last
  // AddItem returning 1 shows that the failed call used up no id.
  for (void* node : taken) pool.Free(node);
  pool.SetBlockAllocator(nullptr);
  EXPECT_EQ(pie->AddItem(L"a", 0xFF, 5), 1);
}

// A 300 x 400 window: the pie square runs from (45, 105) to (254, 314), centre (149, 209).
TEST_F(PieTest, GdiSlicesRunCounterClockwiseFromTheRight) {
  // The sweeps are 108, 36 and 216 degrees, so the slices run 0-108, 108-144 and 144-360 with
  // their middles at 54, 126 and 252. The first sample is 30 right of and 42 above the centre:
  // atan(42 / 30) is about 54 degrees. Sampling mid-slice keeps clear of the edges.
  CPieGraphObject* pie = MakePie(TRUE, 300, 400);
  pie->AddItem(L"a", RGB(220, 0, 0), 30);
  pie->AddItem(L"b", RGB(0, 200, 0), 10);
  pie->AddItem(L"c", RGB(0, 0, 230), 60);
  Paint(m_chart);
  EXPECT_EQ(BackPixel(m_chart, 179, 167), RGB(220, 0, 0));  // 54 degrees
  EXPECT_EQ(BackPixel(m_chart, 118, 167), RGB(0, 200, 0));  // 126 degrees
  EXPECT_EQ(BackPixel(m_chart, 133, 258), RGB(0, 0, 230));  // 252 degrees
  // GDI leaves out the right edge of the bounding box, so with right at 254 the rim's last column
  // is 253.
  EXPECT_EQ(BackPixel(m_chart, 253, 209), 0xDFD1C5u) << "the outline";
}

// A slice of 0.1 % ends on the very point where the slice before it ended, and GDI would
// draw a pie between two equal points as a whole disc: it is left out, and the next slice
// starts where it would have started.
TEST_F(PieTest, GdiSkipsASliverThatEndsWhereItStarts) {
  CPieGraphObject* pie = MakePie(TRUE, 300, 400);
  pie->AddItem(L"a", RGB(220, 0, 0), 300);
  // 1 of 1000 sweeps 0.36 degrees. At a radius of about 105 pixels that is an arc of about 0.66
  // pixel, so both ends can round to the same point.
  pie->AddItem(L"sliver", RGB(0, 200, 0), 1);
  pie->AddItem(L"b", RGB(0, 0, 230), 699);
  Paint(m_chart);
  // A sliver drawn as a whole disc would cover slice a and turn this pixel green.
  EXPECT_EQ(BackPixel(m_chart, 179, 167), RGB(220, 0, 0));  // 54 degrees
  EXPECT_EQ(BackPixel(m_chart, 118, 167), RGB(0, 0, 230));  // 126 degrees
  EXPECT_EQ(BackPixel(m_chart, 133, 258), RGB(0, 0, 230));  // 252 degrees
}

// Tells whether one channel (0 red, 1 green, 2 blue) leads both others by at least 30. It lets a
// test name a slice without its exact shade: (220, 0, 0) passes for red, (120, 100, 0) does not.
bool Dominant(COLORREF c, int channel) {
  int v[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int i = 0; i < 3; ++i)
    if (i != channel && v[channel] < v[i] + 30) return false;
  return true;
}

TEST_F(PieTest, GdiPlusSlicesRunClockwiseAndSurviveARepaint) {
  // GDI+ measures angles clockwise, so the sample points are those of the GDI test mirrored at the
  // centre line y 209: 167 becomes 251 and 258 becomes 160.
  CPieGraphObject* pie = MakePie(FALSE, 300, 400);
  pie->AddItem(L"a", RGB(220, 0, 0), 30);
  pie->AddItem(L"b", RGB(0, 200, 0), 10);
  pie->AddItem(L"c", RGB(0, 0, 230), 60);
  Paint(m_chart);
  EXPECT_TRUE(Dominant(FramePixel(m_chart, 179, 251), 0)) << "54 degrees, below the centre";
  EXPECT_TRUE(Dominant(FramePixel(m_chart, 133, 160), 2)) << "252 degrees, above the centre";
  m_chart->GetGraph();  // a redraw request that changes nothing
  Paint(m_chart);
  EXPECT_TRUE(Dominant(FramePixel(m_chart, 179, 251), 0)) << "the slices are drawn again";
}

// Holds one grid at a time. A second MakeGrid destroys the grid before it, so pointers from the
// earlier call dangle.
class GridTest : public ChartWindowTest {
 protected:
  CGridGraph* MakeGrid(int w = 300, int h = 200) {
    m_grid = std::make_unique<CGridGraph>();
    RECT r = {0, 0, w, h};
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(m_grid->Create(nullptr, nullptr, 0, r, &m_host, 300, nullptr));
    return m_grid.get();
  }
  // Reads the grid's back buffer, so it shows the state of the last rendering. A failed read gives
  // CLR_INVALID, whose red and blue are both 255, so Orangeish rejects it; a test that counts
  // pixels differing from a colour would count it.
  COLORREF Pixel(int x, int y) {
    Gdiplus::Color c;
    if (m_grid->m_pBackBuffer->GetPixel(x, y, &c) != Gdiplus::Ok) return CLR_INVALID;
    return RGB(c.GetR(), c.GetG(), c.GetB());
  }
  // Fixture members are destroyed after TearDown, so without the reset the grid would still exist
  // while the base class tears down the host it was created on.
  void TearDown() override {
    m_grid.reset();
    ChartWindowTest::TearDown();
  }
  std::unique_ptr<CGridGraph> m_grid;
};

// Red has to be above 200 and more than 25 above blue. White (255, 255, 255) fails on the second
// condition, as does the bluish header band.
bool Orangeish(COLORREF c) { return GetRValue(c) > 200 && GetBValue(c) + 25 < GetRValue(c); }

// 200 high: the header band starts at 20, row r's cells at 42 + 18 r; the bar column at x 105.
TEST_F(GridTest, PercentageCellsGetBarsOfTheirLength) {
  CGridGraph* grid = MakeGrid();
  EXPECT_EQ(grid->m_nThemeId, CGridGraph::kOffice2007Theme);
  grid->AddColumn(L"Name", 100, 1, FALSE);
  grid->AddColumn(L"Share", 150, 2, TRUE);
  grid->SetRowCount(4);
  // Of a cell 150 wide, 50 % fills 75 pixels, from 105 to 180. 150 % is not clamped: 225 pixels
  // reach x 330, beyond the cell's end at 255 and the client edge at 300.
  const wchar_t* shares[4] = {L"50.00%", L"1.00%", L"150.00%", L"n/a"};
  for (unsigned r = 0; r < 4; ++r) {
    grid->SetCellText(0, r, L"x");
    grid->SetCellText(1, r, shares[r]);
  }
  Paint(grid);
  // Samples 7 pixels below a cell's top, well inside its 16 pixels: row 0 is read at y 49, row 1
  // at y 67.
  auto rowY = [](int r) { return 42 + 18 * r + 7; };
  EXPECT_TRUE(Orangeish(Pixel(110, rowY(0)))) << "a bar starts at the cell's left edge";
  EXPECT_FALSE(Orangeish(Pixel(195, rowY(0)))) << "50 % of 150 ends at 180";
  EXPECT_FALSE(Orangeish(Pixel(110, rowY(1)))) << "1.00 % gets no bar";
  EXPECT_TRUE(Orangeish(Pixel(195, rowY(2))));
  // x 275 lies between the cell's end and the client edge. Here a drop in blue from the white 255
  // is enough to show the bar.
  EXPECT_LT(GetBValue(Pixel(275, rowY(2))), 235) << "150 % runs past the cell";
  EXPECT_FALSE(Orangeish(Pixel(110, rowY(3)))) << "no number, no bar";
  EXPECT_FALSE(Orangeish(Pixel(110, rowY(4)))) << "below the last row";
}

// Records the cell boxes and row lines of the row layout.
class CellRecorder : public CQvGridCharSimpleTheme {
 public:
  using CQvGridCharSimpleTheme::CQvGridCharSimpleTheme;
  void DrawCell(Gdiplus::Graphics*, const CString& text, Gdiplus::RectF& box, CGridColumn*) override {
    cells.push_back({std::wstring(text), box.X, box.Y, box.Width, box.Height});
  }
  // Reuses Box for a line: w holds the right end x2, not a width, and y holds the start height.
  void DrawGridLine(Gdiplus::Graphics*, float x1, float y1, float x2, float) override {
    lines.push_back({L"", x1, y1, x2, 0});
  }
  struct Box {
    std::wstring text;
    float x, y, w, h;
  };
  std::vector<Box> cells, lines;
};

TEST_F(GridTest, RowBoxesAre18PixelsApartBelowTheHeader) {
  // The frame flag must not move the rows: both rounds expect the same boxes.
  for (BOOL frame : {TRUE, FALSE}) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    CGridGraph* grid = MakeGrid(300, 200);
    grid->m_bFrame = frame;
    auto* rec = new CellRecorder(grid);
    delete grid->m_pPaintManager;
    grid->m_pPaintManager = rec;
    grid->AddColumn(L"A", 100, 1, FALSE);
    grid->AddColumn(L"B", 150, 2, TRUE);
    grid->SetRowCount(2);
    grid->SetCellText(1, 1, L"x");
    Paint(grid);
    ASSERT_EQ(rec->cells.size(), 4u);
    // Cells arrive row by row, so index 3 is column 1 of row 1. A box is 16 high, the line follows
    // at 42 + 16 = 58, and the next row starts at 60.
    const float kX[4] = {5, 105, 5, 105}, kY[4] = {42, 42, 60, 60}, kW[4] = {100, 150, 100, 150};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(rec->cells[i].x, kX[i]);
      EXPECT_FLOAT_EQ(rec->cells[i].y, kY[i]);
      EXPECT_FLOAT_EQ(rec->cells[i].w, kW[i]);
      EXPECT_FLOAT_EQ(rec->cells[i].h, 16);
    }
    EXPECT_EQ(rec->cells[3].text, L"x");
    ASSERT_EQ(rec->lines.size(), 2u);
    EXPECT_FLOAT_EQ(rec->lines[0].y, 58);
    EXPECT_FLOAT_EQ(rec->lines[1].y, 76);
    EXPECT_FLOAT_EQ(rec->lines[0].x, 5);
    EXPECT_FLOAT_EQ(rec->lines[0].w, 295);
  }
}

// 300 x 200 with the frame flag: the frame runs one pixel inside the client edge and the
// header band starts at H = 0.1 x 198 = 19.8. The simple theme aligns a header by its column,
// the Office 2007 theme puts every name on the left.
TEST_F(GridTest, HeaderNamesFollowTheTheme) {
  const struct { int theme; bool rightAligned; } kCases[] = {
      {CGridGraph::kSimpleTheme, true}, {CGridGraph::kOffice2007Theme, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "theme " << c.theme);
    CGridGraph* grid = MakeGrid(300, 200);
    grid->SetTheme(c.theme);
    grid->AddColumn(L"Name", 100, 1, FALSE);
    grid->AddColumn(L"Share", 150, 2, TRUE);
    grid->SetRowCount(1);
    grid->SetCellText(1, 0, L"x");  // no number: no bar
    Paint(grid);
    const COLORREF band = RGB(0xD4, 0xE3, 0xF6);
    // Counts the pixels of a rectangle that differ from the band colour; right and bottom are
    // exclusive.
    auto inked = [&](int left, int right, int top, int bottom) {
      int n = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += Pixel(x, y) != band;
      return n;
    };
    EXPECT_EQ(Pixel(150, 30), band) << "the header band";
    EXPECT_GT(inked(5, 40, 22, 36), 0) << "a left-aligned name";
    // One comparison serves both themes: the left part has to be empty exactly when the name is
    // right-aligned, and the next check wants ink on the right in that same case.
    EXPECT_EQ(inked(110, 190, 22, 36) == 0, c.rightAligned) << "the left part of the Share header";
    EXPECT_EQ(inked(215, 249, 22, 36) > 0, c.rightAligned) << "the right part of the Share header";
    // The cell text of a column aligned far ends 5 pixels short of the cell's right edge.
    int cellInk = 0, cellLeft = 0;
    for (int y = 44; y < 58; ++y) {
      // The Share cell ends at 105 + 150 = 255, so its text ends near 250. Row 41, one pixel above
      // the cells, gives the background to compare with in the same column.
      for (int x = 230; x < 250; ++x) cellInk += Pixel(x, y) != Pixel(x, 41);
      for (int x = 110; x < 200; ++x) cellLeft += Pixel(x, y) != Pixel(x, 41);
    }
    EXPECT_GT(cellInk, 0);
    EXPECT_EQ(cellLeft, 0);
    Gdiplus::Color frame;
    // If the read failed, the colour would stay at its default black, far outside the tolerance of
    // 24.
    m_grid->m_pBackBuffer->GetPixel(1, 100, &frame);
    EXPECT_NEAR(frame.GetR(), 0xC5, 24) << "the frame one pixel in";
    EXPECT_EQ(Pixel(0, 100), RGB(255, 255, 255)) << "outside the frame";
  }
}

TEST_F(GridTest, BarColourAndThemes) {
  CGridGraph* grid = MakeGrid();
  grid->SetBarColor(RGB(0x10, 0x20, 0x30));
  // Entry 6 holds the bar colour as opaque ARGB, while SetBarColor takes a COLORREF.
  EXPECT_EQ(grid->m_pPaintManager->m_colours[6], 0xFF102030u);
  grid->SetTheme(CGridGraph::kOffice2007Theme);
  EXPECT_EQ(grid->m_pPaintManager->m_colours[6], 0xFF102030u) << "same theme: kept";
  // Switching to a different theme loses a custom bar colour, so a caller who wants to keep it has
  // to set it again afterwards.
  grid->SetTheme(CGridGraph::kSimpleTheme);
  EXPECT_EQ(grid->m_nThemeId, CGridGraph::kSimpleTheme);
  EXPECT_EQ(grid->m_pPaintManager->m_colours[6], 0xFFEE643Fu) << "new theme: default colour";
  EXPECT_NE(dynamic_cast<CQvGridCharSimpleTheme*>(grid->m_pPaintManager), nullptr);
}

TEST_F(GridTest, CellsFollowTheRowCount) {
  CGridGraph* grid = MakeGrid();
  grid->AddColumn(L"A", 50, 1, FALSE);
  grid->SetRowCount(2);
  grid->AddColumn(L"B", 50, 1, FALSE);  // no cells until the next SetRowCount
  // Cleared by hand so that the next check sees what SetCellText does: even a write that finds no
  // cell marks the grid dirty.
  grid->m_bDirty = FALSE;
  grid->SetCellText(1, 0, L"ignored");
  EXPECT_TRUE(grid->m_bDirty);
  grid->SetCellText(0, 1, L"kept");
  grid->SetCellText(0, 2, L"beyond");
  grid->SetCellText(5, 0, L"no column");
  EXPECT_EQ(grid->GetCellText(grid->m_columns[1], 0), CString());
  EXPECT_EQ(grid->GetCellText(grid->m_columns[0], 1), CString(L"kept"));
  EXPECT_EQ(grid->GetCellText(grid->m_columns[0], 2), CString());
  // Gives the late column its cells and keeps the texts already stored in the others.
  grid->SetRowCount(3);
  grid->SetCellText(1, 0, L"now");
  EXPECT_EQ(grid->GetCellText(grid->m_columns[1], 0), CString(L"now"));
  EXPECT_EQ(grid->GetCellText(grid->m_columns[0], 1), CString(L"kept"));
  grid->SetRowCount(1);
  EXPECT_EQ(grid->m_columns[0]->cells.size(), 1u);
}

TEST_F(GridTest, CleanGridRepaintsWithoutRendering) {
  CGridGraph* grid = MakeGrid();
  grid->AddColumn(L"Share", 150, 2, TRUE);
  grid->SetRowCount(1);
  grid->SetCellText(0, 0, L"80%");
  Paint(grid);
  EXPECT_FALSE(grid->m_bDirty);
  // Writing to the cell directly leaves the dirty flag off, so the next Paint shows the old buffer
  // with the 80 % bar. Code that changes cells has to go through SetCellText or set the flag.
  grid->m_columns[0]->cells[0] = L"0%";  // behind the grid's back: not rendered
  Paint(grid);
  EXPECT_TRUE(Orangeish(Pixel(10, 49)));
  grid->SetCellText(0, 0, L"0%");
  Paint(grid);
  EXPECT_FALSE(Orangeish(Pixel(10, 49)));
  ::SetWindowPos(grid->GetSafeHwnd(), nullptr, 0, 0, 320, 240, SWP_NOZORDER | SWP_NOMOVE);
  // The resize alone marks the grid dirty and gives the buffer its new width; there is no Paint in
  // between.
  EXPECT_TRUE(grid->m_bDirty);
  EXPECT_EQ(grid->m_pBackBuffer->GetWidth(), 320u);
}

}  // namespace
