// Visual looks: picking a manager by class, the 2007 look's styles, and the framework's drawn
// parts (tab strip, splitter bars, check boxes) following the current look when they paint.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "appfw.h"
#include "message_pump.h"
#include "resource.h"
#include "window_shot.h"

// A manager class that cannot be made by class.
class CLookWithoutCreate : public CMFCVisualManager {
  // DECLARE_DYNAMIC gives the class run-time type information but no way to create an object from
  // it; that would take DECLARE_DYNCREATE. The class therefore passes as a manager by descent and
  // still cannot be instantiated.
  DECLARE_DYNAMIC(CLookWithoutCreate)
};
IMPLEMENT_DYNAMIC(CLookWithoutCreate, CMFCVisualManager)

namespace {

// Turns a colour into text so that a failed comparison is readable. A COLORREF has red in its
// lowest byte, so the digits run blue, green, red: RGB(1, 2, 3) gives "030201".
std::string Hex(COLORREF c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(c));
  return buf;
}

// The style, the tab flag and the current manager are shared by the whole process. TearDown puts
// them back after each test, so no test depends on the look another one left behind.
class VisualLooks : public testing::Test {
 protected:
  void TearDown() override {
    CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_LunaBlue);
    CMFCVisualManagerWindows::m_b3DTabsXPTheme = FALSE;
    CMFCVisualManager::SetDefaultManager(nullptr);
  }
  // Returns a reference into the current manager. Tests that compare looks copy the structure
  // before they change the manager.
  static const AFX_LOOK_COLORS& Colors() { return CMFCVisualManager::GetInstance()->GetColors(); }
};

TEST_F(VisualLooks, SetDefaultManagerByClassSwitchesColours) {
  CMFCVisualManager::SetDefaultManager(nullptr);
  const COLORREF systemTabs = ::GetSysColor(COLOR_BTNFACE);
  struct Case {
    CRuntimeClass* pClass;
    COLORREF tabBack;
  };
  const Case cases[] = {
      {RUNTIME_CLASS(CMFCVisualManagerOfficeXP), RGB(228, 226, 220)},
      {RUNTIME_CLASS(CMFCVisualManagerWindows), systemTabs},  // the system's own colours
      {RUNTIME_CLASS(CMFCVisualManagerOffice2003), RGB(196, 218, 250)},
      {RUNTIME_CLASS(CMFCVisualManagerVS2005), RGB(228, 226, 213)},
      {RUNTIME_CLASS(CMFCVisualManagerVS2008), RGB(228, 226, 213)},  // shares the 2005 scheme
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007), RGB(191, 219, 255)},
      {RUNTIME_CLASS(CMFCVisualManagerWindows7), RGB(220, 230, 244)},
      {RUNTIME_CLASS(CMFCVisualManager), systemTabs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pClass->m_lpszClassName);
    CMFCVisualManager::SetDefaultManager(c.pClass);
    CMFCVisualManager* manager = CMFCVisualManager::GetInstance();
    // Compares the exact class, not descent, so a base or derived manager standing in for the
    // requested one would fail.
    EXPECT_EQ(manager->GetRuntimeClass(), c.pClass) << "the manager is an object of the class asked for";
    EXPECT_EQ(Hex(Colors().clrTabBack), Hex(c.tabBack));
  }
  // Two coloured looks differ in more than one place.
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2003));
  // A copy, because the next call replaces the manager these colours come from.
  AFX_LOOK_COLORS blue = Colors();
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
  EXPECT_NE(blue.clrFrameBack, Colors().clrFrameBack);
  EXPECT_NE(blue.clrBarBorder, Colors().clrBarBorder);
  EXPECT_NE(blue.clrCaptionActive, Colors().clrCaptionActive);
}

TEST_F(VisualLooks, UnknownClassFallsBackToTheDefault) {
  // Three ways to fail: a class that is no visual manager, a manager class that cannot be created,
  // and no class at all.
  CRuntimeClass* const others[] = {RUNTIME_CLASS(CWnd), RUNTIME_CLASS(CLookWithoutCreate), nullptr};
  for (CRuntimeClass* pClass : others) {
    SCOPED_TRACE(pClass ? pClass->m_lpszClassName : "null");
    // A coloured look is set first in each round, so the default seen afterwards is the result of
    // the second call and not a leftover.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2003));
    CMFCVisualManager::SetDefaultManager(pClass);
    EXPECT_EQ(CMFCVisualManager::GetInstance()->GetRuntimeClass(), RUNTIME_CLASS(CMFCVisualManager));
    EXPECT_EQ(Hex(Colors().clrBarFace), Hex(::GetSysColor(COLOR_BTNFACE)));
  }
}

TEST_F(VisualLooks, Office2007StylesDifferAndApplyToTheCurrentManager) {
  using L = CMFCVisualManagerOffice2007;
  const L::Style styles[] = {L::Office2007_LunaBlue, L::Office2007_ObsidianBlack, L::Office2007_Silver,
                             L::Office2007_Aqua};
  // Equal colour triples collapse into one entry. A final size of 4 means that any two styles
  // differ in at least one of the three colours.
  std::set<std::tuple<COLORREF, COLORREF, COLORREF>> schemes;
  for (L::Style style : styles) {
    SCOPED_TRACE(style);
    // Chosen before the manager is made, as a program applies a look.
    ASSERT_TRUE(L::SetStyle(style));
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
    EXPECT_EQ(L::GetStyle(), style);
    AFX_LOOK_COLORS made = Colors();
    schemes.insert({made.clrFrameBack, made.clrTabBack, made.clrBarFace});
    // Chosen while the look is current: it shows without making the manager again.
    CMFCVisualManager* current = CMFCVisualManager::GetInstance();
    // Picks a style other than the one under test: Silver when that is LunaBlue, LunaBlue
    // otherwise.
    L::SetStyle(style == L::Office2007_LunaBlue ? L::Office2007_Silver : L::Office2007_LunaBlue);
    // The same pointer shows that the existing manager took on new colours and was not replaced.
    EXPECT_EQ(CMFCVisualManager::GetInstance(), current);
    EXPECT_NE(Colors().clrFrameBack, made.clrFrameBack) << "the style change reached the current manager";
    L::SetStyle(style);
    EXPECT_EQ(Colors().clrFrameBack, made.clrFrameBack);
  }
  EXPECT_EQ(schemes.size(), 4u) << "each style has a scheme of its own";

  // 17 is not among the styles tested above. The last round of the loop left Aqua in force, so
  // Aqua is what a refused change must keep.
  EXPECT_FALSE(L::SetStyle(static_cast<L::Style>(17)));
  EXPECT_EQ(L::GetStyle(), L::Office2007_Aqua) << "an unknown style changes nothing";

  // Another look is left alone by a style change.
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
  // The style setting belongs to the 2007 look but can be changed while another look is current,
  // so this colour must survive the call below.
  COLORREF vs = Colors().clrFrameBack;
  L::SetStyle(L::Office2007_ObsidianBlack);
  EXPECT_EQ(Colors().clrFrameBack, vs);
}

// ---- drawn parts ----

class CLookPage : public CView {
  // The tab view creates its pages from their run-time class, which needs the dynamic creation
  // declared here.
  DECLARE_DYNCREATE(CLookPage)
  void OnDraw(CDC* pDC) override {
    CRect rc;
    GetClientRect(rc);
    pDC->FillSolidRect(rc, RGB(255, 255, 255));
  }
};
IMPLEMENT_DYNCREATE(CLookPage, CView)

class CLookTabView : public CTabView {
  DECLARE_DYNCREATE(CLookTabView)

 protected:
  // Reached through the message map, so the ON_WM_CREATE entry below is what puts this version in
  // place of the base one. The base runs first, and the tab control is used only after it
  // succeeds; returning -1 makes window creation fail.
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CTabView::OnCreate(lpcs) == -1) return -1;
    GetTabControl().ModifyTabStyle(CMFCTabCtrl::STYLE_3D_VS2005);
    AddView(RUNTIME_CLASS(CLookPage), L"Dashboard");
    AddView(RUNTIME_CLASS(CLookPage), L"Registry Activity");
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLookTabView, CTabView)
BEGIN_MESSAGE_MAP(CLookTabView, CTabView)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class CLookDoc : public CDocument {
  DECLARE_DYNCREATE(CLookDoc)
};
IMPLEMENT_DYNCREATE(CLookDoc, CDocument)

TEST_F(VisualLooks, TabViewRepaintsInTheNewLook) {
  // The template lives on the stack and has to outlast the frame and document opened from it,
  // which is why the test closes the frame and pumps messages before it returns.
  CSingleDocTemplate tmpl(IDR_GALLERY, RUNTIME_CLASS(CLookDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CLookTabView));
  AfxGetApp()->m_nCmdShow = SW_HIDE;
  // With no main window beforehand, the frame read from m_pMainWnd below must be the one this test
  // opened.
  ASSERT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
  ASSERT_NE(tmpl.OpenDocumentFile(nullptr), nullptr);
  auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetApp()->m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  // A fixed size leaves free strip to the right of the second tab, where one of the probes lies 40
  // pixels past it.
  frame->SetWindowPos(nullptr, 0, 0, 520, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  auto* view = DYNAMIC_DOWNCAST(CLookTabView, frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  CMFCTabCtrl& tabs = view->GetTabControl();
  EXPECT_EQ(tabs.GetTabStyle(), CMFCTabCtrl::STYLE_3D_VS2005);
  CRect active, other;
  // Both rectangles are measured once, before the looks change, so the probes below rely on the
  // tab layout staying the same in every look.
  ASSERT_TRUE(tabs.GetItemRect(0, active));
  ASSERT_TRUE(tabs.GetItemRect(1, other));

  struct Case {
    CRuntimeClass* pClass;
    CMFCVisualManagerOffice2007::Style style;
  };
  const Case cases[] = {
      {RUNTIME_CLASS(CMFCVisualManagerOffice2003), CMFCVisualManagerOffice2007::Office2007_LunaBlue},
      {RUNTIME_CLASS(CMFCVisualManagerOffice2007), CMFCVisualManagerOffice2007::Office2007_ObsidianBlack},
      {RUNTIME_CLASS(CMFCVisualManagerVS2005), CMFCVisualManagerOffice2007::Office2007_LunaBlue},
      {RUNTIME_CLASS(CMFCVisualManager), CMFCVisualManagerOffice2007::Office2007_LunaBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pClass->m_lpszClassName);
    // The style goes first so that a 2007 manager made by the next call starts out with it. For
    // the other looks it has no visible effect.
    CMFCVisualManagerOffice2007::SetStyle(c.style);
    CMFCVisualManager::SetDefaultManager(c.pClass);
    // What a program does after a look change.
    frame->RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    CWindowShot shot(tabs.m_hWnd);
    const AFX_LOOK_COLORS& colors = Colors();
    // Each probe sits on plain background: the strip beyond the last tab, then points close to the
    // right and top edges of the tabs, away from the start of the labels.
    EXPECT_EQ(Hex(shot.Pixel(other.right + 40, other.CenterPoint().y)), Hex(colors.clrTabBack)) << "strip";
    EXPECT_EQ(Hex(shot.Pixel(other.right - 4, other.top + 3)), Hex(colors.clrBarFace)) << "other tab";
    EXPECT_EQ(Hex(shot.Pixel(active.right - 4, active.top + 1)), Hex(colors.clrTabActive)) << "active tab";
    // One look is enough for the saved picture; an empty name from SavePng means that it was not
    // written.
    if (c.style == CMFCVisualManagerOffice2007::Office2007_ObsidianBlack) {
      CWindowShot whole(view->m_hWnd);
      EXPECT_FALSE(whole.SavePng(APPFW_SHOT_DIR, L"looks-tabs").empty());
    }
  }
  // Pumping handles what closing leaves in the queue while tmpl is still in scope.
  frame->SendMessage(WM_CLOSE);
  PumpMessages();
}

TEST_F(VisualLooks, SplitterBarsInTheLooksColours) {
  CClientDC screen(nullptr);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&screen, 40, 40);
  CBitmap* old = mem.SelectObject(&bmp);
  // The splitter is never created as a window. OnDrawSplitter gets its DC and rectangle from the
  // caller, so it can paint straight into the bitmap.
  CSplitterWnd splitter;
  for (CRuntimeClass* pClass : {RUNTIME_CLASS(CMFCVisualManagerVS2005), RUNTIME_CLASS(CMFCVisualManagerOffice2003)}) {
    SCOPED_TRACE(pClass->m_lpszClassName);
    CMFCVisualManager::SetDefaultManager(pClass);
    splitter.OnDrawSplitter(&mem, CSplitterWnd::splitBar, CRect(0, 0, 7, 40));
    EXPECT_EQ(Hex(mem.GetPixel(3, 20)), Hex(Colors().clrSplitter));
    // The rectangle starts at x = 10, so column 10 is the edge and column 11 the first one inside
    // it.
    splitter.OnDrawSplitter(&mem, CSplitterWnd::splitBorder, CRect(10, 0, 40, 40));
    EXPECT_EQ(Hex(mem.GetPixel(10, 20)), Hex(Colors().clrBarBorder)) << "the sunken edge";
    EXPECT_EQ(Hex(mem.GetPixel(11, 20)), Hex(Colors().clrSplitter)) << "the rest of the border";
  }
  mem.SelectObject(old);
}

TEST_F(VisualLooks, DialogBackgroundFollowsTheLookUnlessItHasItsOwn) {
  CClientDC screen(nullptr);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&screen, 8, 8);
  CBitmap* old = mem.SelectObject(&bmp);
  CDialogEx dlg(IDD_NUMBER);
  ASSERT_TRUE(dlg.Create(IDD_NUMBER));
  // Fills the bitmap with a marker colour, asks the dialog to erase into it and returns the middle
  // pixel. If the handler painted nothing, the result would be "030201" and match none of the
  // expected colours.
  auto background = [&] {
    mem.FillSolidRect(0, 0, 8, 8, RGB(1, 2, 3));
    dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.m_hDC));
    return Hex(mem.GetPixel(4, 4));
  };
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2003));
  // A coloured look is current here, yet the dialog ignores it until the style is enabled.
  EXPECT_EQ(background(), Hex(::GetSysColor(COLOR_BTNFACE))) << "without the style: the system's";
  dlg.EnableVisualManagerStyle(TRUE);
  EXPECT_EQ(background(), Hex(Colors().clrBarFace));
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005));
  EXPECT_EQ(background(), Hex(Colors().clrBarFace)) << "a look change shows at the next paint";
  // The look's style is still enabled at this point, so the check shows which of the two settings
  // takes precedence.
  dlg.SetBackgroundColor(RGB(9, 8, 7));
  EXPECT_EQ(background(), Hex(RGB(9, 8, 7))) << "the dialog's own colour wins";
  dlg.DestroyWindow();
  mem.SelectObject(old);
}

TEST_F(VisualLooks, CheckBoxesDrawnInTheLooksColours) {
  CClientDC screen(nullptr);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&screen, 16, 16);
  CBitmap* old = mem.SelectObject(&bmp);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2003));
  // A copy, since the reference would not be good for the whole test: the manager is replaced near
  // the end.
  const AFX_LOOK_COLORS c = Colors();
  struct Case {
    const char* what;
    BOOL highlighted, enabled, pressed;
    int state;
    COLORREF border, centre;
  };
  // State 0 is clear and 2 is indeterminate; 1, checked, is tested separately because its middle
  // depends on the tick's shape. The pressed row is highlighted too, so it also proves that the
  // pressed fill wins over the highlight fill while the border stays the highlighted one.
  const Case cases[] = {
      {"clear", FALSE, TRUE, FALSE, 0, c.clrBarBorder, c.clrWindow},
      {"indeterminate", FALSE, TRUE, FALSE, 2, c.clrBarBorder, c.clrWindowText},
      {"under the mouse", TRUE, TRUE, FALSE, 0, c.clrHighlightBorder, c.clrHighlight},
      {"pressed", TRUE, TRUE, TRUE, 0, c.clrHighlightBorder, c.clrPressed},
      {"disabled", FALSE, FALSE, FALSE, 0, c.clrBarDark, c.clrBarFace},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    mem.FillSolidRect(0, 0, 16, 16, RGB(1, 2, 3));
    CMFCVisualManager::GetInstance()->OnDrawCheckBox(&mem, CRect(1, 1, 15, 15), k.highlighted, k.state, k.enabled,
                                                     k.pressed);
    // The box covers 1 to 14 in both directions: (1,1) is its border corner, (8,8) its middle, and
    // (0,0) must keep the marker colour.
    EXPECT_EQ(Hex(mem.GetPixel(1, 1)), Hex(k.border));
    EXPECT_EQ(Hex(mem.GetPixel(8, 8)), Hex(k.centre));
    EXPECT_EQ(Hex(mem.GetPixel(0, 0)), Hex(RGB(1, 2, 3))) << "nothing outside the box";
  }
  // Checked: the tick is in the text colour, the rest of the box stays the window colour.
  mem.FillSolidRect(0, 0, 16, 16, RGB(1, 2, 3));
  CMFCVisualManager::GetInstance()->OnDrawCheckBox(&mem, CRect(1, 1, 15, 15), FALSE, 1, TRUE, FALSE);
  int marks = 0;
  // Scans the 12 by 12 pixels inside the border. Counting matches instead of naming pixels leaves
  // the tick's exact shape open, and more than 10 of the 144 rules out stray dots.
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) marks += mem.GetPixel(x, y) == c.clrWindowText;
  EXPECT_GT(marks, 10);
  EXPECT_EQ(Hex(mem.GetPixel(3, 12)), Hex(c.clrWindow)) << "below the tick's left arm";

  // The system's look draws the system's box; a checked one differs from a clear one.
  CMFCVisualManager::SetDefaultManager(nullptr);
  // Returns the 196 pixels of the 14 by 14 box, row by row. The system's colours are not known in
  // advance, so two whole pictures are compared instead of single pixels.
  auto boxPixels = [&](int state) {
    mem.FillSolidRect(0, 0, 16, 16, RGB(1, 2, 3));
    CMFCVisualManager::GetInstance()->OnDrawCheckBox(&mem, CRect(1, 1, 15, 15), FALSE, state, TRUE, FALSE);
    std::vector<COLORREF> px;
    for (int y = 1; y < 15; ++y)
      for (int x = 1; x < 15; ++x) px.push_back(mem.GetPixel(x, y));
    return px;
  };
  EXPECT_NE(boxPixels(0), boxPixels(1));
  mem.SelectObject(old);
}

}  // namespace
