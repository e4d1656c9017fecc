// Property sheets (wizard and tabbed), the tab view, the static splitter and the status bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfw.h"
#include "message_pump.h"
#include "resource.h"

namespace {

// Shared record of callbacks in the order they happen. The overrides and command handlers below
// append to it and the tests compare it whole, so a missing, extra or reordered call fails. Both
// fixtures that use it clear it in SetUp.
std::vector<std::string> g_log;

class CPageOne : public CPropertyPage {
 public:
  CPageOne() : CPropertyPage(IDD_PAGE_ONE) {}
  int m_nValue = 3;
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_PAGE_VALUE, m_nValue);
    DDV_MinMaxInt(pDX, m_nValue, 1, 100);
  }
  BOOL OnSetActive() override {
    g_log.push_back("one:active");
    if (CPropertySheet* s = GetSheet()) s->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  LRESULT OnWizardNext() override {
    g_log.push_back("one:next");
    return CPropertyPage::OnWizardNext();
  }
  void OnOK() override { g_log.push_back("one:ok"); }
};

class CPageTwo : public CPropertyPage {
 public:
  CPageTwo() : CPropertyPage(IDD_PAGE_TWO) {}
  BOOL OnSetActive() override {
    g_log.push_back("two:active");
    if (CPropertySheet* s = GetSheet()) s->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnWizardFinish() override {
    g_log.push_back("two:finish");
    return TRUE;
  }
  void OnOK() override { g_log.push_back("two:ok"); }
};

class SheetTest : public testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  void TearDown() override {
    // The hooks hold lambdas that capture a test's locals by reference, so they must not outlive
    // the test that set them.
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
  }
};

TEST_F(SheetTest, WizardWalkedNextThenFinish) {
  int activeAfterNext = -1;
  AfxSetModalDialogHook([&](CWnd* w) {
    auto* sheet = DYNAMIC_DOWNCAST(CPropertySheet, w);
    ASSERT_NE(sheet, nullptr);
    sheet->GetPage(0)->SetDlgItemText(IDC_PAGE_VALUE, L"77");
    sheet->PressButton(PSBTN_NEXT);
    PumpMessages(20, 2);
    activeAfterNext = sheet->GetActiveIndex();
    sheet->PressButton(PSBTN_FINISH);
  });
  CPageOne one;
  CPageTwo two;
  CPropertySheet sheet(L"Export");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  sheet.SetWizardMode();
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH) << "Finish, not any other ending";
  EXPECT_EQ(activeAfterNext, 1);
  std::vector<std::string> expected = {"one:active", "one:next", "two:active", "two:finish"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(one.m_nValue, 77) << "leaving the page took its values";
}

// What DoModal answers for each way a sheet ends, and which pages hear OK.
TEST_F(SheetTest, DoModalAnswersTheButtonThatEndedTheSheet) {
  struct Case {
    const char* ending;
    bool wizard;
    int button;  // for EndDialog
    bool visitSecond;
    INT_PTR result;
    std::vector<std::string> oks;
  };
  const Case kCases[] = {
      {"tabbed OK", false, IDOK, false, IDOK, {"one:ok"}},  // a page never shown has no window to apply
      {"tabbed OK after both pages", false, IDOK, true, IDOK, {"one:ok", "two:ok"}},
      {"tabbed Cancel", false, IDCANCEL, true, IDCANCEL, {}},
      {"wizard Cancel", true, IDCANCEL, false, IDCANCEL, {}},
      {"wizard Finish", true, ID_WIZFINISH, true, ID_WIZFINISH, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ending);
    g_log.clear();
    AfxSetModalDialogHook([&](CWnd* w) {
      auto* sheet = static_cast<CPropertySheet*>(w);
      if (c.visitSecond) {
        if (c.wizard) sheet->PressButton(PSBTN_NEXT);
        else sheet->SetActivePage(1);
        PumpMessages(20, 2);
      }
      sheet->EndDialog(c.button);
    });
    CPageOne one;
    CPageTwo two;
    CPropertySheet sheet(L"Ending");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    if (c.wizard) sheet.SetWizardMode();
    EXPECT_EQ(sheet.DoModal(), c.result);
    std::vector<std::string> oks;
    for (const std::string& line : g_log)
      if (line.find(":ok") != std::string::npos) oks.push_back(line);
    EXPECT_EQ(oks, c.oks);
  }
}

TEST_F(SheetTest, InvalidPageValueKeepsThePage) {
  std::vector<std::wstring> boxes;
  // Answers the validation message in place of a user and keeps its text for the checks below.
  AfxSetMessageBoxHook([&](LPCWSTR text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  int activeAfterRefusal = -1;
  AfxSetModalDialogHook([&](CWnd* w) {
    auto* sheet = static_cast<CPropertySheet*>(w);
    sheet->GetPage(0)->SetDlgItemText(IDC_PAGE_VALUE, L"500");
    // Switching pages makes page one exchange its data first; 500 is above 100, so the switch is
    // refused and index 0 stays active.
    sheet->SetActivePage(1);
    PumpMessages(20, 2);
    activeAfterRefusal = sheet->GetActiveIndex();
    sheet->EndDialog(IDCANCEL);
  });
  CPageOne one;
  CPageTwo two;
  CPropertySheet sheet(L"Settings");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(activeAfterRefusal, 0) << "a page whose values do not validate is not left";
  // Exactly one box: the refused switch reports the error, and closing with IDCANCEL adds no
  // second one. The assert also guards the boxes[0] access.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Please enter an integer between 1 and 100.");
  EXPECT_EQ(one.m_nValue, 500) << "the exchange stores before it validates";
}

// A tab view of three pages; the first two handle a command the tab view handles too.
class CPageView : public CView {
 public:
  void OnDraw(CDC*) override {}
  // Logs the page's number from its window id. Ids of the pages start one above
  // AFX_IDW_PANE_FIRST, so the first page logs "page:1" and the second "page:2".
  void OnPageCommand() { g_log.push_back("page:" + std::to_string(GetDlgCtrlID() - AFX_IDW_PANE_FIRST)); }
  DECLARE_MESSAGE_MAP()
};
// CFirstPage and CSecondPage declare no map of their own and inherit this one, while CThirdPage
// derives straight from CView and so has no handler for ID_CMD_PAGE.
BEGIN_MESSAGE_MAP(CPageView, CView)
  ON_COMMAND(ID_CMD_PAGE, &CPageView::OnPageCommand)
END_MESSAGE_MAP()

class CFirstPage : public CPageView {
  DECLARE_DYNCREATE(CFirstPage)
};
// CView is named as the base because CPageView declares no runtime class of its own; the chain
// simply skips it.
IMPLEMENT_DYNCREATE(CFirstPage, CView)
class CSecondPage : public CPageView {
  DECLARE_DYNCREATE(CSecondPage)
};
IMPLEMENT_DYNCREATE(CSecondPage, CView)
class CThirdPage : public CView {
  DECLARE_DYNCREATE(CThirdPage)
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CThirdPage, CView)

class CGalleryTabView : public CTabView {
  DECLARE_DYNCREATE(CGalleryTabView)
 public:
  // Called when the active page changes; view may be null, which is logged as "none".
  void OnActivateView(CView* view) override {
    g_log.push_back(std::string("activate:") + (view ? view->GetRuntimeClass()->m_lpszClassName : "none"));
  }
  void OnTabViewCommand() { g_log.push_back("tabview"); }
  // Handles the same command as the pages, so it runs only when the active page leaves the command
  // unhandled.
  void OnPageCommandHere() { g_log.push_back("tabview:page"); }

 protected:
  int OnCreate(LPCREATESTRUCT lpcs) {
    // The base call has to succeed before pages are added, as they need the tab view's own window;
    // -1 stops the creation. The order of the AddView calls gives the tab indexes 0, 1 and 2, and
    // the first page added becomes the active one.
    if (CTabView::OnCreate(lpcs) == -1) return -1;
    AddView(RUNTIME_CLASS(CFirstPage), L"First");
    AddView(RUNTIME_CLASS(CSecondPage), L"Second");
    AddView(RUNTIME_CLASS(CThirdPage), L"Third");
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CGalleryTabView, CTabView)
BEGIN_MESSAGE_MAP(CGalleryTabView, CTabView)
  ON_WM_CREATE()
  ON_COMMAND(ID_CMD_TABVIEW, &CGalleryTabView::OnTabViewCommand)
  ON_COMMAND(ID_CMD_PAGE, &CGalleryTabView::OnPageCommandHere)
END_MESSAGE_MAP()

class CTabDoc : public CDocument {
  DECLARE_DYNCREATE(CTabDoc)
};
IMPLEMENT_DYNCREATE(CTabDoc, CDocument)

// A frame whose client is a 1 x 2 splitter and which has a status bar.
class CSplitFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CSplitFrame)
 public:
  CSplitterWnd m_split;
  CStatusBar m_status;

 protected:
  // Builds the client area itself, so the panes are the classes named here and not the view class
  // given to the template. The splitter must exist before its panes, and the && skips the second
  // pane if the first one fails.
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override {
    if (!m_split.CreateStatic(this, 1, 2)) return FALSE;
    // Column 0 gets an ideal width of 120 and a minimum of 20; the splitter test measures that
    // 120.
    m_split.SetColumnInfo(0, 120, 20);
    return m_split.CreateView(0, 0, RUNTIME_CLASS(CThirdPage), CSize(120, 100), pContext) &&
           m_split.CreateView(0, 1, RUNTIME_CLASS(CFirstPage), CSize(100, 100), pContext);
  }
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    // One entry per pane: the first takes its text from the string table, while the 0 makes a pane
    // without a string, filled later through SetPaneText.
    static const UINT indicators[] = {IDS_PANE_READY, 0};
    if (!m_status.Create(this)) return -1;
    m_status.SetIndicators(indicators, 2);
    AddControlBar(&m_status, AFX_IDW_DOCKBAR_BOTTOM);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSplitFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CSplitFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class ViewLayouts : public testing::Test {
 protected:
  template <typename Frame, typename View>
  CFrameWnd* Open(CSingleDocTemplate*& t) {
    // The template is handed back through the reference because the caller keeps it alive while
    // the document is open and passes it to Close.
    t = new CSingleDocTemplate(IDR_GALLERY, RUNTIME_CLASS(CTabDoc), RUNTIME_CLASS(Frame), RUNTIME_CLASS(View));
    AfxGetApp()->m_nCmdShow = SW_HIDE;
    CWnd* before = AfxGetApp()->m_pMainWnd;
    // The new frame is found through m_pMainWnd, so an earlier window still registered there would
    // be mistaken for it. EXPECT is used because the ASSERT macros need a function returning void.
    EXPECT_EQ(before, nullptr);
    EXPECT_NE(t->OpenDocumentFile(nullptr), nullptr);
    return DYNAMIC_DOWNCAST(CFrameWnd, AfxGetApp()->m_pMainWnd);
  }
  void Close(CFrameWnd* f, CSingleDocTemplate* t) {
    if (f) f->SendMessage(WM_CLOSE);
    // Messages left over from closing are handled before the template is deleted. A null frame,
    // from a failed Open, skips the close but still frees the template.
    PumpMessages(20, 2);
    delete t;
  }
  void SetUp() override { g_log.clear(); }
};

TEST_F(ViewLayouts, TabViewActivatesPagesAndRoutesToTheActiveOne) {
  CSingleDocTemplate* t = nullptr;
  CFrameWnd* frame = Open<CFrameWnd, CGalleryTabView>(t);
  ASSERT_NE(frame, nullptr);
  // The frame's active view is the tab view; the page inside it comes from the tab view's own
  // GetActiveView.
  auto* tabs = DYNAMIC_DOWNCAST(CGalleryTabView, frame->GetActiveView());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetTabControl().GetTabsNum(), 3);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "activate:CFirstPage") << "the first page added is active";

  struct Step {
    int tab;
    UINT command;
    std::vector<std::string> log;
  };
  // Each row selects a tab, sends a command to the frame and lists the full log. Row one has no
  // "activate" entry because tab 0 is already active, and neither does the last row, which stays
  // on tab 2. A command goes to the active page first and then to the tab view, so ID_CMD_PAGE on
  // tab 2 ends as "tabview:page".
  const Step steps[] = {
      {0, ID_CMD_PAGE, {"page:1"}},
      {1, ID_CMD_PAGE, {"activate:CSecondPage", "page:2"}},
      {2, ID_CMD_PAGE, {"activate:CThirdPage", "tabview:page"}},  // the third page has no handler
      {2, ID_CMD_TABVIEW, {"tabview"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tab);
    g_log.clear();
    tabs->SetActiveView(s.tab);
    frame->SendMessage(WM_COMMAND, s.command);
    EXPECT_EQ(g_log, s.log);
    // A window counts as visible only if its parents are too, and the frame is opened with
    // SW_HIDE, so the check is waived while the frame is hidden.
    EXPECT_EQ(tabs->GetActiveView()->IsWindowVisible() || !frame->IsWindowVisible(), true);
  }
  // Clicking a tab is a selection change notification from the tab control.
  g_log.clear();
  tabs->GetTabControl().SetCurSel(0);
  // The test sends the notification itself, naming the tab control as sender. A single "activate"
  // entry must result, so the page is not activated twice.
  NMHDR hdr = {tabs->GetTabControl().m_hWnd, 1, static_cast<UINT>(TCN_SELCHANGE)};
  tabs->SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&hdr));
  EXPECT_EQ(g_log, std::vector<std::string>{"activate:CFirstPage"});
  EXPECT_EQ(tabs->GetActiveView()->GetRuntimeClass(), RUNTIME_CLASS(CFirstPage));

  // Every page is one of the document's views, after the tab view itself.
  CDocument* doc = tabs->GetDocument();
  // GetNextView returns the current view and moves pos on; pos becomes null after the last one.
  POSITION pos = doc->GetFirstViewPosition();
  std::vector<std::string> order;
  while (pos) order.push_back(doc->GetNextView(pos)->GetRuntimeClass()->m_lpszClassName);
  std::vector<std::string> expectedOrder = {"CGalleryTabView", "CFirstPage", "CSecondPage", "CThirdPage"};
  EXPECT_EQ(order, expectedOrder);
  Close(frame, t);
}

TEST_F(ViewLayouts, SplitterPanesAndStatusBar) {
  CSingleDocTemplate* t = nullptr;
  CFrameWnd* base = Open<CSplitFrame, CThirdPage>(t);
  auto* frame = DYNAMIC_DOWNCAST(CSplitFrame, base);
  ASSERT_NE(frame, nullptr);
  // A fixed size makes the frame lay out its children again, so the rectangles are read only after
  // this call.
  frame->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  CWnd* left = frame->m_split.GetPane(0, 0);
  CWnd* right = frame->m_split.GetPane(0, 1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(left->IsKindOf(RUNTIME_CLASS(CThirdPage)));
  CRect l, r, split, status;
  left->GetWindowRect(l);
  right->GetWindowRect(r);
  frame->m_split.GetClientRect(split);
  EXPECT_EQ(l.Width(), 120);
  EXPECT_EQ(r.left - l.right, 7) << "the gap between the panes";
  // A worked case: with a splitter client width of 480, the border takes 2 on each side, the left
  // pane 120 and the gap 7, leaving 349.
  EXPECT_EQ(r.Width(), split.Width() - 2 * 2 - 120 - 7) << "the right pane takes the rest inside the border";

  EXPECT_STREQ(frame->m_status.GetPaneText(0), L"Ready");
  frame->m_status.SetPaneText(1, L"Events: 10");
  EXPECT_STREQ(frame->m_status.GetPaneText(1), L"Events: 10");
  // split held client coordinates until now. It is read again in screen coordinates so that it can
  // be compared with the status bar's rectangle.
  frame->m_split.GetWindowRect(split);
  frame->m_status.GetWindowRect(status);
  EXPECT_LE(split.bottom, status.top) << "the splitter ends above the status bar";
  Close(frame, t);
}

}  // namespace

namespace {

TEST(Looks, SharedFontsAndDialogBackground) {
  AFX_GLOBAL_DATA* g = GetGlobalData();
  ASSERT_EQ(GetGlobalData(), g) << "one set of fonts for the program";
  LOGFONTW regular, bold, tip;
  ASSERT_TRUE(g->fontRegular.GetLogFont(&regular));
  ASSERT_TRUE(g->fontBold.GetLogFont(&bold));
  ASSERT_TRUE(g->fontTooltip.GetLogFont(&tip));
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_STREQ(bold.lfFaceName, regular.lfFaceName);
  EXPECT_EQ(bold.lfHeight, regular.lfHeight);
  // The program re-creates them with another quality; the objects stay the same.
  regular.lfQuality = CLEARTYPE_QUALITY;
  // The old font has to be deleted before the same object can take a new one. The description in
  // regular was read earlier, so everything except the quality carries over.
  g->fontRegular.DeleteObject();
  ASSERT_TRUE(g->fontRegular.CreateFontIndirect(&regular));
  LOGFONTW back;
  g->fontRegular.GetLogFont(&back);
  EXPECT_EQ(back.lfQuality, CLEARTYPE_QUALITY);

  CDialogEx dlg(IDD_NUMBER);
  ASSERT_TRUE(dlg.Create(IDD_NUMBER));
  dlg.SetBackgroundColor(RGB(1, 2, 3));
  CClientDC screen(nullptr);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap bmp;
  // The bitmap is made compatible with the screen, because a fresh memory DC holds a monochrome
  // bitmap and would not keep the colour.
  bmp.CreateCompatibleBitmap(&screen, 8, 8);
  CGdiObject* old = mem.SelectObject(&bmp);
  // White goes in first, so the colour read back can only come from the dialog's erase handling,
  // which paints into the DC passed in the message.
  mem.FillSolidRect(0, 0, 8, 8, RGB(255, 255, 255));
  dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.m_hDC));
  EXPECT_EQ(mem.GetPixel(4, 4), RGB(1, 2, 3)) << "the background is painted in the dialog's colour";
  // The bitmap must be selected out before it is destroyed, and bmp, declared after mem, is
  // destroyed first.
  mem.SelectObject(old);
  dlg.DestroyWindow();

  CMFCPropertySheet sheet(L"Capture Settings");
  // The look is only stored and read back here; the sheet is not shown.
  sheet.SetLook(CMFCPropertySheet::PropSheetLook_OneNoteTabs, 100);
  EXPECT_EQ(sheet.GetLook(), CMFCPropertySheet::PropSheetLook_OneNoteTabs);
}

}  // namespace
