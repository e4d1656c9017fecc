// Crash reports written on the spot: an unhandled SEH exception in any thread of the process
// leaves "<program> <local time>.dmp" (a minidump) and ".txt" (recipient, subject, exception code
// and address) in %TEMP%\CrashReports, and the process ends without the system's crash dialog.
// Not here: sending the report, log-file callbacks, C++ run-time error handlers.
#include "CrashRpt.h"

#include <dbghelp.h>

#include <cstdio>
#include <iterator>

namespace {

// Everything the filter needs is kept in fixed buffers: after a crash the heap may be damaged.
constexpr size_t kTextChars = 512;
struct ReporterState {
  char to[kTextChars];
  char subject[kTextChars];
};
ReporterState g_state;

struct DumpRequest {
  EXCEPTION_POINTERS* pointers;
  DWORD threadId;
};

void CopyText(char* dst, LPCSTR src) {
  lstrcpynA(dst, src ? src : "", static_cast<int>(kTextChars));
}

bool WriteAll(HANDLE h, const char* text) {
  DWORD written = 0;
  DWORD n = static_cast<DWORD>(lstrlenA(text));
  return ::WriteFile(h, text, n, &written, nullptr) && written == n;
}

// The report files' common path without extension; false when the folder cannot be made.
bool ReportBase(wchar_t* base, size_t chars) {
  wchar_t temp[MAX_PATH];
  DWORD n = ::GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) return false;
  wchar_t dir[MAX_PATH + 16];
  _snwprintf(dir, std::size(dir), L"%lsCrashReports", temp);
  dir[std::size(dir) - 1] = L'\0';
  if (!::CreateDirectoryW(dir, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  wchar_t exe[MAX_PATH];
  n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const wchar_t* name = exe;
  for (const wchar_t* p = exe; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  wchar_t stem[MAX_PATH];
  lstrcpynW(stem, name, MAX_PATH);
  for (wchar_t* p = stem + lstrlenW(stem); p > stem; --p)
    if (p[-1] == L'.') {
      p[-1] = L'\0';
      break;
    }
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  int written = _snwprintf(base, chars, L"%ls\\%ls %04u-%02u-%02u %02u.%02u.%02u.%03u", dir, stem, t.wYear, t.wMonth,
                           t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return written > 0 && static_cast<size_t>(written) < chars;
}

DWORD WINAPI WriteReport(LPVOID param) {
  auto* request = static_cast<DumpRequest*>(param);
  wchar_t base[MAX_PATH * 2];
  if (!ReportBase(base, std::size(base))) return 1;
  wchar_t path[MAX_PATH * 2 + 8];
  _snwprintf(path, std::size(path), L"%ls.dmp", base);
  path[std::size(path) - 1] = L'\0';
  HANDLE h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    MINIDUMP_EXCEPTION_INFORMATION info = {request->threadId, request->pointers, FALSE};
    ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), h, MiniDumpNormal, &info, nullptr, nullptr);
    ::CloseHandle(h);
  }
  _snwprintf(path, std::size(path), L"%ls.txt", base);
  path[std::size(path) - 1] = L'\0';
  h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const EXCEPTION_RECORD* record = request->pointers->ExceptionRecord;
    char text[kTextChars * 2 + 256];
    _snprintf(text, sizeof text, "To: %s\r\nSubject: %s\r\nException code: 0x%08lX\r\nAddress: 0x%p\r\n", g_state.to,
              g_state.subject, static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    text[sizeof text - 1] = '\0';
    WriteAll(h, text);
    ::CloseHandle(h);
  }
  return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  // Written from a thread of its own: the faulting thread may have no stack left.
  DumpRequest request = {pointers, ::GetCurrentThreadId()};
  HANDLE thread = ::CreateThread(nullptr, 0, WriteReport, &request, 0, nullptr);
  if (thread) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  } else {
    WriteReport(&request);
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

extern "C" CRASHRPT_API LPVOID WINAPI Install(LPGETLOGFILE, LPCSTR lpTo, LPCSTR lpSubject, LPCSTR, LPCSTR, LPCSTR) {
  // The mail server and account would only matter for sending; the password is not kept.
  CopyText(g_state.to, lpTo);
  CopyText(g_state.subject, lpSubject);
  ::SetUnhandledExceptionFilter(OnUnhandledException);
  return &g_state;
}
