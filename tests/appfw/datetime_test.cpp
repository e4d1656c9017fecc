// Dates and times at the edges of their ranges.
#include <gtest/gtest.h>

#include "appfw.h"

namespace {

// Takes each valid case both ways: from fields to the day count, then from the count back to the
// fields.
TEST(OleDateTime, DayCountsAtTheEdges) {
  struct Case {
    int y, mo, d, h, mi, s;
    bool valid;
    double dt;
  };
  // 1899-12-29 06:00 is day -1 with a quarter day added to its magnitude, hence -1.25. The range
  // runs from year 100 to 9999, 1900 is no leap year while 2000 is, and hour 24 is refused, not
  // carried.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, true, 0.0},
      {1899, 12, 30, 12, 0, 0, true, 0.5},
      {1899, 12, 29, 6, 0, 0, true, -1.25},  // before the epoch the time of day still counts forward
      {1899, 12, 31, 0, 0, 0, true, 1.0},
      {1970, 1, 1, 0, 0, 0, true, 25569.0},
      {2000, 2, 29, 0, 0, 0, true, 36585.0},
      {100, 1, 1, 0, 0, 0, true, -657434.0},
      {9999, 12, 31, 0, 0, 0, true, 2958465.0},
      {2026, 2, 29, 0, 0, 0, false, 0},
      {1900, 2, 29, 0, 0, 0, false, 0},
      {99, 12, 31, 0, 0, 0, false, 0},
      {2000, 13, 1, 0, 0, 0, false, 0},
      {2000, 1, 1, 24, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi);
    COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetStatus(), c.valid ? COleDateTime::valid : COleDateTime::invalid);
    // An invalid date has no day count to compare, so its case ends after the field and text
    // checks.
    if (!c.valid) {
      EXPECT_EQ(t.GetYear(), -1);
      EXPECT_EQ(t.GetSecond(), -1);
      EXPECT_STREQ(t.Format(L"%Y"), L"Invalid DateTime");
      continue;
    }
    EXPECT_DOUBLE_EQ(t.m_dt, c.dt);
    COleDateTime back(c.dt);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
    EXPECT_EQ(back.GetMinute(), c.mi);
    EXPECT_EQ(back.GetSecond(), c.s);
  }
}

TEST(OleDateTime, FieldsOfStoredValues) {
  COleDateTime epoch(0.0);
  // Days are numbered from Sunday as 1.
  EXPECT_EQ(epoch.GetDayOfWeek(), 7) << "1899-12-30 was a Saturday";
  EXPECT_STREQ(epoch.Format(L"%A, %B %d, %Y - %H:%M:%S"), L"Saturday, December 30, 1899 - 00:00:00");
  // Fractions that round up to the next day carry into the date.
  COleDateTime almost(1.0 - 1e-9);
  // 1e-9 of a day is about 0.09 milliseconds, so the value rounds to midnight of the 31st.
  EXPECT_EQ(almost.GetDay(), 31);
  EXPECT_EQ(almost.GetHour(), 0);
  // Outside the representable range, or stored as invalid: fields read as -1.
  EXPECT_EQ(COleDateTime(3e6).GetYear(), -1);
  // The number itself is a good date; the status alone makes the fields unreadable.
  COleDateTime marked(25569.0);
  marked.SetStatus(COleDateTime::invalid);
  EXPECT_EQ(marked.GetHour(), -1);
  // Spans across the epoch.
  COleDateTime before(1899, 12, 29, 18, 0, 0), after(1899, 12, 30, 6, 0, 0);
  // The stored values are -1.75 and 0.25. Subtracting them directly would give 2 days instead of
  // 12 hours.
  EXPECT_DOUBLE_EQ((after - before).GetTotalHours(), 12.0);
  COleDateTime moved = before + COleDateTimeSpan(0, 12, 0, 0);
  EXPECT_EQ(moved, after);
  EXPECT_TRUE(before < after);
}

TEST(OleDateTime, FromSecondsSince1970UsesLocalTime) {
  // The third field is the day of the week: 4, a Thursday.
  SYSTEMTIME utc = {1970, 1, 4, 1, 0, 0, 0, 0}, local;
  // The expected fields come from the system's own conversion, so the test holds in any time zone.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  COleDateTime t(static_cast<__time64_t>(0));
  EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(t.GetYear(), local.wYear);
  EXPECT_EQ(t.GetDay(), local.wDay);
  EXPECT_EQ(t.GetHour(), local.wHour);
  EXPECT_EQ(COleDateTime(static_cast<__time64_t>(-1)).GetStatus(), COleDateTime::invalid);
}

TEST(Time, SecondsSince1970AndFormats) {
  struct Case {
    __time64_t t;
    const wchar_t* format;
    const wchar_t* text;
  };
  // Day 060 is 31 + 29. "%#d" drops leading zeros, and the unknown "%q" is printed unchanged.
  const Case cases[] = {
      {0, L"%Y-%m-%d %H:%M:%S", L"1970-01-01 00:00:00"},
      {0, L"%A, %B %d, %Y - %H:%M:%S", L"Thursday, January 01, 1970 - 00:00:00"},
      {951782400, L"%a %b %#d %j %y", L"Tue Feb 29 060 00"},
      {1797638399, L"%I:%M %p|%x|%X|%%|%q", L"11:59 PM|12/18/26|23:59:59|%|%q"},
  };
  for (const Case& c : cases) EXPECT_STREQ(CTime(c.t).FormatGmt(c.format), c.text) << c.format;

  FILETIME ft = {0xD53E8000, 0x019DB1DE};  // 1970-01-01 00:00:00 UTC
  EXPECT_EQ(CTime(ft).GetTime(), 0);
  FILETIME back = CTime(86400).GetAsFileTime();
  // A FILETIME counts 100-nanosecond steps, so 86400 seconds add 864000000000.
  EXPECT_EQ((static_cast<ULONGLONG>(back.dwHighDateTime) << 32 | back.dwLowDateTime), 116444736000000000ULL + 864000000000ULL);
  EXPECT_EQ((CTime(100) - CTime(40)).GetTotalSeconds(), 60);
}

TEST(TimeSpan, Format) {
  struct Case {
    CTimeSpan span;
    const wchar_t* text;
  };
  // "%D" is the full number of days, while "%H" stays below 24.
  const Case cases[] = {
      {CTimeSpan(0), L"   Duration: 0Days   00:00:00"},
      {CTimeSpan(1, 2, 3, 4), L"   Duration: 1Days   02:03:04"},
      {CTimeSpan(400, 23, 59, 59), L"   Duration: 400Days   23:59:59"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.span.Format(L"   Duration: %DDays   %H:%M:%S"), c.text);
  // The 4 seconds are dropped: 1563 minutes.
  EXPECT_EQ(CTimeSpan(1, 2, 3, 4).GetTotalMinutes(), 24 * 60 + 2 * 60 + 3);
}

}  // namespace
