// The report list: owner data with a million rows whose cells are coloured by the callbacks
// while the list draws them, column messages and header notifications reaching a derived list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crt_format.h"
#include "host.h"

namespace {

constexpr UINT kIdList = 107;
constexpr COLORREF kTenthRowBk = RGB(250, 200, 40);
constexpr COLORREF kListBk = RGB(240, 248, 255);

// Colours every tenth row and remembers which cells it was asked about.
class CStripedList : public CMFCListCtrl {
 public:
  std::set<std::pair<int, int>> m_asked;
  COLORREF OnGetCellBkColor(int nRow, int nColumn) override {
    m_asked.insert({nRow, nColumn});
    return nRow % 10 == 0 ? kTenthRowBk : CMFCListCtrl::OnGetCellBkColor(nRow, nColumn);
  }
};

// The parent of an owner-data list answers each cell when the list draws it.
class CVirtualHost : public CTestHost {
 public:
  CStripedList m_list;
  int m_nDispInfo = 0;
  void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    ++m_nDispInfo;
    if (info->item.mask & LVIF_TEXT) {
      std::wstring s = CrtFormatStringW(L"Row %d.%d", info->item.iItem, info->item.iSubItem);
      lstrcpynW(info->item.pszText, s.c_str(), info->item.cchTextMax);
    }
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CVirtualHost, CTestHost)
  ON_NOTIFY(LVN_GETDISPINFOW, kIdList, &CVirtualHost::OnGetDispInfo)
END_MESSAGE_MAP()

class VirtualListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Virtual list", 480, 320));
    ASSERT_TRUE(host.m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA,
                                   CRect(0, 0, 480, 320), &host, kIdList));
    host.m_list.SetBkColor(kListBk);
    host.m_list.SetTextBkColor(kListBk);
    host.m_list.InsertColumn(0, L"Number", LVCFMT_LEFT, 200);
    host.m_list.InsertColumn(1, L"Text", LVCFMT_LEFT, 200);
    host.m_list.SetItemCountEx(1000000);
    PumpMessages();
  }
  // A pixel of a row away from its text (the right end of the second column).
  COLORREF RowPixel(const CWindowShot& shot, int nRow) {
    CRect rc;
    if (!host.m_list.GetItemRect(nRow, &rc, LVIR_BOUNDS)) return CLR_INVALID;
    return shot.Pixel(395, rc.top + rc.Height() / 2);
  }
  CVirtualHost host;
};

TEST_F(VirtualListTest, EveryTenthRowIsPaintedInTheCallbacksColour) {
  EXPECT_EQ(host.m_list.GetItemCount(), 1000000);
  host.m_list.EnsureVisible(500015, FALSE);
  int top = host.m_list.GetTopIndex();
  ASSERT_GT(top, 400000);
  PumpMessages();
  host.m_list.m_asked.clear();
  host.m_list.RedrawWindow();
  CWindowShot shot(host.m_list);
  shot.SavePng(CONTROLS_SHOT_DIR, L"virtual_list");
  int nVisible = host.m_list.GetCountPerPage();
  ASSERT_GT(nVisible, 5);
  for (int row = top; row < top + nVisible; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(RowPixel(shot, row), row % 10 == 0 ? kTenthRowBk : kListBk);
    // Both cells of every drawn row went through the callback.
    EXPECT_EQ(host.m_list.m_asked.count({row, 0}) + host.m_list.m_asked.count({row, 1}), 2u);
  }
  // Only rows near the visible page are asked for: the count of rows is no cost.
  for (const auto& cell : host.m_list.m_asked) EXPECT_GE(cell.first, top - 100) << cell.first;
  EXPECT_GT(host.m_nDispInfo, 0);
  EXPECT_EQ(std::wstring(host.m_list.GetItemText(top, 1)), CrtFormatStringW(L"Row %d.1", top));
}

// A derived list intercepting the column messages, as the program's list keeps column state.
class CColumnList : public CMFCListCtrl {
 public:
  std::vector<std::string> m_log;
  std::set<int> m_frozen;  // columns whose width may not change
  LRESULT OnInsertColumn(WPARAM wParam, LPARAM) {
    LRESULT r = Default();
    m_log.push_back("insert " + std::to_string(wParam) + "->" + std::to_string(r));
    return r;
  }
  LRESULT OnDeleteColumn(WPARAM wParam, LPARAM) {
    LRESULT r = Default();
    m_log.push_back("delete " + std::to_string(wParam) + "->" + std::to_string(r));
    return r;
  }
  LRESULT OnSetColumnWidth(WPARAM wParam, LPARAM) {
    m_log.push_back("width " + std::to_string(wParam));
    return m_frozen.count(static_cast<int>(wParam)) ? 0 : Default();
  }
  void OnBeginTrack(NMHDR* pNMHDR, LRESULT* pResult) {
    int item = reinterpret_cast<NMHEADERW*>(pNMHDR)->iItem;
    m_log.push_back("track " + std::to_string(item));
    *pResult = m_frozen.count(item) ? 1 : 0;
  }
  COLORREF OnGetCellTextColor(int nRow, int) override { return nRow == 1 ? RGB(200, 0, 0) : GetTextColor(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColumnList, CMFCListCtrl)
  ON_MESSAGE(LVM_INSERTCOLUMNW, &CColumnList::OnInsertColumn)
  ON_MESSAGE(LVM_DELETECOLUMN, &CColumnList::OnDeleteColumn)
  ON_MESSAGE(LVM_SETCOLUMNWIDTH, &CColumnList::OnSetColumnWidth)
  ON_NOTIFY(HDN_BEGINTRACKW, 0, &CColumnList::OnBeginTrack)
END_MESSAGE_MAP()

class ColumnListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Columns", 420, 200));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 420, 200), &host, kIdList));
    for (int i = 0; i < 3; ++i) {
      list.InsertColumn(i, CrtFormatStringW(L"Column %d", i).c_str(), LVCFMT_LEFT, 100);
    }
    list.InsertItem(0, L"first");
    list.InsertItem(1, L"second");
    list.InsertItem(2, L"third");
    PumpMessages();
  }
  // Drags the right divider of a column by dx pixels with the mouse.
  void DragDivider(int nCol, int dx) {
    CHeaderCtrl* header = list.GetHeaderCtrl();
    CRect rc;
    header->GetItemRect(nCol, &rc);
    int y = rc.Height() / 2;
    ::SendMessageW(*header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.right - 1, y));
    ::SendMessageW(*header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rc.right - 1 + dx, y));
    ::SendMessageW(*header, WM_LBUTTONUP, 0, MAKELPARAM(rc.right - 1 + dx, y));
    PumpMessages();
  }
  CTestHost host;
  CColumnList list;
};

TEST_F(ColumnListTest, ColumnMessagesPassThroughTheDerivedList) {
  const std::vector<std::string> inserted = {"insert 0->0", "insert 1->1", "insert 2->2"};
  EXPECT_EQ(list.m_log, inserted);
  list.m_log.clear();
  list.m_frozen = {1};
  struct Case { int col; int width; int expected; };
  const Case kCases[] = {{0, 60, 60}, {1, 30, 100}, {2, 140, 140}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "column " << c.col);
    list.SetColumnWidth(c.col, c.width);
    EXPECT_EQ(list.GetColumnWidth(c.col), c.expected);
  }
  EXPECT_TRUE(list.DeleteColumn(2));
  const std::vector<std::string> later = {"width 0", "width 1", "width 2", "delete 2->1"};
  EXPECT_EQ(list.m_log, later);
}

TEST_F(ColumnListTest, HeaderNotificationsReachTheDerivedList) {
  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(*header), header);
  EXPECT_EQ(header->GetItemCount(), 3);
  list.m_frozen = {0};
  struct Case { int col; int dx; int expected; };
  const Case kCases[] = {{0, 40, 100}, {1, 40, 140}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "column " << c.col);
    list.m_log.clear();
    DragDivider(c.col, c.dx);
    ASSERT_FALSE(list.m_log.empty());
    EXPECT_EQ(list.m_log.front(), "track " + std::to_string(c.col));
    EXPECT_EQ(list.GetColumnWidth(c.col), c.expected);
  }
}

TEST_F(ColumnListTest, TextColourCallbackPaintsItsRow) {
  list.SetBkColor(RGB(255, 255, 255));
  list.SetTextBkColor(RGB(255, 255, 255));
  list.RedrawWindow();
  CWindowShot shot(list);
  shot.SavePng(CONTROLS_SHOT_DIR, L"column_list");
  // Count the red text pixels on each row: only the row the callback colours has any.
  for (int row = 0; row < 3; ++row) {
    CRect rc;
    list.GetItemRect(row, &rc, LVIR_LABEL);
    int red = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (shot.Pixel(x, y) == RGB(200, 0, 0)) ++red;
    SCOPED_TRACE(testing::Message() << "row " << row);
    if (row == 1) EXPECT_GT(red, 5);
    else EXPECT_EQ(red, 0);
  }
}

}  // namespace
