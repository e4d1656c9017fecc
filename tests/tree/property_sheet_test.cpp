// The process property sheet through the modal seam, and the bounded number of its grid.
#include <gtest/gtest.h>

#include "process_property_sheet.h"
#include "resource.h"
#include "tree_fixture.h"

namespace {

std::vector<std::wstring> TreeTexts(CTreeCtrl& tree, HTREEITEM hParent) {
  std::vector<std::wstring> texts;
  // A null parent stands for the top level. Only one level is read; the items' own children are
  // left out.
  HTREEITEM h = hParent ? tree.GetChildItem(hParent) : tree.GetRootItem();
  for (; h; h = tree.GetNextSiblingItem(h)) texts.emplace_back(tree.GetItemText(h).GetString());
  return texts;
}

// Gives each test a document with one process, five counted events and two modules. The expected
// numbers in the tests come from these values, so a change here has to be carried over to them.
class PropertySheetTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pDoc = new CTarvikDoc;
    // TearDown deletes the document itself, so the framework must not do it as well.
    m_pDoc->m_bAutoDelete = FALSE;
    m_pProcess = MakeProcess(m_pDoc, 77, 0, L"a.exe");
    m_pDoc->AddRootProcess(m_pProcess);
    // Event type 8 is counted three times and shows up as 3 in the OpenKey row; the two types
    // after it are counted once each.
    for (int i = 0; i < 3; ++i) m_pProcess->CountEvent(8);
    m_pProcess->CountEvent(1);
    m_pProcess->CountEvent(28);
    // The higher address comes first, so a module list sorted by address would put the wrong name
    // in row 0.
    for (DWORD base : {0x10000000u, 0x00400000u}) {
      auto* module = new CModuleInfo;
      module->m_hModule = base;
      module->m_strBaseName.Format(L"m%X.dll", base);
      module->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(base));
      module->m_moduleInfo.SizeOfImage = 0x2000;
      // The document and the process hold the same module pointer, not two copies.
      m_pDoc->AddModule(module);
      m_pProcess->m_lstModules.push_back(module);
    }
  }
  void TearDown() override {
    // The hooks capture locals of the test by reference. Clearing them here also covers a test
    // that left early on a failed ASSERT.
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    delete m_pDoc;
  }
  CTarvikDoc* m_pDoc = nullptr;
  CProcessInfo* m_pProcess = nullptr;
};

TEST_F(PropertySheetTest, ThreePagesInOrderUnderATitleThatQuotesTheName) {
  // What the sheet shows is copied out while it is open and compared after DoModal, when its
  // windows are gone. Counts start at -1 so that a missing row differs from a row that shows 0, as
  // CreateFile does.
  struct Seen {
    std::wstring title;
    std::vector<std::wstring> pageClasses;
    std::vector<std::wstring> general;
    std::vector<std::wstring> groups;
    std::vector<int> groupSizes;
    long nOpenKey = -1;
    long nCreateFile = -1;
    long nRenameFolder = -1;
    long nProcessCreate = -1;
    BOOL bAnyEditable = FALSE;
    std::vector<std::wstring> firstModule;
    std::vector<std::wstring> moduleIndexes;
  } seen;
  AfxSetModalDialogHook([&](CWnd* pDialog) {
    auto* pSheet = dynamic_cast<CProcessPropertySheet*>(pDialog);
    // A failed ASSERT here leaves only the lambda; the checks after DoModal then fail on the empty
    // record.
    ASSERT_NE(pSheet, nullptr);
    CString title;
    pSheet->GetWindowText(title);
    seen.title = title.GetString();
    for (int i = 0; i < pSheet->GetPageCount(); ++i)
      seen.pageClasses.emplace_back(CString(pSheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName).GetString());
    seen.general = TreeTexts(pSheet->m_pageGeneral.m_wndTree, nullptr);

    // A property sheet creates a page's window when the page is first activated, so each page is
    // made active before its controls are read.
    pSheet->SetActivePage(1);
    CMFCPropertyGridCtrl& grid = pSheet->m_pageEvents.m_wndPropList;
    for (int g = 0; g < grid.GetPropertyCount(); ++g) {
      CMFCPropertyGridProperty* pGroup = grid.GetProperty(g);
      seen.groups.emplace_back(pGroup->GetName());
      seen.groupSizes.push_back(pGroup->GetSubItemsCount());
      for (int i = 0; i < pGroup->GetSubItemsCount(); ++i) {
        CMFCPropertyGridProperty* pItem = pGroup->GetSubItem(i);
        // Gathers over all items: a single editable one is enough to fail the check below.
        seen.bAnyEditable |= pItem->IsAllowEdit();
        const std::wstring name = pItem->GetName();
        const long value = pItem->GetValue().lVal;
        if (name == L"OpenKey") seen.nOpenKey = value;
        if (name == L"CreateFile") seen.nCreateFile = value;
        if (name == L"RenameFolder") seen.nRenameFolder = value;
        if (name == L"Process Create") seen.nProcessCreate = value;
      }
    }

    pSheet->SetActivePage(2);
    CListCtrl& list = pSheet->m_pageModules.m_wndList;
    for (int c = 0; c < 10; ++c) seen.firstModule.emplace_back(list.GetItemText(0, c).GetString());
    for (int r = 0; r < list.GetItemCount(); ++r) seen.moduleIndexes.emplace_back(list.GetItemText(r, 0).GetString());
    // Closes the sheet from inside the hook, as its Cancel button would.
    pSheet->SendMessage(WM_COMMAND, IDCANCEL);
  });
  CProcessPropertySheet sheet;
  sheet.m_pProcess = m_pProcess;
  sheet.DoModal();

  EXPECT_EQ(seen.title, L"\"a.exe\" Process Property");
  const std::vector<std::wstring> classes = {L"CProcessBaseInfoPage", L"CProcessEventsStatisticsPage",
                                             L"CProcessModuleListPage"};
  EXPECT_EQ(seen.pageClasses, classes);
  ASSERT_GE(seen.general.size(), 9u);
  EXPECT_EQ(seen.general[0].rfind(L"User : ", 0), 0u);
  // Eight top-level rows, at indexes 0 to 7, come before the first group caption.
  EXPECT_EQ(seen.general[8], L"Version details");
  const std::vector<std::wstring> groups = {L"Registry Events", L"File Events", L"Process & Thread Events"};
  EXPECT_EQ(seen.groups, groups);
  // The groups hold 28 rows although only three kinds of event were counted, so kinds without
  // events are listed too.
  EXPECT_EQ(seen.groupSizes, (std::vector<int>{10, 12, 6}));
  EXPECT_EQ(seen.nOpenKey, 3);
  EXPECT_EQ(seen.nCreateFile, 0);
  EXPECT_EQ(seen.nRenameFolder, 1);
  EXPECT_EQ(seen.nProcessCreate, 1);
  EXPECT_FALSE(seen.bAnyEditable) << "counts are what was captured";
  ASSERT_EQ(seen.firstModule.size(), 10u);
  EXPECT_EQ(seen.firstModule[0], L"1");
  EXPECT_EQ(seen.firstModule[1], L"m10000000.dll");
  EXPECT_EQ(seen.firstModule[3], L"0x10000000");
  EXPECT_EQ(seen.firstModule[4], L"0x2000");
  EXPECT_EQ(seen.moduleIndexes, (std::vector<std::wstring>{L"1", L"2"}));
}

TEST_F(PropertySheetTest, GeneralPageGroupsAreBoldAndHoldTheirRows) {
  CTreeCtrl tree;
  LPCWSTR cls = AfxRegisterWndClass(0);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, cls, L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr));
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &host, 1));
  CProcessBaseInfoPage::FillProcessDetails(tree, m_pProcess);
  HTREEITEM hVersion = nullptr;
  for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
    if (tree.GetItemText(h) == L"Version details") hVersion = h;
  ASSERT_NE(hVersion, nullptr);
  // The state is masked again because the call may return bits beyond those asked for.
  EXPECT_TRUE(tree.GetItemState(hVersion, TVIS_BOLD) & TVIS_BOLD);
  EXPECT_TRUE(tree.GetItemState(hVersion, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(TreeTexts(tree, hVersion).size(), 7u);
  // A null process empties the tree, so rows from the earlier fill must not survive.
  CProcessBaseInfoPage::FillProcessDetails(tree, nullptr);
  EXPECT_EQ(tree.GetCount(), 0u);
  host.DestroyWindow();
}

TEST(BoundedNumber, AnEditWithinTheBoundsIsTakenAndOneOutsideRefusedWithOneMessage) {
  LPCWSTR cls = AfxRegisterWndClass(0);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, cls, L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CMFCPropertyGridCtrl grid;
  ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 300, 200), &host, 5));
  auto* pGroup = new CMFCPropertyGridProperty(CString(L"Counts"));
  // Starts at 5 with the bounds 1 and 100, both of which are allowed values.
  auto* pItem = new CBoundedNumberSubProp(CString(L"OpenKey"), 5, 1, 100);
  pGroup->AddSubItem(pItem);
  grid.AddProperty(pGroup);

  struct Case {
    const wchar_t* text;
    BOOL bTaken;
    long nValueAfter;
    int nMessages;
    BOOL bNested;  // the check runs again while the message shows
  };
  // The cases share one item and depend on their order: 100 is the last value accepted, so each
  // refused text after it must leave 100 in place.
  const Case kCases[] = {
      {L"5", TRUE, 5, 0, FALSE},    {L"50", TRUE, 50, 0, FALSE},  {L"1", TRUE, 1, 0, FALSE},
      {L"100", TRUE, 100, 0, FALSE}, {L"101", FALSE, 100, 1, FALSE}, {L"0", FALSE, 100, 1, FALSE},
      {L"-7", FALSE, 100, 1, TRUE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text " << CStringA(c.text).GetString());
    std::vector<std::wstring> messages;
    BOOL bNestedResult = FALSE;
    AfxSetMessageBoxHook([&](LPCWSTR lpszText, UINT) {
      messages.emplace_back(lpszText);
      // A message box can take the focus from the edit field and so start the check again before
      // the first one has returned. The hook imitates this by calling it directly; the inner call
      // must pass quietly, or each message would raise another.
      if (c.bNested) bNestedResult = pItem->OnUpdateValue();
      return IDOK;
    });
    ASSERT_TRUE(grid.EditItem(pItem));
    // The in-place edit control is reached through the focus, which it holds once editing has
    // begun.
    CWnd* pEdit = pItem->IsInPlaceEditing() ? CWnd::GetFocus() : nullptr;
    ASSERT_NE(pEdit, nullptr);
    pEdit->SetWindowText(c.text);
    EXPECT_EQ(pItem->OnUpdateValue(), c.bTaken);
    EXPECT_EQ(pItem->GetValue().lVal, c.nValueAfter);
    EXPECT_EQ(static_cast<int>(messages.size()), c.nMessages);
    if (c.nMessages) {
      EXPECT_EQ(messages[0], L"Value must be between 1 and 100.");
    }
    if (c.bNested) {
      EXPECT_TRUE(bNestedResult) << "the nested check passes without a second message";
    }
    // The hook refers to messages and bNestedResult of this round, so it is removed before they go
    // out of scope.
    AfxSetMessageBoxHook(nullptr);
    // Ends the edit even after a refused text, so that the next round opens a fresh one.
    pItem->OnEndEdit();
  }
  host.DestroyWindow();
}

}  // namespace
