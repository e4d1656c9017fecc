// The crash reporter the program installs at start-up (CrashRptu.dll, linked at load time).
// Install sets an exception filter for the process; a crash then leaves a minidump and a short
// report beside it in %TEMP%\CrashReports. This stand-in sends nothing, and the SMTP password it
// is given is neither kept nor written anywhere.
#pragma once

#include <windows.h>

#define TARVIK_CRASH_REPORTER 1

#ifdef CRASHRPT_EXPORTS
#define CRASHRPT_API __declspec(dllexport)
#else
#define CRASHRPT_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Asked for a log file to add to a report; this stand-in never calls it.
typedef BOOL(CALLBACK* LPGETLOGFILE)(LPVOID lpvState);

// Strings are zero-terminated ANSI text (copied; the caller's buffers may go right after the
// call). Returns the reporter's state, never null.
CRASHRPT_API LPVOID WINAPI Install(LPGETLOGFILE pfnCallback, LPCSTR lpTo, LPCSTR lpSubject, LPCSTR lpSmtpServer,
                                   LPCSTR lpSmtpAccount, LPCSTR lpSmtpPassword);

#ifdef __cplusplus
}
#endif
