// CString: a counted, shared-buffer string one pointer in size. Copies share the buffer until
// one of them is changed (copy on write); the reference count is atomic, so copies may be handed
// between threads, but one CString object is not to be changed by two threads at once.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>

namespace appfw_detail {

// Layout of a string buffer: this header, then nAllocLength + 1 characters.
struct StringData {
  volatile LONG nRefs;  // -1: the shared empty buffer, never freed
  // Characters in use, without the terminator.
  int nDataLength;
  // Room for characters, without the terminator, which always has one extra place.
  int nAllocLength;
};

StringData* NilStringData();
StringData* AllocStringData(int nChars, int charSize);
void ReleaseStringData(StringData* p);

// Whatever differs between the two character widths goes through these traits, so CStringT itself
// is written once.
template <typename T>
struct CharTraits;

template <>
struct CharTraits<wchar_t> {
  typedef char OtherChar;
  // Null counts as length 0, which is why the constructors and assignments taking a pointer accept
  // null.
  static int Length(const wchar_t* s) { return s ? static_cast<int>(wcslen(s)) : 0; }
  static int Compare(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b); }
  static int CompareNoCase(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b); }
  static const wchar_t* FindChar(const wchar_t* s, wchar_t c) { return wcschr(s, c); }
  static const wchar_t* FindString(const wchar_t* s, const wchar_t* sub) { return wcsstr(s, sub); }
  static int SpanIncluding(const wchar_t* s, const wchar_t* set) { return static_cast<int>(wcsspn(s, set)); }
  static int SpanExcluding(const wchar_t* s, const wchar_t* set) { return static_cast<int>(wcscspn(s, set)); }
  // Works on a counted buffer, so characters behind an embedded zero are changed too.
  static void Lower(wchar_t* s, int n) { if (n > 0) CharLowerBuffW(s, n); }
  static void Upper(wchar_t* s, int n) { if (n > 0) CharUpperBuffW(s, n); }
  static bool IsSpace(wchar_t c) { return iswspace(c) != 0; }
  // Called with a null buffer and capacity 0 it measures the text; AppendFormatV relies on that.
  static int VFormat(wchar_t* buf, size_t cap, const wchar_t* fmt, va_list args);
  // Length in this width of text given in the other width (ANSI code page).
  static int ConvertLength(const char* s, int n);
  static void Convert(wchar_t* dst, int dstLen, const char* s, int n);
  static int LoadResource(HINSTANCE h, UINT id, const wchar_t** text);
};

template <>
struct CharTraits<char> {
  typedef wchar_t OtherChar;
  static int Length(const char* s) { return s ? static_cast<int>(strlen(s)) : 0; }
  static int Compare(const char* a, const char* b) { return strcmp(a, b); }
  static int CompareNoCase(const char* a, const char* b) { return _stricmp(a, b); }
  static const char* FindChar(const char* s, char c) { return strchr(s, c); }
  static const char* FindString(const char* s, const char* sub) { return strstr(s, sub); }
  static int SpanIncluding(const char* s, const char* set) { return static_cast<int>(strspn(s, set)); }
  static int SpanExcluding(const char* s, const char* set) { return static_cast<int>(strcspn(s, set)); }
  static void Lower(char* s, int n) { if (n > 0) CharLowerBuffA(s, n); }
  static void Upper(char* s, int n) { if (n > 0) CharUpperBuffA(s, n); }
  // Space and the codes 9 to 13. isspace may not be given a negative value, which a char above 127
  // is where char is signed.
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static int VFormat(char* buf, size_t cap, const char* fmt, va_list args);
  static int ConvertLength(const wchar_t* s, int n);
  static void Convert(char* dst, int dstLen, const wchar_t* s, int n);
  static int LoadResource(HINSTANCE h, UINT id, const wchar_t** text);
};

}  // namespace appfw_detail

HINSTANCE AfxGetResourceHandle();

// The only data is a pointer to the text; the header lies directly before it and is reached by
// stepping back one Data. The pointer is never null. Anything that writes must first own an
// unshared buffer through AllocFresh, Reserve or MakeUnique, then set length and terminator
// through ReleaseBufferSetLength.
template <typename T>
class CStringT {
  typedef appfw_detail::CharTraits<T> Traits;
  typedef typename Traits::OtherChar OtherChar;
  typedef appfw_detail::StringData Data;

 public:
  typedef T XCHAR;
  typedef T* PXSTR;
  typedef const T* PCXSTR;

  // Points at the shared empty buffer, so a default string allocates nothing and cannot fail.
  CStringT() : m_pszData(DataChars(appfw_detail::NilStringData())) {}
  CStringT(const CStringT& s) : m_pszData(s.m_pszData) { AddRef(GetData()); }
  // The source is left as a valid empty string, so its destructor has nothing of ours to release.
  CStringT(CStringT&& s) noexcept : m_pszData(s.m_pszData) { s.m_pszData = DataChars(appfw_detail::NilStringData()); }
  // Delegating to the default constructor first gives SetString a valid buffer to release, and
  // lets the destructor run if the allocation throws.
  CStringT(const T* psz) : CStringT() { SetString(psz, Traits::Length(psz)); }
  CStringT(const T* pch, int nLength) : CStringT() { SetString(pch, nLength); }
  CStringT(T ch, int nRepeat = 1) : CStringT() {
    if (nRepeat > 0) {
      T* p = GetBuffer(nRepeat);
      for (int i = 0; i < nRepeat; ++i) p[i] = ch;
      ReleaseBufferSetLength(nRepeat);
    }
  }
  // Text of the other width, converted through the ANSI code page.
  CStringT(const OtherChar* psz) : CStringT() { AssignOther(psz, appfw_detail::CharTraits<OtherChar>::Length(psz)); }
  CStringT(const OtherChar* psz, int nLength) : CStringT() { AssignOther(psz, nLength); }
  explicit CStringT(const CStringT<OtherChar>& s) : CStringT() { AssignOther(s.GetString(), s.GetLength()); }
  ~CStringT() { Release(GetData()); }

  CStringT& operator=(const CStringT& s) {
    // Equal pointers cover both self-assignment and two copies that already share one buffer.
    if (s.m_pszData != m_pszData) {
      Data* old = GetData();
      m_pszData = s.m_pszData;
      AddRef(GetData());
      Release(old);
    }
    return *this;
  }
  CStringT& operator=(CStringT&& s) noexcept {
    if (this != &s) {
      Release(GetData());
      m_pszData = s.m_pszData;
      s.m_pszData = DataChars(appfw_detail::NilStringData());
    }
    return *this;
  }
  CStringT& operator=(const T* psz) { SetString(psz, Traits::Length(psz)); return *this; }
  CStringT& operator=(const OtherChar* psz) { AssignOther(psz, appfw_detail::CharTraits<OtherChar>::Length(psz)); return *this; }
  CStringT& operator=(const CStringT<OtherChar>& s) { AssignOther(s.GetString(), s.GetLength()); return *this; }
  CStringT& operator=(T ch) { SetString(&ch, 1); return *this; }

  int GetLength() const { return GetData()->nDataLength; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty() {
    // Drops the buffer with its capacity; other copies sharing it keep their text.
    Release(GetData());
    m_pszData = DataChars(appfw_detail::NilStringData());
  }
  const T* GetString() const { return m_pszData; }
  operator const T*() const { return m_pszData; }

  // The index is not checked; an index equal to the length reads the terminator.
  T GetAt(int i) const { return m_pszData[i]; }
  T operator[](int i) const { return m_pszData[i]; }
  void SetAt(int i, T ch) {
    if (i < 0 || i >= GetLength()) return;
    // Without this, every copy sharing the buffer would see the new character.
    MakeUnique();
    m_pszData[i] = ch;
  }

  // Buffer access: the caller writes at most nMinBufferLength characters and then calls
  // ReleaseBuffer (the new length is the terminated length unless given).
  T* GetBuffer() { MakeUnique(); return m_pszData; }
  T* GetBuffer(int nMinBufferLength) {
    int len = GetLength();
    // A smaller request is raised to the present length, so asking for a buffer never cuts the
    // text.
    if (nMinBufferLength < len) nMinBufferLength = len;
    Reserve(nMinBufferLength, true);
    return m_pszData;
  }
  T* GetBufferSetLength(int nLength) {
    GetBuffer(nLength);
    // Characters beyond the old text are not initialised; the caller has to fill them.
    ReleaseBufferSetLength(nLength);
    return m_pszData;
  }
  void ReleaseBuffer(int nNewLength = -1) {
    MakeUnique();
    if (nNewLength < 0) {
      // The scan for the terminator stops at the capacity, so a completely filled buffer takes its
      // full length.
      int cap = GetData()->nAllocLength;
      nNewLength = 0;
      while (nNewLength < cap && m_pszData[nNewLength]) ++nNewLength;
    }
    ReleaseBufferSetLength(nNewLength);
  }
  // Sets length and terminator together, which keeps the two in step. The length is clamped to the
  // range from 0 to the capacity; the buffer must already be unshared.
  void ReleaseBufferSetLength(int nNewLength) {
    Data* d = GetData();
    // Every empty string of either width may point here, so this buffer must not be written.
    if (d == appfw_detail::NilStringData()) return;
    if (nNewLength > d->nAllocLength) nNewLength = d->nAllocLength;
    if (nNewLength < 0) nNewLength = 0;
    d->nDataLength = nNewLength;
    m_pszData[nNewLength] = 0;
  }
  void Preallocate(int nLength) { GetBuffer(nLength); ReleaseBufferSetLength(GetLength()); }

  void SetString(const T* pch, int nLength) {
    if (!pch || nLength <= 0) { Empty(); return; }
    // The source may lie inside this string's own buffer: keep that alive while copying.
    CStringT keep;
    // The extra reference stops the Release in AllocFresh from freeing the old buffer, which pch
    // still points into.
    if (Inside(pch)) keep = *this;
    T* p = AllocFresh(nLength);
    memcpy(p, pch, nLength * sizeof(T));
    ReleaseBufferSetLength(nLength);
  }
  void Append(const T* pch, int nLength) {
    if (!pch || nLength <= 0) return;
    int old = GetLength();
    CStringT keep;
    // With this second reference Reserve cannot reuse the buffer and copies to a new one, so pch
    // stays valid in the old one.
    if (Inside(pch)) keep = *this;  // the text comes from this string's own buffer
    Reserve(old + nLength, true);
    memmove(m_pszData + old, pch, nLength * sizeof(T));
    ReleaseBufferSetLength(old + nLength);
  }
  void Append(const T* psz) { Append(psz, Traits::Length(psz)); }
  void Append(const CStringT& s) { Append(s.GetString(), s.GetLength()); }
  void AppendChar(T ch) { Append(&ch, 1); }
  CStringT& operator+=(const CStringT& s) { Append(s); return *this; }
  CStringT& operator+=(const T* psz) { Append(psz); return *this; }
  CStringT& operator+=(T ch) { AppendChar(ch); return *this; }
  CStringT& operator+=(const OtherChar* psz) { Append(CStringT(psz)); return *this; }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }
  friend CStringT operator+(const CStringT& a, const T* b) { CStringT r(a); r.Append(b); return r; }
  friend CStringT operator+(const T* a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }
  friend CStringT operator+(const CStringT& a, T b) { CStringT r(a); r.AppendChar(b); return r; }
  friend CStringT operator+(T a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }

  // Null compares as the empty string. The comparison ends at the first zero character.
  int Compare(const T* psz) const { return Traits::Compare(m_pszData, psz ? psz : EmptyText()); }
  int CompareNoCase(const T* psz) const { return Traits::CompareNoCase(m_pszData, psz ? psz : EmptyText()); }
  // Compares lengths and raw characters, so it looks past embedded zeros: "a\0b" and "a\0c" differ
  // here although Compare returns 0 for them.
  friend bool operator==(const CStringT& a, const CStringT& b) {
    return a.GetLength() == b.GetLength() && memcmp(a.m_pszData, b.m_pszData, a.GetLength() * sizeof(T)) == 0;
  }
  friend bool operator==(const CStringT& a, const T* b) { return a.Compare(b) == 0; }
  friend bool operator==(const T* a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, const T* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const T* a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b) > 0; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b) <= 0; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b) >= 0; }

  // Searches; every result is a character index or -1.
  int Find(T ch, int iStart = 0) const {
    if (iStart < 0 || iStart >= GetLength()) return -1;
    for (int i = iStart; i < GetLength(); ++i)
      if (m_pszData[i] == ch) return i;
    return -1;
  }
  int Find(const T* pszSub, int iStart = 0) const {
    // A start equal to the length is allowed, unlike in the character search, so an empty
    // substring is found at the very end.
    if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
    const T* p = Traits::FindString(m_pszData + iStart, pszSub);
    return p ? static_cast<int>(p - m_pszData) : -1;
  }
  int ReverseFind(T ch) const {
    for (int i = GetLength() - 1; i >= 0; --i)
      if (m_pszData[i] == ch) return i;
    return -1;
  }
  int FindOneOf(const T* pszCharSet) const {
    if (!pszCharSet) return -1;
    for (int i = 0; i < GetLength(); ++i)
      if (Traits::FindChar(pszCharSet, m_pszData[i])) return i;
    return -1;
  }

  CStringT Left(int nCount) const {
    if (nCount < 0) nCount = 0;
    // Returning the whole string shares the buffer instead of copying the text.
    if (nCount >= GetLength()) return *this;
    return CStringT(m_pszData, nCount);
  }
  CStringT Right(int nCount) const {
    if (nCount < 0) nCount = 0;
    if (nCount >= GetLength()) return *this;
    return CStringT(m_pszData + GetLength() - nCount, nCount);
  }
  CStringT Mid(int iFirst) const { return Mid(iFirst, GetLength()); }
  CStringT Mid(int iFirst, int nCount) const {
    if (iFirst < 0) iFirst = 0;
    if (nCount < 0) nCount = 0;
    if (iFirst > GetLength()) iFirst = GetLength();
    // The start is clamped first, so this difference cannot be negative. Mid(3, 10) on "hello"
    // takes 5 - 3 = 2 characters, "lo".
    if (nCount > GetLength() - iFirst) nCount = GetLength() - iFirst;
    if (iFirst == 0 && nCount == GetLength()) return *this;
    return CStringT(m_pszData + iFirst, nCount);
  }
  CStringT SpanIncluding(const T* pszCharSet) const { return Left(Traits::SpanIncluding(m_pszData, pszCharSet)); }
  CStringT SpanExcluding(const T* pszCharSet) const { return Left(Traits::SpanExcluding(m_pszData, pszCharSet)); }
  // Next token after iStart, skipping leading delimiters; iStart becomes -1 at the end.
  CStringT Tokenize(const T* pszTokens, int& iStart) const {
    // With "a,,b" and "," the first call returns "a" and sets iStart to 2, the second skips the
    // empty field, returns "b" and sets 5, and the third returns an empty string and sets -1. So
    // -1 comes only after the last token has been handed out.
    if (iStart < 0 || !pszTokens) { iStart = -1; return CStringT(); }
    int i = iStart;
    while (i < GetLength() && Traits::FindChar(pszTokens, m_pszData[i])) ++i;
    if (i >= GetLength()) { iStart = -1; return CStringT(); }
    int j = i;
    while (j < GetLength() && !Traits::FindChar(pszTokens, m_pszData[j])) ++j;
    iStart = j + 1;
    return CStringT(m_pszData + i, j - i);
  }

  int Replace(T chOld, T chNew) {
    int n = 0;
    for (int i = 0; i < GetLength(); ++i) {
      if (m_pszData[i] == chOld) {
        // Only the first hit unshares the buffer, so a call that finds nothing keeps sharing it.
        if (n++ == 0) MakeUnique();
        m_pszData[i] = chNew;
      }
    }
    return n;
  }
  // Works left to right and does not search replaced text again: "aa" to "b" in "aaa" gives "ba"
  // and returns 1. A null pszNew deletes the matches. The result is built apart, so both arguments
  // may point into this string.
  int Replace(const T* pszOld, const T* pszNew) {
    int nOld = Traits::Length(pszOld);
    if (nOld == 0) return 0;
    int nNew = Traits::Length(pszNew);
    CStringT out;
    int n = 0, from = 0;
    for (;;) {
      int at = Find(pszOld, from);
      if (at < 0) break;
      out.Append(m_pszData + from, at - from);
      out.Append(pszNew, nNew);
      from = at + nOld;
      ++n;
    }
    if (n) {
      out.Append(m_pszData + from, GetLength() - from);
      *this = out;
    }
    return n;
  }
  int Remove(T ch) {
    int n = 0;
    CStringT out;
    for (int i = 0; i < GetLength(); ++i) {
      if (m_pszData[i] == ch) ++n;
      else out.AppendChar(m_pszData[i]);
    }
    if (n) *this = out;
    return n;
  }
  int Insert(int iIndex, const T* psz) {
    if (iIndex < 0) iIndex = 0;
    if (iIndex > GetLength()) iIndex = GetLength();
    // Building a separate string lets psz point into this string's own text. An index outside the
    // text was clamped to its nearer end.
    CStringT out(m_pszData, iIndex);
    out.Append(psz);
    out.Append(m_pszData + iIndex, GetLength() - iIndex);
    *this = out;
    return GetLength();
  }
  int Insert(int iIndex, T ch) { T s[2] = {ch, 0}; return Insert(iIndex, s); }
  int Delete(int iIndex, int nCount = 1) {
    if (iIndex < 0) iIndex = 0;
    if (nCount > 0 && iIndex < GetLength()) {
      // A count reaching past the end deletes up to the end; a start at or past the end deletes
      // nothing.
      if (nCount > GetLength() - iIndex) nCount = GetLength() - iIndex;
      CStringT out(m_pszData, iIndex);
      out.Append(m_pszData + iIndex + nCount, GetLength() - iIndex - nCount);
      *this = out;
    }
    return GetLength();
  }

  CStringT& MakeLower() { MakeUnique(); Traits::Lower(m_pszData, GetLength()); return *this; }
  CStringT& MakeUpper() { MakeUnique(); Traits::Upper(m_pszData, GetLength()); return *this; }
  CStringT& MakeReverse() {
    MakeUnique();
    for (int i = 0, j = GetLength() - 1; i < j; ++i, --j) {
      T t = m_pszData[i];
      m_pszData[i] = m_pszData[j];
      m_pszData[j] = t;
    }
    return *this;
  }

  CStringT& TrimRight() {
    int n = GetLength();
    while (n > 0 && Traits::IsSpace(m_pszData[n - 1])) --n;
    // Truncate does nothing when no character was dropped, so an already trimmed string keeps its
    // shared buffer.
    return Truncate(n);
  }
  CStringT& TrimRight(T ch) {
    int n = GetLength();
    while (n > 0 && m_pszData[n - 1] == ch) --n;
    return Truncate(n);
  }
  CStringT& TrimRight(const T* set) {
    int n = GetLength();
    while (n > 0 && Traits::FindChar(set, m_pszData[n - 1])) --n;
    return Truncate(n);
  }
  CStringT& TrimLeft() {
    int i = 0;
    while (i < GetLength() && Traits::IsSpace(m_pszData[i])) ++i;
    return DropLeft(i);
  }
  CStringT& TrimLeft(T ch) {
    int i = 0;
    while (i < GetLength() && m_pszData[i] == ch) ++i;
    return DropLeft(i);
  }
  CStringT& TrimLeft(const T* set) {
    int i = 0;
    while (i < GetLength() && Traits::FindChar(set, m_pszData[i])) ++i;
    return DropLeft(i);
  }
  // Trimming the right side first leaves DropLeft fewer characters to move.
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& Trim(T ch) { return TrimRight(ch).TrimLeft(ch); }
  CStringT& Trim(const T* set) { return TrimRight(set).TrimLeft(set); }
  // Only shortens: a longer length is ignored and a negative one empties the string.
  CStringT& Truncate(int nNewLength) {
    if (nNewLength < GetLength()) {
      MakeUnique();
      ReleaseBufferSetLength(nNewLength < 0 ? 0 : nNewLength);
    }
    return *this;
  }

  // printf-style, with the Windows C run-time's conventions (see crt_format.h).
  void Format(const T* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
  }
  void FormatV(const T* pszFormat, va_list args) {
    // Formatting into a separate string lets an argument point at this string's own text, which is
    // replaced only afterwards.
    CStringT out;
    out.AppendFormatV(pszFormat, args);
    *this = out;
  }
  void AppendFormat(const T* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
  }
  void AppendFormatV(const T* pszFormat, va_list args) {
    if (!pszFormat) return;
    va_list probe;
    // A va_list is used up by one pass, so the measuring call gets its own copy and the writing
    // call the original.
    va_copy(probe, args);
    int n = Traits::VFormat(nullptr, 0, pszFormat, probe);
    va_end(probe);
    // An empty or failed result appends nothing; through FormatV the string then becomes empty.
    if (n <= 0) return;
    int old = GetLength();
    T* p = GetBuffer(old + n);
    // The n + 1 includes the terminator, for which each buffer has a place beyond its capacity.
    Traits::VFormat(p + old, n + 1, pszFormat, args);
    ReleaseBufferSetLength(old + n);
  }
  // Format whose format text is a string resource.
  void Format(UINT nFormatID, ...) {
    CStringT fmt;
    // A missing resource leaves the format text empty, so the result is an empty string.
    fmt.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(fmt, args);
    va_end(args);
  }

  // The string resource nID of the resource module; FALSE (and an empty string) when missing.
  BOOL LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }
  BOOL LoadString(HINSTANCE hInstance, UINT nID) {
    const wchar_t* text = nullptr;
    int n = Traits::LoadResource(hInstance, nID, &text);
    if (n <= 0) { Empty(); return FALSE; }
    // Resource text is UTF-16 for either width and has no terminator, so its length is passed
    // along.
    AssignFromWide(text, n);
    return TRUE;
  }

  // The definition below covers wchar_t only. The caller owns the returned BSTR and frees it with
  // SysFreeString.
  BSTR AllocSysString() const;
  BSTR SetSysString(BSTR* pbstr) const;

 private:
  T* m_pszData;

  // The upper bound is inclusive to cover the terminator's place in a full buffer.
  bool Inside(const T* p) const { return p >= m_pszData && p <= m_pszData + GetData()->nAllocLength; }
  static const T* EmptyText() { static const T z = 0; return &z; }
  static T* DataChars(Data* d) { return reinterpret_cast<T*>(d + 1); }
  Data* GetData() const { return reinterpret_cast<Data*>(m_pszData) - 1; }
  // The shared empty buffer's negative count is never changed, matching the test in
  // ReleaseStringData.
  static void AddRef(Data* d) { if (d->nRefs >= 0) InterlockedIncrement(&d->nRefs); }
  static void Release(Data* d) { appfw_detail::ReleaseStringData(d); }

  // A fresh unshared buffer for nLength characters; the old contents are dropped.
  T* AllocFresh(int nLength) {
    // Allocates before releasing, so if the allocation throws the string still has its old text.
    Data* nd = appfw_detail::AllocStringData(nLength, sizeof(T));
    Release(GetData());
    m_pszData = DataChars(nd);
    return m_pszData;
  }
  // Makes the buffer unshared with room for nLength characters, keeping the text.
  void Reserve(int nLength, bool grow) {
    Data* d = GetData();
    if (d->nRefs == 1 && d->nAllocLength >= nLength) return;
    int cap = nLength;
    // An unshared buffer at least doubles: with capacity 10, a request for 11 gives 20 and a
    // request for 25 gives 25. This keeps repeated AppendChar calls from copying each time. A
    // shared buffer is copied at the requested size.
    if (grow && d->nRefs == 1 && cap < d->nAllocLength * 2) cap = d->nAllocLength * 2;
    if (cap <= 0) cap = 1;
    Data* nd = appfw_detail::AllocStringData(cap, sizeof(T));
    int keep = d->nDataLength;
    // Copies the terminator as well. nLength must therefore be at least the present length, which
    // each caller sees to.
    memcpy(DataChars(nd), m_pszData, (keep + 1) * sizeof(T));
    nd->nDataLength = keep;
    Release(d);
    m_pszData = DataChars(nd);
  }
  void MakeUnique() {
    Data* d = GetData();
    // The shared empty buffer has count -1 and so is also replaced by a private one.
    if (d->nRefs != 1) Reserve(d->nDataLength, false);
  }
  CStringT& DropLeft(int n) {
    if (n > 0) {
      int len = GetLength() - n;
      MakeUnique();
      // Source and target overlap, hence memmove. Both pointers are read after MakeUnique, which
      // may have moved the text.
      memmove(m_pszData, m_pszData + n, len * sizeof(T));
      ReleaseBufferSetLength(len);
    }
    return *this;
  }
  void AssignOther(const OtherChar* s, int n) {
    if (!s || n <= 0) { Empty(); return; }
    // The length must be asked for first, because it can differ from n: in a double-byte code page
    // one wide character may take two bytes.
    int len = Traits::ConvertLength(s, n);
    if (len <= 0) { Empty(); return; }
    T* p = AllocFresh(len);
    Traits::Convert(p, len, s, n);
    ReleaseBufferSetLength(len);
  }
  void AssignFromWide(const wchar_t* s, int n);
};

// A full specialization is not implicitly inline; without the keyword each source file including
// this header would define it again.
template <>
inline void CStringT<wchar_t>::AssignFromWide(const wchar_t* s, int n) { SetString(s, n); }
template <>
inline void CStringT<char>::AssignFromWide(const wchar_t* s, int n) { AssignOther(s, n); }

// Passing the length keeps embedded zeros in the BSTR.
template <>
inline BSTR CStringT<wchar_t>::AllocSysString() const { return SysAllocStringLen(m_pszData, GetLength()); }
template <>
inline BSTR CStringT<wchar_t>::SetSysString(BSTR* pbstr) const {
  // Replaces the BSTR held in *pbstr and frees the old one, so pbstr must be non-null and hold a
  // valid BSTR.
  SysReAllocStringLen(pbstr, m_pszData, GetLength());
  return *pbstr;
}

typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;
typedef CStringW CString;

// Stops the build if a further data member or a virtual function is added to the class.
static_assert(sizeof(CString) == sizeof(void*), "CString is one pointer in size");
