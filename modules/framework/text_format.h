// A printf-style format taken apart once, for texts built for every event: literal pieces and
// "%s" arguments are copied as they are, numbers ("%d", "%I64d") are written as the run-time's
// formatter writes them. Other conversions are kept as literal text; the formats are the
// module's own string table entries.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTextFormat {
 public:
  static constexpr size_t kUnknownLength = size_t(-1);
  struct Arg {
    const wchar_t* pszText;  // for %s (null reads as empty)
    int64_t nValue;          // for %d and %I64d
    size_t nLength = kUnknownLength;  // units of pszText when the caller knows them
  };
  static Arg Text(const wchar_t* psz) { return {psz, 0}; }
  static Arg Text(const std::wstring& text) { return {text.c_str(), 0, text.size()}; }
  static Arg Number(int64_t n) { return {nullptr, n}; }

  CTextFormat() = default;
  explicit CTextFormat(const std::wstring& format);

  // Replaces *pOut; arguments are used in the order of the conversions, missing ones as empty.
  void Format(std::wstring* pOut, const Arg* pArgs, size_t nArgs) const;

 private:
  enum Kind : uint8_t { kLiteral, kString, kInt32, kInt64 };
  struct Piece {
    Kind kind;
    size_t start, length;  // of the literal within m_literals
  };
  std::wstring m_literals;
  std::vector<Piece> m_pieces;
};

// Decimal text of a value as "%I64d" writes it (a '-' and the digits, nothing else): its length,
// and the text written into pOut, which has room for that length. At most 20 units.
size_t DecimalLength(int64_t nValue);
void WriteDecimal(int64_t nValue, wchar_t* pOut, size_t nLength);

// Copies nUnits UTF-16 units between texts that do not overlap, at any alignment. Texts of an
// event are short: whole 16-byte blocks and a few small moves cost less than a run-time call.
inline void CopyUnits(void* pDst, const void* pSrc, size_t nUnits) {
  const char* src = static_cast<const char*>(pSrc);
  char* dst = static_cast<char*>(pDst);
  size_t bytes = 2 * nUnits;
  for (; bytes >= 16; bytes -= 16, src += 16, dst += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  }
  if (bytes & 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
    src += 8;
    dst += 8;
  }
  if (bytes & 4) {
    uint32_t v;
    __builtin_memcpy(&v, src, 4);
    __builtin_memcpy(dst, &v, 4);
    src += 4;
    dst += 4;
  }
  if (bytes & 2) {
    uint16_t v;
    __builtin_memcpy(&v, src, 2);
    __builtin_memcpy(dst, &v, 2);
  }
}

// How many of the first nUnits UTF-16 units of driver data come before a zero unit.
inline size_t UnitsBeforeZero(const uint8_t* p, size_t nUnits) {
  size_t n = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; n + 8 <= nUnits; n += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * n));
    unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)));
    if (zeros) return n + unsigned(__builtin_ctz(zeros)) / 2;
  }
  while (n < nUnits && (p[2 * n] | p[2 * n + 1])) ++n;
  return n;
}
