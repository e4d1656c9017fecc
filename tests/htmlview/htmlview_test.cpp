// CHtmlView: the view's navigation events with the framework's arguments, its browser window
// filling it, a click sink connected and dropped across navigations and the view's end, and
// what the page looks like on screen.
#include <gtest/gtest.h>

#include <mshtml.h>

#include <functional>
#include <string>
#include <vector>

#include "dispatch_sink.h"
#include "html_com.h"
#include "html_dom.h"
#include "html_url.h"
#include "htmlview.h"
#include "message_pump.h"
#include "window_shot.h"

namespace {

// Polls the condition and pumps messages between checks, since the views under test report back
// through window messages and callbacks while this loop runs. It gives up after 2000 rounds and
// then checks once more, so a condition met by the very last pump still counts.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    PumpMessages(1, 10);
  }
  return done();
}

// A folder of this process's own, so that other test programs sharing the prefix never meet its pages.
std::wstring PageFolder() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // GetTempPathW ends its result with a backslash, so the folder name is appended without one.
  return std::wstring(tmp) + L"htmlview-view-" + std::to_wstring(GetCurrentProcessId());
}

// Writes the bytes exactly as given, so the encoding is the caller's business, and overwrites a
// page of the same name. The caller deletes the page when done, because TearDown can only remove
// an empty folder.
std::wstring WriteTempPage(const wchar_t* name, const std::string& html) {
  // This fails when an earlier page already made the folder, which is fine, so the result is
  // ignored.
  CreateDirectoryW(PageFolder().c_str(), nullptr);
  std::wstring path = PageFolder() + L"\\" + name;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
  CloseHandle(h);
  return path;
}

// Connects a click sink to each completed document and drops it before each navigation and at
// the end, as a view that acts on clicks does.
class CTestHtmlView : public CHtmlView {
 public:
  // Gets an entry for every navigation that is announced, including one cancelled afterwards. The
  // entries of postedSizes and flags run parallel to it.
  std::vector<CString> before;
  std::vector<CString> complete;
  std::vector<INT_PTR> postedSizes;
  std::vector<DWORD> flags;
  // One entry per completed document, 0 where no connection was made.
  std::vector<DWORD> cookies;
  std::vector<HRESULT> unadvised;
  // Works once: the next OnBeforeNavigate2 cancels its navigation and clears it.
  BOOL cancelNext = FALSE;
  CDispatchSink* sink = nullptr;
  // An owned reference to the last completed document. The cookie is only meaningful to this
  // document's connection point, so the sink must be dropped before this pointer is replaced.
  IDispatch* shown = nullptr;
  DWORD cookie = 0;

  CTestHtmlView() {
    // The sink is made for the element events, while OnDocumentComplete connects it to the
    // document events' point, so the connection relies on the document taking a sink through
    // IDispatch.
    sink = CDispatchSink::Create(DIID_HTMLElementEvents2, {{DISPID_HTMLELEMENTEVENTS2_ONCLICK, {VT_DISPATCH}, [](const VARIANT*) {}}});
  }
  // Only references are released here. The connection itself was dropped earlier, when WM_DESTROY
  // reached OnDestroyView.
  ~CTestHtmlView() override {
    if (shown) shown->Release();
    sink->Release();
  }
  // Does nothing while the cookie is 0, so a repeated call adds no second result to unadvised. It
  // looks the connection point up again from the shown document instead of keeping a pointer to it
  // between calls.
  void Unadvise() {
    if (!cookie) return;
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    if (SUCCEEDED(shown->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)))) {
      if (SUCCEEDED(cpc->FindConnectionPoint(DIID_HTMLDocumentEvents2, &cp))) {
        unadvised.push_back(cp->Unadvise(cookie));
        cp->Release();
      }
      cpc->Release();
    }
    // Cleared whatever the outcome, so the same cookie is never handed back twice.
    cookie = 0;
  }
  void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName, CByteArray& baPostedData,
                         LPCWSTR lpszHeaders, BOOL* pbCancel) override {
    // Dropped first, while shown still points at the document the cookie came from.
    Unadvise();
    before.push_back(lpszURL);
    postedSizes.push_back(baPostedData.GetSize());
    flags.push_back(nFlags);
    // Set ahead of the base call, so the base handler gets the cancelled state as well.
    if (cancelNext) *pbCancel = TRUE;
    cancelNext = FALSE;
    CHtmlView::OnBeforeNavigate2(lpszURL, nFlags, lpszTargetFrameName, baPostedData, lpszHeaders, pbCancel);
  }
  void OnDocumentComplete(LPCWSTR lpszURL) override {
    CHtmlView::OnDocumentComplete(lpszURL);
    complete.push_back(lpszURL);
    if (shown) shown->Release();
    // GetHtmlDocument hands over a reference, which is released at the next completion or in the
    // destructor.
    shown = GetHtmlDocument();
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    if (shown && SUCCEEDED(shown->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)))) {
      if (SUCCEEDED(cpc->FindConnectionPoint(DIID_HTMLDocumentEvents2, &cp))) {
        // A failed Advise leaves 0, which Unadvise takes as not connected.
        if (FAILED(cp->Advise(sink, &cookie))) cookie = 0;
        cp->Release();
      }
      cpc->Release();
    }
    cookies.push_back(cookie);
  }
  CWnd& BrowserWnd() { return m_wndBrowser; }

 protected:
  // Drops the sink before the base class handles the window's end, as the last document sees no
  // further navigation that would do it.
  void OnDestroyView() {
    Unadvise();
    CHtmlView::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestHtmlView, CHtmlView)
  AFX_MSG_ENTRY(WM_DESTROY, p->OnDestroyView())
END_MESSAGE_MAP()

class HtmlViewTest : public testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    // The host has no WS_VISIBLE, so the tests run without showing a window. It is larger than the
    // view's 640 by 400.
    host_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    view_ = new CTestHtmlView;
    ASSERT_TRUE(view_->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 400), CWnd::FromHandle(host_), AFX_IDW_PANE_FIRST));
  }
  void TearDown() override {
    // A test that ends the view itself sets view_ to null, so it is not destroyed a second time.
    if (view_) view_->DestroyWindow();  // the view deletes itself
    DestroyWindow(host_);
    PumpMessages(2);
    OleUninitialize();
    RemoveDirectoryW(PageFolder().c_str());  // once the last page is gone
  }
  void Go(const std::wstring& where) {
    // Counted before navigating, so a completion that arrives inside Navigate2 is noticed too.
    size_t n = view_->complete.size();
    view_->Navigate2(where.c_str());
    // A failed ASSERT here leaves only Go; the calling test carries on with its next line.
    ASSERT_TRUE(WaitFor([&] { return view_->complete.size() > n; })) << "no completion";
  }
  HWND host_ = nullptr;
  CTestHtmlView* view_ = nullptr;
};

TEST_F(HtmlViewTest, NavigationEventsCarryTheFrameworksArguments) {
  std::wstring path = WriteTempPage(L"view page.htm", "<title>T</title><p>x");
  Go(path);
  std::wstring url = htmlview::PathToFileUrl(path);
  ASSERT_EQ(view_->before.size(), 1u);
  EXPECT_EQ(view_->before[0], url.c_str());
  EXPECT_EQ(view_->flags[0], 0u);
  EXPECT_EQ(view_->postedSizes[0], 0);
  EXPECT_EQ(view_->complete[0], url.c_str());
  EXPECT_EQ(view_->GetLocationURL(), url.c_str());
  // The page has the title T, yet the location name is expected to be the file's name.
  EXPECT_EQ(view_->GetLocationName(), L"view page.htm");
  EXPECT_FALSE(view_->GetBusy());
  // The qualified name calls the base handler directly, past any override.
  EXPECT_EQ(view_->CHtmlView::OnShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);

  view_->GoForward();  // no entry: nothing
  view_->GoBack();
  PumpMessages(3, 10);
  EXPECT_EQ(view_->before.size(), 1u);

  // A cancelled navigation gives no signal to wait for, so a few rounds are pumped, and then the
  // completion count and the address must be those of the first page.
  view_->cancelNext = TRUE;
  view_->Navigate2(L"about:blank");
  PumpMessages(3, 10);
  EXPECT_EQ(view_->complete.size(), 1u);
  EXPECT_EQ(view_->GetLocationURL(), url.c_str());
  DeleteFileW(path.c_str());
}

TEST_F(HtmlViewTest, BrowserWindowFillsTheView) {
  CRect client, browser;
  view_->GetClientRect(&client);
  view_->BrowserWnd().GetWindowRect(&browser);
  // GetWindowRect answers in screen coordinates, so the rectangle is converted before it is
  // compared with the view's client area.
  view_->ScreenToClient(&browser);
  EXPECT_EQ(browser, client);
  // MoveWindow sends its size messages before it returns, so no pumping is needed before measuring
  // again.
  view_->MoveWindow(0, 0, 300, 200);
  view_->GetClientRect(&client);
  view_->BrowserWnd().GetWindowRect(&browser);
  view_->ScreenToClient(&browser);
  EXPECT_EQ(browser, client);
}

TEST_F(HtmlViewTest, SinkCookieOverThreeNavigationsAndTheViewsEnd) {
  std::wstring a = WriteTempPage(L"va.htm", "<p>a"), b = WriteTempPage(L"vb.htm", "<p>b");
  Go(a);
  // An extra reference kept past the view's end, so that the count returned by Release below shows
  // whether anything else still holds the document.
  IDispatch* first = view_->GetHtmlDocument();
  Go(b);
  Go(L"about:blank");
  IDispatch* last = view_->GetHtmlDocument();
  ASSERT_EQ(view_->cookies.size(), 3u);
  for (DWORD c : view_->cookies) EXPECT_NE(c, 0u);
  // Three connections but two drops so far: the first navigation had nothing to drop, and the
  // third sink goes only when the view is destroyed below.
  EXPECT_EQ(view_->unadvised, (std::vector<HRESULT>{S_OK, S_OK}));
  view_->DestroyWindow();
  // The view has deleted itself, and TearDown must not touch it.
  view_ = nullptr;
  PumpMessages(2);
  // Nobody else holds the documents: these were the last references.
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(last->Release(), 0u);
  DeleteFileW(a.c_str());
  DeleteFileW(b.c_str());
}

TEST_F(HtmlViewTest, PagePaintsItsBoxesAndScrolls) {
  std::string html =
      "<body style='margin:0' bgcolor=#ffffff><div style='background:#ff0000;height:1px;padding:20px;width:100px'></div>"
      "<table cellspacing=0 cellpadding=0><tr><td bgcolor=#0000ff width=50 height=30></td>"
      "<td style='background-color:rgb(0,128,0)' width=50 height=30></td></tr></table>"
      "<h1>Heading</h1><ul><li>one<li>two</ul><p><a href='x'>a link</a> <b>bold</b> <i>italic</i></p>";
  // Makes the page far taller than the 400 pixel view, so there is something to scroll.
  for (int i = 0; i < 100; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  std::wstring path = WriteTempPage(L"paint.htm", html);
  Go(path);
  HWND browser = view_->BrowserWnd().GetSafeHwnd();
  {
    CWindowShot shot(browser);
    // The red box is 100 + 2 * 20 = 140 wide and 1 + 2 * 20 = 41 high, so x = 150 is already
    // white. The table follows at y = 41 to 71, with its blue cell over x = 0 to 50 and its green
    // one over 50 to 100.
    EXPECT_EQ(shot.Pixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(shot.Pixel(150, 10), RGB(255, 255, 255));
    EXPECT_EQ(shot.Pixel(25, 55), RGB(0, 0, 255));
    EXPECT_EQ(shot.Pixel(75, 55), RGB(0, 128, 0));
    shot.SavePng(HTMLVIEW_SHOT_DIR, L"htmlview_page");
  }
  view_->GetBrowser()->ScrollTo(0, 20);
  {
    CWindowShot shot(browser);
    // Scrolled by 20, the blue cell seen at y = 55 is now at 35. The red box ends at 21, so y = 25
    // has turned from red to blue.
    EXPECT_EQ(shot.Pixel(25, 35), RGB(0, 0, 255));
    EXPECT_EQ(shot.Pixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(shot.Pixel(10, 25), RGB(0, 0, 255));
  }
  // The wheel and the keys scroll too.
  SendMessageW(browser, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_GT(view_->GetBrowser()->ScrollPos().y, 20);
  SendMessageW(browser, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(view_->GetBrowser()->ScrollPos().y, 0);
  SendMessageW(browser, WM_KEYDOWN, VK_END, 0);
  EXPECT_GT(view_->GetBrowser()->ScrollPos().y, 1000);
  DeleteFileW(path.c_str());
}

TEST_F(HtmlViewTest, PictureThatFailedShowsItsAlternativeText) {
  std::wstring path = WriteTempPage(L"alt.htm", "<body style='margin:0'><img src='gone.gif' alt='MISSING PICTURE' width=200 height=40>"
                                                "<br><img src='gone.gif' width=200 height=40>");
  Go(path);
  CWindowShot shot(view_->BrowserWnd().GetSafeHwnd());
  // Counts the pure black pixels inside a 200 by 40 picture, keeping 4 pixels away from its edges
  // so that a frame drawn there is not taken for text.
  auto inked = [&](int top) {
    int n = 0;
    for (int y = top + 4; y < top + 36; ++y)
      for (int x = 4; x < 196; ++x) n += shot.Pixel(x, y) == RGB(0, 0, 0);
    return n;
  };
  EXPECT_GT(inked(0), 20);
  // The second picture has no alternative text. It starts no higher than y = 40, and top = 44
  // scans rows 48 to 79.
  EXPECT_EQ(inked(44), 0);
  DeleteFileW(path.c_str());
}

// A picture of a report-like page for a person to look at: headings, a bordered table, a
// floated icon beside links, nested lists, CJK text wrapping.
TEST_F(HtmlViewTest, ReportLikePageShot) {
  std::string html =
      "<html><head><title>Report</title><style>body { font-family: Tahoma; font-size: 9pt }"
      "h2 { color: #336699; border-bottom: 2px solid #336699; margin-bottom: 4px }"
      "table.grid { border-collapse: collapse } .grid td, .grid th { border: 1px solid #999999; padding: 2px 6px }"
      ".grid th { background: #dde6f0 } tr.odd td { background-color: #f4f4f4 } .num { text-align: right }"
      "</style></head><body><h2>Summary</h2><p>Process <b>notepad.exe</b> (PID 1234) was watched for <i>12 seconds</i>.</p>"
      "<p><img border=0 src='missing.gif' align=left width=16 height=16><a href='C:\\r\\report.htm'>report one</a></p>"
      "<p><img border=0 src='missing.gif' align=left width=16 height=16><a href='C:\\r\\report2.htm'>report two</a></p>"
      "<table class=grid width='90%'><tr><th>Time</th><th>Operation</th><th>Path</th><th>Result</th></tr>"
      "<tr><td class=num>12:00:01</td><td>CreateFile</td><td>C:\\Windows\\win.ini</td><td nowrap>SUCCESS</td></tr>"
      "<tr class=odd><td class=num>12:00:02</td><td>RegOpenKey</td><td>HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"
      "\\Explorer\\Shell Folders</td><td>NAME NOT FOUND</td></tr></table>"
      "<h2>Modules</h2><ul><li>kernel32.dll<ul><li>ntdll.dll<ul><li>deep</ul></ul><li>user32.dll</ul>"
      "<ol><li>first<li>second</ol><div style='width:200px; border:1px solid red; padding:4px'>"
      "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\xad\x97\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\xad\x97"
      "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\xad\x97\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\xad\x97</div>"
      "<hr><p align=center>&copy; footer</p></body></html>";
  // The page declares no charset, so the byte order mark is what tells that the Chinese text is
  // UTF-8.
  std::wstring path = WriteTempPage(L"report shot.htm", "\xEF\xBB\xBF" + html);
  Go(path);
  CWindowShot shot(view_->BrowserWnd().GetSafeHwnd());
  // Only the saving is checked; how the page looks is left to the person viewing it.
  EXPECT_FALSE(shot.SavePng(HTMLVIEW_SHOT_DIR, L"htmlview_report").empty());
  DeleteFileW(path.c_str());
}

TEST(ByteArray, GrowsInsertsAndRemoves) {
  CByteArray a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetData(), nullptr);
  a.Add(1);
  a.Add(2);
  // Writing past the end fills the gap with zeros: 1 2 becomes 1 2 0 0 5.
  a.SetAtGrow(4, 5);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[3], 0);
  // This gives 9 9 1 2 0 0 5, and removing two from index 3 leaves 9 9 1 0 5.
  a.InsertAt(0, 9, 2);
  a.RemoveAt(3, 2);
  CByteArray b;
  b.Copy(a);
  // Append returns the index of the first added element, which is the old size.
  EXPECT_EQ(b.Append(a), 5);
  const BYTE expected[] = {9, 9, 1, 0, 5, 9, 9, 1, 0, 5};
  ASSERT_EQ(b.GetSize(), 10);
  EXPECT_EQ(memcmp(b.GetData(), expected, sizeof expected), 0);
  // A count reaching past the end is cut to what is there, so the last two of ten go.
  b.RemoveAt(8, 100);
  EXPECT_EQ(b.GetSize(), 8);
  b.RemoveAll();
  EXPECT_EQ(b.GetUpperBound(), -1);
}

}  // namespace
