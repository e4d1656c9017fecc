// The document tree of the HTML view and the parser that builds it.
//
// The parser never fails: tag and attribute names are case-insensitive, values quoted or bare;
// comments are kept (never drawn); script content is dropped unseen; ends of p, li, td, th, tr
// and table sections are implied where the next one starts, and every open element ends with its
// parent; end tags without an open element are dropped; elements nested deeper than
// kMaxNesting become siblings of the deepest one. Not here: forms, frames, CDATA sections, the
// adoption of misnested inline elements, foster parenting of text inside tables.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace htmlview {

constexpr int kMaxNesting = 256;

enum class NodeType { Element, Text, Comment };

struct Style;

struct Node {
  NodeType type = NodeType::Element;
  std::wstring tag;   // elements: lower-case name; the root is "#document"
  std::wstring text;  // text and comment content, entities decoded
  std::vector<std::pair<std::wstring, std::wstring>> attrs;  // lower-case names, first one wins
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  std::unique_ptr<Style> style;  // filled by the style pass; null for undrawn nodes
  RECT box = {0, 0, 0, 0};       // filled by layout: border box, or the union of an inline's pieces

  Node();
  ~Node();
  bool IsElement(const wchar_t* name) const { return type == NodeType::Element && tag == name; }
  // The attribute's value, or null when the element has none.
  const std::wstring* Attr(std::wstring_view name) const;
  Node* Append(std::unique_ptr<Node> child);
};

// Text of a whole page, already decoded to UTF-16.
std::unique_ptr<Node> ParseHtml(std::wstring_view html);

// Decodes the named character references of the subset and numeric ones; others stay literal.
std::wstring DecodeEntities(std::wstring_view text);

// The code page of a page's bytes: a byte-order mark, then a meta charset in the first 1,024
// bytes, then the charset of an http Content-Type, else CP_ACP. 1200/1201 stand for UTF-16.
UINT DetectCodePage(std::string_view bytes, std::wstring_view contentType);
// The code page a charset name stands for, or 0 when it is not one the view knows.
UINT CodePageFromCharset(std::wstring_view name);
// The bytes as text in that code page (a byte-order mark dropped).
std::wstring DecodeBytes(std::string_view bytes, UINT codePage);

// An indented outline of the tree, one node a line, for tests and diagnostics.
std::wstring DumpTree(const Node& root);

// The first element with this tag in document order, or null.
Node* FindElement(Node* root, const wchar_t* tag);
// The text of the element and its descendants, concatenated.
std::wstring TextContent(const Node& node);

}  // namespace htmlview
