// GDI wrappers: a memory DC painted and read back, selection round trips, regions.
#include <gtest/gtest.h>

#include "appfw.h"

namespace {

// A memory DC with a bitmap of the given size selected for as long as the object lives. The
// destructor body puts the old bitmap back before the members are destroyed; bmp goes before dc,
// and GDI does not delete a bitmap that is still selected.
struct MemoryCanvas {
  CDC dc;
  CBitmap bmp;
  CGdiObject* oldBmp = nullptr;
  MemoryCanvas(int w, int h) {
    CClientDC screen(nullptr);
    EXPECT_TRUE(dc.CreateCompatibleDC(&screen));
    // Made from the screen DC because a new memory DC holds a one-pixel monochrome bitmap, and a
    // bitmap compatible with that would have no colours.
    EXPECT_TRUE(bmp.CreateCompatibleBitmap(&screen, w, h));
    oldBmp = dc.SelectObject(&bmp);
  }
  ~MemoryCanvas() { dc.SelectObject(oldBmp); }
};

TEST(MemoryDC, PaintedShapesReadBack) {
  MemoryCanvas c(40, 30);
  CDC& dc = c.dc;
  dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(255, 255, 255));
  CPen pen(PS_SOLID, 1, RGB(33, 133, 198));
  CPen* oldPen = dc.SelectObject(&pen);
  dc.MoveTo(0, 5);
  // LineTo leaves out its end point, so a line to x = 40 paints columns 0 to 39.
  dc.LineTo(40, 5);
  // The pen is destroyed before the canvas, so it has to leave the DC here.
  dc.SelectObject(oldPen);
  CBrush brush(RGB(10, 20, 30));
  dc.FillRect(CRect(10, 10, 20, 20), &brush);
  dc.Draw3dRect(CRect(25, 10, 35, 20), RGB(255, 0, 0), RGB(0, 0, 255));

  struct Probe {
    int x, y;
    COLORREF colour;
  };
  // Right and bottom edges are exclusive: the brush reaches (19,19) but not (20,20). The 3D frame
  // has its first colour at the top left (25,10), its second at the bottom right (34,19), and
  // leaves its inside, (30,15), white.
  const Probe probes[] = {
      {0, 0, RGB(255, 255, 255)},  {39, 5, RGB(33, 133, 198)}, {10, 10, RGB(10, 20, 30)},
      {19, 19, RGB(10, 20, 30)},   {20, 20, RGB(255, 255, 255)}, {25, 10, RGB(255, 0, 0)},
      {34, 19, RGB(0, 0, 255)},    {30, 15, RGB(255, 255, 255)},
  };
  for (const Probe& p : probes) EXPECT_EQ(dc.GetPixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

TEST(MemoryDC, SelectGivesBackThePreviousObject) {
  MemoryCanvas c(4, 4);
  CFont font;
  ASSERT_TRUE(font.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Tahoma"));
  // The handle is taken straight from GDI, to check the wrapper against something independent of
  // it.
  HGDIOBJ before = ::GetCurrentObject(c.dc, OBJ_FONT);
  CFont* old = c.dc.SelectObject(&font);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetSafeHandle(), before);
  EXPECT_EQ(::GetCurrentObject(c.dc, OBJ_FONT), font.GetSafeHandle());
  c.dc.SelectObject(old);
  EXPECT_EQ(::GetCurrentObject(c.dc, OBJ_FONT), before);
  LOGFONTW lf;
  ASSERT_TRUE(font.GetLogFont(&lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -11);
  // The temporary wrapper does not own the stock font: clearing the maps must not delete it.
  AfxDeleteTempMaps();
  // Tests the raw handle, since the wrapper behind old may be gone once the maps are cleared.
  EXPECT_EQ(::GetObjectType(before), static_cast<DWORD>(OBJ_FONT));
}

TEST(MemoryDC, ClipToRoundedRegion) {
  MemoryCanvas c(20, 20);
  c.dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
  CRgn rgn;
  ASSERT_TRUE(rgn.CreateRoundRectRgn(0, 0, 21, 21, 7, 7));
  EXPECT_FALSE(rgn.PtInRegion(0, 0));
  EXPECT_TRUE(rgn.PtInRegion(10, 10));
  // The DC takes a copy of the region, so rgn stays usable for the combination below.
  c.dc.SelectClipRgn(&rgn);
  c.dc.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
  EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(0, 0, 0)) << "corner lies outside the rounded clip";
  EXPECT_EQ(c.dc.GetPixel(10, 10), RGB(255, 255, 255));
  CRgn band;
  band.CreateRectRgn(0, 0, 20, 5);
  CRgn rest;
  // CombineRgn needs an existing region as its destination, so an empty one is made first.
  rest.CreateRectRgn(0, 0, 0, 0);
  // Cutting off rows 0 to 4 leaves a shape with rounded lower corners, which is more than one
  // rectangle.
  EXPECT_EQ(rest.CombineRgn(&rgn, &band, RGN_DIFF), COMPLEXREGION);
  EXPECT_FALSE(rest.PtInRegion(10, 2));
  EXPECT_TRUE(rest.PtInRegion(10, 12));
}

TEST(MemoryDC, GradientAndTextExtent) {
  MemoryCanvas c(10, 10);
  // Vertex channels are 16 bits wide, so an 8-bit value moves up by 8: 227 becomes 58112. Both
  // ends have the same colour, which makes the expected pixel independent of how the gradient is
  // interpolated.
  TRIVERTEX v[2] = {{0, 0, 227 << 8, 239 << 8, 255 << 8, 0}, {10, 10, 227 << 8, 239 << 8, 255 << 8, 0}};
  GRADIENT_RECT gr = {0, 1};
  EXPECT_TRUE(c.dc.GradientFill(v, 2, &gr, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.dc.GetPixel(5, 5), RGB(227, 239, 255));
  CSize empty = c.dc.GetTextExtent(CString());
  EXPECT_EQ(empty.cx, 0);
  CSize some = c.dc.GetTextExtent(CString(L"Tarvik"));
  EXPECT_GT(some.cx, 0);
  EXPECT_GT(some.cy, 0);
}

TEST(Geometry, RectArithmetic) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  r.DeflateRect(1, 1);
  EXPECT_EQ(r, CRect(11, 21, 109, 69));
  r.OffsetRect(-11, -21);
  EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
  CRect inter = CRect(0, 0, 10, 10) & CRect(5, 5, 20, 20);
  EXPECT_EQ(inter, CRect(5, 5, 10, 10));
  // Zero width is enough to be empty, although the height is 4.
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
  CRect flipped(10, 10, 0, 0);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
  // The low word holds -3 as 0xFFFD; the point must sign-extend it, or x would be 65533.
  EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELONG(-3, 4))), CPoint(-3, 4));
  EXPECT_EQ(CSize(3, 4) + CSize(1, 1), CSize(4, 5));
}

}  // namespace
