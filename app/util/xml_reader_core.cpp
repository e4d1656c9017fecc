/*
 * Parses one UTF-16 text into a table of element records and answers lookups from it. The
 * constructor runs ParseText, where ScanElements pulls nodes from ScanNode, checks that the tags
 * nest and links the records as parent, child and sibling. FindElement then moves forward along
 * one sibling list, EnterElement steps down a level, and GetAttribute reads the current start tag.
 * Records hold no names or values, so these are read from the kept text again when asked for. A
 * failed parse leaves a message in errorText_ and a document record without children, so lookups
 * find nothing.
 */
#include "xml_reader_core.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace {

// Both tag lengths share one 32-bit field, 22 bits for the start tag and 10 for the end tag.
// Longer tags are stored as the largest value, 4194303 or 1023, so that one length never spills
// into the other.
constexpr uint32_t kStartTagMask = 0x3FFFFF;
constexpr uint32_t kEndTagShift = 22;
constexpr uint32_t kEndTagMax = 0x3FF;
constexpr uint32_t kLevelMask = 0xFFFF;

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool IsDelimiter(char16_t c) {
  return IsWhite(c) || c == u'<' || c == u'>' || c == u'=' || c == u'\\' || c == u'/' ||
         c == u'?' || c == u'!';
}

bool IsTagNameEnd(char16_t c) { return IsWhite(c) || c == u'/' || c == u'>'; }

bool IsNameSuffix(char16_t c) { return c == u' ' || c == u'=' || c == u'/' || c == u'['; }

// Everything from 'a' upwards counts, which takes in every letter beyond basic Latin.
bool IsNameStart(char16_t c) {
  return c >= u'a' || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
}

// A message argument: a text or a number.
struct Arg {
  // Only a pointer is kept, so the string must outlive the Message call. A temporary in the braced
  // argument list does, as it lives to the end of the full expression.
  Arg(const std::u16string& s) : text(&s) {}
  Arg(const char* s) : ascii(s) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  Arg(T n) : number(int64_t(n)) {}
  const std::u16string* text = nullptr;
  const char* ascii = nullptr;
  int64_t number = 0;
};

void AppendAscii(std::u16string& out, const char* s) {
  while (*s) out.push_back(char16_t(static_cast<unsigned char>(*s++)));
}

void AppendNumber(std::u16string& out, int64_t n) {
  char16_t digits[24];
  int count = 0;
  uint64_t u = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
  do {
    digits[count++] = char16_t(u'0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) out.push_back(u'-');
  while (count) out.push_back(digits[--count]);
}

// Fills "%s" and "%d" in order from the arguments.
std::u16string Message(const char* fmt, std::initializer_list<Arg> args) {
  std::u16string out;
  const Arg* next = args.begin();
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != args.end()) {
      if (next->text)
        out += *next->text;
      else if (next->ascii)
        AppendAscii(out, next->ascii);
      else
        AppendNumber(out, next->number);
      ++next;
      ++p;
    } else {
      out.push_back(char16_t(static_cast<unsigned char>(*p)));
    }
  }
  return out;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

XmlReaderCore::XmlReaderCore(const char16_t* text, size_t length) {
  if (text) text_.assign(text, length);
  ParseText();
}

void XmlReaderCore::ClearDocumentRecord() {
  XmlElementRecord& doc = Record(0);
  doc = XmlElementRecord{};
  doc.tagLengths = 1u << kEndTagShift;
}

bool XmlReaderCore::ParseText() {
  parentPos_ = currentPos_ = childPos_ = 0;
  nodeKind_ = 0;
  nextFree_ = 1;
  // One record per 64 units plus 8 is the starting size, capped at one segment: 640 units reserve
  // 18 records. It is never below 8, so Record(0) exists even for an empty text.
  ReserveRecords(uint32_t(std::min<size_t>(text_.size() / 64 + 8, kRecordsPerSegment)));
  errorText_.clear();
  bool ok = false;
  if (text_.empty()) {
    errorText_ = u"Empty document";
  } else {
    ClearDocumentRecord();
    XmlToken token;
    token.limit = text_.size();
    int64_t root = ScanElements(token);
    if (root > 0) {
      Record(0).firstChild = uint32_t(root);
      Record(0).length = uint32_t(text_.size());
      ok = true;
    } else {
      ClearDocumentRecord();
      nextFree_ = 1;
    }
  }
  parentPos_ = currentPos_ = childPos_ = 0;
  nodeKind_ = 0;
  return ok;
}

void XmlReaderCore::ReserveRecords(uint32_t count) {
  uint64_t n = count;
  // A count of 0 asks for growth by half, but by at least one record: 8 used records lead to room
  // for 12.
  if (n == 0) n = std::max<uint64_t>(uint64_t(nextFree_) + nextFree_ / 2, uint64_t(nextFree_) + 1);
  if (capacity_ >= n) return;
  // At most one new segment per call, so a full segment is never reallocated.
  const uint64_t existing = segments_.size();
  n = std::min<uint64_t>(n, (existing + 1) * kRecordsPerSegment);
  const uint64_t needed = (n - 1) / kRecordsPerSegment + 1;
  if (needed > existing) {
    if (segments_.capacity() < needed) segments_.reserve(size_t(2 * (needed - 1) + 4));
    // Record() picks the segment by index >> 16, so the last one must be filled up to 65536
    // records before another follows it.
    if (!segments_.empty()) segments_.back().resize(kRecordsPerSegment);
    segments_.emplace_back();
  }
  segments_.back().resize(size_t(n - (needed - 1) * kRecordsPerSegment));
  capacity_ = uint32_t(n);
}

int64_t XmlReaderCore::ScanElements(XmlToken& token) {
  uint32_t parent = 0;
  uint32_t root = 0;
  size_t open = 0;
  uint32_t level = Record(0).levelFlags & kLevelMask;
  // stack[0..open) are the open elements; stack[open] receives the next node.
  std::vector<ScanNodeInfo> stack(6);
  for (;;) {
    if (open == stack.size()) stack.resize(2 * stack.size() + 6);
    ScanNodeInfo& node = stack[open];
    const int kind = ScanNode(token, node);
    if (kind == kElementTag) {
      // Growth can move the records of the last segment, so it must come before the Record()
      // references taken below.
      if (nextFree_ == capacity_) ReserveRecords(0);
      // open is 0 again once the root has closed, and stays 0 if the root was an empty element, so
      // a further element here would be a second root.
      if (root != 0 && open == 0) {
        errorText_ = Message("Element '%s' at offset %d is sibling to root", {node.text, node.start});
        return -1;
      }
      const uint32_t index = nextFree_++;
      if (root == 0) root = index;
      XmlElementRecord& rec = Record(index);
      XmlElementRecord& up = Record(parent);
      rec = XmlElementRecord{};
      rec.parent = parent;
      if (up.firstChild == 0) {
        up.firstChild = index;
        // The first child's prevSibling points to the last child, which lets a new child be
        // appended without walking the list. For children 2, 3 and 4, record 2 points first to
        // itself, then to 3, then to 4, while nextSibling runs 2, 3, 4, 0.
        rec.prevSibling = index;
        rec.levelFlags = kFirstChildFlag;
      } else {
        XmlElementRecord& first = Record(up.firstChild);
        Record(first.prevSibling).nextSibling = index;
        rec.prevSibling = first.prevSibling;
        first.prevSibling = index;
      }
      rec.levelFlags |= std::min(level, kLevelMask);
      rec.start = uint32_t(node.start);
      rec.tagLengths = uint32_t(std::min<size_t>(node.length, kStartTagMask));
      if (node.flags & kEmptyElement) {
        rec.length = uint32_t(node.length);
      } else {
        // Advancing open keeps this node on the stack, so its name and offset are at hand for the
        // end tag and for messages.
        ++open;
        ++level;
        parent = index;
      }
    } else if (kind == kEndTag) {
      if (open == 0) {
        errorText_ = Message("No start tag for end tag '%s' at offset %d",
                             {TokenText(token), node.start});
        return -1;
      }
      XmlElementRecord& rec = Record(parent);
      // For "<a>hi</a>" at offset 10 the end tag starts at 15 and has 4 units, so the length is 15
      // - 10 + 4 = 9.
      rec.length = uint32_t(node.start - rec.start + node.length);
      rec.tagLengths = (rec.tagLengths & kStartTagMask) |
                       (uint32_t(std::min<size_t>(node.length, kEndTagMax)) << kEndTagShift);
      const ScanNodeInfo& element = stack[open - 1];
      if (!TokenMatches(token, element.text.data(), element.text.size())) {
        errorText_ = Message("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                             {TokenText(token), int64_t(token.start) - 1, element.text, element.start});
        return -1;
      }
      --open;
      --level;
      parent = rec.parent;
    } else if (kind == kNodeError) {
      errorText_ = node.text;
      return -1;
    } else if (kind == kEndOfText) {
      if (open > 0) {
        const ScanNodeInfo& element = stack[open - 1];
        errorText_ = Message("Element '%s' at offset %d not ended", {element.text, element.start});
        return -1;
      }
      if (root == 0) {
        errorText_ = u"Root element not found";
        return 0;
      }
      return root;
    }
    // Text, white space, CDATA, processing instructions, comments and doctypes carry nothing
    // the reader answers for.
  }
}

// Classifies the node at token.pos by its first units and moves token.pos just past it. On an
// error the position stays and node.text takes the message. An end tag's name goes into
// token.start and token.end instead of node.text, and ScanElements compares it from there.
int XmlReaderCore::ScanNode(XmlToken& token, ScanNodeInfo& node) const {
  const char16_t* s = text_.data();
  const size_t n = std::min(text_.size(), token.limit);
  const size_t start = token.pos;
  node.start = start;
  node.length = 0;
  node.flags = 0;
  node.text.clear();
  if (start >= n) {
    node.kind = kEndOfText;
    return kEndOfText;
  }

  auto fail = [&](std::u16string message) {
    node.kind = kNodeError;
    node.text = std::move(message);
    return kNodeError;
  };
  auto unterminated = [&](const char* what) {
    return fail(Message("%s at offset %d unterminated", {what, start}));
  };
  auto incorrect = [&](const char* what, size_t at) {
    return fail(Message("Incorrect %s at offset %d", {what, at}));
  };
  // last = offset of the node's final unit.
  auto finish = [&](int kind, size_t last) {
    node.kind = kind;
    node.length = last + 1 - start;
    token.pos = last + 1;
    return kind;
  };
  // The name runs from `from` to the first tag-name end.
  auto nameEnd = [&](size_t from) {
    size_t i = from;
    while (i < n && !IsTagNameEnd(s[i])) ++i;
    return i;
  };
  // The first '>' at or after `from` preceded by the closing marker `before` (may be empty).
  auto findClose = [&](size_t from, const char16_t* before, size_t beforeLength) -> ptrdiff_t {
    // Starting past the marker's own length keeps the marker from overlapping the opening. In
    // "<!-->" the search begins at offset 6, so the '>' at 4 does not close the comment, while
    // "<!---->" closes at 6.
    for (size_t i = from + beforeLength; i < n; ++i) {
      if (s[i] != u'>') continue;
      if (std::equal(before, before + beforeLength, s + i - beforeLength)) return ptrdiff_t(i);
    }
    return -1;
  };

  if (s[start] != u'<') {
    int kind = IsWhite(s[start]) ? kWhitespace : kText;
    size_t i = start;
    for (; i < n && s[i] != u'<'; ++i) {
      if (kind == kWhitespace && !IsWhite(s[i])) kind = kText;
      if (s[i] == u'>') break;  // a stray '>' ends the text after it
    }
    return finish(kind, i < n && s[i] == u'>' ? i : i - 1);
  }

  if (start + 1 >= n) return unterminated("tag");
  const char16_t c = s[start + 1];

  if (IsNameStart(c)) {
    const size_t end = nameEnd(start + 1);
    node.text.assign(s + start + 1, end - start - 1);
    // Quotes are tracked so that a '>' inside a value does not end the tag: "<a b='x>y'>" is one
    // tag.
    char16_t quote = 0;
    for (size_t i = end; i < n; ++i) {
      if (quote) {
        if (s[i] == quote) quote = 0;
      } else if (s[i] == u'"' || s[i] == u'\'') {
        quote = s[i];
      } else if (s[i] == u'>') {
        if (s[i - 1] == u'/') node.flags |= kEmptyElement;
        return finish(kElementTag, i);
      }
    }
    return unterminated("Element tag");
  }

  if (c == u'/') {
    const size_t end = nameEnd(start + 2);
    token.start = ptrdiff_t(start + 2);
    // The end is inclusive, so "</>" gives an empty token whose end is one below its start.
    token.end = ptrdiff_t(end) - 1;
    const ptrdiff_t close = findClose(start + 2, u"", 0);
    if (close < 0) return unterminated("Element end tag");
    return finish(kEndTag, size_t(close));
  }

  if (c == u'?') {
    const size_t end = nameEnd(start + 2);
    node.text.assign(s + start + 2, end - start - 2);
    const ptrdiff_t close = findClose(start + 2, u"?", 1);
    if (close < 0) return unterminated("Processing instruction");
    return finish(kProcessingInstruction, size_t(close));
  }

  if (c != u'!') return incorrect("tag name character", start + 1);

  if (start + 2 >= n) return unterminated("tag");
  const char16_t d = s[start + 2];
  if (d == u'-') {
    if (start + 3 >= n) return unterminated("tag");
    if (s[start + 3] != u'-') return incorrect("comment tag", start + 3);
    const ptrdiff_t close = findClose(start + 4, u"--", 2);
    if (close < 0) return unterminated("Comment");
    return finish(kComment, size_t(close));
  }
  if (d == u'[') {
    if (start + 3 >= n) return unterminated("tag");
    if (s[start + 3] != u'C') return incorrect("tag", start + 3);
    const ptrdiff_t close = findClose(start + 4, u"]]", 2);
    if (close < 0) return unterminated("CDATA Section");
    return finish(kCData, size_t(close));
  }
  if (d != u'D') return incorrect("! tag", start + 2);

  // A document type declaration ends at the first '>' outside its inner declarations and
  // comments.
  for (size_t i = start + 3; i < n; ++i) {
    if (s[i] == u'>') return finish(kDoctype, i);
    if (s[i] != u'<') continue;
    if (i + 2 >= n) return unterminated("Doctype");
    if (s[i + 1] != u'!') return incorrect("! tag", i + 1);
    const char16_t e = s[i + 2];
    ptrdiff_t close;
    if (e == u'-') {
      if (i + 3 >= n) return unterminated("Doctype");
      if (s[i + 3] != u'-') return incorrect("comment tag", i + 3);
      close = findClose(i + 4, u"--", 2);
    } else if (e == u'E' || e == u'A' || e == u'N') {
      close = findClose(i + 3, u"", 0);
    } else {
      return incorrect("! tag", i + 2);
    }
    if (close < 0) return unterminated("Doctype");
    // Resumes after the inner declaration's own '>'. In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first
    // '>' belongs to the entity, and the loop goes on to find the outer one.
    i = size_t(close);
  }
  return unterminated("Doctype");
}

void XmlReaderCore::SkipWhitespace(XmlToken& token) const {
  const size_t n = std::min(text_.size(), token.limit);
  while (token.pos < n && IsWhite(text_[token.pos])) ++token.pos;
}

// Splits a tag into words, single delimiters and quoted values without their quotes: b="x y" gives
// b, then =, then x y. An unclosed quote takes everything up to the limit, and "" gives an empty
// token. A quote is recognised only as the first unit of a token.
bool XmlReaderCore::NextToken(XmlToken& token) const {
  SkipWhitespace(token);
  const size_t n = std::min(text_.size(), token.limit);
  token.quoted = false;
  if (token.pos >= n) {
    token.start = token.end = -1;
    return false;
  }
  const char16_t* s = text_.data();
  const char16_t c = s[token.pos];
  if (c == u'"' || c == u'\'') {
    size_t i = token.pos + 1;
    while (i < n && s[i] != c) ++i;
    token.start = ptrdiff_t(token.pos + 1);
    token.end = ptrdiff_t(i) - 1;
    token.quoted = true;
    token.pos = i < n ? i + 1 : n;
    return true;
  }
  size_t i = token.pos;
  while (i < n && !IsDelimiter(s[i])) ++i;
  if (i == token.pos) ++i;  // a delimiter is a token of its own
  token.start = ptrdiff_t(token.pos);
  token.end = ptrdiff_t(i) - 1;
  token.pos = i;
  return true;
}

std::u16string XmlReaderCore::TokenText(const XmlToken& token) const {
  if (token.start < 0 || token.end < token.start) return std::u16string();
  return text_.substr(size_t(token.start), size_t(token.end - token.start + 1));
}

// Compares a prefix and then checks what follows it: the token item matches the names "item",
// "item[2]" and "item/x", but not "items". Testing the lengths first keeps the comparison and the
// read of name[tokenLength] within the name.
bool XmlReaderCore::TokenMatchesName(const char16_t* tokenChars, size_t tokenLength,
                                     const char16_t* name, size_t nameLength) {
  if (tokenLength > nameLength) return false;
  if (tokenLength > 0 && !std::equal(tokenChars, tokenChars + tokenLength, name)) return false;
  return tokenLength == nameLength || IsNameSuffix(name[tokenLength]);
}

bool XmlReaderCore::TokenMatches(const XmlToken& token, const char16_t* name,
                                 size_t nameLength) const {
  if (token.start < 0 || token.end < token.start)
    return TokenMatchesName(nullptr, 0, name, nameLength);
  return TokenMatchesName(text_.data() + token.start, size_t(token.end - token.start + 1), name,
                          nameLength);
}

// Returns the index of the next match, or 0. With after at 0 the walk starts at the first child,
// otherwise behind after, which must then be a child of parent. Names are read from the text, so a
// search takes time in proportion to the siblings it passes.
uint32_t XmlReaderCore::FindElementAfter(uint32_t parent, uint32_t after, const char16_t* name,
                                         size_t nameLength) const {
  uint32_t r = after ? Record(after).nextSibling : Record(parent).firstChild;
  if (!name || nameLength == 0) return r;
  for (; r != 0; r = Record(r).nextSibling) {
    const XmlElementRecord& rec = Record(r);
    XmlToken token;
    token.pos = rec.start + 1;
    token.limit = size_t(rec.start) + rec.length;
    if (NextToken(token) && !token.quoted && TokenMatches(token, name, nameLength)) return r;
  }
  return 0;
}

// Searches forward only, so siblings before the current one cannot be reached again. On failure
// the position stays put: GetAttribute still answers for the element found before, and a later
// search continues behind it.
bool XmlReaderCore::FindElement(const char16_t* name, size_t nameLength) {
  const uint32_t found = FindElementAfter(parentPos_, currentPos_, name, nameLength);
  if (found == 0) return false;
  currentPos_ = found;
  parentPos_ = Record(found).parent;
  childPos_ = 0;
  nodeKind_ = 1;
  return true;
}

// Needs a current element, so a call before a successful FindElement, or a second call in a row,
// returns false. childPos_ is 0 here, so no child is current yet: FindElement starts at the first
// child, and GetAttribute is empty until it succeeds. Entering an element without children
// succeeds, and the next FindElement fails.
bool XmlReaderCore::EnterElement() {
  if (currentPos_ == 0 || nodeKind_ != 1) return false;
  parentPos_ = currentPos_;
  currentPos_ = childPos_;
  childPos_ = 0;
  nodeKind_ = currentPos_ != 0 ? 1 : 0;
  return true;
}

std::u16string XmlReaderCore::GetAttribute(const char16_t* name, size_t nameLength) const {
  return ReadAttributeAt(currentPos_, name, nameLength);
}

std::u16string XmlReaderCore::ReadAttributeAt(uint32_t position, const char16_t* name,
                                              size_t nameLength) const {
  // An absent attribute and an empty value both come back as an empty string, so a caller cannot
  // tell them apart.
  if (position == 0 || nodeKind_ != 1 || !name) return std::u16string();
  XmlToken value;
  if (!FindAttributeToken(position, name, nameLength, value)) return std::u16string();
  if (value.end < value.start) return std::u16string();
  return DecodeEntities(text_.data() + value.start, size_t(value.end - value.start + 1));
}

// Numbers the start tag's tokens and remembers where the name matched; the value must be the
// quoted token two further on. For <a b="1"> the tokens are 0 a, 1 b, 2 = and 3 the quoted 1, so
// found is 1 and token 3 is returned. An unquoted value makes the lookup fail.
bool XmlReaderCore::FindAttributeToken(uint32_t position, const char16_t* name, size_t nameLength,
                                       XmlToken& value) const {
  const XmlElementRecord& rec = Record(position);
  XmlToken token;
  token.pos = rec.start + 1;
  // Only the start tag is read, even where a quote inside an unquoted word would make the
  // tokens run on.
  token.limit = size_t(rec.start) + (rec.tagLengths & kStartTagMask);
  ptrdiff_t found = -1;
  for (ptrdiff_t number = 0; NextToken(token); ++number) {
    if (number == 0) continue;  // the tag name
    if (found >= 0 && number == found + 2) {
      if (!token.quoted) return false;
      value = token;
      return true;
    }
    // Quoted tokens are passed over before the name test, so a value that equals the wanted name
    // is not mistaken for it.
    if (token.quoted) continue;
    const char16_t c = text_[size_t(token.start)];
    if (c == u'>' || c == u'/' || c == u'?') return false;
    if (c == u'=') continue;
    if (found < 0 && TokenMatches(token, name, nameLength)) found = number;
  }
  return false;
}

// Decodes in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and stays so. An
// '&' that begins no accepted reference is copied, and the scan goes on with the next unit.
std::u16string XmlReaderCore::DecodeEntities(const char16_t* chars, size_t count) {
  static const struct {
    const char16_t* name;
    size_t length;
    char16_t value;
  } kEntities[] = {
      {u"&lt;", 4, u'<'}, {u"&amp;", 5, u'&'}, {u"&gt;", 4, u'>'},
      {u"&apos;", 6, u'\''}, {u"&quot;", 6, u'"'},
  };
  constexpr size_t kReferenceReach = 7;  // the ';' must come within this many units of the '&'

  std::u16string out;
  out.reserve(count);
  size_t i = 0;
  while (i < count) {
    const char16_t c = chars[i];
    if (c != u'&') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < count && chars[i + 1] == u'#') {
      const bool hex = i + 2 < count && chars[i + 2] == u'x';
      const size_t digitsAt = i + (hex ? 3 : 2);
      const int base = hex ? 16 : 10;
      auto digit = [&](size_t at) {
        if (at >= count) return -1;
        const int v = HexValue(chars[at]);
        return v >= 0 && v < base ? v : -1;
      };
      size_t semicolon = 0;
      // "&#x20AC;" has its ';' 7 units after the '&' and is decoded; "&#x1F600;" has it 8 units
      // after and stays as text.
      for (size_t k = i + 1; k <= i + kReferenceReach && k < count; ++k) {
        if (chars[k] == u';') {
          semicolon = k;
          break;
        }
      }
      if (digit(digitsAt) >= 0 && semicolon > digitsAt) {
        // Read as a string-to-long conversion would: the digits up to the first other unit.
        uint32_t value = 0;
        // The digits end at the ';' at the latest, so at most five are read and value cannot
        // overflow.
        for (size_t k = digitsAt; digit(k) >= 0; ++k) value = value * base + uint32_t(digit(k));
        // A value of 0 is refused, so "&#0;" stays as text and no reference puts a zero unit into
        // the result.
        if (value != 0) {
          out.push_back(char16_t(value & 0xFFFF));
          i = semicolon + 1;
          continue;
        }
      }
    } else {
      bool matched = false;
      for (const auto& e : kEntities) {
        if (count - i >= e.length && std::equal(e.name, e.name + e.length, chars + i)) {
          out.push_back(e.value);
          i += e.length;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out.push_back(u'&');
    ++i;
  }
  return out;
}
