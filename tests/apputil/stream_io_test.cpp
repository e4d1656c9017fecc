/*
 * Checks the byte layout of values and strings in a COM stream, and what a refused read leaves
 * behind. A string is a four-byte count, its UTF-16 units and a zero unit, where the count is in
 * bytes and includes that zero. Writing tests compare raw bytes; reading tests feed handmade bytes
 * and check the result, the text and the stream position. On refusal the text is emptied and the
 * stream returns to the count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_io.h"
#include "test_support.h"

namespace {

using apputil_test::MemoryStream;
using Bytes = std::vector<unsigned char>;

// The length is passed along, so a stray zero unit inside the string would show up in a
// comparison.
std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

// Lowest byte first: 0x100000 becomes 00 00 10 00.
Bytes U32(ULONG v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// UTF-16 units of an ASCII text, without terminator.
Bytes Units(const std::string& text) {
  Bytes b;
  for (char c : text) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
  }
  return b;
}

TEST(StreamString, WrittenForm) {
  struct Case {
    const wchar_t* text;
    Bytes bytes;
  };
  // The count for "abc" is 3 * 2 + 2 = 8. A null text is written just like an empty one.
  const Case cases[] = {
      {L"", {2, 0, 0, 0, 0, 0}},
      {nullptr, {2, 0, 0, 0, 0, 0}},
      {L"abc", {8, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}},
      {L"\u00e9\u4e2d", {6, 0, 0, 0, 0xE9, 0, 0x2D, 0x4E, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? testing::PrintToString(std::wstring(c.text)) : "null"));
    MemoryStream stream;
    ASSERT_TRUE(WriteStreamString(stream.p, c.text));
    EXPECT_EQ(stream.Bytes(), c.bytes);
  }
}

// Every case is read after a four-byte field, so that "back at the count" is not the stream's start.
struct ReadCase {
  const char* what;
  Bytes bytes;
  BOOL ok;
  std::wstring text;
  ULONGLONG position;  // after the read, counted from the start of the count field
};

TEST(StreamString, ReadingAcceptsAndRefuses) {
  const Bytes big = Units(std::string(524287, 'x'));  // 1,048,574 bytes of text
  // The limit applies to the count, terminator included: 1,048,574 + 2 = 0x100000 passes, and the
  // position ends at 4 + 0x100000. In the "missing terminator" case a count of 6 puts the "c"
  // where the zero unit should be.
  const ReadCase cases[] = {
      {"count 0 is an empty string", U32(0), TRUE, L"", 4},
      {"count 2 is an empty text", Cat({U32(2), {0, 0}}), TRUE, L"", 6},
      {"one unit", Cat({U32(4), Units("z"), {0, 0}}), TRUE, L"z", 8},
      {"two units", Cat({U32(6), Units("ab"), {0, 0}}), TRUE, L"ab", 10},
      {"count 1", Cat({U32(1), {0, 0}}), FALSE, L"", 0},
      {"odd count", Cat({U32(5), Units("ab"), {0, 0}}), FALSE, L"", 0},
      {"1,048,576 bytes is the largest", Cat({U32(0x100000), big, {0, 0}}), TRUE, std::wstring(524287, L'x'), 0x100004},
      {"1,048,577 bytes is too large", Cat({U32(0x100001), big, {0, 0, 0}}), FALSE, L"", 0},
      {"huge count", Cat({U32(0xFFFFFFFF), Units("ab")}), FALSE, L"", 0},
      {"short text", Cat({U32(10), Units("ab")}), FALSE, L"", 0},
      {"missing terminator", Cat({U32(6), Units("abcd")}), FALSE, L"", 0},
      {"terminator cut short", Cat({U32(6), Units("ab"), {0}}), FALSE, L"", 0},
      {"short count", {2, 0}, FALSE, L"", 0},
      {"nothing left", {}, FALSE, L"", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(Cat({U32(0xAABBCCDD), c.bytes}));
    stream.Seek(4);
    // The old content shows that a refused read clears the string instead of leaving it alone.
    CString text(L"previous");
    EXPECT_EQ(ReadStreamString(stream.p, text), c.ok);
    EXPECT_EQ(W(text), c.text);
    EXPECT_EQ(stream.Position(), 4 + c.position);
  }
}

TEST(StreamString, RefusedStringLeavesItsBytesForTheNextRead) {
  MemoryStream stream(Cat({U32(1), U32(7)}));
  CString text;
  EXPECT_FALSE(ReadStreamString(stream.p, text));
  ULONG count = 0;
  ASSERT_TRUE(ReadStreamValue(stream.p, count));
  EXPECT_EQ(count, 1u);
}

TEST(StreamString, RoundTripKeepsEveryUnit) {
  std::wstring text;
  // Starts at 1 because a zero unit would end the text handed over by c_str().
  for (wchar_t c = 1; c < 0x3000; c += 7) text += c;
  MemoryStream stream;
  ASSERT_TRUE(WriteStreamString(stream.p, text.c_str()));
  // A second string proves that the first read stops exactly behind its terminator.
  ASSERT_TRUE(WriteStreamString(stream.p, L"next"));
  stream.Rewind();
  CString first, second;
  ASSERT_TRUE(ReadStreamString(stream.p, first));
  ASSERT_TRUE(ReadStreamString(stream.p, second));
  EXPECT_EQ(W(first), text);
  EXPECT_EQ(W(second), L"next");
}

TEST(StreamValues, ShortReadKeepsTheValue) {
  // Three bytes are one short of a ULONG; the partial bytes must not leak into the variable.
  MemoryStream stream({1, 2, 3});
  ULONG value = 99;
  EXPECT_FALSE(ReadStreamValue(stream.p, value));
  EXPECT_EQ(value, 99u);
  MemoryStream written;
  ASSERT_TRUE(WriteStreamValue(written.p, static_cast<ULONGLONG>(0x0102030405060708ULL)));
  EXPECT_EQ(written.Bytes(), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

}  // namespace
