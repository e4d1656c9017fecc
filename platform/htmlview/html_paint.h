// Painting of a laid-out page with GDI (boxes, borders, text, markers) and GDI+ (pictures); a
// picture not (yet) there is a sunken frame, holding its alt text once it failed.
#pragma once

#include <windows.h>

namespace htmlview {

class Layout;

// Paints the items that touch docRect (document coordinates) onto dc, whose coordinates are
// document coordinates (the caller sets the viewport origin); the canvas colour first.
void PaintLayout(HDC dc, const Layout& layout, const RECT& docRect);

}  // namespace htmlview
