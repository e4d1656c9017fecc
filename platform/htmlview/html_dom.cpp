/*
 * Turns a page's bytes into a tree of nodes and answers simple questions about that tree.
 * DetectCodePage chooses a code page, DecodeBytes makes wide text with it, and ParseHtml cuts the
 * text into tags, comments and text for TreeBuilder, whose stack of open elements decides where
 * each node goes. Faulty markup is repaired rather than refused, so parsing has no failure result.
 * Tag and attribute names are stored in ASCII lower case and compared exactly, so callers must ask
 * in lower case.
 */
#include "html_dom.h"

#include <algorithm>
#include <cwctype>

#include "html_style.h"

namespace htmlview {

Node::Node() = default;
Node::~Node() = default;

// Null means the attribute is absent; an attribute written without a value gives a pointer to an
// empty string. The pointer leads into the node and is good until its attributes change.
const std::wstring* Node::Attr(std::wstring_view name) const {
  for (const auto& a : attrs)
    if (a.first == name) return &a.second;
  return nullptr;
}

// Takes ownership of the child, which must not be null. The returned pointer survives later
// appends, because they move the owning pointers and not the nodes; the builder's stack depends on
// this.
Node* Node::Append(std::unique_ptr<Node> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

namespace {

struct Entity {
  const wchar_t* name;
  wchar_t ch;
};
// Names are matched exactly, case included: "&amp;" is decoded while "&AMP;" stays as written.
const Entity kEntities[] = {
    {L"amp", L'&'},  {L"lt", L'<'},       {L"gt", L'>'},       {L"quot", L'"'},
    {L"apos", L'\''}, {L"nbsp", L'\u00A0'}, {L"copy", L'\u00A9'}, {L"reg", L'\u00AE'},
};

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
// ASCII only and independent of the locale, so tag names come out the same on every system.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

void AppendCodePoint(std::wstring& out, unsigned long cp) {
  // Zero, surrogate values and numbers beyond Unicode become U+FFFD, so a numeric reference cannot
  // put a null or half a pair into the text.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp >= 0x10000) {
    // Wide characters have 16 bits here, so higher code points become a surrogate pair. For
    // 0x1F600 the rest is 0xF600: the high half is 0xD800 + 0x3D = 0xD83D, the low half 0xDC00 +
    // 0x200 = 0xDE00.
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

// One reference at text[i] (an '&'); true with the decoded text appended and i past it.
bool DecodeOne(std::wstring_view text, size_t& i, std::wstring& out) {
  size_t j = i + 1;
  if (j < text.size() && text[j] == L'#') {
    ++j;
    bool hex = j < text.size() && (text[j] == L'x' || text[j] == L'X');
    if (hex) ++j;
    size_t start = j;
    unsigned long cp = 0;
    while (j < text.size() && (hex ? iswxdigit(text[j]) : (text[j] >= L'0' && text[j] <= L'9'))) {
      wchar_t c = text[j];
      int d = (c >= L'0' && c <= L'9') ? c - L'0' : (Lower(c) - L'a' + 10);
      // Stops growing once past the Unicode limit, so a long run of digits cannot wrap round to a
      // valid code point. The excess value ends as U+FFFD.
      if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + d;
      ++j;
    }
    // No digits, as in "&#;" or "&#x": i and out are unchanged, and the caller copies the '&' as
    // plain text.
    if (j == start) return false;
    // The semicolon is optional after a number but required after a name: "&#65" gives "A", while
    // "&lt" stays text.
    if (j < text.size() && text[j] == L';') ++j;
    AppendCodePoint(out, cp);
    i = j;
    return true;
  }
  size_t start = j;
  while (j < text.size() && j - start < 8 && (IsAsciiAlpha(text[j]) || (text[j] >= L'0' && text[j] <= L'9'))) ++j;
  if (j >= text.size() || text[j] != L';') return false;
  std::wstring_view name = text.substr(start, j - start);
  for (const Entity& e : kEntities) {
    if (name == e.name) {
      out += e.ch;
      i = j + 1;
      return true;
    }
  }
  return false;
}

bool InList(const std::wstring& tag, std::initializer_list<const wchar_t*> list) {
  for (const wchar_t* t : list)
    if (tag == t) return true;
  return false;
}

// Elements without content. They are not put on the stack, so text after a br becomes its sibling
// and not its child.
bool IsVoid(const std::wstring& tag) {
  return InList(tag, {L"br", L"hr", L"img", L"meta", L"link", L"input", L"area", L"base", L"col", L"param",
                      L"embed", L"source", L"wbr"});
}

// Starts of these close an open p.
bool ClosesParagraph(const std::wstring& tag) {
  return InList(tag, {L"p", L"div", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"ul", L"ol", L"li", L"table",
                      L"hr", L"blockquote", L"pre", L"dl", L"dt", L"dd", L"center", L"address", L"form"});
}

// Builds the tree from the tags and text in page order. New nodes go under the innermost open
// element; Start closes what the new tag implicitly ends, and End closes by name.
class TreeBuilder {
 public:
  TreeBuilder() : root_(std::make_unique<Node>()) {
    root_->tag = L"#document";
    stack_.push_back(root_.get());
  }

  // Gives the tree away, so it must be the last call: root_ is empty afterwards.
  std::unique_ptr<Node> Finish() { return std::move(root_); }

  void Text(std::wstring text) {
    if (text.empty()) return;
    Node* top = stack_.back();
    // Joins neighbouring pieces, so that "a < b", which the parser delivers in three parts,
    // becomes one text node.
    if (!top->children.empty() && top->children.back()->type == NodeType::Text) {
      top->children.back()->text += text;
      return;
    }
    auto node = std::make_unique<Node>();
    node->type = NodeType::Text;
    node->text = std::move(text);
    top->Append(std::move(node));
  }

  void Comment(std::wstring text) {
    auto node = std::make_unique<Node>();
    node->type = NodeType::Comment;
    node->text = std::move(text);
    stack_.back()->Append(std::move(node));
  }

  // Returns the new element (or the existing html/head/body element the tag names again).
  Node* Start(const std::wstring& tag, std::vector<std::pair<std::wstring, std::wstring>> attrs) {
    Node** once = tag == L"html" ? &html_ : tag == L"head" ? &head_ : tag == L"body" ? &body_ : nullptr;
    // A repeated html, head or body tag adds the attributes that the first lacks, leaves present
    // values alone and opens nothing.
    if (once && *once) {
      for (auto& a : attrs)
        if (!(*once)->Attr(a.first)) (*once)->attrs.push_back(std::move(a));
      return *once;
    }
    // The bounds keep a paragraph inside a table cell from closing the one around the table. In
    // "<p>a<div>b" the div becomes the paragraph's sibling.
    if (ClosesParagraph(tag)) CloseWithin(L"p", {L"td", L"th", L"table", L"caption"});
    // In "<ul><li>a<ul><li>b" the search for an open li meets the inner ul first and stops, so the
    // nested item stays within the outer one.
    if (tag == L"li") CloseWithin(L"li", {L"ul", L"ol", L"td", L"th", L"table"});
    if (tag == L"td" || tag == L"th") {
      // A new cell ends an open cell of either kind in the same row; stopping at tr and table
      // leaves the cell around a nested table open.
      CloseWithin(L"td", {L"tr", L"table"});
      CloseWithin(L"th", {L"tr", L"table"});
      // A cell straight in a table or its section is in a row of its own making.
      if (InList(stack_.back()->tag, {L"table", L"thead", L"tbody", L"tfoot"})) Start(L"tr", {});
    }
    if (tag == L"tr") CloseWithin(L"tr", {L"table", L"thead", L"tbody", L"tfoot"});
    if (tag == L"thead" || tag == L"tbody" || tag == L"tfoot") {
      // A section ends the rows, cells and section open in the innermost table.
      for (size_t i = stack_.size(); i-- > 1;) {
        if (stack_[i]->tag == L"table") {
          stack_.resize(i + 1);
          break;
        }
      }
    }
    auto node = std::make_unique<Node>();
    node->tag = tag;
    node->attrs = std::move(attrs);
    Node* added = stack_.back()->Append(std::move(node));
    if (once) *once = added;
    // Past the nesting limit the element stays empty: what it would hold follows it.
    if (!IsVoid(tag) && static_cast<int>(stack_.size()) < kMaxNesting) stack_.push_back(added);
    return added;
  }

  // Closes the innermost element of that name and all that is open inside it. In "<b><i>x</b></i>"
  // the </b> closes both, and the </i> then finds nothing.
  void End(const std::wstring& tag) {
    for (size_t i = stack_.size(); i-- > 1;) {
      if (stack_[i]->tag == tag) {
        stack_.resize(i);
        return;
      }
    }
    // A stray end tag: nothing is open under that name.
  }

 private:
  // Closes the innermost open `tag` unless one of `bounds` is open inside it.
  void CloseWithin(const wchar_t* tag, std::initializer_list<const wchar_t*> bounds) {
    for (size_t i = stack_.size(); i-- > 1;) {
      // The element is tested before the bounds on each level, from the innermost outwards. If
      // neither is found, nothing is closed.
      if (stack_[i]->tag == tag) {
        stack_.resize(i);
        return;
      }
      if (InList(stack_[i]->tag, bounds)) return;
    }
  }

  std::unique_ptr<Node> root_;
  // The open elements, outermost first, not owned. Entry 0 is #document and no loop removes it, so
  // back() is valid throughout.
  std::vector<Node*> stack_;
  Node* html_ = nullptr;  // a second html, head or body tag adds to the first
  Node* head_ = nullptr;
  Node* body_ = nullptr;
};

// Only the searched text is lowered, so the needle must be in lower case already. An empty needle
// is found at once, at from.
size_t FindNoCase(std::wstring_view hay, std::wstring_view needle, size_t from) {
  if (needle.empty()) return from;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && Lower(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::wstring_view::npos;
}

}  // namespace

// Works in one pass and does not look at its own output again: "&amp;lt;" gives "&lt;" and not
// "<". An '&' that begins no known reference is copied as it is.
std::wstring DecodeEntities(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == L'&' && DecodeOne(text, i, out)) continue;
    out += text[i++];
  }
  return out;
}

// Walks the text once with i, and each branch moves i forward, so the loop ends on any input.
// Whatever is left unclosed at the end of the text simply ends there.
std::unique_ptr<Node> ParseHtml(std::wstring_view html) {
  TreeBuilder builder;
  const size_t n = html.size();
  size_t i = 0;
  while (i < n) {
    if (html[i] != L'<') {
      size_t next = html.find(L'<', i);
      if (next == std::wstring_view::npos) next = n;
      builder.Text(DecodeEntities(html.substr(i, next - i)));
      i = next;
      continue;
    }
    // Must come before the test for "<!", which would end a comment at its first '>' and show the
    // rest as text. An unclosed comment takes the remainder of the page.
    if (html.substr(i, 4) == L"<!--") {
      size_t end = html.find(L"-->", i + 4);
      builder.Comment(std::wstring(html.substr(i + 4, (end == std::wstring_view::npos ? n : end) - (i + 4))));
      i = end == std::wstring_view::npos ? n : end + 3;
      continue;
    }
    if (i + 1 < n && (html[i + 1] == L'!' || html[i + 1] == L'?')) {  // doctype, processing instruction
      size_t end = html.find(L'>', i);
      i = end == std::wstring_view::npos ? n : end + 1;
      continue;
    }
    bool endTag = i + 1 < n && html[i + 1] == L'/';
    size_t j = i + (endTag ? 2 : 1);
    // A '<' with no letter after it, or after its slash, is ordinary text, as in "3 < 5". Only
    // that one character is used up here, and the rest is read in the next round.
    if (j >= n || !IsAsciiAlpha(html[j])) {
      builder.Text(L"<");
      ++i;
      continue;
    }
    std::wstring tag;
    while (j < n && !IsSpace(html[j]) && html[j] != L'>' && html[j] != L'/') tag += Lower(html[j++]);
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
    while (j < n && html[j] != L'>') {
      if (IsSpace(html[j]) || html[j] == L'/') {
        ++j;
        continue;
      }
      std::wstring name;
      while (j < n && !IsSpace(html[j]) && html[j] != L'>' && html[j] != L'=' && (html[j] != L'/' || name.empty()))
        name += Lower(html[j++]);
      while (j < n && IsSpace(html[j])) ++j;
      std::wstring value;
      if (j < n && html[j] == L'=') {
        ++j;
        while (j < n && IsSpace(html[j])) ++j;
        // Inside quotes '>' and blanks belong to the value, and only the same kind of quote ends
        // it. If that is missing, the value runs to the end of the page.
        if (j < n && (html[j] == L'"' || html[j] == L'\'')) {
          wchar_t q = html[j++];
          size_t end = html.find(q, j);
          if (end == std::wstring_view::npos) end = n;
          value = DecodeEntities(html.substr(j, end - j));
          j = end < n ? end + 1 : n;
        } else {
          // An unquoted value ends at a blank or '>', not at a slash, so href=a/b stays whole.
          size_t start = j;
          while (j < n && !IsSpace(html[j]) && html[j] != L'>') ++j;
          value = DecodeEntities(html.substr(start, j - start));
        }
      }
      if (name.empty()) {
        ++j;
        continue;
      }
      bool seen = false;
      // The first of several attributes with the same name wins, and Attr can count on names being
      // unique.
      for (auto& a : attrs) seen = seen || a.first == name;
      if (!seen) attrs.emplace_back(std::move(name), std::move(value));
    }
    i = j < n ? j + 1 : n;
    // Attributes on an end tag are read to find its true end, then dropped.
    if (endTag) {
      builder.End(tag);
      continue;
    }
    // The content of these is not markup: a "<" in it opens no tag, and only the element's own end
    // tag stops it. The search leaves out the '>', so "</title >" ends it too.
    if (tag == L"script" || tag == L"style" || tag == L"title") {
      std::wstring close = L"</" + tag;
      size_t end = FindNoCase(html, close, i);
      std::wstring_view raw = html.substr(i, (end == std::wstring_view::npos ? n : end) - i);
      if (end == std::wstring_view::npos) {
        i = n;
      } else {
        size_t gt = html.find(L'>', end);
        i = gt == std::wstring_view::npos ? n : gt + 1;
      }
      if (tag == L"script") continue;  // never run, never shown
      builder.Start(tag, std::move(attrs));
      // A title is text for people, so its entities are decoded. Style text is kept as written.
      builder.Text(tag == L"title" ? DecodeEntities(raw) : std::wstring(raw));
      builder.End(tag);
      continue;
    }
    builder.Start(tag, std::move(attrs));
  }
  return builder.Finish();
}

// --- Character sets -------------------------------------------------------------------------

UINT CodePageFromCharset(std::wstring_view name) {
  std::wstring n;
  for (wchar_t c : name) n += Lower(c);
  struct Name {
    const wchar_t* name;
    UINT cp;
  };
  static const Name kNames[] = {
      {L"utf-8", 65001},        {L"utf8", 65001},          {L"gb2312", 936},         {L"gbk", 936},
      {L"gb18030", 936},        {L"x-gbk", 936},           {L"cp936", 936},          {L"big5", 950},
      {L"big5-hkscs", 950},     {L"cp950", 950},           {L"shift_jis", 932},      {L"shift-jis", 932},
      {L"sjis", 932},           {L"x-sjis", 932},          {L"windows-31j", 932},    {L"cp932", 932},
      {L"euc-kr", 949},         {L"ks_c_5601-1987", 949},  {L"windows-949", 949},    {L"cp949", 949},
      {L"windows-874", 874},    {L"tis-620", 874},         {L"iso-8859-11", 874},    {L"iso-8859-1", 1252},
      {L"latin1", 1252},        {L"us-ascii", 1252},       {L"ascii", 1252},
  };
  for (const Name& e : kNames)
    if (n == e.name) return e.cp;
  for (const wchar_t* prefix : {L"windows-125", L"cp125"}) {
    // One digit must follow the prefix: "windows-1252" has 11 + 1 characters, and its last digit
    // gives 1250 + 2 = 1252.
    size_t len = wcslen(prefix);
    if (n.size() == len + 1 && n.compare(0, len, prefix) == 0 && n[len] >= L'0' && n[len] <= L'8')
      return 1250 + (n[len] - L'0');
  }
  return 0;
}

namespace {

// The charset name after "charset" at text[i]: blanks, '=', blanks, an optional quote.
UINT CharsetAfter(std::wstring_view text, size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != L'=') return 0;
  ++i;
  while (i < text.size() && (IsSpace(text[i]) || text[i] == L'"' || text[i] == L'\'')) ++i;
  size_t start = i;
  while (i < text.size() && (iswalnum(text[i]) || text[i] == L'-' || text[i] == L'_' || text[i] == L'.' ||
                             text[i] == L':'))
    ++i;
  return CodePageFromCharset(text.substr(start, i - start));
}

}  // namespace

// The order is byte order mark, meta tag, content type, then the system's code page. The page's
// own statement thus beats the server's.
UINT DetectCodePage(std::string_view bytes, std::wstring_view contentType) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return 65001;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return 1200;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return 1201;
  // The head of the page, ASCII only, as text.
  std::wstring head;
  // Each byte is widened without decoding. That is enough, because the names looked for are ASCII.
  // A meta tag beyond the first 1024 bytes is not seen.
  for (char c : bytes.substr(0, 1024)) head += Lower(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  for (size_t m = head.find(L"<meta"); m != std::wstring::npos; m = head.find(L"<meta", m + 5)) {
    size_t end = head.find(L'>', m);
    std::wstring_view tag = std::wstring_view(head).substr(m, end == std::wstring::npos ? std::wstring::npos : end - m);
    size_t c = tag.find(L"charset");
    if (c == std::wstring_view::npos) continue;
    // An unknown charset gives 0, and the search goes on with the next meta tag.
    if (UINT cp = CharsetAfter(tag, c + 7)) return cp;
  }
  size_t c = FindNoCase(contentType, L"charset", 0);
  if (c != std::wstring_view::npos)
    if (UINT cp = CharsetAfter(contentType, c + 7)) return cp;
  return CP_ACP;
}

std::wstring DecodeBytes(std::string_view bytes, UINT codePage) {
  // UTF-16 is put together by hand because MultiByteToWideChar does not handle these two code
  // pages. The bytes 41 00 give 'A' under 1200, and 00 41 gives it under 1201. An odd last byte is
  // dropped.
  if (codePage == 1200 || codePage == 1201) {
    size_t start = (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) ? 2 : 0;
    std::wstring out;
    out.reserve(bytes.size() / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
      auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      out += static_cast<wchar_t>(codePage == 1200 ? (a | (b << 8)) : ((a << 8) | b));
    }
    return out;
  }
  // Left in, the mark would become an invisible U+FEFF at the start of the page's text.
  if (codePage == 65001 && bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty()) return {};
  // Asks for the length first and converts in the second call. The byte count is explicit, so the
  // length includes no terminating null.
  int len = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (len <= 0) {
    // A code page this system lacks: read the bytes as Latin-1 rather than show nothing.
    std::wstring out;
    for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
  }
  std::wstring out(len, L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), len);
  return out;
}

// --- Queries --------------------------------------------------------------------------------

namespace {

void Dump(const Node& node, int depth, std::wstring& out) {
  out.append(depth * 2, L' ');
  switch (node.type) {
    case NodeType::Text: {
      out += L'"';
      // Line breaks in text are written as \n, so that a text node keeps to one line of the dump.
      for (wchar_t c : node.text) out += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
      out += L'"';
      break;
    }
    case NodeType::Comment:
      out += L"<!--" + node.text + L"-->";
      break;
    case NodeType::Element:
      out += L'<' + node.tag;
      for (const auto& a : node.attrs) out += L' ' + a.first + L"=\"" + a.second + L'"';
      out += L'>';
      break;
  }
  out += L'\n';
  // Iterative descent is not needed: the builder keeps the tree at most kMaxNesting deep.
  for (const auto& c : node.children) Dump(*c, depth + 1, out);
}

}  // namespace

// Leaves the root itself out: its children start at the margin, and each level below is indented
// by two blanks.
std::wstring DumpTree(const Node& root) {
  std::wstring out;
  for (const auto& c : root.children) Dump(*c, 0, out);
  return out;
}

// Searches depth first, so the result is the first match in page order, and the root itself can be
// the answer. The node stays owned by its tree.
Node* FindElement(Node* root, const wchar_t* tag) {
  if (!root) return nullptr;
  if (root->type == NodeType::Element && root->tag == tag) return root;
  for (auto& c : root->children)
    if (Node* found = FindElement(c.get(), tag)) return found;
  return nullptr;
}

// Joins the text of all levels with nothing between: "<p>a</p><p>b</p>" gives "ab". Comments are
// left out, but style and title text counts if it lies under the node.
std::wstring TextContent(const Node& node) {
  if (node.type == NodeType::Text) return node.text;
  std::wstring out;
  for (const auto& c : node.children)
    if (c->type != NodeType::Comment) out += TextContent(*c);
  return out;
}

}  // namespace htmlview
