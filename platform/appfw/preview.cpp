/*
 * Shows a view's printed pages in place of the frame's view area. OnFilePrintPreview prepares a
 * CPrintInfo and hands it to a new CPreviewView, whose Start swaps its window for the pane and
 * calls the view's OnBeginPrinting. Painting, paging and button states all go through RenderPage,
 * which has the view draw a page into a metafile and keeps it in m_pages. A page the view refuses
 * marks the end of the document in m_nLastPage. Close or OnDestroy ends the view's printing and
 * restores the frame; the window's end then deletes the object.
 */
#include "preview.h"

#include <algorithm>

#include "afxcore.h"
#include "frame.h"
#include "visualmanager.h"

IMPLEMENT_DYNAMIC(CPreviewView, CView)

namespace {

// Where the view area's window waits while the preview holds AFX_IDW_PANE_FIRST; no pane of a
// frame or splitter uses it.
constexpr UINT kPaneWhilePreviewing = 0xEA00;
constexpr int kPageMargin = 12;
constexpr int kShadow = 4;

struct ToolButton {
  UINT nID;
  LPCWSTR lpszText;
  int cx;
};
// Placed left to right by Start with 4 pixels between them: x runs 6, 80, 164, 248, 322, 396, and
// the page label follows at 468.
const ToolButton kToolButtons[] = {
    {AFX_ID_PREVIEW_PRINT, L"&Print...", 70},   {AFX_ID_PREVIEW_NEXT, L"&Next Page", 80},
    {AFX_ID_PREVIEW_PREV, L"Pre&v Page", 80},   {AFX_ID_PREVIEW_ZOOMIN, L"Zoom &In", 70},
    {AFX_ID_PREVIEW_ZOOMOUT, L"Zoom &Out", 70}, {AFX_ID_PREVIEW_CLOSE, L"&Close", 60},
};

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewView, CView)
  ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
  ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
  ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
  ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOut)
  ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnUpdateNextPage)
  ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, &CPreviewView::OnUpdatePrevPage)
  ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnUpdateZoomIn)
  ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnUpdateZoomOut)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PRINTCLIENT, &CPreviewView::OnPrintClient)
END_MESSAGE_MAP()

void CView::OnFilePrintPreview() {
  CFrameWnd* pFrame = GetParentFrame();
  if (!pFrame || pFrame->IsPrintPreview()) return;
  auto pInfo = std::make_unique<CPrintInfo>();
  // Set before OnPreparePrinting, because DoPreparePrinting reads it to take the default printer
  // without showing the dialog.
  pInfo->m_bPreview = TRUE;
  if (!OnPreparePrinting(pInfo.get())) return;
  auto* pPreview = new CPreviewView;
  // After a successful Start the window owns the object and PostNcDestroy deletes it.
  if (!pPreview->Start(pFrame, this, std::move(pInfo))) delete pPreview;
}

CPreviewView::~CPreviewView() {
  for (auto& page : m_pages) ::DeleteEnhMetaFile(page.second);
}

BOOL CPreviewView::Start(CFrameWnd* pFrame, CView* pPrintView, std::unique_ptr<CPrintInfo> pInfo) {
  if (!pFrame || !pFrame->m_hWnd || !pPrintView || !pInfo || !pInfo->m_pPD->m_pd.hDC) return FALSE;
  CWnd* pPane = pFrame->GetDlgItem(AFX_IDW_PANE_FIRST);
  CRect rect;
  if (pPane) {
    pPane->GetWindowRect(rect);
    pFrame->ScreenToClient(rect);
  } else {
    pFrame->GetClientRect(rect);
  }
  if (!Create(nullptr, nullptr, WS_CHILD | WS_CLIPCHILDREN, rect, pFrame, kPaneWhilePreviewing + 1)) return FALSE;
  // Set only once Create has succeeded: if creation fails after the window has begun to exist,
  // PostNcDestroy must leave the object alone, since the caller deletes it.
  m_bOwnedByWindow = TRUE;
  // The frame's document stays the view's: the frame asks it before closing and routes commands
  // on to it. The preview is not one of the document's views.
  m_pDocument = pPrintView->GetDocument();
  m_pFrame = pFrame;
  m_pPrintView = pPrintView;
  m_hWndPrintView = pPrintView->m_hWnd;
  m_pInfo = std::move(pInfo);
  m_nPage = m_pInfo->GetMinPage();

  HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  int x = 6;
  for (const ToolButton& b : kToolButtons) {
    HWND h = ::CreateWindowExW(0, L"BUTTON", b.lpszText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, 4, b.cx,
                               22, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.nID)),
                               AfxGetInstanceHandle(), nullptr);
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    x += b.cx + 4;
  }
  HWND status = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, x + 8, 4, 160,
                                  22, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_ID_PREVIEW_NUMPAGE)),
                                  AfxGetInstanceHandle(), nullptr);
  ::SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  // The preview takes the view area's place and becomes the view the frame routes commands to.
  if (pPane) {
    m_hWndPane = pPane->m_hWnd;
    // The pane gives up AFX_IDW_PANE_FIRST before the preview takes it, so the two never share the
    // ID and a lookup by it finds the preview.
    pPane->SetDlgCtrlID(kPaneWhilePreviewing);
    pPane->ShowWindow(SW_HIDE);
  }
  SetDlgCtrlID(AFX_IDW_PANE_FIRST);
  CView* pOldActive = pFrame->GetActiveView();
  m_hWndOldActive = pOldActive ? pOldActive->m_hWnd : nullptr;
  pFrame->m_pPrintPreview = this;
  pFrame->SetActiveView(this);
  pFrame->RecalcLayout();
  ShowWindow(SW_SHOW);

  CDC dc;
  dc.Attach(m_pInfo->m_pPD->m_pd.hDC);
  // Must come before UpdateControls, which tests for a next page by rendering it and so already
  // calls the view's OnPrint.
  pPrintView->OnBeginPrinting(&dc, m_pInfo.get());
  dc.Detach();
  UpdateControls();
  SetFocus();
  return TRUE;
}

// m_pPrintView is compared here, not followed, so it may point to a view that is gone. The
// comparison also rejects a handle that now belongs to another window.
CView* CPreviewView::GetPrintView() const {
  // The view may have gone before the preview when the frame closes.
  if (!m_hWndPrintView || CWnd::FromHandlePermanent(m_hWndPrintView) != m_pPrintView) return nullptr;
  return m_pPrintView;
}

// Undoes what Start did to the frame. Clearing m_pFrame first makes a second call do nothing. The
// preview drops AFX_IDW_PANE_FIRST before the pane takes it back, and m_pPrintPreview is cleared
// before the layout runs. With bNotify FALSE the pane stays hidden and no layout is done.
void CPreviewView::RestoreFrame(BOOL bNotify) {
  CFrameWnd* pFrame = m_pFrame;
  if (!pFrame) return;
  m_pFrame = nullptr;
  if (m_hWnd) SetDlgCtrlID(kPaneWhilePreviewing + 1);
  if (m_hWndPane && ::IsWindow(m_hWndPane)) {
    ::SetWindowLongPtrW(m_hWndPane, GWLP_ID, AFX_IDW_PANE_FIRST);
    if (bNotify) ::ShowWindow(m_hWndPane, SW_SHOW);
  }
  pFrame->m_pPrintPreview = nullptr;
  if (pFrame->GetActiveView() == this) {
    CView* pOld = m_hWndOldActive ? DYNAMIC_DOWNCAST(CView, CWnd::FromHandlePermanent(m_hWndOldActive)) : nullptr;
    pFrame->SetActiveView(pOld, bNotify);
  }
  if (bNotify) pFrame->RecalcLayout();
}

// m_bClosing is set before anything else because DestroyWindow comes back through OnDestroy, which
// must not end the printing a second time. The DC is only lent to the CDC and is detached again,
// as the print dialog deletes it.
void CPreviewView::Close() {
  if (m_bClosing) return;
  m_bClosing = TRUE;
  if (CView* pView = GetPrintView()) {
    CDC dc;
    dc.Attach(m_pInfo->m_pPD->m_pd.hDC);
    pView->OnEndPrintPreview(&dc, m_pInfo.get(), CPoint(0, 0), this);
    dc.Detach();
  }
  RestoreFrame(TRUE);
  DestroyWindow();  // deletes this
}

// If the window dies before Start has filled the fields, GetPrintView returns null and
// RestoreFrame returns at once, so nothing is undone that was not done.
void CPreviewView::OnDestroy() {
  // Destroyed with its frame rather than closed: the frame is let go of without showing anything.
  if (!m_bClosing) {
    m_bClosing = TRUE;
    if (CView* pView = GetPrintView()) {
      CDC dc;
      dc.Attach(m_pInfo->m_pPD->m_pd.hDC);
      pView->OnEndPrinting(&dc, m_pInfo.get());
      dc.Detach();
    }
    RestoreFrame(FALSE);
  }
  CView::OnDestroy();
}

void CPreviewView::PostNcDestroy() {
  if (m_bOwnedByWindow) delete this;
}

void CPreviewView::OnPreviewPrint() {
  // Fetched before Close, because no member can be read once the object has deleted itself.
  CView* pView = GetPrintView();
  Close();  // this is gone now
  if (pView) pView->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}

// Draws a page at most once if that succeeds: later calls return the metafile from m_pages, which
// owns it until the destructor. The range test also turns away page 0, which callers can pass as
// m_nPage - 1. The view sees the same sequence as in real printing, OnPrepareDC and then OnPrint,
// with m_bContinuePrinting set again for each page.
HENHMETAFILE CPreviewView::RenderPage(UINT nPage) {
  auto it = m_pages.find(nPage);
  if (it != m_pages.end()) return it->second;
  CView* pView = GetPrintView();
  if (!pView || nPage < m_pInfo->GetMinPage() || nPage > m_pInfo->GetMaxPage() || nPage > m_nLastPage) return nullptr;
  HDC hPrinter = m_pInfo->m_pPD->m_pd.hDC;
  int cx = ::GetDeviceCaps(hPrinter, HORZRES), cy = ::GetDeviceCaps(hPrinter, VERTRES);
  int dpiX = ::GetDeviceCaps(hPrinter, LOGPIXELSX), dpiY = ::GetDeviceCaps(hPrinter, LOGPIXELSY);
  if (cx <= 0 || cy <= 0 || dpiX <= 0 || dpiY <= 0) return nullptr;
  // The page in hundredths of a millimetre, as the printer has it.
  RECT frame = {0, 0, ::MulDiv(cx, 2540, dpiX), ::MulDiv(cy, 2540, dpiY)};
  // For example, 4800 pixels at 600 dpi are 8 inches, which makes the frame 20320 wide.
  HDC hMeta = ::CreateEnhMetaFileW(hPrinter, nullptr, &frame, nullptr);
  if (!hMeta) return nullptr;
  CDC dc;
  dc.Attach(hMeta);
  m_pInfo->m_nCurPage = nPage;
  m_pInfo->m_bContinuePrinting = TRUE;
  pView->OnPrepareDC(&dc, m_pInfo.get());
  bool exists = m_pInfo->m_bContinuePrinting != FALSE;
  if (exists) {
    // Set after OnPrepareDC, since DPtoLP converts the pixel rectangle with the mapping the view
    // has just chosen.
    m_pInfo->m_rectDraw.SetRect(0, 0, cx, cy);
    dc.DPtoLP(reinterpret_cast<LPPOINT>(&m_pInfo->m_rectDraw), 2);
    pView->OnPrint(&dc, m_pInfo.get());
  }
  HENHMETAFILE hPage = ::CloseEnhMetaFile(dc.Detach());
  if (!exists) {
    if (hPage) ::DeleteEnhMetaFile(hPage);
    // Take a view with no maximum page and the default OnPrepareDC: asking for page 2 clears the
    // flag, m_nLastPage drops from 0xFFFF to 1, and later requests for page 2 stop at the range
    // test without drawing.
    m_nLastPage = std::min(m_nLastPage, nPage - 1);
    return nullptr;
  }
  if (hPage) m_pages[nPage] = hPage;
  return hPage;
}

// 0xFFFF stands for "not known" in both values. A maximum of 10 with the end found at 7 gives 7;
// with neither known the result is 0.
UINT CPreviewView::GetPageCount() const {
  if (m_pInfo && m_pInfo->GetMaxPage() != 0xFFFF) return std::min(m_pInfo->GetMaxPage(), m_nLastPage);
  return m_nLastPage == 0xFFFF ? 0 : m_nLastPage;
}

BOOL CPreviewView::SetCurrentPage(UINT nPage) {
  if (nPage == m_nPage || !HasPage(nPage)) return FALSE;
  m_nPage = nPage;
  m_nScroll = 0;
  UpdateControls();
  Invalidate(FALSE);
  return TRUE;
}

void CPreviewView::SetZoom(int nZoom) {
  if (nZoom == m_nZoom) return;
  m_nZoom = nZoom;
  m_nScroll = 0;
  UpdateControls();
  Invalidate(FALSE);
}

void CPreviewView::UpdateControls() {
  if (!m_hWnd) return;
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_PREV), m_nPage > 1 && HasPage(m_nPage - 1));
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_NEXT), HasPage(m_nPage + 1));
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_ZOOMIN), m_nZoom == 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_ZOOMOUT), m_nZoom != 0);
  // The count is read after the Next button's test above, because that test renders the following
  // page and may just have found the end. The text then changes from "Page 1" to "Page 1 of 1" in
  // the same call.
  CString text;
  if (UINT count = GetPageCount()) text.Format(L"Page %u of %u", m_nPage, count);
  else text.Format(L"Page %u", m_nPage);
  ::SetDlgItemTextW(m_hWnd, AFX_ID_PREVIEW_NUMPAGE, text);
  UpdateScrollBar();
}

void CPreviewView::OnUpdateNextPage(CCmdUI* pCmdUI) { pCmdUI->Enable(HasPage(m_nPage + 1)); }
void CPreviewView::OnUpdatePrevPage(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nPage > 1 && HasPage(m_nPage - 1)); }
void CPreviewView::OnUpdateZoomIn(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoom == 0); }
void CPreviewView::OnUpdateZoomOut(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoom != 0); }

// Fits the page inside the 12-pixel margins below the toolbar. Take an 800 by 630 client and an 8
// by 10 inch page: 776 by 576 pixels are available, the scales are 97 and 57.6 pixels per inch,
// and whole-page zoom takes the smaller, giving 460 by 576 at (170, 42). Width zoom keeps the
// first scale and moves the page up by m_nScroll. Without a usable printer DC or any room the
// rectangle is empty, which DrawPreview tests for.
CRect CPreviewView::GetPageRect() const {
  CRect area;
  GetClientRect(area);
  area.top += kToolbarHeight;
  HDC hPrinter = m_pInfo ? m_pInfo->m_pPD->m_pd.hDC : nullptr;
  int cx = hPrinter ? ::GetDeviceCaps(hPrinter, HORZRES) : 0, cy = hPrinter ? ::GetDeviceCaps(hPrinter, VERTRES) : 0;
  int dpiX = hPrinter ? ::GetDeviceCaps(hPrinter, LOGPIXELSX) : 0, dpiY = hPrinter ? ::GetDeviceCaps(hPrinter, LOGPIXELSY) : 0;
  int availX = area.Width() - 2 * kPageMargin, availY = area.Height() - 2 * kPageMargin;
  if (cx <= 0 || cy <= 0 || dpiX <= 0 || dpiY <= 0 || availX <= 0 || availY <= 0)
    return CRect(area.left, area.top, area.left, area.top);
  // The page keeps its paper's proportions, whatever the printer's pixels.
  double inchesX = static_cast<double>(cx) / dpiX, inchesY = static_cast<double>(cy) / dpiY;
  double scale = availX / inchesX;
  if (m_nZoom == 0) scale = std::min(scale, availY / inchesY);
  int w = static_cast<int>(inchesX * scale), h = static_cast<int>(inchesY * scale);
  int x = area.left + (area.Width() - w) / 2;
  int y = m_nZoom == 0 ? area.top + (area.Height() - h) / 2 : area.top + kPageMargin - m_nScroll;
  return CRect(x, y, x + w, y + h);
}

void CPreviewView::UpdateScrollBar() {
  if (m_nZoom == 0) {
    ShowScrollBar(SB_VERT, FALSE);
    return;
  }
  // Shown first: the page's width, and so its height, is taken inside the bar.
  ShowScrollBar(SB_VERT, TRUE);
  CRect client;
  GetClientRect(client);
  int page = client.Height() - kToolbarHeight;
  int total = GetPageRect().Height() + 2 * kPageMargin;
  // Clamps whatever OnVScroll or a resize left. With a total of 994 and 600 visible the largest
  // offset is 394; a page shorter than the window gives 0.
  m_nScroll = std::max(0, std::min(m_nScroll, total - page));
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The scroll range includes its last value, hence the - 1: the bar then stops at nMax - nPage +
  // 1, the same limit as the clamp above.
  si.nMax = total - 1;
  si.nPage = static_cast<UINT>(std::max(page, 0));
  si.nPos = m_nScroll;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CPreviewView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  UpdateScrollBar();
  Invalidate(FALSE);
}

void CPreviewView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  CRect client;
  GetClientRect(client);
  int page = client.Height() - kToolbarHeight;
  int pos = m_nScroll;
  switch (nSBCode) {
    case SB_LINEUP: pos -= 20; break;
    case SB_LINEDOWN: pos += 20; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = static_cast<int>(nPos); break;
    case SB_TOP: pos = 0; break;
    // Far past any page; UpdateScrollBar brings it back to the real end.
    case SB_BOTTOM: pos = 1 << 30; break;
    default: return;
  }
  m_nScroll = pos;
  UpdateScrollBar();
  Invalidate(FALSE);
}

BOOL CPreviewView::OnMouseWheel(UINT, short zDelta, CPoint) {
  if (m_nZoom == 0) {
    // Whole pages: the wheel turns them.
    SetCurrentPage(zDelta < 0 ? m_nPage + 1 : m_nPage - 1);
  } else {
    OnVScroll(zDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0, nullptr);
  }
  return TRUE;
}

void CPreviewView::OnKeyDown(UINT nChar, UINT, UINT) {
  switch (nChar) {
    case VK_NEXT: SetCurrentPage(m_nPage + 1); break;
    case VK_PRIOR: SetCurrentPage(m_nPage - 1); break;
    // Close deletes this object, so nothing after the switch may touch a member.
    case VK_ESCAPE: Close(); break;
    default: break;
  }
}

void CPreviewView::OnDraw(CDC* pDC) { DrawPreview(pDC); }

LRESULT CPreviewView::OnPrintClient(WPARAM wParam, LPARAM) {
  if (CDC* pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) DrawPreview(pDC);
  return 0;
}

void CPreviewView::DrawPreview(CDC* pDC) {
  CRect client;
  GetClientRect(client);
  if (client.IsRectEmpty()) return;
  // Drawn off screen first: the page is played from its metafile, which would show in strokes.
  CMemDC memDC(*pDC, client);
  CDC& mem = memDC.GetDC();
  const AFX_LOOK_COLORS& c = CMFCVisualManager::GetInstance()->GetColors();
  mem.FillSolidRect(0, 0, client.Width(), kToolbarHeight - 1, c.clrBarFace);
  mem.FillSolidRect(0, kToolbarHeight - 1, client.Width(), 1, c.clrBarBorder);
  mem.FillSolidRect(0, kToolbarHeight, client.Width(), client.Height() - kToolbarHeight, c.clrFrameBack);
  CRect page = GetPageRect();
  if (!page.IsRectEmpty()) {
    // The page scrolls under the toolbar.
    int saved = mem.SaveDC();
    mem.IntersectClipRect(0, kToolbarHeight, client.Width(), client.Height());
    CRect shadow = page;
    shadow.OffsetRect(kShadow, kShadow);
    mem.FillSolidRect(shadow, c.clrBarDark);
    mem.FillSolidRect(page, RGB(255, 255, 255));
    // For a page that cannot be rendered the white sheet stays blank. The inner clip keeps drawing
    // that runs over the page's edge off the shadow and background.
    if (HENHMETAFILE hPage = RenderPage(m_nPage)) {
      int inner = mem.SaveDC();
      mem.IntersectClipRect(page.left, page.top, page.right, page.bottom);
      ::PlayEnhMetaFile(mem, hPage, &page);
      mem.RestoreDC(inner);
    }
    mem.Draw3dRect(page, c.clrBarBorder, c.clrBarBorder);
    mem.RestoreDC(saved);
  }
}
