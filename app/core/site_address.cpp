#include "site_address.h"

#include <shlwapi.h>

namespace {
constexpr WCHAR kDefaultSite[] = L"http://www.velkorin.example/tarvik";
constexpr DWORD kMaxSiteChars = 2048;
}  // namespace

CString GetSiteBase() {
  CString site = kDefaultSite;
  WCHAR buf[kMaxSiteChars];
  DWORD n = ::GetEnvironmentVariableW(L"TARVIK_SITE", buf, kMaxSiteChars);
  if (n > 0 && n < kMaxSiteChars) site = buf;
  site.TrimRight(L'/');
  return site;
}

CString GetSiteAddress(LPCWSTR lpszPath) {
  CString address;
  address.Format(L"%s/%s", GetSiteBase().GetString(), lpszPath);
  return address;
}

CString GetWebServiceAddress() { return GetSiteAddress(L"service.asp"); }
CString GetReportCoverAddress() { return GetSiteAddress(L"TempReportCover.htm"); }
CString GetRecentReportIconAddress() { return GetSiteAddress(L"images/RecentRpt.gif"); }
CString GetReleaseNotesAddress() { return GetSiteAddress(L"releasenotes.htm"); }
CString GetHelpAddress() { return GetSiteAddress(L"help/index.htm"); }
CString GetInstallerAddress() { return GetSiteAddress(L"download/TarvikSetup.exe"); }
CString GetHomePageAddress() { return GetSiteAddress(L"index.htm"); }

BOOL IsWebAddress(LPCWSTR lpszAddress) {
  if (!lpszAddress) return FALSE;
  // A scheme, "://" and at least one character of a host.
  for (LPCWSTR scheme : {L"http://", L"https://"}) {
    size_t n = wcslen(scheme);
    if (::StrCmpNIW(lpszAddress, scheme, static_cast<int>(n)) == 0 && lpszAddress[n] != L'\0' && lpszAddress[n] != L'/')
      return TRUE;
  }
  return FALSE;
}
