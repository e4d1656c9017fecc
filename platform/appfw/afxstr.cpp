/*
 * Supplies what the string template needs outside the header: buffer allocation and counted
 * release, formatting and code page conversion for each character width, and string table lookup.
 * A buffer is one malloc block that starts with a StringData header and one reference, and it is
 * freed when its last reference is released.
 */
#include "afxstr.h"

#include <cstdlib>
#include <new>

#include "crt_format.h"

namespace appfw_detail {

namespace {
// The shared empty string: a header and one zero character of either width.
struct NilBuffer {
  StringData header;
  // Must directly follow the header, since a string finds its text at the address just past it.
  wchar_t zero[2];
};
NilBuffer g_nil = {{-1, 0, 0}, {0, 0}};
}  // namespace

StringData* NilStringData() { return &g_nil.header; }

StringData* AllocStringData(int nChars, int charSize) {
  // Keeps the byte size within an int. With a 12-byte header and 2-byte characters the largest
  // length is 1073741816, which makes 2147483646 bytes.
  if (nChars < 0 || nChars > (0x7FFFFFFF - static_cast<int>(sizeof(StringData))) / charSize - 1) throw std::bad_alloc();
  auto* d = static_cast<StringData*>(malloc(sizeof(StringData) + (static_cast<size_t>(nChars) + 1) * charSize));
  if (!d) throw std::bad_alloc();
  d->nRefs = 1;
  d->nDataLength = 0;
  d->nAllocLength = nChars;
  // Terminates the empty text only; the remaining characters are uninitialised.
  memset(d + 1, 0, charSize);
  return d;
}

void ReleaseStringData(StringData* p) {
  if (p->nRefs < 0) return;
  if (InterlockedDecrement(&p->nRefs) == 0) free(p);
}

int CharTraits<wchar_t>::VFormat(wchar_t* buf, size_t cap, const wchar_t* fmt, va_list args) {
  return static_cast<int>(CrtVFormatW(buf, cap, fmt, args));
}
int CharTraits<char>::VFormat(char* buf, size_t cap, const char* fmt, va_list args) {
  return static_cast<int>(CrtVFormatA(buf, cap, fmt, args));
}

int CharTraits<wchar_t>::ConvertLength(const char* s, int n) { return MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0); }
void CharTraits<wchar_t>::Convert(wchar_t* dst, int dstLen, const char* s, int n) {
  MultiByteToWideChar(CP_ACP, 0, s, n, dst, dstLen);
}
int CharTraits<char>::ConvertLength(const wchar_t* s, int n) {
  return WideCharToMultiByte(CP_ACP, 0, s, n, nullptr, 0, nullptr, nullptr);
}
void CharTraits<char>::Convert(char* dst, int dstLen, const wchar_t* s, int n) {
  WideCharToMultiByte(CP_ACP, 0, s, n, dst, dstLen, nullptr, nullptr);
}

// String resources live in blocks of 16 counted UTF-16 strings; block k holds ids 16(k-1)..16k-1.
static int FindStringResource(HINSTANCE h, UINT id, const wchar_t** text) {
  // Id 100 gives 100 >> 4 = 6, so block 7, which holds ids 96 to 111; 100 & 15 = 4 strings are
  // then skipped.
  HRSRC res = FindResourceW(h, MAKEINTRESOURCEW((id >> 4) + 1), reinterpret_cast<LPCWSTR>(RT_STRING));
  if (!res) return 0;
  HGLOBAL mem = LoadResource(h, res);
  DWORD size = SizeofResource(h, res);
  auto* p = static_cast<const WCHAR*>(LockResource(mem));
  if (!p) return 0;
  const WCHAR* end = p + size / sizeof(WCHAR);
  for (UINT i = 0; i < (id & 15); ++i) {
    if (p >= end) return 0;
    // An entry is a length word followed by that many characters, without a terminator. An unused
    // id has length 0 and so gives the same result as a missing block.
    p += 1 + *p;
  }
  if (p >= end || p + 1 + *p > end) return 0;  // damaged block
  *text = p + 1;
  return *p;
}

int CharTraits<wchar_t>::LoadResource(HINSTANCE h, UINT id, const wchar_t** text) { return FindStringResource(h, id, text); }
int CharTraits<char>::LoadResource(HINSTANCE h, UINT id, const wchar_t** text) { return FindStringResource(h, id, text); }

}  // namespace appfw_detail
