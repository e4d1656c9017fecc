// The print preview: a window over the frame's view area that shows the pages a view prints, one
// at a time, with a toolbar (Print, Next Page, Prev Page, Zoom In, Zoom Out, Close). Pages are
// drawn by the view's OnPrint into metafiles at the printer's scale and shown shrunk to the window.
#pragma once

#include <map>
#include <memory>

#include "docview.h"
#include "print.h"

class CPreviewView : public CView {
  DECLARE_DYNAMIC(CPreviewView)
 public:
  CPreviewView() = default;
  ~CPreviewView() override;

  // Hides the frame's view area and shows the preview of pPrintView there, taking pInfo (made
  // ready by the view's OnPreparePrinting). FALSE when the window could not be made; the caller
  // then deletes this object.
  BOOL Start(CFrameWnd* pFrame, CView* pPrintView, std::unique_ptr<CPrintInfo> pInfo);
  // Back to the view: the view ends its printing, the view area returns, the preview goes.
  void Close();

  UINT GetCurrentPage() const { return m_nPage; }
  BOOL SetCurrentPage(UINT nPage);
  // The number of pages, once known (the view's maximum, or where it said it ended); 0 before.
  UINT GetPageCount() const;
  // 0: the whole page fits; 1: the page's width fits and the page scrolls.
  int GetZoom() const { return m_nZoom; }
  CView* GetPrintView() const;
  // Where the current page is drawn, in client coordinates.
  CRect GetPageRect() const;

  void OnDraw(CDC* pDC) override;

  static constexpr int kToolbarHeight = 30;

 protected:
  void OnPreviewClose() { Close(); }
  void OnPreviewPrint();
  void OnNextPage() { SetCurrentPage(m_nPage + 1); }
  void OnPrevPage() { SetCurrentPage(m_nPage - 1); }
  void OnZoomIn() { SetZoom(1); }
  void OnZoomOut() { SetZoom(0); }
  void OnUpdateNextPage(CCmdUI* pCmdUI);
  void OnUpdatePrevPage(CCmdUI* pCmdUI);
  void OnUpdateZoomIn(CCmdUI* pCmdUI);
  void OnUpdateZoomOut(CCmdUI* pCmdUI);
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnDestroy();
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  void PostNcDestroy() override;

  // The page drawn into a metafile (kept); null when the view has no such page.
  HENHMETAFILE RenderPage(UINT nPage);
  bool HasPage(UINT nPage) { return RenderPage(nPage) != nullptr; }
  void SetZoom(int nZoom);
  void UpdateControls();
  void UpdateScrollBar();
  // Gives the frame its view area back; bNotify: the views hear of the activation.
  void RestoreFrame(BOOL bNotify);
  void DrawPreview(CDC* pDC);

  CFrameWnd* m_pFrame = nullptr;
  HWND m_hWndPrintView = nullptr;  // the view printing; asked through its handle, it may go first
  CView* m_pPrintView = nullptr;
  HWND m_hWndPane = nullptr;       // what held the view area before
  HWND m_hWndOldActive = nullptr;  // the frame's active view before
  std::unique_ptr<CPrintInfo> m_pInfo;
  std::map<UINT, HENHMETAFILE> m_pages;
  UINT m_nLastPage = 0xFFFF;  // the last page the view has, as far as known
  UINT m_nPage = 1;
  int m_nZoom = 0;
  int m_nScroll = 0;
  BOOL m_bOwnedByWindow = FALSE;
  BOOL m_bClosing = FALSE;
  DECLARE_MESSAGE_MAP()
};
