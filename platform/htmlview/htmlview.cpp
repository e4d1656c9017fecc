#include "htmlview.h"

IMPLEMENT_DYNCREATE(CHtmlView, CView)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_SETFOCUS()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() {
  m_events.pView = this;
  m_pBrowser = std::make_unique<htmlview::Browser>(&m_events);
}

CHtmlView::~CHtmlView() = default;

int CHtmlView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  CRect rc;
  GetClientRect(&rc);
  if (!m_pBrowser->Create(m_hWnd, AFX_IDW_PANE_FIRST, rc, WS_CHILD | WS_VISIBLE | WS_TABSTOP)) return -1;
  m_wndBrowser.Attach(m_pBrowser->GetHwnd());
  return 0;
}

void CHtmlView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (m_wndBrowser.GetSafeHwnd())
    m_wndBrowser.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHtmlView::OnDestroy() {
  // The browser window goes with this one; the object stays until the view is deleted.
  m_wndBrowser.Detach();
  CView::OnDestroy();
}

void CHtmlView::OnSetFocus(CWnd* pOldWnd) {
  CView::OnSetFocus(pOldWnd);
  if (m_wndBrowser.GetSafeHwnd()) m_wndBrowser.SetFocus();
}

BOOL CHtmlView::OnEraseBkgnd(CDC*) { return TRUE; }  // the browser covers the whole view

void CHtmlView::OnDraw(CDC*) {}

void CHtmlView::Navigate2(LPCWSTR lpszURL, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD) {
  m_pBrowser->Navigate(lpszURL ? lpszURL : L"");
}

void CHtmlView::GoBack() { m_pBrowser->GoBack(); }

void CHtmlView::GoForward() { m_pBrowser->GoForward(); }

CString CHtmlView::GetLocationURL() const { return CString(m_pBrowser->LocationUrl().c_str()); }

CString CHtmlView::GetLocationName() const { return CString(m_pBrowser->LocationName().c_str()); }

LPDISPATCH CHtmlView::GetHtmlDocument() const { return m_pBrowser->GetDocument(); }

BOOL CHtmlView::GetBusy() const { return m_pBrowser->IsBusy(); }

void CHtmlView::OnBeforeNavigate2(LPCWSTR, DWORD, LPCWSTR, CByteArray&, LPCWSTR, BOOL*) {}

void CHtmlView::OnDocumentComplete(LPCWSTR) {}

HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, LPUNKNOWN, LPDISPATCH) { return S_FALSE; }

void CHtmlView::Events::OnBeforeNavigate(const std::wstring& url, bool* pbCancel) {
  CByteArray posted;
  BOOL cancel = FALSE;
  pView->OnBeforeNavigate2(url.c_str(), 0, L"", posted, L"", &cancel);
  *pbCancel = cancel != FALSE;
}

void CHtmlView::Events::OnDocumentComplete(const std::wstring& url) { pView->OnDocumentComplete(url.c_str()); }

HRESULT CHtmlView::Events::OnContextMenu(DWORD dwID, POINT ptScreen) {
  return pView->OnShowContextMenu(dwID, &ptScreen, nullptr, nullptr);
}
