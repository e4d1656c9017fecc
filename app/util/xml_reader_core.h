// The program's read-only XML reader on UTF-16 text. It indexes the elements of one document as
// offsets into the text, never copying it, and answers navigation questions by position.
// This core uses no Windows header so that it can be built and fuzzed natively as well;
// CXmlDocument puts the program's string type on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One element of the index. Record 0 is the document itself; index 0 also means "none".
struct XmlElementRecord {
  uint32_t start;       // offset of the element's '<'
  uint32_t length;      // units from '<' to the end of the end tag (or of the empty-element tag)
  uint32_t tagLengths;  // start-tag length in the low 22 bits, end-tag length in the top 10
  uint32_t levelFlags;  // nesting level in the low 16 bits; kFirstChildFlag on a first child
  uint32_t parent;
  uint32_t firstChild;
  uint32_t nextSibling;
  uint32_t prevSibling;  // on a first child: the parent's last child
};

// The cursor of a scan over the text.
struct XmlToken {
  ptrdiff_t start = -1;  // first unit of the token
  ptrdiff_t end = -1;    // last unit, inclusive; end < start is an empty token
  size_t pos = 0;        // where the next scan begins
  size_t limit = 0;      // the scan never looks at units from here on
  bool quoted = false;
};

class XmlReaderCore {
 public:
  // Node kinds of one scanned node.
  static constexpr int kEndOfText = -2;
  static constexpr int kNodeError = -1;
  static constexpr int kEndTag = 0;
  static constexpr int kElementTag = 1;
  static constexpr int kText = 2;
  static constexpr int kWhitespace = 4;
  static constexpr int kCData = 8;
  static constexpr int kProcessingInstruction = 0x10;
  static constexpr int kComment = 0x20;
  static constexpr int kDoctype = 0x40;

  static constexpr uint32_t kFirstChildFlag = 0x80000;
  static constexpr uint32_t kRecordsPerSegment = 0x10000;

  // Copies the text (null gives an empty text) and parses it.
  XmlReaderCore(const char16_t* text, size_t length);

  // Moves to the next element among the parent's children whose tag name is the name; a null
  // or empty name takes the next element whatever its name.
  bool FindElement(const char16_t* name, size_t nameLength);
  // Makes the current element the parent, so that FindElement searches its children.
  bool EnterElement();
  // The decoded value of the current element's attribute, or empty.
  std::u16string GetAttribute(const char16_t* name, size_t nameLength) const;

  // Empty after a successful parse, else why it failed.
  const std::u16string& ErrorText() const { return errorText_; }

  static std::u16string DecodeEntities(const char16_t* chars, size_t count);

  // Exposed for tests: the token's characters equal the first characters of the name, and the
  // name ends there or goes on with a name-suffix character.
  static bool TokenMatchesName(const char16_t* tokenChars, size_t tokenLength, const char16_t* name,
                               size_t nameLength);

 private:
  struct ScanNodeInfo {
    int kind = 0;
    size_t start = 0;
    size_t length = 0;
    uint32_t flags = 0;  // kEmptyElement when the element tag ended with "/>"
    std::u16string text;  // the tag name, or the error message when the scan failed
  };
  static constexpr uint32_t kEmptyElement = 0x10000;

  bool ParseText();
  void ReserveRecords(uint32_t count);
  int64_t ScanElements(XmlToken& token);
  int ScanNode(XmlToken& token, ScanNodeInfo& node) const;
  void SkipWhitespace(XmlToken& token) const;
  bool NextToken(XmlToken& token) const;
  std::u16string TokenText(const XmlToken& token) const;
  bool TokenMatches(const XmlToken& token, const char16_t* name, size_t nameLength) const;
  uint32_t FindElementAfter(uint32_t parent, uint32_t after, const char16_t* name,
                            size_t nameLength) const;
  std::u16string ReadAttributeAt(uint32_t position, const char16_t* name, size_t nameLength) const;
  bool FindAttributeToken(uint32_t position, const char16_t* name, size_t nameLength,
                          XmlToken& value) const;

  XmlElementRecord& Record(uint32_t index) { return segments_[index >> 16][index & 0xFFFF]; }
  const XmlElementRecord& Record(uint32_t index) const {
    return segments_[index >> 16][index & 0xFFFF];
  }
  void ClearDocumentRecord();

  std::u16string text_;
  std::u16string errorText_;
  uint32_t parentPos_ = 0;
  uint32_t currentPos_ = 0;
  uint32_t childPos_ = 0;
  int nodeKind_ = 0;
  uint32_t nextFree_ = 1;
  // All segments but the last are full; a full segment's records never move.
  std::vector<std::vector<XmlElementRecord>> segments_;
  uint32_t capacity_ = 0;
};
