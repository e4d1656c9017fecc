// Helpers shared by the helper tests: memory streams, temporary folders and the built images.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace apputil_test {

// A stream over a growable memory block, released at the end of the scope.
struct MemoryStream {
  IStream* p = nullptr;
  MemoryStream() { CreateStreamOnHGlobal(nullptr, TRUE, &p); }
  explicit MemoryStream(const std::vector<unsigned char>& bytes) : MemoryStream() {
    ULONG written = 0;
    p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    Rewind();
  }
  ~MemoryStream() {
    if (p) p->Release();
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  void Rewind() { Seek(0); }
  void Seek(ULONGLONG to) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(to);
    p->Seek(at, STREAM_SEEK_SET, nullptr);
  }
  ULONGLONG Position() const {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    p->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
  }
  std::vector<unsigned char> Bytes() const {
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(p, &block);
    STATSTG stat = {};
    p->Stat(&stat, STATFLAG_NONAME);
    const unsigned char* data = static_cast<const unsigned char*>(GlobalLock(block));
    std::vector<unsigned char> bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    return bytes;
  }
};

struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() { CoUninitialize(); }
};

inline std::wstring Widen(const char* s) { return std::wstring(s, s + strlen(s)); }

// The folder of the images built for these tests, with "\" separators and a trailing one.
inline std::wstring ImagesDir() {
  std::wstring dir = Widen(APPUTIL_IMAGES_DIR);
  for (wchar_t& c : dir)
    if (c == L'/') c = L'\\';
  return dir + L"\\";
}

inline std::wstring ImagePath(const wchar_t* name) { return ImagesDir() + name; }

// A fresh folder under the temporary folder, removed with its files at the end of the scope.
struct TempFolder {
  std::wstring path;  // ends with "\"
  explicit TempFolder(const wchar_t* tag) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path = std::wstring(temp) + L"tarvik_apputil_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring File(const wchar_t* name, const std::string& content) const {
    const std::wstring file = path + name;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!content.empty()) WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
    return file;
  }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(folder + name + L"\\");
        else
          DeleteFileW((folder + name).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
};

}  // namespace apputil_test
