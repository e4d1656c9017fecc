/*
 * Compares the module's own text formatter with the run-time library's, and checks the helpers for
 * decimal numbers and block copies. Expected texts are mostly made by CrtFormatStringW from the
 * same format and values, so the two must agree character for character. NumberCases supplies the
 * numbers both for the decimal helpers and for the summary formats. The output string is reused
 * between calls, so each Format must replace what was there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crt_format.h"
#include "text_format.h"

namespace {

using A = CTextFormat::Arg;

// An Arg holds a text pointer and a number, and the conversion in the format picks which is used.
// %d keeps the low 32 bits, so 0x100000001 prints as 1. Arguments beyond n count as an empty text
// or 0, a null text as empty, and unknown conversions are copied as they stand.
TEST(TextFormat, MatchesTheRunTimeFormatter) {
  struct Case { const wchar_t* format; A args[3]; size_t n; std::wstring expected; } cases[] = {
      {L"Offset: %I64d,\r\n Length: %d", {A{nullptr, -5000000000LL}, A{nullptr, -1}}, 2,
       CrtFormatStringW(L"Offset: %I64d,\r\n Length: %d", -5000000000LL, -1)},
      {L"New Name: %s", {A{L"x\\y", 0}}, 1, L"New Name: x\\y"},
      {L"%s%s|%d", {A{L"a", 0}, A{L"", 0}, A{nullptr, 2147483647}}, 3, L"a|2147483647"},
      {L"100%% of %s", {A{L"it", 0}}, 1, L"100% of it"},
      {L"%d truncates to 32 bits", {A{nullptr, 0x100000001LL}}, 1, L"1 truncates to 32 bits"},
      {L"missing: [%s] [%d]", {}, 0, L"missing: [] [0]"},
      {L"null text [%s]", {A{nullptr, 0}}, 1, L"null text []"},
      {L"other conversions stay: %x %", {}, 0, L"other conversions stay: %x %"},
      {L"", {}, 0, L""},
  };
  std::wstring out = L"stale";
  for (const Case& c : cases) {
    CTextFormat(c.format).Format(&out, c.args, c.n);
    EXPECT_EQ(out, c.expected) << "format " << testing::PrintToString(std::wstring(c.format));
  }
}

// Values around every change in digit count and both ends of each width.
std::vector<int64_t> NumberCases() {
  // INT64_MIN is listed here because it cannot be made by negating a positive value.
  std::vector<int64_t> values = {0, INT32_MIN, INT32_MAX, int64_t(INT32_MIN) - 1, int64_t(INT32_MAX) + 1,
                                 4294967295LL, 4294967296LL, -4294967296LL, INT64_MIN, INT64_MAX, INT64_MIN + 1};
  // Runs p from 1 to 10^17; the bound keeps 10 * p within 64 bits. For p = 100 it adds 99, 100,
  // 101 and 999, each with both signs.
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, 10 * p - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  return values;
}

TEST(TextFormat, DecimalTextMatchesTheRunTimeFormatter) {
  for (int64_t v : NumberCases()) {
    std::wstring expected = CrtFormatStringW(L"%I64d", v);
    size_t len = DecimalLength(v);
    wchar_t text[24] = {};
    // The longest text is that of INT64_MIN, a sign and 19 digits. The check comes before the
    // write, so a wrong length cannot run past the 24 units.
    ASSERT_LE(len, 20u);
    // WriteDecimal is given the length that DecimalLength found. It adds no terminator, so the
    // zero at text[len] must still be the one from the initializer.
    WriteDecimal(v, text, len);
    EXPECT_EQ(std::wstring(text, len), expected);
    EXPECT_EQ(text[len], 0) << "wrote past its length for " << v;
  }
}

// The module's own summary formats against the general formatter, over numbers, empty, non-ASCII
// and long texts, with and without a known length.
TEST(TextFormat, SummaryFormatsMatchTheGeneralFormatter) {
  const std::wstring longPath = L"C:\\" + std::wstring(3000, L'x') + L"\\end.txt";
  const std::vector<std::wstring> texts = {L"", L"a", L"File Read Data, Synchronize", L"r\u00e9sum\u00e9 \u4e2d\u6587",
                                           longPath};
  const std::vector<int64_t> numbers = NumberCases();
  const CTextFormat create(L"Desired Access:%s; \r\n Disposition:%s;\r\n Options:%s;\r\n Attributes:%s;\r\n Share Access:%s ");
  const CTextFormat write(L"Offset: %I64d,\r\n Length: %d");
  const CTextFormat read(L"Offset: %I64d,\r\n Length: %d,\r\n I/O Flags:%s");
  const CTextFormat rename(L"New Name: %s");
  std::wstring out;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::wstring& a = texts[i];
    // Shifted indexes mix the texts within one call: in the first round a is empty, b is "a" and c
    // has non-ASCII characters.
    const std::wstring& b = texts[(i + 1) % texts.size()];
    const std::wstring& c = texts[(i + 3) % texts.size()];
    // The same texts are passed twice: from std::wstring, where the length is known, and as plain
    // pointers, whose length has to be scanned for.
    const A known[] = {CTextFormat::Text(a), CTextFormat::Text(b), CTextFormat::Text(c), CTextFormat::Text(a),
                       CTextFormat::Text(b)};
    const A scanned[] = {CTextFormat::Text(a.c_str()), CTextFormat::Text(b.c_str()), CTextFormat::Text(c.c_str()),
                         CTextFormat::Text(a.c_str()), CTextFormat::Text(b.c_str())};
    std::wstring expected = CrtFormatStringW(L"Desired Access:%s; \r\n Disposition:%s;\r\n Options:%s;\r\n Attributes:%s;"
                                             L"\r\n Share Access:%s ", a.c_str(), b.c_str(), c.c_str(), a.c_str(), b.c_str());
    create.Format(&out, known, 5);
    EXPECT_EQ(out, expected);
    create.Format(&out, scanned, 5);
    EXPECT_EQ(out, expected);
    rename.Format(&out, known, 1);
    EXPECT_EQ(out, CrtFormatStringW(L"New Name: %s", a.c_str()));
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    // 7 shares no factor with the 155 numbers, so every number also serves once as the length. In
    // the first round the length is -2147483649, whose low 32 bits print as 2147483647.
    int64_t offset = numbers[i], length = numbers[(i * 7 + 3) % numbers.size()];
    const std::wstring& flags = texts[i % texts.size()];
    const A args[] = {CTextFormat::Number(offset), CTextFormat::Number(length), CTextFormat::Text(flags)};
    write.Format(&out, args, 2);
    EXPECT_EQ(out, CrtFormatStringW(L"Offset: %I64d,\r\n Length: %d", offset, int(length)));
    read.Format(&out, args, 3);
    EXPECT_EQ(out, CrtFormatStringW(L"Offset: %I64d,\r\n Length: %d,\r\n I/O Flags:%s", offset, int(length), flags.c_str()));
  }
}

// Every length around the block sizes, from and to every alignment, writing nothing beyond.
TEST(TextFormat, CopyUnitsAtEveryAlignmentAndLength) {
  alignas(16) uint8_t src[160];
  // 37 is odd, so the 160 bytes all differ and a copy from the wrong place cannot match.
  for (size_t i = 0; i < sizeof src; ++i) src[i] = uint8_t(i * 37 + 11);
  for (size_t from = 0; from < 4; ++from) {
    for (size_t to = 0; to < 4; ++to) {
      for (size_t units = 0; units <= 40; ++units) {
        alignas(16) uint8_t dst[160];
        memset(dst, 0xEE, sizeof dst);
        // from and to count bytes while the length counts 16-bit units, so odd values put the
        // units at odd addresses.
        CopyUnits(dst + to, src + from, units);
        SCOPED_TRACE(testing::Message() << "from +" << from << " to +" << to << ", " << units << " units");
        EXPECT_EQ(memcmp(dst + to, src + from, 2 * units), 0);
        for (size_t k = 0; k < to; ++k) EXPECT_EQ(dst[k], 0xEE);
        for (size_t k = to + 2 * units; k < sizeof dst; ++k) ASSERT_EQ(dst[k], 0xEE) << "byte " << k;
      }
    }
  }
}

}  // namespace
