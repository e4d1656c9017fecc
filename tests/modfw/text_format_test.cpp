#include <gtest/gtest.h>

#include <string>

#include "crt_format.h"
#include "text_format.h"

namespace {

using A = CTextFormat::Arg;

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

}  // namespace
