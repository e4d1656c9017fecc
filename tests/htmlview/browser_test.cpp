// The browser window: addresses, navigation and its events, history, error pages, clicks
// through the document's connection point, and pages and pictures over loopback http.
#include <gtest/gtest.h>

#include <mshtml.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dispatch_sink.h"
#include "html_browser.h"
#include "html_com.h"
#include "html_dom.h"
#include "html_layout.h"
#include "html_loader.h"
#include "html_url.h"
#include "message_pump.h"
#include "window_shot.h"

using namespace htmlview;

namespace {

// --- Addresses ------------------------------------------------------------------------------

TEST(HtmlUrl, PathsBecomeFileUrlsAndComeBack) {
  // Each pair is checked in both directions: the path must give the address, and the address must
  // give the path back.
  struct Case {
    const wchar_t* path;
    const wchar_t* url;
  };
  // A percent sign in a name has to become %25, or decoding would read it as the start of an
  // escape. Likewise # would begin a fragment. Letters outside ASCII stay as they are, and a
  // share's server name takes the place of the host.
  const Case kCases[] = {
      {L"C:\\a b\\c.htm", L"file:///C:/a%20b/c.htm"},
      {L"C:\\100%\\x#1.htm", L"file:///C:/100%25/x%231.htm"},
      {L"C:\\caf\u00E9\\r\u00E9sum\u00E9.htm", L"file:///C:/caf\u00E9/r\u00E9sum\u00E9.htm"},
      {L"C:\\a/b\\c.htm", L"file:///C:/a/b/c.htm"},
      {L"\\\\srv\\share\\x y.htm", L"file://srv/share/x%20y.htm"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    std::wstring url = PathToFileUrl(c.path);
    EXPECT_EQ(url, c.url);
    std::wstring back = FileUrlToPath(url);
    // An address has one kind of separator, so a forward slash in the original path comes back as
    // a backslash. "C:\a/b\c.htm" returns as "C:\a\b\c.htm".
    std::wstring expected = c.path;
    for (wchar_t& ch : expected)
      if (ch == L'/') ch = L'\\';
    EXPECT_EQ(back, expected);
    // What a caller gets by dropping "file:///" and decoding the escapes.
    if (c.path[0] != L'\\') {
      std::wstring decoded = PercentDecode(url.substr(8));
      for (wchar_t& ch : decoded)
        if (ch == L'/') ch = L'\\';
      EXPECT_EQ(decoded, expected);
    }
  }
}

TEST(HtmlUrl, ReferencesResolveAgainstThePage) {
  struct Case {
    const wchar_t* base;
    const wchar_t* ref;
    const wchar_t* url;
  };
  // Rules worth noting: steps up stop at the drive, so three of them from C:/r/ still end in C:/.
  // A path reference drops the page's query while "#f" keeps it. An address that is already
  // complete keeps its letter case, and a host without a path gains a slash before the file name.
  const Case kCases[] = {
      {L"file:///C:/r/a.htm", L"img/x.gif", L"file:///C:/r/img/x.gif"},
      {L"file:///C:/r/s/a.htm", L"../b c.htm", L"file:///C:/r/b%20c.htm"},
      {L"file:///C:/r/a.htm", L"..\\..\\..\\b.htm", L"file:///C:/b.htm"},
      {L"file:///C:/r/a.htm", L"C:\\r\\tarvik.htm", L"file:///C:/r/tarvik.htm"},
      {L"file:///C:/r/a.htm", L"\\\\h\\s\\tarvik.htm.exe", L"file://h/s/tarvik.htm.exe"},
      {L"file:///C:/r/a.htm", L"HTTP://H/TARVIK.HTM", L"HTTP://H/TARVIK.HTM"},
      {L"http://h/d/p.htm?q=1", L"/y.htm", L"http://h/y.htm"},
      {L"http://h/d/p.htm?q=1", L"z.htm", L"http://h/d/z.htm"},
      {L"http://h/d/p.htm?q=1", L"#f", L"http://h/d/p.htm?q=1#f"},
      {L"http://h/d/p.htm", L"//o/p.htm", L"http://o/p.htm"},
      {L"http://h:8080", L"x.htm", L"http://h:8080/x.htm"},
      {L"about:blank", L"javascript:go()", L"javascript:go()"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.ref)));
    EXPECT_EQ(ResolveUrl(c.base, c.ref), c.url);
  }
  // The query and the fragment are cut off and the escapes decoded, which leaves a name fit to
  // show.
  EXPECT_EQ(LastSegment(L"http://h/d/last%20one.htm?x#y"), L"last one.htm");
  // A drive letter looks like a scheme with a colon but must not count as one. Real schemes are
  // returned in lower case.
  EXPECT_EQ(SchemeOf(L"C:\\x"), L"");
  EXPECT_EQ(SchemeOf(L"HTTPS://x"), L"https");
}

TEST(HtmlUrl, OddAddressesAreTakenWithoutTrouble) {
  const wchar_t* kPieces[] = {L"", L"#", L"?", L"..", L".", L"/", L"\\", L"//", L"file:", L"http:", L"C:", L"%",
                              L"%zz", L"%e9", L"%C3%A9", L"a b", L"x.htm", L"\u00E9", L":", L"about:blank", L"\\\\"};
  const size_t n = sizeof kPieces / sizeof kPieces[0];
  // The 21 pieces make 441 pairs, and the third piece is picked from the two indexes, so the
  // number of texts does not grow to 9261. Most calls only have to return; the one checked result
  // is that NormalizeUrl never gives back an empty address.
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      std::wstring text = std::wstring(kPieces[a]) + kPieces[b] + kPieces[(a + b) % n];
      ResolveUrl(L"file:///C:/r/a.htm", text);
      ResolveUrl(L"http://h", text);
      ResolveUrl(text, kPieces[b]);
      FileUrlToPath(text);
      PercentDecode(text);
      LastSegment(text);
      EXPECT_FALSE(NormalizeUrl(text).empty());
    }
  }
  EXPECT_EQ(PercentDecode(L"%C3%A9%e9%"), L"\u00E9\u00E9%");  // not UTF-8: the byte's own character
}

// --- The window -----------------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& done) {
  // Messages are pumped between the checks so that work waiting on this thread can go on. The last
  // check after the loop counts a change made by the final pump.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    PumpMessages(1, 10);
  }
  return done();
}

std::wstring TempFolder() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // The process id and tick count keep runs apart. The space in the name is useful too: every page
  // in this folder needs an escape in its address.
  std::wstring dir = std::wstring(tmp) + L"htmlview " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      // Following these two entries would recurse without end and climb into the parent folder.
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &fd));
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    // The contents go first because RemoveDirectoryW takes only empty folders.
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS replaces an existing file, so a test may write the same page name again.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // The leading :: picks the system function over this helper of the same name. With no bytes the
  // file is still created, empty, which is all the marker files of the loopback tests need.
  if (!bytes.empty()) ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

const char kGif1x1[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";

// Keeps the browser's notifications in the order they came, so tests can count and compare them.
struct Recorder : BrowserEvents {
  std::vector<std::wstring> before;
  std::vector<std::wstring> complete;
  bool cancelNext = false;
  HRESULT menuResult = S_OK;
  int menus = 0;
  void OnBeforeNavigate(const std::wstring& url, bool* pbCancel) override {
    before.push_back(url);
    // The request to cancel holds for one navigation only. It is cleared here, so a test can go on
    // navigating without resetting it.
    if (cancelNext) *pbCancel = true;
    cancelNext = false;
  }
  void OnDocumentComplete(const std::wstring& url) override { complete.push_back(url); }
  HRESULT OnContextMenu(DWORD, POINT) override {
    ++menus;
    return menuResult;
  }
};

// Searches depth first in document order and returns the first match, or null. A null root is
// allowed, and the node still belongs to the tree.
Node* FindId(Node* n, const wchar_t* id) {
  if (!n) return nullptr;
  if (const std::wstring* v = n->Attr(L"id"); v && *v == id) return n;
  for (auto& c : n->children)
    if (Node* f = FindId(c.get(), id)) return f;
  return nullptr;
}

// Each test gets its own host window, browser and folder, so history, events and files start out
// empty.
class BrowserWindow : public testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    parent_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    // The browser is given a plain pointer to events_. That member is declared before browser_ and
    // so is destroyed after it.
    browser_ = std::make_unique<Browser>(&events_);
    ASSERT_TRUE(browser_->Create(parent_, 1, {0, 0, 600, 400}));
    dir_ = TempFolder();
  }
  void TearDown() override {
    // The browser goes first, while its parent window still exists. Messages left over are then
    // pumped with OLE still running, and the folder is removed once nothing is showing its pages.
    browser_.reset();
    DestroyWindow(parent_);
    PumpMessages(2);
    OleUninitialize();
    RemoveTree(dir_);
  }

  // Navigates and waits for the page to complete.
  void Go(const std::wstring& where) {
    // Earlier pages have already been counted, so the wait is for one completion more than before
    // this call. Failed pages complete too, which lets this helper be used for them.
    size_t n = events_.complete.size();
    browser_->Navigate(where);
    ASSERT_TRUE(WaitFor([&] { return events_.complete.size() > n; })) << "no completion for " << testing::PrintToString(where);
  }
  std::wstring Page(const wchar_t* name, const std::string& html) {
    std::wstring path = dir_ + L"\\" + name;
    WriteFile(path, html);
    return path;
  }
  // Recognises the error page by its wording, so no test page may contain these words itself. A
  // document must be loaded, since Root() is dereferenced.
  bool ShowsErrorPage() const { return TextContent(*browser_->Root()).find(L"cannot be shown") != std::wstring::npos; }

  void ClickAt(const wchar_t* id) {
    Node* n = FindId(browser_->Root(), id);
    ASSERT_NE(n, nullptr);
    // Boxes are in document coordinates. The conversion allows for the scrolling, and the click
    // lands in the middle of the element.
    POINT pt = browser_->DocToClient({(n->box.left + n->box.right) / 2, (n->box.top + n->box.bottom) / 2});
    // SendMessageW returns only after the window has handled the click, so a test can look at the
    // sink's counters straight afterwards, without pumping.
    SendMessageW(browser_->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(browser_->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }

  HWND parent_ = nullptr;
  Recorder events_;
  std::unique_ptr<Browser> browser_;
  std::wstring dir_;
};

TEST_F(BrowserWindow, NavigationTellsBeforeAndAfterAndNamesTheLocation) {
  std::wstring path = Page(L"a b.htm", "<html><head><title>Titled</title></head><body><p id=p>x</p></body></html>");
  Go(path);
  std::wstring url = PathToFileUrl(path);
  ASSERT_EQ(events_.before.size(), 1u);
  EXPECT_EQ(events_.before[0], url);
  EXPECT_EQ(events_.complete.back(), url);
  EXPECT_EQ(browser_->LocationUrl(), url);
  EXPECT_EQ(browser_->LocationName(), L"a b.htm");  // a local file goes by its name, title or not
  IDispatch* doc = browser_->GetDocument();
  ASSERT_NE(doc, nullptr);
  // GetDocument hands out a counted reference, which the caller has to release.
  doc->Release();

  // Cancelling must leave the first page in place: no second completion and no change of address.
  // The next navigation then works as usual.
  events_.cancelNext = true;
  browser_->Navigate(Page(L"other.htm", "<p>other"));
  PumpMessages(5, 10);
  EXPECT_EQ(events_.complete.size(), 1u);
  EXPECT_EQ(browser_->LocationUrl(), url);

  Go(L"about:blank");
  EXPECT_EQ(browser_->LocationUrl(), L"about:blank");
}

TEST_F(BrowserWindow, FilesWithAwkwardNamesLoadAndKeepTheirNames) {
  // These names hold characters that mean something in an address. Taken as they stand, "% s"
  // could pass for an escape and "#1.htm" for a fragment, and the wrong file would be asked for.
  for (const wchar_t* name : {L"100% sure.htm", L"no #1.htm", L"r\u00E9sum\u00E9 \u4E2D.htm"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    std::wstring path = Page(name, "<p id=x>loaded");
    Go(dir_ + L"/" + name);  // mixed separators
    EXPECT_FALSE(ShowsErrorPage());
    EXPECT_EQ(browser_->LocationName(), name);
    EXPECT_EQ(FileUrlToPath(browser_->LocationUrl()), path);
  }
}

TEST_F(BrowserWindow, FailuresShowTheErrorPageAtTheAskedAddress) {
  // One byte above the limit is refused, and exactly the limit is accepted, so the two files pin
  // down the boundary from both sides.
  std::string big(kMaxResourceBytes + 1, 'x');
  std::wstring bigPath = Page(L"big.htm", big);
  std::wstring exact = Page(L"exact.htm", std::string(kMaxResourceBytes, ' ') );
  // The address stays the one asked for, not that of some built-in page, and the completion event
  // still comes. This holds for missing and oversized files as well as for schemes that are not
  // shown.
  const std::wstring kAsked[] = {PathToFileUrl(dir_ + L"\\missing.htm"), PathToFileUrl(bigPath), L"javascript:alert(1)",
                                 L"ftp://127.0.0.1/x", L"about:nothing"};
  for (const std::wstring& asked : kAsked) {
    SCOPED_TRACE(testing::PrintToString(asked));
    Go(asked);
    EXPECT_EQ(events_.complete.back(), asked);
    EXPECT_EQ(browser_->LocationUrl(), asked);
    EXPECT_TRUE(ShowsErrorPage());
  }
  Go(exact);  // 16 MB is still shown
  EXPECT_FALSE(ShowsErrorPage());
}

TEST_F(BrowserWindow, HistoryGoesBackAndForwardAndRestoresTheScroll) {
  std::string tall = "<body>";
  // The page has to be much taller than the window, or the scroll to 300 below would be cut short.
  for (int i = 0; i < 200; ++i) tall += "<p>line " + std::to_string(i) + "</p>";
  std::wstring a = Page(L"a.htm", tall), b = Page(L"b.htm", "<p>b"), c = Page(L"c.htm", "<p>c"), d = Page(L"d.htm", "<p>d");
  EXPECT_FALSE(browser_->GoBack());  // no entry: nothing happens
  Go(a);
  browser_->ScrollTo(0, 300);
  EXPECT_EQ(browser_->ScrollPos().y, 300);
  Go(b);
  Go(c);
  EXPECT_EQ(browser_->ScrollPos().y, 0);
  EXPECT_EQ(browser_->HistoryLength(), 3);
  // GoBack returning true means only that there is an entry to go to. The page arrives later, so
  // each step counts completions and waits for one more.
  size_t n = events_.complete.size();
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(WaitFor([&] { return events_.complete.size() > n; }));
  EXPECT_EQ(browser_->LocationUrl(), PathToFileUrl(b));
  n = events_.complete.size();
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(WaitFor([&] { return events_.complete.size() > n; }));
  EXPECT_EQ(browser_->LocationUrl(), PathToFileUrl(a));
  EXPECT_EQ(browser_->ScrollPos().y, 300);
  EXPECT_FALSE(browser_->GoBack());
  EXPECT_TRUE(browser_->CanGoForward());
  n = events_.complete.size();
  ASSERT_TRUE(browser_->GoForward());
  ASSERT_TRUE(WaitFor([&] { return events_.complete.size() > n; }));
  EXPECT_EQ(browser_->LocationUrl(), PathToFileUrl(b));
  // The history was a, b, c with b showing. Going to d removes c and adds d, so the length is 3
  // again.
  Go(d);  // a new navigation drops the forward entries
  EXPECT_FALSE(browser_->CanGoForward());
  EXPECT_EQ(browser_->HistoryLength(), 3);

  // Repeated visits to one address count as separate entries. More are made than the history
  // holds, so the length must stop at the limit.
  for (int i = 0; i < kMaxHistory + 5; ++i) Go(L"about:blank");
  EXPECT_EQ(browser_->HistoryLength(), kMaxHistory);
}

TEST_F(BrowserWindow, WideContentScrollsSideways) {
  std::string row = "<table><tr>";
  for (int i = 0; i < 10; ++i) row += "<td>Unbreakableword" + std::to_string(i) + "</td>";
  Go(Page(L"wide.htm", row + "</tr></table>"));
  // Ten cells of unbreakable text cannot shrink to fit 300 pixels, so the document becomes wider
  // than the window.
  MoveWindow(browser_->GetHwnd(), 0, 0, 300, 200, TRUE);
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(browser_->GetHwnd(), SB_HORZ, &si));
  // nMax is the last position, not the size, hence the + 1. A page smaller than the range means
  // there is something to scroll.
  EXPECT_GT(si.nMax + 1, static_cast<int>(si.nPage));
  SendMessageW(browser_->GetHwnd(), WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_GT(browser_->ScrollPos().x, 0);
  // A position far outside is pulled back to where the right edges meet. A document 900 wide in a
  // client area 300 wide would stop at 600.
  browser_->ScrollTo(100000, 0);
  RECT rc;
  GetClientRect(browser_->GetHwnd(), &rc);
  EXPECT_EQ(browser_->ScrollPos().x + rc.right, browser_->GetLayout()->DocumentSize().cx);
}

TEST_F(BrowserWindow, OnlyANewWidthLaysThePageOutAgain) {
  std::string tall;
  for (int i = 0; i < 100; ++i) tall += "<p>words that wrap when the window gets narrow " + std::to_string(i) + "</p>";
  Go(Page(L"resize.htm", tall));
  const Layout* first = browser_->GetLayout();
  int height = first->DocumentSize().cy;
  MoveWindow(browser_->GetHwnd(), 0, 0, 600, 250, TRUE);
  // The same pointer shows that the layout was kept: only the height went from 400 to 250, and
  // line breaks do not depend on that.
  EXPECT_EQ(browser_->GetLayout(), first);
  browser_->ScrollTo(0, 100000);
  RECT rc;
  GetClientRect(browser_->GetHwnd(), &rc);
  EXPECT_EQ(browser_->ScrollPos().y + rc.bottom, height);  // the scroll range follows the new height
  MoveWindow(browser_->GetHwnd(), 0, 0, 200, 250, TRUE);
  // The layout is fetched again instead of using the old pointer, since a new width may have
  // replaced it. Narrower lines wrap more often, so the page grows taller.
  EXPECT_GT(browser_->GetLayout()->DocumentSize().cy, height);
}

TEST_F(BrowserWindow, LocalPicturesAreLaidOutBeforeCompletion) {
  // The picture contains zero bytes, so its length comes from the array, less the closing zero,
  // and not from a string function.
  WriteFile(dir_ + L"\\pic.gif", std::string(kGif1x1, sizeof kGif1x1 - 1));
  Go(Page(L"pics.htm", "<img id=ok src='pic.gif'><img id=bad src='nothing.gif'><img id=big src='pic.gif' width=30>"));
  Node* ok = FindId(browser_->Root(), L"ok");
  Node* bad = FindId(browser_->Root(), L"bad");
  Node* big = FindId(browser_->Root(), L"big");
  // The loaded picture has its own width of 1, and the missing one a placeholder 16 wide. With
  // only width=30 given, the height follows the picture's proportions, 1 to 1, and becomes 30 too.
  EXPECT_EQ(ok->box.right - ok->box.left, 1);
  EXPECT_EQ(bad->box.right - bad->box.left, 16);
  EXPECT_EQ(big->box.bottom - big->box.top, 30);
}

// A sink that answers only IDispatch and IID of element events (the dispinterface the
// document's point names is not among them): the point takes it for its IDispatch.
struct ClickSink {
  CDispatchSink* sink = nullptr;
  std::function<void(IHTMLEventObj*)> onClick;
  int clicks = 0;
  ClickSink() {
    // The callback holds this object's address, so a ClickSink must stay where it is and outlive
    // any click that can still reach it. The destructor gives up only its own reference; a
    // connection may hold another.
    sink = CDispatchSink::Create(DIID_HTMLElementEvents2,
                                 {{DISPID_HTMLELEMENTEVENTS2_ONCLICK, {VT_DISPATCH}, [this](const VARIANT* args) {
                                     ++clicks;
                                     IHTMLEventObj* ev = nullptr;
                                     // The event is valid for the length of onClick, as the
                                     // reference is released right after. It is null when the
                                     // argument offers no such interface, so handlers check it
                                     // first.
                                     if (args[0].pdispVal) args[0].pdispVal->QueryInterface(IID_IHTMLEventObj, reinterpret_cast<void**>(&ev));
                                     if (onClick) onClick(ev);
                                     if (ev) ev->Release();
                                   }}});
  }
  ~ClickSink() { sink->Release(); }
};

// Returns a reference the caller must release, or null when there is no document or no such point.
// The point belongs to the document loaded at that moment, so a test has to ask again after each
// navigation.
IConnectionPoint* DocumentEvents(Browser& browser) {
  IDispatch* doc = browser.GetDocument();
  if (!doc) return nullptr;
  IConnectionPointContainer* cpc = nullptr;
  IConnectionPoint* cp = nullptr;
  if (SUCCEEDED(doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)))) {
    cpc->FindConnectionPoint(DIID_HTMLDocumentEvents2, &cp);
    cpc->Release();
  }
  doc->Release();
  return cp;
}

// Takes over the string and frees it, so callers must not use or free it afterwards. Null gives an
// empty text.
std::wstring Text(BSTR b) {
  std::wstring s = b ? std::wstring(b, SysStringLen(b)) : L"";
  SysFreeString(b);
  return s;
}

TEST_F(BrowserWindow, ClickOnAPictureInALinkReachesTheSinkAndMayCancelTheLink) {
  std::wstring path = Page(L"links.htm", "<body><a id=link href='x/target.htm'><img id=pic src='none.gif' width=20 height=20></a>"
                                         "<p id=plain>plain text</p></body>");
  Go(path);
  IConnectionPoint* cp = DocumentEvents(*browser_);
  ASSERT_NE(cp, nullptr);
  ClickSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(cp->Advise(sink.sink, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);

  std::wstring tag, parentTag, href, hrefAsWritten, type, missing, srcText;
  LONG x = -1, y = -1;
  // The handler captures this by reference, so changing it between clicks changes what the next
  // click does.
  bool cancel = true;
  sink.onClick = [&](IHTMLEventObj* ev) {
    ASSERT_NE(ev, nullptr);
    IHTMLElement* src = nullptr;
    ASSERT_EQ(ev->get_srcElement(&src), S_OK);
    ASSERT_NE(src, nullptr);
    BSTR b = nullptr;
    src->get_tagName(&b);
    tag = Text(b);
    VARIANT sv;
    BSTR srcName = SysAllocString(L"src");
    src->getAttribute(srcName, 0, &sv);
    if (sv.vt == VT_BSTR) srcText = sv.bstrVal;
    VariantClear(&sv);
    SysFreeString(srcName);
    ev->get_clientX(&x);
    ev->get_clientY(&y);
    IHTMLElement* parent = nullptr;
    src->get_parentElement(&parent);
    if (parent) {
      parent->get_tagName(&b);
      parentTag = Text(b);
      VARIANT v;
      // The name is in capitals although the page writes it in small letters: attribute names are
      // matched without regard to case.
      BSTR name = SysAllocString(L"HREF");
      parent->getAttribute(name, 0, &v);
      if (v.vt == VT_BSTR) href = v.bstrVal;
      VariantClear(&v);
      // Flag 2 asks for the attribute as written in the page, while flag 0 above gives the full
      // address. The test compares the two: "x/target.htm" against the file address in the test
      // folder.
      parent->getAttribute(name, 2, &v);
      if (v.vt == VT_BSTR) hrefAsWritten = v.bstrVal;
      VariantClear(&v);
      SysFreeString(name);
      name = SysAllocString(L"title");
      parent->getAttribute(name, 0, &v);
      // An attribute that is not there gives VT_NULL, which differs from an empty string.
      missing = v.vt == VT_NULL ? L"null" : L"?";
      SysFreeString(name);
      parent->Release();
    }
    src->Release();
    ev->get_type(&b);
    type = Text(b);
    if (cancel) {
      VARIANT no;
      VariantInit(&no);
      no.vt = VT_BOOL;
      no.boolVal = VARIANT_FALSE;
      // A false return value cancels the default action of the event, which here is following the
      // link around the picture.
      ev->put_returnValue(no);
    }
  };
  size_t before = events_.before.size();
  ClickAt(L"pic");
  EXPECT_EQ(sink.clicks, 1);
  EXPECT_EQ(tag, L"IMG");
  EXPECT_EQ(parentTag, L"A");
  EXPECT_EQ(href, PathToFileUrl(dir_ + L"\\x\\target.htm"));
  EXPECT_EQ(hrefAsWritten, L"x/target.htm");
  EXPECT_EQ(missing, L"null");
  EXPECT_EQ(type, L"click");
  EXPECT_EQ(srcText, PathToFileUrl(dir_ + L"\\none.gif"));
  Node* pic = FindId(browser_->Root(), L"pic");
  POINT center = browser_->DocToClient({(pic->box.left + pic->box.right) / 2, (pic->box.top + pic->box.bottom) / 2});
  EXPECT_EQ(x, center.x);
  EXPECT_EQ(y, center.y);
  // A navigation might start a little after the click, so messages get a chance to run before the
  // test concludes that there was none.
  PumpMessages(3, 10);
  EXPECT_EQ(events_.before.size(), before);  // cancelled: no navigation

  cancel = false;
  ClickAt(L"pic");
  EXPECT_EQ(sink.clicks, 2);
  ASSERT_EQ(events_.before.size(), before + 1);  // one navigation, to the resolved address
  EXPECT_EQ(events_.before.back(), href);

  // Outside links a click reaches the sink and nothing more happens.
  PumpMessages(3, 10);
  // The link's own page is given time to finish first, so that its completion is not taken for
  // this one. The reload makes a new document, and the sink has to be connected again to that
  // one's point.
  Go(path);
  cp->Release();
  cp = DocumentEvents(*browser_);
  ASSERT_NE(cp, nullptr);
  ASSERT_EQ(cp->Advise(sink.sink, &cookie), S_OK);
  before = events_.before.size();
  ClickAt(L"plain");
  EXPECT_EQ(sink.clicks, 3);
  EXPECT_EQ(tag, L"P");
  PumpMessages(3, 10);
  EXPECT_EQ(events_.before.size(), before);

  EXPECT_EQ(cp->Unadvise(cookie), S_OK);
  // A cookie is good for one disconnection, and a second use is reported as an unknown connection.
  EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  cp->Release();
}

TEST_F(BrowserWindow, HandCursorOverLinksOnly) {
  Go(Page(L"cursor.htm", "<p><a id=link href='x.htm'>a link</a></p><p id=plain>plain text</p>"));
  POINT saved;
  GetCursorPos(&saved);
  // The pointer is the display's: a test elsewhere may move it meanwhile, so ask again a few times.
  auto cursorOver = [&](const wchar_t* id, HCURSOR expected) {
    Node* n = FindId(browser_->Root(), id);
    POINT pt = browser_->DocToClient({(n->box.left + n->box.right) / 2, (n->box.top + n->box.bottom) / 2});
    ClientToScreen(browser_->GetHwnd(), &pt);
    HCURSOR got = nullptr;
    for (int attempt = 0; attempt < 20 && got != expected; ++attempt) {
      // WM_SETCURSOR carries no position, so the real pointer has to stand on the element before
      // the message is sent. System cursors are shared, which makes comparing the handles enough.
      SetCursorPos(pt.x, pt.y);
      SendMessageW(browser_->GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(browser_->GetHwnd()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      got = GetCursor();
    }
    return got;
  };
  EXPECT_EQ(cursorOver(L"link", LoadCursorW(nullptr, IDC_HAND)), LoadCursorW(nullptr, IDC_HAND));
  EXPECT_EQ(cursorOver(L"plain", LoadCursorW(nullptr, IDC_ARROW)), LoadCursorW(nullptr, IDC_ARROW));
  // The pointer belongs to the whole desktop, so it is put back where it was.
  SetCursorPos(saved.x, saved.y);
}

TEST_F(BrowserWindow, ASinkMayUnadviseAndNavigateInsideTheEvent) {
  Go(Page(L"in.htm", "<p><a id=link href='next.htm'>go</a>"));
  std::wstring next = Page(L"next.htm", "<p>next");
  IConnectionPoint* cp = DocumentEvents(*browser_);
  ASSERT_NE(cp, nullptr);
  ClickSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(cp->Advise(sink.sink, &cookie), S_OK);
  // Starts as a failure, so the check for S_OK below also proves that the handler ran.
  HRESULT unadvised = E_FAIL;
  sink.onClick = [&](IHTMLEventObj* ev) {
    // The test's own hold on the point and document goes first; the event must still work.
    unadvised = cp->Unadvise(cookie);
    cp->Release();
    cp = nullptr;
    // Navigating from inside the handler starts replacing the very document whose event is being
    // delivered. The event object must still answer the call that follows.
    browser_->Navigate(next);
    IHTMLElement* src = nullptr;
    EXPECT_EQ(ev->get_srcElement(&src), S_OK);
    if (src) src->Release();
  };
  size_t n = events_.complete.size();
  ClickAt(L"link");
  EXPECT_EQ(unadvised, S_OK);
  ASSERT_TRUE(WaitFor([&] { return events_.complete.size() > n; }));
  // Two navigations to the same page were started and the wait above ends with the first
  // completion, so the other gets time to finish.
  PumpMessages(5, 10);
  // The sink's navigation and the link's own both ran; the last page shown is the link's target.
  EXPECT_EQ(browser_->LocationUrl(), PathToFileUrl(next));
  EXPECT_EQ(sink.clicks, 1);
}

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer has no window and would go on repeating. Stopping it by its id makes it fire once.
  KillTimer(nullptr, id);
  EndMenu();
}

// Clicks all over sloppy pages at several sizes, with a sink that walks up from every element
// it is given: nothing the page holds can trip the view.
TEST_F(BrowserWindow, ClicksAnywhereOnSloppyPages) {
  const char* kPieces[] = {"<p>", "<div>", "</div>", "<table border=1><tr><td>", "<td>", "<a href='x y.htm'>", "</a>",
                           "<img src=q.gif align=left width=40 height=40>", "<ul><li>", "text ", "<b>bold</b> ",
                           "<span style='display:block;padding:5px'>", "</span>", "<br>", "<a>", "<a href=''>"};
  // The fixed seed gives the same pages and click positions in every run, so a failure can be
  // repeated.
  unsigned seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator follow short patterns, so the result is taken from higher
    // up. It ranges from 0 to 32767.
    return (seed >> 16) & 0x7FFF;
  };
  ClickSink sink;
  int walked = 0;
  sink.onClick = [&](IHTMLEventObj* ev) {
    IHTMLElement* e = nullptr;
    if (!ev || FAILED(ev->get_srcElement(&e))) return;
    while (e) {
      BSTR tag = nullptr;
      e->get_tagName(&tag);
      SysFreeString(tag);
      VARIANT v;
      BSTR name = SysAllocString(L"href");
      e->getAttribute(name, 0, &v);
      VariantClear(&v);
      SysFreeString(name);
      IHTMLElement* parent = nullptr;
      // The parent is fetched before the child is released. The walk ends at the element without a
      // parent, and each reference is released once.
      e->get_parentElement(&parent);
      e->Release();
      e = parent;
      ++walked;
    }
    VARIANT no;
    VariantInit(&no);
    no.vt = VT_BOOL;
    // Links are cancelled so that the page under test stays loaded for the remaining clicks.
    no.boolVal = VARIANT_FALSE;
    ev->put_returnValue(no);
  };
  for (int page = 0; page < 8; ++page) {
    std::string html;
    for (int i = 0; i < 150; ++i) html += kPieces[next() % (sizeof kPieces / sizeof kPieces[0])];
    Go(Page(L"soup.htm", html));
    IConnectionPoint* cp = DocumentEvents(*browser_);
    ASSERT_NE(cp, nullptr);
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink.sink, &cookie), S_OK);
    // The narrow width forces a new layout with far more wrapping, so the same markup is clicked
    // in two different shapes.
    for (int size : {600, 120}) {
      MoveWindow(browser_->GetHwnd(), 0, 0, size, 300, TRUE);
      for (int k = 0; k < 40; ++k) {
        LPARAM at = MAKELPARAM(next() % size, next() % 300);
        SendMessageW(browser_->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(browser_->GetHwnd(), WM_LBUTTONUP, 0, at);
        SendMessageW(browser_->GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(browser_->GetHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      }
      SendMessageW(browser_->GetHwnd(), WM_KEYDOWN, VK_NEXT, 0);
      CWindowShot shot(browser_->GetHwnd());  // paints the page as it is scrolled now
      EXPECT_NE(shot.Pixel(1, 1), CLR_INVALID);
    }
    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    cp->Release();
  }
  EXPECT_GT(walked, 0);
  EXPECT_GT(sink.clicks, 0);
}

TEST_F(BrowserWindow, ContextMenuAsksTheOwnerFirst) {
  Go(Page(L"m.htm", "<p>menu"));
  // S_OK from the owner means it has dealt with the menu. The browser shows none, so this call
  // returns at once.
  events_.menuResult = S_OK;
  SendMessageW(browser_->GetHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(browser_->GetHwnd()), MAKELPARAM(10, 10));
  EXPECT_EQ(events_.menus, 1);
  // S_FALSE: the browser's own menu, closed again here before a choice is made.
  events_.menuResult = S_FALSE;
  // The timer is set before the message because an open menu keeps SendMessageW from returning.
  // The menu's own message loop runs the timer, which closes it.
  SetTimer(nullptr, 0, 200, &CloseMenu);
  SendMessageW(browser_->GetHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(browser_->GetHwnd()), MAKELPARAM(10, 10));
  EXPECT_EQ(events_.menus, 2);
  // A menu closed without a choice must not have navigated anywhere.
  EXPECT_EQ(browser_->HistoryLength(), 1);
}

// --- Over loopback http ---------------------------------------------------------------------

class LoopbackBrowser : public BrowserWindow {
 protected:
  // Shared by all tests of the suite: one server process, with this folder as the channel to it.
  // Files named port, release and stop in it are the signals.
  static std::string s_unixDir;
  static int s_port;
  // Sees the Unix file system through drive Z:, so "/tmp/x" becomes "Z:\tmp\x". Characters are
  // widened one by one, which suits plain ASCII paths.
  static std::wstring WinPath(const std::string& unixPath) {
    std::wstring p(unixPath.begin(), unixPath.end());
    for (wchar_t& c : p)
      if (c == L'/') c = L'\\';
    return L"Z:" + p;
  }
  static void SetUpTestSuite() {
    char dir[128];
    snprintf(dir, sizeof dir, "/tmp/htmlview-http-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    s_unixDir = dir;
    CreateDirectoryW(WinPath(s_unixDir).c_str(), nullptr);
    // The interpreter by its drive path, whatever the current drive is.
    std::wstring cmd = L"Z:\\usr\\bin\\python3 " + WinPathless(HTMLVIEW_TEST_DIR "/loopback_http.py") + L" " + WinPathless(dir);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. On failure the port stays 0, and SetUp then fails each test with a message.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    // A native process: its handles tell nothing; the port file does.
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    std::wstring port = WinPath(s_unixDir + "/port");
    // Waits at most 400 times 50 ms, about 20 seconds, for the server to write down its port.
    for (int i = 0; i < 400 && GetFileAttributesW(port.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    std::ifstream in(std::string("Z:") + s_unixDir + "/port");
    in >> s_port;
  }
  // Only widens the text and keeps the slashes, because the interpreter is a native process and
  // expects Unix paths.
  static std::wstring WinPathless(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  static void TearDownTestSuite() { WriteFile(WinPath(s_unixDir + "/stop"), ""); }
  void SetUp() override {
    BrowserWindow::SetUp();
    ASSERT_NE(s_port, 0) << "the loopback server did not start";
  }
  static std::wstring Url(const wchar_t* path) { return L"http://127.0.0.1:" + std::to_wstring(s_port) + path; }
};

std::string LoopbackBrowser::s_unixDir;
int LoopbackBrowser::s_port = 0;

TEST_F(LoopbackBrowser, PageCompletesBeforeItsSlowPictureWhichIsLaidOutLater) {
  Go(Url(L"/page.htm"));
  EXPECT_EQ(browser_->LocationName(), L"Loop Page");
  Node* slow = FindId(browser_->Root(), L"slow");
  ASSERT_NE(slow, nullptr);
  // 16 is the width of the placeholder, the same as for a missing picture. It shows that
  // completion did not wait for this one.
  EXPECT_EQ(slow->box.right - slow->box.left, 16);  // the picture is still on its way
  IDispatch* doc = browser_->GetDocument();
  ASSERT_NE(doc, nullptr);
  doc->Release();
  Node* rel = FindId(browser_->Root(), L"rel");
  ASSERT_NE(rel, nullptr);
  // The marker file lets the held picture go. The node is looked up anew on each check, so the
  // test does not depend on the old one surviving the new layout.
  WriteFile(WinPath(s_unixDir + "/release"), "");
  EXPECT_TRUE(WaitFor([&] {
    Node* n = FindId(browser_->Root(), L"slow");
    return n && n->box.right - n->box.left == 1;
  }));
  Go(Url(L"/dir/last.htm"));
  EXPECT_EQ(browser_->LocationName(), L"last.htm");
  Go(Url(L"/gb.htm"));
  // The text must come out as this one character, which it would not if the page's bytes were
  // decoded in the wrong character set.
  EXPECT_EQ(TextContent(*FindId(browser_->Root(), L"t")), L"\u4E2D");
}

TEST_F(LoopbackBrowser, HttpErrorsAndNonTextTypesShowTheErrorPage) {
  // The picture is asked for as a page of its own here. Unlike inside an img element, it cannot be
  // shown that way, so it ends like a missing page, at the address asked for.
  for (const wchar_t* path : {L"/missing.htm", L"/pic.gif"}) {
    std::wstring asked = Url(path);
    SCOPED_TRACE(testing::PrintToString(asked));
    Go(asked);
    EXPECT_EQ(browser_->LocationUrl(), asked);
    EXPECT_TRUE(ShowsErrorPage());
  }
}

}  // namespace
