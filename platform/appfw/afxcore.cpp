/*
 * Holds the one process-wide module state and answers from it what the framework asks about
 * handles, application name and main window. AfxGetModuleState fills in the handles on first use,
 * and the other getters go through it. AfxMessageBox asks a hook first and shows a real box only
 * when the hook answers -1.
 */
#include "afxcore.h"

#include "appcore.h"
#include "dialog.h"

namespace {
AFX_MODULE_STATE g_moduleState = {nullptr, nullptr, nullptr, nullptr};

// The program's own module: for a DLL linked with the framework, the DLL.
HINSTANCE ThisModule() {
  HMODULE h = nullptr;
  // The function's own address identifies the module it was linked into, and the unchanged
  // reference count means there is no handle to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}
}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() {
  if (!g_moduleState.m_hCurrentInstanceHandle) {
    g_moduleState.m_hCurrentInstanceHandle = ThisModule();
    if (!g_moduleState.m_hCurrentResourceHandle) g_moduleState.m_hCurrentResourceHandle = g_moduleState.m_hCurrentInstanceHandle;
  }
  return &g_moduleState;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }
LPCWSTR AfxGetAppName() {
  LPCWSTR name = AfxGetModuleState()->m_lpszCurrentAppName;
  return name ? name : L"";
}
CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->GetMainWnd() : nullptr;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
  int answer = AfxCallMessageBoxHook(lpszText, nType);
  if (answer != -1) return answer;
  CWnd* pMain = AfxGetMainWnd();
  HWND hOwner = pMain ? pMain->GetSafeHwnd() : nullptr;
  // Owning the box by the last active popup puts it above an open dialog instead of behind it.
  if (hOwner) hOwner = ::GetLastActivePopup(hOwner);
  // Without a requested icon the buttons choose one: MB_YESNO gets the question mark, MB_OK the
  // exclamation mark, MB_RETRYCANCEL none.
  if ((nType & MB_ICONMASK) == 0) {
    UINT button = nType & MB_TYPEMASK;
    nType |= (button == MB_OK || button == MB_OKCANCEL) ? MB_ICONEXCLAMATION
             : (button == MB_YESNO || button == MB_YESNOCANCEL) ? MB_ICONQUESTION : 0;
  }
  return ::MessageBoxW(hOwner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text, nType, nIDHelp);
}

