// Process-wide state of the framework: the program's module and resource handles, the
// application's name, and the message box every framework error is shown with.
#pragma once

#include <windows.h>

class CWinApp;
class CWnd;

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle;
  HINSTANCE m_hCurrentResourceHandle;  // where string tables, dialogs and menus are loaded from
  LPCWSTR m_lpszCurrentAppName;
  CWinApp* m_pCurrentWinApp;
};

AFX_MODULE_STATE* AfxGetModuleState();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
LPCWSTR AfxGetAppName();
CWinApp* AfxGetApp();
// The application's main window, or null before it exists (or without an application object).
CWnd* AfxGetMainWnd();

// A message box owned by the main window, titled with the application's name.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = 0);
