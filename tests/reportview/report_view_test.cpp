// The Report page in real windows: the default page with its click sink, links acted on by the
// page (report creation, the external browser for web pages only, navigation otherwise), clicks
// in the page, the context menu through the popup seam, and Save and Upload.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis_report_view.h"
#include "export_success_dialog.h"
#include "ftp_upload.h"
#include "html_dom.h"
#include "message_pump.h"
#include "resource.h"
#include "module_util.h"

namespace {

// Pumps messages until the condition holds, since the page loads through this thread's own
// messages. The limit is 2000 rounds with 10 ms of sleep each, so about 20 seconds plus the time
// spent in handlers. The condition is tested before the first round and once more after the last.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    PumpMessages(1, 10);
  }
  return done();
}

// A missing file and an empty one both give an empty string; use Exists where the difference
// matters.
std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
  CloseHandle(h);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The same name gives the same folder throughout the process, and the path ends in a backslash so
// that file names can be appended.
std::wstring TempFolder(const wchar_t* name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring folder = std::wstring(tmp) + L"reportview-" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Searches depth first, so the first match in document order wins. The comparison is
// case-sensitive, and a link without an href is passed over. Null when nothing matches.
htmlview::Node* FindLink(htmlview::Node* n, const wchar_t* hrefPart) {
  if (n->IsElement(L"a"))
    if (const std::wstring* href = n->Attr(L"href"); href && href->find(hrefPart) != std::wstring::npos) return n;
  for (auto& c : n->children)
    if (htmlview::Node* f = FindLink(c.get(), hrefPart)) return f;
  return nullptr;
}

htmlview::Node* FirstElement(htmlview::Node* n, const wchar_t* tag) {
  if (n->IsElement(tag)) return n;
  for (auto& c : n->children)
    if (htmlview::Node* f = FirstElement(c.get(), tag)) return f;
  return nullptr;
}

struct ShellRequest {
  std::wstring verb;  // "(null)" for the default verb
  std::wstring file;
};

struct MenuItem {
  UINT id;
  bool enabled;
  std::wstring text;
};

// Runs a real view in a real host window. The four hooks stand in for the user and the shell: they
// record each request and answer at once, so no test stops at a dialog, box or menu. A test sets
// filePath_ or popupChoice_ beforehand to choose the answer and reads the recorded members
// afterwards.
class ReportViewTest : public testing::Test {
 protected:
  // The order matters: the cover must be on disk and the hooks in place before OnInitialUpdate,
  // because the view loads its default page from there.
  void SetUp() override {
    OleInitialize(nullptr);
    // The cover page where the program keeps it, with the site's address filled in as the site does.
    CreateDirectoryW(GetModuleDirectory(nullptr) + L"data", nullptr);
    std::string cover = ReadBytes(TARVIK_SITE_DIR L"/TempReportCover.htm");
    ASSERT_FALSE(cover.empty());
    // Each search starts again at the front, which ends because the replacement does not itself
    // contain "{site}". The 6 is the length of that placeholder.
    for (size_t at; (at = cover.find("{site}")) != std::string::npos;) cover.replace(at, 6, "http://h");
    WriteBytes(std::wstring(CAnalysisReportView::GetCoverPagePath()), cover);

    AfxSetShellRequestHook([this](LPCWSTR verb, LPCWSTR file, LPCWSTR) -> BOOL {
      shell_.push_back({verb ? verb : L"(null)", file ? file : L""});
      return TRUE;  // nothing is opened
    });
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT type) {
      boxes_.push_back(text ? text : L"");
      boxTypes_.push_back(type);
      return IDOK;
    });
    // The plain CDialog branch must stay last, because a file dialog is a CDialog too and would be
    // cancelled there.
    AfxSetModalDialogHook([this](CWnd* pDialog) {
      if (auto* pFile = DYNAMIC_DOWNCAST(CFileDialog, pDialog)) {
        // Taken before the buffer is overwritten below, so this is the name the view suggested.
        fileDialogName_ = pFile->m_ofn.lpstrFile;
        if (filePath_.empty()) {
          pFile->EndDialog(IDCANCEL);
          return;
        }
        // Copies at most nMaxFile characters including the terminator, so a long test path cannot
        // run past the dialog's buffer.
        lstrcpynW(pFile->m_ofn.lpstrFile, filePath_.c_str(), static_cast<int>(pFile->m_ofn.nMaxFile));
        pFile->EndDialog(IDOK);
      } else if (auto* pDone = DYNAMIC_DOWNCAST(CExportSuccessfullyDlg, pDialog)) {
        donePath_ = pDone->m_strFilePath.GetString();
        pDone->m_nChoice = CExportSuccessfullyDlg::kChoiceOpenFile;
        pDone->EndDialog(IDOK);
      } else if (auto* pOther = DYNAMIC_DOWNCAST(CDialog, pDialog)) {
        pOther->EndDialog(IDCANCEL);
      }
    });
    AfxSetPopupMenuHook([this](HMENU hPopup, HWND) -> UINT {
      menu_.clear();
      // Items are read by position, since separators share the id 0 and could not be told apart by
      // command.
      for (int i = 0; i < GetMenuItemCount(hPopup); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(hPopup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        UINT state = GetMenuState(hPopup, static_cast<UINT>(i), MF_BYPOSITION);
        menu_.push_back({GetMenuItemID(hPopup, i), !(state & (MF_GRAYED | MF_DISABLED)), text});
      }
      // The choice serves one menu and falls back to 0, so a later menu in the same test counts as
      // dismissed without a command.
      return std::exchange(popupChoice_, 0u);
    });

    host_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    view_ = new CAnalysisReportView;
    ASSERT_TRUE(view_->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 400), CWnd::FromHandle(host_),
                              AFX_IDW_PANE_FIRST));
    view_->OnInitialUpdate();
    ASSERT_TRUE(WaitLoaded()) << "the default page did not load";
  }
  // The windows go first and the hooks last, so that a request made while closing is still caught.
  // The hooks hold this fixture's address and must be cleared before it ends. A test that destroys
  // the view itself sets view_ to null.
  void TearDown() override {
    if (view_) view_->DestroyWindow();  // the view deletes itself
    DestroyWindow(host_);
    PumpMessages(2);
    AfxSetShellRequestHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    AfxSetModalDialogHook(nullptr);
    AfxSetPopupMenuHook(nullptr);
    OleUninitialize();
  }
  // The browser being idle is not enough: the cookie shows that the click sink is connected to the
  // new document as well, and without it a click would not reach the view.
  bool WaitLoaded() {
    return WaitFor([&] { return !view_->GetBusy() && view_->GetConnectionCookie() != 0; });
  }
  // A failed assertion here leaves Go alone; the calling test carries on with the failure
  // recorded.
  void Go(const std::wstring& where) {
    view_->Navigate2(where.c_str());
    ASSERT_TRUE(WaitLoaded()) << "no completion";
  }
  // Clicks the middle of the node's box, so a box from 10 to 26 is hit at 18. The box is in
  // document coordinates and has to be converted, or a scrolled page would be hit in the wrong
  // place. The node must not be null, and the page must have been laid out.
  void Click(htmlview::Node* n) {
    htmlview::Browser* b = view_->GetBrowser();
    POINT pt = b->DocToClient({(n->box.left + n->box.right) / 2, (n->box.top + n->box.bottom) / 2});
    SendMessageW(b->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(b->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    PumpMessages(3);
  }
  // All pages share one folder, so a name used again replaces the earlier page, and relative links
  // between pages resolve.
  std::wstring WritePage(const wchar_t* name, const std::string& html) {
    std::wstring path = TempFolder(L"pages") + name;
    WriteBytes(path, html);
    return path;
  }

  HWND host_ = nullptr;
  CAnalysisReportView* view_ = nullptr;
  std::vector<ShellRequest> shell_;
  std::vector<std::wstring> boxes_;
  std::vector<UINT> boxTypes_;
  std::vector<MenuItem> menu_;
  std::wstring filePath_, fileDialogName_, donePath_;
  UINT popupChoice_ = 0;  // the command the next popup menu answers
};

// An extended application object with the page's menu registered, for the length of a test.
class ScopedMenuApp {
 public:
  // The old pointers are saved in the initialiser list, before the new application is constructed,
  // because a CWinApp constructor enters itself in the module state.
  ScopedMenuApp() : m_previous(AfxGetModuleState()->m_pCurrentWinApp), m_name(AfxGetModuleState()->m_lpszCurrentAppName) {
    m_app = new CWinAppEx;
    m_app->InitContextMenuManager();
    m_app->GetContextMenuManager()->AddMenu(L"Reports Menu", IDR_REPORTS_MENU);
  }
  // Restores the pointers after the delete, so that whatever the application's destructor does to
  // the module state does not last.
  ~ScopedMenuApp() {
    delete m_app;
    AfxGetModuleState()->m_pCurrentWinApp = m_previous;
    AfxGetModuleState()->m_lpszCurrentAppName = m_name;
  }
  CWinAppEx* m_app;

 private:
  CWinApp* m_previous;
  LPCWSTR m_name;
};

// The marker must survive in the built page, and the links are looked up in the parsed document
// rather than in the file's bytes.
TEST_F(ReportViewTest, ShowsTheDefaultPageBuiltFromTheCover) {
  EXPECT_STREQ(L"TarvikDefaultReport.htm", view_->GetLocationName());
  const std::string page = ReadBytes(std::wstring(CAnalysisReportView::GetDefaultReportPath()));
  EXPECT_NE(std::string::npos, page.find("<!--Last ten reports-->"));
  ASSERT_NE(nullptr, FindLink(view_->GetBrowser()->Root(), L"OnCreateReportsButton"));
  EXPECT_NE(nullptr, FindLink(view_->GetBrowser()->Root(), L"tarvik.htm"));
}

// The third step returns to a page already shown, which must get a connection like a new one.
// Disconnecting twice gives S_OK and then S_FALSE, the second call having nothing to drop. The
// sink is then connected again so that the view is destroyed with a live connection.
TEST_F(ReportViewTest, SinkIsConnectedToEachNewDocumentAndDroppedAtTheEnd) {
  const std::wstring a = WritePage(L"a.htm", "<p>a</p>"), b = WritePage(L"b.htm", "<p>b</p>");
  for (const std::wstring& page : {a, b, a}) {
    SCOPED_TRACE(std::string(page.begin(), page.end()));
    Go(page);
    EXPECT_NE(0u, view_->GetConnectionCookie());
  }
  EXPECT_EQ(S_OK, view_->UnadviseDocumentEvents());
  EXPECT_EQ(0u, view_->GetConnectionCookie());
  EXPECT_EQ(S_FALSE, view_->UnadviseDocumentEvents());
  view_->AdviseDocumentEvents();
  EXPECT_NE(0u, view_->GetConnectionCookie());
  view_->DestroyWindow();
  // The view has deleted itself; null keeps TearDown from using the old pointer.
  view_ = nullptr;
  PumpMessages(2);
}

TEST_F(ReportViewTest, LinksCreateReportsOpenWebPagesOrNavigate) {
  CWnd main;
  main.Attach(host_);
  AfxGetModuleState()->m_pCurrentWinApp = nullptr;  // no application: no main window either
  // Web addresses go to the shell in lower case, query included: "?a=B" arrives as "?a=b". Local
  // and network paths stay in the view even when they contain "tarvik.htm", so "tarvik.htm.exe" on
  // a share is navigated to and never handed to the shell. The report link does nothing visible
  // here, as there is no application to ask for a main window.
  const struct {
    const wchar_t* url;
    const wchar_t* shellFile;  // null: no shell request
    const wchar_t* box;        // null: no message box
    const wchar_t* location;   // part of the new location; null: stays
  } cases[] = {
      {L"x/OnCreateReportsButton", nullptr, nullptr, nullptr},
      {L"HTTP://H/TARVIK.HTM", L"http://h/tarvik.htm", nullptr, nullptr},
      {L"https://H/Tarvik.htm?a=B", L"https://h/tarvik.htm?a=b", nullptr, nullptr},
      {L"C:\\r\\tarvik.htm", nullptr, nullptr, L"c:/r/tarvik.htm"},
      {L"file://h/s/tarvik.htm.exe", nullptr, nullptr, L"file://h/s/tarvik.htm.exe"},
      {L"\\\\host\\s\\tarvik.htm.exe", nullptr, nullptr, L"file://host/s/tarvik.htm.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.url).size());
    shell_.clear();
    boxes_.clear();
    const CString before = view_->GetLocationURL();
    view_->OnLinkClicked(c.url);
    if (c.location) {
      ASSERT_TRUE(WaitFor([&] { return view_->GetLocationURL().Find(c.location) >= 0 && !view_->GetBusy(); }))
          << static_cast<LPCWSTR>(view_->GetLocationURL());
    } else {
      // Nothing signals that a navigation did not happen, so a few rounds of messages give a wrong
      // one the chance to show.
      PumpMessages(3);
      EXPECT_STREQ(before, view_->GetLocationURL());
    }
    if (c.shellFile) {
      ASSERT_EQ(1u, shell_.size());
      EXPECT_EQ(L"(null)", shell_[0].verb);
      EXPECT_EQ(c.shellFile, shell_[0].file);
    } else {
      EXPECT_TRUE(shell_.empty());
    }
    EXPECT_TRUE(boxes_.empty());
  }
  // TearDown still has to destroy host_, so the handle is taken back before main goes out of scope
  // and its destructor finds a window to destroy.
  main.Detach();
}

// With an application and a main window, but no process selected, the same link that was silent
// above must put up this message.
TEST_F(ReportViewTest, CreateReportLinkWithoutASelectedProcessAsksForOne) {
  CWnd main;
  main.Attach(host_);
  ScopedMenuApp app;
  app.m_app->m_pMainWnd = &main;
  view_->OnLinkClicked(L"x/OnCreateReportsButton");
  // Cleared while main still exists, so that the application is not left with a pointer to a
  // detached window.
  app.m_app->m_pMainWnd = nullptr;
  main.Detach();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(L"Please select a process in the left pane!", boxes_[0]);
}

TEST_F(ReportViewTest, ClicksInsideLinksGoToThePageNotTheBrowser) {
  // The image file does not exist; its width and height give it a 16 by 16 box that can still be
  // clicked.
  const std::wstring page = WritePage(
      L"links.htm", "<p><a href=\"HTTP://H/TARVIK.HTM\"><img src=\"none.gif\" width=\"16\" height=\"16\"></a></p>"
                    "<p><a href=\"other.htm\">other</a></p><p id=plain>plain text</p>");
  Go(page);
  // The nodes stay usable after the first click because that one loads no new document; the second
  // click does, and root is not used after it.
  htmlview::Node* root = view_->GetBrowser()->Root();
  // The click lands on the image, not on the link element, so the link has to be found among the
  // ancestors of the clicked node.
  Click(FirstElement(root, L"img"));
  ASSERT_EQ(1u, shell_.size());
  EXPECT_EQ(L"http://h/tarvik.htm", shell_[0].file);
  EXPECT_EQ(CString(L"links.htm"), view_->GetLocationName());

  // A relative link is navigated by the page, resolved and lower-cased.
  Click(FindLink(root, L"other.htm"));
  ASSERT_TRUE(WaitFor([&] { return view_->GetLocationName() == L"other.htm" && !view_->GetBusy(); }));
  EXPECT_EQ(1u, shell_.size());
}

TEST_F(ReportViewTest, ContextMenuThroughTheManagerWithUploadOffOnTheDefaultPage) {
  POINT pt = {10, 10};
  // Without a context menu manager the view answers S_FALSE and shows no menu.
  EXPECT_EQ(S_FALSE, view_->OnShowContextMenu(0, &pt, nullptr, nullptr));  // no manager
  EXPECT_TRUE(menu_.empty());

  ScopedMenuApp app;
  ASSERT_EQ(S_OK, view_->OnShowContextMenu(0, &pt, nullptr, nullptr));
  // Entries with id 0 and no text are the separators, which count as items here. Upload comes
  // last, so menu_.back() below refers to it.
  const std::vector<std::pair<UINT, std::wstring>> expected = {
      {ID_GO_REPORT_COVER, L"Go Report Cover"}, {ID_REPORT_BACK, L"Back"}, {ID_REPORT_FORWARD, L"Forward"},
      {0, L""}, {ID_CREATE_REPORTS_BUTTON, L"Create Report"}, {0, L""}, {ID_OPEN_REPORT, L"Open Report..."},
      {ID_SAVE_REPORT, L"Save Report..."}, {ID_UPLOAD_REPORT_FTP, L"Upload the Report to FTP Server"}};
  ASSERT_EQ(expected.size(), menu_.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].first, menu_[i].id) << i;
    EXPECT_EQ(expected[i].second, menu_[i].text) << i;
  }
  EXPECT_FALSE(menu_.back().enabled);

  Go(WritePage(L"report.htm", "<p>report</p>"));
  ASSERT_EQ(S_OK, view_->OnShowContextMenu(0, &pt, nullptr, nullptr));
  ASSERT_EQ(expected.size(), menu_.size());
  EXPECT_TRUE(menu_.back().enabled);

  // The chosen command reaches the page: Go Report Cover shows the default page again.
  popupChoice_ = ID_GO_REPORT_COVER;
  // The hook hands the chosen id back once, and the view has to carry it out as if the user had
  // picked it.
  ASSERT_EQ(S_OK, view_->OnShowContextMenu(0, &pt, nullptr, nullptr));
  ASSERT_TRUE(WaitFor([&] { return view_->GetLocationName() == L"TarvikDefaultReport.htm" && !view_->GetBusy(); }));
}

TEST_F(ReportViewTest, HistoryEntriesOfTheDefaultPageOpenTheirReports) {
  const std::wstring folder = TempFolder(L"history");
  WriteBytes(folder + L"First.htm", "<p>first</p>");
  WriteBytes(folder + L"Second.htm", "<p>second</p>");
  CLastReportList history = {new CLastReportInfo(L"first.exe", (folder + L"First.htm").c_str()),
                             new CLastReportInfo(L"second.exe", (folder + L"Second.htm").c_str())};
  // Built under the default page's own name but in this test's folder, so the program's real
  // default page is left alone.
  const std::wstring page = folder + L"TarvikDefaultReport.htm";
  ASSERT_TRUE(BuildDefaultReportFile(CAnalysisReportView::GetCoverPagePath(), page.c_str(), history,
                                     L"images/RecentRpt.gif\""));
  // The page holds the paths as text, so the entries are no longer needed once it is written.
  for (CLastReportInfo* p : history) delete p;
  Go(page);
  htmlview::Node* link = FindLink(view_->GetBrowser()->Root(), L"Second.htm");
  ASSERT_NE(nullptr, link);
  Click(link);
  // The href keeps the capital S, but the link is followed in lower case, hence "second.htm". The
  // paragraph found afterwards shows that the file was really loaded under that spelling.
  ASSERT_TRUE(WaitFor([&] { return view_->GetLocationName() == L"second.htm" && !view_->GetBusy(); }))
      << static_cast<LPCWSTR>(view_->GetLocationURL());
  EXPECT_NE(nullptr, FirstElement(view_->GetBrowser()->Root(), L"p"));
  EXPECT_TRUE(shell_.empty());
}

// Back on the first page must leave the address as it is. The later waits also ask for a cookie,
// since moving through the history brings a new document that needs its own connection.
TEST_F(ReportViewTest, BackWithoutHistoryStaysAndBackForwardMoveBetweenPages) {
  const CString cover = view_->GetLocationURL();
  view_->SendMessage(WM_COMMAND, ID_REPORT_BACK);
  PumpMessages(3);
  EXPECT_STREQ(cover, view_->GetLocationURL());
  Go(WritePage(L"next.htm", "<p>next</p>"));
  view_->SendMessage(WM_COMMAND, ID_REPORT_BACK);
  ASSERT_TRUE(WaitFor([&] { return view_->GetLocationURL() == cover && view_->GetConnectionCookie() != 0; }));
  view_->SendMessage(WM_COMMAND, ID_REPORT_FORWARD);
  ASSERT_TRUE(WaitFor([&] { return view_->GetLocationName() == L"next.htm" && view_->GetConnectionCookie() != 0; }));
}

TEST_F(ReportViewTest, SaveCopiesTheReportWithItsImagesAndOffersToOpenIt) {
  // The blanks in the folder and the blank and # in the file name are special in a URL, so Save
  // has to turn the address back into the true file name before it can copy anything.
  const std::wstring source = TempFolder(L"source a b");
  CreateDirectoryW((source + L"image").c_str(), nullptr);
  const wchar_t* images[] = {L"tarvik.gif", L"Info.gif", L"Notice.gif", L"Warning.gif", L"critical.gif"};
  for (const wchar_t* name : images) WriteBytes(source + L"image\\" + name, "GIF89a");
  WriteBytes(source + L"r #1.htm", "<p>the report</p>");
  Go(source + L"r #1.htm");

  const std::wstring target = TempFolder(L"target");
  // A non-empty path makes the dialog hook accept the file dialog with this target instead of
  // cancelling it.
  filePath_ = target + L"saved.htm";
  view_->SendMessage(WM_COMMAND, ID_SAVE_REPORT);
  EXPECT_EQ(L"r #1.htm", fileDialogName_);
  EXPECT_EQ("<p>the report</p>", ReadBytes(target + L"saved.htm"));
  for (const wchar_t* name : images) EXPECT_TRUE(Exists(target + L"image\\" + name)) << name;
  // The success dialog is told the saved path, and the hook's choice to open the file leads to the
  // single "open" request checked next.
  EXPECT_EQ(filePath_, donePath_);
  ASSERT_EQ(1u, shell_.size());
  EXPECT_EQ(L"open", shell_[0].verb);
  EXPECT_EQ(filePath_, shell_[0].file);
  EXPECT_TRUE(boxes_.empty());

  // A blank page has no file behind it, so saving ends in the warning even though a target is
  // still set.
  Go(L"about:blank");
  view_->SendMessage(WM_COMMAND, ID_SAVE_REPORT);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(L"Failed to save the file!", boxes_[0]);
  // The type also carries button bits; the mask leaves the icon for the comparison.
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxTypes_[0] & MB_ICONMASK);
}

// A main window that holds an upload account, as the program's frame does.
class CUploadMainWnd : public CWnd, public CFtpUploadHost {
 public:
  CProjectSettings settings;
  CProjectSettings& GetUploadSettings() override { return settings; }
  // Does nothing, so the upload tests never wait for an account to be typed in.
  void AskForUploadAccount() override {}
};

// The loopback FTP server of the framework's tests, seen by the test on drive Z:.
class LoopbackFtp {
 public:
  // Starts the server script and waits for its ports file, at most 400 times 50 ms, or 20 seconds.
  // The file holds two numbers, of which the second is the FTP port. If the start fails or no file
  // appears, m_port stays 0, which the test checks before it goes on.
  LoopbackFtp() {
    char dir[128];
    snprintf(dir, sizeof dir, "/tmp/reportview-ftp-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    m_dir = dir;
    CreateDirectoryW(Win(m_dir).c_str(), nullptr);
    std::wstring cmd = L"/usr/bin/python3 " + std::wstring(LOOPBACK_SERVERS_DIR_W) + L"/loopback_servers.py " +
          std::wstring(m_dir.begin(), m_dir.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    // The handles are not needed: the destructor speaks to the server through a file, not through
    // its process handle.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const std::wstring ports = Win(m_dir + "/ports");
    for (int i = 0; i < 400 && !Exists(ports); ++i) Sleep(50);
    std::string text = ReadBytes(ports);
    unsigned http = 0;
    sscanf(text.c_str(), "%u %u", &http, &m_port);
  }
  ~LoopbackFtp() { WriteBytes(Win(m_dir + "/stop"), ""); }
  // Turns "/tmp/x" into "Z:\tmp\x", the name under which Wine shows the Unix file system. Bytes
  // are widened one by one, so the path has to be ASCII.
  static std::wstring Win(const std::string& unixPath) {
    std::wstring p(unixPath.begin(), unixPath.end());
    for (wchar_t& c : p)
      if (c == L'/') c = L'\\';
    return L"Z:" + p;
  }
  std::wstring Remote(const wchar_t* name) const { return Win(m_dir + "/ftp/") + name; }
  std::string m_dir;
  unsigned m_port = 0;
};

// The blank in the name must reach the server as a blank, not in its URL form. The bytes are read
// back from the server's own folder, so the success message alone does not pass the test.
TEST_F(ReportViewTest, UploadSendsTheShownReportUnderItsName) {
  LoopbackFtp ftp;
  ASSERT_NE(0u, ftp.m_port) << "the loopback servers did not start";
  Go(WritePage(L"up load.htm", "<p>the uploaded report</p>"));
  ScopedMenuApp app;
  CUploadMainWnd main;
  main.Attach(host_);
  app.m_app->m_pMainWnd = &main;
  main.settings.m_strFtpServer.Format(L"127.0.0.1:%u", ftp.m_port);
  main.settings.m_strFtpAccount = L"tarvik";
  main.settings.m_strFtpPassword = L"secret";
  view_->SendMessage(WM_COMMAND, ID_UPLOAD_REPORT_FTP);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(L"The report uploaded  successfully!", boxes_[0]);
  EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), boxTypes_[0] & MB_ICONMASK);
  EXPECT_EQ("<p>the uploaded report</p>", ReadBytes(ftp.Remote(L"up load.htm")));

  boxes_.clear();
  main.settings.m_strFtpPassword = L"wrong";
  view_->SendMessage(WM_COMMAND, ID_UPLOAD_REPORT_FTP);
  ASSERT_FALSE(boxes_.empty());
  // Looks at the last box, since a refused login may bring up others before it.
  EXPECT_EQ(L"Fail to upload the report!", boxes_.back());
  app.m_app->m_pMainWnd = nullptr;
  main.Detach();
}

// There is no main window offering CFtpUploadHost, so no account can be had. The failure is shown
// with the information icon, as success is.
TEST_F(ReportViewTest, UploadWithoutTheProgramsFrameFails) {
  Go(WritePage(L"up.htm", "<p>up</p>"));
  view_->SendMessage(WM_COMMAND, ID_UPLOAD_REPORT_FTP);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(L"Fail to upload the report!", boxes_[0]);
  EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), boxTypes_[0] & MB_ICONMASK);
}

}  // namespace
