/*
 * Implements a status bar made of ribbon elements in two lists, one packed from the left edge and
 * one against the right. RecalcLayout measures the texts and stores a rectangle in each element;
 * Draw paints from those rectangles and measures nothing itself. Adding, clearing and resizing
 * therefore end in RecalcLayout. The bar joins its parent's control bars in Create, if the parent
 * is a frame window, and leaves them in OnDestroy.
 */
#include <algorithm>

#include "afxcore.h"
#include "looks.h"
#include "ribbon.h"
#include "visualmanager.h"

IMPLEMENT_DYNAMIC(CMFCRibbonStatusBar, CWnd)

namespace {
constexpr int kStatusHeight = 22;
// Total for both sides: a text 60 pixels wide gives a pane of 76, with the text starting 8 pixels
// in.
constexpr int kPanePadding = 16;
}  // namespace

CMFCRibbonStatusBarPane::CMFCRibbonStatusBarPane(UINT nCmdID, LPCWSTR lpszText, BOOL bIsStatic, HICON hIcon,
                                                 LPCWSTR lpszAlmostLargeText)
    : CMFCRibbonBaseElement(nCmdID, lpszText), m_bIsStatic(bIsStatic), m_hIcon(hIcon),
      m_strAlmostLargeText(lpszAlmostLargeText) {}

// This text sets the pane's width in RecalcLayout, so a pane already on a bar needs a new layout.
void CMFCRibbonStatusBarPane::SetAlmostLargeText(LPCWSTR lpszText) {
  m_strAlmostLargeText = lpszText;
  if (auto* pBar = DYNAMIC_DOWNCAST(CMFCRibbonStatusBar, m_pParentWnd)) pBar->RecalcLayout();
}

BEGIN_MESSAGE_MAP(CMFCRibbonStatusBar, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCRibbonStatusBar::OnPrintClient)
END_MESSAGE_MAP()

CMFCRibbonStatusBar::~CMFCRibbonStatusBar() {
  // Destroying the window here, while the object is still a CMFCRibbonStatusBar, lets OnDestroy
  // run and take the bar off its frame.
  if (m_hWnd) DestroyWindow();
}

BOOL CMFCRibbonStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
  CRect client;
  pParentWnd->GetClientRect(client);
  if (!CreateEx(0, cls, nullptr, dwStyle | WS_CHILD | WS_CLIPSIBLINGS, 0, client.bottom - kStatusHeight, client.Width(),
                kStatusHeight, pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  if (auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, pParentWnd)) pFrame->AddControlBar(this, AFX_IDW_DOCKBAR_BOTTOM);
  return TRUE;
}

void CMFCRibbonStatusBar::OnDestroy() {
  if (auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
    pFrame->RemoveControlBar(this);
  CWnd::OnDestroy();
}

// Takes ownership of pElement; a null pointer is ignored. A hidden element is stored too and
// counts in the indexes.
void CMFCRibbonStatusBar::Add(std::vector<Entry>& list, CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel,
                              BOOL bIsVisible) {
  if (!pElement) return;
  pElement->m_pParentWnd = this;
  list.push_back({std::unique_ptr<CMFCRibbonBaseElement>(pElement), CString(lpszLabel), bIsVisible});
  RecalcLayout();
}

void CMFCRibbonStatusBar::AddElement(CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel, BOOL bIsVisible) {
  Add(m_elements, pElement, lpszLabel, bIsVisible);
}

void CMFCRibbonStatusBar::AddExtendedElement(CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel, BOOL bIsVisible) {
  Add(m_extended, pElement, lpszLabel, bIsVisible);
}

// Deletes the elements, so pointers got earlier from GetElement, GetExElement or FindByID are no
// longer valid.
void CMFCRibbonStatusBar::RemoveAll() {
  m_elements.clear();
  m_extended.clear();
  RecalcLayout();
}

CMFCRibbonBaseElement* CMFCRibbonStatusBar::GetElement(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_elements[static_cast<size_t>(nIndex)].pElement.get() : nullptr;
}

CMFCRibbonBaseElement* CMFCRibbonStatusBar::GetExElement(int nIndex) const {
  return nIndex >= 0 && nIndex < GetExCount() ? m_extended[static_cast<size_t>(nIndex)].pElement.get() : nullptr;
}

// Left elements are searched first, so they win if an extended element has the same ID.
CMFCRibbonBaseElement* CMFCRibbonStatusBar::FindByID(UINT nID) const {
  for (const auto* list : {&m_elements, &m_extended})
    for (const Entry& e : *list)
      if (e.pElement->GetID() == nID) return e.pElement.get();
  return nullptr;
}

BOOL CMFCRibbonStatusBar::SetPaneText(UINT nID, LPCWSTR lpszText) {
  CMFCRibbonBaseElement* e = FindByID(nID);
  if (!e) return FALSE;
  e->SetText(lpszText);
  return TRUE;
}

void CMFCRibbonStatusBar::RecalcLayout() {
  // Elements may be added before the window exists; OnSize does the layout later.
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(client);
  // A memory DC is enough for measuring, provided it holds the same font that Draw selects.
  HDC hdc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(hdc, GetGlobalData()->fontRegular.GetSafeHandle());
  auto width = [hdc](const CMFCRibbonBaseElement* e) {
    CString text = e->GetText();
    // The almost-large text replaces the current one for measuring only. It reserves a fixed
    // width, so the pane need not move its neighbours as its text changes.
    if (auto* pane = dynamic_cast<const CMFCRibbonStatusBarPane*>(e))
      if (!pane->m_strAlmostLargeText.IsEmpty()) text = pane->m_strAlmostLargeText;
    SIZE size = {0, 0};
    ::GetTextExtentPoint32W(hdc, text, text.GetLength(), &size);
    return static_cast<int>(size.cx) + kPanePadding;
  };
  int x = 0;
  for (Entry& e : m_elements) {
    // An empty rectangle marks a hidden element, and Draw skips it.
    e.pElement->m_rect.SetRectEmpty();
    if (!e.bVisible) continue;
    int w = width(e.pElement.get());
    // Widths 76 and 50 give 0 to 76 and 77 to 127; the free pixel column at 76 takes the
    // separator. The top starts at 1 to spare the border line.
    e.pElement->m_rect.SetRect(x, 1, x + w, client.bottom);
    x += w + 1;
  }
  // Extended elements keep to the right edge, in the order they were added.
  int total = 0;
  for (Entry& e : m_extended)
    if (e.bVisible) total += width(e.pElement.get()) + 1;
  // In a client 400 wide, widths 76 and 50 total 128, so ex is 272 and the panes take 273 to 349
  // and 350 to 400. If space runs out, the group starts after the left elements and runs off the
  // right edge instead of covering them.
  int ex = std::max(x, static_cast<int>(client.right) - total);
  for (Entry& e : m_extended) {
    e.pElement->m_rect.SetRectEmpty();
    if (!e.bVisible) continue;
    int w = width(e.pElement.get());
    e.pElement->m_rect.SetRect(ex + 1, 1, ex + 1 + w, client.bottom);
    ex += w + 1;
  }
  ::SelectObject(hdc, old);
  ::DeleteDC(hdc);
  Invalidate(FALSE);
}

void CMFCRibbonStatusBar::Draw(HDC hdc) {
  const AFX_LOOK_COLORS& look = CMFCVisualManager::GetInstance()->GetColors();
  CRect client;
  GetClientRect(client);
  auto fill = [hdc](const RECT& rc, COLORREF color) {
    ::SetBkColor(hdc, color);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  };
  fill(client, look.clrBarFace);
  fill(CRect(0, 0, client.right, 1), look.clrBarBorder);
  HGDIOBJ oldFont = ::SelectObject(hdc, GetGlobalData()->fontRegular.GetSafeHandle());
  ::SetBkMode(hdc, TRANSPARENT);
  for (const auto* list : {&m_elements, &m_extended}) {
    for (const Entry& e : *list) {
      CRect rc = e.pElement->m_rect;
      if (rc.IsRectEmpty()) continue;
      // Separators: after a left element, before an extended one.
      if (list == &m_elements) fill(CRect(rc.right, 4, rc.right + 1, client.bottom - 3), look.clrBarDark);
      else fill(CRect(rc.left - 1, 4, rc.left, client.bottom - 3), look.clrBarDark);
      ::SetTextColor(hdc, look.clrBarText);
      CString text = e.pElement->GetText();
      // In a pane of 76 pixels the text gets 8 to 72, four more than the measured 60. Longer text
      // ends in an ellipsis.
      CRect rcText(rc.left + kPanePadding / 2, rc.top, rc.right - kPanePadding / 2 + 4, rc.bottom);
      ::DrawTextW(hdc, text, text.GetLength(), &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  ::SelectObject(hdc, oldFont);
}

void CMFCRibbonStatusBar::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  Draw(hdc);
  ::EndPaint(m_hWnd, &ps);
}

// Draw fills the whole client area, so erasing first would add only flicker.
BOOL CMFCRibbonStatusBar::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CMFCRibbonStatusBar::OnPrintClient(WPARAM wParam, LPARAM) {
  Draw(reinterpret_cast<HDC>(wParam));
  return 0;
}

void CMFCRibbonStatusBar::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}
