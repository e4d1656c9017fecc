// Holds the test prefix's desktop for a whole test run: tools/pre-test.d/desktop-keeper starts it
// before CTest, and the end of the run's wine server ends it.
//
// Wine starts the desktop's process the first time a program asks for the desktop window, as a
// child of that program, and the child keeps the program's standard error. The desktop then lives
// as long as any program uses it. Were the first asker a test, that test's output pipe would stay
// open until the last window user of the whole run ended, and CTest waits for the pipe to close
// before it counts the test as finished. This program asks first, with its output elsewhere, and
// stays a user of the desktop until it is ended.
//   desktop_keeper [READY_FILE]      the file is written once the desktop window exists
#include <windows.h>

#include <shellapi.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HWND hDesktop = ::GetDesktopWindow();
  DWORD dwOwner = 0;
  if (!hDesktop || !::GetWindowThreadProcessId(hDesktop, &dwOwner) || !dwOwner) return 1;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv && argc > 1) {
    HANDLE hReady = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hReady == INVALID_HANDLE_VALUE) return 2;
    ::CloseHandle(hReady);
  }
  if (argv) ::LocalFree(argv);
  ::Sleep(INFINITE);
  return 0;
}
