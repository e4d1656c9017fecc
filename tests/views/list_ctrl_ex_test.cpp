// The activity list: hideable columns that keep their width, the header menu, autosizing from
// the rows on the page, and the private messages that let the parent decide each cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_ctrl_ex.h"
#include "view_host.h"

namespace {

constexpr UINT kIdList = 107;

// Records the header menu instead of showing it: the items, their ids and checks.
class CMenuRecordingList : public CMFCListCtrlEx {
 public:
  struct Item {
    UINT id;
    std::wstring text;
    bool checked;
  };
  std::vector<Item> m_menu;
  int m_nMenus = 0;

 protected:
  void ShowColumnMenu(HMENU hMenu, CPoint) override {
    ++m_nMenus;
    m_menu.clear();
    for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
      WCHAR sz[128] = {};
      ::GetMenuStringW(hMenu, static_cast<UINT>(i), sz, 128, MF_BYPOSITION);
      UINT state = ::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
      m_menu.push_back({::GetMenuItemID(hMenu, i), sz, (state & MF_CHECKED) != 0});
    }
  }
};

class ListCtrlExTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(600, 400));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 600, 400), &host, kIdList));
    PumpMessages();
  }
  void AddColumns(std::initializer_list<int> widths) {
    int i = list.GetHeaderCtrl()->GetItemCount();
    for (int w : widths) {
      std::wstring title = L"Column " + std::to_wstring(i);
      ASSERT_EQ(list.InsertColumn(i, title.c_str(), LVCFMT_LEFT, w), i);
      ++i;
    }
  }
  LRESULT SendHeaderNotify(UINT code, int nItem, HDITEMW* pItem = nullptr) {
    NMHEADERW nm = {};
    nm.hdr.hwndFrom = list.GetHeaderCtrl()->m_hWnd;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.iItem = nItem;
    nm.pitem = pItem;
    return list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  }
  // A client point of the list in screen coordinates.
  CPoint ToScreen(int x, int y) {
    CPoint pt(x, y);
    list.ClientToScreen(&pt);
    return pt;
  }
  void PressCtrlPlus() {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    list.SendMessage(WM_KEYDOWN, VK_ADD, 1);
    keys[VK_CONTROL] = saved;
    ::SetKeyboardState(keys);
  }
  CListHost host;
  CMenuRecordingList list;
};

TEST_F(ListCtrlExTest, AttachingAddsTheListStyles) {
  DWORD ex = list.GetExtendedStyle();
  for (DWORD style : {LVS_EX_DOUBLEBUFFER, LVS_EX_FULLROWSELECT, LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES}) {
    EXPECT_TRUE(ex & style) << std::hex << "missing 0x" << style << " in 0x" << ex;
  }
}

TEST(ListCtrlExAttach, AListMadeElsewhereGetsTheStylesWhenSubclassed) {
  CListHost host;
  ASSERT_TRUE(host.CreateHost(300, 200));
  HWND hList = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 200, host.m_hWnd,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(hList, nullptr);
  ::SendMessageW(hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
  CMFCListCtrlEx list;
  ASSERT_TRUE(list.SubclassWindow(hList));
  DWORD ex = list.GetExtendedStyle();
  for (DWORD style : {LVS_EX_DOUBLEBUFFER, LVS_EX_FULLROWSELECT, LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES, LVS_EX_CHECKBOXES})
    EXPECT_TRUE(ex & style) << std::hex << "missing 0x" << style << " in 0x" << ex;
  // Columns made after attaching get their records.
  list.InsertColumn(0, L"One", LVCFMT_LEFT, 40);
  EXPECT_EQ(list.GetColumnStateCount(), 1);
  list.DestroyWindow();
}

TEST_F(ListCtrlExTest, HidingAndShowingRestoresTheExactWidth) {
  AddColumns({80, 133, 90});
  ASSERT_TRUE(list.SetColumnVisible(1, FALSE));
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  EXPECT_FALSE(list.IsColumnVisible(1));
  // Hiding again must not lose the width kept for showing.
  ASSERT_TRUE(list.SetColumnVisible(1, FALSE));
  ASSERT_TRUE(list.SetColumnVisible(1, TRUE));
  EXPECT_EQ(list.GetColumnWidth(1), 133);
  EXPECT_EQ(list.GetColumnWidth(0), 80);
  EXPECT_EQ(list.GetColumnWidth(2), 90);
}

TEST_F(ListCtrlExTest, HiddenColumnStaysAtZeroWhateverAsksForAWidth) {
  AddColumns({80, 133, 90});
  host.m_columnText[1] = L"a rather long text for the second column";
  list.SetItemCountEx(50);
  ASSERT_TRUE(list.SetColumnVisible(1, FALSE));

  EXPECT_FALSE(list.SetColumnWidth(1, 70));
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  EXPECT_EQ(SendHeaderNotify(HDN_BEGINTRACKW, 1), 1) << "dragging a hidden divider is refused";
  EXPECT_EQ(SendHeaderNotify(HDN_BEGINTRACKA, 1), 1);
  EXPECT_EQ(SendHeaderNotify(HDN_BEGINTRACKW, 0), 0) << "a shown divider can be dragged";
  SendHeaderNotify(HDN_DIVIDERDBLCLICKW, 1);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  SendHeaderNotify(HDN_DIVIDERDBLCLICKW, -1);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  PressCtrlPlus();
  EXPECT_EQ(list.GetColumnWidth(1), 0);

  ASSERT_TRUE(list.SetColumnVisible(1, TRUE));
  EXPECT_EQ(list.GetColumnWidth(1), 133) << "the width kept while hidden";
}

TEST_F(ListCtrlExTest, AutosizeFitsTheRowsOnThePageOnly) {
  AddColumns({40, 40});
  host.m_columnText[1] = L"a rather long text for the second column";
  list.SetItemCountEx(100000);
  PumpMessages();
  host.m_nDispInfo = 0;
  PressCtrlPlus();
  int cxText = static_cast<int>(list.SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(host.m_columnText[1].c_str())));
  EXPECT_GE(list.GetColumnWidth(1), cxText);
  EXPECT_LT(list.GetColumnWidth(1), cxText + 40);
  EXPECT_LT(host.m_nDispInfo, 200) << "rows asked for one autosize of two columns";

  // A divider double click sizes that column; the header's title counts with bUseHeader.
  host.m_columnText[1] = L"x";
  SendHeaderNotify(HDN_DIVIDERDBLCLICKW, 1);
  EXPECT_LT(list.GetColumnWidth(1), cxText);
  int cxNarrow = list.GetColumnWidth(1);
  list.AutoSizeColumn(1, TRUE);
  EXPECT_GT(list.GetColumnWidth(1), cxNarrow) << "\"Column 1\" is wider than \"x\"";
}

TEST_F(ListCtrlExTest, ZeroWidthColumnStartsHiddenAndUnchecked) {
  AddColumns({80, 0, 90});
  EXPECT_FALSE(list.IsColumnVisible(1));
  list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(ToScreen(10, 5).x, ToScreen(10, 5).y));
  ASSERT_EQ(list.m_nMenus, 1);
  ASSERT_EQ(list.m_menu.size(), 3u);
  const bool kChecked[] = {true, false, true};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.m_menu[i].id, ID_LISTEX_COLUMN_FIRST + i);
    EXPECT_EQ(list.m_menu[i].text, L"Column " + std::to_wstring(i));
    EXPECT_EQ(list.m_menu[i].checked, kChecked[i]) << "item " << i;
  }
  EXPECT_EQ(host.CountOf(WM_LISTEX_CONTEXTMENU), 0);

  // Shown from the menu it gets room for its title, not its width of 0.
  list.SendMessage(WM_COMMAND, ID_LISTEX_COLUMN_FIRST + 1, 0);
  int cxTitle = static_cast<int>(list.SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"Column 1")));
  EXPECT_GE(list.GetColumnWidth(1), cxTitle);
  EXPECT_TRUE(list.IsColumnVisible(1));
  list.SendMessage(WM_COMMAND, ID_LISTEX_COLUMN_FIRST + 1, 0);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
}

TEST_F(ListCtrlExTest, HeaderMenuCommandTogglesItsColumn) {
  AddColumns({80, 120});
  list.SendMessage(WM_COMMAND, ID_LISTEX_COLUMN_FIRST + 1, 0);
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  list.SendMessage(WM_COMMAND, ID_LISTEX_COLUMN_FIRST + 1, 0);
  EXPECT_EQ(list.GetColumnWidth(1), 120);
  // A column without a record changes nothing.
  list.SendMessage(WM_COMMAND, ID_LISTEX_COLUMN_FIRST + 7, 0);
  EXPECT_EQ(list.GetColumnStateCount(), 2);
}

// The menu as the framework shows it: the choice comes back to the list as its command.
TEST(ListCtrlExMenu, ChosenHeaderItemTogglesItsColumn) {
  CListHost host;
  ASSERT_TRUE(host.CreateHost(400, 300));
  CMFCListCtrlEx list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 400, 300), &host, kIdList));
  list.InsertColumn(0, L"One", LVCFMT_LEFT, 60);
  list.InsertColumn(1, L"Two", LVCFMT_LEFT, 70);
  std::vector<std::wstring> items;
  HWND hOwner = nullptr;
  AfxSetPopupMenuHook([&](HMENU hMenu, HWND hWnd) -> UINT {
    hOwner = hWnd;
    for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
      WCHAR sz[64] = {};
      ::GetMenuStringW(hMenu, static_cast<UINT>(i), sz, 64, MF_BYPOSITION);
      items.push_back(sz);
    }
    return ID_LISTEX_COLUMN_FIRST + 1;
  });
  CPoint pt(20, 5);
  list.ClientToScreen(&pt);
  list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(pt.x, pt.y));
  AfxSetPopupMenuHook(nullptr);
  EXPECT_EQ(items, (std::vector<std::wstring>{L"One", L"Two"}));
  EXPECT_EQ(hOwner, list.m_hWnd);
  EXPECT_EQ(list.GetColumnWidth(1), 0) << "the chosen column is hidden";
  EXPECT_EQ(list.GetColumnWidth(0), 60);
}

TEST_F(ListCtrlExTest, RightClickOnARowAsksTheParentAndShowsNoColumnMenu) {
  AddColumns({80, 120});
  list.SetItemCountEx(10);
  CPoint pt = ToScreen(30, 60);
  list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(pt.x, pt.y));
  EXPECT_EQ(host.CountOf(WM_LISTEX_CONTEXTMENU), 1);
  EXPECT_EQ(list.m_nMenus, 0);
  // The menu key's point is ignored.
  list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(-1, -1));
  EXPECT_EQ(host.CountOf(WM_LISTEX_CONTEXTMENU), 1);
  EXPECT_EQ(list.m_nMenus, 0);
}

TEST_F(ListCtrlExTest, DeletingEveryColumnFromTheFrontEmptiesTheStates) {
  AddColumns({10, 20, 0, 40});
  const int kFirstWidthLeft[] = {20, 0, 40};
  for (int left = 3; left >= 0; --left) {
    ASSERT_TRUE(list.DeleteColumn(0));
    EXPECT_EQ(list.GetColumnStateCount(), left);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), left);
    if (left) {
      EXPECT_EQ(list.GetColumnState(0)->nSavedWidth, kFirstWidthLeft[3 - left]);
    }
  }
  EXPECT_FALSE(list.SetColumnVisible(0, TRUE));
}

TEST_F(ListCtrlExTest, EndDragStopsInFrontOfTheLeadingHiddenColumns) {
  AddColumns({0, 50, 60, 70});
  HDITEMW item = {};
  item.mask = HDI_ORDER;
  item.iOrder = 0;
  EXPECT_EQ(SendHeaderNotify(HDN_ENDDRAG, 3, &item), 1) << "the list moves it itself";
  EXPECT_EQ(item.iOrder, 1);
  int order[4] = {};
  ASSERT_TRUE(list.GetColumnOrderArray(order, 4));
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 3, 1, 2}));

  // A drop behind the first shown column is left to the header.
  item.iOrder = 2;
  EXPECT_EQ(SendHeaderNotify(HDN_ENDDRAG, 1, &item), 0);
  EXPECT_EQ(item.iOrder, 2);
}

TEST_F(ListCtrlExTest, HeaderDragOfAColumnInFrontOfLeadingHiddenOnesStopsBehindThem) {
  AddColumns({0, 0, 80, 80});
  CHeaderCtrl* pHeader = list.GetHeaderCtrl();
  CRect rcFrom, rcTo;
  ASSERT_TRUE(pHeader->GetItemRect(3, &rcFrom));
  ASSERT_TRUE(pHeader->GetItemRect(1, &rcTo));
  int y = rcFrom.Height() / 2;
  pHeader->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rcFrom.CenterPoint().x, y));
  for (int x = rcFrom.CenterPoint().x; x >= 0; x -= 10) pHeader->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
  pHeader->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, y));
  pHeader->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(0, y));
  PumpMessages();
  int order[4] = {};
  ASSERT_TRUE(list.GetColumnOrderArray(order, 4));
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 1, 3, 2})) << "behind both hidden columns";
}

TEST_F(ListCtrlExTest, ParentDecidesCellColoursAndZeroMeansTheListsOwn) {
  list.SetTextColor(RGB(10, 20, 30));
  list.SetBkColor(RGB(250, 240, 230));
  struct Case {
    COLORREF reply;
    COLORREF textWanted;
    COLORREF bkWanted;
  };
  const Case kCases[] = {
      {0, RGB(10, 20, 30), RGB(250, 240, 230)},
      {RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3)},
  };
  for (const Case& c : kCases) {
    host.m_crText = host.m_crBk = c.reply;
    host.m_seen.clear();
    EXPECT_EQ(list.OnGetCellTextColor(4, 2), c.textWanted);
    EXPECT_EQ(list.OnGetCellBkColor(5, 3), c.bkWanted);
    ASSERT_EQ(host.m_seen.size(), 2u);
    EXPECT_EQ(host.m_seen[0].message, WM_LISTEX_TEXTCOLOR);
    EXPECT_EQ(host.m_seen[0].wParam, 4u);
    EXPECT_EQ(host.m_seen[0].lParam, 2);
    EXPECT_EQ(host.m_seen[1].message, WM_LISTEX_BKCOLOR);
    EXPECT_EQ(host.m_seen[1].wParam, 5u);
    EXPECT_EQ(host.m_seen[1].lParam, 3);
  }
  HFONT hFont = static_cast<HFONT>(::GetStockObject(ANSI_FIXED_FONT));
  host.m_hFont = hFont;
  EXPECT_EQ(list.OnGetCellFont(1, 1), hFont);
  host.m_hFont = nullptr;
  EXPECT_EQ(list.OnGetCellFont(1, 1), nullptr);
}

TEST_F(ListCtrlExTest, ClicksAndItemChangesTellTheParent) {
  AddColumns({100});
  list.SetItemCountEx(20);
  PumpMessages();
  CRect rc;
  ASSERT_TRUE(list.GetItemRect(2, &rc, LVIR_BOUNDS));
  LPARAM at = MAKELPARAM(rc.left + 10, rc.top + 2);
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  list.SendMessage(WM_LBUTTONUP, 0, at);
  PumpMessages();
  EXPECT_GE(host.CountOf(WM_LISTEX_SELCHANGE), 2) << "the item change and the button up";
  int nBefore = host.CountOf(WM_LISTEX_SELCHANGE);
  list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_GT(host.CountOf(WM_LISTEX_SELCHANGE), nBefore);
  list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  list.SendMessage(WM_LBUTTONUP, 0, at);
  PumpMessages();
  EXPECT_EQ(host.CountOf(WM_LISTEX_DBLCLK), 1);
}

TEST(ListCtrlExNoParent, ColoursAreTheListsOwnAndNothingIsSent) {
  CMFCListCtrlEx list;
  ASSERT_TRUE(list.CreateEx(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 200, 100, nullptr, nullptr));
  list.SetTextColor(RGB(9, 8, 7));
  list.SetBkColor(RGB(200, 201, 202));
  EXPECT_EQ(list.OnGetCellTextColor(0, 0), RGB(9, 8, 7));
  EXPECT_EQ(list.OnGetCellBkColor(0, 0), RGB(200, 201, 202));
  EXPECT_EQ(list.OnGetCellFont(0, 0), nullptr);
  list.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(500, 500));
  list.SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  list.DestroyWindow();
}

}  // namespace
