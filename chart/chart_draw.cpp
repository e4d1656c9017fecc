/*
 * Builds rounded rectangles as GDI+ paths, which are then stroked or filled, and makes the Tahoma
 * objects used for text. The path helper only adds a figure, so the caller decides how it is
 * painted.
 */
#include "chart_draw.h"

#include "chart_color.h"

void AddRoundRectFigure(Gdiplus::GraphicsPath& path, float r, float x, float y, float width,
                        float height) {
  float d = 2 * r;
  path.StartFigure();
  path.AddLine(x + r, y, x + width - r, y);
  // A radius of 0 gives a plain rectangle: arcs of no size are refused by GDI+.
  if (r > 0) path.AddArc(x + width - d, y, d, d, 270, 90);
  // The arc before ended at y + r and this line starts at y + d; inside one figure GDI+ joins the
  // two with a straight piece along the same edge.
  path.AddLine(x + width, y + d, x + width, y + height - d);
  if (r > 0) path.AddArc(x + width - d, y + height - d, d, d, 0, 90);
  path.AddLine(x + width - d, y + height, x + d, y + height);
  if (r > 0) path.AddArc(x, y + height - d, d, d, 90, 90);
  path.AddLine(x, y + height - d, x, y + d);
  if (r > 0) path.AddArc(x, y, d, d, 180, 90);
  path.CloseFigure();
}

void DrawRoundRect(Gdiplus::Graphics* g, Gdiplus::Pen* pen, float radius, float x, float y,
                   float width, float height) {
  if (!g || !pen) return;
  Gdiplus::GraphicsPath path;
  AddRoundRectFigure(path, radius, x, y, width, height);
  g->DrawPath(pen, &path);
}

void FillRoundRect(Gdiplus::Graphics* g, Gdiplus::ARGB colour, float radius, float x, float y,
                   float width, float height) {
  if (!g) return;
  Gdiplus::GraphicsPath path;
  AddRoundRectFigure(path, radius, x, y, width, height);
  Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
  g->FillPath(&brush, &path);
  // An amount of 10 darkens slightly: channel 200 becomes 192.
  Gdiplus::Pen pen(Gdiplus::Color(DarkenColor(colour, 10)), 1.0f);
  g->DrawPath(&pen, &path);
}

Gdiplus::FontFamily* MakeTahomaFamily() {
  auto* family = new Gdiplus::FontFamily(L"Tahoma");
  // GDI+ constructors report failure through GetLastStatus and not by a null pointer, so a family
  // that did not build is deleted and turned into null here.
  if (family && family->GetLastStatus() != Gdiplus::Ok) {
    delete family;
    family = nullptr;
  }
  return family;
}

Gdiplus::Font* MakeTahomaFont(float size, INT style, Gdiplus::Unit unit) {
  Gdiplus::FontFamily tahoma(L"Tahoma");
  // The generic family is a shared object owned by GDI+ and must not be deleted.
  const Gdiplus::FontFamily* family =
      tahoma.IsAvailable() ? &tahoma : Gdiplus::FontFamily::GenericSansSerif();
  if (!family) return nullptr;
  auto* font = new Gdiplus::Font(family, size, style, unit);
  if (font && font->GetLastStatus() != Gdiplus::Ok) {
    delete font;
    font = nullptr;
  }
  return font;
}
