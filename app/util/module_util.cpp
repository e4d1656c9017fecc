/*
 * Derives a module's folder and product version from the path of its file. A null handle stands
 * for the program's executable, and both functions answer a failure with an empty string.
 */
#include "module_util.h"

#include <vector>

CString GetModuleDirectory(HMODULE hModule) {
  wchar_t path[MAX_PATH + 1] = {};
  // The buffer keeps one zero unit beyond what the call may fill.
  if (GetModuleFileNameW(hModule, path, MAX_PATH) == 0) return CString();
  CString folder(path);
  const int cut = folder.ReverseFind(L'\\');
  // The backslash is kept so that a file name can be appended directly: "C:\App\x.exe" gives
  // "C:\App\".
  return cut >= 0 ? folder.Left(cut + 1) : CString();
}

CString GetModuleVersionString(HMODULE hModule) {
  CString version;
  wchar_t path[MAX_PATH + 1] = {};
  if (GetModuleFileNameW(hModule, path, MAX_PATH) == 0) return version;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return version;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return version;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
      fixedSize < sizeof(VS_FIXEDFILEINFO))
    return version;
  // Each DWORD packs two parts, the higher one first: 0x00020005 in the MS half starts the text
  // with "2.5".
  version.Format(L"%d.%d.%d.%d", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                 HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  return version;
}
