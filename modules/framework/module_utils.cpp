/*
 * Text, byte and path helpers for the modules: searching, number parsing, escaping, character-set
 * conversion and a few system queries. HexDigitValue and HexCharacter are the two directions of
 * one hex digit, and the hex, quoted-printable and percent routines are built on them. Some
 * parsers refuse bad input, while others stop at the first odd character and keep what they have
 * read, so a caller must know which rule applies.
 */
#include "module_utils.h"

#include <cstring>

#include "crt_format.h"

// Compares in place at every start. When the text runs out in the middle of a match, no later
// start can fit either, so the search ends there. An empty pattern matches at the start, even in
// an empty text.
const wchar_t* FindNoCase(const wchar_t* pszText, const wchar_t* pszPattern) {
  if (!pszText || !pszPattern) return nullptr;
  if (!*pszPattern) return pszText;
  for (const wchar_t* start = pszText; *start; ++start) {
    const wchar_t* t = start;
    const wchar_t* p = pszPattern;
    while (*t && *p) {
      unsigned a = *t, b = *p;
      if (a != b && a + 32 != b && b + 32 != a) break;
      ++t;
      ++p;
    }
    if (!*p) return start;
    if (!*t) return nullptr;
  }
  return nullptr;
}

int HexDigitValue(wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') return ch - L'0';
  if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
  if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
  return -1;
}

int DigitsToNumber(const wchar_t* pszDigits, size_t nCount) {
  if (!pszDigits || nCount < 1 || nCount > 3) return 0;
  int value = 0;
  for (size_t i = 0; i < nCount; ++i) value = value * 10 + (pszDigits[i] - L'0');
  return value;
}

// Digits give 0 to 9 and letters of either case 10 to 35, so 'z' gives 35. The punctuation between
// them and anything outside the table give 0.
int CharValue(wchar_t ch) {
  // Table from '0' to '{'.
  static const struct Table {
    int8_t v['{' - '0' + 1];
    Table() {
      for (int c = '0'; c <= '{'; ++c) {
        int x = 0;
        if (c >= '0' && c <= '9') x = c - '0';
        else if (c >= 'A' && c <= 'Z') x = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z') x = c - 'a' + 10;
        v[c - '0'] = int8_t(x);
      }
    }
  } kTable;
  if (ch < L'0' || ch > L'{') return 0;
  return kTable.v[ch - L'0'];
}

char HexCharacter(unsigned nValue) { return "0123456789ABCDEF"[nValue & 15]; }

// Tells how far the search window may move, given the byte just behind it. For "abc" that is 3 for
// 'a', 2 for 'b', 1 for 'c' and 4 for others. A repeated byte keeps its last, smallest shift, so
// that no match is skipped.
void FillShiftTable(const uint8_t* pPattern, size_t nPattern, size_t table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = nPattern + 1;
  for (size_t i = 0; i < nPattern; ++i) table[pPattern[i]] = nPattern - i;
}

ptrdiff_t FindBytes(const uint8_t* pBuffer, size_t nBuffer, const uint8_t* pPattern, size_t nPattern) {
  if (nPattern == 0) return 0;
  if (nPattern > nBuffer) return -1;
  size_t table[256];
  FillShiftTable(pPattern, nPattern, table);
  size_t pos = 0;
  while (pos + nPattern <= nBuffer) {
    if (memcmp(pBuffer + pos, pPattern, nPattern) == 0) return ptrdiff_t(pos);
    // The byte just after the window decides the shift.
    if (pos + nPattern >= nBuffer) break;
    // In "xxxabc" the byte after the first window of "abc" is 'a', so the window moves by 3 and
    // matches there.
    pos += table[pBuffer[pos + nPattern]];
  }
  return -1;
}

std::string QuotedPrintableEncode(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < '!' || c > '~' || c == '=') {
      out += '=';
      out += HexCharacter(c >> 4);
      out += HexCharacter(c);
    } else {
      out += char(c);
    }
  }
  return out;
}

// An '=' that starts neither an escape nor a soft break is kept as it is. The returned count
// leaves out the zero byte added at the end.
size_t QuotedPrintableDecode(const std::string& text, std::string* pOut) {
  pOut->clear();
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '=') {
      if (i + 2 < n && text[i + 1] == '\r' && text[i + 2] == '\n') {
        i += 2;  // soft line break
        continue;
      }
      int hi = i + 1 < n ? HexDigitValue(wchar_t(uint8_t(text[i + 1]))) : -1;
      int lo = i + 2 < n ? HexDigitValue(wchar_t(uint8_t(text[i + 2]))) : -1;
      if (hi >= 0 && lo >= 0) {
        *pOut += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    *pOut += text[i];
  }
  size_t count = pOut->size();
  pOut->push_back('\0');
  return count;
}

std::string Utf8Encode(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    unsigned c = w;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& bytes) {
  std::string out;
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = uint8_t(bytes[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    // A byte that starts no whole two- or three-byte sequence is dropped alone, and the scan goes
    // on with the next byte.
    bool whole = len && i + len <= n;
    for (size_t k = 1; whole && k < len; ++k) whole = (uint8_t(bytes[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      ++i;
      continue;
    }
    wchar_t w = len == 2 ? wchar_t(((c & 0x1F) << 6) | (uint8_t(bytes[i + 1]) & 0x3F))
                         : wchar_t(((c & 0x0F) << 12) | ((uint8_t(bytes[i + 1]) & 0x3F) << 6) |
                                   (uint8_t(bytes[i + 2]) & 0x3F));
    char ansi[8];
    int m = WideCharToMultiByte(CP_ACP, 0, &w, 1, ansi, sizeof ansi, nullptr, nullptr);
    if (m > 0) out.append(ansi, size_t(m));
    i += len;
  }
  return out;
}

// "C:\a\b.txt" and "c.dat" give "C:\a\c.dat"; a path without a backslash gives the name alone.
// pOut is untouched when the result and its zero would not fit in MAX_PATH.
bool PathSibling(const wchar_t* pszPath, const wchar_t* pszName, std::wstring* pOut) {
  std::wstring path = pszPath ? pszPath : L"";
  size_t slash = path.rfind(L'\\');
  std::wstring result = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  result += pszName ? pszName : L"";
  if (result.size() >= MAX_PATH) return false;
  *pOut = result;
  return true;
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A full buffer means the path was cut off, so it is treated like a failure.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  return std::wstring(path, n);
}

void RequireNtPlatform() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  BOOL ok = GetVersionExW(&info);
#pragma GCC diagnostic pop
  // When the version cannot be had, the program goes on.
  if (ok && info.dwPlatformId != VER_PLATFORM_WIN32_NT) ExitProcess(1);
}

// Reads pairs until one is not hex, the text ends or nMax bytes are written; an odd last digit is
// ignored. "1F2" gives the one byte 0x1F.
size_t HexTextToBytes(const char* pszText, uint8_t* pOut, size_t nMax) {
  size_t n = 0;
  if (!pszText) return 0;
  while (n < nMax && pszText[0] && pszText[1]) {
    int hi = HexDigitValue(wchar_t(uint8_t(pszText[0])));
    int lo = HexDigitValue(wchar_t(uint8_t(pszText[1])));
    if (hi < 0 || lo < 0) break;
    pOut[n++] = uint8_t(hi * 16 + lo);
    pszText += 2;
  }
  return n;
}

std::string BytesToHexText(const uint8_t* pBytes, size_t nCount) {
  std::string out;
  for (size_t i = 0; i < nCount; ++i) {
    out += HexCharacter(pBytes[i] >> 4);
    out += HexCharacter(pBytes[i]);
  }
  return out;
}

// Reads from the end, so bit 0 comes first, and a 'b' ends the digits: "0b101" gives 5. The 64-bit
// result keeps -1 apart from 0xFFFFFFFF.
int64_t BinaryTextToNumber(const char* pszText) {
  if (!pszText) return -1;
  size_t len = strlen(pszText);
  uint32_t value = 0;
  unsigned bit = 0;
  for (size_t i = len; i > 0; --i) {
    char c = pszText[i - 1];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == 'b') break;
    if (c != '0' && c != '1') return -1;
    if (bit >= 32) return -1;
    if (c == '1') value |= 1u << bit;
    ++bit;
  }
  return value;
}

// Works back from the end until a character is not hex or eight digits are taken: "0x1F" stops at
// the 'x' and gives 31.
uint32_t HexTextToNumber(const char* pszText) {
  if (!pszText) return 0;
  size_t len = strlen(pszText);
  uint32_t value = 0;
  unsigned shift = 0;
  for (size_t i = len; i > 0 && shift < 32; --i) {
    int d = HexDigitValue(wchar_t(uint8_t(pszText[i - 1])));
    if (d < 0) break;
    value |= uint32_t(d) << shift;
    shift += 4;
  }
  return value;
}

namespace {
bool KeptUnescaped(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '.';
}
}  // namespace

std::string PercentEncode(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (KeptUnescaped(c)) {
      out += char(c);
    } else {
      out += '%';
      out += HexCharacter(c >> 4);
      out += HexCharacter(c);
    }
  }
  return out;
}

// The escapes stand for UTF-8 bytes, so one unit can take several: 0xE9 becomes "%C3%A9". The
// result is plain ASCII, which widens unchanged.
std::wstring PercentEncode(const std::wstring& text) {
  std::string encoded = PercentEncode(Utf8Encode(text));
  return std::wstring(encoded.begin(), encoded.end());
}

// A '%' without two hex digits after it fails the whole text, and pOut is then left as it was.
HRESULT PercentDecode(const std::string& text, std::string* pOut) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    int hi = i + 1 < text.size() ? HexDigitValue(wchar_t(uint8_t(text[i + 1]))) : -1;
    int lo = i + 2 < text.size() ? HexDigitValue(wchar_t(uint8_t(text[i + 2]))) : -1;
    if (hi < 0 || lo < 0) return E_INVALIDARG;
    out += char(hi * 16 + lo);
    i += 2;
  }
  *pOut = out;
  return S_OK;
}

HRESULT PercentDecode(const std::wstring& text, std::wstring* pOut) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      out += text[i];
      continue;
    }
    int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return E_INVALIDARG;
    out += wchar_t(hi * 16 + lo);
    i += 2;
  }
  *pOut = out;
  return S_OK;
}

bool Ipv4TextToNumber(const char* pszText, uint32_t* pValue) {
  if (!pszText || strlen(pszText) > 20) return false;
  uint32_t value = 0;
  const char* p = pszText;
  for (int part = 0; part < 4; ++part) {
    if (part && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    unsigned n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + unsigned(*p++ - '0');
      if (++digits > 3) return false;
    }
    if (n > 255) return false;
    value = (value << 8) | n;
  }
  if (*p) return false;
  *pValue = value;
  return true;
}

std::wstring ClassIdToName(REFCLSID clsid) {
  wchar_t text[40];
  // Eight, four, four and sixteen digits make 32 units, so the text and its zero fit in 40.
  CrtFormatW(text, 40, L"%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", (unsigned long)clsid.Data1,
             unsigned(clsid.Data2), unsigned(clsid.Data3), unsigned(clsid.Data4[0]), unsigned(clsid.Data4[1]),
             unsigned(clsid.Data4[2]), unsigned(clsid.Data4[3]), unsigned(clsid.Data4[4]), unsigned(clsid.Data4[5]),
             unsigned(clsid.Data4[6]), unsigned(clsid.Data4[7]));
  return std::wstring(text + 1);
}
