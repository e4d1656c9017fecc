// CHtmlView: a view showing pages through the HTML view's browser window (m_wndBrowser), which
// fills its client area. Navigation, history, location and the document are the browser's; the
// derived view hears of navigations and completed documents and may offer its own context menu.
// Not here: the IWebBrowser2 object, printing, find, zoom, frames, post data (a navigation's
// flags, target frame, headers and posted data are taken and not used).
#pragma once

#include "appfw.h"
#include "bytearray.h"
#include "html_browser.h"

#include <memory>

class CHtmlView : public CView {
  DECLARE_DYNCREATE(CHtmlView)
 public:
  CHtmlView();
  ~CHtmlView() override;

  void Navigate2(LPCWSTR lpszURL, DWORD dwFlags = 0, LPCWSTR lpszTargetFrameName = nullptr,
                 LPCWSTR lpszHeaders = nullptr, LPVOID lpvPostData = nullptr, DWORD dwPostDataLen = 0);
  // Without an entry that way nothing happens.
  void GoBack();
  void GoForward();
  CString GetLocationURL() const;
  CString GetLocationName() const;
  // The shown page's document (IDispatch, IConnectionPointContainer) with a reference the caller
  // releases; null before the first page.
  LPDISPATCH GetHtmlDocument() const;
  BOOL GetBusy() const;

  // Before a navigation starts; *pbCancel = TRUE stops it.
  virtual void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName, CByteArray& baPostedData,
                                 LPCWSTR lpszHeaders, BOOL* pbCancel);
  // Once the page and its local pictures are laid out.
  virtual void OnDocumentComplete(LPCWSTR lpszURL);
  // S_OK when the view showed a menu of its own; S_FALSE lets the browser show its Back/Forward menu.
  virtual HRESULT OnShowContextMenu(DWORD dwID, LPPOINT ppt, LPUNKNOWN pcmdtReserved, LPDISPATCH pdispReserved);

  void OnDraw(CDC* pDC) override;
  htmlview::Browser* GetBrowser() const { return m_pBrowser.get(); }

 protected:
  CWnd m_wndBrowser;

  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  void OnSetFocus(CWnd* pOldWnd);
  BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  // The browser's events, passed on to the virtual handlers above.
  struct Events : htmlview::BrowserEvents {
    CHtmlView* pView = nullptr;
    void OnBeforeNavigate(const std::wstring& url, bool* pbCancel) override;
    void OnDocumentComplete(const std::wstring& url) override;
    HRESULT OnContextMenu(DWORD dwID, POINT ptScreen) override;
  };
  Events m_events;
  std::unique_ptr<htmlview::Browser> m_pBrowser;
};
