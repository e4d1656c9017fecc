/*
 * Pins down the exact results of the text and module helpers, mostly through tables of input and
 * expected output. Several rows hold results that look odd but are the behaviour callers get, such
 * as digits matching letters or broken escapes turning into unusual units. The resource and
 * version tests read from the test program itself, so they depend on the resources linked into it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "module_util.h"
#include "text_util.h"

namespace {

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

struct FindCase {
  const wchar_t* text;
  const wchar_t* pattern;
  // Index of the first match in UTF-16 units, or -1 for none.
  int position;
};

// Two units match when equal or 32 apart, without regard to being letters. "A" and 0x01 are 64
// apart and do not match. An empty pattern is found at 0, even in an empty text.
const FindCase kFinds[] = {
    {L"C:\\Windows\\Explorer.EXE", L"explorer.exe", 11},
    {L"{X}", L"[x]", 0},  // "[" and "{" are 32 apart, like "x" and "X"
    {L"abc", L"", 0},
    {L"", L"", 0},
    {L"", L"a", -1},
    {L"ab", L"abc", -1},
    {L"xxab", L"ABC", -1},
    {L"aaab", L"AAB", 1},
    {L"notepad.exe", L"NOTEPAD.EXE", 0},
    {L"a b", L"a\u0000", 0},  // the pattern ends at its zero unit
    {L"1", L"Q", 0},  // 0x31 and 0x51 are 32 apart as well
    {L"\u00e9", L"\u00c9", 0},
    {L"\u0434", L"\u0414", 0},
    {L"ab", L"b", 1},
    {L"@", L"`", 0},
    {L"a", L"b", -1},
    {L"A", L"\u0001", -1},
};

TEST(TextUtil, FindNoCaseFoldsUnitsThirtyTwoApart) {
  for (const FindCase& c : kFinds) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.text)) << " / "
                                    << testing::PrintToString(std::wstring(c.pattern)));
    EXPECT_EQ(FindNoCase(c.text, c.pattern), c.position);
  }
}

// Null behaves like an empty string on either side.
TEST(TextUtil, FindNoCaseWithNullArguments) {
  EXPECT_EQ(FindNoCase(nullptr, L"a"), -1);
  EXPECT_EQ(FindNoCase(L"a", nullptr), 0);
}

struct DecodeCase {
  const wchar_t* text;
  const wchar_t* decoded;
};

// Each escape yields one unit and UTF-8 is not joined, so %C3%A9 gives two units. A "%" with fewer
// than two units after it stays as written, and "+" is no space.
const DecodeCase kDecodes[] = {
    {L"a%20b%2Fc", L"a b/c"},
    {L"%C3%A9", L"\u00c3\u00a9"},
    {L"a+b", L"a+b"},
    {L"%41%62", L"Ab"},
    {L"%4a%4A", L"JJ"},
    {L"", L""},
    {L"%", L"%"},
    {L"x%", L"x%"},
    {L"%4", L"%4"},
    {L"ab%4", L"ab%4"},
    {L"%%41", L"\ufff41"},        // "%%4" decodes with "%" worth -1: 16 * -1 + 4
    {L"%zz", L"\uffef"},          // both digits -1: 16 * -1 - 1 as a 16-bit unit
    {L"%\u0141\u0142", L"\u00ab"},  // digits judged by their low bytes, 0x41 and 0x42
    {L"100%25", L"100%"},
};

TEST(TextUtil, UrlDecodeEscapes) {
  for (const DecodeCase& c : kDecodes) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(W(UrlDecode(c.text)), c.decoded);
  }
  EXPECT_EQ(W(UrlDecode(nullptr)), L"");
}

struct ThousandsCase {
  __int64 value;
  const wchar_t* text;
};

// The sign does not count as a digit, so -999 gets no comma. LLONG_MIN has no positive counterpart
// in 64 bits, so it cannot simply be negated first.
const ThousandsCase kThousands[] = {
    {0, L"0"},
    {7, L"7"},
    {999, L"999"},
    {1000, L"1,000"},
    {-1000, L"-1,000"},
    {-999, L"-999"},
    {100000, L"100,000"},
    {1234567, L"1,234,567"},
    {LLONG_MAX, L"9,223,372,036,854,775,807"},
    {LLONG_MIN, L"-9,223,372,036,854,775,808"},
};

TEST(TextUtil, FormatWithThousandsGroupsDigits) {
  for (const ThousandsCase& c : kThousands) {
    SCOPED_TRACE(testing::Message() << c.value);
    EXPECT_EQ(std::wstring(FormatWithThousands(c.value)), c.text);
  }
}

TEST(TextUtil, FormatWithThousandsReusesOneBuffer) {
  // The returned pointer is good only until the next call; a caller that needs the text longer has
  // to copy it.
  LPCWSTR first = FormatWithThousands(1234567);
  FormatWithThousands(-5);
  EXPECT_EQ(std::wstring(first), L"-5") << "each call overwrites the previous text";
}

TEST(TextUtil, LoadResStringReadsTheStringTable) {
  EXPECT_EQ(W(LoadResString(401)), L"The file has not been digitally signed!");
  EXPECT_EQ(W(LoadResString(402)), L"Tab\tand \"quotes\"");
  EXPECT_EQ(W(LoadResString(9999)), L"");
}

TEST(ModuleUtil, ModuleDirectoryEndsWithSeparator) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  std::wstring expected(path);
  // Cutting one past the last backslash keeps the separator.
  expected.erase(expected.rfind(L'\\') + 1);
  EXPECT_EQ(W(GetModuleDirectory(nullptr)), expected);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const std::wstring system = W(GetModuleDirectory(kernel));
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(system.back(), L'\\');
  EXPECT_EQ(GetFileAttributesW((system + L"kernel32.dll").c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

// 65535 and 0 show that a part is printed as a full unsigned 16-bit number and that zero parts are
// kept.
TEST(ModuleUtil, ModuleVersionIsTheFixedProductVersion) {
  // The test program's own resource: PRODUCTVERSION 7, 65535, 0, 42; its version strings differ.
  EXPECT_EQ(W(GetModuleVersionString(nullptr)), L"7.65535.0.42");
}

}  // namespace
