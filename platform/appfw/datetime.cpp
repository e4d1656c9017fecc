/*
 * Converts between seconds since 1970, file times, calendar fields and day counts, and prints them
 * as text. CTime reaches its fields through FILETIME and the system's time zone functions.
 * COleDateTime holds local fields as a day count and does its own calendar arithmetic through
 * DaysFromCivil in SetDateTime and CivilFromDays in Fields. Both classes print through
 * FormatFields. COleDateTime sums and differences have to pass through Linear and FromLinear,
 * because the stored numbers do not run evenly before day 0.
 */
#include "datetime.h"

#include <cmath>

namespace {

constexpr LONGLONG kFileTimeAt1970 = 116444736000000000LL;  // 100-ns units since 1601
// Shifts between the two day counts: day 0 of COleDateTime is 1899-12-30, and 1970-01-01 is its
// day 25569.
constexpr LONGLONG kDaysFrom1899To1970 = 25569;
constexpr double kMinDate = -657434.0;       // 0100-01-01
// The fraction .99999 is 86399.136 seconds, which rounds to 23:59:59, so a value that passes this
// limit cannot be rounded up into the year 10000 by Fields.
constexpr double kMaxDate = 2958465.99999;  // 9999-12-31 23:59:59

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to get the floor;
  // yoe then stays within 0 to 399.
  LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year: mp 0 is March and mp 10 is
// January, which is why the last line adds a year for months 1 and 2.
void CivilFromDays(LONGLONG z, int& y, int& m, int& d) {
  z += 719468;
  LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a leap year is not
  // counted into the next year.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table unchecked and must be 1 to 12; SetDateTime tests it before calling.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
// Counts from 1, so January 1 gives 1. FormatFields subtracts that 1 again for week numbers.
int DayOfYear(const SYSTEMTIME& st) {
  return static_cast<int>(DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(st.wYear, 1, 1)) + 1;
}

FILETIME FileTimeFromTime(__time64_t t) {
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<ULONGLONG>(t * 10000000LL + kFileTimeAt1970);
  return FILETIME{u.LowPart, u.HighPart};
}

// Fractions of a second are dropped, and the division truncates toward zero, so half a second
// before 1970 gives 0 and not -1.
__time64_t TimeFromFileTime(const FILETIME& ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return (static_cast<LONGLONG>(u.QuadPart) - kFileTimeAt1970) / 10000000LL;
}

// The null first argument selects the time zone currently set in the system.
bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) { return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != 0; }

const wchar_t* const kDayNames[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonthNames[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                      L"July",    L"August",   L"September", L"October", L"November", L"December"};

// The width is a minimum: 5 with width 2 gives "05", or "5" without leading zeros, while longer
// numbers are not cut.
void AppendNumber(CString& out, int value, int width, bool noLeadingZeros) {
  if (noLeadingZeros) out.AppendFormat(L"%d", value);
  else out.AppendFormat(L"%0*d", width, value);
}

// strftime in the C locale over calendar fields.
CString FormatFields(const SYSTEMTIME& st, LPCWSTR fmt) {
  // The month (1 to 12) and weekday (0 to 6) of st index the name tables directly, so the caller
  // has to supply filled-in fields.
  CString out;
  if (!fmt) return out;
  int yday = DayOfYear(st);
  for (const wchar_t* p = fmt; *p; ++p) {
    if (*p != L'%') {
      out.AppendChar(*p);
      continue;
    }
    ++p;
    bool hash = false;
    if (*p == L'#') {
      hash = true;
      ++p;
    }
    // A format that ends in "%" or "%#" stops here, and the unfinished conversion is left out of
    // the text.
    if (!*p) break;
    // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
    int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    switch (*p) {
      case L'a': out.Append(CString(kDayNames[st.wDayOfWeek], 3)); break;
      case L'A': out.Append(kDayNames[st.wDayOfWeek]); break;
      case L'b': out.Append(CString(kMonthNames[st.wMonth - 1], 3)); break;
      case L'B': out.Append(kMonthNames[st.wMonth - 1]); break;
      case L'c': out.Append(FormatFields(st, L"%m/%d/%y %H:%M:%S")); break;
      case L'd': AppendNumber(out, st.wDay, 2, hash); break;
      case L'H': AppendNumber(out, st.wHour, 2, hash); break;
      case L'I': AppendNumber(out, hour12, 2, hash); break;
      case L'j': AppendNumber(out, yday, 3, hash); break;
      case L'm': AppendNumber(out, st.wMonth, 2, hash); break;
      case L'M': AppendNumber(out, st.wMinute, 2, hash); break;
      case L'p': out.Append(st.wHour < 12 ? L"AM" : L"PM"); break;
      case L'S': AppendNumber(out, st.wSecond, 2, hash); break;
      // Weeks start on Sunday, and days before the first Sunday are week 0. If January 1 is a
      // Sunday this is (0 + 7 - 0) / 7 = 1; if it is a Saturday, (0 + 7 - 6) / 7 = 0.
      case L'U': AppendNumber(out, (yday - 1 + 7 - st.wDayOfWeek) / 7, 2, hash); break;
      // The same count with weeks starting on Monday: (wDayOfWeek + 6) % 7 renumbers the days so
      // that Monday is 0 and Sunday 6.
      case L'W': AppendNumber(out, (yday - 1 + 7 - (st.wDayOfWeek + 6) % 7) / 7, 2, hash); break;
      case L'w': AppendNumber(out, st.wDayOfWeek, 1, hash); break;
      case L'x': out.Append(FormatFields(st, L"%m/%d/%y")); break;
      case L'X': out.Append(FormatFields(st, L"%H:%M:%S")); break;
      case L'y': AppendNumber(out, st.wYear % 100, 2, hash); break;
      case L'Y': AppendNumber(out, st.wYear, 4, hash); break;
      case L'%': out.AppendChar(L'%'); break;
      default:  // not a conversion: kept as written
        out.AppendChar(L'%');
        out.AppendChar(*p);
        break;
    }
  }
  return out;
}

}  // namespace

// ---- CTimeSpan ----

CString CTimeSpan::Format(LPCWSTR pFormat) const {
  // The parts come from one number of seconds: 93784 with "%D %H:%M:%S" gives "1 02:03:04". Hours,
  // minutes and seconds are remainders, so a format without %D does not show the whole days.
  CString out;
  if (!pFormat) return out;
  for (const wchar_t* p = pFormat; *p; ++p) {
    // A percent sign at the very end has no letter after it and is copied as text; this test also
    // keeps the switch from reading the terminator as a conversion.
    if (*p != L'%' || !p[1]) {
      out.AppendChar(*p);
      continue;
    }
    switch (*++p) {
      case L'D': out.AppendFormat(L"%I64d", GetDays()); break;
      case L'H': out.AppendFormat(L"%02ld", GetHours()); break;
      case L'M': out.AppendFormat(L"%02ld", GetMinutes()); break;
      case L'S': out.AppendFormat(L"%02ld", GetSeconds()); break;
      case L'%': out.AppendChar(L'%'); break;
      default:
        out.AppendChar(L'%');
        out.AppendChar(*p);
        break;
    }
  }
  return out;
}

// ---- CTime ----

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int) {
  // The third field is the day of the week, which the conversion to UTC does not need, so it is
  // left 0.
  SYSTEMTIME local = {static_cast<WORD>(nYear), static_cast<WORD>(nMonth), 0, static_cast<WORD>(nDay),
                      static_cast<WORD>(nHour), static_cast<WORD>(nMin), static_cast<WORD>(nSec), 0};
  *this = CTime(local);
}

CTime::CTime(const SYSTEMTIME& st, int) {
  SYSTEMTIME utc;
  FILETIME ft;
  // If either conversion fails, for example for month 13, m_time keeps its initial 0, which is
  // 1970-01-01 00:00 UTC.
  if (TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc) && SystemTimeToFileTime(&utc, &ft)) m_time = TimeFromFileTime(ft);
}

CTime::CTime(const FILETIME& ft, int) : m_time(TimeFromFileTime(ft)) {}

CTime CTime::GetCurrentTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return CTime(ft);
}

BOOL CTime::IsValidFILETIME(const FILETIME& ft) {
  SYSTEMTIME st;
  // The second test refuses file times a whole second or more before 1970, which would be negative
  // as a CTime.
  return FileTimeToSystemTime(&ft, &st) && TimeFromFileTime(ft) >= 0;
}

SYSTEMTIME CTime::Local() const {
  SYSTEMTIME utc = {}, local = {};
  FILETIME ft = FileTimeFromTime(m_time);
  // If only the step to local time fails, the UTC fields are returned instead.
  if (!FileTimeToSystemTime(&ft, &utc) || !UtcToLocal(utc, local)) return utc;
  return local;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  st = Local();
  return TRUE;
}

FILETIME CTime::GetAsFileTime() const { return FileTimeFromTime(m_time); }

CString CTime::Format(LPCWSTR pFormat) const { return FormatFields(Local(), pFormat); }

CString CTime::FormatGmt(LPCWSTR pFormat) const {
  SYSTEMTIME utc = {};
  FILETIME ft = FileTimeFromTime(m_time);
  FileTimeToSystemTime(&ft, &utc);
  return FormatFields(utc, pFormat);
}

// ---- COleDateTimeSpan ----

static LONGLONG SpanSeconds(double span) { return llround(span * 86400.0); }
LONG COleDateTimeSpan::GetHours() const { return static_cast<LONG>(SpanSeconds(m_span) / 3600 % 24); }
LONG COleDateTimeSpan::GetMinutes() const { return static_cast<LONG>(SpanSeconds(m_span) / 60 % 60); }
LONG COleDateTimeSpan::GetSeconds() const { return static_cast<LONG>(SpanSeconds(m_span) % 60); }

// ---- COleDateTime ----

double COleDateTime::Linear(DATE dt) {
  // Stored -1.25 means day -1 plus a quarter day: whole is -1, the rest is -0.25, and the result
  // is -0.75. Comparing stored values directly would put 06:00 after 12:00 on such a day.
  if (dt >= 0) return dt;
  double whole = std::trunc(dt);
  return whole - (dt - whole);
}

DATE COleDateTime::FromLinear(double d) {
  if (d >= 0) return d;
  // Uses floor so that the time of day is not negative: -0.75 splits into day -1 and 0.25, and is
  // stored as -1.25.
  double whole = std::floor(d);
  return whole - (d - whole);
}

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return COleDateTime(st);
}

COleDateTime& COleDateTime::operator=(__time64_t timeSrc) {
  SYSTEMTIME utc, local;
  FILETIME ft = FileTimeFromTime(timeSrc);
  // Seconds before 1970 are refused, although the conversion itself could handle them; the object
  // becomes invalid with value 0.
  if (timeSrc < 0 || !FileTimeToSystemTime(&ft, &utc) || !UtcToLocal(utc, local)) {
    m_dt = 0;
    m_status = invalid;
    return *this;
  }
  return *this = local;
}

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& st) {
  // Milliseconds and the weekday are not taken over. Fields out of range leave the object invalid,
  // which is the only sign of failure here.
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return *this;
}

COleDateTime& COleDateTime::operator=(const FILETIME& ft) {
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc) || !UtcToLocal(utc, local)) {
    m_dt = 0;
    m_status = invalid;
    return *this;
  }
  return *this = local;
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
  // The order matters: the year and month are checked before DaysInMonth uses them.
  if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DaysInMonth(nYear, nMonth) ||
      nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 || nSec > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  double days = static_cast<double>(DaysFromCivil(nYear, nMonth, nDay) + kDaysFrom1899To1970);
  double frac = (nHour * 3600 + nMin * 60 + nSec) / 86400.0;
  // Adds day and time on the straight line and converts afterwards: 1899-12-29 06:00 is -1 + 0.25
  // = -0.75, stored as -1.25.
  m_dt = FromLinear(days + frac);
  m_status = valid;
  return 0;
}

BOOL COleDateTime::Fields(SYSTEMTIME& st) const {
  if (m_status != valid || !(m_dt >= kMinDate && m_dt <= kMaxDate)) return FALSE;  // NaN fails too
  double lin = Linear(m_dt);
  // Floor on the linear value gives the calendar day and leaves a non-negative time of day, also
  // before 1899-12-30.
  LONGLONG days = static_cast<LONGLONG>(std::floor(lin));
  LONGLONG secs = llround((lin - static_cast<double>(days)) * 86400.0);
  // Rounding can reach a full day: 23:59:59.6 becomes 86400 seconds, which has to be 00:00:00 of
  // the next day.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  int y, m, d;
  LONGLONG unixDays = days - kDaysFrom1899To1970;
  CivilFromDays(unixDays, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // The remainder lies between -6 and 6; adding 11, which is Thursday's 4 plus 7, keeps the sum
  // positive. Day 0 gives 4 and day -1 gives 3, a Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(secs / 3600);
  st.wMinute = static_cast<WORD>(secs / 60 % 60);
  st.wSecond = static_cast<WORD>(secs % 60);
  st.wMilliseconds = 0;
  return TRUE;
}

int COleDateTime::GetYear() const { SYSTEMTIME st; return Fields(st) ? st.wYear : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMonth() const { SYSTEMTIME st; return Fields(st) ? st.wMonth : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetDay() const { SYSTEMTIME st; return Fields(st) ? st.wDay : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetHour() const { SYSTEMTIME st; return Fields(st) ? st.wHour : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMinute() const { SYSTEMTIME st; return Fields(st) ? st.wMinute : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetSecond() const { SYSTEMTIME st; return Fields(st) ? st.wSecond : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetDayOfWeek() const { SYSTEMTIME st; return Fields(st) ? st.wDayOfWeek + 1 : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetDayOfYear() const { SYSTEMTIME st; return Fields(st) ? DayOfYear(st) : AFX_OLE_DATETIME_ERROR; }
BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const { return Fields(st); }

CString COleDateTime::Format(LPCWSTR lpszFormat) const {
  // A null date prints as an empty text, unlike an invalid or out-of-range one.
  if (m_status == null) return CString();
  SYSTEMTIME st;
  if (!Fields(st)) return CString(L"Invalid DateTime");
  return FormatFields(st, lpszFormat);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  COleDateTime r;
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
    r.m_status = invalid;
    return r;
  }
  // Adding on the straight line lets a sum cross day 0: -1.25 plus one day is -0.75 + 1 = 0.25,
  // 1899-12-30 06:00. The range is not checked here; Fields refuses a result outside it later.
  r.m_dt = FromLinear(Linear(m_dt) + span.m_span);
  return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
  COleDateTimeSpan negated(-span.m_span);
  // The constructor marks the new span valid, so the status has to be copied for operator+ to
  // notice an invalid span.
  negated.m_status = span.m_status;
  return *this + negated;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
  COleDateTimeSpan r(Linear(m_dt) - Linear(date.m_dt));
  // The difference is computed in any case, so callers must look at the status before using it; a
  // null date also makes it invalid.
  if (m_status != valid || date.m_status != valid) r.m_status = COleDateTimeSpan::invalid;
  return r;
}
