/*
 * Expands printf-style format strings into char or wchar_t text through one set of templates.
 * Format walks the format string, gathers a directive's flags, width, precision and size into a
 * Directive, fetches the matching argument and passes both to PutInteger, PutAny or PutFloat,
 * which write through a Sink. The Sink keeps counting after the buffer is full, so a single pass
 * both fills a fixed buffer and measures the whole output. FormatString relies on that count to
 * learn whether its stack buffer was enough. The exported functions choose the character type and
 * manage the va_list.
 */
#include "crt_format.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Writes into a bounded buffer and counts everything, written or not.
template <typename Ch>
struct Sink {
  Ch* buf;
  // Capacity in characters, the terminator included.
  size_t cap;
  // Length of the whole output so far; it may grow past cap, so it is no index into buf without a
  // check.
  size_t len = 0;

  void Put(Ch c) {
    // One slot stays free for the terminator: with cap 4, characters land at 0, 1 and 2. Adding to
    // len instead of subtracting from cap keeps cap 0 from wrapping round.
    if (len + 1 < cap) buf[len] = c;
    ++len;
  }
  // A count of zero or less puts nothing.
  void Repeat(Ch c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  void Finish() {
    if (cap == 0) return;
    // Cut output is terminated in the last slot: cap 4 and len 10 put the zero at index 3. With
    // cap 0 the buffer is not touched at all.
    buf[len < cap ? len : cap - 1] = Ch(0);
  }
};

struct Directive {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: an integer zero at precision 0 prints
  // no digits, and a float without precision gets six decimals.
  int precision = -1;
  enum Size { kDefault, kShort, kLong, kLongLong, kInt64, kInt32, kSizeT } size = kDefault;
};

// Lays a field out as spaces, prefix, zeros, body, spaces. The zeros go between prefix and body so
// that a sign or "0x" stays in front of them. They count towards the total, so a field already
// filled to its width with zeros gets no spaces.
template <typename Ch>
void PadAndPut(Sink<Ch>& out, const Directive& directive, const Ch* prefix, size_t prefixLen, const Ch* body,
               size_t bodyLen, int zeros) {
  int total = int(prefixLen + bodyLen) + zeros;
  int pad = directive.width > total ? directive.width - total : 0;
  if (!directive.left) out.Repeat(Ch(' '), pad);
  for (size_t i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
  out.Repeat(Ch('0'), zeros);
  for (size_t i = 0; i < bodyLen; ++i) out.Put(body[i]);
  if (directive.left) out.Repeat(Ch(' '), pad);
}

template <typename Ch>
void PutInteger(Sink<Ch>& out, const Directive& directive, uint64_t magnitude, bool negative, unsigned base,
                bool upper, bool isSigned) {
  // A 64-bit value needs at most 22 digits, in octal. Zeros asked for by the precision are passed
  // on as a count and take no room here.
  Ch digits[72];
  size_t n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  if (base == 10) {
    // 64-bit division is a library call on 32-bit x86: only the top digits of a large value
    // take it, the rest go through 32-bit arithmetic.
    while (magnitude > 0xFFFFFFFFull) {
      digits[n++] = Ch('0' + unsigned(magnitude % 10));
      magnitude /= 10;
    }
    // A value of zero leaves the loop at once with n still 0, which the precision check below
    // depends on.
    for (uint32_t m = uint32_t(magnitude); m; m /= 10) digits[n++] = Ch('0' + m % 10);
  } else {
    // Any base other than 10 and 16 is taken as octal here; the mask base - 1 picks the low 4 or 3
    // bits.
    const unsigned shift = base == 16 ? 4 : 3;
    for (; magnitude; magnitude >>= shift) digits[n++] = Ch(set[unsigned(magnitude) & (base - 1)]);
  }
  // Precision 0 with value 0 prints no digits at all, as the run-time does.
  if (n == 0 && directive.precision != 0) digits[n++] = Ch('0');
  // The digits came out lowest first, so they are turned round.
  for (size_t i = 0; i < n / 2; ++i) {
    Ch t = digits[i];
    digits[i] = digits[n - 1 - i];
    digits[n - 1 - i] = t;
  }
  Ch prefix[2];
  size_t prefixLen = 0;
  if (isSigned) {
    // A minus wins over the plus flag, and plus wins over space.
    if (negative) prefix[prefixLen++] = Ch('-');
    else if (directive.plus) prefix[prefixLen++] = Ch('+');
    else if (directive.space) prefix[prefixLen++] = Ch(' ');
  } else if (directive.alt && n > 0 && !(n == 1 && digits[0] == Ch('0'))) {
    // The condition above leaves a zero value without a prefix, so "%#x" of 0 prints "0" and octal
    // zero is not doubled.
    if (base == 16) {
      prefix[prefixLen++] = Ch('0');
      prefix[prefixLen++] = Ch(upper ? 'X' : 'x');
    } else if (base == 8) {
      prefix[prefixLen++] = Ch('0');
    }
  }
  int zeros = 0;
  // "%.5d" of -42 has two digits and gets three zeros: "-00042". A given precision also switches
  // the zero flag off, as does left alignment.
  if (directive.precision > int(n)) {
    zeros = directive.precision - int(n);
  } else if (directive.zero && !directive.left && directive.precision < 0) {
    // The sign takes part of the width: "%06d" of -42 uses 3 places and gets 3 zeros, "-00042".
    int used = int(prefixLen + n);
    if (directive.width > used) zeros = directive.width - used;
  }
  PadAndPut(out, directive, prefix, prefixLen, digits, n, zeros);
}

// Same width: copied as is.
template <typename Ch>
void PutSameWidth(Sink<Ch>& out, const Directive& directive, const Ch* s, size_t len) {
  // The precision is an upper limit: "%.3s" of "abcdef" prints "abc".
  if (directive.precision >= 0 && size_t(directive.precision) < len) len = size_t(directive.precision);
  int pad = directive.width > int(len) ? directive.width - int(len) : 0;
  // The zero flag pads strings too, "%05s" of "ab" giving "000ab", but on the right the padding is
  // spaces.
  if (!directive.left) out.Repeat(Ch(directive.zero ? '0' : ' '), pad);
  for (size_t i = 0; i < len; ++i) out.Put(s[i]);
  if (directive.left) out.Repeat(Ch(' '), pad);
}

void PutAny(Sink<wchar_t>& out, const Directive& directive, const wchar_t* s) {
  if (!s) s = L"(null)";
  PutSameWidth(out, directive, s, wcslen(s));
}

void PutAny(Sink<char>& out, const Directive& directive, const char* s) {
  if (!s) s = "(null)";
  PutSameWidth(out, directive, s, strlen(s));
}

// Other width: converted through the ANSI code page, as the run-time does; the precision
// counts characters of the result.
void PutAny(Sink<wchar_t>& out, const Directive& directive, const char* s) {
  if (!s) s = "(null)";
  int len = int(strlen(s));
  // The conversion call fails for a length of 0, so an empty string goes straight to the padding.
  if (len == 0) return PutSameWidth(out, directive, L"", 0);
  // The first call measures. With an explicit length no terminator is converted or counted.
  int wlen = MultiByteToWideChar(CP_ACP, 0, s, len, nullptr, 0);
  // A failed conversion leaves an empty string, so the field still gets its padding.
  std::wstring w(size_t(wlen > 0 ? wlen : 0), L'\0');
  if (wlen > 0) MultiByteToWideChar(CP_ACP, 0, s, len, w.data(), wlen);
  PutSameWidth(out, directive, w.data(), w.size());
}

void PutAny(Sink<char>& out, const Directive& directive, const wchar_t* s) {
  if (!s) s = L"(null)";
  int len = int(wcslen(s));
  if (len == 0) return PutSameWidth(out, directive, "", 0);
  int alen = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
  std::string a(size_t(alen > 0 ? alen : 0), '\0');
  if (alen > 0) WideCharToMultiByte(CP_ACP, 0, s, len, a.data(), alen, nullptr, nullptr);
  PutSameWidth(out, directive, a.data(), a.size());
}

// Width and the zero flag are kept out of the C library's format because the exponent may grow
// afterwards; padding is worked out from the final text.
template <typename Ch>
void PutFloat(Sink<Ch>& out, const Directive& directive, char conv, double value) {
  // The digits come from the C library; sign, exponent width and padding are done here.
  char fmt[16];
  char* p = fmt;
  *p++ = '%';
  if (directive.plus) *p++ = '+';
  if (directive.space) *p++ = ' ';
  if (directive.alt) *p++ = '#';
  *p++ = '.';
  *p++ = '*';
  *p++ = conv;
  *p = 0;
  // The largest double has 309 digits before the point; with a sign, the point and the limit of 60
  // decimals that makes 371.
  char text[400];
  int precision = directive.precision < 0 ? 6 : (directive.precision > 60 ? 60 : directive.precision);
  int n = snprintf(text, sizeof text, fmt, precision, value);
  if (n < 0) return;
  // snprintf returns the length it wanted, which can exceed what it stored.
  size_t len = size_t(n) < sizeof text ? size_t(n) : sizeof text - 1;

  // The run-time writes the exponent with at least three digits ("1.5e+000").
  Ch body[420];
  size_t w = 0;
  for (size_t i = 0; i < len; ++i) {
    body[w++] = Ch(static_cast<unsigned char>(text[i]));
    // In hex floats 'e' is a digit and the exponent is marked with 'p', so these conversions are
    // left alone.
    bool exponent = (text[i] == 'e' || text[i] == 'E') && conv != 'a' && conv != 'A' && i + 1 < len &&
                    (text[i + 1] == '+' || text[i + 1] == '-');
    if (!exponent) continue;
    body[w++] = Ch(text[++i]);
    // For "1.5e+00" two digits remain after the sign, so one zero goes in and the loop then copies
    // the rest: "1.5e+000".
    size_t digits = len - (i + 1);
    for (size_t k = digits; k < 3; ++k) body[w++] = Ch('0');
  }
  // The sign is handed over as the prefix so that zeros follow it: "%08.2f" of -3.14159 gives
  // "-0003.14".
  size_t signLen = (w > 0 && (body[0] == Ch('-') || body[0] == Ch('+') || body[0] == Ch(' '))) ? 1 : 0;
  // Infinity minus itself is not a number, so infinities and NaN fail this test and are padded
  // with spaces.
  bool finite = value == value && value - value == 0;
  int zeros = 0;
  if (directive.zero && !directive.left && finite && directive.width > int(w)) zeros = directive.width - int(w);
  PadAndPut(out, directive, body, signLen, body + signLen, w - signLen, zeros);
}

template <typename Ch>
size_t Format(Ch* buf, size_t cap, const Ch* fmt, va_list args) {
  Sink<Ch> out{buf, cap};
  // A null format gives an empty string and length 0.
  if (!fmt) {
    out.Finish();
    return 0;
  }
  for (const Ch* f = fmt; *f; ++f) {
    if (*f != Ch('%')) {
      out.Put(*f);
      continue;
    }
    // Kept so that an unknown conversion can be printed from its percent sign on.
    const Ch* start = f;
    ++f;
    Directive directive;
    // Flags may come in any order and repeat. A leading 0 is taken here, so in "%08d" the width is
    // read as 8.
    for (;; ++f) {
      if (*f == Ch('-')) directive.left = true;
      else if (*f == Ch('+')) directive.plus = true;
      else if (*f == Ch(' ')) directive.space = true;
      else if (*f == Ch('#')) directive.alt = true;
      else if (*f == Ch('0')) directive.zero = true;
      else break;
    }
    if (*f == Ch('*')) {
      directive.width = va_arg(args, int);
      // A negative width argument means left alignment with the absolute value.
      if (directive.width < 0) {
        directive.left = true;
        directive.width = -directive.width;
      }
      ++f;
    } else {
      while (*f >= Ch('0') && *f <= Ch('9')) directive.width = directive.width * 10 + int(*f++ - Ch('0'));
    }
    if (*f == Ch('.')) {
      ++f;
      // A point without digits means precision 0.
      directive.precision = 0;
      if (*f == Ch('*')) {
        directive.precision = va_arg(args, int);
        // A negative precision argument counts as none given.
        if (directive.precision < 0) directive.precision = -1;
        ++f;
      } else {
        while (*f >= Ch('0') && *f <= Ch('9')) directive.precision = directive.precision * 10 + int(*f++ - Ch('0'));
      }
    }
    // Bounds the padding a format or an argument can ask for.
    if (directive.width > 4096) directive.width = 4096;
    if (*f == Ch('I')) {
      // f[2] is read only if f[1] matched, so the test does not run past the terminator.
      if (f[1] == Ch('6') && f[2] == Ch('4')) {
        directive.size = Directive::kInt64;
        f += 3;
      } else if (f[1] == Ch('3') && f[2] == Ch('2')) {
        directive.size = Directive::kInt32;
        f += 3;
      } else {
        directive.size = Directive::kSizeT;
        ++f;
      }
    } else if (*f == Ch('l')) {
      directive.size = Directive::kLong;
      ++f;
      if (*f == Ch('l')) {
        directive.size = Directive::kLongLong;
        ++f;
      }
    } else if (*f == Ch('h')) {
      directive.size = Directive::kShort;
      ++f;
    } else if (*f == Ch('z') || *f == Ch('t') || *f == Ch('j')) {
      directive.size = *f == Ch('j') ? Directive::kInt64 : Directive::kSizeT;
      ++f;
    } else if (*f == Ch('L')) {
      ++f;
    }
    // Decides how much the integer cases take from the argument list; taking the wrong amount
    // would shift the arguments after it.
    const bool wide64 = directive.size == Directive::kInt64 || directive.size == Directive::kLongLong;
    switch (*f) {
      case Ch('d'):
      case Ch('i'): {
        int64_t v = wide64 ? va_arg(args, int64_t) : int64_t(va_arg(args, int));
        // A short arrives promoted to int and is cut back: "%hd" of 65535 prints -1.
        if (directive.size == Directive::kShort) v = int16_t(v);
        // Negating as unsigned also works for the lowest 64-bit value, which has no positive
        // signed counterpart.
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        PutInteger(out, directive, mag, v < 0, 10, false, true);
        break;
      }
      case Ch('u'):
      case Ch('x'):
      case Ch('X'):
      case Ch('o'): {
        uint64_t v = wide64 ? va_arg(args, uint64_t) : uint64_t(va_arg(args, unsigned));
        if (directive.size == Directive::kShort) v = uint16_t(v);
        unsigned base = *f == Ch('u') ? 10 : (*f == Ch('o') ? 8 : 16);
        PutInteger(out, directive, v, false, base, *f == Ch('X'), false);
        break;
      }
      case Ch('p'): {
        // Eight upper-case digits with leading zeros, whatever the flags say.
        Directive p;
        // Two digits per byte, reached through the precision. The fresh directive takes over just
        // width and alignment, so the other flags have no effect.
        p.precision = int(sizeof(void*) * 2);
        p.width = directive.width;
        p.left = directive.left;
        PutInteger(out, p, uint64_t(uintptr_t(va_arg(args, void*))), false, 16, true, false);
        break;
      }
      case Ch('c'):
      case Ch('C'): {
        // Width rules as for strings below.
        int v = va_arg(args, int);
        bool argWide;
        if (directive.size == Directive::kLong) argWide = true;
        else if (directive.size == Directive::kShort) argWide = false;
        else argWide = (*f == Ch('c')) == (sizeof(Ch) == 2);
        if (argWide) {
          wchar_t w[2] = {wchar_t(v), 0};
          PutAny(out, directive, w);
        } else {
          char a[2] = {char(v), 0};
          PutAny(out, directive, a);
        }
        break;
      }
      case Ch('s'):
      case Ch('S'): {
        // Which width the argument has: 'l' always wide, 'h' always narrow, else 's' is the
        // format's own width and 'S' the other.
        bool argWide;
        if (directive.size == Directive::kLong || directive.size == Directive::kLongLong) argWide = true;
        else if (directive.size == Directive::kShort) argWide = false;
        else argWide = (*f == Ch('s')) == (sizeof(Ch) == 2);
        if (argWide) PutAny(out, directive, va_arg(args, const wchar_t*));
        else PutAny(out, directive, va_arg(args, const char*));
        break;
      }
      case Ch('f'):
      case Ch('F'):
      case Ch('e'):
      case Ch('E'):
      case Ch('g'):
      case Ch('G'):
      case Ch('a'):
      case Ch('A'):
        PutFloat(out, directive, char(*f), va_arg(args, double));
        break;
      // The argument is still taken, so that later directives read their own.
      case Ch('n'):
        (void)va_arg(args, void*);
        break;
      case Ch('%'):
        out.Put(Ch('%'));
        break;
      default:
        // Unknown conversion: print it as it stands, consuming nothing.
        for (const Ch* c = start; c <= f && *c; ++c) out.Put(*c);
        // When the format ends inside a directive, stepping back lets the loop's increment land on
        // the terminator instead of beyond it.
        if (!*f) --f;
        break;
    }
  }
  out.Finish();
  return out.len;
}

// Formats into a stack buffer first and goes to the heap with the exact size only if the text was
// cut.
template <typename Ch>
std::basic_string<Ch> FormatString(const Ch* fmt, va_list args) {
  Ch small[256];
  va_list copy;
  // A va_list can be walked once, so the first pass uses a copy and the original is kept for the
  // second.
  va_copy(copy, args);
  size_t len = Format(small, 256, fmt, copy);
  va_end(copy);
  // Length 255 still fits beside the terminator; 256 does not.
  if (len < 256) return std::basic_string<Ch>(small, len);
  // The extra character is for the terminator Format writes; the resize drops it again.
  std::basic_string<Ch> s(len + 1, Ch(0));
  Format(s.data(), s.size(), fmt, args);
  s.resize(len);
  return s;
}

}  // namespace

size_t CrtVFormatW(wchar_t* buf, size_t cap, const wchar_t* fmt, va_list args) {
  return Format(buf, cap, fmt, args);
}

size_t CrtFormatW(wchar_t* buf, size_t cap, const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  size_t n = Format(buf, cap, fmt, args);
  va_end(args);
  return n;
}

size_t CrtVFormatA(char* buf, size_t cap, const char* fmt, va_list args) {
  return Format(buf, cap, fmt, args);
}

size_t CrtFormatA(char* buf, size_t cap, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  size_t n = Format(buf, cap, fmt, args);
  va_end(args);
  return n;
}

// A long result reads args itself, so the caller must not read on from it afterwards.
std::wstring CrtVFormatStringW(const wchar_t* fmt, va_list args) { return FormatString(fmt, args); }

std::wstring CrtFormatStringW(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::wstring s = FormatString(fmt, args);
  va_end(args);
  return s;
}

std::string CrtVFormatStringA(const char* fmt, va_list args) { return FormatString(fmt, args); }

std::string CrtFormatStringA(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatString(fmt, args);
  va_end(args);
  return s;
}
