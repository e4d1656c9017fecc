// The browser window of the HTML view: navigation, history, loading, layout on resize,
// double-buffered painting of the update rectangle, scrolling by bars, wheel and keys, the hand
// cursor over links, clicks handed to the document's sinks, and the context menu.
//
// Navigation: the owner hears of it before anything happens (and may cancel), the load runs
// from a posted message, the owner hears again once the page and its local pictures are laid
// out; pictures over http arrive later and the page is laid out again. Files, http(s) and
// about:blank are shown; anything else, a missing file, more than 16 MB, an http error or a
// type other than text gives the view's own error page at the asked address. Nothing on a page
// is run or saved. Not here: forms, frames, scripts, cookies, the cache, printing, find.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace htmlview {

struct Node;
struct Image;
struct PageTree;
class Layout;
class FontCache;
class HtmlDocument;
class HttpWorker;

// What the owner of a browser window hears; all calls come on the window's thread.
class BrowserEvents {
 public:
  virtual void OnBeforeNavigate(const std::wstring& url, bool* pbCancel) = 0;
  virtual void OnDocumentComplete(const std::wstring& url) = 0;
  // S_FALSE (or a failure): the browser shows its own menu (Back, Forward).
  virtual HRESULT OnContextMenu(DWORD dwID, POINT ptScreen) = 0;

 protected:
  ~BrowserEvents() = default;
};

constexpr int kMaxHistory = 50;
constexpr UINT kContextMenuBack = 1;
constexpr UINT kContextMenuForward = 2;

class Browser {
 public:
  explicit Browser(BrowserEvents* events);
  ~Browser();  // destroys the window if it is still there
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  BOOL Create(HWND hParent, UINT nID, const RECT& rect, DWORD dwStyle = WS_CHILD | WS_VISIBLE);
  HWND GetHwnd() const { return hwnd_; }

  // Paths, relative paths and URLs; the owner's OnBeforeNavigate first.
  void Navigate(const std::wstring& urlOrPath);
  // False when there is no entry that way (then nothing happens).
  bool GoBack();
  bool GoForward();
  bool CanGoBack() const { return index_ > 0; }
  bool CanGoForward() const { return index_ + 1 < static_cast<int>(history_.size()); }
  int HistoryLength() const { return static_cast<int>(history_.size()); }

  const std::wstring& LocationUrl() const { return url_; }
  // A local file's name; for the web the page's title, else the address's last segment.
  std::wstring LocationName() const;
  // The shown page's document with a reference, or null before the first page.
  IDispatch* GetDocument() const;
  // Between a navigation's start and its completion.
  bool IsBusy() const { return busy_; }

  // For the owner's tests and tools: the shown tree and its layout, the scroll position.
  Node* Root() const;
  const Layout* GetLayout() const { return layout_.get(); }
  POINT ScrollPos() const { return scroll_; }
  void ScrollTo(int x, int y);
  // The view's client point of a document point.
  POINT DocToClient(POINT pt) const { return {pt.x - scroll_.x, pt.y - scroll_.y}; }

 private:
  struct Entry {
    std::wstring url;
    POINT scroll;
  };
  struct Pending {
    int seq = 0;
    std::wstring url;
    int historyIndex = -1;  // an entry of the history, or -1 for a new one
  };

  static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void NavigateTo(const std::wstring& url, int historyIndex);
  void Load(int seq);
  void Commit(const Pending& p, const std::string& bytes, const std::wstring& contentType, bool ok,
              const std::wstring& error);
  void ShowPage(const Pending& p, const std::wstring& text, bool isError);
  void OnFetched();
  void Relayout();
  void UpdateScrollBars();
  void Paint(HDC dc, const RECT& clientRect);
  void Click(POINT client);
  Node* NodeAt(POINT client) const;
  Node* LinkAt(POINT client) const;
  void ContextMenu(POINT screen);
  std::shared_ptr<Image> PictureFor(const Node& img);

  BrowserEvents* events_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<FontCache> fonts_;
  std::unique_ptr<HttpWorker> worker_;
  std::shared_ptr<PageTree> tree_;
  HtmlDocument* document_ = nullptr;  // counted reference
  std::unique_ptr<Layout> layout_;
  int layoutWidth_ = -1;  // the client width the layout was made for
  std::map<std::wstring, std::shared_ptr<Image>> images_;  // of the shown page, by address
  int docSerial_ = 0;  // tells results for the shown page's pictures from older ones
  std::wstring url_;
  std::wstring title_;
  std::vector<Entry> history_;
  int index_ = -1;
  Pending pending_;
  int seq_ = 0;
  bool busy_ = false;
  bool laying_ = false;
  POINT scroll_ = {0, 0};
  Node* pressed_ = nullptr;
};

}  // namespace htmlview
