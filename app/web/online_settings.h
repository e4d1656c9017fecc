// The online settings: a small INI file on the maker's site that can replace the program's
// built-in addresses and names the newest version. Downloaded at start-up, read, deleted.
#pragma once

#include "appfw.h"

// The keys, in the order they are read.
enum OnlineSetting {
  kRegisterServirceUrl,
  kSupportEmail,
  kSMTPServer,
  kSMTPAccount,
  kSMTPPassword,  // only for the crash reporter: never logged, shown or written
  kCurrentTarvikVersion,
  kTarvikReleaseDate,
  kTarvikHelpUrl,
  kReleaseNotes,
  kOnlineSettingCount
};

struct COnlineSettings {
  CString value[kOnlineSettingCount];
  CString& operator[](OnlineSetting key) { return value[key]; }
  const CString& operator[](OnlineSetting key) const { return value[key]; }
};

// The key's name in the file.
LPCWSTR OnlineSettingName(OnlineSetting key);

// "409" when the system's default locale is 1033 (English, United States), else "804".
CString GetLanguageSection();

// The online settings file's name, in the program folder and on the site.
extern const wchar_t kOnlineSettingsFileName[];

// Downloads "<site>/NetworkSettings.asp" into the program folder (a path ending with "\"),
// reads each key of the section into values, with the value it had as fallback, and deletes
// the file. FALSE when the download failed: values stay as they were.
BOOL ReadOnlineSettings(LPCWSTR lpszProgramFolder, LPCWSTR lpszSite, LPCWSTR lpszSection, COnlineSettings& values);

// The update offer's test of the current-version setting: the text read as a floating-point
// number (a text that is no number reads as 0) is greater than the running version 1.0.
BOOL IsNewerVersion(LPCWSTR lpszCurrentVersion);
