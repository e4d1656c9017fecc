// The run-time's printf conventions, pinned as one table per width.
#include <gtest/gtest.h>

#include <cstdint>

#include "crt_format.h"

namespace {

// Each got string is built while the table is being initialised, so the format calls have all run
// before the first comparison. The want pointer is compared by content, through the string's own
// operator.
struct WideCase {
  std::wstring got;
  const wchar_t* want;
};

TEST(CrtFormat, WideConventions) {
  const int64_t kMin64 = INT64_MIN;
  // The arguments are cast or suffixed to the width their format reads. Some rows turn on a limit:
  // 70000 under %hd keeps 16 bits, 70000 - 65536 = 4464; %.0d prints nothing for zero; %e writes a
  // three-digit exponent; an unknown %q or a lone % is echoed as it stands.
  const WideCase cases[] = {
      {CrtFormatStringW(L"%I64u", uint64_t(18446744073709551615ull)), L"18446744073709551615"},
      {CrtFormatStringW(L"%I64d", kMin64), L"-9223372036854775808"},
      {CrtFormatStringW(L"%I64d|%d", int64_t(-5), 7), L"-5|7"},
      {CrtFormatStringW(L"%p", reinterpret_cast<void*>(0x12ab)), L"000012AB"},
      {CrtFormatStringW(L"0x%p", reinterpret_cast<void*>(0)), L"0x00000000"},
      {CrtFormatStringW(L"%X", 0xabcu), L"ABC"},
      {CrtFormatStringW(L"%x", 255u), L"ff"},
      {CrtFormatStringW(L"%I64X", uint64_t(0xFEDCBA9876543210ull)), L"FEDCBA9876543210"},
      {CrtFormatStringW(L"%o|%#o", 8u, 8u), L"10|010"},
      {CrtFormatStringW(L"%I64u", uint64_t(4294967296ull)), L"4294967296"},
      {CrtFormatStringW(L"%08X", 0x1fu), L"0000001F"},
      {CrtFormatStringW(L"%#x", 26u), L"0x1a"},
      {CrtFormatStringW(L"%f", 1.5), L"1.500000"},
      {CrtFormatStringW(L"%.2f%%", 12.345), L"12.35%"},  // 12.345 is stored just above
      {CrtFormatStringW(L"%8.3f|%-8.1f|", -3.14159, 2.0), L"  -3.142|2.0     |"},
      {CrtFormatStringW(L"%08.2f", -1.5), L"-0001.50"},
      {CrtFormatStringW(L"%e", 1.5), L"1.500000e+000"},
      {CrtFormatStringW(L"%s", L"wide"), L"wide"},
      {CrtFormatStringW(L"%S|%hs", "narrow", "n2"), L"narrow|n2"},
      {CrtFormatStringW(L"%ls", L"l"), L"l"},
      {CrtFormatStringW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
      {CrtFormatStringW(L"%5s|%-5s|%.2s", L"ab", L"cd", L"xyz"), L"   ab|cd   |xy"},
      {CrtFormatStringW(L"%c%C", L'w', 'n'), L"wn"},
      {CrtFormatStringW(L"%d %i %u", -42, 17, 4294967295u), L"-42 17 4294967295"},
      {CrtFormatStringW(L"%+d % d %05d %-4d|", 3, 3, -42, 9), L"+3  3 -0042 9   |"},
      {CrtFormatStringW(L"%.3d|%.0d|", 7, 0), L"007||"},
      {CrtFormatStringW(L"%*d|%-*d|", 4, 1, 3, 2), L"   1|2  |"},
      {CrtFormatStringW(L"%hd %hu", 70000, 70000), L"4464 4464"},
      {CrtFormatStringW(L"%ld %lu", -1L, 1ul), L"-1 1"},
      {CrtFormatStringW(L"%d.%d.%d.%d", 192, 168, 0, 1), L"192.168.0.1"},
      {CrtFormatStringW(L"100%%"), L"100%"},
      {CrtFormatStringW(L"%q"), L"%q"},
      {CrtFormatStringW(L"%"), L"%"},
      {CrtFormatStringW(L""), L""},
  };
  // The row number, counted from zero, is the only label a failing case gets, so inserting a row
  // shifts the numbers after it.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

// Here %s takes narrow text and %S wide text, the reverse of the wide table, while %ls stays wide
// in both.
TEST(CrtFormat, NarrowConventions) {
  EXPECT_EQ(CrtFormatStringA("%s|%S|%ls", "a", L"b", L"c"), "a|b|c");
  EXPECT_EQ(CrtFormatStringA("%I64u %p %X", uint64_t(1) << 40, reinterpret_cast<void*>(0xdeadbeef), 0xbeefu),
            "1099511627776 DEADBEEF BEEF");
  EXPECT_EQ(CrtFormatStringA("%c%C", 'x', L'y'), "xy");
  EXPECT_EQ(CrtFormatStringA("Version%.2f(Build:%s)", 2.5, "17"), "Version2.50(Build:17)");
}

// The return value is the full length without the terminator, even when the text is cut.
// "abc-1234" needs 8, but six slots hold five characters and the zero: "abc-1".
TEST(CrtFormat, BoundedBufferCutsAndReportsFullLength) {
  wchar_t buf[6];
  EXPECT_EQ(CrtFormatW(buf, 6, L"%s-%d", L"abc", 1234), 8u);
  EXPECT_STREQ(buf, L"abc-1");
  EXPECT_EQ(CrtFormatW(buf, 6, L"%d", 42), 2u);
  EXPECT_STREQ(buf, L"42");
  // A null buffer of size zero only measures.
  EXPECT_EQ(CrtFormatW(nullptr, 0, L"%d", 12345), 5u);
  char nb[4];
  EXPECT_EQ(CrtFormatA(nb, 4, "%s", "abcdef"), 6u);
  EXPECT_STREQ(nb, "abc");
}

TEST(CrtFormat, LongOutputGrowsPastTheSmallBuffer) {
  std::wstring big(1000, L'x');
  std::wstring got = CrtFormatStringW(L"[%s]", big.c_str());
  EXPECT_EQ(got, L"[" + big + L"]");
}

}  // namespace
