#include "regedit_util.h"

#include <shellapi.h>

#include "crt_format.h"

namespace {

const wchar_t kEditorClass[] = L"RegEdit_RegEdit";
const wchar_t kTreeClass[] = L"SysTreeView32";
constexpr DWORD kStartIdleWaitMs = 200;
// Enough left-arrow presses to collapse any path back to the top item.
constexpr int kCollapseKeyPresses = 31;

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
    if (run.hProcess) {
      WaitForInputIdle(run.hProcess, kStartIdleWaitMs);
      CloseHandle(run.hProcess);
    }
    editor = FindWindowW(kEditorClass, nullptr);
    if (!editor) return ERROR_NOT_FOUND;
  }

  ShowWindow(editor, SW_SHOWNORMAL);
  HWND tree = FindWindowExW(editor, nullptr, kTreeClass, nullptr);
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
