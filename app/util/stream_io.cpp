/*
 * Moves raw bytes and length-prefixed strings through an IStream and turns each outcome into TRUE
 * or FALSE. Both byte helpers count a partial transfer as a failure, and the string functions
 * build on them. A failed string read clears the text and seeks back to where it began; a failed
 * string write leaves in the stream whatever was already written.
 */
#include "stream_io.h"

#include <cwchar>

BOOL WriteStreamBytes(IStream* stream, const void* data, ULONG size) {
  if (!stream) return FALSE;
  ULONG written = 0;
  return SUCCEEDED(stream->Write(data, size, &written)) && written == size;
}

BOOL ReadStreamBytes(IStream* stream, void* data, ULONG size) {
  if (!stream) return FALSE;
  ULONG read = 0;
  return SUCCEEDED(stream->Read(data, size, &read)) && read == size;
}

BOOL WriteStreamString(IStream* stream, LPCWSTR text) {
  const size_t units = text ? wcslen(text) : 0;
  // Keeps the byte count within 32 bits: at the limit of 0x7FFFFFFE units it is 0xFFFFFFFE.
  if (units > (0xFFFFFFFFu - 2) / 2) return FALSE;
  const ULONG count = static_cast<ULONG>(units * 2 + 2);
  const wchar_t terminator = 0;
  return WriteStreamValue(stream, count) && (units == 0 || WriteStreamBytes(stream, text, count - 2)) &&
         WriteStreamBytes(stream, &terminator, sizeof terminator);
}

BOOL ReadStreamString(IStream* stream, CString& text) {
  text.Empty();
  if (!stream) return FALSE;
  ULARGE_INTEGER start = {};
  const LARGE_INTEGER zero = {};
  const bool havePosition = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &start));
  auto refuse = [&]() {
    text.Empty();
    if (havePosition) {
      LARGE_INTEGER back;
      back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
      stream->Seek(back, STREAM_SEEK_SET, nullptr);
    }
    return FALSE;
  };

  ULONG count = 0;
  if (!ReadStreamBytes(stream, &count, sizeof count)) return refuse();
  if (count == 0) return TRUE;
  // An odd count cannot hold whole UTF-16 units; the writer never produces one.
  if (count == 1 || count > kMaxStreamStringBytes || count % 2) return refuse();
  const int units = static_cast<int>((count - 2) / 2);
  if (units > 0) {
    wchar_t* buffer = text.GetBuffer(units);
    const BOOL ok = ReadStreamBytes(stream, buffer, count - 2);
    // GetBuffer needs a matching release before the text is used again, so this runs on failure
    // too, with length 0.
    text.ReleaseBufferSetLength(ok ? units : 0);
    if (!ok) return refuse();
  }
  wchar_t terminator = 1;
  if (!ReadStreamBytes(stream, &terminator, sizeof terminator) || terminator != 0) return refuse();
  return TRUE;
}
