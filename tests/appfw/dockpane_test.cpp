// Docking panes in the main frame: edges and the view's rest, divider drags, the close button's
// notification, show and hide, floating and docking back, pinning away to a tab strip, panes
// with only some abilities, panes in windows that are no frame, the layout kept in the profile,
// and the tasks pane docked and scrolling. Frames stay hidden: everything is driven by messages
// at coordinates, as the mouse would send them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appfw.h"
#include "message_pump.h"
#include "taskspane.h"
#include "window_shot.h"

#include <shlwapi.h>

namespace {

// The profile tests depend on this number too: the tree's value there is named "Pane-134".
constexpr UINT kIdTreePane = 134;
constexpr UINT kIdDetailPane = 377;
constexpr UINT kIdTasksPane = 200;
constexpr UINT kCmdToggleTree = 32784;
// First of 100 consecutive ids that the frame's message map sends to OnTaskCommand.
constexpr UINT kCmdFirstTask = 41000;
// DockArea subtracts this height, so the top bar must be created with it.
constexpr int kTopBarHeight = 30;

// A pane with one child that fills its client area: what derived panes do in OnSize.
class CListPane : public CDockablePane {
 public:
  // Public so that the tests can compare its rectangle with the pane's client area.
  CWnd m_child;

 protected:
  // The base class has to set up the pane before the child is made; -1 from either step makes the
  // creation fail.
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CDockablePane::OnCreate(lpcs) == -1) return -1;
    // LBS_NOINTEGRALHEIGHT stops the list box from shrinking to whole rows, so its rectangle can
    // equal the client area exactly. The initial size is a placeholder until OnSize.
    return m_child.Create(L"LISTBOX", nullptr, WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 10, 10), this, 1)
               ? 0
               : -1;
  }
  void OnSize(UINT nType, int cx, int cy) {
    CDockablePane::OnSize(nType, cx, cy);
    // A size message can come before the child exists, so its handle is checked first.
    if (m_child.m_hWnd) m_child.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CListPane, CDockablePane)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

class CPaneTestView : public CView {
  // The frame makes the view from its runtime class, named in the create context.
  DECLARE_DYNCREATE(CPaneTestView)
 public:
  void OnDraw(CDC*) override {}

 protected:
  // Fills the view with plain white, the colour the picture test looks for at its centre.
  BOOL OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(rc);
    pDC->FillSolidRect(rc, RGB(255, 255, 255));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPaneTestView, CView)
BEGIN_MESSAGE_MAP(CPaneTestView, CView)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// The main frame's docking steps: a top bar and a status bar first, smart docking, pinning on
// all sides, a tree pane with every ability docked left and a resize-only detail pane at the
// bottom.
class CPaneTestFrame : public CFrameWndEx {
 public:
  CWnd m_top;
  CStatusBar m_status;
  CListPane m_tree;
  CListPane m_detail;
  std::vector<CWnd*> m_closed;  // panes the close notification named
  // What the close notification returns; the tests try both 1 and 0.
  LRESULT m_closeAnswer = 1;
  // Makes the close handler float the pane, as a program would that places the pane itself.
  bool m_bFloatOnClose = false;
  // Task commands that arrived at the frame, in order.
  std::vector<UINT> m_taskCommands;

  // Builds a hidden frame with its bars, view and two docked panes. Callers hold a bare pointer
  // and end the frame with DestroyWindow, not with delete.
  static CPaneTestFrame* Make() {
    auto* f = new CPaneTestFrame;
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CPaneTestView);
    if (!f->Create(nullptr, L"Panes", WS_OVERLAPPEDWINDOW, CRect(60, 60, 960, 760), nullptr, nullptr, 0, &ctx))
      return nullptr;  // the frame deleted itself
    return f;
  }
  // Gives a window's full rectangle, caption included, in the frame's client coordinates. The
  // layout checks compare rectangles in this one system.
  CRect InClient(const CWnd& w) const {
    CRect rc;
    w.GetWindowRect(rc);
    ScreenToClient(rc);
    return rc;
  }
  // The view is found by the id of the first pane, so it must exist when this is called.
  CRect ViewRect() const { return InClient(*GetDlgItem(AFX_IDW_PANE_FIRST)); }
  // The space between the top bar and the status bar that panes and view share. A tab strip of
  // pinned panes is not taken off; the pin test adds its thickness itself.
  CRect DockArea() const {
    CRect rc;
    GetClientRect(rc);
    rc.top += kTopBarHeight;
    rc.bottom = InClient(m_status).top;
    return rc;
  }

 protected:
  // The order matters to the expected layout. The bars are registered before the panes, so panes
  // get what lies between them, and the tree is docked before the detail pane, so it gets the full
  // height and the detail pane the remaining width.
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
    if (!m_top.Create(L"STATIC", L"top bar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, kTopBarHeight), this, 300)) return -1;
    AddControlBar(&m_top, AFX_IDW_DOCKBAR_TOP);
    if (!m_status.Create(this)) return -1;
    AddControlBar(&m_status, AFX_IDW_DOCKBAR_BOTTOM);
    CDockingManager::SetDockingMode(DT_SMART);
    // Pin buttons depend on this: the resize-only test narrows the allowed sides and sees the
    // tree's pin go.
    EnableAutoHidePanes(CBRS_ALIGN_ANY);
    // CBRS_FLOAT_MULTI decides the kind of floating frame, which the drag test checks.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
    // Docked at the left, the pane uses the 300 of this rectangle as its width.
    if (!m_tree.Create(L"Process Tree View", this, CRect(0, 0, 300, 200), TRUE, kIdTreePane, style | CBRS_LEFT,
                       AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE))
      return -1;
    // Docked at the bottom, the pane uses the 200 as its height. With AFX_CBRS_RESIZE as its whole
    // style it can be resized but not closed, pinned or floated.
    if (!m_detail.Create(L"Event Detail", this, CRect(0, 0, 300, 200), TRUE, kIdDetailPane, style | CBRS_BOTTOM,
                         AFX_CBRS_REGULAR_TABS, AFX_CBRS_RESIZE))
      return -1;
    // Allowing all sides lets the drag test drop the tree at the right although it starts at the
    // left.
    m_tree.EnableDocking(CBRS_ALIGN_ANY);
    m_detail.EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_tree);
    DockPane(&m_detail);
    return 0;
  }
  // Records the pane passed in lParam before doing anything else, so a test can count
  // notifications even when the handler then floats the pane.
  LRESULT OnPressCloseButton(WPARAM, LPARAM lParam) {
    auto* pane = reinterpret_cast<CDockablePane*>(lParam);
    m_closed.push_back(pane);
    if (m_bFloatOnClose) pane->FloatPane(CRect(200, 200, 500, 500));
    return m_closeAnswer;
  }
  void OnToggleTree() {
    // IsVisible is asked first and inverted, so the same command hides and shows.
    m_tree.ShowPane(!m_tree.IsVisible(), FALSE, TRUE);
    RecalcLayout();
  }
  void OnTaskCommand(UINT nID) { m_taskCommands.push_back(nID); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaneTestFrame, CFrameWndEx)
  ON_COMMAND_RANGE(kCmdFirstTask, kCmdFirstTask + 99, &CPaneTestFrame::OnTaskCommand)
  ON_WM_CREATE()
  ON_REGISTERED_MESSAGE(AFX_WM_ON_PRESS_CLOSE_BUTTON, &CPaneTestFrame::OnPressCloseButton)
  ON_COMMAND(kCmdToggleTree, &CPaneTestFrame::OnToggleTree)
END_MESSAGE_MAP()

CPoint Centre(const CRect& rc) { return CPoint(rc.left + rc.Width() / 2, rc.top + rc.Height() / 2); }

// A point of a pane's caption part (window coordinates) on the screen.
CPoint OnScreen(const CWnd& w, const CRect& inWindow) {
  // Parts such as the caption buttons are given relative to the window's corner, not the client
  // area's, because the caption lies outside the client area.
  CRect wr;
  w.GetWindowRect(wr);
  CPoint pt = Centre(inWindow);
  pt.Offset(wr.left, wr.top);
  return pt;
}

LPARAM ClientParam(HWND h, CPoint screen) {
  ::ScreenToClient(h, &screen);
  // A point left of or above the window has negative client coordinates. The cast to short keeps
  // their low 16 bits, from which the receiver can recover the sign.
  return MAKELPARAM(static_cast<short>(screen.x), static_cast<short>(screen.y));
}

// A press on a non-client part and the release at another screen point, moving there first.
void NonClientPress(CWnd& w, CPoint from, CPoint to) {
  // The window names the hit part itself, as it would for a real mouse, and the press carries that
  // answer. Pressing a close button and pressing the bare caption thus take their own paths.
  UINT hit = static_cast<UINT>(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y)));
  w.SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(from.x, from.y));
  // The pane may change its parent while it moves: every message is placed for where it is.
  CPoint half((from.x + to.x) / 2, (from.y + to.y) / 2);
  // Two moves, halfway and then the target, stand for a drag. If from and to are the same point,
  // the moves cover no distance and the whole is a click.
  for (CPoint pt : {half, to}) w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientParam(w, pt));
  // The release is sent as a client message with client coordinates, the form in which a window
  // holding the mouse capture receives it.
  w.SendMessage(WM_LBUTTONUP, 0, ClientParam(w, to));
  // Handles what was posted during the drag before the caller looks at the result.
  PumpMessages();
}

void ClickCaptionPart(CWnd& w, const CRect& part) {
  CPoint pt = OnScreen(w, part);
  NonClientPress(w, pt, pt);
}

void DoubleClickCaption(CDockablePane& pane) {
  // The point is (10, 4) from the window's corner: near the caption's left end, away from the
  // buttons at the right.
  CPoint pt = OnScreen(pane, CRect(8, 2, 12, 6));
  pane.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
  pane.SendMessage(WM_LBUTTONUP, 0, ClientParam(pane, pt));
  // The full order of a double click is press, release, double click, release; the pane sees the
  // first press as a possible start of a drag.
  pane.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(pt.x, pt.y));
  pane.SendMessage(WM_LBUTTONUP, 0, ClientParam(pane, pt));
  PumpMessages();
}

// Drags a window's client point by (dx, dy) with the left button.
void DragClient(CWnd& w, CPoint at, int dx, int dy) {
  // The target is worked out on the screen before the press, because the window may move during
  // the drag and its client coordinates with it.
  CPoint screen = at;
  w.ClientToScreen(&screen);
  w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  CPoint to(screen.x + dx, screen.y + dy);
  w.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientParam(w, to));
  w.SendMessage(WM_LBUTTONUP, 0, ClientParam(w, to));
  PumpMessages();
}

// Finds the visible divider that belongs to a pane docked left or bottom, or returns null. It must
// be searched again after a layout change, since the match is by position.
CPaneDivider* DividerOf(CPaneTestFrame* f, const CDockablePane& pane) {
  // The divider is the frame's child lying against the pane's inner edge.
  CRect rp = f->InClient(pane);
  for (CWnd* c = f->GetWindow(GW_CHILD); c && c->m_hWnd; c = c->GetWindow(GW_HWNDNEXT)) {
    // FromHandlePermanent yields null for a window without a lasting C++ object; the cast passes
    // that on and the window is skipped.
    auto* d = DYNAMIC_DOWNCAST(CPaneDivider, CWnd::FromHandlePermanent(c->m_hWnd));
    if (!d || !(d->GetStyle() & WS_VISIBLE)) continue;
    CRect rd = f->InClient(*d);
    // A vertical divider starts where a left pane ends; a horizontal one ends where a bottom pane
    // starts. The second coordinate tells it from another pane's divider.
    if ((d->IsVertical() && rd.left == rp.right && rd.top == rp.top) ||
        (!d->IsVertical() && rd.bottom == rp.top && rd.left == rp.left))
      return d;
  }
  return nullptr;
}

// Gives each test its own frame in the starting layout, so no test sees the panes where another
// left them.
class DockPanes : public testing::Test {
 protected:
  void SetUp() override {
    frame = CPaneTestFrame::Make();
    ASSERT_NE(frame, nullptr);
    // Lets posted layout work finish before a test measures.
    PumpMessages();
  }
  void TearDown() override {
    // Make may have failed, in which case there is no frame to destroy.
    if (frame) frame->DestroyWindow();
    PumpMessages();
  }
  CPaneTestFrame* frame = nullptr;
};

TEST_F(DockPanes, LeftAndBottomTakeTheirEdgesInOrderAndTheViewTheRest) {
  CRect area = frame->DockArea();
  // Makes sure the area holds a 300 wide and a 200 high pane with a view left over; otherwise the
  // sums below would mean nothing.
  ASSERT_GT(area.Width(), 600);
  ASSERT_GT(area.Height(), 500);
  EXPECT_EQ(frame->InClient(frame->m_top).bottom, kTopBarHeight) << "bars are placed before the panes";
  // The gap between a pane and its neighbour. The view starts 304 from the left and ends 204 above
  // the bottom.
  const int d = 4;  // divider
  EXPECT_EQ(frame->InClient(frame->m_tree), CRect(area.left, area.top, area.left + 300, area.bottom))
      << "docked first, the tree takes the whole left edge";
  EXPECT_EQ(frame->InClient(frame->m_detail), CRect(area.left + 300 + d, area.bottom - 200, area.right, area.bottom));
  EXPECT_EQ(frame->ViewRect(), CRect(area.left + 300 + d, area.top, area.right, area.bottom - 200 - d));

  // The caption is outside the client area; the pane's child fills what is left.
  CRect client, child;
  frame->m_tree.GetClientRect(client);
  // The width stays 300 and the height loses the caption, since the caption is the pane's
  // non-client part.
  EXPECT_EQ(client.Height(), area.Height() - CDockablePane::CaptionHeight());
  EXPECT_EQ(client.Width(), 300);
  frame->m_tree.m_child.GetWindowRect(child);
  frame->m_tree.ScreenToClient(child);
  // Holds only if the pane passed its last size on to the child through OnSize.
  EXPECT_EQ(child, client);
  EXPECT_TRUE(frame->m_tree.IsDocked());
  EXPECT_EQ(frame->m_tree.GetDlgCtrlID(), static_cast<int>(kIdTreePane));
}

TEST_F(DockPanes, DraggingADividerResizesItsPane) {
  struct Case {
    bool tree;  // else the detail pane
    int delta;  // mouse movement across the divider
    int size;   // expected pane size after it (-1: as large as the view allows)
  };
  // The cases run on one frame, each starting from the size the last one left: 300 + 60 = 360, 360
  // - 100 = 260, then the lower limit of 24. For the bottom pane an upward, negative movement
  // enlarges: 200 + 50 = 250, then 250 - 30 = 220.
  const Case kCases[] = {
      {true, 60, 360}, {true, -100, 260}, {true, -1000, 24}, {true, 2000, -1},
      {false, -50, 250}, {false, 30, 220}, {false, -2000, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.tree ? "tree " : "detail ") << c.delta);
    CListPane& pane = c.tree ? frame->m_tree : frame->m_detail;
    // Looked up anew for each case, because the previous drag moved the divider.
    CPaneDivider* divider = DividerOf(frame, pane);
    ASSERT_NE(divider, nullptr);
    CRect before = frame->InClient(pane);
    CRect view = frame->ViewRect();
    // The most a pane can grow is its own size plus the view's; the divider between them keeps its
    // 4 pixels. A pane that takes it all leaves the view at size 0, not below.
    int room = c.tree ? before.Width() + view.Width() : before.Height() + view.Height();
    DragClient(*divider, CPoint(1, 20), c.tree ? c.delta : 0, c.tree ? 0 : c.delta);
    CRect after = frame->InClient(pane);
    int expected = c.size < 0 ? room : c.size;
    EXPECT_EQ(c.tree ? after.Width() : after.Height(), expected);
    CRect v = frame->ViewRect();
    EXPECT_GE(v.Width(), 0);
    EXPECT_GE(v.Height(), 0);
    if (c.tree) EXPECT_EQ(v.left, after.right + 4) << "the view follows";
    else EXPECT_EQ(v.bottom, after.top - 4);
  }
}

TEST_F(DockPanes, CloseButtonTellsTheFrameThenThePaneHides) {
  // The pane has to hide with either answer, so the handler's return value does not keep it open.
  for (LRESULT answer : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "answer " << answer);
    // The first round leaves the pane hidden; the second needs it back with its button.
    frame->m_tree.ShowPane(TRUE, FALSE, FALSE);
    frame->m_closed.clear();
    frame->m_closeAnswer = answer;
    ASSERT_TRUE(frame->m_tree.HasCloseButton());
    CRect close = frame->m_tree.GetCloseButtonRect();
    CPoint pt = OnScreen(frame->m_tree, close);
    // The rectangle the pane reports for its button and its own hit test must agree, since the
    // click below relies on both.
    EXPECT_EQ(frame->m_tree.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTCLOSE);
    // Pressed on the button and released beside it: nothing.
    NonClientPress(frame->m_tree, pt, CPoint(pt.x - 60, pt.y));
    EXPECT_TRUE(frame->m_closed.empty());
    EXPECT_TRUE(frame->m_tree.IsVisible());

    ClickCaptionPart(frame->m_tree, close);
    ASSERT_EQ(frame->m_closed.size(), 1u);
    // The notification names the pane by its object, not just by its window.
    EXPECT_EQ(frame->m_closed[0], &frame->m_tree);
    EXPECT_FALSE(frame->m_tree.IsVisible());
    // IsVisible is the pane's own state and WS_VISIBLE the window's; both have to change.
    EXPECT_FALSE(frame->m_tree.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(frame->ViewRect().left, frame->DockArea().left) << "the view takes the pane's place";
  }
}

TEST_F(DockPanes, CloseHandlerThatPlacesThePaneItselfIsLeftAlone) {
  // The frame's handler floats the pane instead of letting it hide: it stays where it was put.
  frame->m_bFloatOnClose = true;
  ClickCaptionPart(frame->m_tree, frame->m_tree.GetCloseButtonRect());
  // The frame was told once, and the pane's hiding that would follow was skipped because the
  // handler had moved it.
  ASSERT_EQ(frame->m_closed.size(), 1u);
  EXPECT_TRUE(frame->m_tree.IsFloating());
  EXPECT_TRUE(frame->m_tree.IsVisible());

  // Closing the floating frame is the pane's close button.
  frame->m_bFloatOnClose = false;
  // Fetched now, while the pane floats; a docked pane has no such parent.
  CPaneFrameWnd* mini = frame->m_tree.GetParentMiniFrame();
  ASSERT_NE(mini, nullptr);
  mini->SendMessage(WM_CLOSE);
  // The second entry shows that closing the floating frame goes through the same notification as
  // the caption button.
  ASSERT_EQ(frame->m_closed.size(), 2u);
  EXPECT_FALSE(frame->m_tree.IsVisible());
  EXPECT_TRUE(frame->m_tree.IsFloating()) << "a closed floating pane keeps its place for showing again";
  frame->m_tree.ShowPane(TRUE, FALSE, FALSE);
  // Shown again, it comes back floating rather than docked.
  EXPECT_TRUE(frame->m_tree.IsVisible());
  EXPECT_TRUE(frame->m_tree.IsFloating());
}

TEST_F(DockPanes, ShowCommandTogglesThePaneAndTheLayout) {
  CRect shown = frame->InClient(frame->m_tree);
  CRect viewShown = frame->ViewRect();
  // Sent as a command, so the message map and OnToggleTree are tested along with the pane.
  frame->SendMessage(WM_COMMAND, kCmdToggleTree);
  EXPECT_FALSE(frame->m_tree.IsVisible());
  EXPECT_EQ(frame->ViewRect().left, frame->DockArea().left);
  EXPECT_EQ(frame->InClient(frame->m_detail).left, frame->DockArea().left) << "the bottom pane widens";
  frame->SendMessage(WM_COMMAND, kCmdToggleTree);
  EXPECT_TRUE(frame->m_tree.IsVisible());
  // A hidden pane keeps its side, order and size, so showing it restores the layout to the pixel.
  EXPECT_EQ(frame->InClient(frame->m_tree), shown);
  EXPECT_EQ(frame->ViewRect(), viewShown);
  // Hidden with a delay, the layout waits for the frame's next one.
  frame->m_detail.ShowPane(FALSE, TRUE, FALSE);
  // The second argument asks for the delay: the pane is marked hidden, yet the view keeps its old
  // rectangle until RecalcLayout runs.
  EXPECT_EQ(frame->ViewRect(), viewShown);
  frame->RecalcLayout();
  EXPECT_EQ(frame->ViewRect().bottom, frame->DockArea().bottom);
}

TEST_F(DockPanes, CaptionDragFloatsThePaneAndADropOnAnEdgeDocksIt) {
  CListPane& tree = frame->m_tree;
  CRect start;
  tree.GetWindowRect(start);
  // The point is (22, 6) from the pane's corner, inside the caption.
  CPoint grab = OnScreen(tree, CRect(20, 4, 24, 8));
  NonClientPress(tree, grab, CPoint(grab.x + 200, grab.y + 100));
  ASSERT_TRUE(tree.IsFloating());
  CPaneFrameWnd* mini = tree.GetParentMiniFrame();
  ASSERT_NE(mini, nullptr);
  EXPECT_TRUE(mini->IsKindOf(RUNTIME_CLASS(CMultiPaneFrameWnd))) << "CBRS_FLOAT_MULTI";
  // Floating changes the pane's parent window from the main frame to the small frame.
  EXPECT_EQ(tree.GetParent()->m_hWnd, mini->m_hWnd);
  CRect floating;
  mini->GetWindowRect(floating);
  // The floating frame appears moved from the pane's old corner by exactly the drag, 200 and 100,
  // so the caption stays under the mouse.
  EXPECT_EQ(floating.left, start.left + 200);
  EXPECT_EQ(floating.top, start.top + 100);
  EXPECT_EQ(frame->ViewRect().left, frame->DockArea().left) << "the docked space is given back";
  EXPECT_TRUE(tree.IsVisible());

  // Over the band along the frame's right edge a marker shows where it would go; dropped
  // there, it docks there.
  CRect area = frame->DockArea();
  frame->ClientToScreen(area);
  grab = OnScreen(tree, CRect(20, 4, 24, 8));
  // 5 pixels inside the right edge, within the band that accepts a drop, and a third of the way
  // down.
  CPoint drop(area.right - 5, area.top + area.Height() / 3);
  tree.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(grab.x, grab.y));
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientParam(tree, CPoint(grab.x - 20, grab.y)));
  CWnd* marker = frame->GetDockingManager()->GetDropMarker();
  // The marker may not have been made yet, or may exist hidden; both are right while the mouse is
  // over no target.
  EXPECT_TRUE(!marker || !(marker->GetStyle() & WS_VISIBLE)) << "no target under the cursor yet";
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientParam(tree, drop));
  // Asked for again, because the marker can be created as late as this move.
  marker = frame->GetDockingManager()->GetDropMarker();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->GetStyle() & WS_VISIBLE);
  CRect dockArea = frame->DockArea();
  // The marker shows the place the pane would really take: its 300 pixels of width at the right,
  // over the full height.
  EXPECT_EQ(frame->InClient(*marker), CRect(dockArea.right - 300, dockArea.top, dockArea.right, dockArea.bottom));
  tree.SendMessage(WM_LBUTTONUP, 0, ClientParam(tree, drop));
  // The release hides the marker but keeps its window, so the pointer can still be asked.
  EXPECT_FALSE(marker->GetStyle() & WS_VISIBLE);
  ASSERT_TRUE(tree.IsDocked());
  EXPECT_EQ(tree.GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_RIGHT));
  EXPECT_EQ(frame->InClient(tree).right, frame->DockArea().right);
  // The docked width survived the time spent floating.
  EXPECT_EQ(frame->InClient(tree).Width(), 300);

  // A drop in the middle of the view leaves it floating.
  grab = OnScreen(tree, CRect(20, 4, 24, 8));
  CPoint middle = Centre(area);
  // Aims 150 pixels left of the centre of the dock area, away from the bands at its edges.
  NonClientPress(tree, grab, CPoint(middle.x - 150, middle.y));
  ASSERT_TRUE(tree.IsFloating());
  grab = OnScreen(tree, CRect(20, 4, 24, 8));
  // Dragging a pane that already floats only moves it.
  NonClientPress(tree, grab, CPoint(grab.x + 40, grab.y + 10));
  EXPECT_TRUE(tree.IsFloating());

  // A double click on the caption docks it back on its last side, and floats it again.
  DoubleClickCaption(tree);
  ASSERT_TRUE(tree.IsDocked());
  // The last side is the right, from the drop above, not the left where the frame first docked it.
  EXPECT_EQ(tree.GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_RIGHT));
  DoubleClickCaption(tree);
  EXPECT_TRUE(tree.IsFloating());
}

TEST_F(DockPanes, PinCollapsesThePaneToATabThatSlidesItOut) {
  CListPane& tree = frame->m_tree;
  // Kept to check at the end that unpinning restores the very same rectangle.
  CRect docked = frame->InClient(tree);
  ASSERT_TRUE(tree.HasPinButton());
  ClickCaptionPart(tree, tree.GetPinButtonRect());
  // The pane's window is hidden now, but the pane still counts as visible because its tab can
  // bring it out.
  ASSERT_TRUE(tree.IsAutoHideMode());
  EXPECT_TRUE(tree.IsVisible()) << "its tab is on the strip";
  EXPECT_FALSE(tree.GetStyle() & WS_VISIBLE);
  CMFCAutoHideBar* strip = frame->GetDockingManager()->GetAutoHideBar(CBRS_ALIGN_LEFT);
  ASSERT_NE(strip, nullptr);
  CRect area = frame->DockArea();
  // The strip takes the edge the pane had and the full height, but just its own thickness in
  // width.
  EXPECT_EQ(frame->InClient(*strip), CRect(area.left, area.top, area.left + CMFCAutoHideBar::Thickness(), area.bottom));
  EXPECT_EQ(frame->ViewRect().left, area.left + CMFCAutoHideBar::Thickness());
  // The reference for showing that sliding the pane out moves nothing else.
  CRect viewPinned = frame->ViewRect();

  auto tabs = strip->GetTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].first, &tree);
  CPoint tab = Centre(tabs[0].second);
  // The tab acts on the press; the later clicks in this test leave the release out.
  strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
  strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(tab.x, tab.y));
  EXPECT_TRUE(tree.GetStyle() & WS_VISIBLE) << "slid out";
  EXPECT_EQ(frame->GetDockingManager()->GetSlidOutPane(), &tree);
  CRect out = frame->InClient(tree);
  // The pane slides out beside the strip with its docked width of 300.
  EXPECT_EQ(out, CRect(area.left + CMFCAutoHideBar::Thickness(), area.top, area.left + CMFCAutoHideBar::Thickness() + 300,
                       area.bottom));
  EXPECT_EQ(frame->ViewRect(), viewPinned) << "it lies over the view";
  // GW_CHILD returns the topmost child, so the pane lies above the view that it covers.
  EXPECT_EQ(::GetWindow(frame->m_hWnd, GW_CHILD), tree.m_hWnd) << "on top of its siblings";
  // Another click on the tab slides it back.
  strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
  EXPECT_FALSE(tree.GetStyle() & WS_VISIBLE);

  // The pin of the slid-out pane puts it back in its place.
  strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
  // The press before slid the pane out again, so its caption and pin can be clicked.
  ClickCaptionPart(tree, tree.GetPinButtonRect());
  ASSERT_TRUE(tree.IsDocked());
  // Without a tab left, the strip hides and gives its space back.
  EXPECT_FALSE(strip->GetStyle() & WS_VISIBLE);
  EXPECT_EQ(frame->InClient(tree), docked);
}

TEST_F(DockPanes, ResizingOnlyPaneHasNoCloseNoPinAndStaysDocked) {
  CListPane& detail = frame->m_detail;
  EXPECT_FALSE(detail.HasCloseButton());
  EXPECT_FALSE(detail.HasPinButton());
  CRect cap = detail.GetCaptionRect();
  // The right end of the caption, where a close button would be. The pane has none, so the point
  // must count as plain caption.
  CPoint right = OnScreen(detail, CRect(cap.right - 10, cap.top + 2, cap.right - 6, cap.bottom - 2));
  EXPECT_EQ(detail.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(right.x, right.y)), HTCAPTION);
  CRect before = frame->InClient(detail);
  // A drag far enough to float another pane, and then a double click, must both leave this one
  // docked.
  NonClientPress(detail, right, CPoint(right.x - 200, right.y - 200));
  DoubleClickCaption(detail);
  EXPECT_TRUE(detail.IsDocked());
  EXPECT_FALSE(detail.SetAutoHideMode(TRUE));
  // The refused actions may not shift the pane by a single pixel either.
  EXPECT_EQ(frame->InClient(detail), before);
  EXPECT_NE(DividerOf(frame, detail), nullptr) << "it can still be resized";
  // The tree pane's pin is there only while pinning is allowed on its side.
  frame->EnableAutoHidePanes(CBRS_ALIGN_BOTTOM);
  // The later call replaced the sides set in OnCreate. With just the bottom allowed, the tree at
  // the left loses its pin, and pinning it by code is refused as well.
  EXPECT_FALSE(frame->m_tree.HasPinButton());
  EXPECT_FALSE(frame->m_tree.SetAutoHideMode(TRUE));
}

TEST_F(DockPanes, EachAbilityFollowsThePaneStyle) {
  struct Case {
    DWORD style;
    bool close, pin, divider, floats;
  };
  // Besides the default and the empty style, each row sets one flag alone, so an ability that
  // leaked from one flag to another would show.
  const Case kCases[] = {
      {AFX_DEFAULT_DOCKING_PANE_STYLE, true, true, true, true},
      {AFX_CBRS_RESIZE, false, false, true, false},
      {AFX_CBRS_CLOSE, true, false, false, false},
      {AFX_CBRS_FLOAT, false, false, false, true},
      {AFX_CBRS_AUTOHIDE, false, true, false, false},
      {0, false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pane style " << c.style);
    // A new pane for each case, made with the same id; the last one has to be destroyed before the
    // next is created.
    CDockablePane pane;
    ASSERT_TRUE(pane.Create(L"Styled", frame, CRect(0, 0, 150, 150), TRUE, 500, WS_CHILD | WS_VISIBLE | CBRS_RIGHT,
                            AFX_CBRS_REGULAR_TABS, c.style));
    frame->DockPane(&pane, AFX_IDW_DOCKBAR_RIGHT);
    ASSERT_TRUE(pane.IsDocked());
    EXPECT_EQ(frame->InClient(pane).right, frame->DockArea().right);
    EXPECT_EQ(pane.HasCloseButton() != FALSE, c.close);
    EXPECT_EQ(pane.HasPinButton() != FALSE, c.pin);
    // The divider of a right pane lies against its left edge.
    CRect rp = frame->InClient(pane);
    // Searched here because DividerOf matches the dividers of left and bottom panes, not of a
    // right one.
    bool divider = false;
    for (CWnd* w = frame->GetWindow(GW_CHILD); w && w->m_hWnd; w = w->GetWindow(GW_HWNDNEXT)) {
      auto* d = DYNAMIC_DOWNCAST(CPaneDivider, CWnd::FromHandlePermanent(w->m_hWnd));
      divider |= d && (d->GetStyle() & WS_VISIBLE) && frame->InClient(*d).right == rp.left;
    }
    EXPECT_EQ(divider, c.divider);
    // The return value tells whether the pane may float. This comes last because a pane that does
    // float leaves the edge measured above.
    EXPECT_EQ(pane.FloatPane(CRect(100, 100, 300, 300)) != FALSE, c.floats);
    pane.DestroyWindow();
    EXPECT_EQ(frame->ViewRect().right, frame->DockArea().right) << "a destroyed pane leaves the layout";
  }
}

// A pane made inside a window that is no frame (a splitter pane, a view): a caption and its
// child laid out below it, and no docking.
TEST(PlainChildPane, CaptionAndLayoutWithoutDocking) {
  CWnd parent;
  LPCWSTR cls = AfxRegisterWndClass(0);
  // A popup without a frame class: nothing here offers docking sites or lays its children out.
  ASSERT_TRUE(parent.CreateEx(0, cls, L"", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
  CListPane pane;
  // The id is the one a frame's view or a splitter's first pane has.
  ASSERT_TRUE(pane.Create(L"Network Activity Type", &parent, CRect(0, 0, 200, 200), TRUE, AFX_IDW_PANE_FIRST,
                          WS_CHILD | WS_VISIBLE | WS_CAPTION | CBRS_LEFT, AFX_CBRS_REGULAR_TABS, AFX_CBRS_RESIZE));
  EXPECT_EQ(pane.GetPlace(), CDockablePane::placeChild);
  // WS_CAPTION was passed in and must be gone, or the system would draw a second caption.
  EXPECT_FALSE(pane.GetStyle() & WS_CAPTION) << "the caption is the pane's own";
  EXPECT_FALSE(pane.HasCloseButton());
  EXPECT_FALSE(pane.HasPinButton());
  // With no frame to float from, the call has to be refused.
  EXPECT_FALSE(pane.FloatPane(CRect(0, 0, 100, 100)));
  // The parent does no layout, so the test sizes the pane itself.
  pane.MoveWindow(0, 0, 150, 250);
  CRect client, child;
  pane.GetClientRect(client);
  // The caption comes off the height here too, although the pane is not docked.
  EXPECT_EQ(client, CRect(0, 0, 150, 250 - CDockablePane::CaptionHeight()));
  pane.m_child.GetWindowRect(child);
  pane.ScreenToClient(child);
  EXPECT_EQ(child, client);
  pane.ShowPane(FALSE, FALSE, FALSE);
  EXPECT_FALSE(pane.IsVisible());
  EXPECT_FALSE(pane.GetStyle() & WS_VISIBLE);
  pane.DestroyWindow();
  parent.DestroyWindow();
}

// ---- the layout kept in the profile ----

// An extended application object for the length of a test, with its own profile key.
class ScopedAppEx {
 public:
  // Remembers the module's current application and name, which the new application object takes
  // over. Clearing the key here removes values that an aborted run may have left.
  ScopedAppEx() : m_previous(AfxGetModuleState()->m_pCurrentWinApp), m_name(AfxGetModuleState()->m_lpszCurrentAppName) {
    m_app = new CWinAppEx;
    m_app->SetRegistryKey(L"Tarvik Tests");
    ::SHDeleteKeyW(HKEY_CURRENT_USER, Key().c_str());
  }
  // The key is deleted while m_app still exists, since Key reads the profile name from it. The old
  // pointers go back after the delete, so nothing the destructor does to them remains.
  ~ScopedAppEx() {
    ::SHDeleteKeyW(HKEY_CURRENT_USER, Key().c_str());
    delete m_app;
    AfxGetModuleState()->m_pCurrentWinApp = m_previous;
    AfxGetModuleState()->m_lpszCurrentAppName = m_name;
  }
  CWinAppEx* operator->() const { return m_app; }
  // The registry path under the current user that holds all of this object's values.
  std::wstring Key() const { return std::wstring(L"Software\\Tarvik Tests\\") + m_app->m_pszProfileName; }

 private:
  CWinApp* m_previous;
  LPCWSTR m_name;
  CWinAppEx* m_app;
};

// An arrangement to save: a name for failure messages and a function that applies it. The lambdas
// capture nothing, so they fit a plain function pointer.
struct SavedLayout {
  const char* name;
  void (*arrange)(CPaneTestFrame* f);
};

TEST(PaneLayoutProfile, SurvivesSaveAndReloadThroughTheStateHooks) {
  ScopedAppEx app;
  // Together these cover panes that are docked, hidden, floating and pinned, and a pane moved to
  // another side and then hidden there.
  const SavedLayout kLayouts[] = {
      {"resized, detail hidden",
       [](CPaneTestFrame* f) {
         f->m_tree.SetDockedSize(TRUE, 260);
         f->m_detail.SetDockedSize(FALSE, 150);
         f->m_detail.ShowPane(FALSE, FALSE, FALSE);
         f->RecalcLayout();
       }},
      {"tree floating", [](CPaneTestFrame* f) { f->m_tree.FloatPane(CRect(150, 120, 450, 520)); }},
      {"tree pinned away", [](CPaneTestFrame* f) { f->m_tree.SetAutoHideMode(TRUE); }},
      {"tree docked at the right, hidden",
       [](CPaneTestFrame* f) {
         f->m_tree.DockToFrame(CBRS_ALIGN_RIGHT);
         f->m_tree.ShowPane(FALSE, FALSE, FALSE);
       }},
  };
  for (const SavedLayout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    CPaneTestFrame* first = CPaneTestFrame::Make();
    ASSERT_NE(first, nullptr);
    l.arrange(first);
    // The part of a pane's state that has to survive saving and loading.
    struct Seen {
      CDockablePane::Place place;
      BOOL visible;
      DWORD align;
      CRect rect;
    };
    auto seen = [](CPaneTestFrame* f, CListPane& p) {
      CRect rc;
      // A floating pane is measured by its frame's screen rectangle and a docked visible one in
      // the main frame's client area. A hidden or pinned pane has no rectangle to compare, so the
      // default one stays.
      if (p.IsFloating()) p.GetParentMiniFrame()->GetWindowRect(rc);
      else if (p.IsDocked() && p.IsVisible()) rc = f->InClient(p);
      return Seen{p.GetPlace(), p.IsVisible(), p.GetCurrentAlignment(), rc};
    };
    // Copied out before saving, because the first frame is gone when the second is compared.
    Seen tree = seen(first, first->m_tree), detail = seen(first, first->m_detail);
    app->SaveState(first);
    // The kept window placement would show the next frame; these frames stay hidden.
    ::SHDeleteKeyW(HKEY_CURRENT_USER, (app.Key() + L"\\Workspace\\WindowPlacement").c_str());
    first->DestroyWindow();
    PumpMessages();

    // The second frame starts in the standard layout, so a match with the saved one can only come
    // from LoadState.
    CPaneTestFrame* second = CPaneTestFrame::Make();
    ASSERT_NE(second, nullptr);
    app->LoadState(second);
    for (auto [before, pane] : {std::pair<Seen, CListPane*>(tree, &second->m_tree), {detail, &second->m_detail}}) {
      Seen now = seen(second, *pane);
      EXPECT_EQ(now.place, before.place) << pane->GetCaption().GetString();
      EXPECT_EQ(now.visible, before.visible);
      EXPECT_EQ(now.align, before.align);
      EXPECT_EQ(now.rect, before.rect);
    }
    second->DestroyWindow();
    PumpMessages();
  }
}

TEST(PaneLayoutProfile, DamagedValuesLeaveThePanesAsTheProgramPlacedThem) {
  ScopedAppEx app;
  struct Case {
    const char* name;
    std::vector<BYTE> value;
  };
  std::vector<BYTE> wrongVersion(40, 0);
  wrongVersion[0] = 9;
  std::vector<BYTE> badSide(40, 0);
  badSide[0] = 1;            // version
  badSide[12] = 0x03;        // no side bit
  // One value is far too short, the others have 40 bytes with one field out of order.
  const Case kCases[] = {{"too short", {1, 0, 0, 0}}, {"other version", wrongVersion}, {"no side", badSide}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A writable copy, since the cases are constant.
    std::vector<BYTE> v = c.value;
    // Written before the frame is made, under the name that belongs to the tree pane's id.
    app->WriteProfileBinary(L"Workspace\\Panes", L"Pane-134", v.data(), static_cast<UINT>(v.size()));
    CPaneTestFrame* f = CPaneTestFrame::Make();
    ASSERT_NE(f, nullptr);
    app->LoadState(f);
    // What OnCreate set up has to stand: docked, visible and 300 wide, with no half-applied value.
    EXPECT_TRUE(f->m_tree.IsDocked());
    EXPECT_TRUE(f->m_tree.IsVisible());
    EXPECT_EQ(f->InClient(f->m_tree).Width(), 300);
    f->DestroyWindow();
    PumpMessages();
  }
}

// ---- the tasks pane as a docking pane ----

class CTasksTestPane : public CMFCTasksPane {
 public:
  // Command ids of the clicked tasks, in order.
  std::vector<UINT> m_clicked;
  // While false, a click ends here and does not reach the base class. The last count of the
  // frame's commands depends on that, since the first click must not add to it.
  bool m_bPassOn = false;
  void OnClickTask(int nGroup, int nTask, UINT uiCommandID, DWORD_PTR dwUserData) override {
    m_clicked.push_back(uiCommandID);
    if (m_bPassOn) CMFCTasksPane::OnClickTask(nGroup, nTask, uiCommandID, dwUserData);
  }
};

TEST_F(DockPanes, TasksPaneDocksWithACaptionAndScrollsWhenItsTasksDoNotFit) {
  // The object lives on the stack, so its window is destroyed at the end of the test, before the
  // object.
  CTasksTestPane tasks;
  ASSERT_TRUE(tasks.Create(L"Tasks", frame, CRect(0, 0, 200, 200), TRUE, kIdTasksPane,
                           WS_CHILD | WS_VISIBLE | CBRS_RIGHT, AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE));
  frame->DockPane(&tasks);
  CRect area = frame->DockArea();
  CRect placed = frame->InClient(tasks);
  // The tree and the detail pane keep their places. The new pane is 200 wide and stops above the
  // detail pane's 200 pixels and its divider's 4.
  EXPECT_EQ(placed, CRect(area.right - 200, area.top, area.right, area.bottom - 200 - 4))
      << "docked third, it takes the right edge of what the others left";
  EXPECT_TRUE(tasks.HasCloseButton());
  EXPECT_TRUE(tasks.HasPinButton());
  EXPECT_FALSE(tasks.GetStyle() & WS_VSCROLL);

  int group = tasks.AddGroup(L"Top processes");
  // The commands run from kCmdFirstTask to kCmdFirstTask + 39, inside the range the frame handles.
  for (int i = 0; i < 40; ++i) {
    CString name;
    name.Format(L"process %d.exe", i);
    tasks.AddTask(group, name, -1, kCmdFirstTask + i);
  }
  tasks.RecalcLayout();
  CRect client;
  tasks.GetClientRect(client);
  // The scrolling checks mean something only if the tasks really overflow the client area.
  ASSERT_GT(tasks.GetContentHeight(), client.Height());
  EXPECT_TRUE(tasks.GetStyle() & WS_VSCROLL);
  CRect first;
  // Taken at scroll offset 0, as the reference for the moved position.
  tasks.GetTaskRect(group, 0, first);

  tasks.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  int offset = tasks.GetScrollOffset();
  // A page is one client height, cut to the largest offset, which is the content height less the
  // client height.
  EXPECT_EQ(offset, std::min<int>(client.Height(), tasks.GetContentHeight() - client.Height()));
  CRect moved;
  tasks.GetTaskRect(group, 0, moved);
  // Task rectangles are given as scrolled, so clicks can use them directly.
  EXPECT_EQ(moved.top, first.top - offset);
  tasks.SendMessage(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(tasks.GetScrollOffset(), tasks.GetContentHeight() - client.Height());
  // The last task is in view, and a click on it reaches it.
  CRect last;
  tasks.GetTaskRect(group, 39, last);
  // Task 39 is the last of the 40. It has to end inside the client area at the largest offset.
  EXPECT_LE(last.bottom, client.bottom);
  tasks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(last.left + 20, last.top + 2));
  tasks.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(last.left + 20, last.top + 2));
  ASSERT_EQ(tasks.m_clicked.size(), 1u);
  EXPECT_EQ(tasks.m_clicked[0], kCmdFirstTask + 39);
  // A positive wheel delta turns up, so the offset must fall below its maximum.
  tasks.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_LT(tasks.GetScrollOffset(), tasks.GetContentHeight() - client.Height());

  // Floating, a click's command still reaches the main frame.
  ASSERT_TRUE(tasks.FloatPane(CRect(100, 100, 320, 500)));
  tasks.m_bPassOn = true;
  // Scrolled back to the top so that the third task can be clicked.
  tasks.ScrollTo(0);
  tasks.GetTaskRect(group, 2, first);
  tasks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 20, first.top + 2));
  tasks.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(first.left + 20, first.top + 2));
  // The pane's parent is now the floating frame, yet the base class still gets the command to the
  // main frame.
  ASSERT_EQ(frame->m_taskCommands.size(), 1u);
  EXPECT_EQ(frame->m_taskCommands[0], kCmdFirstTask + 2);

  // Fewer tasks fit again: no scroll bar, back at the top.
  tasks.RemoveAllTasks(group);
  tasks.AddTask(group, L"one.exe");
  // RecalcLayout is not called here: removing and adding tasks must update the scroll bar and the
  // offset by themselves.
  EXPECT_FALSE(tasks.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(tasks.GetScrollOffset(), 0);
  tasks.DestroyWindow();
}

// ---- a picture ----

// Prints a child window with its non-client part at its window origin, its client over it,
// then its shown children; the window need not be on the screen.
void PrintWindowTree(HWND h, HDC hdc, POINT windowOrigin) {
  RECT wr;
  ::GetWindowRect(h, &wr);
  // The client corner on the screen; its distance from the window's corner is the size of the
  // caption and border.
  POINT client = {0, 0};
  ::ClientToScreen(h, &client);
  // Origin and clipping change for the non-client part and again for the client part, so the state
  // is saved and restored around each.
  int saved = ::SaveDC(hdc);
  ::SetViewportOrgEx(hdc, windowOrigin.x, windowOrigin.y, nullptr);
  ::IntersectClipRect(hdc, 0, 0, wr.right - wr.left, wr.bottom - wr.top);
  ::SendMessageW(h, WM_PRINT, reinterpret_cast<WPARAM>(hdc), PRF_NONCLIENT);
  ::RestoreDC(hdc, saved);

  // With the window at (100, 50) in the picture and a caption 20 pixels high, the client starts at
  // (100, 70).
  POINT clientOrigin = {windowOrigin.x + client.x - wr.left, windowOrigin.y + client.y - wr.top};
  saved = ::SaveDC(hdc);
  ::SetViewportOrgEx(hdc, clientOrigin.x, clientOrigin.y, nullptr);
  RECT rc;
  ::GetClientRect(h, &rc);
  // Default erasing fills the clip box: keep it to this window's client.
  ::IntersectClipRect(hdc, 0, 0, rc.right, rc.bottom);
  // A result of 0 means the window did not erase its background, so the button face colour is
  // filled in.
  if (!::SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0)) ::FillRect(hdc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
  ::SendMessageW(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
  ::RestoreDC(hdc, saved);
  // The system lists the topmost child first. Painting the list backwards puts upper windows over
  // lower ones.
  std::vector<HWND> children;
  for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(::GetWindowLongW(*it, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT cr;
    ::GetWindowRect(*it, &cr);
    // Both corners are screen points, so their difference places the child within this client
    // area.
    PrintWindowTree(*it, hdc, {clientOrigin.x + cr.left - client.x, clientOrigin.y + cr.top - client.y});
  }
}

TEST_F(DockPanes, PictureOfAFrameWithTwoPanes) {
  // A shared icon belongs to the system and is not destroyed here.
  HICON icon = static_cast<HICON>(::LoadImageW(nullptr, IDI_INFORMATION, IMAGE_ICON, 16, 16, LR_SHARED));
  frame->m_tree.SetIcon(icon, FALSE);
  EXPECT_EQ(frame->m_tree.GetIcon(FALSE), icon);
  ::SendMessageW(frame->m_tree.m_child, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"explorer.exe (120)"));
  ::SendMessageW(frame->m_detail.m_child, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Operation: CreateFile"));
  CRect client;
  frame->GetClientRect(client);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = client.Width();
  // A negative height makes the first row the top one, so y counts downwards as in the window.
  bi.bmiHeader.biHeight = -client.Height();
  bi.bmiHeader.biPlanes = 1;
  // With 32 bits a row needs no padding, and a pixel is found at y * width + x.
  bi.bmiHeader.biBitCount = 32;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The former bitmap is kept and selected again at the end, because a bitmap must not be deleted
  // while selected.
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::FillRect(mem, client, ::GetSysColorBrush(COLOR_BTNFACE));
  // The picture begins at the frame's client corner, so the frame's own title and border are not
  // in it.
  CPoint origin(0, 0);
  frame->ClientToScreen(&origin);
  std::vector<HWND> children;
  for (HWND c = ::GetWindow(frame->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  // Bottom window first here too, for the same reason as in PrintWindowTree.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    RECT cr;
    ::GetWindowRect(*it, &cr);
    if (!(::GetWindowLongW(*it, GWL_STYLE) & WS_VISIBLE)) continue;
    PrintWindowTree(*it, mem, {cr.left - origin.x, cr.top - origin.y});
  }
  ::GdiFlush();
  auto pixel = [&](int x, int y) {
    DWORD v = static_cast<DWORD*>(bits)[y * client.Width() + x];
    // The bitmap has red in the third byte and a COLORREF has it in the lowest: 0x112233 becomes
    // RGB(0x11, 0x22, 0x33).
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  };
  // The captions in the look's colours: the tree's left end past its icon, the detail's.
  const AFX_LOOK_COLORS& clr = CMFCVisualManager::GetInstance()->GetColors();
  CRect tree = frame->InClient(frame->m_tree), detail = frame->InClient(frame->m_detail);
  // 30 pixels in is past the 16 pixel icon, and one row down is above the caption's text.
  COLORREF treeCaption = pixel(tree.left + 30, tree.top + 1);
  // Either caption colour will do, since which pane is active is not under test here.
  EXPECT_TRUE(treeCaption == clr.clrCaptionInactive || treeCaption == clr.clrCaptionActive);
  COLORREF detailCaption = pixel(detail.right - 5, detail.top + 1);
  EXPECT_TRUE(detailCaption == clr.clrCaptionInactive || detailCaption == clr.clrCaptionActive);
  // The white comes from the test view's own background handler, so it also shows that the view
  // was painted and not covered.
  EXPECT_EQ(pixel(Centre(frame->ViewRect()).x, Centre(frame->ViewRect()).y), RGB(255, 255, 255));

  // An empty result counts as a failed save. The pixels belong to the bitmap, so this has to come
  // before it is deleted.
  EXPECT_FALSE(SavePixelsPng(static_cast<DWORD*>(bits), client.Width(), client.Height(), PANES_SHOT_DIR, L"panes").empty());
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
}

}  // namespace
