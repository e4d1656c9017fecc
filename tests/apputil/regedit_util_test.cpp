#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "regedit_util.h"

namespace {

// What the stand-in key tree received, as (message, key or character).
std::vector<std::pair<UINT, WPARAM>> g_received;

WNDPROC g_treeProc = nullptr;

LRESULT CALLBACK RecordingTreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_CHAR) g_received.emplace_back(msg, wParam);
  return CallWindowProcW(g_treeProc, hwnd, msg, wParam, lParam);
}

// A window with the editor's class names, so that the messages can be checked.
struct StandInEditor {
  HWND main = nullptr;
  HWND tree = nullptr;
  explicit StandInEditor(bool withTree) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RegEdit_RegEdit";
    RegisterClassW(&wc);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    main = CreateWindowExW(0, L"RegEdit_RegEdit", L"stand-in editor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                           nullptr, wc.hInstance, nullptr);
    if (!withTree) return;
    // A real key tree, with its messages recorded on the way in.
    tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, main, nullptr,
                           wc.hInstance, nullptr);
    if (tree)
      g_treeProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingTreeProc)));
  }
  // Destroying the parent destroys the tree with it.
  ~StandInEditor() { DestroyWindow(main); }
};

// The expected keys are 31 Left, which collapse or climb, one Right to open the root, then the
// path with each backslash as Right. HKEY_CURRENT_USER\Software\Tarvik has 33 characters, so 65
// messages; an empty path still gives 32.
std::vector<std::pair<UINT, WPARAM>> Expected(const wchar_t* path) {
  std::vector<std::pair<UINT, WPARAM>> keys(31, {WM_KEYDOWN, VK_LEFT});
  keys.emplace_back(WM_KEYDOWN, VK_RIGHT);
  for (const wchar_t* p = path; *p; ++p)
    keys.emplace_back(*p == L'\\' ? WM_KEYDOWN : WM_CHAR, *p == L'\\' ? WPARAM(VK_RIGHT) : WPARAM(*p));
  return keys;
}

TEST(OpenRegeditAtKey, WalksTheKeyTreeWithKeyMessages) {
  StandInEditor editor(true);
  ASSERT_NE(editor.tree, nullptr);
  for (const wchar_t* path : {L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER\\Software\\Tarvik", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
    g_received.clear();
    EXPECT_EQ(OpenRegeditAtKey(path), 0u);
    EXPECT_EQ(g_received, Expected(path));
  }
}

TEST(OpenRegeditAtKey, EditorWithoutKeyTreeIsAnError) {
  StandInEditor editor(false);
  g_received.clear();
  EXPECT_NE(OpenRegeditAtKey(L"HKEY_CLASSES_ROOT"), 0u);
  EXPECT_TRUE(g_received.empty());
}

TEST(OpenRegeditAtKey, StartsTheEditorWhenNoneRuns) {
  // The test closes the editor it finds, so it must not run against one that was already open.
  if (FindWindowW(L"RegEdit_RegEdit", nullptr)) GTEST_SKIP() << "an editor is already running";
  EXPECT_EQ(OpenRegeditAtKey(L"HKEY_CURRENT_USER\\Software"), 0u);
  HWND editor = FindWindowW(L"RegEdit_RegEdit", nullptr);
  ASSERT_NE(editor, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(editor, &pid);
  // The handle is taken before the close request, while the process id still belongs to the
  // editor.
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  PostMessageW(editor, WM_CLOSE, 0, 0);
  if (process) {
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    CloseHandle(process);
  }
}

}  // namespace
