// The check list box: checks toggled by a click on the box and by the space key, the parent
// told of each change, double clicks on the text, item data kept as the caller set it.
#include <gtest/gtest.h>

#include "host.h"

namespace {

// Drives a check list box in a host window with simulated clicks and keys, then compares its
// checks, its selection and the notifications the host recorded. SetUp fills four lines, each with
// its own item data, so a line can still be recognised after others are removed or inserted. Two
// helpers turn a line number into a point on its box or on its text.
constexpr UINT kIdCheckList = 1009;

class CheckListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Check list", 260, 200));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, CRect(10, 10, 250, 190),
                            &host, kIdCheckList));
    const wchar_t* const kLines[] = {L"Ethernet adapter", L"Wireless adapter", L"Loopback", L"Tunnel"};
    for (int i = 0; i < 4; ++i) {
      // The index AddString returns is used, not i, so each value lands on its own line wherever
      // the control puts it.
      int n = list.AddString(kLines[i]);
      list.SetItemData(n, 0x1000 + i);
    }
    PumpMessages();
  }
  CPoint BoxCentre(int n) {
    CRect rc;
    list.GetItemRect(n, &rc);
    int h = rc.Height();
    return CPoint(rc.left + h / 2, rc.top + h / 2);
  }
  CPoint TextPoint(int n) {
    CRect rc;
    list.GetItemRect(n, &rc);
    return CPoint(rc.left + 80, rc.top + rc.Height() / 2);
  }
  // Counts over the whole test, as the record is not cleared in between; that is why the expected
  // numbers add up.
  int CheckChanges() const {
    int n = 0;
    for (const auto& c : host.m_commands) n += c.first == kIdCheckList && c.second == CLBN_CHKCHANGE;
    return n;
  }
  CTestHost host;
  CCheckListBox list;
};

TEST_F(CheckListTest, ClickOnTheBoxTogglesAndTellsTheParent) {
  CPoint pt = BoxCentre(1);
  ClickAt(list, pt.x, pt.y);
  EXPECT_EQ(list.GetCheck(1), 1);
  EXPECT_EQ(list.GetCheck(0), 0);
  EXPECT_EQ(CheckChanges(), 1);
  // A click on the text selects the line but leaves its check alone.
  CPoint text = TextPoint(2);
  ClickAt(list, text.x, text.y);
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.GetCheck(2), 0);
  EXPECT_EQ(CheckChanges(), 1);
  ClickAt(list, pt.x, pt.y);
  EXPECT_EQ(list.GetCheck(1), 0);
  EXPECT_EQ(CheckChanges(), 2);
}

TEST_F(CheckListTest, SpaceTogglesTheCaretLine) {
  list.SetFocus();
  list.SetCurSel(3);
  PressKey(list, VK_SPACE, L' ');
  EXPECT_EQ(list.GetCheck(3), 1);
  PressKey(list, VK_SPACE, L' ');
  EXPECT_EQ(list.GetCheck(3), 0);
  EXPECT_EQ(CheckChanges(), 2);
  EXPECT_EQ(list.GetCurSel(), 3);  // space is no search key that moves the selection
}

TEST_F(CheckListTest, DisabledLineKeepsItsCheck) {
  list.SetCheck(0, 1);
  list.Enable(0, FALSE);
  CPoint pt = BoxCentre(0);
  ClickAt(list, pt.x, pt.y);
  EXPECT_EQ(list.GetCheck(0), 1);
  EXPECT_EQ(CheckChanges(), 0);
}

TEST_F(CheckListTest, DoubleClickOnTextReachesTheParent) {
  CPoint text = TextPoint(0);
  DoubleClickAt(list, text.x, text.y);
  bool dbl = false;
  for (const auto& c : host.m_commands) dbl |= c.first == kIdCheckList && c.second == LBN_DBLCLK;
  EXPECT_TRUE(dbl);
  EXPECT_EQ(list.GetCheck(0), 0);
}

TEST_F(CheckListTest, ChecksAndDataFollowTheirLines) {
  list.SetCheck(1, 1);
  list.SetCheck(3, 1);
  list.DeleteString(0);
  list.InsertString(0, L"Inserted");
  list.SetItemData(0, 0x2000);
  struct Case { int line; int check; DWORD_PTR data; };
  const Case kCases[] = {{0, 0, 0x2000}, {1, 1, 0x1001}, {2, 0, 0x1002}, {3, 1, 0x1003}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line);
    EXPECT_EQ(list.GetCheck(c.line), c.check);
    EXPECT_EQ(list.GetItemData(c.line), c.data);
  }
  list.ResetContent();
  // The list is empty here, so this asks about a line that does not exist; like -1 and 99 below,
  // it must answer 0.
  EXPECT_EQ(list.GetCheck(0), 0);
  list.AddString(L"again");
  EXPECT_EQ(list.GetCheck(0), 0);
  EXPECT_EQ(list.GetCheck(-1), 0);
  EXPECT_EQ(list.GetCheck(99), 0);
}

TEST_F(CheckListTest, Screenshot) {
  list.SetCheck(0, 1);
  list.SetCheck(2, 1);
  list.Enable(3, FALSE);
  list.SetCurSel(1);
  // Paints at once, children included, so the shot does not catch an outdated window.
  host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  CWindowShot shot(host);
  EXPECT_FALSE(shot.SavePng(CONTROLS_SHOT_DIR, L"check_list").empty());
  // The checked box shows a mark: its centre is not the window colour.
  CPoint pt = BoxCentre(0);
  // BoxCentre answers in the list's coordinates, while the shot is of the host.
  list.MapWindowPoints(&host, &pt, 1);
  int marked = 0;
  // Looks at 5 x 5 = 25 pixels, because a mark need not cross the exact centre; one differing
  // pixel is enough.
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) marked += shot.Pixel(pt.x + dx, pt.y + dy) != ::GetSysColor(COLOR_WINDOW);
  EXPECT_GT(marked, 0);
}

}  // namespace
