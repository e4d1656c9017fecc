// Helpers of the model tests: memory streams and their bytes, little-endian byte builders, and
// temporary folders.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// A new empty stream in memory (the caller releases it).
IStream* NewMemoryStream();
// A memory stream holding the bytes, positioned at its start.
IStream* StreamOf(const Bytes& bytes);
// Every byte of the stream, whatever its position.
Bytes StreamBytes(IStream* stream);
void Rewind(IStream* stream);

// Byte builders for tables written by hand.
void PutU32(Bytes& out, uint32_t value);
// The stream string form: byte count with the zero unit, UTF-16 text, zero unit.
void PutString(Bytes& out, const wchar_t* text);
Bytes Concat(std::initializer_list<Bytes> parts);

// True when the UTF-16 bytes of the text occur in the bytes.
bool ContainsUtf16(const Bytes& bytes, const wchar_t* text);

// A folder under the temporary folder, unique to this process and name, removed with its files.
class TempFolder {
 public:
  explicit TempFolder(const wchar_t* name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return m_path; }  // ends with a backslash

 private:
  std::wstring m_path;
};

bool FileExists(const std::wstring& path);
Bytes ReadFileBytes(const std::wstring& path);
