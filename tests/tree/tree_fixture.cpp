#include "tree_fixture.h"

#include "resource.h"
#include "test_app_environment.h"

namespace {

HWND SharedTreeFrame() {
  static HWND hFrame = nullptr;
  if (!hFrame) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"TreeTestFrame";
    ::RegisterClassW(&wc);
    // Kept for the whole run: the X11 driver waits for a window manager when a top-level goes.
    hFrame = ::CreateWindowExW(0, wc.lpszClassName, L"Tree", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 10, 10, 700, 600,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(hFrame, SW_SHOW);
    ::UpdateWindow(hFrame);
  }
  return hFrame;
}

// The application object with the pane's context menu kept.
void KeepTreeMenu(CWinAppEx* pApp) { pApp->GetContextMenuManager()->AddMenu(L"ProcessTree", IDR_PROCESS_TREE_MENU); }

testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CTestAppEnvironment(SharedTreeFrame, KeepTreeMenu));

}  // namespace

CProcessInfo* MakeProcess(CTarvikDoc* pDoc, DWORD dwPid, DWORD dwParentPid, LPCWSTR lpszName) {
  auto* p = new CProcessInfo(dwPid, pDoc);
  p->m_dwParentProcessId = dwParentPid;
  p->m_strImageName = lpszName;
  return p;
}

void TreePaneTest::SetUp() {
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_WINDOW));
  ASSERT_TRUE(m_host.CreateEx(0, cls, L"Host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 560,
                              SharedTreeFrame(), nullptr));
  m_pDoc = new CTarvikDoc;
  m_pDoc->m_bAutoDelete = FALSE;
  m_treeHost.m_pDoc = m_pDoc;
  m_pane.SetHost(&m_treeHost);
  ASSERT_TRUE(m_pane.Create(L"Process Tree View", &m_host, CRect(0, 0, 400, 540), TRUE, IDC_PROCESS_TREE_PANE,
                            WS_CHILD | WS_VISIBLE | CBRS_LEFT | WS_CAPTION));
  m_pane.SetWindowPos(nullptr, 0, 0, 400, 540, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
}

void TreePaneTest::TearDown() {
  AfxSetPopupMenuHook(nullptr);
  AfxSetModalDialogHook(nullptr);
  AfxSetMessageBoxHook(nullptr);
  Settle();
  if (m_pane.m_hWnd) m_pane.DestroyWindow();
  if (m_host.m_hWnd) m_host.DestroyWindow();
  PumpMessages();
  delete m_pDoc;
}

std::vector<std::wstring> TreePaneTest::ChildTexts(HTREEITEM hParent) {
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  std::vector<std::wstring> texts;
  HTREEITEM h = hParent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(hParent);
  for (; h; h = tree.GetNextSiblingItem(h)) texts.emplace_back(tree.GetItemText(h).GetString());
  return texts;
}

HTREEITEM TreePaneTest::FindItem(HTREEITEM hParent, const std::wstring& text) {
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  HTREEITEM h = hParent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(hParent);
  for (; h; h = tree.GetNextSiblingItem(h))
    if (text == tree.GetItemText(h).GetString()) return h;
  return nullptr;
}

void TreePaneTest::Click(HTREEITEM hItem, BOOL bRight) {
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  tree.EnsureVisible(hItem);
  CRect rect;
  ASSERT_TRUE(tree.GetItemRect(hItem, rect, TRUE));
  const LPARAM lParam = MAKELPARAM(rect.left + 2, (rect.top + rect.bottom) / 2);
  // The control follows the press until the release; it is waiting in the queue.
  tree.PostMessage(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, 0, lParam);
  tree.SendMessage(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, bRight ? MK_RBUTTON : MK_LBUTTON, lParam);
  PumpMessages();
}

CNotepad::CNotepad() {
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  wcscat_s(path, L"\\notepad.exe");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  std::wstring command = std::wstring(L"\"") + path + L"\"";
  if (!::CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_info))
    m_info = {};
  if (m_info.hProcess) ::WaitForInputIdle(m_info.hProcess, 10000);
}

CNotepad::~CNotepad() {
  if (!m_info.hProcess) return;
  ::TerminateProcess(m_info.hProcess, 0);
  ::WaitForSingleObject(m_info.hProcess, 10000);
  ::CloseHandle(m_info.hProcess);
  ::CloseHandle(m_info.hThread);
}
