/*
 * Takes a format apart once and then builds texts from the pieces, measuring first and writing
 * second. The constructor gathers literal characters back to back in m_literals and records runs
 * and conversions as pieces in format order. Format walks the pieces twice, and both walks must
 * take arguments alike, because the second writes into exactly the room the first one counted.
 * DecimalLength and WriteDecimal form a pair in the same way: the length found by the first tells
 * the second where the last digit goes.
 */
#include "text_format.h"

#include <cwchar>

CTextFormat::CTextFormat(const std::wstring& format) {
  size_t i = 0, n = format.size();
  auto literal = [this](const wchar_t* p, size_t len) {
    if (!len) return;
    // Neighbouring literals become one piece, so "100%%" ends as a single piece of length 4
    // holding "100%".
    if (!m_pieces.empty() && m_pieces.back().kind == kLiteral) {
      m_pieces.back().length += len;
    } else {
      m_pieces.push_back({kLiteral, m_literals.size(), len});
    }
    m_literals.append(p, len);
  };
  while (i < n) {
    size_t next = format.find(L'%', i);
    if (next == std::wstring::npos) next = n;
    literal(format.data() + i, next - i);
    i = next;
    if (i >= n) break;
    const wchar_t* rest = format.data() + i;
    size_t left = n - i;
    if (left >= 2 && rest[1] == L's') {
      m_pieces.push_back({kString, 0, 0});
      i += 2;
    } else if (left >= 2 && rest[1] == L'd') {
      m_pieces.push_back({kInt32, 0, 0});
      i += 2;
    } else if (left >= 5 && wcsncmp(rest, L"%I64d", 5) == 0) {
      m_pieces.push_back({kInt64, 0, 0});
      i += 5;
    } else if (left >= 2 && rest[1] == L'%') {
      literal(L"%", 1);
      i += 2;
    } else {
      // Only the '%' is kept here and the scan goes on behind it, so "%5d" stays as text and uses
      // up no argument.
      literal(rest, 1);
      i += 1;
    }
  }
}

size_t DecimalLength(int64_t nValue) {
  // Negating as unsigned keeps the lowest value defined: its magnitude 9223372036854775808 does
  // not fit int64_t.
  uint64_t magnitude = nValue < 0 ? uint64_t(0) - uint64_t(nValue) : uint64_t(nValue);
  // 64-bit division is a library call on 32-bit x86: compare against powers of ten instead,
  // in 32 bits while the value fits.
  size_t digits = 1;
  if (magnitude <= 0xFFFFFFFFull) {
    for (uint32_t m = uint32_t(magnitude); m >= 10; m /= 10) ++digits;
  } else {
    digits = 10;
    // 12345678901 passes the first bound and stops at the second, giving 11. Ending at 19 digits
    // keeps bound at 10^19, which still fits; another multiplication would overflow.
    for (uint64_t bound = 10000000000ull; digits < 19 && magnitude >= bound; bound *= 10) ++digits;
    if (magnitude >= 10000000000000000000ull) digits = 20;
  }
  return digits + (nValue < 0);
}

void WriteDecimal(int64_t nValue, wchar_t* pOut, size_t nLength) {
  uint64_t magnitude = nValue < 0 ? uint64_t(0) - uint64_t(nValue) : uint64_t(nValue);
  if (nValue < 0) *pOut = L'-';
  // Digits are written backwards from the end, so nLength must be DecimalLength of this value: -45
  // with length 3 puts '5' at 2 and '4' at 1, behind the '-'.
  wchar_t* p = pOut + nLength;
  // Only the top digits of a large value need 64-bit arithmetic.
  while (magnitude > 0xFFFFFFFFull) {
    *--p = wchar_t(L'0' + unsigned(magnitude % 10));
    magnitude /= 10;
  }
  uint32_t m = uint32_t(magnitude);
  // Runs at least once so that 0 is written as "0".
  do {
    *--p = wchar_t(L'0' + m % 10);
    m /= 10;
  } while (m);
}

void CTextFormat::Format(std::wstring* pOut, const Arg* pArgs, size_t nArgs) const {
  // The whole length first, then one resize and each piece copied into place: a string that
  // already has about that length is not filled first.
  auto textOf = [pArgs, nArgs](size_t arg, size_t* pLength) -> const wchar_t* {
    const Arg* a = arg < nArgs ? &pArgs[arg] : nullptr;
    if (!a || !a->pszText) {
      *pLength = 0;
      return L"";
    }
    *pLength = a->nLength != kUnknownLength ? a->nLength : wcslen(a->pszText);
    return a->pszText;
  };
  auto numberOf = [pArgs, nArgs](const Piece& p, size_t arg) -> int64_t {
    int64_t v = arg < nArgs ? pArgs[arg].nValue : 0;
    // "%d" keeps the low 32 bits as a signed number: 4294967295 is written as -1.
    return p.kind == kInt32 ? int64_t(int32_t(v)) : v;
  };
  size_t total = 0, arg = 0;
  for (const Piece& p : m_pieces) {
    size_t len;
    if (p.kind == kLiteral) {
      len = p.length;
    } else if (p.kind == kString) {
      textOf(arg++, &len);
    } else {
      len = DecimalLength(numberOf(p, arg++));
    }
    total += len;
  }
  // Argument texts must not lie in *pOut, since this may move or cut them before they are copied.
  pOut->resize(total);
  wchar_t* out = &(*pOut)[0];
  arg = 0;
  for (const Piece& p : m_pieces) {
    size_t len;
    if (p.kind == kLiteral) {
      len = p.length;
      CopyUnits(out, m_literals.data() + p.start, len);
    } else if (p.kind == kString) {
      const wchar_t* text = textOf(arg++, &len);
      CopyUnits(out, text, len);
    } else {
      int64_t v = numberOf(p, arg++);
      len = DecimalLength(v);
      WriteDecimal(v, out, len);
    }
    out += len;
  }
}
