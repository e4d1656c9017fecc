// CString: shared buffers, formatting, searching and string resources.
#include <gtest/gtest.h>

#include "appfw.h"
#include "resource.h"

namespace {

// Sharing is checked by pointer: equal GetString() results mean one buffer, and a write through
// any of the three routes below (MakeUpper, SetAt, +=) must first give the changed object its own
// buffer.
TEST(CStringSharing, CopiesShareUntilOneChanges) {
  CString a(L"explorer.exe");
  CString b = a;
  EXPECT_EQ(a.GetString(), b.GetString()) << "a copy should share the buffer";
  b.MakeUpper();
  EXPECT_NE(a.GetString(), b.GetString());
  EXPECT_STREQ(a, L"explorer.exe") << "changing the copy must leave the original alone";
  EXPECT_STREQ(b, L"EXPLORER.EXE");

  CString c = a;
  c.SetAt(0, L'E');
  EXPECT_STREQ(a, L"explorer.exe");
  EXPECT_STREQ(c, L"Explorer.exe");

  CString d = a;
  d += L"!";
  EXPECT_STREQ(a, L"explorer.exe");
  EXPECT_STREQ(d, L"explorer.exe!");
}

TEST(CStringSharing, GetBufferUnsharesAndReleaseBufferSetsLength) {
  CString a(L"abc");
  CString b = a;
  // The text is shared with a at this point, so GetBuffer has to hand out a private, writable
  // buffer with room for 10 characters; otherwise the wcscpy would also change a.
  wchar_t* p = b.GetBuffer(10);
  wcscpy(p, L"xy");
  // With no argument the length is taken from the terminator, so "xy" gives 2. The explicit 1
  // further down cuts "qy" to "q" without needing a terminator from the caller.
  b.ReleaseBuffer();
  EXPECT_STREQ(a, L"abc");
  EXPECT_STREQ(b, L"xy");
  EXPECT_EQ(b.GetLength(), 2);
  p = b.GetBuffer(4);
  p[0] = L'q';
  b.ReleaseBuffer(1);
  EXPECT_STREQ(b, L"q");
}

TEST(CStringSharing, AppendFromItsOwnText) {
  CString a(L"ab");
  // Source and destination are the same object, so growing the buffer must not lose the text still
  // being read. The length doubles each round: 2 * 2^5 = 64.
  for (int i = 0; i < 5; ++i) a += a;
  EXPECT_EQ(a.GetLength(), 64);
  CString half = a.Left(32);
  // The source pointer lies inside the buffer being overwritten. Four characters from offset 2 of
  // "abab..." are "abab", and half keeps its 32 characters because it does not depend on a's later
  // changes.
  a.SetString(a.GetString() + 2, 4);
  EXPECT_STREQ(a, L"abab");
  EXPECT_EQ(half.GetLength(), 32);
}

// Thread body: each round copies and destroys one CString, raising and lowering the shared count.
// The text has 22 characters, so another length means the buffer was damaged or released too
// early, reported as exit code 1.
DWORD WINAPI CopyManyTimes(LPVOID p) {
  const CString& s = *static_cast<CString*>(p);
  for (int i = 0; i < 20000; ++i) {
    CString c = s;
    if (c.GetLength() != 22) return 1;
  }
  return 0;
}

TEST(CStringSharing, CopiesAcrossThreadsKeepCountsRight) {
  CString shared(L"shared between threads");
  HANDLE threads[4];
  for (HANDLE& h : threads) h = CreateThread(nullptr, 0, CopyManyTimes, &shared, 0, nullptr);
  // The threads read a local of this test, so all four must have ended before it goes out of
  // scope.
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (HANDLE h : threads) {
    // Starting at 99 makes a failed GetExitCodeThread show up as a mismatch instead of passing as
    // 0.
    DWORD code = 99;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(h);
  }
  // After every copy is gone the text is owned by this one object again, so changing it in
  // place must not reallocate.
  const wchar_t* before = shared.GetString();
  shared.SetAt(0, L'S');
  EXPECT_EQ(shared.GetString(), before);
}

TEST(CStringFormat, RuntimeConventions) {
  struct Case {
    const wchar_t* expected;
    CString text;
  };
  auto fmt = [](const wchar_t* f, auto... args) {
    CString s;
    s.Format(f, args...);
    return s;
  };
  // In a wide format %s takes wide text and %S narrow text. The %p row expects eight upper-case
  // digits with no prefix, which is the form for 32-bit pointers.
  const Case cases[] = {
      {L"1234567890123", fmt(L"%I64u", 1234567890123ULL)},
      {L"-5", fmt(L"%I64d", -5LL)},
      {L"0000BEEF", fmt(L"%p", reinterpret_cast<void*>(0xBEEF))},
      {L"FF", fmt(L"%X", 255)},
      {L"1.500000", fmt(L"%f", 1.5)},
      {L"Version1.00(Build:6.1)", fmt(L"Version%.2f(Build:%s)", 1.0, L"6.1")},
      {L"narrow", fmt(L"%S", "narrow")},
      {L"[  7]", fmt(L"[%3d]", 7)},
      {L"", fmt(L"")},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);

  CString longText;
  // The temporary CString lives until the end of the full statement, so its pointer stays valid
  // during Format. The result is 3000 + 3 characters.
  longText.Format(L"%s%s", CString(L'x', 3000).GetString(), L"end");
  EXPECT_EQ(longText.GetLength(), 3003);
  EXPECT_STREQ(longText.Right(3), L"end");

  CString appended(L"a=");
  appended.AppendFormat(L"%d,%d", 1, 2);
  EXPECT_STREQ(appended, L"a=1,2");

  CStringA narrow;
  narrow.Format("%s-%u", "x", 7u);
  EXPECT_STREQ(narrow, "x-7");
}

TEST(CStringSearch, FindReplaceAndPieces) {
  CString s(L"C:\\Windows\\Explorer.EXE");
  EXPECT_EQ(s.Find(L'\\'), 2);
  EXPECT_EQ(s.Find(L'\\', 3), 10);
  EXPECT_EQ(s.Find(L"Explorer"), 11);
  EXPECT_EQ(s.Find(L"explorer"), -1);
  EXPECT_EQ(s.Find(L"x", 100), -1);
  EXPECT_EQ(s.Find(L"", 0), 0);
  EXPECT_EQ(s.ReverseFind(L'\\'), 10);
  // The earliest match in the string wins, not the first character of the set: ':' is at 1, '.' at
  // 19.
  EXPECT_EQ(s.FindOneOf(L".:"), 1);

  EXPECT_STREQ(s.Left(2), L"C:");
  EXPECT_STREQ(s.Right(3), L"EXE");
  EXPECT_STREQ(s.Mid(11), L"Explorer.EXE");
  EXPECT_STREQ(s.Mid(11, 8), L"Explorer");
  // Counts and positions out of range are clamped rather than rejected: -1 gives nothing, and
  // Mid(20, 100) stops at the end of the 23 characters.
  EXPECT_STREQ(s.Left(-1), L"");
  EXPECT_STREQ(s.Mid(100), L"");
  EXPECT_STREQ(s.Mid(20, 100), L"EXE");
  EXPECT_STREQ(s.Right(100), s);

  CString r(L"a.b.c");
  EXPECT_EQ(r.Replace(L'.', L'/'), 2);
  EXPECT_STREQ(r, L"a/b/c");
  CString t(L"%20x%20");
  EXPECT_EQ(t.Replace(L"%20", L" space "), 2);
  EXPECT_STREQ(t, L" space x space ");
  EXPECT_EQ(t.Replace(L"", L"z"), 0);
  CString u(L"aaa");
  // Inserted text is not searched again, or replacing "a" with "aa" would never end.
  EXPECT_EQ(u.Replace(L"a", L"aa"), 3);
  EXPECT_STREQ(u, L"aaaaaa");

  CString lower(L"MiXeD Ä");
  lower.MakeLower();
  EXPECT_STREQ(lower, L"mixed ä");

  CString trimmed(L"  pad \t");
  EXPECT_STREQ(trimmed.Trim(), L"pad");

  CString tokens(L";a;;bc;");
  int pos = 0;
  // Runs of separators count as one, so no empty tokens appear between a and bc. pos carries the
  // place from call to call and becomes -1 when nothing is left.
  EXPECT_STREQ(tokens.Tokenize(L";", pos), L"a");
  EXPECT_STREQ(tokens.Tokenize(L";", pos), L"bc");
  EXPECT_STREQ(tokens.Tokenize(L";", pos), L"");
  EXPECT_EQ(pos, -1);

  CString edit(L"hello");
  edit.Insert(0, L"> ");
  edit.Delete(2, 1);
  EXPECT_STREQ(edit, L"> ello");
}

TEST(CStringCompare, WithAndWithoutCase) {
  CString a(L"Tarvik");
  EXPECT_TRUE(a == L"Tarvik");
  EXPECT_TRUE(L"Tarvik" == a);
  EXPECT_FALSE(a == L"tarvik");
  EXPECT_TRUE(a != CString(L"tarvik"));
  EXPECT_EQ(a.CompareNoCase(L"TARVIK"), 0);
  EXPECT_LT(a.Compare(L"Tarvil"), 0);
  EXPECT_GT(a.CompareNoCase(L"TARVIJ"), 0);
  EXPECT_TRUE(CString(L"a") < CString(L"b"));
  // Embedded lengths count: a shorter prefix is not equal.
  EXPECT_FALSE(CString(L"Tar") == a);
}

TEST(CStringConvert, NarrowAndWideRoundTrip) {
  CStringA narrow("plain ascii");
  CString wide(narrow);
  EXPECT_STREQ(wide, L"plain ascii");
  CStringA back(wide);
  EXPECT_STREQ(back, "plain ascii");
  CString fromChars = "chars";
  EXPECT_STREQ(fromChars, L"chars");
  // AllocSysString returns a separate BSTR owned by the caller, hence the SysFreeString.
  BSTR b = wide.AllocSysString();
  EXPECT_EQ(SysStringLen(b), 11u);
  SysFreeString(b);
}

TEST(CStringResource, LoadsFromTheStringTable) {
  struct Case {
    UINT id;
    BOOL found;
    const wchar_t* text;
  };
  const Case cases[] = {
      {IDS_GREETING, TRUE, L"Process Activity Monitor - Tarvik"},
      {IDS_EMPTY_NEIGHBOUR, FALSE, L""},  // a gap in a block that holds other strings
      {IDS_LAST_IN_BLOCK, TRUE, L"last of its block"},
      {IDS_WIDE, TRUE, L"Gr\u00f6\u00dfe \u2713"},
      {60000, FALSE, L""},  // a block that does not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    // The old text shows that a failed load empties the string instead of leaving it untouched.
    CString s(L"stale");
    EXPECT_EQ(s.LoadString(c.id), c.found);
    EXPECT_STREQ(s, c.text);
  }
  CString f;
  // Passing an id instead of text makes Format take its format string from the string table.
  f.Format(IDS_FORMAT, 1.0, L"6.1.7601.1");
  EXPECT_STREQ(f, L"Version1.00(Build:6.1.7601.1)");
}

}  // namespace
