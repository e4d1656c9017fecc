#include "regedit_util.h"

#include <shellapi.h>

#include "crt_format.h"

namespace {

const wchar_t kEditorClass[] = L"RegEdit_RegEdit";
const wchar_t kTreeClass[] = L"SysTreeView32";
constexpr DWORD kStartIdleWaitMs = 200;
// A freshly started editor may show its window only after it went idle (so under Wine).
constexpr int kWindowLookups = 20;
constexpr DWORD kWindowLookupPauseMs = 100;
// Enough left-arrow presses to collapse any path back to the top item.
constexpr int kCollapseKeyPresses = 31;

BOOL CALLBACK TakeKeyTree(HWND child, LPARAM found) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, kTreeClass) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// The first key tree among the window's descendants: the editor's tree is a direct child on
// Windows, inside a pane window elsewhere.
HWND FindKeyTree(HWND editor) {
  HWND tree = FindWindowExW(editor, nullptr, kTreeClass, nullptr);
  if (!tree) EnumChildWindows(editor, TakeKeyTree, reinterpret_cast<LPARAM>(&tree));
  return tree;
}

}  // namespace

DWORD OpenRegeditAtKey(LPCWSTR keyPath) {
  HWND editor = FindWindowW(kEditorClass, nullptr);
  if (!editor) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring program = CrtFormatStringW(L"%s\\regedit.exe", windows);
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.lpFile = program.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run)) return GetLastError();
    if (run.hProcess) WaitForInputIdle(run.hProcess, kStartIdleWaitMs);
    editor = FindWindowW(kEditorClass, nullptr);
    for (int i = 0; !editor && run.hProcess && i < kWindowLookups; ++i) {
      if (WaitForSingleObject(run.hProcess, kWindowLookupPauseMs) != WAIT_TIMEOUT) break;  // it ended
      editor = FindWindowW(kEditorClass, nullptr);
    }
    if (run.hProcess) CloseHandle(run.hProcess);
    if (!editor) return ERROR_NOT_FOUND;
  }

  ShowWindow(editor, SW_SHOWNORMAL);
  HWND tree = FindKeyTree(editor);
  if (!tree) return ERROR_NOT_FOUND;
  SetForegroundWindow(tree);

  for (int i = 0; i < kCollapseKeyPresses; ++i) SendMessageW(tree, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(tree, WM_KEYDOWN, VK_RIGHT, 0);
  // "\" expands the current item; any other character selects the child it begins by typing.
  for (const wchar_t* p = keyPath ? keyPath : L""; *p; ++p) {
    if (*p == L'\\')
      SendMessageW(tree, WM_KEYDOWN, VK_RIGHT, 0);
    else
      SendMessageW(tree, WM_CHAR, *p, 0);
  }
  return 0;
}
