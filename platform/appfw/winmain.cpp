// The program entry of a framework program: hands over to the application object.
#include <windows.h>

#include "appcore.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int nCmdShow) {
  // The wide command line after the program's own name.
  LPWSTR p = GetCommandLineW();
  bool quoted = *p == L'"';
  if (quoted) ++p;
  while (*p && (quoted ? *p != L'"' : (*p != L' ' && *p != L'\t'))) ++p;
  if (quoted && *p) ++p;
  while (*p == L' ' || *p == L'\t') ++p;
  return AfxWinMain(hInstance, hPrevInstance, p, nCmdShow);
}
