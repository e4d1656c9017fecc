/*
 * Draws the part of a finished layout that falls inside a document rectangle. PaintLayout fills
 * the canvas, fetches the items of the rows concerned and hands each to the helper for its kind,
 * in list order, so later items cover earlier ones. Item rectangles go to GDI unchanged, so the
 * device context must already map document coordinates. The helpers leave fonts and text colours
 * selected and rely on PaintLayout to restore them.
 */
#include "html_paint.h"

#include <gdiplus.h>

#include <vector>

#include "html_dom.h"
#include "html_image.h"
#include "html_layout.h"

namespace htmlview {

namespace {

// An opaque ExtTextOutW without characters fills the rectangle with the background colour, so
// there is no brush to create or delete.
void Fill(HDC dc, const RECT& rc, COLORREF color) {
  SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

// Sides are indexed 0 top, 1 right, 2 bottom, 3 left, and a side without its own colour takes the
// text colour. Left and right come last and so own the corners.
void PaintBorders(HDC dc, const RECT& rc, const Style& st) {
  const int* w = st.borderWidth;
  auto colour = [&](int side) { return st.borderColor[side] != CLR_INVALID ? st.borderColor[side] : st.color; };
  if (w[0]) Fill(dc, {rc.left, rc.top, rc.right, rc.top + w[0]}, colour(0));
  if (w[2]) Fill(dc, {rc.left, rc.bottom - w[2], rc.right, rc.bottom}, colour(2));
  if (w[3]) Fill(dc, {rc.left, rc.top, rc.left + w[3], rc.bottom}, colour(3));
  if (w[1]) Fill(dc, {rc.right - w[1], rc.top, rc.right, rc.bottom}, colour(1));
}

void PaintBox(HDC dc, const PaintItem& item) {
  const Style& st = *item.style;
  // The body's and the html element's backgrounds are the canvas, filled already.
  bool canvas = item.node->tag == L"body" || item.node->tag == L"html" || item.node->tag == L"#document";
  if (st.background != CLR_INVALID && !canvas) Fill(dc, item.rect, st.background);
  PaintBorders(dc, item.rect, st);
}

// Paints no background of its own: that depends on the transparent mode PaintLayout sets.
void PaintText(HDC dc, const PaintItem& item) {
  SelectObject(dc, item.font->Handle());
  SetTextColor(dc, item.style->color);
  ExtTextOutW(dc, item.rect.left, item.rect.top, 0, nullptr, item.text.data(), static_cast<UINT>(item.text.size()), nullptr);
}

void PaintPicture(HDC dc, const PaintItem& item) {
  const Style& st = *item.style;
  PaintBorders(dc, item.rect, st);
  // The picture is scaled into what borders and padding leave: an item from 0 to 120 with border 1
  // and padding 4 on both sides draws from 5 to 115.
  RECT inner = {item.rect.left + st.borderWidth[3] + st.padding[3], item.rect.top + st.borderWidth[0] + st.padding[0],
                item.rect.right - st.borderWidth[1] - st.padding[1], item.rect.bottom - st.borderWidth[2] - st.padding[2]};
  if (item.image && item.image->state == Image::Loaded && item.image->picture) {
    Gdiplus::Graphics g(dc);
    g.DrawImage(item.image->picture.get(), static_cast<INT>(inner.left), static_cast<INT>(inner.top),
                static_cast<INT>(inner.right - inner.left), static_cast<INT>(inner.bottom - inner.top));
    return;
  }
  // No picture (yet): a sunken frame holds its place, with the alternative text once it failed.
  RECT frame = inner;
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
  // A picture still on its way shows the bare frame; a null image is treated like a failed one.
  if (item.font && !item.text.empty() && (!item.image || item.image->state == Image::Failed)) {
    RECT text = {inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
    SelectObject(dc, item.font->Handle());
    SetTextColor(dc, st.color);
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
  }
}

void PaintMarker(HDC dc, const PaintItem& item) {
  const Style& st = *item.style;
  // The marker's characters are already in item.text, so it is drawn like any other text.
  if (st.listStyle == ListStyle::Decimal) {
    PaintItem text = item;
    PaintText(dc, text);
    return;
  }
  if (st.listStyle == ListStyle::Square) {
    Fill(dc, item.rect, st.color);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, st.color);
  // Only a disc is filled; the styles left over get a hollow outline.
  HBRUSH brush = st.listStyle == ListStyle::Disc ? CreateSolidBrush(st.color) : nullptr;
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  Ellipse(dc, item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
  // The old objects go back first, because GDI does not delete a pen or brush that is still
  // selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

}  // namespace

void PaintLayout(HDC dc, const Layout& layout, const RECT& docRect) {
  // GDI+ has to be running before PaintPicture creates a Graphics.
  EnsureGdiplus();
  Fill(dc, docRect, layout.CanvasColor());
  std::vector<const PaintItem*> items;
  layout.ItemsIn(docRect.top, docRect.bottom, items);
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, docRect.left, docRect.top, docRect.right, docRect.bottom);
  for (const PaintItem* item : items) {
    // ItemsIn selects by rows only, so columns are tested here. Edges are half-open: an item
    // ending at 100 is skipped when docRect starts at 100.
    if (item->rect.right <= docRect.left || item->rect.left >= docRect.right) continue;
    switch (item->kind) {
      case PaintItem::Box:
        PaintBox(dc, *item);
        break;
      case PaintItem::Text:
        PaintText(dc, *item);
        break;
      case PaintItem::Picture:
        PaintPicture(dc, *item);
        break;
      case PaintItem::Marker:
        PaintMarker(dc, *item);
        break;
    }
  }
  RestoreDC(dc, saved);
}

}  // namespace htmlview
