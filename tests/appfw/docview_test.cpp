// The application layer: document template, frame and view; command routing and update
// handlers; dialogs with validation answered through the test seam; profile and recent files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfw.h"
#include "resource.h"

namespace {
// Shared log that the command handlers append to. Tests compare the whole vector, so an entry from
// a second handler fails a test just as a missing one does.
std::vector<std::string> g_calls;
}

class CGalleryApp : public CWinApp {
 public:
  CGalleryApp() : CWinApp(L"appfw gallery") {}
  void OnAppOnly() { g_calls.push_back("app"); }
  void OnAll() { g_calls.push_back("app:all"); }
  DECLARE_MESSAGE_MAP()
};
// The application also claims the three contested commands. Its "app:all" entry would show up if a
// command slipped past the view, document or frame that should take it first.
BEGIN_MESSAGE_MAP(CGalleryApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_CMD_APP_ONLY, &CGalleryApp::OnAppOnly)
  ON_COMMAND(ID_CMD_VIEW_FIRST, &CGalleryApp::OnAll)
  ON_COMMAND(ID_CMD_DOC_FIRST, &CGalleryApp::OnAll)
  ON_COMMAND(ID_CMD_FRAME_FIRST, &CGalleryApp::OnAll)
END_MESSAGE_MAP()

CGalleryApp theApp;

class CGalleryDoc : public CDocument {
  DECLARE_DYNCREATE(CGalleryDoc)
 public:
  int m_nDeleteContents = 0;
  // The name check comes before the base class call, so a refused path never reaches CDocument's
  // own open code. The match is case-sensitive and looks anywhere in the path.
  BOOL OnOpenDocument(LPCWSTR lpszPathName) override {
    if (wcsstr(lpszPathName, L"damaged")) return FALSE;
    return CDocument::OnOpenDocument(lpszPathName);
  }
  // The document holds no data to free, so this only counts calls. The open test compares the
  // count before and after.
  void DeleteContents() override { ++m_nDeleteContents; }
  void OnDocFirst() { g_calls.push_back("doc"); }
  void OnViewFirst() { g_calls.push_back("doc:view-first"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CGalleryDoc, CDocument)
BEGIN_MESSAGE_MAP(CGalleryDoc, CDocument)
  ON_COMMAND(ID_CMD_DOC_FIRST, &CGalleryDoc::OnDocFirst)
  ON_COMMAND(ID_CMD_VIEW_FIRST, &CGalleryDoc::OnViewFirst)
END_MESSAGE_MAP()

class CGalleryView : public CView {
  // Needed, with IMPLEMENT_DYNCREATE below, because the template is given only the runtime class
  // and creates the view from that.
  DECLARE_DYNCREATE(CGalleryView)
 public:
  int m_nInitialUpdates = 0;
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override {
    ++m_nInitialUpdates;
    CView::OnInitialUpdate();
  }
  void OnViewFirst() { g_calls.push_back("view"); }
  // Leaves a trace only if the command runs although OnUpdateDisabled has turned it off. The
  // routing test expects an empty log.
  void OnDisabled() { g_calls.push_back("view:disabled-ran"); }
  void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CGalleryView, CView)
BEGIN_MESSAGE_MAP(CGalleryView, CView)
  ON_COMMAND(ID_CMD_VIEW_FIRST, &CGalleryView::OnViewFirst)
  ON_COMMAND(ID_CMD_DISABLED, &CGalleryView::OnDisabled)
  ON_UPDATE_COMMAND_UI(ID_CMD_DISABLED, &CGalleryView::OnUpdateDisabled)
END_MESSAGE_MAP()

class CGalleryFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CGalleryFrame)
 public:
  void OnFrameFirst() { g_calls.push_back("frame"); }
  void OnDocFirst() { g_calls.push_back("frame:doc-first"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CGalleryFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CGalleryFrame, CFrameWnd)
  ON_COMMAND(ID_CMD_FRAME_FIRST, &CGalleryFrame::OnFrameFirst)
  ON_COMMAND(ID_CMD_DOC_FIRST, &CGalleryFrame::OnDocFirst)
END_MESSAGE_MAP()

class CNumberDlg : public CDialog {
 public:
  CNumberDlg() : CDialog(IDD_NUMBER) {}
  int m_nNumber = 5;
  int m_bFlag = 1;
  CString m_strName = L"initial";
  // Runs in both directions: members to controls when the dialog opens, controls to members on OK.
  // Each DDV line follows the DDX line of its member, since on OK it must check the value just
  // read, not the old one.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NUMBER, m_nNumber);
    DDV_MinMaxInt(pDX, m_nNumber, 1, 100);
    DDX_Check(pDX, IDC_FLAG, m_bFlag);
    DDX_Text(pDX, IDC_NAME, m_strName);
    // The initial name has 7 characters and passes. The test's "much too long" has 13 and is
    // rejected.
    DDV_MaxChars(pDX, m_strName, 8);
  }
};

namespace {

void DrainQuit() {
  MSG msg;
  // The null window takes messages for every window of this thread as well as thread messages.
  // WM_QUIT is dropped, because one left over from closing the main window could end a message
  // loop in a later test.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Gallery : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // theApp outlives the suite, so a repeated set-up in the same process would otherwise add a
    // second template.
    if (!theApp.GetFirstDocTemplate())
      theApp.AddDocTemplate(new CSingleDocTemplate(IDR_GALLERY, RUNTIME_CLASS(CGalleryDoc), RUNTIME_CLASS(CGalleryFrame),
                                                   RUNTIME_CLASS(CGalleryView)));
  }
  void SetUp() override {
    g_calls.clear();
    theApp.m_nCmdShow = SW_HIDE;  // shown windows wait for the display; none is needed
    // Creates the document, frame and view through the template. The show command must be set
    // before this, as the frame is created and shown here.
    theApp.OnFileNew();
    m_frame = DYNAMIC_DOWNCAST(CGalleryFrame, theApp.m_pMainWnd);
    ASSERT_NE(m_frame, nullptr) << "the new frame became the main window";
  }
  void TearDown() override {
    if (theApp.m_pMainWnd) theApp.m_pMainWnd->SendMessage(WM_CLOSE);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr) << "closing the main window lets go of it";
    DrainQuit();
    // The hooks are global and outlive the test body. One of them captures a local vector by
    // reference, so it must not stay set for later tests.
    AfxSetMessageBoxHook(nullptr);
    AfxSetModalDialogHook(nullptr);
  }
  CGalleryDoc* Doc() { return DYNAMIC_DOWNCAST(CGalleryDoc, m_frame->GetActiveDocument()); }
  CGalleryFrame* m_frame = nullptr;
};

TEST_F(Gallery, TemplateMakesDocumentFrameAndView) {
  auto* view = DYNAMIC_DOWNCAST(CGalleryView, m_frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_nInitialUpdates, 1);
  ASSERT_NE(Doc(), nullptr);
  // GetNextView returns the view at pos and moves pos on, so a null pos after one step proves
  // there is no second view.
  POSITION pos = Doc()->GetFirstViewPosition();
  EXPECT_EQ(Doc()->GetNextView(pos), view);
  EXPECT_EQ(pos, nullptr) << "one view";
  EXPECT_STREQ(Doc()->GetTitle(), L"GalleryDoc");
  CString title;
  m_frame->GetWindowText(title);
  EXPECT_STREQ(title, L"Gallery - GalleryDoc");
  CRect client, pane;
  m_frame->GetClientRect(client);
  // The pane is in screen coordinates and the client area in the frame's own, so only their sizes
  // can be compared.
  view->GetWindowRect(pane);
  EXPECT_EQ(pane.Size(), client.Size()) << "the view fills the frame";
}

TEST_F(Gallery, CommandsRouteViewDocumentFrameApplication) {
  struct Case {
    UINT id;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {ID_CMD_VIEW_FIRST, {"view"}},        // view, document and application all handle it
      {ID_CMD_DOC_FIRST, {"doc"}},          // document before frame
      {ID_CMD_FRAME_FIRST, {"frame"}},      // frame before application
      {ID_CMD_APP_ONLY, {"app"}},
      {ID_CMD_DISABLED, {}},                // its update handler disables it: not run
      {ID_CMD_NOBODY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    g_calls.clear();
    // The id alone in wParam leaves the high word zero, which marks a menu command. SendMessage
    // returns after the handler has run, so the log is complete for the comparison.
    m_frame->SendMessage(WM_COMMAND, c.id);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(Gallery, UpdateHandlersSetMenuState) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_GALLERY));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  // Stands in for the user opening the menu: the frame updates the items of the popup whose handle
  // it gets, even though this menu was loaded separately.
  m_frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), 0);
  struct Case {
    UINT id;
    bool enabled;
  };
  // The first two have a command handler and no update handler, so they stay enabled. The third is
  // turned off by its update handler, and the last is grayed because nothing handles it.
  const Case cases[] = {{ID_FILE_NEW, true}, {ID_CMD_VIEW_FIRST, true}, {ID_CMD_DISABLED, false}, {ID_CMD_NOBODY, false}};
  for (const Case& c : cases) {
    UINT state = popup->GetMenuState(c.id, MF_BYCOMMAND);
    EXPECT_EQ((state & MF_GRAYED) == 0, c.enabled) << "command " << c.id;
  }
}

TEST_F(Gallery, OpenRecordsPathTitleAndRecentFile) {
  // Sets up a recent file list of four entries before the open, so that the open has somewhere to
  // record the path.
  theApp.LoadStdProfileSettings(4);
  CDocument* before = Doc();
  int cleared = Doc()->m_nDeleteContents;
  CDocument* opened = theApp.OpenDocumentFile(L"C:\\projects\\capture one.gly");
  EXPECT_EQ(opened, before) << "one document, reused";
  EXPECT_GT(Doc()->m_nDeleteContents, cleared);
  EXPECT_STREQ(Doc()->GetPathName(), L"C:\\projects\\capture one.gly");
  EXPECT_STREQ(Doc()->GetTitle(), L"capture one.gly");
  CString title;
  // No message loop goes idle in this test, so the idle update is sent by hand before the title is
  // read.
  m_frame->SendMessage(WM_IDLEUPDATECMDUI);
  m_frame->GetWindowText(title);
  EXPECT_STREQ(title, L"Gallery - capture one.gly");
  ASSERT_NE(theApp.m_pRecentFileList, nullptr);
  EXPECT_STREQ((*theApp.m_pRecentFileList)[0], L"C:\\projects\\capture one.gly");

  EXPECT_EQ(theApp.OpenDocumentFile(L"C:\\projects\\damaged.gly"), nullptr);
  EXPECT_STREQ(Doc()->GetPathName(), L"C:\\projects\\capture one.gly") << "a failed open keeps the document's path";
  EXPECT_EQ(theApp.m_pMainWnd, m_frame);
}

TEST_F(Gallery, DialogValidationAnsweredThroughTheSeam) {
  std::vector<std::wstring> boxes;
  // Answers each message box with OK and keeps its text, so no box waits for a user.
  AfxSetMessageBoxHook([&](LPCWSTR text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  AfxSetModalDialogHook([](CWnd* dlg) {
    EXPECT_STREQ(CString(dlg->GetDlgItem(IDC_NUMBER) ? L"" : L"missing"), L"");
    CString shown;
    dlg->GetDlgItemText(IDC_NUMBER, shown);
    EXPECT_STREQ(shown, L"5") << "the member reached the control";
    // "abc" fails the integer conversion, "150" converts but fails the 1 to 100 check, and "42"
    // passes and closes the dialog. The loop relies on the dialog staying open after the first
    // two.
    const wchar_t* attempts[] = {L"abc", L"150", L"42"};
    for (const wchar_t* a : attempts) {
      dlg->SetDlgItemText(IDC_NUMBER, a);
      dlg->SendMessage(WM_COMMAND, IDOK);
    }
  });
  CNumberDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nNumber, 42);
  EXPECT_EQ(dlg.m_bFlag, 1);
  // Exactly two boxes in this order, which also proves that 42 raised none.
  std::vector<std::wstring> expected = {L"Please enter an integer.", L"Please enter an integer between 1 and 100."};
  EXPECT_EQ(boxes, expected);

  boxes.clear();
  AfxSetModalDialogHook([](CWnd* d) {
    d->SetDlgItemText(IDC_NAME, L"much too long");
    d->SendMessage(WM_COMMAND, IDOK);
    // The rejected OK leaves the dialog open, so this cancel decides the result of DoModal.
    d->SendMessage(WM_COMMAND, IDCANCEL);
  });
  CNumberDlg second;
  EXPECT_EQ(second.DoModal(), IDCANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Please enter no more than 8 characters.");
}

TEST(Profile, ValuesAndRecentFilesSurviveARestart) {
  CString company;
  // The process id keeps test runs going on at the same time out of each other's keys.
  company.Format(L"TarvikTests-%lu", GetCurrentProcessId());
  theApp.SetRegistryKey(company);
  // Nothing is written yet, so the default 7 comes back. The same call after the write must return
  // 42 instead.
  EXPECT_EQ(theApp.GetProfileInt(L"Settings", L"Count", 7), 7u);
  EXPECT_TRUE(theApp.WriteProfileInt(L"Settings", L"Count", 42));
  EXPECT_TRUE(theApp.WriteProfileString(L"Settings", L"Name", L"value \u00e9"));
  EXPECT_EQ(theApp.GetProfileInt(L"Settings", L"Count", 7), 42u);
  EXPECT_STREQ(theApp.GetProfileString(L"Settings", L"Name"), L"value \u00e9");
  EXPECT_STREQ(theApp.GetProfileString(L"Settings", L"Missing", L"fallback"), L"fallback");

  theApp.LoadStdProfileSettings(4);
  // Six adds go into four slots, newest first. After d the list is d, c, b, a; e pushes out a,
  // giving e, d, c, b; the second b moves to the front instead of appearing twice, giving b, e, d,
  // c.
  const wchar_t* files[] = {L"C:\\a.gly", L"C:\\b.gly", L"C:\\c.gly", L"C:\\d.gly", L"C:\\e.gly", L"C:\\b.gly"};
  for (const wchar_t* f : files) theApp.AddToRecentFileList(f);
  theApp.SaveStdProfileSettings();
  theApp.LoadStdProfileSettings(4);  // as a new start of the program reads it
  const wchar_t* expected[] = {L"C:\\b.gly", L"C:\\e.gly", L"C:\\d.gly", L"C:\\c.gly"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ((*theApp.m_pRecentFileList)[i], expected[i]) << i;

  HKEY software;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
  // Removes the key named after this process with everything below it, so runs leave no keys
  // behind.
  RegDeleteTreeW(software, company);
  RegCloseKey(software);
  theApp.LoadStdProfileSettings(0);
}

}  // namespace
