// The gallery program driven from outside as a person would drive it: commands, clicks at
// points of its windows and key presses, its answers read from its log. Each test starts its
// own gallery with a fresh profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "probed_program.h"
#include "gallery_resource.h"

namespace {

using Lines = std::vector<std::string>;

// Deleted before each test's first start. A second start within the same test leaves the key
// alone, which is what the restart tests build on.
constexpr LPCWSTR kProfileKey = L"Software\\Tarvik\\gallery";
// The wizard buttons of the system's property sheet.
constexpr int kWizardNext = 0x3024;
constexpr int kWizardFinish = 0x3025;

// The result of creating the directory is ignored, since the call also fails when the directory is
// already there. Only the last folder of the path is created; its parent has to exist.
std::wstring WorkDir() {
  std::wstring dir = FullPath(GALLERY_WORK_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

std::wstring ShotDir() {
  std::wstring dir = FullPath(GALLERY_SHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// Names the log after the running test, or "test" when none is running. Widening char by char is
// enough because test names are C++ identifiers.
std::wstring TestName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? info->name() : "test";
  return std::wstring(name.begin(), name.end());
}

// Replaces an existing file, and counts a short write as a failure. The file is opened without
// sharing, so it has to be closed here before the gallery can open it.
bool WriteFileText(const std::wstring& path, const std::string& text) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(h);
  return ok && written == text.size();
}

// Returns at most max bytes: fewer when the file is shorter, and an empty string when it cannot be
// opened or read.
std::string ReadFileBytes(const std::wstring& path, size_t max) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes(max, '\0');
  DWORD read = 0;
  ::ReadFile(h, bytes.data(), static_cast<DWORD>(max), &read, nullptr);
  ::CloseHandle(h);
  bytes.resize(read);
  return bytes;
}

// Reads the handle that the log prints in hexadecimal after the prefix: "modal dialog 0001004A
// Settings" with the prefix "modal dialog " gives 0x1004A, as the parse stops at the space. Null
// when the line starts differently. 32 bits are enough, since window handles carry no more even in
// a 64-bit process.
HWND HandleAfter(const std::string& line, const std::string& prefix) {
  if (line.compare(0, prefix.size(), prefix) != 0) return nullptr;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(line.c_str() + prefix.size(), nullptr, 16)));
}

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM lParam) {
  auto* s = reinterpret_cast<ChildSearch*>(lParam);
  // TRUE goes on with the enumeration, FALSE ends it, so the first match is the one kept. Hidden
  // windows are passed over because a control on a page not shown can exist with the same id.
  if (::GetDlgCtrlID(h) != s->id || !::IsWindowVisible(h)) return TRUE;
  s->found = h;
  return FALSE;
}

// A visible descendant window of hParent with the control id, or null.
HWND FindDescendant(HWND hParent, int nID) {
  ChildSearch search = {nID, nullptr};
  ::EnumChildWindows(hParent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A client rectangle starts at 0,0, so half its right and bottom edges is the centre.
POINT ClientCenter(HWND hWnd) {
  RECT rc = {};
  ::GetClientRect(hWnd, &rc);
  return {rc.right / 2, rc.bottom / 2};
}

// A menu item as the gallery lists it: "<position> <id> <enabled> <checked> <text>".
struct MenuItem {
  UINT id = 0;
  // -1 is neither of the logged values 0 and 1. An item that is not in the menu therefore fails a
  // comparison with either, instead of passing as disabled or unchecked.
  int enabled = -1;
  int checked = -1;
  std::string text;
};

// Each number is parsed from where the one before it ended, and the position at the front is
// dropped. "3 32805 1 0 &Locked command" gives id 32805, enabled 1, checked 0 and the text
// "&Locked command".
std::vector<MenuItem> ParseMenu(const Lines& lines) {
  std::vector<MenuItem> items;
  for (const std::string& line : lines) {
    MenuItem item;
    char* p = nullptr;
    std::strtol(line.c_str(), &p, 10);
    item.id = static_cast<UINT>(std::strtoul(p, &p, 10));
    item.enabled = static_cast<int>(std::strtol(p, &p, 10));
    item.checked = static_cast<int>(std::strtol(p, &p, 10));
    // Exactly one blank is the separator; further ones would belong to the text. An item without
    // text gives an empty string.
    item.text = *p == ' ' ? std::string(p + 1) : std::string(p);
    items.push_back(item);
  }
  return items;
}

// The first item with the id, or a default one (id 0, states -1) when there is none.
MenuItem FindMenuItem(const std::vector<MenuItem>& items, UINT nID) {
  for (const MenuItem& item : items)
    if (item.id == nID) return item;
  return {};
}

class GalleryTest : public testing::Test {
 protected:
  // The profile has to go before the start, because the program reads it while starting. A failed
  // assertion here keeps the test body from running, so the tests can use app without checking it.
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProfileKey);
    app = Launch(L"");
    ASSERT_TRUE(app) << "the gallery did not come up";
  }

  // A gallery of its own log, running with its main window up; null when it did not start.
  std::unique_ptr<CProbedProgram> Launch(const std::wstring& suffix) {
    // The suffix gives a second gallery of the same test its own log, so that its lines are
    // counted from 0 and do not mix with those of the first.
    auto process = std::make_unique<CProbedProgram>(GALLERY_EXE, WorkDir() + L"\\" + TestName() + suffix + L".log",
                                                    L"TARVIK_GALLERY_LOG");
    if (!process->Start()) return nullptr;
    return process;
  }

  // The modal window a command opens, as the gallery's seam reports it ("modal <kind> ...").
  HWND OpenModal(UINT nCommand, const std::string& kind) {
    // The mark is taken before the command, so an earlier dialog's "modal" line cannot be mistaken
    // for this one.
    size_t mark = app->Mark();
    app->Command(nCommand);
    std::string line;
    if (!app->WaitFor("modal " + kind + " ", &line, mark)) return nullptr;
    return HandleAfter(line, "modal " + kind + " ");
  }

  // Valid pages are 0 to 2, since 32810 + 2 is ID_SHOW_PAGE_LAST. The wait lets a caller take its
  // next mark after the switch has been handled. A failed assertion leaves only this helper; the
  // test itself runs on, marked as failed.
  void ShowPage(int nPage) {
    app->Command(ID_SHOW_PAGE_FIRST + nPage);
    ASSERT_TRUE(app->Sync());
  }

  // The test framework makes a new fixture object for each test, so no gallery is carried over
  // from one to the next.
  std::unique_ptr<CProbedProgram> app;
};

TEST_F(GalleryTest, CommandsReachTheViewBeforeTheDocumentBeforeTheFrame) {
  // A fresh gallery shows page 0, hence "page0" at the head of the route below.
  size_t mark = app->Mark();
  app->Command(ID_ROUTE_ALL);
  ASSERT_TRUE(app->Sync());
  // Every target passes this one on: the whole route in its order.
  Lines whole = {"route page0 32800", "route tabview 32800", "route doc 32800", "route frame 32800", "route app 32800"};
  EXPECT_EQ(app->Since(mark, "route "), whole);

  // A command goes to the first target on the route that has a handler, on the active page.
  struct Case {
    int page;
    UINT command;
    const char* taker;
  };
  // The expected taker is the first target with a handler. On page 0, ID_ROUTE_DOC finds none in
  // the page or the tab view, so the document logs it.
  const Case kCases[] = {
      {0, ID_ROUTE_VIEW, "page0"}, {0, ID_ROUTE_DOC, "doc"},   {0, ID_ROUTE_FRAME, "frame"}, {0, ID_ROUTE_APP, "app"},
      {1, ID_ROUTE_VIEW, "page1"}, {2, ID_ROUTE_VIEW, "page2"}, {2, ID_ROUTE_DOC, "doc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " command " << c.command);
    ShowPage(c.page);
    mark = app->Mark();
    app->Command(c.command);
    ASSERT_TRUE(app->Sync());
    // Compares the complete list, so a second target that also handled the command would fail the
    // case just as a wrong one would.
    EXPECT_EQ(app->Since(mark, "route "), Lines{std::string("route ") + c.taker + " " + std::to_string(c.command)});
  }

  // F5, the view command's accelerator, pressed while the first page has the keyboard.
  ShowPage(0);
  // The table ended on page 2, so page 0 had to be shown again before its window could take the
  // key. The key should arrive as 32801, the same command that the menu sends.
  ProgramPlace page = app->Where(L"page0");
  ASSERT_TRUE(page.found);
  mark = app->Mark();
  PressKey(page.hWnd, VK_F5);
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{"route page0 32801"});
}

TEST_F(GalleryTest, UpdateHandlerDisablesTheLockedCommand) {
  // Listing the popup shows the items as they are when it opens, which is after the update
  // handlers have set them.
  std::vector<MenuItem> menu = ParseMenu(app->Menu(2));
  EXPECT_EQ(FindMenuItem(menu, ID_LOCKED_COMMAND).enabled, 1);
  EXPECT_EQ(FindMenuItem(menu, ID_TOGGLE_LOCK).checked, 0);
  ProgramPlace page = app->Where(L"page0");
  ASSERT_TRUE(page.found);

  size_t mark = app->Mark();
  app->Command(ID_LOCKED_COMMAND);
  PressKey(page.hWnd, VK_F8);
  ASSERT_TRUE(app->Sync());
  // One line comes from the menu command and one from F8: both ways reach the frame while the
  // command is unlocked.
  EXPECT_EQ(app->Since(mark, "route "), (Lines{"route frame 32805", "route frame 32805"}));

  app->Command(ID_TOGGLE_LOCK);
  ASSERT_TRUE(app->WaitFor("lock 1"));
  menu = ParseMenu(app->Menu(2));
  EXPECT_EQ(FindMenuItem(menu, ID_LOCKED_COMMAND).enabled, 0) << "the menu shows the command disabled";
  EXPECT_EQ(FindMenuItem(menu, ID_TOGGLE_LOCK).checked, 1);
  // A new mark leaves out the two route lines from before the lock.
  mark = app->Mark();
  app->Command(ID_LOCKED_COMMAND);
  PressKey(page.hWnd, VK_F8);
  // Without this wait the empty list below would prove nothing, as the command and the key might
  // still be waiting to be handled.
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{}) << "neither the menu command nor its key reached a handler";

  app->Command(ID_TOGGLE_LOCK);
  mark = app->Mark();
  PressKey(page.hWnd, VK_F8);
  ASSERT_TRUE(app->Sync());
  // The same key to the same window works again after unlocking, so it was the update handler that
  // stopped it and not the way the key was sent.
  EXPECT_EQ(app->Since(mark, "route "), Lines{"route frame 32805"});
}

// A framework popup menu opens in the seam once its owner's update handlers ran: the items as a
// person would see them, then the queued command (or none) as a person's choice.
TEST_F(GalleryTest, ContextMenuIsAnsweredByTheSeamAfterItsUpdateHandlers) {
  ProgramPlace page = app->Where(L"page0");
  ASSERT_TRUE(page.found);
  // The lock is set once for all cases: it makes the locked item show as disabled, and it makes
  // its queued choice a refused one.
  app->Command(ID_TOGGLE_LOCK);
  ASSERT_TRUE(app->WaitFor("lock 1"));
  struct Case {
    UINT queued;  // 0: nothing queued
    Lines popup;  // "popup refused" and "popup end" lines
    Lines route;
  };
  const Case kCases[] = {
      {0, {"popup end 0"}, {}},
      {ID_ROUTE_FRAME, {"popup end 32803"}, {"route frame 32803"}},
      {ID_ROUTE_DOC, {"popup end 32802"}, {"route doc 32802"}},  // from the submenu
      {ID_LOCKED_COMMAND, {"popup refused 32805", "popup end 0"}, {}},
      {ID_SETTINGS, {"popup refused 32807", "popup end 0"}, {}},  // not on this menu
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "queued " << c.queued);
    size_t mark = app->Mark();
    if (c.queued) {
      // The choice has to be queued before the menu opens, because the seam answers at once and
      // would otherwise end with 0.
      ASSERT_TRUE(app->Ask(L"popup " + std::to_wstring(c.queued)));
    }
    ::PostMessageW(page.hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page.hWnd), MAKELPARAM(20, 20));
    ASSERT_TRUE(app->Sync());
    // An item line holds position, id, enabled, checked and text. Position 2.0 is the first item
    // of the submenu at position 2.
    Lines items = app->Since(mark, "popup item ");
    EXPECT_NE(std::find(items.begin(), items.end(), "popup item 0 32805 0 0 &Locked command"), items.end())
        << "the update handler disabled the locked command before the menu opened";
    EXPECT_NE(std::find(items.begin(), items.end(), "popup item 2.0 32802 1 0 &Document command"), items.end());
    // Refused lines are collected first and end lines after them, so the table lists them in that
    // order too.
    Lines popup = app->Since(mark, "popup refused ");
    for (const std::string& line : app->Since(mark, "popup end ")) popup.push_back(line);
    EXPECT_EQ(popup, c.popup);
    EXPECT_EQ(app->Since(mark, "route "), c.route);
  }
}

// Every shell request is logged; web addresses are not opened in test mode, others go to the
// system (here it cannot find the file).
TEST_F(GalleryTest, ShellRequestsAreLoggedAndWebAddressesNotOpened) {
  struct Case {
    const char* text;
    bool done;  // counted as done without the system
  };
  // The scheme in capitals covers matching without regard to case. The path is no web address, so
  // that request is passed on to the system.
  const Case kCases[] = {
      {"http://127.0.0.1:9/help.html", true},
      {"HTTPS://127.0.0.1:9/", true},
      {"C:\\no such folder\\none.txt", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::wstring text(c.text, c.text + strlen(c.text));
    size_t mark = app->Mark();
    ASSERT_TRUE(app->Ask(L"shellopen " + text));
    // No wait is needed here, since Ask returns only once the answer is in the log.
    EXPECT_EQ(app->Since(mark, "shell "), Lines{std::string("shell open ") + c.text});
    std::string done;
    ASSERT_TRUE(app->WaitFor("shelldone ", &done, mark));
    // "shelldone " is 10 characters long, so the number starts at offset 10.
    int result = std::atoi(done.c_str() + 10);
    if (c.done) {
      // The system's shell call reports success with a value above 32 and an error with 32 or
      // less. A request counted as done without the system gives 33, the smallest success value.
      EXPECT_EQ(result, 33);
    } else {
      EXPECT_LE(result, 32) << "the system was asked and found nothing";
    }
  }
}

// Ribbon buttons take their state from the update handlers when the program goes idle.
bool HasStateLine(CProbedProgram& app, const std::string& line) {
  // Asks for the state anew at each call, so it can serve as a condition to poll. Whole lines are
  // compared: "ribbon 32805 1 0" means enabled and not checked, and a change in either number is a
  // different line.
  Lines state = app.State();
  return std::find(state.begin(), state.end(), line) != state.end();
}

TEST_F(GalleryTest, RibbonButtonDisabledByItsUpdateHandlerTakesNoClick) {
  // Both places are looked up once and used for all the clicks, which holds as long as locking
  // does not move the buttons.
  ProgramPlace locked = app->Where(L"ribbon32805"), lock = app->Where(L"ribbon32806");
  ASSERT_TRUE(locked.found && lock.found);
  ASSERT_GT(locked.rc.right, locked.rc.left) << "the button is shown";
  // The button's state follows only when the program goes idle, so it is polled. A single look
  // right after the start could come too early.
  ASSERT_TRUE(WaitUntil([&] { return HasStateLine(*app, "ribbon 32805 1 0"); }));
  size_t mark = app->Mark();
  ClickAt(locked.hWnd, locked.Center());
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{"route frame 32805"});

  ClickAt(lock.hWnd, lock.Center());
  ASSERT_TRUE(app->WaitFor("lock 1", nullptr, mark));
  // "lock 1" only tells that the command ran. The button is disabled at a later idle moment, and a
  // click before that could still get through.
  ASSERT_TRUE(WaitUntil([&] { return HasStateLine(*app, "ribbon 32805 0 0"); })) << "disabled by its update handler";
  EXPECT_TRUE(HasStateLine(*app, "ribbon 32806 1 1")) << "the lock shows checked";
  mark = app->Mark();
  ClickAt(locked.hWnd, locked.Center());
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{}) << "a click on the disabled button does nothing";

  ClickAt(lock.hWnd, lock.Center());
  // The same wait in the other direction: clicking before the button is enabled again would log
  // nothing.
  ASSERT_TRUE(WaitUntil([&] { return HasStateLine(*app, "ribbon 32805 1 0"); }));
  mark = app->Mark();
  ClickAt(locked.hWnd, locked.Center());
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{"route frame 32805"});
}

TEST_F(GalleryTest, PaneCloseButtonTellsTheFrameAndTheViewTakesThePlace) {
  ProgramPlace close = app->Where(L"close" + std::to_wstring(IDC_OUTLINE_PANE));
  ASSERT_TRUE(close.found);
  ASSERT_GT(close.rc.right, close.rc.left) << "the pane has a close button";
  // The close button has no window of its own. The handle is the pane's, and the button is an area
  // of it that the hit test below reports as HTCLOSE.
  HWND hPane = close.hWnd;
  HWND hTabView = ::GetParent(app->Where(L"page0").hWnd);
  RECT viewBefore = {}, paneRect = {};
  ::GetWindowRect(hTabView, &viewBefore);
  ::GetWindowRect(hPane, &paneRect);
  // The button's place counts from the corner of the pane's window rectangle. With the pane at
  // 100,200 and the button's centre at 180,10 the screen point is 280,210.
  POINT screen = {paneRect.left + close.Center().x, paneRect.top + close.Center().y};
  ASSERT_EQ(::SendMessageW(hPane, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLOSE);
  // The non-client press takes screen coordinates and the release takes client ones, so the same
  // point is needed in both forms.
  POINT client = screen;
  ::ScreenToClient(hPane, &client);

  size_t mark = app->Mark();
  ::PostMessageW(hPane, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(screen.x, screen.y));
  ::PostMessageW(hPane, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "pane "), Lines{"pane close " + std::to_string(IDC_OUTLINE_PANE) + " Outline"});
  EXPECT_FALSE(::IsWindowVisible(hPane));
  EXPECT_TRUE(HasStateLine(*app, "pane " + std::to_string(IDC_OUTLINE_PANE) + " 0 1"));
  RECT viewAfter = {};
  ::GetWindowRect(hTabView, &viewAfter);
  // The pane is docked on the left, so the view's left edge moves out while its right edge stays.
  EXPECT_LT(viewAfter.left, viewBefore.left) << "the view takes the pane's place";
  EXPECT_EQ(viewAfter.right, viewBefore.right);

  // The View command brings it back where it was.
  app->Command(ID_VIEW_OUTLINE_PANE);
  // The mark from before the close still serves: the check above showed that closing logged only
  // the "pane close" line.
  ASSERT_TRUE(app->WaitFor("pane show " + std::to_string(IDC_OUTLINE_PANE) + " 1", nullptr, mark));
  EXPECT_TRUE(::IsWindowVisible(hPane));
  ::GetWindowRect(hTabView, &viewAfter);
  EXPECT_EQ(viewAfter.left, viewBefore.left);
}

TEST_F(GalleryTest, TabsActivateInTheOrderTheyAreClicked) {
  ProgramPlace tabs[3];
  for (int i = 0; i < 3; ++i) {
    tabs[i] = app->Where(L"tab" + std::to_wstring(i));
    ASSERT_TRUE(tabs[i].found) << i;
  }
  size_t mark = app->Mark();
  // Four clicks starting from page 0, of which three change the page. All are sent before one
  // wait, so their order in the log is tested as well.
  for (int i : {2, 0, 0, 1}) ClickAt(tabs[i].hWnd, tabs[i].Center());
  ASSERT_TRUE(app->Sync());
  // The second click on the active tab activates nothing.
  EXPECT_EQ(app->Since(mark, "tab "), (Lines{"tab activate 2", "tab activate 0", "tab activate 1"}));
  Lines state = app->State();
  // The state counts pages from 0 and the status bar from 1, so "page 1" and "Page 2" are the same
  // page.
  EXPECT_NE(std::find(state.begin(), state.end(), "page 1"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "status Ready|Page 2"), state.end());

  // What a click in the middle of the tab view reaches is the page of the tab chosen, not the
  // tab control around it.
  for (int i : {0, 2, 1}) {
    SCOPED_TRACE(testing::Message() << "page " << i);
    ClickAt(tabs[i].hWnd, tabs[i].Center());
    ASSERT_TRUE(app->Sync());
    ProgramPlace page = app->Where(L"page" + std::to_wstring(i));
    ASSERT_TRUE(page.found);
    HWND hTabView = ::GetParent(page.hWnd);
    // The hit test wants the point in the parent's client coordinates, hence the mapping. Hidden
    // children are skipped, because the pages not shown may lie over the same place.
    POINT pt = page.Center();
    ::MapWindowPoints(page.hWnd, hTabView, &pt, 1);
    EXPECT_EQ(::ChildWindowFromPointEx(hTabView, pt, CWP_SKIPINVISIBLE), page.hWnd);
  }
}

TEST_F(GalleryTest, SplitterBarDraggedWidensTheLeftView) {
  ShowPage(1);
  ProgramPlace bar = app->Where(L"splitbar"), left = app->Where(L"splitleft"), right = app->Where(L"splitright");
  ASSERT_TRUE(bar.found && left.found && right.found);
  EXPECT_EQ(left.rc.right - left.rc.left, 280);
  EXPECT_EQ(bar.rc.right - bar.rc.left, 7) << "the bar between the two views";
  // The bar moves 60 to the right, so the left view goes from 280 to 340 wide. The 15 downwards
  // must have no effect, as the bar divides left from right only.
  DragFromTo(bar.hWnd, bar.Center(), {bar.Center().x + 60, bar.Center().y + 15});
  ASSERT_TRUE(app->Sync());
  // The places found before the drag are copies, so the new layout has to be asked for again.
  ProgramPlace left2 = app->Where(L"splitleft"), right2 = app->Where(L"splitright");
  EXPECT_EQ(left2.rc.right - left2.rc.left, 340);
  EXPECT_EQ(right2.rc.left, right.rc.left + 60);
  EXPECT_EQ(right2.rc.right, right.rc.right) << "the right view gives up what the left one takes";
}

TEST_F(GalleryTest, ControlsPageTakesClicksAndKeys) {
  ShowPage(2);
  Lines state = app->State();
  EXPECT_NE(std::find(state.begin(), state.end(), "controls rows 1000000 tree 1000 checks 5 properties 2 groups 3"),
            state.end());
  // One digit for each of the five lines, 1 for checked: here the first and the fourth.
  EXPECT_NE(std::find(state.begin(), state.end(), "checks 10010"), state.end());

  ProgramPlace line1 = app->Where(L"check1"), line2 = app->Where(L"check2");
  ASSERT_TRUE(line1.found && line2.found);
  size_t mark = app->Mark();
  // Clicking the box of the second line turns 10010 into 11010.
  ClickAt(line1.hWnd, {line1.rc.left + 5, line1.Center().y});  // on the box
  ClickAt(line2.hWnd, {line2.rc.left + 60, line2.Center().y});  // on the text: selects only
  // The click before only selected the third line, so the space bar checks that one: 11010 becomes
  // 11110. Two changes are logged for three inputs.
  PressKey(line2.hWnd, VK_SPACE);
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "checklist "), (Lines{"checklist 11010", "checklist 11110"}));

  // A task whose command the page handles.
  ProgramPlace task = app->Where(L"task1.0");
  ASSERT_TRUE(task.found);
  // An empty rectangle would have no centre to click, so this has to hold before the click.
  ASSERT_GT(task.rc.bottom, task.rc.top);
  mark = app->Mark();
  ClickAt(task.hWnd, task.Center());
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "route "), Lines{"route page2 32801"});
}

TEST_F(GalleryTest, ProfileAndRecentFilesSurviveARestart) {
  const std::wstring a = WorkDir() + L"\\alpha.gly", b = WorkDir() + L"\\beta.gly";
  ASSERT_TRUE(WriteFileText(a, "alpha\r\n"));
  ASSERT_TRUE(WriteFileText(b, "beta\r\n"));
  // The order matters: beta is opened last, so it must come first in the list of recent files.
  for (const std::wstring& path : {a, b}) {
    size_t mark = app->Mark();
    // The path is queued before the command, because the file dialog is answered as it opens and
    // is cancelled when the queue is empty.
    ASSERT_TRUE(app->Ask(L"file " + path));
    app->Command(ID_FILE_OPEN);
    ASSERT_TRUE(app->WaitFor("doc open " + ToUtf8(path), nullptr, mark));
  }
  HWND dlg = OpenModal(ID_SETTINGS, "dialog");
  ASSERT_TRUE(dlg);
  SetWindowTextOf(::GetDlgItem(dlg, IDC_INTERVAL), L"42");
  SetWindowTextOf(::GetDlgItem(dlg, IDC_LABEL), L"kept");
  HWND ok = ::GetDlgItem(dlg, IDOK);
  ClickAt(ok, ClientCenter(ok));
  ASSERT_TRUE(app->WaitFor("settings ok 42 kept"));
  ::SetWindowPos(app->Frame(), nullptr, 37, 41, 900, 650, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(app->Sync());
  // The first gallery has to end before the second starts, so that the second reads a profile that
  // has been written completely.
  ASSERT_TRUE(app->Close());
  EXPECT_EQ(app->ExitCode(), 0u);

  std::unique_ptr<CProbedProgram> again = Launch(L"-again");
  ASSERT_TRUE(again);
  // Read without a wait: these lines have to be in the log by the time Launch sees the main
  // window.
  Lines start = again->Since(0, "start ");
  Lines expected = {"start profile 42 kept", "start mru 1 " + ToUtf8(b), "start mru 2 " + ToUtf8(a)};
  EXPECT_EQ(start, expected);
  RECT rc = {};
  ::GetWindowRect(again->Frame(), &rc);
  EXPECT_EQ(rc.left, 37);
  EXPECT_EQ(rc.top, 41);
  EXPECT_EQ(rc.right - rc.left, 900);
  EXPECT_EQ(rc.bottom - rc.top, 650);

  // The File menu lists them, the latest first, and opens the one chosen.
  std::vector<MenuItem> file = ParseMenu(again->Menu(0));
  EXPECT_EQ(FindMenuItem(file, ID_FILE_MRU_FILE1).text, "&1 beta.gly");
  // The ids of the recent files run on from ID_FILE_MRU_FILE1, so adding 1 gives the second entry,
  // alpha. The menu shows the name without its folder, while the log has the full path.
  EXPECT_EQ(FindMenuItem(file, ID_FILE_MRU_FILE1 + 1).text, "&2 alpha.gly");
  size_t mark = again->Mark();
  again->Command(ID_FILE_MRU_FILE1 + 1);
  ASSERT_TRUE(again->WaitFor("doc open " + ToUtf8(a), nullptr, mark));
  Lines state = again->State();
  // Opening a listed file moves it to the front: alpha goes from second to first and beta moves
  // down.
  EXPECT_NE(std::find(state.begin(), state.end(), "mru 1 " + ToUtf8(a)), state.end()) << "the file opened comes first";
  EXPECT_NE(std::find(state.begin(), state.end(), "mru 2 " + ToUtf8(b)), state.end());
}

TEST_F(GalleryTest, RecentFileThatIsGoneIsDroppedWithAMessage) {
  const std::wstring a = WorkDir() + L"\\gone.gly", b = WorkDir() + L"\\kept.gly";
  for (const std::wstring& path : {a, b}) {
    ASSERT_TRUE(WriteFileText(path, "text\r\n"));
    size_t mark = app->Mark();
    ASSERT_TRUE(app->Ask(L"file " + path));
    app->Command(ID_FILE_OPEN);
    ASSERT_TRUE(app->WaitFor("doc open " + ToUtf8(path), nullptr, mark));
  }
  ASSERT_TRUE(::DeleteFileW(a.c_str()));
  size_t mark = app->Mark();
  // 1 is IDOK. It is queued first, so the message box finds its answer when it comes up.
  ASSERT_TRUE(app->Ask(L"answer 1"));
  // The deleted file was opened first and so stands second in the list.
  app->Command(ID_FILE_MRU_FILE1 + 1);
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "msgbox "), Lines{"msgbox 0x10 1 Cannot open " + ToUtf8(a) + "."});
  EXPECT_EQ(app->Since(mark, "doc "), Lines{});
  Lines state = app->State();
  // All recent-file lines are collected, not just looked for, so that a leftover entry would fail
  // the comparison.
  Lines recent;
  for (const std::string& line : state)
    if (line.rfind("mru ", 0) == 0) recent.push_back(line);
  EXPECT_EQ(recent, Lines{"mru 1 " + ToUtf8(b)}) << "the file that is gone left the list";
  EXPECT_NE(std::find(state.begin(), state.end(), "doc 0 " + ToUtf8(b)), state.end()) << "the open document stays";
}

TEST_F(GalleryTest, WizardIsWalkedNextThenFinish) {
  size_t mark = app->Mark();
  HWND sheet = OpenModal(ID_WIZARD, "sheet");
  ASSERT_TRUE(sheet);
  // Searching from the mark before the command finds this line whether it was logged before or
  // after the sheet was reported.
  ASSERT_TRUE(app->WaitFor("wizard active 0", nullptr, mark));
  HWND next = ::GetDlgItem(sheet, kWizardNext);
  ASSERT_TRUE(next && ::IsWindowVisible(next));
  ClickAt(next, ClientCenter(next));
  ASSERT_TRUE(app->WaitFor("wizard active 1", nullptr, mark));
  // The page tells it is active before the sheet shows it.
  HWND name = nullptr;
  // The edit control belongs to the page inside the sheet, not to the sheet itself, so all
  // descendants are searched.
  ASSERT_TRUE(WaitUntil([&] { return (name = FindDescendant(sheet, IDC_WIZARD_NAME)) != nullptr; }));
  SetWindowTextOf(name, L"Gallery user");
  ClickAt(next, ClientCenter(next));
  ASSERT_TRUE(app->WaitFor("wizard active 2", nullptr, mark));
  // The last page shows Finish where Next was.
  HWND finish = ::GetDlgItem(sheet, kWizardFinish);
  // Some sheets have a separate Finish button and others reuse Next for it. Whichever is visible
  // gets the click.
  if (!finish || !::IsWindowVisible(finish)) finish = next;
  ClickAt(finish, ClientCenter(finish));
  ASSERT_TRUE(app->WaitFor("wizard done ", nullptr, mark));
  // Each page logs "next" before the following one logs "active", and the last logs "finish" and
  // no "next". The name typed on the middle page has to arrive in the closing line.
  Lines walk = {"wizard active 0", "wizard next 0", "wizard active 1", "wizard next 1",
                "wizard active 2", "wizard finish 2", "wizard done finish Gallery user"};
  EXPECT_EQ(app->Since(mark, "wizard "), walk);
  EXPECT_FALSE(::IsWindow(sheet));
}

TEST_F(GalleryTest, ValidationMessagesAreAnsweredThroughTheSeam) {
  HWND dlg = OpenModal(ID_SETTINGS, "dialog");
  ASSERT_TRUE(dlg);
  HWND ok = ::GetDlgItem(dlg, IDOK);
  struct Case {
    const wchar_t* interval;
    const wchar_t* label;
    const char* message;
  };
  // Each case meets a different check of the settings exchange: range, number format and label
  // length. The interval is checked before the label, so the third case needs a valid 42 to get as
  // far as its 28-character label.
  const Case kRefused[] = {
      {L"500", L"", "msgbox 0x30 1 Please enter an integer between 1 and 60."},
      {L"ten", L"", "msgbox 0x30 1 Please enter an integer."},
      {L"42", L"a label of more than sixteen", "msgbox 0x30 1 Please enter no more than 16 characters."},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.message);
    SetWindowTextOf(::GetDlgItem(dlg, IDC_INTERVAL), c.interval);
    SetWindowTextOf(::GetDlgItem(dlg, IDC_LABEL), c.label);
    size_t mark = app->Mark();
    // One answer for each refusal, since the seam takes an answer off the queue with every box.
    ASSERT_TRUE(app->Ask(L"answer 1"));
    ClickAt(ok, ClientCenter(ok));
    ASSERT_TRUE(app->Sync());
    EXPECT_EQ(app->Since(mark, "msgbox "), Lines{c.message});
    EXPECT_EQ(app->Since(mark, "settings "), Lines{}) << "the dialog stays open";
    EXPECT_TRUE(::IsWindowVisible(dlg));
  }
  // The interval still holds 42 from the last refused case, so correcting the label is enough for
  // the dialog to be accepted.
  SetWindowTextOf(::GetDlgItem(dlg, IDC_LABEL), L"short");
  ClickAt(ok, ClientCenter(ok));
  ASSERT_TRUE(app->WaitFor("settings ok 42 short"));
  EXPECT_FALSE(::IsWindow(dlg));
  Lines state = app->State();
  EXPECT_NE(std::find(state.begin(), state.end(), "profile 42 short"), state.end());
}

TEST_F(GalleryTest, SaveQuestionAnsweredThroughTheSeamDecidesTheClose) {
  app->Command(ID_EDIT_TOUCH);
  ASSERT_TRUE(app->WaitFor("doc modified"));
  size_t mark = app->Mark();
  // The close message is then posted directly, because Close would wait for an end that Cancel
  // prevents.
  ASSERT_TRUE(app->Ask(L"answer 2"));  // Cancel
  ::PostMessageW(app->Frame(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(app->Sync());
  EXPECT_EQ(app->Since(mark, "msgbox "), Lines{"msgbox 0x3 2 Save changes to Untitled?"});
  EXPECT_TRUE(app->IsRunning()) << "cancelled: the program goes on";
  EXPECT_TRUE(::IsWindowVisible(app->Frame()));

  mark = app->Mark();
  // The document is still modified after the cancelled close, so the question comes a second time;
  // 7 is IDNO.
  ASSERT_TRUE(app->Ask(L"answer 7"));  // No
  ASSERT_TRUE(app->Close());
  EXPECT_EQ(app->Since(mark, "msgbox "), Lines{"msgbox 0x3 7 Save changes to Untitled?"});
  EXPECT_EQ(app->ExitCode(), 0u);
  // The log is a file, so it can still be read after the program has ended.
  EXPECT_EQ(app->Since(mark, "exit "), Lines{"exit 0"});
}

TEST_F(GalleryTest, LookChosenIsTakenAndKeptForTheNextRun) {
  // With the profile deleted the program starts in the system's look, 32815.
  EXPECT_TRUE(HasStateLine(*app, "look 32815 CMFCVisualManagerWindows"));
  struct Case {
    UINT command;
    const char* look;
  };
  const Case kCases[] = {{ID_LOOK_VS2008, "CMFCVisualManagerVS2008"},
                         {ID_LOOK_OFFICE2007_BLACK, "CMFCVisualManagerOffice2007"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.look);
    size_t mark = app->Mark();
    app->Command(c.command);
    ASSERT_TRUE(app->WaitFor("look ", nullptr, mark));
    EXPECT_EQ(app->Since(mark, "look "), Lines{"look " + std::to_string(c.command) + " " + c.look});
  }
  std::vector<MenuItem> view = ParseMenu(app->Menu(4));
  EXPECT_EQ(FindMenuItem(view, ID_LOOK_OFFICE2007_BLACK).checked, 1) << "the menu marks the look in use";
  EXPECT_EQ(FindMenuItem(view, ID_LOOK_VS2008).checked, 0);
  ASSERT_TRUE(app->Ask(L"shot " + ShotDir() + L"\\gallery_look_2007_black.png"));
  ASSERT_TRUE(app->Close());

  std::unique_ptr<CProbedProgram> again = Launch(L"-again");
  ASSERT_TRUE(again);
  // 32817 is the black look, the last one chosen, so the later choice replaced the earlier one in
  // the profile.
  EXPECT_TRUE(HasStateLine(*again, "look 32817 CMFCVisualManagerOffice2007"));
}

// Pictures for a person to look at; nothing compares them.
TEST_F(GalleryTest, ScreenshotsOfThePages) {
  struct Shot {
    int page;
    const wchar_t* file;
  };
  for (const Shot& s : {Shot{2, L"gallery_controls.png"}, Shot{1, L"gallery_splitter.png"}, Shot{0, L"gallery.png"}}) {
    SCOPED_TRACE(testing::Message() << "page " << s.page);
    ShowPage(s.page);
    std::wstring path = ShotDir() + L"\\" + s.file;
    ::DeleteFileW(path.c_str());
    // The old picture is deleted first, so the check of the file's start cannot pass on one left
    // by an earlier run.
    size_t mark = app->Mark();
    ASSERT_TRUE(app->Ask(L"shot " + path));
    std::string line;
    // A second is enough here, as the answer is already in the log when Ask returns.
    ASSERT_TRUE(app->WaitFor("shot ", &line, mark, 1000));
    EXPECT_EQ(line.compare(0, 8, "shot ok "), 0) << line;
    // Every PNG file starts with these 8 bytes. A missing or shorter file gives a shorter string
    // and fails the comparison.
    EXPECT_EQ(ReadFileBytes(path, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
}

}  // namespace
