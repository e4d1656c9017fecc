#include "online_settings.h"

#include <cmath>

#include "download.h"

const wchar_t kOnlineSettingsFileName[] = L"NetworkSettings.asp";

namespace {

const LPCWSTR kNames[kOnlineSettingCount] = {
    L"RegisterServirceUrl", L"SupportEmail",       L"SMTPServer",     L"SMTPAccount",  L"SMTPPassword",
    L"CurrentTarvikVersion", L"TarvikReleaseDate", L"TarvikHelpUrl", L"ReleaseNotes",
};

// The profile reader is given one unit less than the buffer holds, so at most 254 characters
// of a value remain.
constexpr DWORD kValueBufferChars = 256;
constexpr DWORD kValueReadChars = kValueBufferChars - 1;

}  // namespace

LPCWSTR OnlineSettingName(OnlineSetting key) {
  return key >= 0 && key < kOnlineSettingCount ? kNames[key] : L"";
}

CString GetLanguageSection() { return GetSystemDefaultLCID() == 1033 ? L"409" : L"804"; }

BOOL ReadOnlineSettings(LPCWSTR lpszProgramFolder, LPCWSTR lpszSite, LPCWSTR lpszSection, COnlineSettings& values) {
  CString file = CString(lpszProgramFolder ? lpszProgramFolder : L"") + kOnlineSettingsFileName;
  CString address;
  address.Format(L"%s/%s", lpszSite ? lpszSite : L"", kOnlineSettingsFileName);
  if (!DownloadUrlToFile(address, file)) return FALSE;
  for (int key = 0; key < kOnlineSettingCount; ++key) {
    wchar_t buffer[kValueBufferChars] = {};
    GetPrivateProfileStringW(lpszSection, kNames[key], values.value[key], buffer, kValueReadChars, file);
    values.value[key] = buffer;
  }
  DeleteFileW(file);
  return TRUE;
}

BOOL IsNewerVersion(LPCWSTR lpszCurrentVersion) {
  if (!lpszCurrentVersion) return FALSE;
  const double version = wcstod(lpszCurrentVersion, nullptr);
  // A damaged value such as "inf" or "nan" offers nothing either.
  return std::isfinite(version) && version > 1.0;
}
