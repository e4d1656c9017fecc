// The flat toolbar in a view-like window: buttons from a TOOLBAR resource, clicks reaching the
// owner's handlers, update handlers shown in the buttons, tooltips, damaged resources and the
// menu button's popup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfw.h"
#include "message_pump.h"
#include "toolbar_resource.h"

namespace {

// Runs a CMFCToolBar inside a real parent window and checks it through messages sent straight to
// it. Each fixture test creates the owner, whose OnCreate creates the bar; the test then loads a
// resource and sends mouse, idle-update or notify messages. The owner's command handlers append a
// word to this shared vector, so its contents show which commands arrived and in what order.
// Buttons must be loaded before a click or a state query means anything. The popup test also needs
// a thread timer, because the menu runs its own modal loop inside the click.
std::vector<std::string> g_commands;

// Stands for a view: owns the bar, handles its commands and says their state.
class CBarOwner : public CWnd {
 public:
  CMFCToolBar m_bar;
  BOOL m_bAuto = FALSE;

  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // Returning -1 makes the owner's own creation fail, so a bar that cannot be made stops the
    // test at the assertion in SetUp.
    if (!m_bar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY,
                        CRect(1, 1, 1, 1), 59402))
      return -1;
    m_bar.SetOwner(this);
    // The owner is a plain CWnd with no frame window above it, so commands have to go to the owner
    // set just before.
    m_bar.SetRouteCommandsViaFrame(FALSE);
    return 0;
  }
  void OnRefresh() { g_commands.push_back("refresh"); }
  void OnExport() { g_commands.push_back("export"); }
  void OnAuto() { g_commands.push_back("auto"); }
  void OnMenuFirst() { g_commands.push_back("menu-first"); }
  void OnMenuSecond() { g_commands.push_back("menu-second"); }
  void OnUpdateExport(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
  void OnUpdateAuto(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bAuto); }
  DECLARE_MESSAGE_MAP()
};

// Refresh has a command handler but no update handler, so it covers the case where the idle update
// must keep a button enabled merely because its command is handled.
BEGIN_MESSAGE_MAP(CBarOwner, CWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_TB_REFRESH, &CBarOwner::OnRefresh)
  ON_COMMAND(ID_TB_EXPORT, &CBarOwner::OnExport)
  ON_COMMAND(ID_TB_AUTO, &CBarOwner::OnAuto)
  ON_COMMAND(ID_TB_MENU_FIRST, &CBarOwner::OnMenuFirst)
  ON_COMMAND(ID_TB_MENU_SECOND, &CBarOwner::OnMenuSecond)
  ON_UPDATE_COMMAND_UI(ID_TB_EXPORT, &CBarOwner::OnUpdateExport)
  ON_UPDATE_COMMAND_UI(ID_TB_AUTO, &CBarOwner::OnUpdateAuto)
END_MESSAGE_MAP()

class ToolBarTest : public testing::Test {
 protected:
  CBarOwner m_owner;
  CMFCToolBar& Bar() { return m_owner.m_bar; }

  void SetUp() override {
    g_commands.clear();
    ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), L"view", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CRect(10, 10, 410, 210), nullptr, 0));
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no window to destroy.
    if (m_owner.m_hWnd) m_owner.DestroyWindow();
  }
  // A press and release in the middle of the button at nIndex.
  void Click(int nIndex) {
    CRect r;
    // The item rectangle is in the bar's client coordinates, the same ones mouse messages carry,
    // so its centre needs no conversion.
    Bar().GetItemRect(nIndex, r);
    LPARAM at = MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y);
    Bar().SendMessage(WM_MOUSEMOVE, 0, at);
    Bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Bar().SendMessage(WM_LBUTTONUP, 0, at);
    // The mouse messages are sent and so already handled here; the pump delivers anything that was
    // posted meanwhile.
    PumpMessages();
  }
  // TB_GETSTATE finds the button by command id, not by index, unlike Click.
  BYTE State(UINT nID) { return static_cast<BYTE>(Bar().SendMessage(TB_GETSTATE, nID, 0)); }
};

TEST_F(ToolBarTest, LoadsButtonsAndComputesItsFixedSize) {
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  ASSERT_EQ(Bar().GetCount(), 4);
  // A separator counts as an item and reports id 0. That puts Export at index 2 and Auto at index
  // 3, the indexes the click tests use.
  const UINT expected[] = {ID_TB_REFRESH, 0, ID_TB_EXPORT, ID_TB_AUTO};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Bar().GetItemID(i), expected[i]) << "button " << i;
  EXPECT_EQ(Bar().CommandToIndex(ID_TB_AUTO), 3);
  EXPECT_EQ(Bar().GetDlgCtrlID(), 59402);

  CRect first, last;
  Bar().GetItemRect(0, first);
  Bar().GetItemRect(3, last);
  DWORD button = static_cast<DWORD>(Bar().SendMessage(TB_GETBUTTONSIZE));
  EXPECT_GE(LOWORD(button), 16) << "a button holds its 16x15 image";
  EXPECT_GE(HIWORD(button), 15);
  CSize size = Bar().CalcFixedLayout(FALSE, TRUE);
  // One border pixel on each side gives the 2, in width and in height alike: buttons 22 pixels
  // high would make a bar of 24.
  EXPECT_EQ(size.cx, last.right - first.left + 2) << "buttons, separator and the 1-pixel borders";
  EXPECT_EQ(size.cy, HIWORD(button) + 2);
  CSize stretched = Bar().CalcFixedLayout(TRUE, TRUE);
  CRect client;
  m_owner.GetClientRect(client);
  EXPECT_EQ(stretched.cx, client.Width());
  EXPECT_EQ(stretched.cy, size.cy);

  // The owner lays the bar out itself; the control keeps the place it is given.
  Bar().MoveWindow(0, 0, size.cx, size.cy);
  CRect placed;
  Bar().GetWindowRect(placed);
  EXPECT_EQ(placed.Width(), size.cx);
  EXPECT_EQ(placed.Height(), size.cy);

  // The classic 16-bit record reads alike.
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_CLASSIC));
  ASSERT_EQ(Bar().GetCount(), 3);
  EXPECT_EQ(Bar().GetItemID(1), 0u);
  EXPECT_EQ(Bar().GetItemID(2), static_cast<UINT>(ID_TB_EXPORT));

  // Loading again replaces the buttons rather than adding to them.
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  EXPECT_EQ(Bar().GetCount(), 4);
}

TEST_F(ToolBarTest, ClicksReachTheOwnerOnlyWhileEnabled) {
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  Click(0);
  EXPECT_EQ(g_commands, std::vector<std::string>{"refresh"});

  // No idle loop runs in the test, so the update is sent by hand. TRUE is the flag that disables
  // commands without a handler.
  Bar().SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  g_commands.clear();
  Click(2);
  EXPECT_TRUE(g_commands.empty()) << "the update handler disabled Export";
  Click(3);
  EXPECT_EQ(g_commands, std::vector<std::string>{"auto"});
}

TEST_F(ToolBarTest, UpdateHandlersEnableAndCheckButtons) {
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  Bar().SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  EXPECT_TRUE(State(ID_TB_REFRESH) & TBSTATE_ENABLED) << "a command with a handler stays enabled";
  EXPECT_FALSE(State(ID_TB_EXPORT) & TBSTATE_ENABLED);
  EXPECT_FALSE(State(ID_TB_AUTO) & TBSTATE_CHECKED);

  m_owner.m_bAuto = TRUE;
  // Sent down from the owner instead of straight to the bar, so the update also has to find the
  // bar among the owner's descendants.
  m_owner.SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
  EXPECT_TRUE(State(ID_TB_AUTO) & TBSTATE_CHECKED) << "the check follows the owner's flag";
  m_owner.m_bAuto = FALSE;
  Bar().SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  EXPECT_FALSE(State(ID_TB_AUTO) & TBSTATE_CHECKED);
}

TEST_F(ToolBarTest, TooltipsComeFromTheSecondPartOfTheString) {
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  struct Case {
    UINT id;
    const wchar_t* tip;
  };
  // Auto expects an empty tip, and 4999 belongs to no button. Both must still yield a string, not
  // a null pointer.
  const Case cases[] = {{ID_TB_REFRESH, L"Refresh"}, {ID_TB_EXPORT, L"Export"}, {ID_TB_AUTO, L""}, {4999, L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Zeroing matters: lpszText starts null, so the check below passes only if the bar filled it
    // in.
    NMTTDISPINFOW info = {};
    info.hdr.hwndFrom = nullptr;
    info.hdr.idFrom = c.id;
    info.hdr.code = TTN_GETDISPINFOW;
    Bar().SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_STREQ(info.lpszText, c.tip);
  }
}

TEST_F(ToolBarTest, MissingOrDamagedResourcesFailCleanly) {
  const struct {
    const char* what;
    UINT id;
  } cases[] = {
      {"no such toolbar", IDR_TB_MISSING},
      {"bitmap strip too short for the buttons", IDR_TB_SHORT_STRIP},
      {"no bitmap strip", IDR_TB_NO_STRIP},
      {"unknown version", IDR_TB_BAD_VERSION},
      {"more ids claimed than present", IDR_TB_TRUNCATED},
      {"header cut short", IDR_TB_HEADER_ONLY},
      {"32-bit record claiming more ids than present", IDR_TB_WIDE_TRUNCATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A good load comes first in each round, so the count of 0 afterwards shows that the failed
    // load also removed the four earlier buttons.
    ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
    EXPECT_FALSE(Bar().LoadToolBar(c.id));
    EXPECT_EQ(Bar().GetCount(), 0) << "a failed load leaves no half-made buttons";
  }
  CMFCToolBar unmade;
  EXPECT_FALSE(unmade.LoadToolBar(IDR_TB_VIEW)) << "a bar without a window loads nothing";
  EXPECT_EQ(unmade.CalcFixedLayout(FALSE, TRUE).cx, 0);
}

TEST(ToolBarImages, CollectionForMenusChecksTheToolbarAndItsStrip) {
  const struct {
    // A strip of 0 selects the strip stored under the toolbar's own id.
    UINT toolbar, strip;
    BOOL expected;
  } cases[] = {
      {IDR_TB_VIEW, 0, TRUE},
      {IDR_TB_SHORT_STRIP, IDR_TB_VIEW, TRUE},   // a strip of another id, wide enough
      {IDR_TB_VIEW, IDR_TB_SHORT_STRIP, FALSE},  // too short for three images
      {IDR_TB_NO_STRIP, 0, FALSE},
      {IDR_TB_MISSING, IDR_TB_VIEW, FALSE},
      {IDR_TB_TRUNCATED, 0, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "toolbar " << c.toolbar << " strip " << c.strip);
    EXPECT_EQ(CMFCToolBar::AddToolBarForImageCollection(c.toolbar, c.strip), c.expected);
  }
}

// Picks the second entry of this thread's open popup menu; closes it if it never shows.
struct MenuPick {
  int ticks = 0;
  bool sent = false;
};
MenuPick g_pick;

BOOL CALLBACK FindMenuWindow(HWND h, LPARAM lp) {
  WCHAR cls[16] = {};
  ::GetClassNameW(h, cls, 16);
  // #32768 is the system's window class for menus. A menu that is not visible yet is skipped, and
  // a later timer tick looks again.
  if (lstrcmpW(cls, L"#32768") == 0 && ::IsWindowVisible(h)) *reinterpret_cast<HWND*>(lp) = h;
  return TRUE;
}

// Runs while Click is still blocked, because the menu's modal loop dispatches timer messages. The
// keys are posted once only: the first Down highlights the first entry, the second Down moves to
// the second, and Return chooses it. If the menu is still up after 60 ticks of 50 ms, about 3
// seconds, EndMenu closes it so that the test cannot hang.
void CALLBACK PickSecondEntry(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
  ++g_pick.ticks;
  if (!g_pick.sent && menu) {
    g_pick.sent = true;
    for (int i = 0; i < 2; ++i) {
      ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
      ::PostMessageW(menu, WM_KEYUP, VK_DOWN, 0xC0000001);
    }
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageW(menu, WM_KEYUP, VK_RETURN, 0xC0000001);
  } else if (g_pick.ticks > 60) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
  }
}

TEST_F(ToolBarTest, MenuButtonRoutesTheChosenCommand) {
  ASSERT_TRUE(Bar().LoadToolBar(IDR_TB_VIEW));
  {
    // The bar keeps its own copy: the menu the caller built may go before the click.
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_TB_MENU));
    // The result is the number of buttons replaced: 1 here, 0 for the unknown id below.
    EXPECT_EQ(Bar().ReplaceButton(ID_TB_AUTO, CMFCToolBarMenuButton(ID_TB_AUTO, menu.GetSubMenu(0)->m_hMenu, 2)), 1);
  }
  EXPECT_EQ(Bar().ReplaceButton(4999, CMFCToolBarButton(4999, 0)), 0) << "no button has that command";
  // The cast gives null if the bar stored a plain button, so it proves that the copy kept its
  // derived class.
  auto* pButton = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, Bar().GetButton(3));
  ASSERT_NE(pButton, nullptr);
  EXPECT_EQ(::GetMenuItemCount(pButton->GetMenu()), 2);

  g_pick = MenuPick();
  // Must start before the click, which does not return until the popup closes.
  UINT_PTR timer = ::SetTimer(nullptr, 0, 50, PickSecondEntry);
  Click(3);
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(g_pick.sent) << "no popup menu opened";
  EXPECT_EQ(g_commands, std::vector<std::string>{"menu-second"}) << "the chosen item reaches the owner, the button's own command does not";
}

}  // namespace
