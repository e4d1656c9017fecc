// Files that the build puts beside the test executable.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring TestFilePath(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}
