/*
 * Moves test data between byte vectors, COM memory streams and files on disk. A table is built by
 * appending to one vector, so the order of the calls is the layout of the bytes. StreamOf turns
 * such a vector into a stream ready for reading, and StreamBytes goes the other way without
 * disturbing the reader's position. ReadFileBytes gives an empty vector for a missing file as well
 * as for an empty one; FileExists tells the two apart.
 */
#include "model_support.h"

#include <shellapi.h>

#include <cstring>
#include <cwchar>

IStream* NewMemoryStream() {
  IStream* stream = nullptr;
  // TRUE ties the memory block to the stream, so the last Release frees both.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  return stream;
}

void Rewind(IStream* stream) {
  const LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

IStream* StreamOf(const Bytes& bytes) {
  IStream* stream = NewMemoryStream();
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  Rewind(stream);
  return stream;
}

Bytes StreamBytes(IStream* stream) {
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  Bytes bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER position = {};
  // A seek of zero from the current position moves nothing and reports where the stream stands, to
  // be restored at the end.
  stream->Seek(zero, STREAM_SEEK_CUR, &position);
  Rewind(stream);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  bytes.resize(read);
  LARGE_INTEGER back;
  back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return bytes;
}

void PutU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutString(Bytes& out, const wchar_t* text) {
  const size_t units = wcslen(text);
  // The count is in bytes and includes the closing zero: "ab" gives 2 * 2 + 2 = 6.
  PutU32(out, static_cast<uint32_t>(units * 2 + 2));
  // Running up to and including units writes the closing zero unit too.
  for (size_t i = 0; i <= units; ++i) {
    out.push_back(static_cast<uint8_t>(text[i]));
    out.push_back(static_cast<uint8_t>(text[i] >> 8));
  }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

bool ContainsUtf16(const Bytes& bytes, const wchar_t* text) {
  const size_t size = wcslen(text) * 2;
  if (size == 0 || bytes.size() < size) return false;
  // Steps by single bytes, so text at an odd offset is found as well.
  for (size_t i = 0; i + size <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, text, size) == 0) return true;
  return false;
}

TempFolder::TempFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  m_path = std::wstring(temp) + L"model_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name + L"\\";
  CreateDirectoryW(m_path.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // SHFileOperation wants a list ending in two zero units, without the trailing backslash.
  std::wstring from = m_path.substr(0, m_path.size() - 1);
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Bytes ReadFileBytes(const std::wstring& path) {
  Bytes bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  uint8_t buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(file);
  return bytes;
}
