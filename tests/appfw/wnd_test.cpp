// Windows with message maps: creation hooks, routing of commands and notifications, reflection
// to the control that sent them, timers and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfw.h"

namespace {

// Creates real windows with message maps and checks which handler receives each message. Handlers
// append to one shared log, which the fixture empties before each test; tests empty it again after
// creation, since creating a window logs too. Sent messages are handled before SendMessage
// returns, so only the timer test pumps a queue. The parent has a reflecting and a plain button as
// members, which lets the same notification code be followed along both routes. The last test
// works the other way round, attaching an object to an existing window and letting it go.
constexpr UINT kIdCommand = 4001;
constexpr UINT kIdShared = 4002;
constexpr UINT kIdRangeFirst = 4010;
constexpr UINT kIdRangeLast = 4019;
constexpr UINT kIdReflectingChild = 500;
constexpr UINT kIdPlainChild = 501;
constexpr UINT kNotifyCode = 0xFFFFF000;  // an application-defined (negative) code
constexpr UINT kPrivateMessage = WM_USER + 7;

std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(s); }

// A control that handles its own notification (reflection) and lets clicks through to the parent.
class CReflectingChild : public CWnd {
 public:
  // A plain reflected handler counts as having dealt with the notification, so the parent's
  // handler is not run. The sender gets 42, which cannot be confused with the parent's 7.
  void OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    Log("child:reflected-notify " + std::to_string(pNMHDR->idFrom));
    *pResult = 42;
  }
  BOOL OnReflectedClick() {
    Log("child:reflected-click");
    return FALSE;  // the parent sees the click as well
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
  ON_NOTIFY_REFLECT(kNotifyCode, &CReflectingChild::OnReflectedNotify)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectingChild::OnReflectedClick)
END_MESSAGE_MAP()

class CTestParent : public CWnd {
 public:
  CReflectingChild m_reflecting;
  CWnd m_plain;
  CCreateContext* m_pContextSeen = nullptr;
  int m_nTimers = 0;
  int m_nPaints = 0;
  CRect m_paintRect;
  BOOL m_bPostNcDestroy = FALSE;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    Log("parent:precreate");
    // The style has to change before the base call and before the window exists; the creation test
    // reads it back from the finished window.
    cs.style |= WS_CLIPCHILDREN;
    return CWnd::PreCreateWindow(cs);
  }
  void PreSubclassWindow() override { Log("parent:presubclass"); }
  // Only sets a flag. The tests keep these objects on the stack, so this last hook must not delete
  // the object.
  void PostNcDestroy() override { m_bPostNcDestroy = TRUE; }

  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    Log("parent:create");
    // Holds the pointer given as the last argument of CreateEx, or null when Make got no context.
    // It is borrowed and belongs to the test.
    m_pContextSeen = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    // The children are made during WM_CREATE, so they exist by the time CreateEx returns and the
    // tests can use them at once.
    m_reflecting.Create(L"BUTTON", L"r", WS_VISIBLE, CRect(0, 0, 20, 20), this, kIdReflectingChild);
    m_plain.Create(L"BUTTON", L"p", WS_VISIBLE, CRect(20, 0, 40, 20), this, kIdPlainChild);
    return 0;
  }
  void OnDestroy() {
    Log("parent:destroy");
    CWnd::OnDestroy();
  }
  void OnCommandOne() { Log("parent:command"); }
  void OnShared() { Log("parent:shared"); }
  void OnRange(UINT nID) { Log("parent:range " + std::to_string(nID)); }
  void OnPlainNotify(NMHDR*, LRESULT* pResult) {
    Log("parent:notify");
    *pResult = 7;
  }
  void OnReflectingNotify(NMHDR*, LRESULT*) { Log("parent:notify-from-reflecting"); }
  void OnReflectingClicked() { Log("parent:clicked"); }
  LRESULT OnPrivate(WPARAM wParam, LPARAM lParam) {
    Log("parent:private");
    return static_cast<LRESULT>(wParam + lParam);
  }
  void OnTimer(UINT_PTR nIDEvent) {
    // The test on the id comes first, so other timers are not counted. Killing the timer on the
    // third tick fixes the count at 3.
    if (nIDEvent == 1 && ++m_nTimers == 3) KillTimer(1);
  }
  void OnPaint() {
    // The constructor calls BeginPaint, which fills rcPaint and validates the area. Without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    ++m_nPaints;
    m_paintRect = dc.m_ps.rcPaint;
  }
  void OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    Log("parent:size " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  DECLARE_MESSAGE_MAP()
};

// OnReflectingNotify is mapped so that its absence from the log means something: the child handles
// that notification first.
BEGIN_MESSAGE_MAP(CTestParent, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_COMMAND(kIdCommand, &CTestParent::OnCommandOne)
  ON_COMMAND(kIdShared, &CTestParent::OnShared)
  ON_COMMAND_RANGE(kIdRangeFirst, kIdRangeLast, &CTestParent::OnRange)
  ON_NOTIFY(kNotifyCode, kIdPlainChild, &CTestParent::OnPlainNotify)
  ON_NOTIFY(kNotifyCode, kIdReflectingChild, &CTestParent::OnReflectingNotify)
  ON_BN_CLICKED(kIdReflectingChild, &CTestParent::OnReflectingClicked)
  ON_MESSAGE(kPrivateMessage, &CTestParent::OnPrivate)
END_MESSAGE_MAP()

// Overrides one command of its base and adds nothing else: the rest must reach the base's map.
class CTestDerivedParent : public CTestParent {
 public:
  void OnSharedHere() { Log("derived:shared"); }
  DECLARE_MESSAGE_MAP()
};

// The second argument is the map searched next. Naming CWnd there would skip all of CTestParent's
// entries.
BEGIN_MESSAGE_MAP(CTestDerivedParent, CTestParent)
  ON_COMMAND(kIdShared, &CTestDerivedParent::OnSharedHere)
END_MESSAGE_MAP()

void PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000) {
  DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 0x20, or 32 ms.
  while (!done() && GetTickCount() - start < timeoutMs) {
    MSG msg;
    // Drains the whole queue before the condition is tested again, so more than one message may be
    // handled after it becomes true.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

LRESULT SendNotify(CWnd& parent, CWnd& from, UINT code) {
  // The header can live on the stack because the message is sent, not posted. The real window
  // handle lets the parent find the child object to reflect to.
  NMHDR hdr = {from.m_hWnd, static_cast<UINT_PTR>(from.GetDlgCtrlID()), code};
  return parent.SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  template <typename T>
  void Make(T& wnd, CCreateContext* ctx = nullptr) {
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"test", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0, ctx));
  }
};

TEST_F(WindowTest, CreationRunsTheHooksInOrder) {
  CTestParent wnd;
  CCreateContext ctx;
  Make(wnd, &ctx);
  // Only the first three entries are fixed; creation may log more after them, such as a size.
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log[0], "parent:precreate");
  EXPECT_EQ(g_log[1], "parent:presubclass");
  EXPECT_EQ(g_log[2], "parent:create");
  EXPECT_EQ(wnd.m_pContextSeen, &ctx) << "the create context arrives in OnCreate";
  EXPECT_TRUE(wnd.GetStyle() & WS_CLIPCHILDREN) << "PreCreateWindow's change of style was not used";
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  EXPECT_EQ(wnd.GetDlgItem(kIdReflectingChild), &wnd.m_reflecting);

  g_log.clear();
  // Kept because DestroyWindow clears m_hWnd, and the handle is needed to show that the map has
  // forgotten it.
  HWND h = wnd.m_hWnd;
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_TRUE(wnd.m_bPostNcDestroy);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_EQ(g_log, std::vector<std::string>{"parent:destroy"});
  EXPECT_EQ(wnd.m_reflecting.m_hWnd, nullptr) << "child objects let go of their destroyed windows";
}

TEST_F(WindowTest, RoutesCommandsNotificationsAndReflections) {
  struct Case {
    const char* what;
    std::function<LRESULT(CTestDerivedParent&)> send;
    std::vector<std::string> expected;
    LRESULT result;
  };
  // The high word of a WM_COMMAND without a control handle is 0 for a menu and 1 for an
  // accelerator, and both reach ON_COMMAND handlers. The range case sends 4010 + 3 = 4013, inside
  // 4010 to 4019.
  const Case cases[] = {
      {"menu command", [](CTestDerivedParent& w) { return w.SendMessage(WM_COMMAND, kIdCommand); },
       {"parent:command"}, 0},
      {"command overridden in the derived class",
       [](CTestDerivedParent& w) { return w.SendMessage(WM_COMMAND, kIdShared); }, {"derived:shared"}, 0},
      {"accelerator command in a range",
       [](CTestDerivedParent& w) { return w.SendMessage(WM_COMMAND, MAKEWPARAM(kIdRangeFirst + 3, 1)); },
       {"parent:range 4013"}, 0},
      {"unhandled command", [](CTestDerivedParent& w) { return w.SendMessage(WM_COMMAND, 4999); }, {}, 0},
      {"notification from a plain control",
       [](CTestDerivedParent& w) { return SendNotify(w, w.m_plain, kNotifyCode); }, {"parent:notify"}, 7},
      {"notification the control handles itself",
       [](CTestDerivedParent& w) { return SendNotify(w, w.m_reflecting, kNotifyCode); },
       {"child:reflected-notify 500"}, 42},
      {"control notification that also reaches the parent",
       [](CTestDerivedParent& w) {
         // The control's handle in lParam marks this as a control notification, so it is offered
         // to the child first and then, as the child returns FALSE, to the parent.
         return w.SendMessage(WM_COMMAND, MAKEWPARAM(kIdReflectingChild, BN_CLICKED),
                              reinterpret_cast<LPARAM>(w.m_reflecting.m_hWnd));
       },
       {"child:reflected-click", "parent:clicked"}, 0},
      {"private message", [](CTestDerivedParent& w) { return w.SendMessage(kPrivateMessage, 2, 3); },
       {"parent:private"}, 5},
  };
  CTestDerivedParent wnd;
  Make(wnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_log.clear();
    LRESULT r = c.send(wnd);
    EXPECT_EQ(g_log, c.expected);
    EXPECT_EQ(r, c.result);
  }
  AFX_CMDHANDLERINFO info = {nullptr};
  // With an info structure given, OnCmdMsg only looks the handler up and reports its target; it
  // does not call it.
  EXPECT_TRUE(wnd.OnCmdMsg(kIdShared, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &wnd);
  EXPECT_FALSE(wnd.OnCmdMsg(4999, CN_COMMAND, nullptr, &info));
  wnd.DestroyWindow();
}

TEST_F(WindowTest, DefaultProcessingAndUnmappedMessages) {
  CTestParent wnd;
  Make(wnd);
  g_log.clear();
  wnd.SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOZORDER | SWP_NOMOVE);
  CRect rc;
  wnd.GetClientRect(rc);
  ASSERT_FALSE(g_log.empty());
  // The expected size comes from the client rectangle, since the 300x150 asked for includes
  // caption and borders.
  EXPECT_EQ(g_log.back(), "parent:size " + std::to_string(rc.Width()) + "x" + std::to_string(rc.Height()));
  // Text goes through the default procedure of the window class.
  wnd.SetWindowText(L"new title");
  CString title;
  wnd.GetWindowText(title);
  EXPECT_STREQ(title, L"new title");
  wnd.DestroyWindow();
}

TEST_F(WindowTest, TimersAndPainting) {
  CTestParent wnd;
  Make(wnd);
  wnd.ShowWindow(SW_SHOWNOACTIVATE);
  wnd.SetTimer(1, 10);
  PumpUntil([&] { return wnd.m_nTimers >= 3; });
  EXPECT_EQ(wnd.m_nTimers, 3);
  // Gives a 10 ms timer that was still alive time to fall due; the pump after it never meets its
  // condition and so runs for its full 50 ms.
  Sleep(50);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(wnd.m_nTimers, 3) << "the timer fired after KillTimer";

  // Showing the window may already have painted it, so the test compares with a count taken here.
  // UpdateWindow then sends WM_PAINT directly, without the queue.
  int before = wnd.m_nPaints;
  wnd.Invalidate(FALSE);
  wnd.UpdateWindow();
  EXPECT_EQ(wnd.m_nPaints, before + 1);
  CRect client;
  wnd.GetClientRect(client);
  EXPECT_EQ(wnd.m_paintRect, client) << "the whole client area was to be painted";
  wnd.DestroyWindow();
}

// A window made elsewhere whose messages are taken over for a while.
class CSubclassedEdit : public CWnd {
 public:
  int m_nChars = 0;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Counts before filtering, so "axb" gives 3 characters seen but only "ab" in the text.
    ++m_nChars;
    if (nChar != 'x') CWnd::OnChar(nChar, nRepCnt, nFlags);  // swallow x, pass the rest on
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSubclassedEdit, CWnd)
  ON_WM_CHAR()
END_MESSAGE_MAP()

TEST_F(WindowTest, SubclassAndUnsubclassAnExistingWindow) {
  HWND hEdit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hEdit, nullptr);
  CSubclassedEdit edit;
  ASSERT_TRUE(edit.SubclassWindow(hEdit));
  EXPECT_FALSE(CSubclassedEdit().SubclassWindow(hEdit)) << "a window belongs to one object at a time";
  for (wchar_t ch : std::wstring(L"axb")) edit.SendMessage(WM_CHAR, ch, 1);
  CString text;
  edit.GetWindowText(text);
  EXPECT_STREQ(text, L"ab");
  EXPECT_EQ(edit.m_nChars, 3);
  EXPECT_EQ(edit.UnsubclassWindow(), hEdit);
  // Goes straight to the edit's own procedure now, so the object's count must stay at 3.
  SendMessageW(hEdit, WM_CHAR, 'x', 1);
  EXPECT_EQ(edit.m_nChars, 3);
  EXPECT_NE(CWnd::FromHandle(hEdit), &edit) << "a let-go window is no longer the object's";
  DestroyWindow(hEdit);
  // FromHandle makes a temporary object for a window no permanent object holds. No idle loop runs
  // here to free it.
  AfxDeleteTempMaps();
}

}  // namespace
