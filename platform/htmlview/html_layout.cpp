/*
 * Turns a styled node tree into a flat list of paint items in drawing order and fills the
 * elements' boxes on the way. The constructor resets the boxes, runs LayoutRun over the root, then
 * sorts the items into horizontal bands that ItemsIn and HitTest read. Block and Children recurse
 * through block-level nodes, Inline breaks runs of inline nodes into lines of atoms, and Table
 * measures its cells before laying them out through Children. BlockCtx carries the vertical
 * position and the floats through the recursion. A box goes into the list before its content, so
 * its bottom is patched in by index afterwards.
 */
#include "html_layout.h"

#include <algorithm>

#include "html_dom.h"
#include "html_image.h"

namespace htmlview {

// --- Fonts ----------------------------------------------------------------------------------

Font::Font(HDC dc, const Style& st) : dc_(dc) {
  LOGFONTW lf = {};
  // A negative height asks GDI for the character height rather than the cell height; the floor of
  // 1 keeps out 0, which would mean a default size.
  lf.lfHeight = -std::max(1, st.fontSize);
  lf.lfWeight = st.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = st.italic;
  lf.lfUnderline = st.underline;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  // Cuts longer names at 31 characters and still ends them with a null.
  lstrcpynW(lf.lfFaceName, st.fontFamily.c_str(), LF_FACESIZE);
  font_ = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc_, font_);
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc_, &tm);
  // The font must not stay selected in the shared DC, or the destructor could not delete it
  // properly.
  SelectObject(dc_, old);
  ascent_ = tm.tmAscent;
  descent_ = tm.tmDescent;
}

Font::~Font() { DeleteObject(font_); }

// Adds up per-unit widths from tables of 256 entries, each filled when a character of its page
// first turns up, so kerning plays no part. U+0416 reads entry 0x16 of page 4.
int Font::Width(const wchar_t* text, size_t count) {
  int width = 0;
  // No 16-bit character has this page, so the first one loads its table.
  unsigned lastPage = ~0u;
  int* page = nullptr;
  for (size_t i = 0; i < count; ++i) {
    unsigned ch = text[i];
    if ((ch >> 8) != lastPage) {
      lastPage = ch >> 8;
      auto& slot = pages_[lastPage];
      if (!slot) {
        // The parentheses zero the table, so a character that cannot be measured counts as width
        // 0.
        slot.reset(new int[256]());
        HGDIOBJ old = SelectObject(dc_, font_);
        if (!GetCharWidth32W(dc_, lastPage << 8, (lastPage << 8) + 255, slot.get())) {
          // Characters the font lacks: measure one by one.
          for (unsigned k = 0; k < 256; ++k) {
            wchar_t c = static_cast<wchar_t>((lastPage << 8) + k);
            SIZE sz = {};
            GetTextExtentPoint32W(dc_, &c, 1, &sz);
            slot[k] = sz.cx;
          }
        }
        SelectObject(dc_, old);
      }
      page = slot.get();
    }
    width += page[ch & 0xFF];
  }
  return width;
}

FontCache::FontCache() : dc_(CreateCompatibleDC(nullptr)) {}

FontCache::~FontCache() {
  // The fonts keep this DC for measuring, so they go before it does.
  fonts_.clear();
  DeleteDC(dc_);
}

// The key spells out what the font is built from: Arial at 16, bold, gives "Arial|16b--". The
// cache owns the font while atoms and paint items hold bare pointers, so it must outlive them.
Font* FontCache::Get(const Style& st) {
  std::wstring key = st.fontFamily;
  key += L'|';
  key += std::to_wstring(st.fontSize);
  key += st.bold ? L'b' : L'-';
  key += st.italic ? L'i' : L'-';
  key += st.underline ? L'u' : L'-';
  auto& slot = fonts_[key];
  if (!slot) slot = std::make_unique<Font>(dc_, st);
  return slot.get();
}

// --- Layout ---------------------------------------------------------------------------------

namespace {

// Pages end here, however many tall boxes they stack: coordinates never overflow.
constexpr int kMaxCoordinate = 1 << 28;
int Advance(int y, int by) {
  // The sum is made in 64 bits so that the clamp sees its true value: 268,435,400 + 100 gives
  // 268,435,456, the limit.
  long long sum = static_cast<long long>(y) + by;
  return static_cast<int>(std::clamp(sum, -static_cast<long long>(kMaxCoordinate), static_cast<long long>(kMaxCoordinate)));
}

bool IsWhite(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Characters between which a line may break without a space.
bool IsCjk(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

bool IsBlockDisplay(Display d) {
  return d == Display::Block || d == Display::ListItem || d == Display::Table || d == Display::TableRow ||
         d == Display::TableCell || d == Display::TableSection;
}

// Text has no style of its own and counts as drawn; an element needs a style whose display is not
// None.
bool Drawn(const Node* n) { return n->type != NodeType::Comment && (n->type == NodeType::Text || (n->style && n->style->display != Display::None)); }

// An inline element that holds a block is laid out as a block itself.
bool IsBlockLevel(const Node* n) {
  if (n->type != NodeType::Element || !n->style) return false;
  if (IsBlockDisplay(n->style->display)) return true;
  if (n->style->display != Display::Inline || n->tag == L"img" || n->tag == L"br") return false;
  // The search goes down through inline levels: a span holding a b that holds a div makes both the
  // b and the span blocks.
  for (const auto& c : n->children)
    if (Drawn(c.get()) && IsBlockLevel(c.get())) return true;
  return false;
}

void Union(RECT& into, const RECT& r) {
  // All zeros means that nothing has been added yet. Without this case a box would stretch from
  // the page's origin to its first piece.
  if (IsRectEmpty(&into) && into.left == 0 && into.top == 0 && into.right == 0 && into.bottom == 0) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

// Inline boxes grow by Union, so a second layout of the same tree would otherwise merge the new
// positions with the old ones.
void ResetBoxes(Node* n) {
  n->box = {0, 0, 0, 0};
  for (auto& c : n->children)
    if (c->type == NodeType::Element) ResetBoxes(c.get());
}

void ShiftBoxes(Node* n, int dy) {
  // An all-zero box is still unset and has to stay so, or Union would take it for a real
  // rectangle.
  if (n->box.right || n->box.bottom || n->box.left || n->box.top) OffsetRect(&n->box, 0, dy);
  for (auto& c : n->children)
    if (c->type == NodeType::Element) ShiftBoxes(c.get(), dy);
}

// The unit that lines are filled with. The text points into the node's own string, or to a literal
// for a space, and the style belongs to the node, so the tree must not change while atoms exist.
struct Atom {
  enum Kind { Word, Space, Pic, FloatPic, Break, Placed };  // Placed: a float already laid out
  Kind kind = Word;
  Node* node = nullptr;  // the innermost element
  const Style* st = nullptr;
  Font* font = nullptr;
  const wchar_t* text = nullptr;
  size_t len = 0;
  int width = 0;
  int height = 0;            // pictures: border box height
  bool breakBefore = false;  // a line may start here
  std::shared_ptr<Image> image;
};

struct FloatBox {
  RECT rect;
  bool left;
};

// Content widths used to size table columns: min for text wrapped as narrowly as it goes, max for
// text that wraps only at a br.
struct MinMax {
  int min = 0;
  int max = 0;
};

// Where the layout of one block stands: left and right are its content edges, y is the next free
// row and moves down as lines and children are placed.
struct BlockCtx {
  int left = 0;
  int right = 0;
  int y = 0;
  const Style* st = nullptr;
  Node* container = nullptr;
  // Starts with copies of the enclosing blocks' floats that reach into this block. Those added
  // here are not handed back; ContentBottom stretches the block past them instead.
  std::vector<FloatBox> floats;
  size_t ownFloats = 0;  // floats from this index on belong to this block
};

}  // namespace

struct LayoutRun {
  Layout& out;
  FontCache& fonts;
  ImageLookup& images;
  // The list item whose marker waits for a first line to stand beside; a null li means none. There
  // is room for one, so Block emits a waiting marker before it stores the next.
  struct Marker {
    Node* li = nullptr;
    int number = 0;
    int contentLeft = 0;
  } marker;

  // --- Pictures ---
  // Border-box size of an img element against a container width.
  SIZE PictureSize(Node* img, int containerWidth, std::shared_ptr<Image>* picture) {
    const Style& st = *img->style;
    std::shared_ptr<Image> im = images ? images(*img) : nullptr;
    if (picture) *picture = im;
    bool natural = im && im->state == Image::Loaded;
    // A picture that is not loaded is laid out as 16 by 16 where the style gives no size.
    int nw = natural ? im->width : 16, nh = natural ? im->height : 16;
    int w = st.width.IsAuto() ? -1 : st.width.Resolve(containerWidth, nw);
    int h = st.height.IsAuto() ? -1 : st.height.Resolve(0, nh);
    // With one side given, the other keeps the natural proportions: a 200 by 100 picture with
    // width 50 becomes 25 high. Without a natural size the missing side copies the given one.
    if (w < 0 && h < 0) w = nw, h = nh;
    else if (w < 0) w = (natural && nh) ? MulDiv(h, nw, nh) : h;
    else if (h < 0) h = (natural && nw) ? MulDiv(w, nh, nw) : w;
    // Sides are indexed 0 top, 1 right, 2 bottom, 3 left here and in the rest of the layout.
    return {w + st.borderWidth[1] + st.borderWidth[3] + st.padding[1] + st.padding[3],
            h + st.borderWidth[0] + st.borderWidth[2] + st.padding[0] + st.padding[2]};
  }

  // --- Inline content ---
  void Flatten(Node* n, std::vector<Atom>& atoms, int containerWidth) {
    if (n->type == NodeType::Comment) return;
    if (n->type == NodeType::Text) {
      // A text node borrows its parent's style, so its parent must have been styled.
      const Style* st = n->parent->style.get();
      Font* font = fonts.Get(*st);
      const std::wstring& t = n->text;
      size_t i = 0;
      while (i < t.size()) {
        if (IsWhite(t[i])) {
          while (i < t.size() && IsWhite(t[i])) ++i;
          // Looking at the last atom rather than the last character collapses white space across
          // elements too: "a <b> b</b>" yields one space, which belongs to the outer element.
          if (atoms.empty() || atoms.back().kind != Atom::Space) {
            Atom a;
            a.kind = Atom::Space;
            a.node = n->parent;
            a.st = st;
            a.font = font;
            a.text = L" ";
            a.len = 1;
            a.width = font->Width(L" ", 1);
            atoms.push_back(a);
          }
          continue;
        }
        size_t start = i;
        // Such a character becomes an atom of its own so that a line can end on either side of it;
        // under nowrap it is swallowed into the word.
        if (IsCjk(t[i]) && !st->nowrap) {
          ++i;
        } else {
          while (i < t.size() && !IsWhite(t[i]) && !(IsCjk(t[i]) && !st->nowrap)) ++i;
        }
        Atom a;
        a.kind = Atom::Word;
        a.node = n->parent;
        a.st = st;
        a.font = font;
        a.text = t.data() + start;
        a.len = i - start;
        a.width = font->Width(a.text, a.len);
        if (!atoms.empty()) {
          const Atom& prev = atoms.back();
          // After a space, the element that holds the space decides whether a line may break.
          // Words that touch stay together unless one of the touching characters is CJK, so
          // "foo<b>bar</b>" is not split.
          if (prev.kind == Atom::Space) a.breakBefore = !prev.st->nowrap;
          else if (prev.kind == Atom::Break) a.breakBefore = true;
          else if (prev.kind == Atom::Word && !st->nowrap && (IsCjk(a.text[0]) || IsCjk(prev.text[prev.len - 1])))
            a.breakBefore = true;
        }
        atoms.push_back(a);
      }
      return;
    }
    if (!n->style || n->style->display == Display::None) return;
    if (n->tag == L"br") {
      Atom a;
      a.kind = Atom::Break;
      a.node = n;
      a.st = n->style.get();
      a.font = fonts.Get(*a.st);
      atoms.push_back(a);
      return;
    }
    if (n->tag == L"img") {
      Atom a;
      a.kind = n->style->floating != Float::None ? Atom::FloatPic : Atom::Pic;
      a.node = n;
      a.st = n->style.get();
      SIZE sz = PictureSize(n, containerWidth, &a.image);
      a.width = sz.cx;
      a.height = sz.cy;
      // Unlike a word, a picture may also start a line without a space before it, as long as its
      // own style allows wrapping.
      a.breakBefore = !atoms.empty() && (atoms.back().kind == Atom::Space ? !atoms.back().st->nowrap : !a.st->nowrap);
      atoms.push_back(a);
      return;
    }
    // An inline element leaves no atom itself; its box is put together later, when UnionUp folds
    // in the pieces of its descendants.
    for (auto& c : n->children) Flatten(c.get(), atoms, containerWidth);
  }

  // A br, a picture and a float all count as content, so a lone br still produces a line while a
  // run of spaces produces nothing.
  static bool HasContent(const std::vector<Atom>& atoms) {
    for (const Atom& a : atoms)
      if (a.kind != Atom::Space) return true;
    return false;
  }

  void Available(const BlockCtx& ctx, int y, int h, int& l, int& r) {
    // Starts from the block's edges and cuts off floats that share a row with y to y + h, both
    // ranges excluding their end. A left float over rows 0 to 50 with right edge 110 makes a line
    // at y 40 start at 110, and one at y 50 at the block's edge. Floats that meet can leave r
    // below l.
    l = ctx.left;
    r = ctx.right;
    for (const FloatBox& f : ctx.floats) {
      if (f.rect.top < y + h && f.rect.bottom > y) {
        if (f.left) l = std::max(l, static_cast<int>(f.rect.right));
        else r = std::min(r, static_cast<int>(f.rect.left));
      }
    }
  }

  // The lowest float bottom below y among the floats beside row y; y when there is none.
  int NextFloatBottom(const BlockCtx& ctx, int y) {
    // The nearest end is wanted, since the row may widen as soon as one float stops.
    int best = INT_MAX;
    for (const FloatBox& f : ctx.floats)
      if (f.rect.top <= y && f.rect.bottom > y) best = std::min(best, static_cast<int>(f.rect.bottom));
    return best == INT_MAX ? y : best;
  }

  void PlaceFloat(BlockCtx& ctx, const Atom& a, int y) {
    int l, r;
    // Steps down from one float's end to the next until the picture fits between the edges.
    for (;;) {
      Available(ctx, y, a.height, l, r);
      if (r - l >= a.width) break;
      int next = NextFloatBottom(ctx, y);
      // No float stands at this row, so going lower gains nothing: the picture is placed here even
      // if it is too wide.
      if (next == y) break;
      y = next;
    }
    bool left = a.st->floating == Float::Left;
    RECT rc = {left ? l : r - a.width, y, 0, y + a.height};
    rc.right = rc.left + a.width;
    // Once recorded here, the rectangle narrows later lines and pushes later floats aside.
    ctx.floats.push_back({rc, left});
    EmitPicture(a, rc);
  }

  void EmitPicture(const Atom& a, const RECT& rc) {
    PaintItem item;
    item.kind = PaintItem::Picture;
    item.rect = rc;
    item.node = a.node;
    item.style = a.st;
    item.image = a.image;
    // A picture that cannot be shown shows its alternative text inside its frame.
    if (const std::wstring* alt = a.node->Attr(L"alt"); alt && !alt->empty()) {
      item.text = *alt;
      item.font = fonts.Get(*a.st);
    }
    out.items_.push_back(std::move(item));
    UnionUp(a.node, rc, nullptr);
  }

  // Adds the rectangle to the boxes of the node and of its inline ancestors.
  void UnionUp(Node* n, const RECT& rc, Node* stop) {
    // The climb includes the nearest ancestor with a block display and ends there, as that box is
    // set as a whole once its height is known. Text passes its container as stop, which leaves the
    // container's box alone.
    for (; n && n != stop; n = n->parent) {
      Union(n->box, rc);
      if (n->style && IsBlockDisplay(n->style->display)) break;
    }
  }

  void Strut(const Style& st, int& asc, int& desc) {
    Font* f = fonts.Get(st);
    asc = f->Ascent();
    desc = f->Descent();
    if (st.lineHeight > 0) {
      // Spreads the line height around the font: ascent 13 and descent 3 in a line height of 20
      // give a lead of 4 and so 15 and 5. An odd lead puts the extra pixel below; a negative one
      // pulls lines together.
      int lead = st.lineHeight - (asc + desc);
      asc += lead / 2;
      desc += lead - lead / 2;
    }
  }

  void EmitMarker(int baseline, int ascent) {
    // FinishLine calls this for each line, and all but the first after a list item begins end
    // here.
    if (!marker.li) return;
    const Style& st = *marker.li->style;
    PaintItem item;
    item.kind = PaintItem::Marker;
    item.node = marker.li;
    item.style = &st;
    item.number = marker.number;
    // The marker stands left of the item's content with a gap of 8 pixels.
    int right = marker.contentLeft - 8;
    if (st.listStyle == ListStyle::Decimal) {
      item.font = fonts.Get(st);
      item.text = std::to_wstring(marker.number) + L".";
      int w = item.font->Width(item.text.data(), item.text.size());
      item.rect = {right - w, baseline - item.font->Ascent(), right, baseline + item.font->Descent()};
    } else {
      // A bullet's side follows the font: size 16 gives 5. With the baseline at 20 and an ascent
      // of 15 its middle is row 15, and it covers rows 13 to 18.
      int s = std::max(4, st.fontSize / 3);
      int mid = baseline - ascent / 3;
      item.rect = {right - s, mid - s / 2, right, mid - s / 2 + s};
    }
    if (st.listStyle != ListStyle::None) out.items_.push_back(std::move(item));
    // The marker counts as done even when the list style draws none, so that a later line does not
    // pick it up.
    marker.li = nullptr;
  }

  void FinishLine(BlockCtx& ctx, std::vector<Atom>& atoms, const std::vector<size_t>& line, int y, int l, int r,
                  int& height) {
    int asc, desc;
    // The block's own font sets the least height of a line, so an empty line or one of small text
    // does not shrink below it.
    Strut(*ctx.st, asc, desc);
    int strutAsc = asc, strutDesc = desc;
    int used = 0;
    for (size_t idx : line) {
      const Atom& a = atoms[idx];
      used += a.width;
      if (a.kind == Atom::Pic) {
        int aa = a.height, ad = 0;
        // Centres the picture on the middle of the block's text: with a height of 40 and a strut
        // of 12 over 4, 24 pixels go above the baseline and 16 below, which puts the centre 4
        // above it. The second loop uses the same formula for the top edge.
        if (a.st->verticalAlign == VAlign::Middle) aa = (a.height + strutAsc - strutDesc) / 2, ad = a.height - aa;
        else if (a.st->verticalAlign == VAlign::Top) aa = strutAsc, ad = a.height - strutAsc;
        asc = std::max(asc, aa);
        desc = std::max(desc, ad);
      } else if (a.kind == Atom::Word || a.kind == Atom::Space) {
        int fa, fd;
        Strut(*a.st, fa, fd);
        asc = std::max(asc, fa);
        desc = std::max(desc, fd);
      }
    }
    // The first loop had to finish before anything is placed, since a tall atom late in the line
    // lowers the baseline for those before it.
    height = asc + desc;
    int x = l;
    // In a space of 400 a line of 300 moves by 50 when centred and by 100 when right-aligned. A
    // line that is too wide keeps its left edge.
    if (ctx.st->textAlign == TextAlign::Center && r - l > used) x += (r - l - used) / 2;
    else if (ctx.st->textAlign == TextAlign::Right && r - l > used) x += r - l - used;
    int baseline = y + asc;
    // Passes the block's own ascent, so a tall picture in the line does not affect where a bullet
    // sits above the baseline.
    EmitMarker(baseline, strutAsc);
    for (size_t k = 0; k < line.size(); ++k) {
      const Atom& a = atoms[line[k]];
      if (a.kind == Atom::Pic) {
        int top = baseline - a.height;
        if (a.st->verticalAlign == VAlign::Middle) top = baseline - (a.height + strutAsc - strutDesc) / 2;
        else if (a.st->verticalAlign == VAlign::Top) top = y;
        EmitPicture(a, {x, top, x + a.width, top + a.height});
        x += a.width;
        continue;
      }
      // Neighbouring pieces of one element in one font become one text item.
      PaintItem item;
      item.kind = PaintItem::Text;
      item.node = a.node;
      item.style = a.st;
      item.font = a.font;
      int start = x;
      size_t j = k;
      for (; j < line.size(); ++j) {
        const Atom& b = atoms[line[j]];
        // Node and font must both match, since the item carries one of each for painting and hit
        // testing.
        if ((b.kind != Atom::Word && b.kind != Atom::Space) || b.node != a.node || b.font != a.font) break;
        item.text.append(b.text, b.len);
        x += b.width;
      }
      // The loop's own ++k then goes to the first atom not joined. Lines hold words, spaces and
      // pictures, so the atom at k has at least joined itself and j is above k.
      k = j - 1;
      // The rectangle covers the font's height, not the line's, so extra line height stays outside
      // it.
      item.rect = {start, baseline - a.font->Ascent(), x, baseline + a.font->Descent()};
      UnionUp(a.node, item.rect, ctx.container);
      out.items_.push_back(std::move(item));
    }
  }

  // Floats met in a line that had begun: they go below it.
  void PlacePending(BlockCtx& ctx, std::vector<Atom>& atoms, std::vector<size_t>& pending) {
    for (size_t f : pending) {
      if (atoms[f].kind != Atom::FloatPic) continue;
      PlaceFloat(ctx, atoms[f], ctx.y);
      // The line may have been cut before this float; when the next one starts again from there it
      // passes over the atom.
      atoms[f].kind = Atom::Placed;
    }
    pending.clear();
  }

  // Fills lines greedily: atoms join until one does not fit, then the line is cut before that atom
  // or at the last place where a break was allowed. Finished lines move ctx.y down, and atoms are
  // read again from the cut.
  void Inline(const std::vector<Node*>& run, BlockCtx& ctx) {
    std::vector<Atom> atoms;
    for (Node* n : run) Flatten(n, atoms, ctx.right - ctx.left);
    // White space between blocks must not make a line.
    if (!HasContent(atoms)) return;
    int strutAsc, strutDesc;
    Strut(*ctx.st, strutAsc, strutDesc);
    const int strut = strutAsc + strutDesc;
    std::vector<size_t> line;
    std::vector<size_t> pendingFloats;
    size_t i = 0;
    while (i < atoms.size()) {
      int l, r;
      // The line's real height is not known yet, so the edges are taken for the height of plain
      // text of this block.
      Available(ctx, ctx.y, strut, l, r);
      line.clear();
      int x = 0;
      size_t lastBreak = 0;  // position in `line` where the line may be cut; 0: nowhere
      bool forced = false;
      size_t j = i;
      bool movedDown = false;
      for (; j < atoms.size(); ++j) {
        Atom& a = atoms[j];
        if (a.kind == Atom::Break) {
          forced = true;
          ++j;
          break;
        }
        if (a.kind == Atom::Placed) continue;
        if (a.kind == Atom::FloatPic) {
          if (line.empty()) {
            PlaceFloat(ctx, a, ctx.y);
            a.kind = Atom::Placed;  // a line started again from here must not place it twice
            // The float just placed may have narrowed the line that is about to begin.
            Available(ctx, ctx.y, strut, l, r);
          } else if (std::find(pendingFloats.begin(), pendingFloats.end(), j) == pendingFloats.end()) {
            pendingFloats.push_back(j);
          }
          continue;
        }
        if (a.kind == Atom::Space) {
          // Spaces at the start of a line take no room.
          if (!line.empty()) {
            line.push_back(j);
            x += a.width;
          }
          continue;
        }
        bool hasContent = false;
        for (size_t idx : line) hasContent = hasContent || atoms[idx].kind != Atom::Space;
        // Recorded before the atom is added, so cutting the line to this length leaves the atom
        // for the next line.
        if (hasContent && a.breakBefore) lastBreak = line.size();
        // Widths 30, 5 and 30 for "aaa bbb" in a space of 50: the second word would end at 65 and
        // may start a line, so it goes to the next one.
        if (x + a.width > r - l) {
          if (hasContent && a.breakBefore) break;
          if (hasContent && lastBreak > 0) {
            // Goes back to the atom at the cut, which starts the next line: if "three" does not
            // fit in "one two<b>three</b>", the line keeps "one" and "two" moves down together
            // with it.
            j = line[lastBreak];
            line.resize(lastBreak);
            break;
          }
          if (!hasContent && r - l < ctx.right - ctx.left) {
            // Floats make the line too narrow: go below them and try again.
            int next = NextFloatBottom(ctx, ctx.y);
            if (next > ctx.y) {
              // The line starts again from the same i at the lower row, where its edges are
              // measured anew.
              ctx.y = next;
              movedDown = true;
              break;
            }
          }
        }
        // Also reached by an atom too wide for the line with no earlier place to break: it sticks
        // out instead of blocking the loop.
        line.push_back(j);
        x += a.width;
      }
      if (movedDown) continue;
      while (!line.empty() && atoms[line.back()].kind == Atom::Space) line.pop_back();
      // Spaces that start the next line are dropped.
      if (!forced)
        while (j < atoms.size() && atoms[j].kind == Atom::Space) ++j;
      if (line.empty() && !forced && j >= atoms.size() && i < j) {
        i = j;
        break;  // only floats or spaces were left
      }
      // A forced line may be empty and still takes the strut's height, so "a<br><br>b" makes three
      // lines.
      int height = strut;
      FinishLine(ctx, atoms, line, ctx.y, l, r, height);
      ctx.y = Advance(ctx.y, height);
      // Has to follow the move of ctx.y, so that the floats land below this line and narrow the
      // next.
      PlacePending(ctx, atoms, pendingFloats);
      if (j == i) ++j;  // never loop without progress
      i = j;
    }
    PlacePending(ctx, atoms, pendingFloats);
  }

  // --- Measuring for tables ---
  MinMax MeasureInline(const std::vector<Node*>& run) {
    std::vector<Atom> atoms;
    // There is no container width while measuring, so pictures are sized against 0.
    for (Node* n : run) Flatten(n, atoms, 0);
    MinMax m;
    int group = 0, lineW = 0, floats = 0;
    // A group is what stays together on a line; the widest gives min, and the widest stretch
    // between br elements gives max. Widths 20, 5 and 30 for "aa bb" give a min of 30 and a max of
    // 55.
    for (const Atom& a : atoms) {
      if (a.kind == Atom::Break) {
        m.max = std::max(m.max, lineW);
        lineW = group = 0;
        continue;
      }
      if (a.kind == Atom::FloatPic) {
        floats += a.width;
        m.min = std::max(m.min, a.width);
        continue;
      }
      if (a.breakBefore || a.kind == Atom::Space) {
        m.min = std::max(m.min, group);
        group = 0;
      }
      lineW += a.width;
      if (a.kind != Atom::Space) group += a.width;
      else if (a.st->nowrap) group += a.width;
    }
    m.min = std::max(m.min, group);
    // Floats can stand beside the text, so their summed widths come on top of the widest line.
    m.max = std::max(m.max, lineW) + floats;
    return m;
  }

  // Gives the content widths of a block without its own border and padding; the caller adds those.
  // Children stack, so the widest one decides.
  MinMax Measure(Node* e) {
    MinMax m;
    std::vector<Node*> run;
    auto flush = [&] {
      if (run.empty()) return;
      MinMax r = MeasureInline(run);
      m.min = std::max(m.min, r.min);
      m.max = std::max(m.max, r.max);
      run.clear();
    };
    for (auto& c : e->children) {
      if (!Drawn(c.get())) continue;
      if (!IsBlockLevel(c.get())) {
        run.push_back(c.get());
        continue;
      }
      flush();
      const Style& st = *c->style;
      MinMax cm = st.display == Display::Table ? MeasureTable(c.get()) : Measure(c.get());
      // MeasureTable has already counted the table's border and padding, so just the margins are
      // added.
      int extras = st.display == Display::Table ? st.margin[1] + st.margin[3] : st.HorizontalExtras();
      // A width in pixels fixes both values but does not go below what the content needs: content
      // of at least 80 in a width of 50 counts as 80.
      if (st.width.unit == Length::Px && st.display != Display::Table) cm.min = cm.max = std::max(cm.min, st.width.Resolve(0, 0));
      m.min = std::max(m.min, cm.min + extras);
      m.max = std::max(m.max, cm.max + extras);
    }
    flush();
    return m;
  }

  struct TableGrid {
    std::vector<Node*> sections;              // boxes to fill after the rows: tbody and the like
    std::vector<Node*> rows;
    // Parallel to rows. The cell at index c stands in column c, and a row may have fewer cells
    // than there are columns.
    std::vector<std::vector<Node*>> cells;
    size_t columns = 0;
  };

  // Collects the rows in document order, from the table itself and from its direct sections. Other
  // children take no part in the table's layout.
  TableGrid Grid(Node* table) {
    TableGrid g;
    auto addRow = [&](Node* tr) {
      g.rows.push_back(tr);
      g.cells.emplace_back();
      for (auto& c : tr->children)
        if (c->type == NodeType::Element && c->style && c->style->display == Display::TableCell) g.cells.back().push_back(c.get());
      g.columns = std::max(g.columns, g.cells.back().size());
    };
    for (auto& c : table->children) {
      if (c->type != NodeType::Element || !c->style || c->style->display == Display::None) continue;
      if (c->style->display == Display::TableRow) addRow(c.get());
      else if (c->style->display == Display::TableSection) {
        g.sections.push_back(c.get());
        for (auto& r : c->children)
          if (r->type == NodeType::Element && r->style && r->style->display == Display::TableRow) addRow(r.get());
      }
    }
    return g;
  }

  // Widths by column, including the cells' extras for min, max and fixed; -1 in fixed or percent
  // means that no cell asked for one.
  struct Columns {
    std::vector<int> min, max, fixed;
    std::vector<float> percent;
  };

  Columns MeasureColumns(const TableGrid& g) {
    Columns cols;
    cols.min.assign(g.columns, 0);
    cols.max.assign(g.columns, 0);
    cols.fixed.assign(g.columns, -1);
    cols.percent.assign(g.columns, -1);
    for (const auto& row : g.cells) {
      for (size_t c = 0; c < row.size(); ++c) {
        Node* cell = row[c];
        const Style& st = *cell->style;
        MinMax m = Measure(cell);
        int extras = st.HorizontalExtras();
        cols.min[c] = std::max(cols.min[c], m.min + extras);
        cols.max[c] = std::max(cols.max[c], m.max + extras);
        if (st.width.unit == Length::Px) cols.fixed[c] = std::max(cols.fixed[c], st.width.Resolve(0, 0) + extras);
        if (st.width.unit == Length::Percent) cols.percent[c] = std::max(cols.percent[c], st.width.value);
      }
    }
    for (size_t c = 0; c < g.columns; ++c)
      if (cols.fixed[c] >= 0) cols.max[c] = std::max(cols.fixed[c], cols.min[c]);
    return cols;
  }

  // n columns have n + 1 gaps, one at each outer edge: three columns with a spacing of 2 add 8
  // pixels to border and padding.
  int TableExtras(const Style& st, size_t columns) {
    return st.borderWidth[1] + st.borderWidth[3] + st.padding[1] + st.padding[3] +
           st.borderSpacing * static_cast<int>(columns + 1);
  }

  MinMax MeasureTable(Node* table) {
    TableGrid g = Grid(table);
    Columns cols = MeasureColumns(g);
    const Style& st = *table->style;
    MinMax m;
    for (size_t c = 0; c < g.columns; ++c) {
      m.min += cols.min[c];
      m.max += cols.max[c];
    }
    int extras = TableExtras(st, g.columns);
    m.min += extras;
    m.max += extras;
    // A pixel width sets max alone; min stays, so a narrow enclosing column can still squeeze the
    // table.
    if (st.width.unit == Length::Px) m.max = std::max(m.min, st.width.Resolve(0, 0));
    return m;
  }

  // Border-box height of the table laid out at (x + its left margin, y).
  int Table(Node* table, int x, int y, int available) {
    const Style& st = *table->style;
    TableGrid g = Grid(table);
    Columns cols = MeasureColumns(g);
    const size_t n = g.columns;
    const int extras = TableExtras(st, n);
    const int containerW = available - st.margin[1] - st.margin[3];
    int sumMin = 0, sumMax = 0;
    for (size_t c = 0; c < n; ++c) sumMin += cols.min[c], sumMax += cols.max[c];
    bool specified = !st.width.IsAuto();
    // Without a width the table takes what its content would like, up to the container: 320 stays
    // 320 in a container of 500, while 900 becomes 500.
    int width = specified ? st.width.Resolve(containerW, containerW) : std::min(containerW, sumMax + extras);
    // The columns' minimum wins over both the style and the container, so the table may stick out.
    width = std::max(width, sumMin + extras);
    int avail = width - extras;

    std::vector<int> w(n, -1);
    int determined = 0;
    for (size_t c = 0; c < n; ++c) {
      // Fixed and percentage columns are settled first, and the rest share what remains. A column
      // with both uses the fixed width. A share of 25% of 400 is 100, unless the content needs
      // more.
      if (cols.fixed[c] >= 0) w[c] = std::max(cols.fixed[c], cols.min[c]);
      else if (cols.percent[c] >= 0) w[c] = std::max(cols.min[c], static_cast<int>(avail * cols.percent[c] / 100.0f + 0.5f));
      if (w[c] >= 0) determined += w[c];
    }
    int rest = avail - determined;
    int autoMin = 0, autoMax = 0, autoCount = 0;
    for (size_t c = 0; c < n; ++c)
      if (w[c] < 0) autoMin += cols.min[c], autoMax += cols.max[c], ++autoCount;
    if (autoCount) {
      if (rest >= autoMax) {
        // Each column gets its max. With a specified width the surplus is shared in proportion to
        // max: 90 extra over 100 and 200 adds 30 and 60. Otherwise the surplus is left out.
        int extra = specified ? rest - autoMax : 0;
        int given = 0, seen = 0;
        for (size_t c = 0; c < n; ++c) {
          if (w[c] >= 0) continue;
          ++seen;
          int share = autoMax > 0 ? static_cast<int>(static_cast<long long>(extra) * cols.max[c] / autoMax)
                                  : extra / autoCount;
          if (seen == autoCount) share = extra - given;  // the last column takes what rounding left
          given += share;
          w[c] = cols.max[c] + share;
        }
      } else if (rest >= autoMin && autoMax > autoMin) {
        // Between the two limits a column gets its min plus a part of its own range. With mins 50
        // and 50, maxes 100 and 250 and a rest of 200, the 100 above the mins split into 20 and
        // 80, giving 70 and 130.
        long long span = autoMax - autoMin;
        for (size_t c = 0; c < n; ++c)
          if (w[c] < 0) w[c] = cols.min[c] + static_cast<int>((cols.max[c] - cols.min[c]) * static_cast<long long>(rest - autoMin) / span);
      } else {
        // Not even the minimum widths fit; they are used all the same, and the table's width is
        // raised to match further down.
        for (size_t c = 0; c < n; ++c)
          if (w[c] < 0) w[c] = cols.min[c];
      }
    } else if (n && rest > 0 && determined > 0) {
      // Only fixed and percentage columns and room left: they grow in proportion.
      int given = 0;
      for (size_t c = 0; c < n; ++c) {
        // A rest of 100 over widths of 100 and 200 adds 33 and then 67, since the last column
        // takes the remainder.
        int share = c + 1 == n ? rest - given : static_cast<int>(static_cast<long long>(rest) * w[c] / determined);
        given += share;
        w[c] += share;
      }
    }
    int total = 0;
    for (size_t c = 0; c < n; ++c) total += w[c];
    width = std::max(width, total + extras);

    RECT box = {x + st.margin[3], y, x + st.margin[3] + width, y};
    // An index is kept rather than a reference, because the list may move in memory as the content
    // is added.
    size_t boxIndex = out.items_.size();
    PushBox(table, box);
    int cy = y + st.borderWidth[0] + st.padding[0] + st.borderSpacing;
    const int left = box.left + st.borderWidth[3] + st.padding[3] + st.borderSpacing;
    for (size_t r = 0; r < g.rows.size(); ++r) {
      Node* tr = g.rows[r];
      size_t rowIndex = out.items_.size();
      // The row goes in before its cells, so that it is painted under them and HitTest, which
      // searches from the end, meets the cells first.
      PushBox(tr, {left, cy, left, cy});
      // What the second loop needs to align a cell once the height of the row is known.
      struct Placed {
        Node* cell;
        size_t boxIndex;
        size_t firstItem;
        int contentHeight;
        int x;
      };
      std::vector<Placed> placed;
      int rowH = tr->style->height.unit == Length::Px ? tr->style->height.Resolve(0, 0) : 0;
      int cx = left;
      for (size_t c = 0; c < g.cells[r].size(); ++c) {
        Node* cell = g.cells[r][c];
        const Style& cs = *cell->style;
        size_t cellBox = out.items_.size();
        PushBox(cell, {cx, cy, cx + w[c], cy});
        size_t first = out.items_.size();
        // A fresh context: floats outside the table do not reach into a cell.
        BlockCtx ctx;
        ctx.left = cx + cs.borderWidth[3] + cs.padding[3];
        ctx.right = cx + w[c] - cs.borderWidth[1] - cs.padding[1];
        ctx.y = cy + cs.borderWidth[0] + cs.padding[0];
        ctx.st = &cs;
        ctx.container = cell;
        int top = ctx.y;
        // With both flags left off, the margins of the first and last child stay inside the cell.
        Children(cell, ctx);
        int contentH = ContentBottom(ctx) - top;
        int cellH = contentH + cs.borderWidth[0] + cs.padding[0] + cs.borderWidth[2] + cs.padding[2];
        if (cs.height.unit == Length::Px) cellH = std::max(cellH, cs.height.Resolve(0, 0));
        // The row's height in the style is a minimum, which taller cells raise.
        rowH = std::max(rowH, cellH);
        placed.push_back({cell, cellBox, first, contentH, cx});
        cx += w[c] + st.borderSpacing;
      }
      for (const Placed& p : placed) {
        const Style& cs = *p.cell->style;
        // Free space inside the cell: a row of 60 with padding 5 and 5 and content of 20 leaves
        // 30, so Middle moves the content by 15 and Bottom by 30.
        int room = rowH - cs.borderWidth[0] - cs.padding[0] - cs.borderWidth[2] - cs.padding[2] - p.contentHeight;
        int dy = 0;
        if (cs.verticalAlign == VAlign::Middle) dy = room / 2;
        else if (cs.verticalAlign == VAlign::Bottom) dy = room;
        if (dy > 0) {
          // Paint items and node boxes hold the same positions separately, so both are moved. The
          // cell's own box lies before firstItem and stays in place.
          for (size_t k = p.firstItem; k < out.items_.size() && k < NextCellStart(placed, p); ++k) OffsetRect(&out.items_[k].rect, 0, dy);
          for (auto& c : p.cell->children)
            if (c->type == NodeType::Element) ShiftBoxes(c.get(), dy);
        }
        RECT& rc = out.items_[p.boxIndex].rect;
        // Cells reach down to the end of the row whatever their content's height, so their
        // backgrounds line up.
        rc.bottom = cy + rowH;
        p.cell->box = rc;
      }
      // Takes off the gap after the last cell. In a row without cells that would put the right
      // edge before the left one, which the max prevents.
      RECT rowRect = {left, cy, std::max(left, cx - st.borderSpacing), cy + rowH};
      out.items_[rowIndex].rect = rowRect;
      tr->box = rowRect;
      cy = Advance(cy, rowH + st.borderSpacing);
    }
    for (Node* s : g.sections) {
      // A section gets no paint item here; its box is the union of its rows.
      s->box = {0, 0, 0, 0};
      for (auto& r : s->children)
        if (r->type == NodeType::Element && r->style && r->style->display == Display::TableRow) Union(s->box, r->box);
    }
    box.bottom = cy + st.padding[2] + st.borderWidth[2];
    out.items_[boxIndex].rect = box;
    table->box = box;
    return box.bottom - box.top;
  }

  template <typename P>
  size_t NextCellStart(const std::vector<P>& placed, const P& p) {
    // The cell is found by its address, so p must be an element of placed itself and not a copy.
    // The last cell has no successor, and its items run to the end of the list.
    for (size_t k = 0; k + 1 < placed.size(); ++k)
      if (&placed[k] == &p) return placed[k + 1].boxIndex;
    return SIZE_MAX;
  }

  // The rectangle is often provisional: callers note the item's index first and write the final
  // bottom once the content is laid out.
  void PushBox(Node* n, const RECT& rc) {
    PaintItem item;
    item.kind = PaintItem::Box;
    item.rect = rc;
    item.node = n;
    item.style = n->style.get();
    out.items_.push_back(std::move(item));
  }

  int ContentBottom(const BlockCtx& ctx) {
    int bottom = ctx.y;
    // A block grows to hold its own floats, but not those it took over from enclosing blocks.
    for (size_t k = ctx.ownFloats; k < ctx.floats.size(); ++k) bottom = std::max(bottom, static_cast<int>(ctx.floats[k].rect.bottom));
    return bottom;
  }

  // --- Blocks ---
  static int Collapse(int a, int b) {
    // Margins of 10 and 20 give 20, -10 and -20 give -20, and 20 with -5 gives 15.
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
  }

  // Whether a block's margin meets its first (last) child's with no border or padding between.
  static bool OpenAt(const Node* e, int side) {
    const Style& st = *e->style;
    // The html element, table parts and inline elements laid out as blocks keep their children's
    // margins inside.
    return (st.display == Display::Block || st.display == Display::ListItem) && e->tag != L"html" &&
           st.borderWidth[side] == 0 && st.padding[side] == 0;
  }

  // The first child, when it is a block with nothing drawn before it.
  static Node* FirstBlockChild(Node* e) {
    for (auto& c : e->children) {
      Node* n = c.get();
      if (!Drawn(n)) continue;
      if (n->type == NodeType::Text) {
        // White space before the block makes no line, so it does not keep the margins apart.
        if (std::all_of(n->text.begin(), n->text.end(), IsWhite)) continue;
        return nullptr;
      }
      return IsBlockLevel(n) ? n : nullptr;
    }
    return nullptr;
  }

  // The top margin a block shows outside: its own, collapsed with its first child's when they meet.
  static int OuterTopMargin(Node* e) {
    int m = e->style->margin[0];
    if (!OpenAt(e, 0)) return m;
    Node* first = FirstBlockChild(e);
    // A div with margin 10 whose first child p has 16 shows 16 outside. The recursion follows a
    // whole chain of first children, and Children must then place that child without its margin,
    // or it would count twice.
    return first ? Collapse(m, OuterTopMargin(first)) : m;
  }

  // Border-box height of a block-level child laid out at (x + its left margin, y); *bottomMargin
  // gets the margin below it, its last child's collapsed in when they meet.
  int Block(Node* e, const BlockCtx& parent, int y, int listNumber, int* bottomMargin) {
    const Style& st = *e->style;
    int x = parent.left, available = parent.right - parent.left;
    *bottomMargin = st.margin[2];
    if (st.display == Display::Table) return Table(e, x, y, available);
    int bl = st.borderWidth[3], br = st.borderWidth[1], bt = st.borderWidth[0], bb = st.borderWidth[2];
    // A given width is that of the content; an automatic one is what the container leaves after
    // the block's extras.
    int cw = st.width.IsAuto() ? available - st.HorizontalExtras() : st.width.Resolve(available, available);
    cw = std::max(0, cw);
    RECT box = {x + st.margin[3], y, x + st.margin[3] + bl + st.padding[3] + cw + st.padding[1] + br, y};
    size_t index = out.items_.size();
    PushBox(e, box);
    if (st.display == Display::ListItem) {
      // An outer item that has had no line yet, as when a list starts with a nested list, gets its
      // marker now, before this item takes the slot.
      EmitPendingMarker(y);
      marker.li = e;
      marker.number = listNumber;
      marker.contentLeft = box.left + bl + st.padding[3];
    }
    BlockCtx ctx;
    ctx.left = box.left + bl + st.padding[3];
    ctx.right = ctx.left + cw;
    ctx.y = y + bt + st.padding[0];
    ctx.st = &st;
    ctx.container = e;
    // Floats of the enclosing blocks still beside this one narrow its lines.
    for (const FloatBox& f : parent.floats)
      if (f.rect.bottom > y) ctx.floats.push_back(f);
    // Floats below this index came from outside and do not add to this block's height.
    ctx.ownFloats = ctx.floats.size();
    bool openBottom = OpenAt(e, 2);
    int trailing = Children(e, ctx, OpenAt(e, 0), openBottom);
    // When the bottom is closed, Children has already added the last child's margin to the height.
    if (openBottom) *bottomMargin = Collapse(st.margin[2], trailing);
    // No line inside the item took the marker, so it goes at the top of the content.
    if (marker.li == e) EmitMarkerAtTop(e, y + bt + st.padding[0]);
    box.bottom = ContentBottom(ctx) + st.padding[2] + bb;
    out.items_[index].rect = box;
    // Replaces whatever the pieces inside had added to this box through UnionUp.
    e->box = box;
    return box.bottom - box.top;
  }

  void EmitPendingMarker(int y) {
    if (marker.li) EmitMarkerAtTop(marker.li, y);
  }

  void EmitMarkerAtTop(Node* li, int top) {
    Font* f = fonts.Get(*li->style);
    marker.li = li;
    // Acts as if a line of the item's font began at top, with its baseline one ascent lower.
    EmitMarker(top + f->Ascent(), f->Ascent());
  }

  // Lays out the children of a block. absorbTop: the first child's top margin is already
  // outside the block; passBottom: the last child's bottom margin is returned, not added.
  int Children(Node* e, BlockCtx& ctx, bool absorbTop = false, bool passBottom = false) {
    // Neighbouring inline children gather here until a block or the end of the parent flushes them
    // into Inline as one paragraph.
    std::vector<Node*> run;
    // The bottom margin of the last block, held back because the next block's top margin may
    // collapse with it.
    int pending = 0;
    bool first = true;
    Node* absorbed = absorbTop ? FirstBlockChild(e) : nullptr;
    int items = 0;  // list items so far: the number of the next one's marker
    auto flush = [&] {
      if (run.empty()) return;
      // A trial run whose atoms are thrown away: white space between two blocks must neither add a
      // line nor use up the pending margin.
      std::vector<Atom> probe;
      bool content = false;
      for (Node* n : run) {
        probe.clear();
        Flatten(n, probe, ctx.right - ctx.left);
        if (HasContent(probe)) {
          content = true;
          break;
        }
      }
      if (content) {
        // A margin that meets text has nothing to collapse with and is added in full.
        ctx.y = Advance(ctx.y, pending);
        pending = 0;
        first = false;
        Inline(run, ctx);
      }
      run.clear();
    };
    for (auto& c : e->children) {
      Node* n = c.get();
      if (!Drawn(n)) continue;
      if (!IsBlockLevel(n)) {
        run.push_back(n);
        continue;
      }
      flush();
      int margin = OuterTopMargin(n);
      // A pending 16 followed by a top margin of 10 gives 16, not 26. The absorbed child adds
      // nothing, because its margin already moved the parent down.
      int top = n == absorbed ? 0 : first ? margin : Collapse(pending, margin);
      // Children other than li take no number.
      if (n->IsElement(L"li")) ++items;
      int bottom = 0;
      int h = Block(n, ctx, ctx.y + top, items, &bottom);
      ctx.y = Advance(ctx.y, top + h);
      pending = bottom;
      first = false;
    }
    flush();
    if (passBottom) return pending;
    ctx.y = Advance(ctx.y, pending);
    return 0;
  }
};

Layout::Layout(Node* root, FontCache& fonts, ImageLookup images, int viewportWidth) {
  if (!root->style) ComputeStyles(root, StyleSheet{});  // a tree nobody styled: the defaults
  // Must come before any content is laid out, since that adds to the boxes.
  ResetBoxes(root);
  LayoutRun run{*this, fonts, images, {}};
  BlockCtx ctx;
  ctx.left = 0;
  ctx.right = std::max(0, viewportWidth);
  ctx.y = 0;
  ctx.st = root->style.get();
  ctx.container = root;
  items_.reserve(256);
  // The root's box is item 0; its bottom stays 0 until the content's height is known.
  run.PushBox(root, {0, 0, ctx.right, 0});
  run.Children(root, ctx);
  run.EmitPendingMarker(ctx.y);
  int bottom = run.ContentBottom(ctx);
  items_[0].rect.bottom = bottom;
  root->box = items_[0].rect;
  int right = viewportWidth;
  // Content that sticks out of its block still counts towards the page's size.
  for (const PaintItem& item : items_) {
    right = std::max(right, static_cast<int>(item.rect.right));
    bottom = std::max(bottom, static_cast<int>(item.rect.bottom));
  }
  size_ = {right, bottom};
  // The page's background: the body's, else the html element's.
  for (const wchar_t* tag : {L"body", L"html"}) {
    Node* n = FindElement(root, tag);
    if (n && n->style && n->style->background != CLR_INVALID) {
      canvas_ = n->style->background;
      break;
    }
  }
  Index();
}

// Lists for each horizontal band the indices of the items that touch it, in paint order, so that a
// query reads a few bands instead of the whole list.
void Layout::Index() {
  // Bands grow with very tall pages so that their number stays bounded.
  band_ = std::max(kBandHeight, static_cast<int>(size_.cy / kMaxBands) + 1);
  // The extra band covers the rows left over by the division.
  bands_.assign(static_cast<size_t>(size_.cy / band_ + 1), {});
  for (size_t i = 0; i < items_.size(); ++i) {
    const RECT& rc = items_[i].rect;
    // Items above the page are filed under the first band.
    int first = std::clamp(static_cast<int>(rc.top) / band_, 0, static_cast<int>(bands_.size()) - 1);
    // A bottom edge is exclusive: with bands of 100, an item over rows 0 to 100 belongs to band 0
    // alone. An empty item still gets one band.
    int last = std::clamp(static_cast<int>(rc.bottom - 1) / band_, first, static_cast<int>(bands_.size()) - 1);
    for (int b = first; b <= last; ++b) bands_[b].push_back(static_cast<int>(i));
  }
}

// Returns the items that meet rows top to bottom, bottom excluded, in paint order. The pointers
// lead into items_ and hold as long as that list is unchanged.
void Layout::ItemsIn(int top, int bottom, std::vector<const PaintItem*>& out) const {
  out.clear();
  if (bands_.empty() || bottom <= top) return;
  int first = std::clamp(top / band_, 0, static_cast<int>(bands_.size()) - 1);
  int last = std::clamp((bottom - 1) / band_, 0, static_cast<int>(bands_.size()) - 1);
  std::vector<int> indices;
  for (int b = first; b <= last; ++b) indices.insert(indices.end(), bands_[b].begin(), bands_[b].end());
  // An item that spans several bands turns up in each of them; sorting restores the paint order
  // and puts the duplicates side by side. A single band is already in order.
  if (first != last) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  }
  for (int i : indices) {
    const RECT& rc = items_[i].rect;
    // Bands are coarser than the range asked for, so each item is checked against the exact rows.
    if (rc.bottom > top && rc.top < bottom) out.push_back(&items_[i]);
  }
}

// Gives the node of the item painted last at the point, which for text is the innermost element
// around it. Markers do not count as hits, and points above or below the bands give null.
Node* Layout::HitTest(POINT pt) const {
  if (pt.y < 0 || bands_.empty()) return nullptr;
  int b = pt.y / band_;
  if (b >= static_cast<int>(bands_.size())) return nullptr;
  const std::vector<int>& band = bands_[b];
  for (auto it = band.rbegin(); it != band.rend(); ++it) {
    const PaintItem& item = items_[*it];
    if (item.kind == PaintItem::Marker) continue;
    if (PtInRect(&item.rect, pt)) return item.node;
  }
  return nullptr;
}

}  // namespace htmlview
