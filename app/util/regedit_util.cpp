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
// A character message as a key press posts it (repeat count 1): the key tree under Wine
// ignores one without.
constexpr LPARAM kCharKeyData = 1;
// Characters typed within a short time extend the tree's search text, and an arrow key does not
// start a new one under Wine (450 ms there, measured): each key name after the first waits
// until the text of the one before has lapsed.
constexpr DWORD kTypeAheadLapseMs = 500;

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
  bool typed = false, newName = false;
  for (const wchar_t* p = keyPath ? keyPath : L""; *p; ++p) {
    if (*p == L'\\') {
      SendMessageW(tree, WM_KEYDOWN, VK_RIGHT, 0);
      newName = true;
      continue;
    }
    if (typed && newName) Sleep(kTypeAheadLapseMs);
    SendMessageW(tree, WM_CHAR, *p, kCharKeyData);
    typed = true;
    newName = false;
  }
  return 0;
}
