#include "html_browser.h"

#include <windowsx.h>

#include <algorithm>

#include "html_com.h"
#include "html_dom.h"
#include "html_image.h"
#include "html_layout.h"
#include "html_loader.h"
#include "html_paint.h"
#include "html_style.h"
#include "html_url.h"

namespace htmlview {

namespace {

const wchar_t kClassName[] = L"HtmlViewBrowser";
const UINT kLoadMessage = WM_APP + 0x148;
const UINT kFetchedMessage = WM_APP + 0x149;
const int kLineStep = 16;

void RegisterClassOnce() {
  static bool registered = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced by Browser's procedure right below
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

std::wstring Escape(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L'&') out += L"&amp;";
    else if (c == L'<') out += L"&lt;";
    else if (c == L'>') out += L"&gt;";
    else if (c == L'"') out += L"&quot;";
    else out += c;
  }
  return out;
}

std::wstring CollapseSpaces(const std::wstring& s) {
  std::wstring out;
  bool space = false;
  for (wchar_t c : s) {
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
      space = !out.empty();
      continue;
    }
    if (space) out += L' ';
    space = false;
    out += c;
  }
  return out;
}

bool IsInside(const Node* n, const Node* ancestor) {
  for (; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

}  // namespace

Browser::Browser(BrowserEvents* events) : events_(events), fonts_(std::make_unique<FontCache>()) {}

Browser::~Browser() {
  if (hwnd_) DestroyWindow(hwnd_);
  worker_.reset();
  if (document_) document_->Release();
}

BOOL Browser::Create(HWND hParent, UINT nID, const RECT& rect, DWORD dwStyle) {
  RegisterClassOnce();
  HWND h = CreateWindowExW(0, kClassName, L"", dwStyle | WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, hParent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), GetModuleHandleW(nullptr), nullptr);
  if (!h) return FALSE;
  hwnd_ = h;
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Browser::WndProc));
  worker_ = std::make_unique<HttpWorker>(h, kFetchedMessage);
  UpdateScrollBars();
  return TRUE;
}

LRESULT CALLBACK Browser::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Browser*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hWnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    // The worker posts to this window: it goes with it.
    self->worker_.reset();
    self->hwnd_ = nullptr;
    return DefWindowProcW(hWnd, msg, wParam, lParam);
  }
  return self->Handle(msg, wParam, lParam);
}

// --- Navigation -----------------------------------------------------------------------------

void Browser::Navigate(const std::wstring& urlOrPath) { NavigateTo(NormalizeUrl(urlOrPath), -1); }

bool Browser::GoBack() {
  if (!CanGoBack()) return false;
  NavigateTo(history_[index_ - 1].url, index_ - 1);
  return true;
}

bool Browser::GoForward() {
  if (!CanGoForward()) return false;
  NavigateTo(history_[index_ + 1].url, index_ + 1);
  return true;
}

void Browser::NavigateTo(const std::wstring& url, int historyIndex) {
  bool cancel = false;
  if (events_) events_->OnBeforeNavigate(url, &cancel);
  if (cancel || !hwnd_) return;
  pending_.seq = ++seq_;
  pending_.url = url;
  pending_.historyIndex = historyIndex;
  busy_ = true;
  if (worker_) worker_->CancelPending();
  PostMessageW(hwnd_, kLoadMessage, static_cast<WPARAM>(pending_.seq), 0);
}

void Browser::Load(int seq) {
  if (seq != pending_.seq || !busy_) return;  // a later navigation took its place
  Pending p = pending_;
  std::wstring scheme = SchemeOf(p.url);
  if (scheme == L"about") {
    if (p.url == L"about:blank") ShowPage(p, L"", false);
    else Commit(p, {}, {}, false, L"This kind of address is not shown.");
    return;
  }
  if (scheme == L"file") {
    std::string bytes;
    std::wstring error;
    bool ok = ReadLocalFile(FileUrlToPath(p.url), bytes, error);
    Commit(p, bytes, L"", ok, error);
    return;
  }
  if ((scheme == L"http" || scheme == L"https") && worker_) {
    worker_->Fetch(p.seq, false, StripFragment(p.url));
    return;
  }
  Commit(p, {}, {}, false, L"This kind of address is not shown.");
}

void Browser::OnFetched() {
  Fetched f;
  bool relayout = false;
  while (worker_ && worker_->Take(f)) {
    if (!f.picture) {
      if (busy_ && f.tag == pending_.seq) Commit(pending_, f.bytes, f.contentType, f.ok, f.error);
      continue;
    }
    if (f.tag != docSerial_) continue;  // for a page no longer shown
    auto it = images_.find(f.url);
    if (it == images_.end()) continue;
    if (f.ok) it->second->Decode(f.bytes);
    else it->second->state = Image::Failed;
    relayout = true;
  }
  if (relayout) {
    Relayout();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

void Browser::Commit(const Pending& p, const std::string& bytes, const std::wstring& contentType, bool ok,
                     const std::wstring& error) {
  std::wstring reason = error;
  std::wstring type = contentType.substr(0, contentType.find(L';'));
  for (wchar_t& c : type)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  while (!type.empty() && type.back() == L' ') type.pop_back();
  if (ok && !type.empty() && type.compare(0, 5, L"text/") != 0) {
    ok = false;
    reason = L"The address holds no page to show (" + type + L").";
  }
  if (!ok) {
    ShowPage(p,
             L"<html><body style='font-family: Tahoma; font-size: 10pt'><h3>The page cannot be shown</h3><p>" +
                 Escape(p.url) + L"</p><p>" + Escape(reason.empty() ? L"It could not be loaded." : reason) +
                 L"</p></body></html>",
             true);
    return;
  }
  std::wstring text = DecodeBytes(bytes, DetectCodePage(bytes, contentType));
  if (type == L"text/plain") {
    std::wstring html = L"<html><body><div style='font-family: Courier New; white-space: nowrap'>";
    for (wchar_t c : text) {
      if (c == L'\n') html += L"<br>";
      else if (c == L' ') html += L"&nbsp;";
      else if (c != L'\r') html += Escape(std::wstring(1, c));
    }
    text = html + L"</div></body></html>";
  }
  ShowPage(p, text, false);
}

void Browser::ShowPage(const Pending& p, const std::wstring& text, bool isError) {
  // Where the page being left was scrolled to.
  if (index_ >= 0 && index_ < static_cast<int>(history_.size())) history_[index_].scroll = scroll_;

  auto tree = std::make_shared<PageTree>();
  tree->url = p.url;
  tree->root = ParseHtml(text);
  ComputeStyles(tree->root.get(), CollectStyleSheet(tree->root.get()));
  pressed_ = nullptr;
  images_.clear();
  ++docSerial_;
  if (worker_) worker_->CancelPending();
  layout_.reset();  // it points into the tree being left
  tree_ = tree;
  title_.clear();
  if (!isError)
    if (Node* t = FindElement(tree->root.get(), L"title")) title_ = CollapseSpaces(TextContent(*t));
  HtmlDocument* doc = HtmlDocument::Create(tree);
  HtmlDocument* old = document_;
  document_ = doc;
  url_ = p.url;

  POINT scroll = {0, 0};
  if (p.historyIndex >= 0 && p.historyIndex < static_cast<int>(history_.size())) {
    index_ = p.historyIndex;
    scroll = history_[index_].scroll;
  } else {
    history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back({p.url, {0, 0}});
    if (static_cast<int>(history_.size()) > kMaxHistory) history_.erase(history_.begin());
    index_ = static_cast<int>(history_.size()) - 1;
  }
  busy_ = false;
  scroll_ = {0, 0};
  Relayout();
  ScrollTo(scroll.x, scroll.y);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  if (old) old->Release();
  if (events_) events_->OnDocumentComplete(url_);
}

std::shared_ptr<Image> Browser::PictureFor(const Node& img) {
  const std::wstring* src = img.Attr(L"src");
  if (!src || src->empty() || !tree_) return nullptr;
  std::wstring url = StripFragment(ResolveUrl(tree_->url, *src));
  auto& slot = images_[url];
  if (slot) return slot;
  slot = std::make_shared<Image>();
  std::wstring scheme = SchemeOf(url);
  if (scheme == L"file") {
    std::string bytes;
    std::wstring error;
    if (ReadLocalFile(FileUrlToPath(url), bytes, error)) slot->Decode(bytes);
    else slot->state = Image::Failed;
  } else if ((scheme == L"http" || scheme == L"https") && worker_) {
    worker_->Fetch(docSerial_, true, url);
  } else {
    slot->state = Image::Failed;
  }
  return slot;
}

void Browser::Relayout() {
  if (!tree_ || !hwnd_ || laying_) return;
  // Scroll bars that come or go change the width: then once more at the new width.
  laying_ = true;
  for (int pass = 0; pass < 2; ++pass) {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    layout_ = std::make_unique<Layout>(tree_->root.get(), *fonts_,
                                       [this](const Node& img) { return PictureFor(img); }, rc.right);
    layoutWidth_ = rc.right;
    UpdateScrollBars();
    RECT after;
    GetClientRect(hwnd_, &after);
    if (after.right == rc.right) break;
  }
  laying_ = false;
  ScrollTo(scroll_.x, scroll_.y);
}

std::wstring Browser::LocationName() const {
  std::wstring scheme = SchemeOf(url_);
  if ((scheme == L"http" || scheme == L"https") && !title_.empty()) return title_;
  if (scheme == L"about") return url_;
  return LastSegment(url_);
}

IDispatch* Browser::GetDocument() const {
  if (!document_) return nullptr;
  document_->AddRef();
  return static_cast<IDispatch*>(document_);
}

Node* Browser::Root() const { return tree_ ? tree_->root.get() : nullptr; }

// --- Scrolling ------------------------------------------------------------------------------

void Browser::UpdateScrollBars() {
  if (!hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  SIZE doc = layout_ ? layout_->DocumentSize() : SIZE{0, 0};
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = doc.cy > 0 ? doc.cy - 1 : 0;
  si.nPage = static_cast<UINT>(rc.bottom);
  si.nPos = scroll_.y;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  GetClientRect(hwnd_, &rc);  // the vertical bar may have come or gone
  si.nMax = doc.cx > 0 ? doc.cx - 1 : 0;
  si.nPage = static_cast<UINT>(rc.right);
  si.nPos = scroll_.x;
  SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
}

void Browser::ScrollTo(int x, int y) {
  if (!hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  SIZE doc = layout_ ? layout_->DocumentSize() : SIZE{0, 0};
  x = std::clamp(x, 0, std::max(0, static_cast<int>(doc.cx - rc.right)));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(doc.cy - rc.bottom)));
  if (x == scroll_.x && y == scroll_.y) return;
  scroll_ = {x, y};
  SetScrollPos(hwnd_, SB_HORZ, x, TRUE);
  SetScrollPos(hwnd_, SB_VERT, y, TRUE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// --- Input ----------------------------------------------------------------------------------

Node* Browser::NodeAt(POINT client) const {
  if (!layout_) return nullptr;
  Node* n = layout_->HitTest({client.x + scroll_.x, client.y + scroll_.y});
  // Outside every element the page itself is hit: its body, else its html element.
  if (n && n->tag == L"#document" && tree_) {
    Node* body = FindElement(tree_->root.get(), L"body");
    n = body ? body : FindElement(tree_->root.get(), L"html");
  }
  return n;
}

Node* Browser::LinkAt(POINT client) const {
  for (Node* n = NodeAt(client); n; n = n->parent)
    if (n->IsElement(L"a") && n->Attr(L"href")) return n;
  return nullptr;
}

void Browser::Click(POINT client) {
  Node* hit = NodeAt(client);
  Node* pressed = pressed_;
  pressed_ = nullptr;
  if (!hit || !pressed || !IsInside(hit, pressed) || !document_) return;
  // The page, its document and the event stay alive while the sinks run, whatever they do.
  std::shared_ptr<PageTree> tree = tree_;
  HtmlDocument* doc = document_;
  doc->AddRef();
  HtmlEventObj* event = HtmlEventObj::Create(tree, hit, L"click", client);
  doc->FireClick(event);
  bool cancelled = event->Cancelled();
  event->Release();
  doc->Release();
  if (cancelled || tree != tree_) return;
  for (Node* n = hit; n; n = n->parent) {
    if (n->IsElement(L"a") && n->Attr(L"href")) {
      NavigateTo(NormalizeUrl(ResolveUrl(tree->url, *n->Attr(L"href"))), -1);
      return;
    }
  }
}

void Browser::ContextMenu(POINT screen) {
  if (screen.x == -1 && screen.y == -1) {
    screen = {0, 0};
    ClientToScreen(hwnd_, &screen);
  }
  HRESULT hr = events_ ? events_->OnContextMenu(0 /* CONTEXT_MENU_DEFAULT */, screen) : S_FALSE;
  if (hr == S_OK || !hwnd_) return;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | (CanGoBack() ? 0 : MF_GRAYED), kContextMenuBack, L"Back");
  AppendMenuW(menu, MF_STRING | (CanGoForward() ? 0 : MF_GRAYED), kContextMenuForward, L"Forward");
  UINT cmd = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd_, nullptr));
  DestroyMenu(menu);
  if (cmd == kContextMenuBack) GoBack();
  else if (cmd == kContextMenuForward) GoForward();
}

// --- Painting -------------------------------------------------------------------------------

void Browser::Paint(HDC dc, const RECT& rc) {
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT docRect = rc;
  OffsetRect(&docRect, scroll_.x, scroll_.y);
  SetViewportOrgEx(mem, -docRect.left, -docRect.top, nullptr);
  if (layout_) {
    PaintLayout(mem, *layout_, docRect);
  } else {
    SetBkColor(mem, RGB(255, 255, 255));
    ExtTextOutW(mem, 0, 0, ETO_OPAQUE, &docRect, nullptr, 0, nullptr);
  }
  SetViewportOrgEx(mem, 0, 0, nullptr);
  BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

LRESULT Browser::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = hwnd_;
  switch (msg) {
    case kLoadMessage:
      Load(static_cast<int>(wParam));
      return 0;
    case kFetchedMessage:
      OnFetched();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(dc, ps.rcPaint);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT rc;
      GetClientRect(h, &rc);
      Paint(reinterpret_cast<HDC>(wParam), rc);
      return 0;
    }
    case WM_SIZE: {
      // Only a new width moves the page's boxes; a new height changes the scroll range alone.
      RECT rc;
      GetClientRect(h, &rc);
      if (!layout_ || rc.right != layoutWidth_) {
        Relayout();
      } else {
        UpdateScrollBars();
        ScrollTo(scroll_.x, scroll_.y);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      SCROLLINFO si = {};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      GetScrollInfo(h, bar, &si);
      int pos = bar == SB_VERT ? scroll_.y : scroll_.x;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: pos -= kLineStep; break;
        case SB_LINEDOWN: pos += kLineStep; break;
        case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = si.nMax; break;
        default: break;
      }
      if (bar == SB_VERT) ScrollTo(scroll_.x, pos);
      else ScrollTo(pos, scroll_.y);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      ScrollTo(scroll_.x, scroll_.y - MulDiv(delta, 3 * kLineStep, WHEEL_DELTA));
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      RECT rc;
      GetClientRect(h, &rc);
      switch (wParam) {
        case VK_UP: ScrollTo(scroll_.x, scroll_.y - kLineStep); return 0;
        case VK_DOWN: ScrollTo(scroll_.x, scroll_.y + kLineStep); return 0;
        case VK_LEFT: ScrollTo(scroll_.x - kLineStep, scroll_.y); return 0;
        case VK_RIGHT: ScrollTo(scroll_.x + kLineStep, scroll_.y); return 0;
        case VK_PRIOR: ScrollTo(scroll_.x, scroll_.y - rc.bottom); return 0;
        case VK_NEXT:
        case VK_SPACE: ScrollTo(scroll_.x, scroll_.y + rc.bottom); return 0;
        case VK_HOME: ScrollTo(0, 0); return 0;
        case VK_END: ScrollTo(scroll_.x, INT_MAX / 2); return 0;
        case VK_BACK: GoBack(); return 0;
        default: break;
      }
      break;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(h, &pt);
        SetCursor(LoadCursorW(nullptr, LinkAt(pt) ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      SetCapture(h);
      pressed_ = NodeAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      Click({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CAPTURECHANGED:
      return 0;
    case WM_CONTEXTMENU:
      ContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    default:
      break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace htmlview
