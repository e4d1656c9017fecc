// Small text and conversion utilities that both module binaries carry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Position of the first occurrence of pszPattern in pszText (pszText itself for an empty
// pattern), or null. Two characters match when equal or exactly 32 apart in code value.
const wchar_t* FindNoCase(const wchar_t* pszText, const wchar_t* pszPattern);

// '0'-'9', 'a'-'f', 'A'-'F' to 0-15; anything else -1.
int HexDigitValue(wchar_t ch);
// One, two or three decimal digit characters to their value; 0 for another count.
int DigitsToNumber(const wchar_t* pszDigits, size_t nCount);
// '0'-'9' to 0-9, 'A'-'Z' and 'a'-'z' to 10-35; 0 for the rest.
int CharValue(wchar_t ch);
// 0-15 to '0'-'9', 'A'-'F'.
char HexCharacter(unsigned nValue);

// Shift table of a forward byte search: the default shift is the pattern length + 1.
void FillShiftTable(const uint8_t* pPattern, size_t nPattern, size_t table[256]);
// Offset of the first occurrence of the pattern in the buffer, or -1.
ptrdiff_t FindBytes(const uint8_t* pBuffer, size_t nBuffer, const uint8_t* pPattern, size_t nPattern);

// Quoted-printable: bytes below '!' or above '~', and '=', as "=XX".
std::string QuotedPrintableEncode(const std::string& bytes);
// "=\r\n" is skipped, "=XX" decoded, everything else copied. pOut gets the bytes and a zero
// byte after them; returns the number of bytes without that zero.
size_t QuotedPrintableDecode(const std::string& text, std::string* pOut);

// UTF-16 units (no surrogate pairs) to UTF-8.
std::string Utf8Encode(const std::wstring& text);
// Basic Latin bytes are copied; each two- or three-byte sequence becomes one character of the
// ANSI code page. Bytes that begin no whole sequence are left out.
std::string Utf8ToAnsi(const std::string& bytes);

// Replaces the file name of pszPath (after its last '\') by pszName; a path without '\' is
// replaced whole. False when the result would not fit MAX_PATH characters.
bool PathSibling(const wchar_t* pszPath, const wchar_t* pszName, std::wstring* pOut);
// Full path of the running program.
std::wstring ProgramPath();
// Ends the process when the system is not of the NT family.
void RequireNtPlatform();

// Pairs of hex digits to bytes, at most nMax; returns the number written.
size_t HexTextToBytes(const char* pszText, uint8_t* pOut, size_t nMax);
// Each byte as two upper-case hex digits.
std::string BytesToHexText(const uint8_t* pBytes, size_t nCount);
// "0" and "1" read from the end up to a 'b' (case ignored), at most 32 digits; -1 for any
// other character or a longer text.
int64_t BinaryTextToNumber(const char* pszText);
// Hex digits read from the end, up to the first character that is not one.
uint32_t HexTextToNumber(const char* pszText);

// Letters, digits, '/' and '.' are kept; every other byte is written as "%XX". Wide texts are
// encoded through their UTF-8 bytes.
std::string PercentEncode(const std::string& bytes);
std::wstring PercentEncode(const std::wstring& text);
// "%XX" decoded, other characters copied; E_INVALIDARG for a malformed escape.
HRESULT PercentDecode(const std::string& text, std::string* pOut);
HRESULT PercentDecode(const std::wstring& text, std::wstring* pOut);

// A dotted text of up to 20 characters with four decimal parts of 0-255 to a 32-bit value, the
// first part in the high byte. False when the text is not of that form.
bool Ipv4TextToNumber(const char* pszText, uint32_t* pValue);

// A class id as text without braces and dashes, less its first character: 31 characters.
std::wstring ClassIdToName(REFCLSID clsid);
