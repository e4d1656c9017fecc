// A page parsed, styled and laid out at a viewport width, for tests that look at its boxes.
#pragma once

#include <memory>
#include <string>

#include "html_dom.h"
#include "html_image.h"
#include "html_layout.h"
#include "html_style.h"

struct LaidOutPage {
  std::unique_ptr<htmlview::Node> root;
  htmlview::FontCache fonts;
  std::unique_ptr<htmlview::Layout> layout;

  LaidOutPage(const std::wstring& html, int width, htmlview::ImageLookup images = nullptr) : root(htmlview::ParseHtml(html)) {
    htmlview::ComputeStyles(root.get(), htmlview::CollectStyleSheet(root.get()));
    layout = std::make_unique<htmlview::Layout>(root.get(), fonts, images, width);
  }
  htmlview::Node* Find(const wchar_t* id) const { return Find(root.get(), id); }
  RECT Box(const wchar_t* id) const {
    htmlview::Node* n = Find(id);
    return n ? n->box : RECT{-1, -1, -1, -1};
  }
  static htmlview::Node* Find(htmlview::Node* n, const wchar_t* id) {
    if (const std::wstring* v = n->Attr(L"id"); v && *v == id) return n;
    for (auto& c : n->children)
      if (htmlview::Node* f = Find(c.get(), id)) return f;
    return nullptr;
  }
};

inline int Width(const RECT& rc) { return rc.right - rc.left; }
inline int Height(const RECT& rc) { return rc.bottom - rc.top; }
