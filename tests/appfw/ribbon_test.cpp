// The ribbon, its status bar and its customisation dialog in a real frame: loading a
// description, clicks that reach the frame's handlers, update handlers that disable and check
// buttons, category tabs, tooltips, the two looks of the application button, the status bar
// command, the quick-access bar chosen through the dialog and kept in the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../appfw_controls/host.h"
#include "appfw.h"
#include "ribbon_resource.h"

namespace {

// The registry key is set in the constructor, so profile reads and writes go to the tests' own
// place in the registry from the start.
class CRibbonTestApp : public CWinAppEx {
 public:
  CRibbonTestApp() { SetRegistryKey(L"Tarvik Tests"); }
};
CRibbonTestApp theApp;

// The profile section that holds the ribbon's state. The fixture erases it before each test, and
// the restart tests read and write it directly.
const wchar_t kRibbonSection[] = L"Workspace\\Ribbon";

// The frame a program makes: ribbon loaded in OnCreate, status bar with two panes.
class CRibbonFrame : public CFrameWndEx {
  DECLARE_DYNCREATE(CRibbonFrame)
 public:
  CMFCRibbonBar m_wndRibbonBar;
  CMFCRibbonStatusBar m_wndStatusBar;
  // The command ids that reached OnLogged, in order. Tests clear it before an action and compare
  // it with the exact list they expect, so a command that fires twice is noticed too.
  std::vector<UINT> m_log;
  // These three are the inputs of the update handlers. Changing one has no effect on the buttons
  // until the next idle update runs the handlers.
  BOOL m_bStopEnabled = TRUE;
  BOOL m_bTreeChosen = FALSE;
  int m_nEventCheck = 0;
  INT_PTR m_nDialogResult = 0;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs) {
    // The base goes first, and -1 makes the creation of the window fail, which LoadFrame reports
    // to OpenFrame.
    if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
    // The look is applied before the ribbon exists, as the program does.
    m_wndRibbonBar.SetWindows7Look(FALSE);
    if (!m_wndRibbonBar.Create(this)) return -1;
    // The result is not looked at here; a description that fails to load shows up in GetLoadError,
    // which the first test checks.
    m_wndRibbonBar.LoadFromResource(IDR_RIBBON);
    if (!m_wndStatusBar.Create(this)) return -1;
    // The bar takes over the new panes. The two calls put them at opposite ends: plain elements
    // start at the left, extended ones keep to the right edge.
    m_wndStatusBar.AddElement(new CMFCRibbonStatusBarPane(ID_STATUSBAR_PANE1, L"Pane 1", TRUE), L"Pane 1");
    m_wndStatusBar.AddExtendedElement(new CMFCRibbonStatusBarPane(ID_STATUSBAR_PANE2, L"Pane 2", TRUE), L"Pane 2");
    return 0;
  }
  void OnLogged(UINT nID) { m_log.push_back(nID); }
  void OnUpdateStop(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bStopEnabled); }
  // SetRadio gives the button a dot instead of the pressed face that SetCheck gives, and the
  // button then answers true to IsRadio as well as IsChecked.
  void OnUpdateTree(CCmdUI* pCmdUI) { pCmdUI->SetRadio(m_bTreeChosen); }
  void OnUpdateEvent(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_nEventCheck); }
  // DoModal returns after the hook has worked the dialog, so a sent ID_RIBBON_OPTIONS is complete,
  // with its result stored, when SendMessage returns.
  void OnOptions() {
    CMFCRibbonCustomizeDialog dlg(this, &m_wndRibbonBar);
    m_nDialogResult = dlg.DoModal();
  }
  DECLARE_MESSAGE_MAP()
};
// The ranges pass the id to OnLogged, which is why even a single command such as ID_APP_ABOUT is
// mapped as a range. Commands left out of the map matter too: ID_VIEW_CAPTION_BAR and ID_APP_EXIT
// have no handler, and tests rely on their being disabled for that reason.
IMPLEMENT_DYNCREATE(CRibbonFrame, CFrameWndEx)
BEGIN_MESSAGE_MAP(CRibbonFrame, CFrameWndEx)
  ON_WM_CREATE()
  ON_COMMAND_RANGE(ID_STOP_CAPTURE_BUTTON, ID_PRODUCT_FEEDBACK, &CRibbonFrame::OnLogged)
  ON_COMMAND_RANGE(ID_FILE_OPEN, ID_FILE_SAVE_AS, &CRibbonFrame::OnLogged)
  ON_COMMAND_RANGE(ID_APP_ABOUT, ID_APP_ABOUT, &CRibbonFrame::OnLogged)
  ON_COMMAND_RANGE(ID_EDIT_COPY, ID_EDIT_SELECT_ALL, &CRibbonFrame::OnLogged)
  ON_UPDATE_COMMAND_UI(ID_STOP_CAPTURE_BUTTON, &CRibbonFrame::OnUpdateStop)
  ON_UPDATE_COMMAND_UI(ID_SHOWPROCESSTREEWINDOW_BUTTON, &CRibbonFrame::OnUpdateTree)
  ON_UPDATE_COMMAND_UI(ID_SHOWEVENTPROPERTYWINDOW_BUTTON, &CRibbonFrame::OnUpdateEvent)
  ON_COMMAND(ID_RIBBON_OPTIONS, &CRibbonFrame::OnOptions)
END_MESSAGE_MAP()

CPoint Center(const CRect& rc) { return rc.CenterPoint(); }

// The weights add up to 100, so the result stays between 0 and 255: white gives 255, and RGB(200,
// 100, 0) gives (6000 + 5900) / 100 = 119.
int Luminance(COLORREF c) { return (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100; }

// The darkest pixel of a rectangle: text drawn in the bar's text colour reaches it, text drawn
// disabled stays light, whatever the font smoothing.
int DarkestIn(const CWindowShot& shot, const CRect& rc) {
  // Starts at white, so an empty rectangle yields 255. The right and bottom edges are left out, as
  // is usual for a RECT.
  int darkest = 255;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) darkest = std::min(darkest, Luminance(shot.Pixel(x, y)));
  return darkest;
}

// The tooltip window whose tools belong to a window: (window, found).
BOOL CALLBACK FindToolTip(HWND h, LPARAM lp) {
  // lp points to a pair: first is the window the caller asks about, second receives the tooltip.
  // It stays null when none is found.
  auto* p = reinterpret_cast<std::pair<HWND, HWND>*>(lp);
  WCHAR cls[64] = {};
  ::GetClassNameW(h, cls, 64);
  // Returning TRUE goes on to the next window. The class name is compared without regard to case.
  if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0) return TRUE;
  TTTOOLINFOW ti = {};
  // The control checks this size, so it has to be set before the structure is sent.
  ti.cbSize = sizeof ti;
  // Index 0 asks for the first tool, and its hwnd tells whom the tooltip serves. The enumeration
  // goes on after a match, so with several matches the last one counts.
  if (::SendMessageW(h, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)) && ti.hwnd == p->first) p->second = h;
  return TRUE;
}

// Each test gets a visible host window with a new ribbon frame inside it. The frame can be closed
// and opened again within a test, which stands for a restart of the program.
class RibbonFrame : public testing::Test {
 protected:
  CTestHost m_host;
  CRibbonFrame* m_pFrame = nullptr;

  void SetUp() override {
    // A null entry name removes the whole section, so a test starts from the quick-access bar of
    // the description and not from what an earlier test saved.
    theApp.WriteProfileString(kRibbonSection, nullptr, nullptr);
    ASSERT_TRUE(m_host.CreateHost(L"Ribbon", 820, 420));
    m_pFrame = OpenFrame();
    ASSERT_NE(m_pFrame, nullptr);
  }
  void TearDown() override {
    // Cleared before the frame closes, so a script for the customisation dialog does not outlast
    // its test.
    AfxSetModalDialogHook(nullptr);
    if (m_pFrame) CloseFrame();
    theApp.m_pMainWnd = nullptr;
  }
  // Made as the program's main frame is: the profile's state is loaded while it is created.
  CRibbonFrame* OpenFrame() {
    theApp.m_pMainWnd = nullptr;
    // A frame window deletes itself when its window is destroyed, so no one deletes this pointer;
    // CloseFrame just forgets it.
    auto* f = new CRibbonFrame;
    // The frame is a child of the host instead of a top-level window, and m_host has to exist
    // first.
    if (!f->LoadFrame(IDR_RIBBON_FRAME, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, &m_host)) return nullptr;
    theApp.m_pMainWnd = f;
    // The client coordinates and pixel checks of the tests assume this size, and opening again
    // with the same size is what allows positions to be compared across a restart.
    f->MoveWindow(0, 0, 820, 420);
    PumpMessages();
    return f;
  }
  // Closing saves the state, as closing the program's main window does.
  void CloseFrame() {
    // Sent and not posted, so the profile already holds the saved state when the next statement
    // runs.
    m_pFrame->SendMessage(WM_CLOSE);
    m_pFrame = nullptr;
    PumpMessages();
  }
  CMFCRibbonBar& Ribbon() { return m_pFrame->m_wndRibbonBar; }
  // The rectangle is empty when the id is unknown and also when the element is not shown, as for a
  // button in a category that is not active. Tests use this to ask whether a button is visible.
  CRect RectOf(UINT nID) {
    CMFCRibbonBaseElement* e = Ribbon().FindByID(nID);
    return e ? e->GetRect() : CRect();
  }
  // The button must be visible, as its place comes from RectOf. A test shows the right category
  // first.
  void Click(UINT nID) {
    CPoint pt = Center(RectOf(nID));
    ClickAt(Ribbon().m_hWnd, pt.x, pt.y);
  }
  // The first idle round is the one that runs the update handlers. The messages pumped afterwards
  // let the bars repaint before a test takes a picture.
  void Idle() {
    theApp.OnIdle(0);
    PumpMessages();
  }
  void ShowCategory(LPCWSTR lpszName) {
    for (int i = 0; i < Ribbon().GetCategoryCount(); ++i)
      if (Ribbon().GetCategory(i)->GetName() == lpszName) Ribbon().SetActiveCategory(Ribbon().GetCategory(i));
  }
};

TEST_F(RibbonFrame, LoadsTheDescriptionIntoTheTopOfTheFrame) {
  CMFCRibbonBar& r = Ribbon();
  EXPECT_EQ(r.GetLoadError(), L"");
  ASSERT_EQ(r.GetCategoryCount(), 4);
  const wchar_t* names[] = {L"Detection", L"Edit", L"Tools", L"View"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.GetCategory(i)->GetName(), names[i]);
  ASSERT_EQ(r.GetCategory(0)->GetPanelCount(), 2);
  EXPECT_EQ(r.GetCategory(0)->GetPanel(0)->GetCount(), 4);
  EXPECT_EQ(r.GetCategory(0)->GetPanel(1)->GetName(), L"Analysis");
  EXPECT_EQ(r.GetActiveCategory(), r.GetCategory(0));

  const auto& items = r.GetApplicationButton()->GetMenuItems();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].nID, static_cast<UINT>(ID_FILE_OPEN));
  EXPECT_EQ(items[3].nID, 0u) << "the separator";
  EXPECT_EQ(items[4].strText, L"E&xit");
  EXPECT_EQ(r.GetQuickAccessCommands(), (std::vector<UINT>{ID_FILE_OPEN, ID_FILE_SAVE}));
  ASSERT_EQ(r.GetTabButtonCount(), 4);
  EXPECT_EQ(r.GetTabButton(2)->GetText(), L"Feed Back...");
  EXPECT_EQ(r.GetTabButton(3)->GetID(), static_cast<UINT>(ID_APP_ABOUT));

  // The ribbon spans the top of the frame, the status bar its bottom; the help group keeps to
  // the right end of the tab row, after the last tab.
  CRect client, ribbon, status;
  m_pFrame->GetClientRect(client);
  r.GetWindowRect(ribbon);
  m_pFrame->m_wndStatusBar.GetWindowRect(status);
  // Both bars are brought from screen into client coordinates, so that they can be compared with
  // the frame's client area.
  m_pFrame->ScreenToClient(ribbon);
  m_pFrame->ScreenToClient(status);
  EXPECT_EQ(ribbon.top, 0);
  EXPECT_EQ(ribbon.Width(), client.Width());
  EXPECT_GT(ribbon.Height(), 100);
  EXPECT_EQ(status.bottom, client.bottom);
  EXPECT_EQ(status.Width(), client.Width());
  CRect about = RectOf(ID_APP_ABOUT);
  EXPECT_GT(about.right, client.Width() - 10);
  // RectOf and GetTabRect are both in the ribbon's own coordinates, so they need no conversion.
  EXPECT_GT(RectOf(ID_CONTEXT_HELP).left, r.GetCategory(3)->GetTabRect().right);
}

TEST_F(RibbonFrame, ClickingAButtonRunsTheFrameHandler) {
  // A large panel button, a tab-row button and a quick-access button.
  for (UINT id : {ID_START_CAPTUE_BUTTON, ID_APP_ABOUT, ID_FILE_OPEN}) {
    SCOPED_TRACE(id);
    m_pFrame->m_log.clear();
    Click(id);
    EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{id});
  }
  // A press that is released elsewhere is no click.
  m_pFrame->m_log.clear();
  // The press lands on one enabled button and the release on another, so a bar that looked at just
  // the press or just the release would log a command.
  CPoint start = Center(RectOf(ID_START_CAPTUE_BUTTON));
  CPoint stop = Center(RectOf(ID_STOP_CAPTURE_BUTTON));
  ::SendMessageW(Ribbon().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  ::SendMessageW(Ribbon().m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(stop.x, stop.y));
  PumpMessages();
  EXPECT_TRUE(m_pFrame->m_log.empty());
}

TEST_F(RibbonFrame, UpdateHandlerDisablesAButtonThatThenNeitherFiresNorDrawsEnabled) {
  // Runs the update handlers once, so that the button starts from a known enabled state.
  Idle();
  CMFCRibbonBaseElement* stop = Ribbon().FindByID(ID_STOP_CAPTURE_BUTTON);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->IsDisabled());
  CRect rc = stop->GetRect();
  // Limited to the label, because the image may have dark pixels of its own in either state.
  CRect text(rc.left + 2, rc.top + 38, rc.right - 2, rc.bottom - 2);  // the label under the image
  // Taken while the button is enabled, to be compared with the same area after it is disabled. A
  // comparison avoids tying the test to an exact text colour.
  int enabledDarkest = DarkestIn(CWindowShot(Ribbon().m_hWnd), text);

  m_pFrame->m_bStopEnabled = FALSE;
  Idle();
  EXPECT_TRUE(stop->IsDisabled());
  m_pFrame->m_log.clear();
  Click(ID_STOP_CAPTURE_BUTTON);
  EXPECT_TRUE(m_pFrame->m_log.empty()) << "a disabled button fired";
  // Posted straight to the frame the command is refused there too.
  m_pFrame->SendMessage(WM_COMMAND, ID_STOP_CAPTURE_BUTTON);
  // The sent command does not pass through the ribbon, so it is the frame that asks the update
  // handler before running the command.
  EXPECT_TRUE(m_pFrame->m_log.empty());
  int disabledDarkest = DarkestIn(CWindowShot(Ribbon().m_hWnd), text);
  EXPECT_LT(enabledDarkest, 80) << "enabled text is dark";
  // With an enabled label of 20 the disabled one must be lighter than 60.
  EXPECT_GT(disabledDarkest, enabledDarkest + 40) << "disabled text is drawn lighter";

  // A command nobody handles is disabled by the idle update as well.
  ShowCategory(L"View");
  Idle();
  EXPECT_TRUE(Ribbon().FindByID(ID_VIEW_CAPTION_BAR)->IsDisabled());

  m_pFrame->m_bStopEnabled = TRUE;
  ShowCategory(L"Detection");
  Idle();
  // The log is still empty from the checks above, so the single entry comes from this click and
  // shows that the disabling can be undone.
  Click(ID_STOP_CAPTURE_BUTTON);
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_STOP_CAPTURE_BUTTON});
}

TEST_F(RibbonFrame, UpdateHandlersSetCheckAndRadioMarks) {
  ShowCategory(L"View");
  CMFCRibbonBaseElement* tree = Ribbon().FindByID(ID_SHOWPROCESSTREEWINDOW_BUTTON);
  CMFCRibbonBaseElement* event = Ribbon().FindByID(ID_SHOWEVENTPROPERTYWINDOW_BUTTON);
  Idle();
  CRect treeRc = tree->GetRect();
  // A square of 6 by 6 pixels at the right end of the button, centred on its height, where the
  // radio dot appears.
  CRect mark(treeRc.right - 9, treeRc.CenterPoint().y - 3, treeRc.right - 3, treeRc.CenterPoint().y + 3);
  int before = DarkestIn(CWindowShot(Ribbon().m_hWnd), mark);
  // A point close to the upper right corner, inside the border and away from image and text, so it
  // shows the plain face of the button.
  COLORREF eventBefore = CWindowShot(Ribbon().m_hWnd).Pixel(event->GetRect().right - 3, event->GetRect().top + 3);

  m_pFrame->m_bTreeChosen = TRUE;
  m_pFrame->m_nEventCheck = 1;
  Idle();
  EXPECT_TRUE(tree->IsChecked());
  EXPECT_TRUE(tree->IsRadio());
  EXPECT_TRUE(event->IsChecked());
  EXPECT_FALSE(event->IsRadio());
  CWindowShot shot(Ribbon().m_hWnd);
  EXPECT_LT(DarkestIn(shot, mark), before - 60) << "the radio dot is drawn at the right end";
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  // Without this the next check would prove little: the face must have had another colour before
  // the button was checked.
  EXPECT_NE(eventBefore, look.clrPressed);
  EXPECT_EQ(shot.Pixel(event->GetRect().right - 3, event->GetRect().top + 3), look.clrPressed)
      << "a checked button has the pressed face";

  m_pFrame->m_bTreeChosen = FALSE;
  m_pFrame->m_nEventCheck = 0;
  Idle();
  EXPECT_FALSE(tree->IsChecked());
  EXPECT_FALSE(event->IsChecked());
}

TEST_F(RibbonFrame, ClickingATabSwitchesTheCategory) {
  CMFCRibbonBar& r = Ribbon();
  // Kept before the switch, because RectOf gives an empty rectangle once the category is hidden,
  // and the old place is clicked later.
  CRect report = RectOf(ID_CREATE_REPORTS_BUTTON);
  EXPECT_FALSE(report.IsRectEmpty());
  EXPECT_TRUE(RectOf(ID_EDIT_COPY).IsRectEmpty()) << "buttons of other categories are not shown";
  CPoint tab = Center(r.GetCategory(1)->GetTabRect());
  ClickAt(r.m_hWnd, tab.x, tab.y);
  EXPECT_EQ(r.GetActiveCategory(), r.GetCategory(1));
  EXPECT_FALSE(RectOf(ID_EDIT_COPY).IsRectEmpty());
  EXPECT_TRUE(RectOf(ID_START_CAPTUE_BUTTON).IsRectEmpty());
  // Where Create Report was, nothing fires now.
  m_pFrame->m_log.clear();
  ClickAt(r.m_hWnd, report.CenterPoint().x, report.CenterPoint().y);
  EXPECT_TRUE(m_pFrame->m_log.empty());
  Click(ID_EDIT_COPY);
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_EDIT_COPY});
  // The active tab is drawn in the active tab's colour.
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  CRect rcTab = r.GetCategory(1)->GetTabRect();
  // A point just inside the lower left of the tab, clear of its text.
  EXPECT_EQ(CWindowShot(r.m_hWnd).Pixel(rcTab.left + 3, rcTab.bottom - 2), look.clrTabActive);
}

TEST_F(RibbonFrame, DoubleClickOnATabMinimisesAndRestoresTheRibbon) {
  CMFCRibbonBar& r = Ribbon();
  // The full height and one button's place are remembered so that the restored ribbon can be
  // compared with them exactly.
  CRect full, start = RectOf(ID_START_CAPTUE_BUTTON);
  r.GetWindowRect(full);
  CPoint tab = Center(r.GetCategory(3)->GetTabRect());
  DoubleClickAt(r.m_hWnd, tab.x, tab.y);
  EXPECT_TRUE(r.IsMinimized());
  // The first click of the pair also selects the tab, so the category changes together with the
  // minimising.
  EXPECT_EQ(r.GetActiveCategory(), r.GetCategory(3));
  CRect small;
  r.GetWindowRect(small);
  EXPECT_LT(small.Height(), full.Height() / 2);
  EXPECT_GT(small.Height(), r.GetCategory(3)->GetTabRect().bottom - 1) << "the tab row stays";
  EXPECT_TRUE(RectOf(ID_SHOWPROCESSTREEWINDOW_BUTTON).IsRectEmpty()) << "no panel is shown";
  // A single click on another tab only selects it; the quick-access bar still works.
  CPoint first = Center(r.GetCategory(0)->GetTabRect());
  ClickAt(r.m_hWnd, first.x, first.y);
  EXPECT_TRUE(r.IsMinimized());
  EXPECT_TRUE(RectOf(ID_START_CAPTUE_BUTTON).IsRectEmpty());
  m_pFrame->m_log.clear();
  Click(ID_FILE_SAVE);
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_FILE_SAVE});

  // Kept over a restart; a double click brings the panels back.
  CloseFrame();
  m_pFrame = OpenFrame();
  ASSERT_NE(m_pFrame, nullptr);
  EXPECT_TRUE(Ribbon().IsMinimized());
  // The point was taken from the frame before the restart. It still hits the first tab because the
  // new frame has the same size and the tab row does not move when the ribbon is minimised.
  DoubleClickAt(Ribbon().m_hWnd, first.x, first.y);
  EXPECT_FALSE(Ribbon().IsMinimized());
  Ribbon().GetWindowRect(small);
  EXPECT_EQ(small.Height(), full.Height());
  EXPECT_EQ(RectOf(ID_START_CAPTUE_BUTTON), start);
}

TEST_F(RibbonFrame, DamagedDescriptionsFailWithoutLosingTheLoadedRibbon) {
  struct Case {
    UINT id;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {401, L"line 1: the description must start with"},
      {402, L"line 2: unknown statement 'button'"},
      {403, L"line 2: text without its closing quote"},
      {404, L"line 4: command id must be 1 to 65535"},
      {405, L"line 2: 'large' outside a panel"},
      {406, L"line 5: image beyond its strip"},
      {407, L"small image strip missing or not 16 pixels high"},
      {408, L"large image strip missing"},
      {409, L"line 2: quick-access command is on no button"},
      {410, L"not UTF-8"},
      {411, L"line 2: 'category' needs 'text'"},
      {412, L"line 4: number too large"},
      {413, L"line 2: 'text' given twice"},
      {414, L"line 1: unknown version"},
      {415, L"line 4: 'text' must be quoted text"},
      {IDR_RIBBON_MISSING, L"no ribbon description 499"},
  };
  // The range counts both of its ends, which needs LAST - FIRST + 1, and one more row is for the
  // missing resource: here 15 damaged descriptions and 1 missing make 16. A new damaged resource
  // without a row here stops the build.
  static_assert(std::size(cases) == IDR_RIBBON_DAMAGED_LAST - IDR_RIBBON_DAMAGED_FIRST + 2);
  CMFCRibbonBar& r = Ribbon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_FALSE(r.LoadFromResource(c.id));
    // The reason is looked for as a part of the message, so the message may say more than the
    // table does. Find gives -1 when it is absent.
    EXPECT_NE(r.GetLoadError().Find(c.reason), -1) << "got: " << CStringA(r.GetLoadError()).GetString();
    // The four categories come from the good description loaded by the frame. A failed load must
    // not clear or half replace them, and the click after the loop checks that they still work.
    EXPECT_EQ(r.GetCategoryCount(), 4) << "the loaded ribbon is kept";
  }
  PumpMessages();
  Click(ID_START_CAPTUE_BUTTON);
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_START_CAPTUE_BUTTON}) << "and still works";
}

TEST_F(RibbonFrame, ToolTipsShowTheButtonsTipText) {
  // first is the question and second the answer for FindToolTip, which fills it in while the
  // thread's windows are enumerated.
  std::pair<HWND, HWND> search(Ribbon().m_hWnd, nullptr);
  ::EnumThreadWindows(::GetCurrentThreadId(), FindToolTip, reinterpret_cast<LPARAM>(&search));
  HWND tip = search.second;
  ASSERT_NE(tip, nullptr);
  struct Case {
    UINT id;
    const wchar_t* text;
  };
  // The tip when the description gives one, otherwise the button's text.
  const Case cases[] = {{ID_START_CAPTUE_BUTTON, L"Start a capture"},
                        {ID_FILTER_SETTINGS_BUTTON, L"Filters..."},
                        {ID_CONTEXT_HELP, L"Open the help pages"},
                        {ID_FILE_SAVE, L"Save"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The hit test finds the tool under the point and fills in hit.ti, which the text query below
    // then uses to name that tool. The point is in the client coordinates of hwnd, so the button
    // has to be on display.
    TTHITTESTINFOW hit = {};
    hit.hwnd = Ribbon().m_hWnd;
    hit.pt = Center(RectOf(c.id));
    hit.ti.cbSize = sizeof hit.ti;
    ASSERT_TRUE(::SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
    WCHAR text[128] = {};
    // Set after the hit test, so that the text query writes into this buffer and not to a pointer
    // the hit test left behind.
    hit.ti.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&hit.ti));
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(RibbonFrame, Windows7LookMakesTheApplicationButtonATabAndMovesTheTabs) {
  CMFCRibbonBar& r = Ribbon();
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  // The places in the first look are kept for the return to it at the end.
  CRect round = r.GetApplicationButton()->GetRect();
  CRect firstTab = r.GetCategory(0)->GetTabRect();
  EXPECT_EQ(round.Width(), round.Height()) << "round at the corner";
  EXPECT_LT(round.top, firstTab.top);
  // The corner of the button's square lies outside the circle.
  CWindowShot before(r.m_hWnd);
  // In a square of 40 the centre is at (20, 20) and the radius 20: the pixel at (1, 1) is about 27
  // away, outside the circle, while the one at (20, 4) is 16 away, inside it.
  EXPECT_NE(before.Pixel(round.left + 1, round.top + 1), look.clrAppButton);
  EXPECT_EQ(before.Pixel(round.CenterPoint().x, round.top + 4), look.clrAppButton);

  r.SetWindows7Look(TRUE);
  EXPECT_TRUE(r.IsWindows7Look());
  CRect tabButton = r.GetApplicationButton()->GetRect();
  EXPECT_EQ(tabButton.top, firstTab.top) << "in the tab row";
  // The tabs have to make room on the right for the button, which now shares their row.
  EXPECT_GE(r.GetCategory(0)->GetTabRect().left, tabButton.right);
  EXPECT_LT(r.GetQuickAccessButton(0)->GetRect().left, round.right) << "the quick-access bar moves left";
  CWindowShot after(r.m_hWnd);
  EXPECT_EQ(after.Pixel(tabButton.left + 2, tabButton.top + 2), look.clrAppButton);

  // Going back must restore the layout exactly, so switching leaves no offset behind.
  r.SetWindows7Look(FALSE);
  EXPECT_EQ(r.GetApplicationButton()->GetRect(), round);
  EXPECT_EQ(r.GetCategory(0)->GetTabRect(), firstTab);
}

TEST_F(RibbonFrame, StatusBarPanesAndTheStatusBarCommand) {
  CMFCRibbonStatusBar& sb = m_pFrame->m_wndStatusBar;
  ASSERT_EQ(sb.GetCount(), 1);
  ASSERT_EQ(sb.GetExCount(), 1);
  EXPECT_EQ(sb.GetElement(0)->GetText(), L"Pane 1");
  CMFCRibbonBaseElement* pane2 = sb.FindByID(ID_STATUSBAR_PANE2);
  ASSERT_EQ(pane2, sb.GetExElement(0));
  CRect client;
  sb.GetClientRect(client);
  EXPECT_EQ(sb.GetElement(0)->GetRect().left, 0);
  EXPECT_EQ(pane2->GetRect().right, client.right) << "extended elements keep to the right edge";
  // Kept to show that the pane grows with its text. As the right edge stays fixed, the growth goes
  // to the left.
  int width = pane2->GetRect().Width();
  EXPECT_TRUE(sb.SetPaneText(ID_STATUSBAR_PANE2, L"A much longer text for the pane"));
  EXPECT_EQ(pane2->GetText(), L"A much longer text for the pane");
  EXPECT_GT(pane2->GetRect().Width(), width);
  EXPECT_EQ(pane2->GetRect().right, client.right);
  // An id that no pane has is refused with FALSE.
  EXPECT_FALSE(sb.SetPaneText(999, L"x"));

  // The status bar command hides and shows the bar, the ribbon's button carries the check mark.
  ShowCategory(L"View");
  Idle();
  CMFCRibbonBaseElement* button = Ribbon().FindByID(ID_VIEW_STATUS_BAR);
  EXPECT_TRUE(button->IsChecked());
  EXPECT_FALSE(button->IsDisabled());
  Click(ID_VIEW_STATUS_BAR);
  EXPECT_FALSE(sb.GetStyle() & WS_VISIBLE);
  Idle();
  EXPECT_FALSE(button->IsChecked());
  // The command is sent to the frame this time and not clicked, so both ways of giving it are seen
  // to toggle the bar.
  m_pFrame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
  EXPECT_TRUE(sb.GetStyle() & WS_VISIBLE);
  Idle();
  EXPECT_TRUE(button->IsChecked());
  CRect frameClient, rcBar;
  m_pFrame->GetClientRect(frameClient);
  sb.GetWindowRect(rcBar);
  m_pFrame->ScreenToClient(rcBar);
  EXPECT_EQ(rcBar.bottom, frameClient.bottom) << "laid out again at the bottom";
}

// Works the customisation dialog from inside its modal loop, as a person would.
struct DialogScript {
  std::vector<UINT> add;     // commands to add, by id
  std::vector<UINT> remove;  // commands to remove from the quick-access list, by id
  // A reset is carried out before the additions and removals, so those work on the restored list.
  bool reset = false;
  // The button that closes the dialog. Its id is also the value the test expects from DoModal.
  UINT end = IDOK;
};

// The lists keep the command id as item data, so entries are found without depending on their text
// or order. Without a match the selection stays as it was, and a following Press would then act on
// the earlier entry. LB_SETCURSEL sends no selection notice to the dialog.
void SelectById(HWND list, UINT nID) {
  int n = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if (static_cast<UINT>(::SendMessageW(list, LB_GETITEMDATA, i, 0)) == nID) ::SendMessageW(list, LB_SETCURSEL, i, 0);
}

// Sends the dialog the notice that a clicked button sends to its parent: the id in the low word,
// BN_CLICKED in the high word and the button's handle as lParam. Whether the button is enabled is
// not looked at.
void Press(HWND dlg, int nID) {
  ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, nID)));
}

void DriveDialog(const DialogScript& script, int* pRuns) {
  // The script is copied, so a caller may pass a temporary one. pRuns is just a pointer, so the
  // caller removes the hook before its counter goes out of scope.
  AfxSetModalDialogHook([script, pRuns](CWnd* pWnd) {
    // Counted before the type check, so a wrong dialog still shows up in the count.
    ++*pRuns;
    auto* dlg = DYNAMIC_DOWNCAST(CMFCRibbonCustomizeDialog, pWnd);
    ASSERT_NE(dlg, nullptr);
    HWND h = dlg->m_hWnd;
    if (script.reset) Press(h, CMFCRibbonCustomizeDialog::IDC_RESET);
    for (UINT id : script.add) {
      SelectById(::GetDlgItem(h, CMFCRibbonCustomizeDialog::IDC_COMMANDS), id);
      Press(h, CMFCRibbonCustomizeDialog::IDC_ADD);
    }
    for (UINT id : script.remove) {
      SelectById(::GetDlgItem(h, CMFCRibbonCustomizeDialog::IDC_QUICK), id);
      Press(h, CMFCRibbonCustomizeDialog::IDC_REMOVE);
    }
    Press(h, static_cast<int>(script.end));
  });
}

TEST_F(RibbonFrame, CustomizeDialogChoosesTheQuickAccessCommands) {
  struct Case {
    const char* name;
    DialogScript script;
    std::vector<UINT> expected;
  };
  // The rows build on each other, as they share one ribbon. It starts with open and save; the
  // first row adds copy and start at the end and removes open, leaving save, copy, start. The next
  // two rows must leave that list as it is, the reset brings back open and save, and the last row
  // removes both. Moving a row changes what the others must expect.
  const Case cases[] = {
      {"add and remove", {{ID_EDIT_COPY, ID_START_CAPTUE_BUTTON}, {ID_FILE_OPEN}}, {ID_FILE_SAVE, ID_EDIT_COPY, ID_START_CAPTUE_BUTTON}},
      {"adding twice keeps one", {{ID_EDIT_COPY, ID_EDIT_COPY}, {}}, {ID_FILE_SAVE, ID_EDIT_COPY, ID_START_CAPTUE_BUTTON}},
      {"cancel changes nothing", {{ID_APP_ABOUT}, {ID_FILE_SAVE}, false, IDCANCEL}, {ID_FILE_SAVE, ID_EDIT_COPY, ID_START_CAPTUE_BUTTON}},
      {"reset", {{}, {}, true}, {ID_FILE_OPEN, ID_FILE_SAVE}},
      {"remove everything", {{}, {ID_FILE_OPEN, ID_FILE_SAVE}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    DriveDialog(c.script, &runs);
    m_pFrame->SendMessage(WM_COMMAND, ID_RIBBON_OPTIONS);
    AfxSetModalDialogHook(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_pFrame->m_nDialogResult, static_cast<INT_PTR>(c.script.end));
    // The order is compared too: additions go to the end of the bar.
    EXPECT_EQ(Ribbon().GetQuickAccessCommands(), c.expected);
  }
  // The bar shows what was chosen, and its new buttons work.
  int runs = 0;
  // The last row left the bar empty, so the one command added here is the one button that the
  // checks below look at.
  DriveDialog({{ID_APP_ABOUT}, {}}, &runs);
  m_pFrame->SendMessage(WM_COMMAND, ID_RIBBON_OPTIONS);
  AfxSetModalDialogHook(nullptr);
  ASSERT_EQ(Ribbon().GetQuickAccessCount(), 1);
  CMFCRibbonButton* about = Ribbon().GetQuickAccessButton(0);
  EXPECT_FALSE(about->GetRect().IsRectEmpty());
  m_pFrame->m_log.clear();
  ClickAt(Ribbon().m_hWnd, about->GetRect().CenterPoint().x, about->GetRect().CenterPoint().y);
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_APP_ABOUT});
}

TEST_F(RibbonFrame, QuickAccessCommandsSurviveARestartThroughTheProfile) {
  Ribbon().SetQuickAccessCommands({ID_EDIT_COPY, ID_FILE_SAVE_AS, ID_CONTEXT_HELP});
  CloseFrame();
  // The ids are stored as decimal numbers with a space between them, in the order of the bar.
  EXPECT_EQ(theApp.GetProfileString(kRibbonSection, L"QuickAccess"), L"57634 57604 57669");
  m_pFrame = OpenFrame();
  ASSERT_NE(m_pFrame, nullptr);
  EXPECT_EQ(Ribbon().GetQuickAccessCommands(), (std::vector<UINT>{ID_EDIT_COPY, ID_FILE_SAVE_AS, ID_CONTEXT_HELP}));

  // What the profile holds is checked: unknown commands, repeats and junk are left out.
  CloseFrame();
  // Written after the close, because closing saves the bar and would overwrite it. Of these
  // entries, 57603 and the first 32779 survive. The word is no number, 99999 is above 65535, 0 and
  // -5 are below 1, 12 is on no button, the second 32779 is a repeat, and 4294967297 is 2^32 + 1,
  // which must not be cut down to 1.
  theApp.WriteProfileString(kRibbonSection, L"QuickAccess", L"57603 junk 99999 0 12 32779 32779 -5 4294967297");
  m_pFrame = OpenFrame();
  ASSERT_NE(m_pFrame, nullptr);
  EXPECT_EQ(Ribbon().GetQuickAccessCommands(), (std::vector<UINT>{ID_FILE_SAVE, ID_START_CAPTUE_BUTTON}));

  // A ribbon whose description failed to load leaves the stored commands alone.
  CMFCRibbonBar bare;
  // A ribbon of its own, outside the frame, so its failed load does not touch the ribbon that is
  // in use.
  ASSERT_TRUE(bare.Create(&m_host));
  EXPECT_FALSE(bare.LoadFromResource(402));
  EXPECT_FALSE(bare.LoadState(kRibbonSection));
  EXPECT_FALSE(bare.SaveState(kRibbonSection));
  // The text is exactly what was written above, junk included: reading it has not tidied it up,
  // and the refused save has not replaced it.
  EXPECT_EQ(theApp.GetProfileString(kRibbonSection, L"QuickAccess"), L"57603 junk 99999 0 12 32779 32779 -5 4294967297");

  // An emptied bar stays empty.
  Ribbon().SetQuickAccessCommands({});
  CloseFrame();
  m_pFrame = OpenFrame();
  ASSERT_NE(m_pFrame, nullptr);
  // A stored empty list differs from no stored list: with the section erased, as in SetUp, the bar
  // shows the commands of the description instead.
  EXPECT_EQ(Ribbon().GetQuickAccessCount(), 0);
}

// The application menu runs a loop of its own: a timer inside it looks at the menu and picks
// its first entry with the keyboard; should that not work it ends the menu, never hanging.
struct MenuVisit {
  int ticks = 0;
  bool sent = false;
  // Stays -1 when no menu was seen, which no menu's item count would be mistaken for in the check
  // for 5.
  int items = -1;
  UINT exitState = 0;
  UINT openState = 0;
};
// Global because a timer procedure gets no pointer of the caller's. The test resets it before
// starting the timer.
MenuVisit g_menuVisit;

// The popup menu window of this thread (other programs on the display may show menus too).
BOOL CALLBACK FindMenuWindow(HWND h, LPARAM lp) {
  WCHAR cls[16] = {};
  ::GetClassNameW(h, cls, 16);
  // "#32768" is the window class that Windows uses for popup menus. Hidden ones are passed over.
  if (lstrcmpW(cls, L"#32768") == 0 && ::IsWindowVisible(h)) *reinterpret_cast<HWND*>(lp) = h;
  return TRUE;
}

void CALLBACK PickFirstMenuEntry(HWND, UINT, UINT_PTR id, DWORD) {
  MenuVisit& v = g_menuVisit;
  HWND menu = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
  // A tick comes about every 50 ms. Once the count passes 40, roughly two seconds, a tick that
  // does not pick an entry stops the timer and ends the menu, whether no menu appeared or the keys
  // had no effect.
  ++v.ticks;
  // The keys are sent once. Ticks that arrive while the menu is still working on them must not
  // pick a second entry.
  if (!v.sent && menu) {
    v.sent = true;
    HMENU h = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
    v.items = ::GetMenuItemCount(h);
    // The states are read while the menu is open and before the keys are posted, as the menu may
    // be gone afterwards. They are kept for the test to check.
    v.openState = ::GetMenuState(h, ID_FILE_OPEN, MF_BYCOMMAND);
    v.exitState = ::GetMenuState(h, ID_APP_EXIT, MF_BYCOMMAND);
    ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menu, WM_KEYUP, VK_DOWN, 0xC0000001);
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageW(menu, WM_KEYUP, VK_RETURN, 0xC0000001);
  } else if (v.ticks > 40) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
  }
}

TEST_F(RibbonFrame, ApplicationButtonOpensItsMenuAndSendsTheChosenCommand) {
  g_menuVisit = MenuVisit();
  // With no window given, the returned value is the timer's id and is needed to stop it.
  UINT_PTR timer = ::SetTimer(nullptr, 0, 50, PickFirstMenuEntry);
  CPoint pt = Ribbon().GetApplicationButton()->GetRect().CenterPoint();
  // The timer has to be running before this click, as the menu loop holds up the test until the
  // menu closes.
  ClickAt(Ribbon().m_hWnd, pt.x, pt.y);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(g_menuVisit.items, 5) << "four commands and a separator";
  EXPECT_EQ(g_menuVisit.openState & MF_GRAYED, 0u);
  EXPECT_NE(g_menuVisit.exitState & MF_GRAYED, 0u) << "Exit has no handler in this frame";
  // Down moves to the first entry and Return picks it, so the one command logged is Open.
  EXPECT_EQ(m_pFrame->m_log, std::vector<UINT>{ID_FILE_OPEN});
}

// A look of the tests' own: the ribbon and the status bar paint with whatever look is current.
class CTestLook : public CMFCVisualManager {
  DECLARE_DYNCREATE(CTestLook)

 protected:
  void SetupColors() override {
    // The base fills in the complete set first; the two colours set afterwards would be
    // overwritten if the order were reversed.
    CMFCVisualManager::SetupColors();
    m_colors.clrTabBack = RGB(10, 200, 30);
    m_colors.clrBarFace = RGB(200, 220, 250);
  }
};
IMPLEMENT_DYNCREATE(CTestLook, CMFCVisualManager)

TEST_F(RibbonFrame, ALookChangeShowsAtTheNextRedraw) {
  CRect rc;
  Ribbon().GetClientRect(rc);
  // Both lambdas take a new picture on each call, so they show the look that is current at that
  // moment. The points lie in empty parts of the bars: the right end of the top row and the middle
  // of the status bar.
  auto tabRow = [&] { return CWindowShot(Ribbon().m_hWnd).Pixel(rc.right - 2, 5); };
  auto statusFace = [&] { return CWindowShot(m_pFrame->m_wndStatusBar.m_hWnd).Pixel(rc.right / 2, 10); };
  EXPECT_NE(tabRow(), RGB(10, 200, 30));
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CTestLook));
  EXPECT_EQ(tabRow(), RGB(10, 200, 30));
  EXPECT_EQ(statusFace(), RGB(200, 220, 250));
  // The look is shared by the whole process, so the default one has to be put back for the tests
  // that follow.
  CMFCVisualManager::SetDefaultManager(nullptr);
  EXPECT_NE(tabRow(), RGB(10, 200, 30));
}

TEST_F(RibbonFrame, PictureForAPerson) {
  Idle();
  // Chosen so that the picture has a disabled button in it; the second idle update is what carries
  // both values over to the buttons.
  m_pFrame->m_bTreeChosen = TRUE;
  m_pFrame->m_bStopEnabled = FALSE;
  Idle();
  // Taken of the host and not of the ribbon, so the picture has the whole frame with its status
  // bar.
  CWindowShot shot(m_host.m_hWnd);
  EXPECT_NE(shot.SavePng(CONTROLS_SHOT_DIR, L"ribbon"), L"");
}

}  // namespace
