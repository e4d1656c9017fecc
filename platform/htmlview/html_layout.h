// Layout of a styled tree into boxes and a display list, in document pixels.
//
// Blocks stack with their margins collapsed (siblings', and a parent's with its first or last
// child's when no border or padding parts them; an empty block's two margins stay apart); inline content wraps at spaces and between CJK characters, a word wider than the
// line overflows and widens the document; images take their given or natural size, 16 x 16 when
// they failed or are still on their way; img align=left/right floats and the text runs beside
// it, and a block grows to hold its floats; list markers sit outside the item. Tables keep px
// column widths, give percentages of the table, and share the rest by content (max-content when
// it fits, down to min-content); cells are as tall as their row and centre their content unless
// told otherwise. Not here: colspan, rowspan, captions, positioning, floats other than images,
// border-collapse beyond dropping the spacing.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "html_style.h"

namespace htmlview {

struct Node;
struct Image;

// One font of the page with its metrics; widths of characters are read from GDI once each.
class Font {
 public:
  Font(HDC dc, const Style& style);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  HFONT Handle() const { return font_; }
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int Width(const wchar_t* text, size_t count);

 private:
  HDC dc_;
  HFONT font_;
  int ascent_ = 0;
  int descent_ = 0;
  std::unordered_map<unsigned, std::unique_ptr<int[]>> pages_;  // 256 characters a page
};

class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  Font* Get(const Style& style);

 private:
  HDC dc_;
  std::unordered_map<std::wstring, std::unique_ptr<Font>> fonts_;
};

struct PaintItem {
  enum Kind { Box, Text, Picture, Marker };
  Kind kind = Box;
  RECT rect = {0, 0, 0, 0};
  Node* node = nullptr;  // the innermost element the item belongs to
  const Style* style = nullptr;
  // Text: the characters and their font; Marker: the number of an ordered list's item.
  std::wstring text;
  Font* font = nullptr;
  int number = 0;
  std::shared_ptr<Image> image;
};

// Gives the picture for an img element (its src resolved by the caller); null: no picture.
using ImageLookup = std::function<std::shared_ptr<Image>(const Node& img)>;

class Layout {
 public:
  // Lays the tree out for a viewport of that width; the tree's styles must be computed.
  Layout(Node* root, FontCache& fonts, ImageLookup images, int viewportWidth);

  SIZE DocumentSize() const { return size_; }
  const std::vector<PaintItem>& Items() const { return items_; }
  // The items that may touch the band of document rows [top, bottom), in paint order.
  void ItemsIn(int top, int bottom, std::vector<const PaintItem*>& out) const;
  // The innermost element at a document point, or null outside every box.
  Node* HitTest(POINT pt) const;
  // The colour the whole canvas is filled with (the body's background, else white).
  COLORREF CanvasColor() const { return canvas_; }

 private:
  friend struct LayoutRun;
  std::vector<PaintItem> items_;
  std::vector<std::vector<int>> bands_;
  SIZE size_ = {0, 0};
  int band_ = 256;  // document rows a band of the index covers
  COLORREF canvas_ = RGB(255, 255, 255);
  void Index();
};

constexpr int kBandHeight = 256;
constexpr int kMaxBands = 32768;

}  // namespace htmlview
