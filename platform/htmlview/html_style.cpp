/*
 * Turns CSS text and presentational HTML attributes into one resolved Style per element of a
 * parsed page. CollectStyleSheet gathers the rules from the style elements, and ComputeStyles then
 * walks the tree with them. For an element, Cascade copies the inherited values and applies tag
 * defaults, attributes, the matching rules and the style attribute in that order, so a later
 * source overwrites an earlier one. A child reads its parent's finished Style, so the walk has to
 * go downwards. When a value parser reports failure, the property keeps what it had.
 */
#include "html_style.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "html_dom.h"

namespace htmlview {

namespace {

// No length is taken beyond this (px, or percent): sums of lengths stay far from overflow.
constexpr float kMaxLength = 100000.0f;

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Changes A to Z only, so the result does not depend on the locale and other letters keep their
// case.
std::wstring Lowered(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  return out;
}

// Returns a view into the caller's text, which must outlive it; text of blanks only gives an empty
// view.
std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on blanks, keeping parenthesised groups (rgb(1, 2, 3)) whole.
std::vector<std::wstring> Tokens(std::wstring_view s) {
  std::vector<std::wstring> out;
  std::wstring cur;
  // Blanks split only at depth 0. A stray closing parenthesis cannot take the depth below 0, and a
  // group that is never closed runs to the end as one token.
  int depth = 0;
  for (wchar_t c : s) {
    if (c == L'(') ++depth;
    if (c == L')' && depth > 0) --depth;
    if (IsSpace(c) && depth == 0) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next token is
      // collected.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Everything from 0x80 up counts, so names in any script are accepted without asking iswalnum.
bool IsIdentChar(wchar_t c) { return iswalnum(c) || c == L'-' || c == L'_' || c >= 0x80; }

// One selector of a group; false when it has a part outside the subset.
bool ParseSelector(std::wstring_view text, Selector& out) {
  // Parts are stored in written order, the element itself last. A tag adds 1 to the specificity
  // and a class or pseudo-class 10, so "ul li.note" gives two parts and 1 + 1 + 10 = 12.
  for (const std::wstring& token : Tokens(text)) {
    Selector::Compound part;
    size_t i = 0;
    std::wstring_view t = token;
    if (i < t.size() && t[i] == L'*') {
      ++i;
    } else {
      while (i < t.size() && IsIdentChar(t[i])) part.tag += static_cast<wchar_t>(towlower(t[i++]));
    }
    if (!part.tag.empty()) out.specificity += 1;
    while (i < t.size()) {
      if (t[i] == L'.') {
        std::wstring cls;
        for (++i; i < t.size() && IsIdentChar(t[i]); ++i) cls += t[i];
        if (cls.empty()) return false;
        part.classes.push_back(std::move(cls));
        out.specificity += 10;
      } else if (t[i] == L':') {
        std::wstring pseudo;
        for (++i; i < t.size() && IsIdentChar(t[i]); ++i) pseudo += static_cast<wchar_t>(towlower(t[i]));
        // Every link counts as unvisited and visited alike: both are the link itself.
        if (part.tag != L"a" || (pseudo != L"link" && pseudo != L"visited")) return false;
        out.specificity += 10;
      } else {
        // Ids, attribute tests and combinators such as > end up here. The selector is refused
        // rather than matched too widely, and StyleSheet::Parse then drops its whole group.
        return false;
      }
    }
    if (part.tag.empty() && part.classes.empty() && token != L"*") return false;
    out.parts.push_back(std::move(part));
  }
  return !out.parts.empty();
}

// Whether the element's class attribute names the class (classes are blank-separated and
// case-sensitive); read in place, since every element meets every rule.
bool HasClass(const Node& element, const std::wstring& cls) {
  const std::wstring* attr = element.Attr(L"class");
  if (!attr) return false;
  const std::wstring& a = *attr;
  size_t i = 0;
  while (i < a.size()) {
    while (i < a.size() && IsSpace(a[i])) ++i;
    size_t start = i;
    while (i < a.size() && !IsSpace(a[i])) ++i;
    // The length is compared first, so "note" does not match inside "notes". Trailing blanks give
    // a word of length 0, which no parsed class name can equal.
    if (i - start == cls.size() && a.compare(start, cls.size(), cls) == 0) return true;
  }
  return false;
}

// An empty tag fits every element. ParseSelector lowers the tag, so a match needs the element's
// tag to be in lower case too; class names keep their case.
bool MatchesCompound(const Selector::Compound& part, const Node& element) {
  if (!part.tag.empty() && part.tag != element.tag) return false;
  for (const std::wstring& c : part.classes)
    if (!HasClass(element, c)) return false;
  return true;
}

// Needs at least one part, since it reads the last one unchecked. ParseSelector refuses selectors
// without parts, so those held in a sheet's rules meet this.
bool MatchesWith(const Selector& selector, const Node& element) {
  if (!MatchesCompound(selector.parts.back(), element)) return false;
  // Descendant combinators only: matching each part against the nearest ancestor that fits is exact.
  const Node* at = element.parent;
  // Walks from the second last part to the first: with three parts k takes 1 and then 0, and with
  // a single part the body does not run.
  for (size_t k = selector.parts.size() - 1; k-- > 0;) {
    while (at && at->type == NodeType::Element && at->tag != L"#document" && !MatchesCompound(selector.parts[k], *at))
      at = at->parent;
    if (!at || at->tag == L"#document") return false;
    // The search goes on above the ancestor just used, so one element cannot serve two parts: "div
    // div p" needs two divs around the p.
    at = at->parent;
  }
  return true;
}

}  // namespace

// The guarded entry for selectors that may have no parts; such a selector matches nothing.
bool Matches(const Selector& selector, const Node& element) {
  return !selector.parts.empty() && MatchesWith(selector, element);
}

// Serves both rule bodies and style attributes. Only the first colon of an item splits it, so a
// value may hold more of them; an item with no colon, name or value is skipped without affecting
// its neighbours.
std::vector<Declaration> ParseDeclarations(std::wstring_view text) {
  std::vector<Declaration> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view item = text.substr(start, end - start);
    size_t colon = item.find(L':');
    if (colon != std::wstring_view::npos) {
      std::wstring_view name = Trim(item.substr(0, colon));
      std::wstring_view value = Trim(item.substr(colon + 1));
      size_t bang = value.find(L'!');
      // The value is cut at the exclamation mark: "red !important" becomes "red" and ranks like
      // any other declaration.
      if (bang != std::wstring_view::npos) value = Trim(value.substr(0, bang));
      // The value is kept in both spellings: Apply compares the lowered one but takes font names
      // from the original.
      if (!name.empty() && !value.empty()) out.push_back({Lowered(name), std::wstring(value), Lowered(value)});
    }
    start = end + 1;
  }
  return out;
}

// Appends to the rules already held, so it can be called once for each style element.
void StyleSheet::Parse(std::wstring_view input) {
  // Comments out first; an unclosed one runs to the end.
  std::wstring css;
  css.reserve(input.size());
  for (size_t i = 0; i < input.size();) {
    if (input.substr(i, 2) == L"/*") {
      size_t end = input.find(L"*/", i + 2);
      if (end == std::wstring_view::npos) break;
      i = end + 2;
      continue;
    }
    css += input[i++];
  }
  // HTML comment markers around a sheet's text are no part of it.
  for (const wchar_t* marker : {L"<!--", L"-->"})
    for (size_t at = css.find(marker); at != std::wstring::npos; at = css.find(marker, at)) css.replace(at, wcslen(marker), L" ");

  size_t i = 0;
  const size_t n = css.size();
  auto skipBlock = [&](size_t open) {  // past the brace that closes the one at `open`
    // The index must be that of an opening brace, so that depth is 1 before a closing one is
    // counted. A block that is never closed swallows the rest of the sheet.
    int depth = 0;
    for (size_t k = open; k < n; ++k) {
      if (css[k] == L'{') ++depth;
      if (css[k] == L'}' && --depth == 0) return k + 1;
    }
    return n;
  };
  while (i < n) {
    while (i < n && IsSpace(css[i])) ++i;
    if (i >= n) break;
    if (css[i] == L'@') {
      // An at-rule ends at whichever comes first: a semicolon, as after @import, or a block, as
      // with @media. Rules inside such a block are skipped with it.
      size_t semi = css.find(L';', i), brace = css.find(L'{', i);
      if (brace != std::wstring::npos && (semi == std::wstring::npos || brace < semi)) {
        i = skipBlock(brace);
      } else {
        i = semi == std::wstring::npos ? n : semi + 1;
      }
      continue;
    }
    // Without this step the brace would become part of the next selector and make that rule
    // invalid.
    if (css[i] == L'}') {  // a stray closing brace
      ++i;
      continue;
    }
    size_t brace = css.find(L'{', i);
    if (brace == std::wstring::npos) break;
    std::wstring_view selectors = std::wstring_view(css).substr(i, brace - i);
    size_t close = css.find(L'}', brace);
    size_t nested = css.find(L'{', brace + 1);
    size_t next;
    std::wstring_view body;
    // An opening brace before the next closing one means nesting. The closing brace found above
    // would then belong to the inner block, so the end is found by counting instead.
    if (nested != std::wstring::npos && (close == std::wstring::npos || nested < close)) {
      next = skipBlock(brace);  // a block inside a block: not a rule of the subset
      i = next;
      continue;
    }
    // A last rule without its closing brace still counts; its body runs to the end of the text.
    body = std::wstring_view(css).substr(brace + 1, (close == std::wstring::npos ? n : close) - brace - 1);
    next = close == std::wstring::npos ? n : close + 1;
    std::vector<Selector> group;
    bool valid = true;
    size_t s = 0;
    // One bad selector drops the rule for the whole group: "h1, p > b" styles neither. The test
    // includes the end position, so a trailing comma yields an empty selector, which is refused as
    // well.
    while (valid && s <= selectors.size()) {
      size_t comma = selectors.find(L',', s);
      if (comma == std::wstring_view::npos) comma = selectors.size();
      Selector sel;
      valid = ParseSelector(selectors.substr(s, comma - s), sel);
      group.push_back(std::move(sel));
      s = comma + 1;
    }
    if (valid) {
      std::vector<Declaration> decls = ParseDeclarations(body);
      for (Selector& sel : group) {
        Rule rule;
        rule.selector = std::move(sel);
        // Each selector of the group becomes a rule of its own with a copy of the declarations,
        // because each has its own specificity.
        rule.declarations = decls;
        // The count goes on across calls of Parse, so a rule from a later style element wins a tie
        // against an earlier one.
        rule.order = static_cast<int>(rules_.size());
        rules_.push_back(std::move(rule));
      }
    }
    i = next;
  }
}

// --- Values ---------------------------------------------------------------------------------

COLORREF ParseColor(std::wstring_view text) {
  // CLR_INVALID is returned for whatever is not a colour, so a caller has to test for it before
  // replacing a colour it wants to keep.
  std::wstring v = Lowered(Trim(text));
  if (v.empty()) return CLR_INVALID;
  auto hex = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  // Six hex digits are accepted without the hash too, as in bgcolor="ff0000"; the three-digit form
  // needs it.
  if (v[0] == L'#' || (v.size() == 6 && std::all_of(v.begin(), v.end(), [&](wchar_t c) { return hex(c) >= 0; }))) {
    std::wstring h = v[0] == L'#' ? v.substr(1) : v;
    for (wchar_t c : h)
      if (hex(c) < 0) return CLR_INVALID;
    // Multiplying by 17 doubles the digit: a is 10, and 10 * 17 = 170 = 0xAA.
    if (h.size() == 3) return RGB(hex(h[0]) * 17, hex(h[1]) * 17, hex(h[2]) * 17);
    if (h.size() == 6)
      return RGB(hex(h[0]) * 16 + hex(h[1]), hex(h[2]) * 16 + hex(h[3]), hex(h[4]) * 16 + hex(h[5]));
    return CLR_INVALID;
  }
  if (v.compare(0, 4, L"rgb(") == 0 && v.back() == L')') {
    int parts[3];
    int count = 0;
    // Takes off the four characters of "rgb(" and the closing parenthesis; both were checked
    // above, so the size is at least 5.
    std::wstring inner = v.substr(4, v.size() - 5);
    size_t s = 0;
    while (count < 3 && s <= inner.size()) {
      size_t comma = inner.find(L',', s);
      if (comma == std::wstring::npos) comma = inner.size();
      std::wstring item(Trim(std::wstring_view(inner).substr(s, comma - s)));
      if (item.empty()) return CLR_INVALID;
      wchar_t* end = nullptr;
      double d = wcstod(item.c_str(), &end);
      if (end && *end == L'%') d = d * 255.0 / 100.0;
      else if (end && *end) return CLR_INVALID;
      // Out-of-range parts are clamped, not refused, and then rounded: 50% is 127.5 and becomes
      // 128, 300 becomes 255.
      parts[count++] = static_cast<int>(std::clamp(d, 0.0, 255.0) + 0.5);
      s = comma + 1;
    }
    if (count != 3) return CLR_INVALID;
    return RGB(parts[0], parts[1], parts[2]);
  }
  struct Named {
    const wchar_t* name;
    COLORREF color;
  };
  static const Named kNames[] = {
      {L"black", RGB(0, 0, 0)},       {L"silver", RGB(192, 192, 192)}, {L"gray", RGB(128, 128, 128)},
      {L"white", RGB(255, 255, 255)}, {L"maroon", RGB(128, 0, 0)},     {L"red", RGB(255, 0, 0)},
      {L"purple", RGB(128, 0, 128)},  {L"fuchsia", RGB(255, 0, 255)},  {L"green", RGB(0, 128, 0)},
      {L"lime", RGB(0, 255, 0)},      {L"olive", RGB(128, 128, 0)},    {L"yellow", RGB(255, 255, 0)},
      {L"navy", RGB(0, 0, 128)},      {L"blue", RGB(0, 0, 255)},       {L"teal", RGB(0, 128, 128)},
      {L"aqua", RGB(0, 255, 255)},    {L"orange", RGB(255, 165, 0)},
  };
  for (const Named& c : kNames)
    if (v == c.name) return c.color;
  return CLR_INVALID;
}

namespace {

// A CSS length in px against the element's font size (em) and a reference for percentages;
// false when the text is not one.
bool ParseLength(std::wstring_view text, int fontSize, Length& out) {
  std::wstring v = Lowered(Trim(text));
  // A default Length stands for auto; callers that need a number must test for it.
  if (v == L"auto") {
    out = Length{};
    return true;
  }
  wchar_t* end = nullptr;
  double d = wcstod(v.c_str(), &end);
  // wcstod leaves end at the start when there is no number; otherwise end points at the unit.
  if (!end || end == v.c_str()) return false;
  std::wstring unit(end);
  // Set before the unit is known, so out may have changed even when the result is false. At 96 px
  // to the inch, 12pt is 12 * 4 / 3 = 16 px; a number without a unit is taken as px.
  out.unit = Length::Px;
  if (unit == L"px" || unit.empty()) out.value = static_cast<float>(d);
  else if (unit == L"pt") out.value = static_cast<float>(d * 4.0 / 3.0);
  else if (unit == L"em") out.value = static_cast<float>(d * fontSize);
  else if (unit == L"ex") out.value = static_cast<float>(d * fontSize / 2.0);
  else if (unit == L"%") {
    // A percentage stays unresolved, 50% as 50, because the size it refers to is not known here.
    out.unit = Length::Percent;
    out.value = static_cast<float>(d);
  } else if (unit == L"in") out.value = static_cast<float>(d * 96);
  else if (unit == L"cm") out.value = static_cast<float>(d * 96 / 2.54);
  else if (unit == L"mm") out.value = static_cast<float>(d * 96 / 25.4);
  else return false;
  // wcstod also reads "inf" and "nan", and clamping would let a NaN through, so this test has to
  // come first.
  if (!std::isfinite(out.value)) return false;
  out.value = std::clamp(out.value, -kMaxLength, kMaxLength);
  return true;
}

// For properties stored as whole pixels. A percentage is refused, as there is nowhere to keep it,
// and auto becomes 0.
bool ParsePx(std::wstring_view text, int fontSize, int& px) {
  Length l;
  if (!ParseLength(text, fontSize, l) || l.unit != Length::Px) {
    if (Lowered(Trim(text)) == L"auto") {
      px = 0;
      return true;
    }
    return false;
  }
  // The cast truncates towards zero, so half a pixel is added away from zero first: 2.5 becomes 3
  // and -1.5 becomes -2.
  px = static_cast<int>(l.value + (l.value < 0 ? -0.5f : 0.5f));
  return true;
}

// px may already be overwritten when a negative width is refused, so callers pass a temporary and
// copy it on success.
bool ParseBorderWidth(std::wstring_view text, int fontSize, int& px) {
  std::wstring v = Lowered(Trim(text));
  if (v == L"thin") px = 1;
  else if (v == L"medium") px = 3;
  else if (v == L"thick") px = 5;
  else return ParsePx(v, fontSize, px) && px >= 0;
  return true;
}

// The result tells whether the word is a border style at all; on tells whether it draws a line.
// The drawn styles are not told apart beyond that.
bool IsBorderStyle(const std::wstring& v, bool& on) {
  static const wchar_t* kDrawn[] = {L"solid", L"dotted", L"dashed", L"double", L"groove", L"ridge", L"inset", L"outset"};
  for (const wchar_t* s : kDrawn)
    if (v == s) return on = true, true;
  if (v == L"none" || v == L"hidden") return on = false, true;
  return false;
}

// Expands one to four values over the sides (top, right, bottom, left).
template <typename T, typename F>
bool ForSides(std::wstring_view value, T (&sides)[4], F parse) {
  std::vector<std::wstring> t = Tokens(value);
  if (t.empty() || t.size() > 4) return false;
  // Values are collected here first, so one bad value leaves all four sides untouched.
  T v[4];
  for (size_t k = 0; k < t.size(); ++k)
    if (!parse(t[k], v[k])) return false;
  // The row is the number of values less one, the column the side. "1px 2px 3px" uses {0, 1, 2,
  // 1}: top 1, right 2, bottom 3, left 2.
  static const int kMap[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  for (int s = 0; s < 4; ++s) sides[s] = v[kMap[t.size() - 1][s]];
  return true;
}

int SideIndex(std::wstring_view name) {
  if (name == L"top") return 0;
  if (name == L"right") return 1;
  if (name == L"bottom") return 2;
  if (name == L"left") return 3;
  return -1;
}

// "1px solid red" and the like, for the given sides.
void ApplyBorderShorthand(Style& st, std::wstring_view value, const int* sides, int count) {
  // The shorthand resets what it does not name: width 3 (medium), no line, no colour. "1px red"
  // therefore draws nothing, as it lacks a style. The words may come in any order, and the sides
  // are written only once all are understood.
  int width = 3;
  bool on = false;
  COLORREF color = CLR_INVALID;
  for (const std::wstring& t : Tokens(Lowered(value))) {
    bool styleOn;
    int w;
    COLORREF c;
    if (IsBorderStyle(t, styleOn)) on = styleOn;
    else if (ParseBorderWidth(t, st.fontSize, w)) width = w;
    else if ((c = ParseColor(t)) != CLR_INVALID) color = c;
    else return;  // not a border: the declaration is dropped
  }
  for (int k = 0; k < count; ++k) {
    st.borderGiven[sides[k]] = width;
    st.borderOn[sides[k]] = on;
    st.borderColor[sides[k]] = color;
  }
}

// Relative sizes count against the parent's size, not the size the element has so far, so "2em" on
// an h1 replaces the default size instead of doubling it.
void ApplyFontSize(Style& st, std::wstring_view value, int parentSize) {
  std::wstring v = Lowered(Trim(value));
  struct Keyword {
    const wchar_t* name;
    int px;
  };
  static const Keyword kKeywords[] = {{L"xx-small", 9}, {L"x-small", 10}, {L"small", 13}, {L"medium", 16},
                                      {L"large", 18},   {L"x-large", 24}, {L"xx-large", 32}};
  for (const Keyword& k : kKeywords)
    if (v == k.name) return void(st.fontSize = k.px);
  // Integer arithmetic: from 16, smaller gives 80 / 6 = 13 and larger 96 / 5 = 19. The lower bound
  // keeps the size from reaching 0.
  if (v == L"smaller") return void(st.fontSize = std::max(1, parentSize * 5 / 6));
  if (v == L"larger") return void(st.fontSize = parentSize * 6 / 5);
  Length l;
  if (!ParseLength(v, parentSize, l) || l.IsAuto()) return;
  float px = l.unit == Length::Percent ? parentSize * l.value / 100.0f : l.value;
  // Zero and negative sizes are ignored; others are rounded and held between 1 and 1000, so a tiny
  // positive size still gives 1.
  if (px > 0) st.fontSize = std::clamp(static_cast<int>(px + 0.5f), 1, 1000);
}

// Applies one declaration; unknown properties and unreadable values have no effect. Lengths use
// st.fontSize, which must be final by then, while parentFontSize serves font-size alone.
void Apply(Style& st, const Declaration& d, int parentFontSize) {
  const std::wstring& p = d.property;
  const std::wstring& v = d.lower;
  COLORREF c;
  int px;
  if (p == L"color") {
    if ((c = ParseColor(v)) != CLR_INVALID) st.color = c;
  } else if (p == L"background-color" || p == L"background") {
    // CLR_INVALID in background means that nothing is painted there.
    if (v == L"transparent" || v == L"none") st.background = CLR_INVALID;
    // Words that are not colours, such as a picture or a repeat mode, are passed over, so the
    // shorthand still yields its colour; the last colour wins.
    for (const std::wstring& t : Tokens(v))
      if ((c = ParseColor(t)) != CLR_INVALID) st.background = c;
  } else if (p == L"font-family") {
    // Only the first family of the list is kept, with its quotes removed, and it is read from the
    // value in its original case.
    std::wstring first(Trim(std::wstring_view(d.value).substr(0, d.value.find(L','))));
    if (!first.empty() && (first.front() == L'"' || first.front() == L'\'')) first = first.substr(1);
    if (!first.empty() && (first.back() == L'"' || first.back() == L'\'')) first.pop_back();
    if (!first.empty()) st.fontFamily = first;
  } else if (p == L"font-size") {
    ApplyFontSize(st, v, parentFontSize);
  } else if (p == L"font-weight") {
    if (v == L"bold" || v == L"bolder") st.bold = true;
    else if (v == L"normal" || v == L"lighter") st.bold = false;
    else if (int w = _wtoi(v.c_str()); w >= 100) st.bold = w >= 600;
  } else if (p == L"font-style") {
    if (v == L"italic" || v == L"oblique") st.italic = true;
    else if (v == L"normal") st.italic = false;
  } else if (p == L"text-align") {
    if (v == L"left" || v == L"justify") st.textAlign = TextAlign::Left;
    else if (v == L"center") st.textAlign = TextAlign::Center;
    else if (v == L"right") st.textAlign = TextAlign::Right;
  } else if (p == L"text-decoration") {
    if (v == L"none") st.underline = false;
    else if (v.find(L"underline") != std::wstring::npos) st.underline = true;
  } else if (p == L"vertical-align") {
    if (v == L"top" || v == L"text-top") st.verticalAlign = VAlign::Top;
    else if (v == L"middle") st.verticalAlign = VAlign::Middle;
    else if (v == L"bottom" || v == L"text-bottom") st.verticalAlign = VAlign::Bottom;
    else if (v == L"baseline") st.verticalAlign = VAlign::Baseline;
  } else if (p == L"white-space") {
    if (v == L"nowrap") st.nowrap = true;
    else if (v == L"normal") st.nowrap = false;
  } else if (p == L"margin") {
    ForSides(v, st.margin, [&](const std::wstring& t, int& out) { return ParsePx(t, st.fontSize, out); });
  } else if (p == L"padding") {
    ForSides(v, st.padding, [&](const std::wstring& t, int& out) { return ParsePx(t, st.fontSize, out) && out >= 0; });
  } else if (p.compare(0, 7, L"margin-") == 0 || p.compare(0, 8, L"padding-") == 0) {
    // "margin-" has 7 characters and "padding-" 8; what follows must name a side. A negative
    // margin is accepted, negative padding is not.
    bool margin = p[0] == L'm';
    int side = SideIndex(std::wstring_view(p).substr(margin ? 7 : 8));
    if (side >= 0 && ParsePx(v, st.fontSize, px) && (margin || px >= 0)) (margin ? st.margin : st.padding)[side] = px;
  } else if (p == L"border") {
    static const int kAll[] = {0, 1, 2, 3};
    ApplyBorderShorthand(st, v, kAll, 4);
  } else if (p == L"border-width") {
    ForSides(v, st.borderGiven, [&](const std::wstring& t, int& out) { return ParseBorderWidth(t, st.fontSize, out); });
  } else if (p == L"border-style") {
    ForSides(v, st.borderOn, [&](const std::wstring& t, bool& out) { return IsBorderStyle(t, out); });
  } else if (p == L"border-color") {
    ForSides(v, st.borderColor, [&](const std::wstring& t, COLORREF& out) { return (out = ParseColor(t)) != CLR_INVALID; });
  } else if (p == L"border-collapse") {
    if (v == L"collapse") st.borderCollapse = true;
    else if (v == L"separate") st.borderCollapse = false;
  } else if (p == L"border-spacing") {
    std::vector<std::wstring> t = Tokens(v);
    if (!t.empty() && ParsePx(t[0], st.fontSize, px) && px >= 0) st.borderSpacing = px;
  } else if (p.compare(0, 7, L"border-") == 0) {
    // This prefix also fits border-width, border-collapse and the like, so their branches must
    // stay above this one; here "width" is no side and the declaration would be lost.
    std::wstring_view rest = std::wstring_view(p).substr(7);
    size_t dash = rest.find(L'-');
    int side = SideIndex(rest.substr(0, dash));
    if (side < 0) return;
    if (dash == std::wstring_view::npos) {
      ApplyBorderShorthand(st, v, &side, 1);
    } else if (rest.substr(dash + 1) == L"width") {
      if (ParseBorderWidth(v, st.fontSize, px)) st.borderGiven[side] = px;
    } else if (rest.substr(dash + 1) == L"style") {
      bool on;
      if (IsBorderStyle(v, on)) st.borderOn[side] = on;
    } else if (rest.substr(dash + 1) == L"color") {
      if ((c = ParseColor(v)) != CLR_INVALID) st.borderColor[side] = c;
    }
  } else if (p == L"width" || p == L"height") {
    Length l;
    if (ParseLength(v, st.fontSize, l) && l.value >= 0) (p == L"width" ? st.width : st.height) = l;
  } else if (p == L"list-style-type" || p == L"list-style") {
    for (const std::wstring& t : Tokens(v)) {
      if (t == L"disc") st.listStyle = ListStyle::Disc;
      else if (t == L"circle") st.listStyle = ListStyle::Circle;
      else if (t == L"square") st.listStyle = ListStyle::Square;
      else if (t == L"decimal") st.listStyle = ListStyle::Decimal;
      else if (t == L"none") st.listStyle = ListStyle::None;
    }
  } else if (p == L"display") {
    if (v == L"none") st.display = Display::None;
    else if (v == L"block") st.display = Display::Block;
    else if (v == L"inline") st.display = Display::Inline;
    else if (v == L"list-item") st.display = Display::ListItem;
  } else if (p == L"line-height") {
    if (v == L"normal") {
      st.lineHeight = 0;
      return;
    }
    // A bare number is a factor of the font size, 1.5 at 16 px being 24. It must be handled before
    // ParseLength, which would read it as 1.5 px.
    wchar_t* end = nullptr;
    double d = wcstod(v.c_str(), &end);
    if (end && end != v.c_str() && *end == 0) {
      if (d > 0) st.lineHeight = static_cast<int>(d * st.fontSize + 0.5);
      return;
    }
    Length l;
    if (ParseLength(v, st.fontSize, l) && !l.IsAuto() && l.value > 0)
      st.lineHeight = static_cast<int>((l.unit == Length::Percent ? st.fontSize * l.value / 100.0f : l.value) + 0.5f);
  }
}

// Presentational attribute values: "120" is px, "50%" a percentage.
bool AttrLength(const Node& e, const wchar_t* name, Length& out) {
  const std::wstring* v = e.Attr(name);
  if (!v) return false;
  wchar_t* end = nullptr;
  double d = wcstod(v->c_str(), &end);
  if (!end || end == v->c_str() || d < 0) return false;
  // Only a percent sign right after the number matters; other trailing text is ignored, so "120px"
  // gives 120 px as well.
  out.unit = (*end == L'%') ? Length::Percent : Length::Px;
  if (!std::isfinite(d)) return false;
  out.value = std::min(static_cast<float>(d), kMaxLength);
  return true;
}

// Border, spacing and padding attributes: whole pixels from 0 to 1,000.
int SmallInt(const std::wstring& v) {
  // wcstol gives 0 for text without a number and the largest long on overflow, which the clamp
  // turns into 1000.
  long n = wcstol(v.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp(n, 0L, 1000L));
}

// Finds the nearest table, so a cell of a nested table follows the inner one's attributes.
const Node* EnclosingTable(const Node& e) {
  for (const Node* p = e.parent; p; p = p->parent)
    if (p->tag == L"table") return p;
  return nullptr;
}

bool IsOneOf(const std::wstring& tag, std::initializer_list<const wchar_t*> list) {
  for (const wchar_t* t : list)
    if (tag == t) return true;
  return false;
}

void SetVertical(Style& st, int top, int bottom) {
  st.margin[0] = top;
  st.margin[2] = bottom;
}

// A width of 0 also switches the lines off, so border="0" removes a border set before.
void SetAllBorders(Style& st, int width, COLORREF color) {
  for (int s = 0; s < 4; ++s) {
    st.borderGiven[s] = width;
    st.borderOn[s] = width > 0;
    st.borderColor[s] = color;
  }
}

// Expects st to hold the inherited values already, since the sizes below derive from them.
// listDepth is the number of ul and ol elements around this one.
void ApplyDefaults(Style& st, const Node& e, int listDepth) {
  const std::wstring& t = e.tag;
  if (IsOneOf(t, {L"head", L"title", L"meta", L"style", L"script", L"link", L"base"})) {
    st.display = Display::None;
    return;
  }
  if (IsOneOf(t, {L"html", L"body", L"div", L"p", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"ul", L"ol", L"hr",
                  L"blockquote", L"center", L"pre", L"dl", L"dt", L"dd", L"address", L"form"}))
    st.display = Display::Block;
  if (t == L"li") st.display = Display::ListItem;
  if (t == L"table") st.display = Display::Table;
  if (IsOneOf(t, {L"thead", L"tbody", L"tfoot"})) st.display = Display::TableSection;
  if (t == L"tr") st.display = Display::TableRow;
  if (t == L"td" || t == L"th") st.display = Display::TableCell;

  // Taken before a heading changes the font size, so that the factors below apply to the inherited
  // size.
  int fs = st.fontSize;
  if (t == L"body") st.margin[0] = st.margin[1] = st.margin[2] = st.margin[3] = 8;
  else if (t == L"p" || t == L"dl") SetVertical(st, fs, fs);
  else if (t == L"blockquote") st.margin[0] = st.margin[2] = fs, st.margin[1] = st.margin[3] = 40;
  else if (t == L"dd") st.margin[3] = 40;
  else if (t == L"center") st.textAlign = TextAlign::Center;
  struct Heading {
    const wchar_t* tag;
    float size;
    float margin;
  };
  static const Heading kHeadings[] = {{L"h1", 2.0f, 0.67f},  {L"h2", 1.5f, 0.83f}, {L"h3", 1.17f, 1.0f},
                                      {L"h4", 1.0f, 1.33f},  {L"h5", 0.83f, 1.67f}, {L"h6", 0.67f, 2.33f}};
  for (const Heading& h : kHeadings) {
    if (t == h.tag) {
      st.fontSize = static_cast<int>(fs * h.size + 0.5f);
      st.bold = true;
      // Heading margins follow the new size: an h2 in 16 px text gets 16 * 1.5 = 24 px, and
      // margins of 24 * 0.83 = 19.92, rounded to 20.
      int m = static_cast<int>(st.fontSize * h.margin + 0.5f);
      SetVertical(st, m, m);
    }
  }
  if (t == L"ul" || t == L"ol") {
    // Lists inside lists have no space above and below.
    if (listDepth == 0) SetVertical(st, fs, fs);
    st.padding[3] = 40;
    // The marker is set on the list, and its items inherit it. Bullets go from disc to circle,
    // then to square at depth 2 and beyond.
    if (t == L"ol") st.listStyle = ListStyle::Decimal;
    else st.listStyle = listDepth == 0 ? ListStyle::Disc : listDepth == 1 ? ListStyle::Circle : ListStyle::Square;
  }
  if (IsOneOf(t, {L"b", L"strong", L"th"})) st.bold = true;
  if (t == L"i" || t == L"em") st.italic = true;
  if (t == L"u") st.underline = true;
  // An anchor without href is only a target and keeps the look of the text around it.
  if (t == L"a" && e.Attr(L"href")) {
    st.color = RGB(0, 0, 0xEE);
    st.underline = true;
  }
  if (t == L"hr") {
    SetAllBorders(st, 1, RGB(128, 128, 128));
    SetVertical(st, fs / 2, fs / 2);
  }
  if (t == L"table") {
    st.borderSpacing = 2;
    // Stops inheritance, so a table inside a centered block does not center the text of its cells.
    st.textAlign = TextAlign::Left;
  }
  if (t == L"td" || t == L"th") {
    st.padding[0] = st.padding[1] = st.padding[2] = st.padding[3] = 1;
    st.verticalAlign = VAlign::Middle;
    if (t == L"th") st.textAlign = TextAlign::Center;
  }
}

// Runs after the tag defaults and before the rules of the sheet, so attributes override the former
// and yield to the latter.
void ApplyAttributes(Style& st, const Node& e) {
  const std::wstring& t = e.tag;
  Length l;
  if (const std::wstring* align = e.Attr(L"align")) {
    std::wstring a = Lowered(*align);
    if (t == L"img") {
      if (a == L"left") st.floating = Float::Left;
      else if (a == L"right") st.floating = Float::Right;
      else if (a == L"middle" || a == L"absmiddle") st.verticalAlign = VAlign::Middle;
      else if (a == L"top") st.verticalAlign = VAlign::Top;
      else if (a == L"bottom") st.verticalAlign = VAlign::Baseline;
    } else if (t != L"table") {
      if (a == L"left") st.textAlign = TextAlign::Left;
      else if (a == L"center" || a == L"middle") st.textAlign = TextAlign::Center;
      else if (a == L"right") st.textAlign = TextAlign::Right;
    }
  }
  if (t == L"td" || t == L"th") {
    const std::wstring* valign = e.Attr(L"valign");
    // A cell without its own valign takes the one of its row; the cell's own always comes first.
    if (!valign && e.parent && e.parent->tag == L"tr") valign = e.parent->Attr(L"valign");
    if (valign) {
      std::wstring a = Lowered(*valign);
      if (a == L"top") st.verticalAlign = VAlign::Top;
      else if (a == L"bottom") st.verticalAlign = VAlign::Bottom;
      else if (a == L"middle" || a == L"center") st.verticalAlign = VAlign::Middle;
      else if (a == L"baseline") st.verticalAlign = VAlign::Top;
    }
    if (e.Attr(L"nowrap")) st.nowrap = true;
    if (const Node* table = EnclosingTable(e)) {
      // Cell padding and cell borders are written on the table but belong to the cells, so each
      // cell looks them up. Cell lines are 1 px whatever the table's width: border="5" gives an
      // outer edge of 5 and cells of 1.
      if (const std::wstring* pad = table->Attr(L"cellpadding")) {
        int p = SmallInt(*pad);
        st.padding[0] = st.padding[1] = st.padding[2] = st.padding[3] = p;
      }
      if (const std::wstring* border = table->Attr(L"border"))
        if (border->empty() || SmallInt(*border) > 0) SetAllBorders(st, 1, RGB(128, 128, 128));
    }
  }
  if (IsOneOf(t, {L"table", L"td", L"th", L"img", L"hr", L"div", L"p"}) && AttrLength(e, L"width", l)) st.width = l;
  if (IsOneOf(t, {L"table", L"td", L"th", L"tr", L"img"}) && AttrLength(e, L"height", l) && l.unit == Length::Px)
    st.height = l;
  if (t == L"table") {
    if (const std::wstring* border = e.Attr(L"border")) {
      // The attribute without a value means a border of 1 px.
      int b = border->empty() ? 1 : SmallInt(*border);
      SetAllBorders(st, b, RGB(128, 128, 128));
    }
    if (const std::wstring* spacing = e.Attr(L"cellspacing")) st.borderSpacing = SmallInt(*spacing);
  }
  if (t == L"img")
    if (const std::wstring* border = e.Attr(L"border")) SetAllBorders(st, SmallInt(*border), CLR_INVALID);
  if (IsOneOf(t, {L"body", L"table", L"tr", L"td", L"th"}))
    if (const std::wstring* bg = e.Attr(L"bgcolor")) {
      COLORREF c = ParseColor(*bg);
      // An unreadable colour keeps the background set so far.
      if (c != CLR_INVALID) st.background = c;
    }
}

// Carries the walk's shared state. The matched pointers refer to rules inside the sheet, so the
// sheet must stay unchanged until the walk is over.
struct Cascade {
  const StyleSheet& sheet;
  std::vector<const Rule*> matched;

  void Element(Node* e, const Style& parent, int listDepth) {
    auto st = std::make_unique<Style>();
    // Inherited properties come down; the rest start afresh.
    st->color = parent.color;
    st->fontFamily = parent.fontFamily;
    st->fontSize = parent.fontSize;
    st->bold = parent.bold;
    st->italic = parent.italic;
    st->underline = parent.underline;
    st->textAlign = parent.textAlign;
    st->nowrap = parent.nowrap;
    st->listStyle = parent.listStyle;
    st->lineHeight = parent.lineHeight;
    st->borderCollapse = parent.borderCollapse;
    st->borderSpacing = parent.borderSpacing;
    ApplyDefaults(*st, *e, listDepth);
    ApplyAttributes(*st, *e);

    // One list serves the whole walk to save allocations. That works because an element is done
    // with it before its children are visited.
    matched.clear();
    for (const Rule& r : sheet.Rules())
      if (MatchesWith(r.selector, *e)) matched.push_back(&r);
    // Source order breaks ties, so the order is total and a plain sort is stable enough.
    std::sort(matched.begin(), matched.end(), [](const Rule* a, const Rule* b) {
      return a->selector.specificity != b->selector.specificity ? a->selector.specificity < b->selector.specificity
                                                                : a->order < b->order;
    });
    std::vector<Declaration> inlineDecls;
    // Declarations of the style attribute run after those of all rules, so they win whatever the
    // specificity.
    if (const std::wstring* attr = e->Attr(L"style")) inlineDecls = ParseDeclarations(*attr);
    // Font size first: em lengths of the other declarations depend on it.
    auto each = [&](auto fn) {
      for (const Rule* r : matched)
        for (const Declaration& d : r->declarations) fn(d);
      for (const Declaration& d : inlineDecls) fn(d);
    };
    each([&](const Declaration& d) {
      if (d.property == L"font-size") Apply(*st, d, parent.fontSize);
    });
    each([&](const Declaration& d) {
      if (d.property != L"font-size") Apply(*st, d, parent.fontSize);
    });
    // Width and line style can come from different declarations in either order, so the drawn
    // width is settled only now: a given width of 3 without a style counts as 0.
    for (int s = 0; s < 4; ++s) st->borderWidth[s] = st->borderOn[s] ? st->borderGiven[s] : 0;
    // Comes after the cascade so that it overrides cellspacing and border-spacing alike; the cells
    // inherit the 0.
    if (st->borderCollapse && st->display == Display::Table) st->borderSpacing = 0;

    // Moving the unique_ptr leaves the Style where it is, so this pointer stays valid for the
    // children below.
    Style* mine = st.get();
    e->style = std::move(st);
    // The hidden element gets its Style, but its descendants get none from this walk; look at
    // display before reading a child's style.
    if (mine->display == Display::None) return;
    int childDepth = listDepth + ((e->tag == L"ul" || e->tag == L"ol") ? 1 : 0);
    for (auto& c : e->children)
      if (c->type == NodeType::Element) Element(c.get(), *mine, childDepth);
  }
};

}  // namespace

// The root must exist. It gets a default Style shown as a block, from which its child elements
// inherit; no rules are matched against the root itself.
void ComputeStyles(Node* root, const StyleSheet& sheet) {
  Cascade cascade{sheet, {}};
  Style initial;
  root->style = std::make_unique<Style>(initial);
  root->style->display = Display::Block;
  for (auto& c : root->children)
    if (c->type == NodeType::Element) cascade.Element(c.get(), *root->style, 0);
}

namespace {

// Visits the tree in document order, which decides ties between rules of equal specificity. A
// style element is not searched further, as its content is CSS text.
void CollectInto(Node* n, StyleSheet& sheet) {
  if (n->IsElement(L"style")) {
    sheet.Parse(TextContent(*n));
    return;
  }
  for (auto& c : n->children)
    if (c->type == NodeType::Element) CollectInto(c.get(), sheet);
}

}  // namespace

// Must run before ComputeStyles, which takes the finished sheet. Style elements count wherever
// they stand in the tree; without one the sheet has no rules.
StyleSheet CollectStyleSheet(Node* root) {
  StyleSheet sheet;
  CollectInto(root, sheet);
  return sheet;
}

}  // namespace htmlview
