// A printf-style format taken apart once, for texts built for every event: literal pieces and
// "%s" arguments are copied as they are, numbers ("%d", "%I64d") go through CrtFormatW. Other
// conversions are kept as literal text; the formats are the module's own string table entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTextFormat {
 public:
  struct Arg {
    const wchar_t* pszText;  // for %s (null reads as empty)
    int64_t nValue;          // for %d and %I64d
  };
  static Arg Text(const wchar_t* psz) { return {psz, 0}; }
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
