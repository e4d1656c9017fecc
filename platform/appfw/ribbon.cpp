/*
 * Reads a ribbon's text description from a resource and shows it as a bar with an application
 * button, a quick-access row, tabs and panels. LoadFromResource parses into a separate Content,
 * and Adopt swaps it in once the whole text has proved sound. RecalcLayout gives the visible
 * elements their rectangles, and drawing, hit testing and tooltips work from those. A click on a
 * button ends in a WM_COMMAND posted to the frame, and the idle update asks that same target for
 * enabled and checked states. m_pHot and m_pPressed point into the element lists, so code that
 * replaces or hides elements clears them.
 */
#include "ribbon.h"

#include <algorithm>
#include <string>

#include "afxcore.h"
#include "appcore.h"
#include "looks.h"
#include "tooltip.h"
#include "visualmanager.h"

IMPLEMENT_DYNAMIC(CMFCRibbonBar, CWnd)

namespace {

// Limits of a description; anything beyond them is a damaged description, not a big one.
constexpr size_t kMaxDescriptionBytes = 256 * 1024;
constexpr int kMaxTextChars = 255;
constexpr size_t kMaxCategories = 32;
constexpr size_t kMaxPanels = 32;
constexpr size_t kMaxPanelElements = 64;
constexpr size_t kMaxTabButtons = 16;
constexpr size_t kMaxMenuItems = 32;
constexpr size_t kMaxQuick = 32;
constexpr int kSmallImage = 16;
constexpr int kLargeImage = 32;
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// Rows of the bar, top to bottom: quick-access row, tab row, panel area.
constexpr int kQuickTop = 2;
constexpr int kQuickSize = 22;
constexpr int kTabTop = 26;
constexpr int kTabHeight = 24;
constexpr int kPanelTop = kTabTop + kTabHeight;
constexpr int kPanelHeight = 92;
// The panel area starts at 26 + 24 = 50, so the open bar is 50 + 92 = 142 pixels high and the
// folded one 51.
constexpr int kBarHeight = kPanelTop + kPanelHeight;
constexpr int kMinimizedHeight = kPanelTop + 1;  // the tab row and its lower edge
constexpr int kCaptionHeight = 17;
constexpr int kSmallRow = 22;
constexpr int kRoundButton = 42;

// One statement of a description: its word and its name=value attributes.
struct Statement {
  std::wstring word;
  struct Value {
    std::wstring name;
    // Tells which of the two fields below holds the value: quoted values fill text, bare digits
    // fill number.
    bool bText = false;
    std::wstring text;
    unsigned long long number = 0;
  };
  std::vector<Value> values;

  // Null when the statement does not give the name. Readers take that as an optional attribute
  // left out, and SplitLine uses it to refuse a name given twice.
  const Value* Find(const wchar_t* name) const {
    for (const Value& v : values)
      if (v.name == name) return &v;
    return nullptr;
  }
};

bool IsNameChar(wchar_t c) { return (c >= L'a' && c <= L'z') || c == L'_'; }

// Splits one line; false with a reason when it is not well formed.
bool SplitLine(const std::wstring& line, Statement& st, std::wstring& error) {
  size_t i = 0, n = line.size();
  auto skipBlanks = [&] {
    while (i < n && (line[i] == L' ' || line[i] == L'\t' || line[i] == L'\r')) ++i;
  };
  skipBlanks();
  while (i < n && IsNameChar(line[i])) st.word += line[i++];
  if (st.word.empty()) {
    error = L"a statement must start with a word";
    return false;
  }
  for (;;) {
    // Attributes must be parted by blanks. If skipBlanks did not move and the line goes on,
    // something is glued to the word or value before it, as the x in id=5x.
    size_t before = i;
    skipBlanks();
    if (i >= n) return true;
    if (i == before) {
      error = L"unexpected character after '" + st.word + L"'";
      return false;
    }
    Statement::Value v;
    while (i < n && IsNameChar(line[i])) v.name += line[i++];
    if (v.name.empty() || i >= n || line[i] != L'=') {
      error = L"expected name=value";
      return false;
    }
    ++i;
    if (i < n && line[i] == L'"') {
      v.bText = true;
      ++i;
      for (;;) {
        if (i >= n) {
          error = L"text without its closing quote";
          return false;
        }
        if (line[i] == L'"') {
          // Two quotes in a row stand for one quote inside the text, so "Say ""Hi""" is read as
          // Say "Hi"; a single quote ends the text.
          if (i + 1 < n && line[i + 1] == L'"') {
            v.text += L'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v.text += line[i++];
      }
      if (v.text.size() > static_cast<size_t>(kMaxTextChars)) {
        error = L"text longer than 255 characters";
        return false;
      }
    } else {
      size_t digits = 0;
      while (i < n && line[i] >= L'0' && line[i] <= L'9') {
        // Nine digits are the limit, so the largest value, 999999999, still fits an int when it is
        // cast later. Leading zeros count as digits too, so 0000000001 is refused.
        if (++digits > 9) {
          error = L"number too large";
          return false;
        }
        v.number = v.number * 10 + static_cast<unsigned>(line[i++] - L'0');
      }
      if (!digits) {
        error = L"value of '" + v.name + L"' is neither a number nor quoted text";
        return false;
      }
    }
    if (st.Find(v.name.c_str())) {
      error = L"'" + v.name + L"' given twice";
      return false;
    }
    st.values.push_back(std::move(v));
  }
}

// Checks the attributes a statement may have; fills the ones asked for.
struct Expect {
  const wchar_t* name;
  bool bText;
  bool bRequired;
};

// Refuses unknown names and wrong kinds of value first, then missing required ones. Once it has
// succeeded, the caller may use Find on a required attribute without a null check, as Parse does
// for version.
bool CheckValues(const Statement& st, std::initializer_list<Expect> allowed, std::wstring& error) {
  for (const Statement::Value& v : st.values) {
    const Expect* e = nullptr;
    for (const Expect& a : allowed)
      if (v.name == a.name) e = &a;
    if (!e) {
      error = L"'" + st.word + L"' has no attribute '" + v.name + L"'";
      return false;
    }
    if (e->bText != v.bText) {
      error = L"'" + v.name + L"' must be " + (e->bText ? L"quoted text" : L"a number");
      return false;
    }
  }
  for (const Expect& a : allowed)
    if (a.bRequired && !st.Find(a.name)) {
      error = L"'" + st.word + L"' needs '" + a.name + L"'";
      return false;
    }
  return true;
}

CString TextOf(const Statement& st, const wchar_t* name) {
  const Statement::Value* v = st.Find(name);
  return v ? CString(v->text.c_str()) : CString();
}

// Gives -1 for an element without an image; layout and drawing test for a number of 0 or more.
int ImageOf(const Statement& st) {
  const Statement::Value* v = st.Find(L"image");
  return v ? static_cast<int>(v->number) : -1;
}

// WM_COMMAND carries the id in the low 16 bits of wParam, hence the upper limit. 0 is kept free
// because the application menu uses it to mark a separator.
bool CommandIdOf(const Statement& st, UINT& id, std::wstring& error) {
  const Statement::Value* v = st.Find(L"id");
  if (!v || v->number < 1 || v->number > 0xFFFF) {
    error = L"command id must be 1 to 65535";
    return false;
  }
  id = static_cast<UINT>(v->number);
  return true;
}

// Text with the menu's '&' marks taken out, for places that show no mnemonics.
CString WithoutMnemonics(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    // A single & goes and the character after it stays; a double one becomes one &. "&Save &&
    // Close" gives "Save & Close", and an & at the very end is dropped.
    if (text[i] == L'&') {
      if (i + 1 < text.GetLength() && text[i + 1] == L'&') out += L'&';
      ++i;
      if (i >= text.GetLength()) break;
      if (text[i] == L'&') continue;
    }
    out += text[i];
  }
  return out;
}

SIZE TextSize(HDC hdc, const CString& text) {
  SIZE size = {0, 0};
  ::GetTextExtentPoint32W(hdc, text, text.GetLength(), &size);
  return size;
}

COLORREF Mix(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

void Fill(HDC hdc, const RECT& rc, COLORREF color) {
  ::SetBkColor(hdc, color);
  ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

void Frame(HDC hdc, const RECT& rc, COLORREF color) {
  HBRUSH br = ::CreateSolidBrush(color);
  ::FrameRect(hdc, &rc, br);
  ::DeleteObject(br);
}

// The font belongs to the global data. Callers select it into a DC and put the old one back, but
// must not delete it.
HFONT RibbonFont() { return static_cast<HFONT>(GetGlobalData()->fontRegular.GetSafeHandle()); }

// A DC for measuring text in the ribbon's font.
class CMeasureDC {
 public:
  // Text must be measured in the same font that Draw selects, or the rectangles would not fit the
  // labels.
  CMeasureDC() : m_hdc(::CreateCompatibleDC(nullptr)) { m_old = ::SelectObject(m_hdc, RibbonFont()); }
  ~CMeasureDC() {
    ::SelectObject(m_hdc, m_old);
    ::DeleteDC(m_hdc);
  }
  operator HDC() const { return m_hdc; }

 private:
  HDC m_hdc;
  HGDIOBJ m_old;
};

}  // namespace

// The update state of one ribbon element, as update handlers set it.
class CRibbonCmdUI : public CCmdUI {
 public:
  CMFCRibbonBaseElement* m_pElement = nullptr;
  BOOL m_bChanged = FALSE;
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    Set(m_pElement->m_bEnabled, bOn ? TRUE : FALSE);
  }
  // The two kinds of mark exclude each other, so the latest call also sets m_bRadio. DrawButton
  // shows a check as a pressed face and a radio choice as a dot.
  void SetCheck(int nCheck) override {
    Set(m_pElement->m_nCheck, nCheck);
    Set(m_pElement->m_bRadio, FALSE);
  }
  void SetRadio(BOOL bOn) override {
    Set(m_pElement->m_nCheck, bOn ? 1 : 0);
    Set(m_pElement->m_bRadio, TRUE);
  }
  void SetText(LPCWSTR) override {}  // ribbon labels come from the description

 private:
  template <typename T>
  void Set(T& field, T value) {
    // A change is flagged only when the value differs. Update handlers repeat the same state on
    // idle after idle, and without this test each pass would repaint the buttons.
    if (field != value) {
      field = value;
      m_bChanged = TRUE;
    }
  }
};

// A new text changes the element's width, so the bar that holds it is laid out again. Without a
// parent window the text is just stored, and the layout made later picks it up.
void CMFCRibbonBaseElement::SetText(LPCWSTR lpszText) {
  m_strText = lpszText;
  if (!m_pParentWnd || !m_pParentWnd->m_hWnd) return;
  if (auto* pRibbon = DYNAMIC_DOWNCAST(CMFCRibbonBar, m_pParentWnd)) pRibbon->RecalcLayout();
  else if (auto* pStatus = DYNAMIC_DOWNCAST(CMFCRibbonStatusBar, m_pParentWnd)) pStatus->RecalcLayout();
}

CMFCRibbonButton* CMFCRibbonPanel::GetElement(int i) const {
  return i >= 0 && i < GetCount() ? m_elements[static_cast<size_t>(i)].get() : nullptr;
}

CMFCRibbonPanel* CMFCRibbonCategory::GetPanel(int i) const {
  return i >= 0 && i < GetPanelCount() ? m_panels[static_cast<size_t>(i)].get() : nullptr;
}

// What one description makes; it replaces the ribbon's content only when all of it is sound.
struct CMFCRibbonBar::Content {
  CMFCRibbonApplicationButton app;
  std::vector<std::unique_ptr<CMFCRibbonCategory>> categories;
  std::vector<std::unique_ptr<CMFCRibbonButton>> tabButtons;
  std::vector<UINT> quick;
  Strip small;
  Strip large;
  // Frees the bitmaps still held here. After a failed parse these are the strips loaded so far;
  // after Adopt there are none, because it empties both strips.
  ~Content() {
    for (Strip* s : {&small, &large}) {
      if (s->hNormal) ::DeleteObject(s->hNormal);
      if (s->hDisabled) ::DeleteObject(s->hDisabled);
    }
  }
};

namespace {

// Loads an image strip and makes its greyed twin; false when the bitmap is missing or its
// height is not the image size.
bool LoadStrip(HINSTANCE hInstance, UINT nID, int nSize, HBITMAP& hNormal, HBITMAP& hDisabled, int& nCount) {
  HBITMAP src = static_cast<HBITMAP>(
      ::LoadImageW(hInstance, MAKEINTRESOURCEW(nID), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!src) return false;
  BITMAP bm = {};
  ::GetObjectW(src, sizeof bm, &bm);
  // A strip is one row of square images, so its width must be a multiple of its height: 160 by 16
  // pixels holds ten small images. The upper width limit also bounds the pixel buffer below.
  if (bm.bmHeight != nSize || bm.bmWidth < nSize || bm.bmWidth % nSize != 0 || bm.bmWidth > 64 * 1024) {
    ::DeleteObject(src);
    return false;
  }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for rows from top to bottom. The same header serves reading and both
  // new bitmaps, so the pixels can be copied over as one block.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
  HDC screen = ::GetDC(nullptr);
  int rows = ::GetDIBits(screen, src, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
  ::DeleteObject(src);
  // The source bitmap is gone by now; both new bitmaps are made from the pixels read out of it.
  bool ok = rows == bm.bmHeight;
  void* bits = nullptr;
  if (ok) {
    hNormal = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (hNormal) memcpy(bits, pixels.data(), pixels.size() * sizeof(DWORD));
    // Disabled images: light grey of the same shapes; the transparent colour stays.
    for (DWORD& p : pixels) {
      DWORD rgb = p & 0xFFFFFF;
      // The key colour must stay exact, because DrawImage leaves out pixels of that colour.
      // Greyed, it would show as a box around the image.
      if (rgb == 0xFF00FF) continue;
      // The weighted brightness is squeezed into the range 128 to 255: black becomes 128, pure red
      // (brightness 76) becomes 166 and white becomes 255.
      DWORD lum = (((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100;
      DWORD grey = 128 + lum / 2;
      p = (grey << 16) | (grey << 8) | grey;
    }
    hDisabled = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (hDisabled) memcpy(bits, pixels.data(), pixels.size() * sizeof(DWORD));
    // When one of the two bitmaps could not be made, the other stays in the caller's Content,
    // whose destructor frees it.
    ok = hNormal && hDisabled;
  }
  ::ReleaseDC(nullptr, screen);
  nCount = bm.bmWidth / nSize;
  return ok;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMFCRibbonBar, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, &CMFCRibbonBar::OnMouseLeave)
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCRibbonBar::OnPrintClient)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, &CMFCRibbonBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CMFCRibbonBar::CMFCRibbonBar() { m_appButton.m_pParentWnd = this; }

CMFCRibbonBar::~CMFCRibbonBar() {
  // The window goes first, while the members that OnDestroy works with still exist.
  if (m_hWnd) DestroyWindow();
  for (Strip* s : {&m_small, &m_large}) {
    if (s->hNormal) ::DeleteObject(s->hNormal);
    if (s->hDisabled) ::DeleteObject(s->hDisabled);
  }
}

BOOL CMFCRibbonBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
  CRect client;
  pParentWnd->GetClientRect(client);
  if (!CreateEx(0, cls, L"Ribbon", dwStyle | WS_CHILD | WS_CLIPSIBLINGS, 0, 0, client.Width(),
                m_bMinimized ? kMinimizedHeight : kBarHeight,
                pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  // A frame takes the bar into its own layout. Under another kind of parent the bar keeps the
  // width it was created with until someone resizes it.
  if (auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, pParentWnd)) pFrame->AddControlBar(this, AFX_IDW_DOCKBAR_TOP);
  return TRUE;
}

int CMFCRibbonBar::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The program's tooltip setting for ribbons, else a plain tip wrapping at 300 pixels.
  if (CTooltipManager::CreateToolTip(m_pToolTip, this, AFX_TOOLTIP_TYPE_RIBBON)) {
    m_hToolTip = m_pToolTip->m_hWnd;
    if (!DYNAMIC_DOWNCAST(CMFCToolTipCtrl, m_pToolTip)) m_pToolTip->SetMaxTipWidth(300);
  }
  RecalcLayout();
  return 0;
}

void CMFCRibbonBar::OnDestroy() {
  CTooltipManager::DeleteToolTip(m_pToolTip);
  // Handle and count are reset together: a layout that still comes in finds no tooltip window, and
  // a new window starts counting its tools from 1.
  m_hToolTip = nullptr;
  m_nToolCount = 0;
  // The frame may outlive this bar: it must not lay out a window that is gone.
  if (auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
    pFrame->RemoveControlBar(this);
  CWnd::OnDestroy();
}

BOOL CMFCRibbonBar::LoadFromResource(UINT nID, HINSTANCE hInstance) {
  if (!hInstance) hInstance = AfxGetResourceHandle();
  m_strLoadError.Empty();
  HRSRC res = ::FindResourceW(hInstance, MAKEINTRESOURCEW(nID), L"RIBBON");
  HGLOBAL data = res ? ::LoadResource(hInstance, res) : nullptr;
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) {
    m_strLoadError.Format(L"no ribbon description %u", nID);
    return FALSE;
  }
  // The text is parsed apart from the live ribbon, so a bad description leaves the present content
  // as it was and sets m_strLoadError.
  Content content;
  if (!Parse(static_cast<const char*>(bytes), ::SizeofResource(hInstance, res), hInstance, content)) return FALSE;
  Adopt(content);
  return TRUE;
}

// Goes through the text line by line and stops at the first error. pCategory and pPanel hold the
// container that following statements fill. Image numbers and quick-access ids are collected with
// their line numbers and checked after the last line, because the strips are loaded then and a
// quick line may stand before the button it names. On failure, out may be partly filled and must
// be thrown away.
BOOL CMFCRibbonBar::Parse(const char* pText, size_t nBytes, HINSTANCE hInstance, Content& out) {
  auto fail = [&](int line, const std::wstring& why) {
    if (line > 0) m_strLoadError.Format(L"line %d: %s", line, why.c_str());
    else m_strLoadError = why.c_str();
    // Returning FALSE from here lets the callers write the message and leave in one statement.
    return FALSE;
  };
  if (nBytes > kMaxDescriptionBytes) return fail(0, L"description too large");
  if (nBytes >= 3 && memcmp(pText, "\xEF\xBB\xBF", 3) == 0) {
    pText += 3;
    nBytes -= 3;
  }
  std::wstring text;
  if (nBytes) {
    // The first call measures and the second converts. MB_ERR_INVALID_CHARS makes broken UTF-8
    // fail, where the default would put in replacement characters. The size limit above keeps
    // nBytes well within an int.
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pText, static_cast<int>(nBytes), nullptr, 0);
    if (n <= 0) return fail(0, L"description is not UTF-8 text");
    text.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pText, static_cast<int>(nBytes), text.data(), n);
  }
  // TextOf builds its strings from zero-terminated text, so a zero character inside would cut a
  // label short without a message.
  if (text.find(L'\0') != std::wstring::npos) return fail(0, L"description holds a zero character");

  bool bVersion = false, bImages = false, bApp = false;
  UINT nSmallID = 0, nLargeID = 0;
  CMFCRibbonCategory* pCategory = nullptr;
  CMFCRibbonPanel* pPanel = nullptr;
  struct ImageUse {
    int line;
    int index;
    bool bLarge;
  };
  std::vector<ImageUse> images;
  std::vector<std::pair<int, UINT>> quick;
  std::wstring error;
  size_t pos = 0;
  int line = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring raw = text.substr(pos, end - pos);
    // Steps past the line break. For the last line this gives text.size() + 1, which ends the
    // loop; a text that ends with a line break yields one more, empty line, which is skipped.
    pos = end + 1;
    ++line;
    size_t first = raw.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos || raw[first] == L'#') continue;
    Statement st;
    if (!SplitLine(raw, st, error)) return fail(line, error);
    const std::wstring& w = st.word;
    // Until the version line has been read no other statement is accepted. Afterwards a second
    // 'ribbon' line falls through to the unknown statements.
    if (!bVersion) {
      if (w != L"ribbon") return fail(line, L"the description must start with 'ribbon version=1'");
      if (!CheckValues(st, {{L"version", false, true}}, error)) return fail(line, error);
      if (st.Find(L"version")->number != 1) return fail(line, L"unknown version");
      bVersion = true;
    } else if (w == L"images") {
      if (bImages) return fail(line, L"'images' given twice");
      if (!CheckValues(st, {{L"small", false, false}, {L"large", false, false}}, error)) return fail(line, error);
      // Just the bitmap ids are noted here; the strips are loaded after the last line, so an
      // 'images' line may also stand below the buttons that use it.
      for (auto [name, pID] : {std::pair{L"small", &nSmallID}, std::pair{L"large", &nLargeID}}) {
        const Statement::Value* v = st.Find(name);
        if (!v) continue;
        if (v->number < 1 || v->number > 0xFFFF) return fail(line, L"bitmap id must be 1 to 65535");
        *pID = static_cast<UINT>(v->number);
      }
      bImages = true;
    } else if (w == L"application") {
      if (bApp) return fail(line, L"'application' given twice");
      if (!CheckValues(st, {{L"text", true, true}, {L"image", false, false}, {L"tip", true, false}}, error))
        return fail(line, error);
      out.app.m_strText = TextOf(st, L"text");
      out.app.m_strToolTip = TextOf(st, L"tip");
      out.app.m_nSmallImageIndex = ImageOf(st);
      if (out.app.m_nSmallImageIndex >= 0) images.push_back({line, out.app.m_nSmallImageIndex, false});
      bApp = true;
    } else if (w == L"item" || w == L"separator") {
      if (out.app.m_items.size() >= kMaxMenuItems) return fail(line, L"too many menu items");
      // Items and separators go to the application button, whichever category is open at the time.
      // A separator is kept as an item with id 0, which ShowApplicationMenu turns into a menu
      // separator.
      CMFCRibbonApplicationButton::MenuItem item{0, CString(), -1};
      if (w == L"item") {
        if (!CheckValues(st, {{L"id", false, true}, {L"text", true, true}, {L"image", false, false}}, error))
          return fail(line, error);
        if (!CommandIdOf(st, item.nID, error)) return fail(line, error);
        item.strText = TextOf(st, L"text");
        item.nImage = ImageOf(st);
        if (item.nImage >= 0) images.push_back({line, item.nImage, false});
      } else if (!CheckValues(st, {}, error)) {
        return fail(line, error);
      }
      out.app.m_items.push_back(item);
    } else if (w == L"quick") {
      if (!CheckValues(st, {{L"id", false, true}}, error)) return fail(line, error);
      UINT id = 0;
      if (!CommandIdOf(st, id, error)) return fail(line, error);
      if (quick.size() >= kMaxQuick) return fail(line, L"too many quick-access commands");
      quick.emplace_back(line, id);
    } else if (w == L"category") {
      if (!CheckValues(st, {{L"text", true, true}}, error)) return fail(line, error);
      if (out.categories.size() >= kMaxCategories) return fail(line, L"too many categories");
      out.categories.push_back(std::make_unique<CMFCRibbonCategory>());
      pCategory = out.categories.back().get();
      pCategory->m_strName = TextOf(st, L"text");
      // A new category closes the open panel. Without this, a button placed directly after the
      // category line would land in the previous category's panel.
      pPanel = nullptr;
    } else if (w == L"panel") {
      if (!pCategory) return fail(line, L"'panel' outside a category");
      if (!CheckValues(st, {{L"text", true, true}}, error)) return fail(line, error);
      if (pCategory->m_panels.size() >= kMaxPanels) return fail(line, L"too many panels");
      pCategory->m_panels.push_back(std::make_unique<CMFCRibbonPanel>());
      pPanel = pCategory->m_panels.back().get();
      pPanel->m_strName = TextOf(st, L"text");
    } else if (w == L"large" || w == L"small" || w == L"tabbutton") {
      if (!CheckValues(st, {{L"id", false, true}, {L"text", true, true}, {L"image", false, false}, {L"tip", true, false}},
                       error))
        return fail(line, error);
      auto button = std::make_unique<CMFCRibbonButton>();
      if (!CommandIdOf(st, button->m_nID, error)) return fail(line, error);
      button->m_strText = TextOf(st, L"text");
      button->m_strToolTip = TextOf(st, L"tip");
      // The word decides in which strip the image number counts: 'large' uses the 32-pixel strip,
      // 'small' and 'tabbutton' the 16-pixel one.
      bool bLarge = w == L"large";
      int image = ImageOf(st);
      if (bLarge) {
        button->m_nLargeImageIndex = image;
        button->m_bLarge = TRUE;
      } else {
        button->m_nSmallImageIndex = image;
      }
      if (image >= 0) images.push_back({line, image, bLarge});
      if (w == L"tabbutton") {
        if (out.tabButtons.size() >= kMaxTabButtons) return fail(line, L"too many tab-row buttons");
        out.tabButtons.push_back(std::move(button));
      } else {
        if (!pPanel) return fail(line, L"'" + w + L"' outside a panel");
        if (pPanel->m_elements.size() >= kMaxPanelElements) return fail(line, L"too many buttons in a panel");
        pPanel->m_elements.push_back(std::move(button));
      }
    } else {
      return fail(line, L"unknown statement '" + w + L"'");
    }
  }
  if (!bVersion) return fail(0, L"empty description");

  if (nSmallID && !LoadStrip(hInstance, nSmallID, kSmallImage, out.small.hNormal, out.small.hDisabled, out.small.nCount))
    return fail(0, L"small image strip missing or not 16 pixels high");
  if (nLargeID && !LoadStrip(hInstance, nLargeID, kLargeImage, out.large.hNormal, out.large.hDisabled, out.large.nCount))
    return fail(0, L"large image strip missing or not 32 pixels high");
  out.small.nSize = kSmallImage;
  out.large.nSize = kLargeImage;
  for (const ImageUse& use : images) {
    const Strip& s = use.bLarge ? out.large : out.small;
    // Numbers count from 0, so a strip of ten images takes 0 to 9. The line kept with the number
    // lets the message point at the statement that used it.
    if (use.index >= s.nCount) return fail(use.line, L"image beyond its strip");
  }
  // A quick-access command repeats a button of the ribbon: its text and small image.
  for (auto [qline, id] : quick) {
    bool found = false;
    for (const auto& c : out.categories)
      for (const auto& p : c->m_panels)
        for (const auto& e : p->m_elements) found = found || e->m_nID == id;
    for (const auto& e : out.tabButtons) found = found || e->m_nID == id;
    for (const auto& item : out.app.m_items) found = found || item.nID == id;
    if (!found) return fail(qline, L"quick-access command is on no button or menu item");
    // A repeated id is dropped without an error: 5, 7, 5 becomes 5, 7.
    if (std::find(out.quick.begin(), out.quick.end(), id) == out.quick.end()) out.quick.push_back(id);
  }
  return TRUE;
}

// Takes over all that Parse made. The order matters: the element pointers are cleared before the
// old elements are deleted, and the quick-access row is built last, from the new content.
void CMFCRibbonBar::Adopt(Content& content) {
  m_pPressed = m_pHot = nullptr;
  // The application button is filled field by field, so it keeps its address, which HitTest and
  // the mouse handlers compare with, and the parent set in the constructor.
  m_appButton.m_strText = content.app.m_strText;
  m_appButton.m_strToolTip = content.app.m_strToolTip;
  m_appButton.m_nSmallImageIndex = content.app.m_nSmallImageIndex;
  m_appButton.m_items = std::move(content.app.m_items);
  m_categories = std::move(content.categories);
  m_tabButtons = std::move(content.tabButtons);
  for (Strip* s : {&m_small, &m_large}) {
    if (s->hNormal) ::DeleteObject(s->hNormal);
    if (s->hDisabled) ::DeleteObject(s->hDisabled);
  }
  m_small = content.small;
  m_large = content.large;
  // Emptied because content's destructor deletes the bitmaps it still holds, and the ribbon now
  // draws with these.
  content.small = Strip();
  content.large = Strip();
  // SetText finds the bar to lay out again through m_pParentWnd.
  ForEachElement([this](CMFCRibbonBaseElement* e) { e->m_pParentWnd = this; });
  m_nActiveCategory = m_categories.empty() ? -1 : 0;
  m_defaultQuick = content.quick;
  m_bLoaded = TRUE;
  // Looks the ids up in the menu items, panels and tab-row buttons, so those must already be in
  // place. It also runs the layout for the new content.
  SetQuickAccessCommands(m_defaultQuick);
}

CMFCRibbonCategory* CMFCRibbonBar::GetCategory(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCategoryCount() ? m_categories[static_cast<size_t>(nIndex)].get() : nullptr;
}

CMFCRibbonButton* CMFCRibbonBar::GetTabButton(int i) const {
  return i >= 0 && i < GetTabButtonCount() ? m_tabButtons[static_cast<size_t>(i)].get() : nullptr;
}

CMFCRibbonButton* CMFCRibbonBar::GetQuickAccessButton(int i) const {
  return i >= 0 && i < GetQuickAccessCount() ? m_quick[static_cast<size_t>(i)].get() : nullptr;
}

// Answers TRUE also when the category was already active, without a new layout, and FALSE when it
// does not belong to this ribbon.
BOOL CMFCRibbonBar::SetActiveCategory(CMFCRibbonCategory* pCategory) {
  for (size_t i = 0; i < m_categories.size(); ++i) {
    if (m_categories[i].get() != pCategory) continue;
    if (m_nActiveCategory != static_cast<int>(i)) {
      m_nActiveCategory = static_cast<int>(i);
      // The old category's buttons are hidden by the new layout; a pointer kept here could leave
      // one of them hot or pressed out of sight.
      m_pPressed = m_pHot = nullptr;
      RecalcLayout();
    }
    return TRUE;
  }
  return FALSE;
}

// Visits the buttons of every category, shown or not, then the tab row, then the quick-access row.
// The application button is left out, so callers that need it, such as UpdateToolTips and HitTest,
// treat it on their own.
void CMFCRibbonBar::ForEachElement(const std::function<void(CMFCRibbonBaseElement*)>& fn) const {
  for (const auto& c : m_categories)
    for (const auto& p : c->m_panels)
      for (const auto& e : p->m_elements) fn(e.get());
  for (const auto& e : m_tabButtons) fn(e.get());
  for (const auto& e : m_quick) fn(e.get());
}

// Leaves out the quick-access buttons, because these are copies made from what it finds. When a
// command stands on several buttons, the first in description order wins, and panels come before
// the tab row.
CMFCRibbonButton* CMFCRibbonBar::FindSource(UINT nID) const {
  for (const auto& c : m_categories)
    for (const auto& p : c->m_panels)
      for (const auto& e : p->m_elements)
        if (e->m_nID == nID) return e.get();
  for (const auto& e : m_tabButtons)
    if (e->m_nID == nID) return e.get();
  return nullptr;
}

CMFCRibbonBaseElement* CMFCRibbonBar::FindByID(UINT nID) const {
  if (CMFCRibbonButton* p = FindSource(nID)) return p;
  // Reached when no panel or tab-row button has the command, as with one that stands just in the
  // application menu.
  for (const auto& e : m_quick)
    if (e->m_nID == nID) return e.get();
  return nullptr;
}

std::vector<UINT> CMFCRibbonBar::GetAllCommands() const {
  std::vector<UINT> ids;
  auto add = [&ids](UINT id) {
    // Passes over the 0 of separators and ids already listed, so a command found in the menu and
    // on a button appears once, at its first place.
    if (id && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const auto& item : m_appButton.m_items) add(item.nID);
  for (const auto& c : m_categories)
    for (const auto& p : c->m_panels)
      for (const auto& e : p->m_elements) add(e->m_nID);
  for (const auto& e : m_tabButtons) add(e->m_nID);
  return ids;
}

std::vector<UINT> CMFCRibbonBar::GetQuickAccessCommands() const {
  std::vector<UINT> ids;
  for (const auto& e : m_quick) ids.push_back(e->m_nID);
  return ids;
}

void CMFCRibbonBar::SetQuickAccessCommands(const std::vector<UINT>& ids) {
  // Either pointer may refer to a quick-access button that the next line deletes.
  m_pPressed = m_pHot = nullptr;
  m_quick.clear();
  std::vector<UINT> all = GetAllCommands();
  for (UINT id : ids) {
    // Only commands the ribbon has, each once.
    if (std::find(all.begin(), all.end(), id) == all.end()) continue;
    if (std::find_if(m_quick.begin(), m_quick.end(), [id](const auto& e) { return e->m_nID == id; }) != m_quick.end())
      continue;
    if (m_quick.size() >= kMaxQuick) break;
    auto button = std::make_unique<CMFCRibbonButton>();
    button->m_nID = id;
    button->m_pParentWnd = this;
    // A panel or tab-row button is the preferred source. A command that stands only in the
    // application menu takes the item's text and image and is given no tip text here.
    if (CMFCRibbonButton* src = FindSource(id)) {
      button->m_strText = WithoutMnemonics(src->m_strText);
      button->m_strToolTip = src->GetToolTipText();
      button->m_nSmallImageIndex = src->m_nSmallImageIndex;
    } else {
      for (const auto& item : m_appButton.m_items)
        if (item.nID == id) {
          button->m_strText = WithoutMnemonics(item.strText);
          button->m_nSmallImageIndex = item.nImage;
          break;
        }
    }
    m_quick.push_back(std::move(button));
  }
  RecalcLayout();
}

// With bRecalc FALSE the rectangles still fit the old look until the next RecalcLayout, so the
// caller must see to that.
void CMFCRibbonBar::SetWindows7Look(BOOL bWindows7Look, BOOL bRecalc) {
  m_bWindows7Look = bWindows7Look;
  if (bRecalc) RecalcLayout();
}

BOOL CMFCRibbonBar::LoadState(LPCWSTR lpszSection) {
  CWinApp* app = AfxGetApp();
  // Without a description every stored command would be dropped as unknown.
  if (!app || !m_bLoaded) return FALSE;
  // "-" stands for nothing stored: the description's commands stay.
  SetMinimized(app->GetProfileInt(lpszSection, L"Minimized", 0) == 1);
  CString stored = app->GetProfileString(lpszSection, L"QuickAccess", L"-");
  if (stored == L"-") return TRUE;
  std::vector<UINT> ids;
  int start = 0;
  while (start < stored.GetLength() && ids.size() < kMaxQuick) {
    CString token = stored.Tokenize(L" ", start);
    if (token.IsEmpty()) break;
    bool digits = token.GetLength() <= 5;
    for (int i = 0; digits && i < token.GetLength(); ++i) digits = token[i] >= L'0' && token[i] <= L'9';
    // At most five digits are read, then the range is checked. "101 x7 70000 102" gives 101 and
    // 102: x7 is not a number and 70000 is above 65535.
    unsigned long id = digits ? wcstoul(token, nullptr, 10) : 0;
    if (id >= 1 && id <= 0xFFFF) ids.push_back(static_cast<UINT>(id));  // anything else is skipped
  }
  // Ids that are well formed but no longer in the description are dropped in this call.
  SetQuickAccessCommands(ids);
  return TRUE;
}

BOOL CMFCRibbonBar::SaveState(LPCWSTR lpszSection) {
  CWinApp* app = AfxGetApp();
  // A ribbon that never loaded has nothing to say: what the profile holds stays.
  if (!app || !m_bLoaded) return FALSE;
  // The ids are joined by single blanks, as in "101 102", the form that LoadState splits again.
  CString value;
  for (const auto& e : m_quick) {
    CString one;
    one.Format(value.IsEmpty() ? L"%u" : L" %u", e->m_nID);
    value += one;
  }
  // The second value is not written when the first write fails, and the result is then FALSE.
  return app->WriteProfileString(lpszSection, L"QuickAccess", value) &&
         app->WriteProfileInt(lpszSection, L"Minimized", m_bMinimized ? 1 : 0);
}

// ---- layout ----

void CMFCRibbonBar::RecalcLayout() {
  // Without a window there is no width to lay out for; OnCreate runs the layout once there is one.
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(client);
  CMeasureDC dc;
  // All rectangles start empty and just the visible parts are filled in below. Buttons of other
  // categories and of folded panels stay empty, so HitTest and UpdateToolTips pass them over.
  ForEachElement([](CMFCRibbonBaseElement* e) { e->m_rect.SetRectEmpty(); });
  for (auto& c : m_categories) {
    c->m_rectTab.SetRectEmpty();
    for (auto& p : c->m_panels) p->m_rect.SetRectEmpty();
  }

  // The application button: round at the corner over both top rows, or a tab of its own.
  int x = 4;
  if (m_bWindows7Look) {
    int w = std::max(50, static_cast<int>(TextSize(dc, m_appButton.m_strText).cx) + 24);
    m_appButton.m_rect.SetRect(x, kTabTop + 2, x + w, kTabTop + kTabHeight);
  } else {
    // The circle reaches from 3 to 45 and so covers most of both top rows. Quick-access buttons
    // and tabs then start at 4 + 42 + 6 = 52.
    m_appButton.m_rect.SetRect(x, 3, x + kRoundButton, 3 + kRoundButton);
    x += kRoundButton + 6;
  }
  int quickX = x;
  for (auto& e : m_quick) {
    // A button with an image is a 22-pixel square without text. One without an image is as wide as
    // its label, and DrawButton shows the text there.
    int w = e->m_nSmallImageIndex >= 0 ? kQuickSize : static_cast<int>(TextSize(dc, e->m_strText).cx) + 10;
    e->m_rect.SetRect(quickX, kQuickTop, quickX + w, kQuickTop + kQuickSize);
    quickX += w + 1;
  }
  int tabX = m_bWindows7Look ? m_appButton.m_rect.right + 2 : x;
  for (auto& c : m_categories) {
    int w = static_cast<int>(TextSize(dc, c->m_strName).cx) + 20;
    c->m_rectTab.SetRect(tabX, kTabTop + 2, tabX + w, kPanelTop);
    tabX += w + 1;
  }
  // The tab-row buttons stand together at the right edge.
  int total = 0;
  std::vector<int> widths;
  for (auto& e : m_tabButtons) {
    int w = static_cast<int>(TextSize(dc, WithoutMnemonics(e->m_strText)).cx) + 10 +
            (e->m_nSmallImageIndex >= 0 ? kSmallImage + 4 : 0);
    widths.push_back(w);
    total += w + 1;
  }
  // The buttons stand against the right edge but at least 8 pixels after the last tab. With a
  // client width of 800 and a total of 100 they start at 696; in a narrow window they run off the
  // right side and leave the tabs clear.
  int right = std::max(tabX + 8, static_cast<int>(client.right) - 4 - total);
  for (size_t i = 0; i < m_tabButtons.size(); ++i) {
    m_tabButtons[i]->m_rect.SetRect(right, kTabTop + 2, right + widths[i], kTabTop + kTabHeight);
    right += widths[i] + 1;
  }

  // Panels of the active category, side by side: large buttons take the panel's height, small
  // ones stand three to a column.
  if (CMFCRibbonCategory* c = m_bMinimized ? nullptr : GetActiveCategory()) {
    const int top = kPanelTop + 3;
    // 142 - 3 - 17 = 122. With top at 53, three small rows of 22 end at 119, and a large button is
    // 69 pixels high.
    const int contentBottom = kBarHeight - 3 - kCaptionHeight;
    int px = 4;
    for (auto& p : c->m_panels) {
      int ex = px + 4;
      int row = 0, columnWidth = 0;
      for (auto& e : p->m_elements) {
        CString label = WithoutMnemonics(e->m_strText);
        int tw = static_cast<int>(TextSize(dc, label).cx);
        if (e->IsLarge()) {
          // A large button after small ones first closes their column, moving on by its widest
          // button, even when the column holds fewer than three.
          if (row) ex += columnWidth + 2;
          row = columnWidth = 0;
          // Keeps the width between 44 and 82 pixels. A label 20 pixels wide gives 44; one 100
          // pixels wide gives 82, and DrawButton then breaks it into lines.
          int w = std::max(44, std::min(tw, 72) + 10);
          e->m_rect.SetRect(ex, top, ex + w, contentBottom);
          ex += w + 2;
        } else {
          int w = tw + kSmallImage + 22;  // room for the radio mark after the text
          // The fourth small button moves to a new column. The first three start at 53, 75 and 97.
          if (row == 3) {
            ex += columnWidth + 2;
            row = columnWidth = 0;
          }
          int y = top + row * kSmallRow;
          e->m_rect.SetRect(ex, y, ex + w, y + kSmallRow);
          columnWidth = std::max(columnWidth, w);
          ++row;
        }
      }
      // Closes a column still open after the last button, so that the panel's width includes it.
      if (row) ex += columnWidth + 2;
      // The panel is as wide as its buttons or its caption, whichever needs more.
      int pw = std::max(ex + 2 - px, static_cast<int>(TextSize(dc, p->m_strName).cx) + 16);
      p->m_rect.SetRect(px, kPanelTop + 1, px + pw, kBarHeight - 2);
      px += pw + 3;
    }
  }
  UpdateToolTips();
  Invalidate(FALSE);
}

void CMFCRibbonBar::UpdateToolTips() {
  if (!m_hToolTip) return;
  // The tools are numbered from 1 without gaps, so the old set can be removed by counting. Layout
  // may have moved or hidden the elements, so the whole set is registered again with the new
  // rectangles.
  for (int i = 1; i <= m_nToolCount; ++i) {
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = static_cast<UINT_PTR>(i);
    ::SendMessageW(m_hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  m_nToolCount = 0;
  auto add = [this](const CMFCRibbonBaseElement* e) {
    if (e->m_rect.IsRectEmpty()) return;
    CString tip = WithoutMnemonics(e->GetToolTipText());
    if (tip.IsEmpty()) return;
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = static_cast<UINT_PTR>(++m_nToolCount);
    ti.rect = e->m_rect;
    ti.lpszText = const_cast<LPWSTR>(tip.GetString());
    ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  };
  add(&m_appButton);
  ForEachElement(add);
}

CMFCRibbonBaseElement* CMFCRibbonBar::HitTest(CPoint point) const {
  const CRect& app = m_appButton.m_rect;
  if (!app.IsRectEmpty() && app.PtInRect(point)) {
    // The round button answers inside its circle only.
    CPoint c = app.CenterPoint();
    // In the rectangle from (4, 3) to (46, 45) the centre is (25, 24) and r is 21. The point (5,
    // 4) gives 400 + 400 = 800, more than 441, so it misses the button and the other elements are
    // tried.
    int r = app.Width() / 2, dx = point.x - c.x, dy = point.y - c.y;
    if (m_bWindows7Look || dx * dx + dy * dy <= r * r) return const_cast<CMFCRibbonApplicationButton*>(&m_appButton);
  }
  CMFCRibbonBaseElement* found = nullptr;
  ForEachElement([&](CMFCRibbonBaseElement* e) {
    if (!found && e->m_rect.PtInRect(point)) found = e;
  });
  return found;
}

// ---- drawing ----

void CMFCRibbonBar::DrawImage(HDC hdc, const Strip& strip, int nIndex, int x, int y, BOOL bEnabled) {
  // An element without an image passes -1, so callers need not test for it; nothing is drawn.
  if (nIndex < 0 || nIndex >= strip.nCount) return;
  HDC mem = ::CreateCompatibleDC(hdc);
  HGDIOBJ old = ::SelectObject(mem, bEnabled ? strip.hNormal : strip.hDisabled);
  ::TransparentBlt(hdc, x, y, strip.nSize, strip.nSize, mem, nIndex * strip.nSize, 0, strip.nSize, strip.nSize,
                   kTransparent);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

void CMFCRibbonBar::DrawButton(HDC hdc, const CMFCRibbonButton* b, BOOL bLarge, BOOL bShowText) {
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  CRect rc = b->m_rect;
  BOOL bEnabled = b->m_bEnabled;
  BOOL bHot = bEnabled && m_pHot == b;
  // The pressed look needs the pointer on the button as well. OnMouseMove clears m_pHot when a
  // held button is left, so the face springs back until the pointer returns.
  BOOL bPressed = bHot && m_pPressed == b;
  // A checked button keeps the pressed face as its mark. A radio button gets a dot further down,
  // so its face stays free to show hot and pressed.
  if (bPressed || (b->m_nCheck && !b->m_bRadio)) {
    Fill(hdc, rc, look.clrPressed);
    Frame(hdc, rc, look.clrHighlightBorder);
  } else if (bHot) {
    Fill(hdc, rc, look.clrHighlight);
    Frame(hdc, rc, look.clrHighlightBorder);
  }
  // Disabled text: a third of the way from the face to the text colour, in any look.
  COLORREF text = bEnabled ? look.clrBarText : Mix(look.clrBarFace, Mix(look.clrBarFace, look.clrBarText));
  ::SetTextColor(hdc, text);
  ::SetBkMode(hdc, TRANSPARENT);
  CString label = WithoutMnemonics(b->m_strText);
  CRect rcMark;
  if (bLarge) {
    int ix = rc.left + (rc.Width() - kLargeImage) / 2;
    DrawImage(hdc, m_large, b->m_nLargeImageIndex, ix, rc.top + 3, bEnabled);
    CRect rcText(rc.left + 2, rc.top + kLargeImage + 6, rc.right - 2, rc.bottom - 1);
    ::DrawTextW(hdc, label, label.GetLength(), &rcText, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    rcMark.SetRect(rc.right - 9, rc.top + 3, rc.right - 3, rc.top + 9);
  } else {
    int tx = rc.left + 4;
    if (b->m_nSmallImageIndex >= 0) {
      DrawImage(hdc, m_small, b->m_nSmallImageIndex, rc.left + (bShowText ? 3 : (rc.Width() - kSmallImage) / 2),
                rc.top + (rc.Height() - kSmallImage) / 2, bEnabled);
      // The text starts 24 pixels in, after a 16-pixel image and its gaps. The widths that
      // RecalcLayout adds to the label count on this, so change both together.
      tx += kSmallImage + 4;
    }
    // Quick-access buttons pass FALSE for bShowText; without an image they still show their label,
    // since they would be blank otherwise.
    if (bShowText || b->m_nSmallImageIndex < 0) {
      CRect rcText(tx, rc.top, rc.right - 2, rc.bottom);
      ::DrawTextW(hdc, label, label.GetLength(), &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    rcMark.SetRect(rc.right - 9, rc.top + rc.Height() / 2 - 3, rc.right - 3, rc.top + rc.Height() / 2 + 3);
  }
  // A radio mark: a dot at the button's right end while its command is the chosen one.
  if (b->m_bRadio && b->m_nCheck) {
    HBRUSH br = ::CreateSolidBrush(text);
    HGDIOBJ oldBrush = ::SelectObject(hdc, br);
    HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(NULL_PEN));
    ::Ellipse(hdc, rcMark.left, rcMark.top, rcMark.right, rcMark.bottom);
    ::SelectObject(hdc, oldPen);
    ::SelectObject(hdc, oldBrush);
    ::DeleteObject(br);
  }
}

void CMFCRibbonBar::DrawApplicationButton(HDC hdc) {
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  CRect rc = m_appButton.m_rect;
  BOOL bHot = m_pHot == &m_appButton;
  COLORREF face = bHot ? Mix(look.clrAppButton, look.clrHighlight) : look.clrAppButton;
  ::SetTextColor(hdc, look.clrAppButtonText);
  ::SetBkMode(hdc, TRANSPARENT);
  CString label = WithoutMnemonics(m_appButton.m_strText);
  if (m_bWindows7Look) {
    Fill(hdc, rc, face);
    Frame(hdc, rc, look.clrBarBorder);
    ::DrawTextW(hdc, label, label.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  HBRUSH br = ::CreateSolidBrush(face);
  HPEN pen = ::CreatePen(PS_SOLID, 1, look.clrBarBorder);
  HGDIOBJ oldBrush = ::SelectObject(hdc, br);
  HGDIOBJ oldPen = ::SelectObject(hdc, pen);
  ::Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom);
  ::SelectObject(hdc, oldPen);
  ::SelectObject(hdc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(br);
  // In the round form an image takes the place of the label; the tab form above shows the label
  // alone.
  if (m_appButton.m_nSmallImageIndex >= 0) {
    DrawImage(hdc, m_small, m_appButton.m_nSmallImageIndex, rc.left + (rc.Width() - kSmallImage) / 2,
              rc.top + (rc.Height() - kSmallImage) / 2, TRUE);
  } else {
    ::DrawTextW(hdc, label, label.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// Paints back to front, and the order matters. The border line under the tabs comes before them
// because the chosen tab is filled one pixel further down, over that line, and so looks joined to
// the panel area. The font is shared, so the DC gets its old one back at the end.
void CMFCRibbonBar::Draw(HDC hdc) {
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  CRect client;
  GetClientRect(client);
  HGDIOBJ oldFont = ::SelectObject(hdc, RibbonFont());
  Fill(hdc, CRect(0, 0, client.right, kPanelTop), look.clrTabBack);
  Fill(hdc, CRect(0, kPanelTop, client.right, client.bottom), look.clrBarFace);
  Fill(hdc, CRect(0, kPanelTop, client.right, kPanelTop + 1), look.clrBarBorder);
  Fill(hdc, CRect(0, client.bottom - 1, client.right, client.bottom), look.clrBarBorder);

  ::SetBkMode(hdc, TRANSPARENT);
  for (size_t i = 0; i < m_categories.size(); ++i) {
    const CMFCRibbonCategory* c = m_categories[i].get();
    CRect tab = c->m_rectTab;
    if (static_cast<int>(i) == m_nActiveCategory) {
      // The chosen tab opens into the panel area below it.
      Fill(hdc, CRect(tab.left, tab.top, tab.right, tab.bottom + 1), look.clrTabActive);
      Fill(hdc, CRect(tab.left, tab.top, tab.right, tab.top + 1), look.clrBarBorder);
      Fill(hdc, CRect(tab.left, tab.top, tab.left + 1, tab.bottom), look.clrBarBorder);
      Fill(hdc, CRect(tab.right - 1, tab.top, tab.right, tab.bottom), look.clrBarBorder);
    }
    ::SetTextColor(hdc, look.clrTabText);
    CString name = WithoutMnemonics(c->m_strName);
    ::DrawTextW(hdc, name, name.GetLength(), &tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (CMFCRibbonCategory* c = m_bMinimized ? nullptr : GetActiveCategory()) {
    for (const auto& p : c->m_panels) {
      CRect rc = p->m_rect;
      CRect caption(rc.left + 1, rc.bottom - kCaptionHeight, rc.right - 1, rc.bottom - 1);
      Fill(hdc, caption, look.clrPanelCaption);
      Frame(hdc, rc, look.clrBarBorder);
      ::SetTextColor(hdc, look.clrBarText);
      ::SetBkMode(hdc, TRANSPARENT);
      CString name = WithoutMnemonics(p->m_strName);
      ::DrawTextW(hdc, name, name.GetLength(), &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      for (const auto& e : p->m_elements) DrawButton(hdc, e.get(), e->IsLarge(), TRUE);
    }
  }
  for (const auto& e : m_tabButtons) DrawButton(hdc, e.get(), FALSE, TRUE);
  for (const auto& e : m_quick) DrawButton(hdc, e.get(), FALSE, FALSE);
  DrawApplicationButton(hdc);
  ::SelectObject(hdc, oldFont);
}

void CMFCRibbonBar::OnPaint() {
  // Drawn off screen first: the bar is repainted whole on every state change.
  AfxPaintOffScreen(m_hWnd, [this](HDC hdc) { Draw(hdc); });
}

// Tells the system that the background is done. Draw fills the whole client area itself, and
// erasing first would flicker.
BOOL CMFCRibbonBar::OnEraseBkgnd(CDC*) { return TRUE; }

// The caller's DC comes in wParam, and the bar is drawn into it as it stands, without an
// off-screen step.
LRESULT CMFCRibbonBar::OnPrintClient(WPARAM wParam, LPARAM) {
  Draw(reinterpret_cast<HDC>(wParam));
  return 0;
}

void CMFCRibbonBar::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}

void CMFCRibbonBar::InvalidateElement(const CMFCRibbonBaseElement* pElement) {
  if (pElement && m_hWnd) InvalidateRect(pElement->m_rect, FALSE);
}

// ---- input and commands ----

CWnd* CMFCRibbonBar::GetCommandTarget() const {
  // Commands and idle updates go to the same target, so a button's state comes from the window
  // that will receive its command.
  if (CFrameWnd* pFrame = GetParentFrame()) return pFrame;
  return GetParent();
}

void CMFCRibbonBar::FireCommand(UINT nID) {
  // Posted: the command may close the frame, and with it this bar, so it runs after the click.
  if (CWnd* target = GetCommandTarget()) target->PostMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0);
}

// The tooltip is given its tools without being made to watch this window's messages, so the mouse
// handlers pass those on through here.
void CMFCRibbonBar::RelayToolTip(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hToolTip) return;
  MSG msg = {m_hWnd, message, wParam, lParam, static_cast<DWORD>(::GetMessageTime()), {}};
  // The casts keep the sign. With the mouse captured, the pointer can be left of or above the bar,
  // and 0xFFFB must be read as -5, not 65531.
  msg.pt.x = static_cast<short>(LOWORD(lParam));
  msg.pt.y = static_cast<short>(HIWORD(lParam));
  ::ClientToScreen(m_hWnd, &msg.pt);
  ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// Tabs and the application button act on the press itself. Another enabled button is only marked
// here, and OnLButtonUp decides whether its command runs.
void CMFCRibbonBar::OnLButtonDown(UINT nFlags, CPoint point) {
  RelayToolTip(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
  for (const auto& c : m_categories)
    if (c->m_rectTab.PtInRect(point)) {
      SetActiveCategory(c.get());
      return;
    }
  CMFCRibbonBaseElement* e = HitTest(point);
  if (e == &m_appButton) {
    ShowApplicationMenu();
    return;
  }
  if (!e || !e->m_bEnabled) return;
  m_pPressed = m_pHot = e;
  // With the capture, the release reaches OnLButtonUp even when the pointer has left the bar, so
  // the pressed state does not stay behind.
  SetCapture();
  InvalidateElement(e);
}

void CMFCRibbonBar::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // A double click on a tab folds the panels away or brings them back.
  for (const auto& c : m_categories)
    if (c->m_rectTab.PtInRect(point)) {
      SetActiveCategory(c.get());
      SetMinimized(!m_bMinimized);
      return;
    }
  // The window class asks for double clicks, so the second press of a quick pair arrives here.
  // Treated as a plain press, it lets fast clicking on a button fire each time.
  OnLButtonDown(nFlags, point);
}

void CMFCRibbonBar::SetMinimized(BOOL bMinimized) {
  // Callers may pass a nonzero value other than TRUE; made 0 or 1 here, it compares properly with
  // the stored flag.
  bMinimized = bMinimized ? TRUE : FALSE;
  if (m_bMinimized == bMinimized) return;
  m_bMinimized = bMinimized;
  // Folding hides the panel buttons, one of which may be hot or held.
  m_pPressed = m_pHot = nullptr;
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(rc);
  SetWindowPos(nullptr, 0, 0, rc.Width(), m_bMinimized ? kMinimizedHeight : kBarHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RecalcLayout();
  // The frame gives the room to (or takes it from) the view.
  if (CFrameWnd* pFrame = GetParentFrame()) pFrame->RecalcLayout();
}

void CMFCRibbonBar::OnLButtonUp(UINT nFlags, CPoint point) {
  RelayToolTip(WM_LBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
  const CMFCRibbonBaseElement* pressed = m_pPressed;
  m_pPressed = nullptr;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Null when the press was not on an enabled button, or when the button was disabled or replaced
  // while it was held.
  if (!pressed) return;
  InvalidateElement(pressed);
  // The state may have changed while the button was held (an update ran): look again.
  if (HitTest(point) == pressed && pressed->m_bEnabled) FireCommand(pressed->m_nID);
}

void CMFCRibbonBar::OnMouseMove(UINT nFlags, CPoint point) {
  RelayToolTip(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y));
  const CMFCRibbonBaseElement* hot = HitTest(point);
  if (hot && !hot->m_bEnabled) hot = nullptr;
  // While one button is held no other one lights up as the pointer passes over it.
  if (m_pPressed && hot != m_pPressed) hot = nullptr;
  if (hot != m_pHot) {
    InvalidateElement(m_pHot);
    m_pHot = hot;
    InvalidateElement(m_pHot);
  }
  if (!m_bTrackingLeave) {
    // One request brings one WM_MOUSELEAVE. The flag keeps moves from asking again and again, and
    // OnMouseLeave clears it so that the next move asks anew.
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
    m_bTrackingLeave = ::TrackMouseEvent(&tme);
  }
}

LRESULT CMFCRibbonBar::OnMouseLeave(WPARAM, LPARAM) {
  m_bTrackingLeave = FALSE;
  // While a button is held the captured mouse still sends moves, and OnMouseMove looks after
  // m_pHot then.
  if (m_pHot && !m_pPressed) {
    InvalidateElement(m_pHot);
    m_pHot = nullptr;
  }
  return 0;
}

void CMFCRibbonBar::ShowApplicationMenu() {
  if (m_appButton.m_items.empty()) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (const auto& item : m_appButton.m_items)
    menu.AppendMenu(item.nID ? MF_STRING : MF_SEPARATOR, item.nID, item.nID ? item.strText.GetString() : nullptr);
  CWnd* target = GetCommandTarget();
  // Brings the items' enabled and checked states up to date before the menu shows, since the idle
  // update does not cover them.
  if (target) AfxUpdateMenuCmdUI(&menu, target, TRUE);
  CPoint pt(m_appButton.m_rect.left, m_appButton.m_rect.bottom);
  ClientToScreen(&pt);
  // The button stays lit while its menu is open; the tracking call below returns when the menu
  // closes.
  m_pHot = &m_appButton;
  InvalidateElement(&m_appButton);
  UINT nID = static_cast<UINT>(
      AfxTrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, pt.x, pt.y, m_hWnd));
  m_pHot = nullptr;
  InvalidateElement(&m_appButton);
  // 0 means that the menu was closed without a choice.
  if (nID) FireCommand(nID);
}

// One state object serves all elements in turn and is pointed at the next before each update.
// wParam is passed on as the flag that disables commands without a handler.
LRESULT CMFCRibbonBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  CWnd* target = GetCommandTarget();
  if (!target) return 0;
  CRibbonCmdUI state;
  state.m_pOther = this;
  ForEachElement([&](CMFCRibbonBaseElement* e) {
    state.m_pElement = e;
    state.m_nID = e->m_nID;
    // Reset for each element; otherwise one change would repaint every button after it.
    state.m_bChanged = FALSE;
    state.DoUpdate(target, static_cast<BOOL>(wParam));
    if (state.m_bChanged) {
      // A button disabled while hot or held loses both states, so releasing the mouse over it
      // fires nothing.
      if (!e->m_bEnabled && (m_pHot == e || m_pPressed == e)) m_pHot = m_pPressed = nullptr;
      InvalidateElement(e);
    }
  });
  return 0;
}
