// The tasks pane: clicks on tasks reaching the click callback with their data, tasks whose
// command has no handler shown and kept inactive, live updates of groups and tasks, text
// wrapping and icons from a bitmap strip with a transparent colour.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "host.h"
#include "resource.h"

namespace {

constexpr UINT kIdPane = 0xFFFF;
// The message map sends the ids from here up to and including kLastCommand to OnTask, so a command
// has to lie within 3840 to 3850 for the host to count as its handler.
constexpr UINT kFirstCommand = 3840;
constexpr UINT kLastCommand = 3850;
// Kept outside the mapped range on purpose: widening the range past 4000 would turn the inactive
// task of the fixture into a live link.
constexpr UINT kCommandWithoutHandler = 4000;

class CPaneHost : public CTestHost {
 public:
  std::vector<UINT> m_handled;
  void OnTask(UINT nID) { m_handled.push_back(nID); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaneHost, CTestHost)
  ON_COMMAND_RANGE(kFirstCommand, kLastCommand, &CPaneHost::OnTask)
END_MESSAGE_MAP()

using Click = std::tuple<int, int, UINT, DWORD_PTR>;

// Notes a click before deciding whether the base class sees it. With m_bPassOn off the click ends
// here; with it on the base class sends the command on towards the parent, which ends in
// CPaneHost::OnTask.
class CRecordingPane : public CMFCTasksPane {
 public:
  std::vector<Click> m_clicks;
  bool m_bPassOn = false;
  void OnClickTask(int nGroup, int nTask, UINT uiCommandID, DWORD_PTR dwUserData) override {
    m_clicks.emplace_back(nGroup, nTask, uiCommandID, dwUserData);
    if (m_bPassOn) CMFCTasksPane::OnClickTask(nGroup, nTask, uiCommandID, dwUserData);
  }
};

class TasksPaneTest : public testing::Test {
 protected:
  // The groups are added in a fixed order, so they get the indices 0, 1 and 2, which the case
  // tables below write as plain numbers. Adding a group or task in between shifts those tables.
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Tasks", 240, 360));
    ASSERT_TRUE(pane.Create(L"  ", &host, CRect(0, 0, 240, 360), TRUE, kIdPane, 0x50C04108, 0x20, 4));
    ASSERT_TRUE(pane.SetIconsList(IDB_TASK_ICONS, 16, RGB(0, 0, 0)));
    pane.EnableWrapTasks(TRUE);
    pane.EnableWrapLabels(TRUE);
    gStatus = pane.AddGroup(L"Running status");
    // No command id is given, so it stays 0 and the row is a label rather than a link.
    pane.AddTask(gStatus, L"Start Time: 12:00:00", 0);
    gTop = pane.AddGroup(L"Activity Process Top 10");
    pane.AddTask(gTop, L"explorer.exe (120)", 1, kFirstCommand, 0x11);
    pane.AddTask(gTop, L"svchost.exe (80)", 2, kFirstCommand + 1, 0x22);
    pane.AddTask(gTop, L"late.exe (1)", 2, kCommandWithoutHandler, 0x33);
    // The two flags place the group in the normal flow, not at the bottom, and mark it as special.
    gDetails = pane.AddGroup(L"", FALSE, TRUE);
    pane.AddTask(gDetails, L"Computer: TEST", 0);
    pane.RecalcLayout();
    PumpMessages();
  }
  // A failed ASSERT in this helper leaves only the helper; the calling test goes on and then fails
  // on its own expectations.
  void ClickTask(int nGroup, int nTask) {
    CRect rc;
    ASSERT_TRUE(pane.GetTaskRect(nGroup, nTask, rc));
    // 30 pixels from the left lies past the 16 pixel icon, on the text, and half the height keeps
    // the point inside a wrapped row too.
    ClickAt(pane, rc.left + 30, rc.top + rc.Height() / 2);
  }
  CPaneHost host;
  CRecordingPane pane;
  int gStatus = -1, gTop = -1, gDetails = -1;
};

TEST_F(TasksPaneTest, ClickOnATaskReachesTheCallbackWithItsData) {
  struct Case { int group; int task; bool reaches; };
  const Case kCases[] = {
      {1, 1, true},   // second top-ten task
      {1, 0, true},
      {1, 2, false},  // no handler for its command: inactive
      {0, 0, false},  // a line without command is no link
      {2, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " task " << c.task);
    pane.m_clicks.clear();
    ClickTask(c.group, c.task);
    if (c.reaches) {
      ASSERT_EQ(pane.m_clicks.size(), 1u);
      // For group 1, task 1 this expects command 3841 and data 0x22, as set up by the fixture.
      EXPECT_EQ(pane.m_clicks[0], Click(c.group, c.task, pane.GetTaskCommand(c.group, c.task),
                                        pane.GetTaskData(c.group, c.task)));
    } else {
      EXPECT_TRUE(pane.m_clicks.empty());
    }
  }
  // The overriding pane did not pass the clicks on: no command was sent.
  EXPECT_TRUE(host.m_handled.empty());
}

TEST_F(TasksPaneTest, DefaultClickSendsTheTaskCommandToTheParent) {
  pane.m_bPassOn = true;
  ClickTask(gTop, 1);
  ASSERT_EQ(host.m_handled.size(), 1u);
  EXPECT_EQ(host.m_handled[0], kFirstCommand + 1);
  // Press on one task and release on another is no click.
  CRect a, b;
  // The two rectangles give a press point on task 0 and a release point on task 1, each 2 pixels
  // below the top edge.
  pane.GetTaskRect(gTop, 0, a);
  pane.GetTaskRect(gTop, 1, b);
  ::SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.left + 30, a.top + 2));
  ::SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(b.left + 30, b.top + 2));
  // Still the one command from the full click above.
  EXPECT_EQ(host.m_handled.size(), 1u);
}

TEST(TasksPaneRouting, ClickGoesToTheNearestWindowAboveThatHandlesTheCommand) {
  // The pane sits in a plain child window without handlers; the task is shown enabled
  // because the host handles it, so the click must reach the host.
  CPaneHost host;
  ASSERT_TRUE(host.CreateHost(L"Tasks routing", 240, 200));
  CWnd middle;
  ASSERT_TRUE(middle.Create(L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 240, 200),
                            &host, 1));
  // Declared after the host and the middle window, so it is destroyed before both, child before
  // parent.
  CRecordingPane pane;
  pane.m_bPassOn = true;
  ASSERT_TRUE(pane.Create(L"  ", &middle, CRect(0, 0, 240, 200), TRUE, kIdPane, 0x50C04108, 0x20, 4));
  int g = pane.AddGroup(L"Commands");
  // This pane has no icon list, hence icon -1. The command is 3842, inside the range the host
  // handles.
  pane.AddTask(g, L"Handled above", -1, kFirstCommand + 2, 0);
  pane.RecalcLayout();
  CRect rc;
  ASSERT_TRUE(pane.GetTaskRect(g, 0, rc));
  ClickAt(pane, rc.left + 30, rc.top + rc.Height() / 2);
  ASSERT_EQ(host.m_handled.size(), 1u);
  EXPECT_EQ(host.m_handled[0], kFirstCommand + 2);
}

TEST_F(TasksPaneTest, TasksUpdatedLiveKeepTheirPlaces) {
  // Only the tasks go; the group keeps its index, so gTop can be filled again below.
  pane.RemoveAllTasks(gTop);
  EXPECT_EQ(pane.GetTaskCount(gTop), 0);
  EXPECT_EQ(pane.GetTaskCount(gStatus), 1);
  pane.AddTask(gTop, L"a.exe (5)", 1, kFirstCommand + 3, 0x44);
  pane.Update();
  CRect rc;
  ASSERT_TRUE(pane.GetTaskRect(gTop, 0, rc));
  CRect detail;
  ASSERT_TRUE(pane.GetTaskRect(gDetails, 0, detail));
  EXPECT_GT(detail.top, rc.bottom);  // later groups move up and down with the tasks above them
  ClickTask(gTop, 0);
  ASSERT_EQ(pane.m_clicks.size(), 1u);
  EXPECT_EQ(std::get<3>(pane.m_clicks[0]), 0x44u);
  EXPECT_TRUE(pane.SetTaskName(gTop, 0, L"a.exe (6)"));
  EXPECT_EQ(pane.GetTaskName(gTop, 0), CString(L"a.exe (6)"));
  // The group holds one task at this point, so index 5 is out of range and the call reports
  // failure.
  EXPECT_FALSE(pane.SetTaskName(gTop, 5, L"none"));
  EXPECT_EQ(pane.AddTask(7, L"no such group"), -1);
  // This overload takes the page index first, and only the default page 0 exists here.
  EXPECT_EQ(pane.AddGroup(1, L"other page"), -1);
}

TEST_F(TasksPaneTest, LongTextsWrapWhenWrappingIsOn) {
  const wchar_t* kLong = L"C:\\Program Files\\Some Vendor\\Some Product\\a rather long image name.exe";
  struct Case { BOOL wrap; bool taller; };
  const Case kCases[] = {{TRUE, true}, {FALSE, false}};
  CRect oneLine;
  // Measured while the row still has its short text, as the one-line height to compare with.
  pane.GetTaskRect(gStatus, 0, oneLine);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "wrap " << c.wrap);
    // The row has no command, so it follows the label switch and not EnableWrapTasks.
    pane.EnableWrapLabels(c.wrap);
    pane.SetTaskName(gStatus, 0, kLong);
    CRect rc;
    pane.GetTaskRect(gStatus, 0, rc);
    EXPECT_EQ(rc.Height() > oneLine.Height(), c.taller);
    // With wrapping off the long text must still not widen the row beyond the 240 pixel pane.
    EXPECT_LE(rc.right, 240);
  }
}

TEST_F(TasksPaneTest, IconsComeFromTheStripWithBlackTransparent) {
  pane.RedrawWindow();
  CWindowShot shot(pane);
  EXPECT_FALSE(shot.SavePng(CONTROLS_SHOT_DIR, L"tasks_pane").empty());
  struct Case { int group; int task; COLORREF centre; };
  // The colours follow the icon indices given in SetUp: icon 1 is green, icon 2 blue and icon 0
  // red at the centre.
  const Case kCases[] = {{1, 0, RGB(0, 160, 0)}, {1, 1, RGB(0, 0, 255)}, {0, 0, RGB(255, 0, 0)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " task " << c.task);
    CRect rc;
    pane.GetTaskRect(c.group, c.task, rc);
    // The icon starts at the top left corner of the row and is 16 pixels square, so offset 8 hits
    // its middle and offset 1 its outer edge.
    EXPECT_EQ(shot.Pixel(rc.left + 8, rc.top + 8), c.centre);
    EXPECT_NE(shot.Pixel(rc.left + 1, rc.top + 1), RGB(0, 0, 0));  // the black around is not drawn
  }
}

}  // namespace

namespace {

TEST_F(TasksPaneTest, TaskIconsAreTheOnesGiven) {
  struct Case { int group; int task; int icon; };
  // The last two cases are a task index just past the three tasks of group 1 and a group that does
  // not exist; both give -1.
  const Case kCases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {1, 2, 2}, {1, 3, -1}, {5, 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " task " << c.task);
    EXPECT_EQ(pane.GetTaskIcon(c.group, c.task), c.icon);
  }
}

}  // namespace
