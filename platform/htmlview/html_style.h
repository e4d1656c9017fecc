// Style sheets of the HTML view: rules from style elements and style attributes, matched to the
// tree, cascaded over browser-like defaults and the presentational attributes.
//
// Selectors: E, .c, E.c (several classes), descendant combinations, groups, and a:link /
// a:visited as a. A selector with anything else (ids, child or sibling combinators, attribute
// selectors, other pseudo-classes) drops its rule; @-rules are skipped whole. Order: specificity,
// then source order. Properties: colours, background(-color), font-family/-size/-weight/-style,
// text-align, text-decoration (none, underline), vertical-align, white-space (nowrap), margin,
// padding, border and its parts, border-collapse, border-spacing, width, height,
// list-style-type, display (none, block, inline), line-height. Others are ignored.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace htmlview {

struct Node;

enum class Display { Inline, Block, ListItem, Table, TableRow, TableCell, TableSection, None };
enum class TextAlign { Left, Center, Right };
enum class VAlign { Baseline, Top, Middle, Bottom };
enum class ListStyle { Disc, Circle, Square, Decimal, None };
enum class Float { None, Left, Right };

struct Length {
  enum Unit { Auto, Px, Percent };
  Unit unit = Auto;
  float value = 0;
  bool IsAuto() const { return unit == Auto; }
  // The length against a reference width (percentages), or fallback when auto.
  int Resolve(int reference, int fallback) const {
    if (unit == Px) return static_cast<int>(value + 0.5f);
    if (unit == Percent) return static_cast<int>(reference * value / 100.0f + 0.5f);
    return fallback;
  }
};

// Sides in the order top, right, bottom, left.
struct Style {
  // Inherited.
  COLORREF color = RGB(0, 0, 0);
  std::wstring fontFamily = L"Times New Roman";
  int fontSize = 16;  // px
  bool bold = false;
  bool italic = false;
  bool underline = false;  // text-decoration, carried into inline descendants
  TextAlign textAlign = TextAlign::Left;
  bool nowrap = false;
  ListStyle listStyle = ListStyle::Disc;
  int lineHeight = 0;  // px; 0 = the font's own
  bool borderCollapse = false;
  int borderSpacing = 2;
  // Not inherited.
  Display display = Display::Inline;
  COLORREF background = CLR_INVALID;  // CLR_INVALID: transparent
  int margin[4] = {0, 0, 0, 0};
  int padding[4] = {0, 0, 0, 0};
  int borderWidth[4] = {0, 0, 0, 0};  // drawn width: 0 unless the side has a style
  int borderGiven[4] = {3, 3, 3, 3};   // width as given (medium by default)
  bool borderOn[4] = {false, false, false, false};  // a style other than none
  COLORREF borderColor[4] = {CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID};  // invalid: text colour
  VAlign verticalAlign = VAlign::Baseline;
  Length width;
  Length height;
  Float floating = Float::None;

  int HorizontalExtras() const {
    return margin[1] + margin[3] + padding[1] + padding[3] + borderWidth[1] + borderWidth[3];
  }
};

struct Selector {
  struct Compound {
    std::wstring tag;  // empty or "*": any
    std::vector<std::wstring> classes;
  };
  std::vector<Compound> parts;  // outermost first; the last matches the element itself
  int specificity = 0;
};

struct Declaration {
  std::wstring property;  // lower-case
  std::wstring value;     // trimmed, as written
  std::wstring lower;     // the value in lower case
};

struct Rule {
  Selector selector;
  std::vector<Declaration> declarations;
  int order = 0;
};

class StyleSheet {
 public:
  // Adds the rules of a sheet's text; a damaged part is skipped and the rules before it kept.
  void Parse(std::wstring_view css);
  const std::vector<Rule>& Rules() const { return rules_; }

 private:
  std::vector<Rule> rules_;
};

// The declarations of a style attribute or a rule's block.
std::vector<Declaration> ParseDeclarations(std::wstring_view text);
// #rgb, #rrggbb, rgb(r, g, b) and the 17 basic colour names; CLR_INVALID otherwise.
COLORREF ParseColor(std::wstring_view text);
bool Matches(const Selector& selector, const Node& element);

// Gives every drawn node of the tree its computed style (text nodes their parent's).
void ComputeStyles(Node* root, const StyleSheet& sheet);
// The rules of all style elements of the tree, in document order.
StyleSheet CollectStyleSheet(Node* root);

}  // namespace htmlview
