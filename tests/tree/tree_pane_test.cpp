// The process tree pane in a real window over a real document: creation and exit events from
// a worker thread, the rebuild, the snapshot, the mouse-only selection and the context menu.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "capture_filters.h"
#include "resource.h"
#include "tree_fixture.h"

namespace {

std::wstring ItemText(const CProcessInfo* p) {
  return std::wstring(p->GetImageName().GetString()) + L" (" + std::to_wstring(p->GetProcessId()) + L")";
}

TEST_F(TreePaneTest, RebuildShowsBothRootsBoldAndTheDocumentsRootsUnderTheRunningOne) {
  CProcessInfo* parent = MakeProcess(m_pDoc, 100, 0, L"parent.exe");
  parent->AddChild(MakeProcess(m_pDoc, 101, 100, L"child.exe"));
  m_pDoc->AddRootProcess(parent);
  m_pDoc->AddRootProcess(MakeProcess(m_pDoc, 200, 0, L"other.exe"));
  m_pane.RebuildProcessTree();
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  const std::vector<std::wstring> top = {L"Activity Processes", L"Inactivity Processes"};
  EXPECT_EQ(ChildTexts(TVI_ROOT), top);
  for (HTREEITEM h : {m_pane.GetRunningRoot(), m_pane.GetFinishedRoot()}) {
    EXPECT_TRUE(tree.GetItemState(h, TVIS_BOLD) & TVIS_BOLD);
    EXPECT_EQ(tree.GetItemData(h), 0u);
  }
  const std::vector<std::wstring> running = {L"parent.exe (100)", L"other.exe (200)"};
  EXPECT_EQ(ChildTexts(m_pane.GetRunningRoot()), running);
  EXPECT_TRUE(tree.GetItemState(m_pane.GetRunningRoot(), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(ChildTexts(parent->m_hTreeItem), std::vector<std::wstring>{L"child.exe (101)"});
  EXPECT_EQ(tree.GetItemData(parent->m_hTreeItem), reinterpret_cast<DWORD_PTR>(parent));
}

TEST_F(TreePaneTest, CreatedProcessGoesUnderItsKnownParentOrBesideTheRoots) {
  CNotepad notepad;
  ASSERT_TRUE(notepad.Started());
  m_pane.RebuildProcessTree();
  // Parent unknown: the top level, after the two roots.
  CProcessInfo* lone = m_pane.OnProcessTreeEvent(1, static_cast<long>(notepad.Pid()));
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->GetImageName(), CString(L"notepad.exe"));
  EXPECT_EQ(lone->GetParentProcessId(), ::GetCurrentProcessId());
  Settle();
  const std::vector<std::wstring> top = {L"Activity Processes", L"Inactivity Processes", ItemText(lone)};
  EXPECT_EQ(ChildTexts(TVI_ROOT), top);

  // Parent known: this test's own process, created first.
  CProcessInfo* self = m_pane.OnProcessTreeEvent(1, static_cast<long>(::GetCurrentProcessId()));
  ASSERT_NE(self, nullptr);
  CProcessInfo* child = m_pane.OnProcessTreeEvent(1, static_cast<long>(notepad.Pid()));
  ASSERT_NE(child, nullptr);
  EXPECT_NE(child, lone) << "each creation event makes its own object";
  Settle();
  ASSERT_NE(self->m_hTreeItem, nullptr);
  EXPECT_EQ(ChildTexts(self->m_hTreeItem), std::vector<std::wstring>{ItemText(child)});
  EXPECT_EQ(self->GetChildren(), CProcessList{child});
}

TEST_F(TreePaneTest, ParentExitMovesTheWholeSubtreeUnderTheFinishedRoot) {
  CNotepad notepad;
  ASSERT_TRUE(notepad.Started());
  m_pane.RebuildProcessTree();
  CProcessInfo* self = m_pane.OnProcessTreeEvent(1, static_cast<long>(::GetCurrentProcessId()));
  CProcessInfo* child = m_pane.OnProcessTreeEvent(1, static_cast<long>(notepad.Pid()));
  ASSERT_TRUE(self && child);
  Settle();
  EXPECT_EQ(m_pane.OnProcessTreeEvent(3, static_cast<long>(::GetCurrentProcessId())), self);
  EXPECT_FALSE(self->m_bRunning);
  EXPECT_TRUE(child->m_bRunning);
  Settle();
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  EXPECT_EQ(ChildTexts(m_pane.GetFinishedRoot()), std::vector<std::wstring>{ItemText(self)});
  EXPECT_EQ(ChildTexts(self->m_hTreeItem), std::vector<std::wstring>{ItemText(child)});
  EXPECT_TRUE(tree.GetItemState(m_pane.GetFinishedRoot(), TVIS_EXPANDED) & TVIS_EXPANDED);
  // The model keeps its place: a root of the document still.
  EXPECT_EQ(m_pDoc->m_lstRootProcesses, CProcessList{self});
  EXPECT_EQ(m_pane.OnProcessTreeEvent(3, 0x7FFFFFF0), nullptr);
  EXPECT_EQ(m_pane.OnProcessTreeEvent(2, static_cast<long>(::GetCurrentProcessId())), nullptr);
}

TEST_F(TreePaneTest, WorkerReturnsAtOnceWhileTheWindowWaitsAndItemsFollow) {
  CNotepad notepad;
  ASSERT_TRUE(notepad.Started());
  m_pane.RebuildProcessTree();
  CProcessInfo* created = nullptr;
  CProcessInfo* exited = nullptr;
  // This thread waits without pumping, as the window does inside Stop's wait for the worker:
  // a worker that needed the window would never finish.
  HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    created = m_pane.OnProcessTreeEvent(1, static_cast<long>(notepad.Pid()));
    exited = m_pane.OnProcessTreeEvent(3, static_cast<long>(notepad.Pid()));
    ::SetEvent(hDone);
  });
  const DWORD dwWait = ::WaitForSingleObject(hDone, 60000);
  ::CloseHandle(hDone);
  if (dwWait != WAIT_OBJECT_0) {
    worker.detach();
    FAIL() << "the worker waited for the window";
  }
  worker.join();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(exited, created);
  EXPECT_EQ(created->m_hTreeItem, nullptr) << "nothing shown before the window ran";
  Settle();
  EXPECT_EQ(ChildTexts(m_pane.GetFinishedRoot()), std::vector<std::wstring>{ItemText(created)});
  const std::vector<std::wstring> top = {L"Activity Processes", L"Inactivity Processes"};
  EXPECT_EQ(ChildTexts(TVI_ROOT), top);
}

TEST_F(TreePaneTest, WorkQueuedBeforeARebuildIsDropped) {
  m_pane.RebuildProcessTree();
  CProcessInfo* p = m_pane.OnProcessTreeEvent(1, static_cast<long>(::GetCurrentProcessId()));
  ASSERT_NE(p, nullptr);
  // A project opens: the document is emptied and read again, then the tree rebuilt.
  m_pDoc->DeleteContents();
  m_pDoc->AddRootProcess(MakeProcess(m_pDoc, 300, 0, L"read.exe"));
  m_pane.RebuildProcessTree();
  Settle();
  const std::vector<std::wstring> top = {L"Activity Processes", L"Inactivity Processes"};
  EXPECT_EQ(ChildTexts(TVI_ROOT), top);
  EXPECT_EQ(ChildTexts(m_pane.GetRunningRoot()), std::vector<std::wstring>{L"read.exe (300)"});

  // Shown by the rebuild already: the creation queued before it adds no second item.
  CProcessInfo* q = m_pane.OnProcessTreeEvent(1, static_cast<long>(::GetCurrentProcessId()));
  m_pane.RebuildProcessTree();
  Settle();
  EXPECT_EQ(ChildTexts(m_pane.GetRunningRoot()), (std::vector<std::wstring>{L"read.exe (300)", ItemText(q)}));
}

TEST_F(TreePaneTest, RefusedIconLeavesNoImageAndARefusedInsertSkipsTheChildren) {
  m_pane.RebuildProcessTree();
  CProcessInfo* p = MakeProcess(m_pDoc, 400, 0, L"noicon.exe");
  HICON hGone = ::CopyIcon(::LoadIconW(nullptr, IDI_APPLICATION));
  ::DestroyIcon(hGone);
  p->m_hIcon = hGone;  // the image list refuses a destroyed icon
  p->AddChild(MakeProcess(m_pDoc, 401, 400, L"kid.exe"));
  m_pDoc->AddRootProcess(p);
  const int nImages = m_pane.GetImageList()->GetImageCount();
  m_pane.InsertProcessItem(p, m_pane.GetRunningRoot());
  EXPECT_EQ(p->m_nIconIndex, -1);
  EXPECT_EQ(m_pane.GetImageList()->GetImageCount(), nImages);
  int nImage = 0, nSelected = 0;
  ASSERT_NE(p->m_hTreeItem, nullptr);
  m_pane.GetTreeCtrl().GetItemImage(p->m_hTreeItem, nImage, nSelected);
  EXPECT_TRUE(nImage < 0 || nImage >= m_pane.GetImageList()->GetImageCount()) << "image " << nImage;
  p->m_hIcon = nullptr;

  // An insert the control refuses (no such parent item): no handle, no children shown.
  const UINT nCount = m_pane.GetTreeCtrl().GetCount();
  CProcessInfo* kid = p->GetChildren().front();
  m_pane.InsertProcessItem(p, reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(0x7FFF0000)));
  EXPECT_EQ(p->m_hTreeItem, nullptr);
  EXPECT_EQ(m_pane.GetTreeCtrl().GetCount(), nCount);
  EXPECT_NE(kid->m_hTreeItem, nullptr) << "the child keeps the item it had";

  // A real path: the shell's small icon enters the list.
  CProcessInfo* shown = MakeProcess(m_pDoc, 402, 0, L"notepad.exe");
  shown->m_strImagePath = L"C:\\windows\\system32\\notepad.exe";
  m_pDoc->AddRootProcess(shown);
  m_pane.InsertProcessItem(shown, m_pane.GetRunningRoot());
  EXPECT_GE(shown->m_nIconIndex, 0);
  EXPECT_NE(shown->m_hIcon, nullptr);
  EXPECT_EQ(CProcessTreeView::GetProcessIcon(L""), nullptr);
}

TEST_F(TreePaneTest, SnapshotListsThisProcessAndItsNotepadBelowIt) {
  CNotepad notepad;
  ASSERT_TRUE(notepad.Started());
  m_pane.SnapshotProcesses();
  CProcessInfo* self = m_pDoc->FindProcessByPid(::GetCurrentProcessId());
  CProcessInfo* child = m_pDoc->FindProcessByPid(notepad.Pid());
  ASSERT_NE(self, nullptr);
  ASSERT_NE(child, nullptr);
  // Other processes of the prefix may be this one's children too.
  const CProcessList children = self->GetChildren();
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  EXPECT_NE(std::find(m_treeHost.m_created.begin(), m_treeHost.m_created.end(), child), m_treeHost.m_created.end());
  ASSERT_NE(child->m_hTreeItem, nullptr);
  EXPECT_EQ(m_pane.GetTreeCtrl().GetParentItem(child->m_hTreeItem), self->m_hTreeItem);
  EXPECT_GE(child->m_nIconIndex, 0);
  // The dialog is gone again. Other programs of the prefix (a started Tarvik.exe) may show
  // theirs on the same display: only this process's windows count.
  HWND hOwn = nullptr;
  for (HWND h = ::FindWindowExW(nullptr, nullptr, nullptr, L"Startup Progress"); h && !hOwn;
       h = ::FindWindowExW(nullptr, h, nullptr, L"Startup Progress")) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (pid == ::GetCurrentProcessId()) hOwn = h;
  }
  EXPECT_EQ(hOwn, nullptr);
}

// ---- selection, commands and the context menu ----

struct MenuSeen {
  std::vector<std::pair<UINT, BOOL>> items;  // id, enabled
  std::wstring addFilterText;
};

MenuSeen ReadMenu(HMENU hPopup) {
  MenuSeen seen;
  for (int i = 0; i < ::GetMenuItemCount(hPopup); ++i) {
    const UINT id = ::GetMenuItemID(hPopup, i);
    seen.items.emplace_back(id, !(::GetMenuState(hPopup, i, MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED)));
    if (id == ID_ADD_FILTER) {
      wchar_t text[128] = {};
      ::GetMenuStringW(hPopup, i, text, 128, MF_BYPOSITION);
      seen.addFilterText = text;
    }
  }
  return seen;
}

class TreeSelectionTest : public TreePaneTest {
 protected:
  void SetUp() override {
    TreePaneTest::SetUp();
    m_pNotepad = MakeProcess(m_pDoc, 500, 0, L"notepad.exe");
    m_pOther = MakeProcess(m_pDoc, 501, 0, L"other.exe");
    m_pDoc->AddRootProcess(m_pNotepad);
    m_pDoc->AddRootProcess(m_pOther);
    m_pane.RebuildProcessTree();
    AfxSetPopupMenuHook([this](HMENU hPopup, HWND) -> UINT {
      m_menus.push_back(ReadMenu(hPopup));
      return 0;
    });
  }
  CProcessInfo* m_pNotepad = nullptr;
  CProcessInfo* m_pOther = nullptr;
  std::vector<MenuSeen> m_menus;
};

TEST_F(TreeSelectionTest, OnlyTheMouseSelectsAProcess) {
  CTreeCtrl& tree = m_pane.GetTreeCtrl();
  Click(m_pNotepad->m_hTreeItem);
  EXPECT_EQ(tree.GetSelectedItem(), m_pNotepad->m_hTreeItem);
  EXPECT_EQ(m_pane.GetSelectedProcess(), m_pNotepad);
  EXPECT_EQ(m_pDoc->GetSelectedProcess(), m_pNotepad);

  struct Case {
    const char* how;
    std::function<void()> act;
    BOOL bCaretMoves;  // a right click leaves the caret where the cursor's last message was
  };
  const Case kCases[] = {
      {"arrow key", [&] { tree.SendMessage(WM_KEYDOWN, VK_DOWN, 0); }, TRUE},
      {"TVM_SELECTITEM", [&] { tree.SelectItem(m_pOther->m_hTreeItem); }, TRUE},
      {"right click", [&] { Click(m_pOther->m_hTreeItem, TRUE); }, FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.how);
    tree.SelectItem(m_pNotepad->m_hTreeItem);
    PumpMessages();
    c.act();
    PumpMessages();
    if (c.bCaretMoves) {
      EXPECT_EQ(tree.GetSelectedItem(), m_pOther->m_hTreeItem) << "the caret moves";
    }
    EXPECT_EQ(m_pane.GetSelectedProcess(), m_pNotepad);
    EXPECT_EQ(m_pDoc->GetSelectedProcess(), m_pNotepad);
  }

  Click(m_pane.GetRunningRoot());
  EXPECT_EQ(m_pane.GetSelectedProcess(), nullptr);
  EXPECT_EQ(m_pDoc->GetSelectedProcess(), nullptr);
}

TEST_F(TreeSelectionTest, MenuCommandsNeedAProcessAndAddFilterNamesIt) {
  // Nothing selected yet: the right click's menu shows the three commands disabled.
  Click(m_pOther->m_hTreeItem, TRUE);
  ASSERT_EQ(m_menus.size(), 1u);
  const std::vector<std::pair<UINT, BOOL>> disabled = {
      {ID_PROCESS_PROPERTY, FALSE}, {ID_CREATE_REPORTS_BUTTON, FALSE}, {ID_ADD_FILTER, FALSE}};
  EXPECT_EQ(m_menus[0].items, disabled);

  Click(m_pNotepad->m_hTreeItem);
  Click(m_pOther->m_hTreeItem, TRUE);
  ASSERT_EQ(m_menus.size(), 2u);
  const std::vector<std::pair<UINT, BOOL>> enabled = {
      {ID_PROCESS_PROPERTY, TRUE}, {ID_CREATE_REPORTS_BUTTON, TRUE}, {ID_ADD_FILTER, TRUE}};
  EXPECT_EQ(m_menus[1].items, enabled);
  EXPECT_EQ(m_menus[1].addFilterText, L"Add  'notepad.exe' as a Filter");

  // A click on a root clears the process: disabled again.
  Click(m_pane.GetFinishedRoot());
  Click(m_pOther->m_hTreeItem, TRUE);
  ASSERT_EQ(m_menus.size(), 3u);
  EXPECT_EQ(m_menus[2].items, disabled);
}

TEST_F(TreeSelectionTest, AddFilterAddsANewRecordOrKeepsAnExistingOnesEnabledFlag) {
  int nDialogs = 0;
  AfxSetModalDialogHook([&](CWnd* pDialog) {
    ++nDialogs;
    auto* pDlg = dynamic_cast<CProcessFilterSettingsDlg*>(pDialog);
    ASSERT_NE(pDlg, nullptr);
    CString name;
    pDlg->GetDlgItem(IDC_FILTER_PROCESS_NAME)->GetWindowText(name);
    EXPECT_EQ(name, CString(L"notepad.exe"));
    pDlg->SendMessage(WM_COMMAND, IDOK);
  });
  Click(m_pNotepad->m_hTreeItem);

  m_pane.SendMessage(WM_COMMAND, ID_ADD_FILTER);
  ASSERT_EQ(nDialogs, 1);
  CFilterSettings* pNew = m_treeHost.m_settings.FindFilter(L"notepad.exe");
  ASSERT_NE(pNew, nullptr);
  EXPECT_TRUE(pNew->m_bEnable);
  EXPECT_EQ(pNew->m_dwProcessMask, kDefaultProcessMask);
  ASSERT_EQ(m_treeHost.m_pushes.size(), 1u);
  EXPECT_EQ(m_treeHost.m_pushes[0].pProcess, m_pNotepad);
  EXPECT_EQ(m_treeHost.m_pushes[0].pFilter, pNew);

  // An existing record: its masks are the dialog's, its enabled flag its own.
  pNew->m_bEnable = FALSE;
  pNew->m_dwFileMask = 0x1;
  m_pane.SendMessage(WM_COMMAND, ID_ADD_FILTER);
  ASSERT_EQ(nDialogs, 2);
  EXPECT_EQ(m_treeHost.m_settings.FindFilter(L"notepad.exe"), pNew);
  EXPECT_FALSE(pNew->m_bEnable);
  EXPECT_EQ(pNew->m_dwFileMask, kDefaultFileMask);
  ASSERT_EQ(m_treeHost.m_pushes.size(), 2u);
  EXPECT_EQ(m_treeHost.m_pushes[1].pFilter, pNew);

  // Cancelled: nothing pushed.
  AfxSetModalDialogHook([&](CWnd* pDialog) { pDialog->SendMessage(WM_COMMAND, IDCANCEL); });
  m_pane.SendMessage(WM_COMMAND, ID_ADD_FILTER);
  EXPECT_EQ(m_treeHost.m_pushes.size(), 2u);
}

TEST_F(TreeSelectionTest, DoubleClickOpensTheSheetOnlyWithAProcess) {
  std::vector<std::wstring> titles;
  AfxSetModalDialogHook([&](CWnd* pDialog) {
    CString title;
    pDialog->GetWindowText(title);
    titles.emplace_back(title.GetString());
    pDialog->SendMessage(WM_COMMAND, IDCANCEL);
  });
  m_pane.SendMessage(WM_TREE_DOUBLE_CLICK);
  EXPECT_TRUE(titles.empty());
  Click(m_pNotepad->m_hTreeItem);
  m_pane.SendMessage(WM_TREE_DOUBLE_CLICK);
  EXPECT_EQ(titles, std::vector<std::wstring>{L"\"notepad.exe\" Process Property"});
}

}  // namespace
