// The program's stream records: little-endian integers and the stream string form, a u32 byte
// count that includes one zero unit (0 = no string), then the UTF-16 text and that zero unit.
#pragma once

#include <objidl.h>

#include <type_traits>

#include "appfw.h"

// Strings longer than this many bytes are refused on reading.
constexpr ULONG kMaxStreamStringBytes = 0x100000;

// Writes the text up to its first zero unit; an empty or null text is count 2 and one zero unit.
BOOL WriteStreamString(IStream* stream, LPCWSTR text);

// Reads one string. A count of 0 is an empty string. A count of 1, an odd count, a count above
// kMaxStreamStringBytes, a short read or a missing terminator fail: the string is then empty
// and the stream is put back at the count, so the caller's next read sees the same bytes.
BOOL ReadStreamString(IStream* stream, CString& text);

// All of the bytes or FALSE.
BOOL WriteStreamBytes(IStream* stream, const void* data, ULONG size);
BOOL ReadStreamBytes(IStream* stream, void* data, ULONG size);

template <typename T>
BOOL WriteStreamValue(IStream* stream, const T& value) {
  static_assert(std::is_arithmetic_v<T>, "integers and floating-point values only");
  return WriteStreamBytes(stream, &value, sizeof value);
}

// On a short read the value keeps what it had.
template <typename T>
BOOL ReadStreamValue(IStream* stream, T& value) {
  static_assert(std::is_arithmetic_v<T>, "integers and floating-point values only");
  T read{};
  if (!ReadStreamBytes(stream, &read, sizeof read)) return FALSE;
  value = read;
  return TRUE;
}
