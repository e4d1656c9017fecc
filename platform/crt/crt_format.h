// printf-style formatting with the Windows C run-time's conventions, whatever stdio the
// compiler's headers pick: "%I64u"/"%I64d" are 64-bit, "%p" is eight upper-case hex digits,
// "%X" upper-case without leading zeros, "%f" six decimals, "%e" a three-digit exponent, and
// "%s" is a string of the format's own width ("%S" the other width, "%hs"/"%ls" explicit).
// "%n" is not supported (it writes through an argument) and prints nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Into a caller-owned buffer, never allocating: writes at most cap-1 characters and a
// terminator (when cap > 0) and returns the length the whole output has, so a result >= cap
// means it was cut.
size_t CrtFormatW(wchar_t* buf, size_t cap, const wchar_t* fmt, ...);
size_t CrtVFormatW(wchar_t* buf, size_t cap, const wchar_t* fmt, va_list args);
size_t CrtFormatA(char* buf, size_t cap, const char* fmt, ...);
size_t CrtVFormatA(char* buf, size_t cap, const char* fmt, va_list args);

// Returning a string.
std::wstring CrtFormatStringW(const wchar_t* fmt, ...);
std::wstring CrtVFormatStringW(const wchar_t* fmt, va_list args);
std::string CrtFormatStringA(const char* fmt, ...);
std::string CrtVFormatStringA(const char* fmt, va_list args);
