// The system calls behind a process's details: opening it, its module list and names, the native
// process-information call, reads of its memory and the pause between enumeration attempts. The
// default object calls the real API; a test puts an object of its own in place to show what a
// live process cannot (a failing enumeration, a damaged environment block, a long command line).
// Everything else the details need (token, times, counters, shell) is called directly.
#pragma once

#include <windows.h>
#include <psapi.h>

#include "appfw.h"

class CProcessSystem {
 public:
  virtual ~CProcessSystem() = default;

  virtual HANDLE OpenProcess(DWORD dwDesiredAccess, DWORD nPID);
  virtual BOOL EnumModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);
  virtual DWORD ModuleBaseName(HANDLE hProcess, HMODULE hModule, LPWSTR pszName, DWORD nSize);
  virtual DWORD ModuleFileName(HANDLE hProcess, HMODULE hModule, LPWSTR pszPath, DWORD nSize);
  virtual BOOL ModuleInformation(HANDLE hProcess, HMODULE hModule, MODULEINFO* pInfo, DWORD cb);
  // NtQueryInformationProcess, looked up by name in "ntdll.dll" for this one call; FALSE when the
  // function is missing, else TRUE with its status.
  virtual BOOL QueryInformationProcess(HANDLE hProcess, ULONG nClass, void* pInfo, ULONG cb, ULONG* pcbReturned,
                                       LONG* pStatus);
  virtual BOOL ReadMemory(HANDLE hProcess, const void* pAddress, void* pBuffer, SIZE_T cb, SIZE_T* pcbRead);
  virtual void Pause(DWORD nMilliseconds);
};

// The object that process details go through: the real one unless a test has set its own.
CProcessSystem& GetProcessSystem();
// Puts pSystem in place (null: the real calls again) and returns the one it replaces, or null
// when that was the real one.
CProcessSystem* SetProcessSystem(CProcessSystem* pSystem);

// Is a signature with these signer details to be counted as expired at nowUtc? Expired when the
// signer certificate's validity has ended and either no time stamp vouches for the signing or the
// time stamp lies after that end.
BOOL IsSignatureExpired(const SYSTEMTIME& stSigningTime, const FILETIME& ftValidTo, const FILETIME& ftNowUtc);

// Limits of what is read from a process.
constexpr DWORD kModuleHandlesAsked = 1024;
constexpr int kModuleEnumAttempts = 5;
constexpr DWORD kModuleEnumPauseMs = 100;
constexpr DWORD kDetailNameChars = 260;        // names, paths, user, domain, privilege texts
constexpr DWORD kSearchPathChars = 520;
constexpr ULONG kBasicInformationBytes = 24;
constexpr SIZE_T kEnvironmentBlockBytes = 472;
constexpr SIZE_T kProcessParametersBytes = 72;
constexpr int kMaxCommandLineChars = 16382;
