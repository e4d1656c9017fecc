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

COnlineSettings BuiltInOnlineSettings(LPCWSTR lpszSite, LPCWSTR lpszSupportEmail, LPCWSTR lpszSMTPServer,
                                      LPCWSTR lpszSMTPAccount, LPCWSTR lpszHelpUrl) {
  COnlineSettings values;
  values[kRegisterServirceUrl].Format(L"%s/Service.asp", lpszSite ? lpszSite : L"");
  values[kSupportEmail] = lpszSupportEmail;
  values[kSMTPServer] = lpszSMTPServer;
  values[kSMTPAccount] = lpszSMTPAccount;
  values[kCurrentTarvikVersion] = L"1.0";
  values[kTarvikReleaseDate] = L"0000-00-00";
  values[kTarvikHelpUrl] = lpszHelpUrl;
  values[kReleaseNotes].Format(L"%s/ReleaseNotes.htm", lpszSite ? lpszSite : L"");
  return values;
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

BOOL IsWebAddress(LPCWSTR lpszAddress) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!lpszAddress || !AfxParseURL(lpszAddress, service, server, object, port)) return FALSE;
  return (service == AFX_INET_SERVICE_HTTP || service == AFX_INET_SERVICE_HTTPS) && !server.IsEmpty();
}

BOOL IsNewerVersion(LPCWSTR lpszCurrentVersion) {
  if (!lpszCurrentVersion) return FALSE;
  const double version = wcstod(lpszCurrentVersion, nullptr);
  // A damaged value such as "inf" or "nan" offers nothing either.
  return std::isfinite(version) && version > 1.0;
}
