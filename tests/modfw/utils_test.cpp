/*
 * Exercises the module's small helpers one group at a time: text and byte searches, digit values,
 * quoted-printable, percent and UTF-8 conversions, paths, hexadecimal and binary texts, IPv4
 * addresses and class names. Most tests run a table of inputs through a helper, with malformed,
 * empty and over-long inputs beside the regular ones. The tests do not depend on one another,
 * though some reuse an output variable within a test to see what a failing call leaves in it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "module_utils.h"

namespace {

TEST(ModuleUtils, FindNoCase) {
  struct Case { const wchar_t* text; const wchar_t* pattern; int at; } cases[] = {
      {L"HKLM\\Software\\RUN", L"run", 14},
      {L"abc", L"", 0},
      {L"", L"", 0},
      {L"", L"a", -1},
      {L"a@b", L"`", 1},           // '@' and '`' are 32 apart
      {L"startup folder", L"StartUp", 0},
      {L"aaab", L"aab", 1},
      {L"ab", L"abc", -1},
      {L"x1y", L"\x11", 1},        // '1' is 0x31: 32 from 0x11, so they match too
      {L"x\x11y", L"1", 1},
  };
  for (const Case& c : cases) {
    // A miss is a null pointer, shown as -1 here. In "aaab" the try at 0 fails on its third
    // character, and the search must resume at 1, not behind the characters already matched.
    const wchar_t* hit = FindNoCase(c.text, c.pattern);
    EXPECT_EQ(hit ? int(hit - c.text) : -1, c.at) << testing::PrintToString(std::wstring(c.text)) << " / "
                                                    << testing::PrintToString(std::wstring(c.pattern));
  }
}

// HexDigitValue marks other characters with -1, but CharValue gives 0 for them, the same as for
// '0', so its callers cannot tell the two apart. DigitsToNumber takes one to three digits and
// gives 0 for any other length.
TEST(ModuleUtils, DigitAndCharacterValues) {
  struct Case { wchar_t ch; int hex; int value; } cases[] = {
      {L'0', 0, 0}, {L'9', 9, 9}, {L'a', 10, 10}, {L'F', 15, 15}, {L'g', -1, 16},
      {L'Z', -1, 35}, {L'z', -1, 35}, {L'@', -1, 0}, {L'{', -1, 0}, {L'~', -1, 0}, {L' ', -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexDigitValue(c.ch), c.hex) << char(c.ch);
    EXPECT_EQ(CharValue(c.ch), c.value) << char(c.ch);
  }
  EXPECT_EQ(DigitsToNumber(L"7", 1), 7);
  EXPECT_EQ(DigitsToNumber(L"42", 2), 42);
  EXPECT_EQ(DigitsToNumber(L"255", 3), 255);
  EXPECT_EQ(DigitsToNumber(L"1234", 4), 0);
  EXPECT_EQ(DigitsToNumber(L"", 0), 0);
  EXPECT_EQ(HexCharacter(11), 'B');
}

// The first match counts, so "the" is found at 0 and not at 31. "g" and "dog" end at the last
// byte, and the last pattern is one byte longer than the text.
TEST(ModuleUtils, ByteSearch) {
  const char* text = "the quick brown fox jumps over the lazy dog";
  struct Case { const char* pattern; ptrdiff_t at; } cases[] = {
      {"the", 0}, {"fox", 16}, {"dog", 40}, {"lazy dog", 35}, {"cat", -1}, {"g", 42}, {"", 0},
      {"the quick brown fox jumps over the lazy dog!", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBytes(reinterpret_cast<const uint8_t*>(text), strlen(text),
                        reinterpret_cast<const uint8_t*>(c.pattern), strlen(c.pattern)), c.at) << c.pattern;
  }
  size_t table[256];
  FillShiftTable(reinterpret_cast<const uint8_t*>("abca"), 4, table);
  // An entry is the pattern's length minus the last place of the byte: 'a' is last at 3, so 4 - 3
  // = 1, and 'b' at 1 gives 3. Bytes not in the pattern get the length plus one, 5.
  EXPECT_EQ(table['a'], 1u);
  EXPECT_EQ(table['b'], 3u);
  EXPECT_EQ(table['z'], 5u);
}

// The encoder escapes spaces as well as '=' and bytes above ASCII. The decoder removes a soft line
// break, and keeps an escape that is cut short or has a wrong digit as plain text.
TEST(ModuleUtils, QuotedPrintable) {
  EXPECT_EQ(QuotedPrintableEncode("a=b c\xe9~"), "a=3Db=20c=E9~");
  std::string out;
  struct Case { const char* in; const char* out; } cases[] = {
      {"a=3Db=20c", "a=b c"}, {"soft=\r\nbreak", "softbreak"}, {"bad=G1", "bad=G1"}, {"end=", "end="},
      {"=4", "=4"},
  };
  for (const Case& c : cases) {
    size_t n = QuotedPrintableDecode(c.in, &out);
    EXPECT_EQ(n, strlen(c.out)) << c.in;
    EXPECT_STREQ(out.c_str(), c.out) << c.in;
    // The returned count leaves out the closing zero, which is part of the string's size; that is
    // why the text is compared through c_str().
    EXPECT_EQ(out.size(), n + 1);  // ends with a zero byte
  }
}

TEST(ModuleUtils, Utf8) {
  EXPECT_EQ(Utf8Encode(L"A\u00e9\u20ac"), "A\xc3\xa9\xe2\x82\xac");
  // Code page 1252 in the test prefix: e-acute and the euro sign have single bytes there.
  EXPECT_EQ(Utf8ToAnsi("A\xc3\xa9\xe2\x82\xac"), "A\xe9\x80");
  // An incomplete sequence at the end and a continuation byte without a start are dropped, with
  // nothing put in their place.
  EXPECT_EQ(Utf8ToAnsi("cut\xe2\x82"), "cut");
  EXPECT_EQ(Utf8ToAnsi("\x80stray"), "stray");
}

// The name replaces everything after the last backslash, and a path without a folder gives the
// bare name. The 300-character name would make a result of 307 characters, which is refused.
TEST(ModuleUtils, Paths) {
  std::wstring out;
  ASSERT_TRUE(PathSibling(L"C:\\dir\\prog.exe", L"data.ini", &out));
  EXPECT_EQ(out, L"C:\\dir\\data.ini");
  ASSERT_TRUE(PathSibling(L"prog.exe", L"data.ini", &out));
  EXPECT_EQ(out, L"data.ini");
  EXPECT_FALSE(PathSibling(L"C:\\dir\\x", std::wstring(300, L'n').c_str(), &out));
  std::wstring self = ProgramPath();
  EXPECT_NE(self.find(L"modfw_tests.exe"), std::wstring::npos);
  RequireNtPlatform();  // returns on the NT family
}

TEST(ModuleUtils, HexAndBinaryTexts) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(HexTextToBytes("0aFf10", bytes, 4), 3u);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0xFF);
  // The capacity limits the result: two of the five bytes are written. The next call finds no
  // hexadecimal digits and must leave the array alone, since A1 B2 is read back below.
  EXPECT_EQ(HexTextToBytes("a1b2c3d4e5", bytes, 2), 2u);
  EXPECT_EQ(HexTextToBytes("zz", bytes, 2), 0u);
  EXPECT_EQ(BytesToHexText(bytes, 2), "A1B2");

  // 32 digits are the limit, and -1 stands for both a wrong digit and a number that is too long.
  // An empty text is 0, not an error.
  struct Case { const char* text; int64_t value; } bins[] = {
      {"101", 5}, {"0b101", 5}, {"0B1111", 15}, {"", 0}, {"102", -1},
      {"11111111111111111111111111111111", 0xFFFFFFFFLL}, {"111111111111111111111111111111111", -1},
  };
  for (const Case& c : bins) EXPECT_EQ(BinaryTextToNumber(c.text), c.value) << c.text;
  EXPECT_EQ(HexTextToNumber("1F"), 0x1Fu);
  EXPECT_EQ(HexTextToNumber("0x7fFF"), 0x7FFFu);
  EXPECT_EQ(HexTextToNumber("zz"), 0u);
}

TEST(ModuleUtils, PercentCodecs) {
  EXPECT_EQ(PercentEncode(std::string("a/b.c d&")), "a/b.c%20d%26");
  // Wide text is encoded through UTF-8, so one e-acute becomes two escapes.
  EXPECT_EQ(PercentEncode(std::wstring(L"x y\u00e9")), L"x%20y%C3%A9");
  std::string out;
  EXPECT_EQ(PercentDecode(std::string("a%20b%2fc"), &out), S_OK);
  EXPECT_EQ(out, "a b/c");
  out = "kept";
  EXPECT_EQ(PercentDecode(std::string("bad%2"), &out), E_INVALIDARG);
  EXPECT_EQ(PercentDecode(std::string("bad%zz"), &out), E_INVALIDARG);
  // A failed decode leaves the output as it was, even though "bad" in front of the broken escape
  // could be decoded.
  EXPECT_EQ(out, "kept");
  std::wstring wout;
  EXPECT_EQ(PercentDecode(std::wstring(L"%41b"), &wout), S_OK);
  EXPECT_EQ(wout, L"Ab");
}

TEST(ModuleUtils, Ipv4Text) {
  struct Case { const char* text; bool ok; uint32_t value; } cases[] = {
      {"192.168.1.20", true, 0xC0A80114}, {"0.0.0.0", true, 0}, {"255.255.255.255", true, 0xFFFFFFFF},
      {"256.1.1.1", false, 0}, {"1.2.3", false, 0}, {"1.2.3.4.5", false, 0}, {"1.2.3.x", false, 0},
      {"001.002.003.004", true, 0x01020304}, {"0001.2.3.4", false, 0}, {"1.2.3.4          x", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(Ipv4TextToNumber(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ModuleUtils, ClassIdToName) {
  // {F51B00FF-505E-4F46-88E5-BA2C0F16FDEF}
  const CLSID file = {0xF51B00FF, 0x505E, 0x4F46, {0x88, 0xE5, 0xBA, 0x2C, 0x0F, 0x16, 0xFD, 0xEF}};
  // The name is the 32 hexadecimal digits without braces, dashes and the first digit, here F,
  // which leaves 31.
  EXPECT_EQ(ClassIdToName(file), L"51B00FF505E4F4688E5BA2C0F16FDEF");
  EXPECT_EQ(ClassIdToName(file).size(), 31u);
}

}  // namespace
