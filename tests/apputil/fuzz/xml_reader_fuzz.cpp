// Feeds arbitrary text to the XML reader and walks whatever it indexed.
#include <cstdint>
#include <cstring>
#include <string>

#include "xml_reader_core.h"

namespace {

// The first byte chooses how the rest becomes UTF-16: one unit per byte (so that the mutator
// reaches markup quickly) or little-endian pairs (every unit value).
std::u16string ToText(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size == 0) return text;
  const bool pairs = data[0] & 1;
  ++data;
  --size;
  if (pairs) {
    text.resize(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  return text;
}

void Walk(XmlReaderCore& doc, int depth) {
  static const std::u16string kNames[] = {u"a", u"b", u"value", u"Result", u"x:y"};
  for (int i = 0; i < 32 && doc.FindElement(nullptr, 0); ++i) {
    for (const std::u16string& name : kNames) doc.GetAttribute(name.data(), name.size());
    if (depth < 8 && doc.EnterElement()) Walk(doc, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = ToText(data, size);
  XmlReaderCore doc(text.data(), text.size());
  Walk(doc, 0);
  XmlReaderCore named(text.data(), text.size());
  while (named.FindElement(u"a", 1)) {
    named.GetAttribute(u"a", 1);
    if (!named.EnterElement()) break;
  }
  XmlReaderCore::DecodeEntities(text.data(), text.size());
  return 0;
}
