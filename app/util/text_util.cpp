#include "text_util.h"

#include <cwchar>

int FindNoCase(LPCWSTR text, LPCWSTR pattern) {
  if (!pattern || !*pattern) return 0;
  if (!text) return -1;
  for (int start = 0; text[start]; ++start) {
    int i = 0;
    for (; pattern[i]; ++i) {
      const wchar_t t = text[start + i];
      if (!t) return -1;  // the text ends before the pattern: no later start can match either
      const wchar_t p = pattern[i];
      if (t != p && t - p != 32 && p - t != 32) break;
    }
    if (!pattern[i]) return start;
  }
  return -1;
}

namespace {

// A digit is judged by the low byte of its unit; anything else counts as -1.
int HexDigit(wchar_t unit) {
  const unsigned char c = static_cast<unsigned char>(unit & 0xFF);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CString UrlDecode(LPCWSTR text) {
  CString result;
  if (!text) return result;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p != L'%' || !p[1] || !p[2]) {
      result.AppendChar(*p);
      continue;
    }
    result.AppendChar(static_cast<wchar_t>(16 * HexDigit(p[1]) + HexDigit(p[2])));
    p += 2;
  }
  return result;
}

LPCWSTR FormatWithThousands(__int64 value) {
  // The longest text, for the smallest 64-bit value, has 26 characters.
  static wchar_t buffer[32];
  wchar_t text[32];
  wchar_t* p = text + 31;
  *p = 0;
  unsigned __int64 magnitude = value < 0 ? 0 - static_cast<unsigned __int64>(value)
                                         : static_cast<unsigned __int64>(value);
  int digits = 0;
  do {
    if (digits && digits % 3 == 0) *--p = L',';
    *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude);
  if (value < 0) *--p = L'-';
  wmemcpy(buffer, p, static_cast<size_t>(text + 32 - p));
  return buffer;
}

CString LoadResString(UINT id) {
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

CString HtmlEscape(LPCWSTR text) {
  CString result;
  if (!text) return result;
  for (const wchar_t* p = text; *p; ++p) {
    switch (*p) {
      case L'&': result += L"&amp;"; break;
      case L'<': result += L"&lt;"; break;
      case L'>': result += L"&gt;"; break;
      case L'"': result += L"&quot;"; break;
      default: result.AppendChar(*p); break;
    }
  }
  return result;
}
