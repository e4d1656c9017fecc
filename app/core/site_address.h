// Every address of the maker's web site that the program uses, from one base. The base is
// "http://www.velkorin.example/tarvik" (no trailing separator) unless the environment variable
// TARVIK_SITE names another one, which is how the tests point the program at a loopback server.
#pragma once

#include "appfw.h"

// The site's base address, without a trailing '/'.
CString GetSiteBase();
// Base, "/" and the path.
CString GetSiteAddress(LPCWSTR lpszPath);

// The web service that takes feedback (online setting RegisterServirceUrl's default).
CString GetWebServiceAddress();
// The site itself, which serves the online settings file "NetworkSettings.asp" below it.
inline CString GetOnlineSettingsSite() { return GetSiteBase(); }
// The report cover page fetched at start-up.
CString GetReportCoverAddress();
// The icon in front of each entry of the default report page.
CString GetRecentReportIconAddress();
// Release notes, help and the installer download (online settings' defaults), home page.
CString GetReleaseNotesAddress();
CString GetHelpAddress();
CString GetInstallerAddress();
CString GetHomePageAddress();

// Whether an address may be handed to the shell as a web page: only http and https addresses
// (any letter case). Addresses from the online settings come unsigned over plain HTTP, and the
// shell would run a program path or a script address as readily as it opens a page.
BOOL IsWebAddress(LPCWSTR lpszAddress);
