/*
 * Makes the shared interface fonts, paints dialog backgrounds in a chosen or look-dependent
 * colour, and ties a frame window to its docking manager and to the application's saved state.
 * Both paint handlers of a dialog ask BackgroundBrush, so the client area and the static controls
 * on it get the same colour. The frame hands layout, idle and destroy events on to m_dockManager.
 * State is loaded at the end of LoadFrame and saved in OnClose, before the base class handles the
 * close.
 */
#include "looks.h"

#include "afxcore.h"
#include "appcore.h"
#include "visualmanager.h"

IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNCREATE(CFrameWndEx, CFrameWnd)
IMPLEMENT_DYNAMIC(CMFCPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CMFCPropertySheet, CPropertySheet)

void AFX_GLOBAL_DATA::UpdateFonts() {
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  LOGFONTW lf = ncm.lfMessageFont;
  // UpdateFonts can run again on fonts already made, so each old font is deleted before its object
  // takes the new one.
  fontRegular.DeleteObject();
  fontRegular.CreateFontIndirect(&lf);
  // The bold font reuses the message font's description and differs from the regular one only in
  // weight.
  lf.lfWeight = FW_BOLD;
  fontBold.DeleteObject();
  fontBold.CreateFontIndirect(&lf);
  LOGFONTW tip = ncm.lfStatusFont;
  fontTooltip.DeleteObject();
  fontTooltip.CreateFontIndirect(&tip);
}

// The object is made on the first call and never deleted, so the pointer stays valid until the
// process ends.
AFX_GLOBAL_DATA* GetGlobalData() {
  // Made on the user-interface thread before any window uses it.
  static AFX_GLOBAL_DATA* data = [] {
    auto* d = new AFX_GLOBAL_DATA;
    d->UpdateFonts();
    return d;
  }();
  return data;
}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL bRepaint) {
  m_brBack.DeleteObject();
  m_brBack.CreateSolidBrush(color);
  // Before the window exists only the brush is kept; the first erase then uses it.
  if (bRepaint && m_hWnd) Invalidate();
}

void CDialogEx::EnableVisualManagerStyle(BOOL bEnable, BOOL) {
  m_bVisualManagerStyle = bEnable;
  if (m_hWnd) Invalidate();
}

CBrush* CDialogEx::BackgroundBrush() {
  if (m_brBack.m_hObject) return &m_brBack;
  if (!m_bVisualManagerStyle) return nullptr;
  COLORREF face = CMFCVisualManager::GetInstance()->GetColors().clrBarFace;
  LOGBRUSH lb = {};
  // The brush is cached and made again only when the look's bar colour differs from the one it was
  // made with.
  if (!m_brLook.m_hObject || !m_brLook.GetLogBrush(&lb) || lb.lbColor != face) {
    m_brLook.DeleteObject();
    m_brLook.CreateSolidBrush(face);
  }
  return &m_brLook;
}

BOOL CDialogEx::OnEraseBkgnd(CDC* pDC) {
  CBrush* brush = BackgroundBrush();
  if (!brush) return CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(rc);
  pDC->FillRect(rc, brush);
  return TRUE;
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // Read-only and disabled edit controls also ask with CTLCOLOR_STATIC, so they take this
  // background too.
  CBrush* brush = nCtlColor == CTLCOLOR_DLG || nCtlColor == CTLCOLOR_STATIC ? BackgroundBrush() : nullptr;
  if (brush) {
    LOGBRUSH lb;
    brush->GetLogBrush(&lb);
    // Text is drawn on the device context's background colour, which must match the brush or the
    // label shows as a box.
    pDC->SetBkColor(lb.lbColor);
    return *brush;
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BEGIN_MESSAGE_MAP(CFrameWndEx, CFrameWnd)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWndEx::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

BOOL CFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // The program's main frame (the first one) takes the state kept from the last run.
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  // A program that sets m_pMainWnd before calling LoadFrame gets no state loaded here.
  if (app && app->m_pMainWnd == nullptr) app->LoadState(this);
  return TRUE;
}

void CFrameWndEx::DockPane(CBasePane* pBar, UINT nDockBarID, LPCRECT) {
  auto* pane = DYNAMIC_DOWNCAST(CDockablePane, pBar);
  if (!pane) return;
  DWORD side = 0;
  switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_LEFT: side = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: side = CBRS_ALIGN_RIGHT; break;
    case AFX_IDW_DOCKBAR_TOP: side = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_BOTTOM: side = CBRS_ALIGN_BOTTOM; break;
    default: {
      // The side the pane's style names; the first of left, right, top, bottom when several.
      DWORD align = pane->GetCurrentAlignment();
      for (DWORD s : {CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT, CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM})
        if (align & s) {
          side = s;
          break;
        }
      break;
    }
  }
  // When neither nDockBarID nor the pane's style names a side, side is still 0 and goes to the
  // docking manager like that.
  m_dockManager.DockPane(pane, side);
}

void CFrameWndEx::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(client);
  // The order matters: the bars take their room from client first, the docked panes next, and the
  // view is given what is left.
  LayoutControlBars(client);
  m_dockManager.AdjustDockingLayout(client);
  if (CWnd* view = GetDlgItem(AFX_IDW_PANE_FIRST)) {
    // A slid-out pane lies over the view: the view must not paint over it.
    if (!(view->GetStyle() & WS_CLIPSIBLINGS)) view->ModifyStyle(0, WS_CLIPSIBLINGS);
    view->MoveWindow(client);
  }
}

void CFrameWndEx::OnClose() {
  // The state is saved while everything the frame holds still exists.
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  if (app && app->m_pMainWnd == this) app->SaveState(this);
  CFrameWnd::OnClose();
}

void CFrameWndEx::OnDestroy() {
  // During WM_DESTROY the frame's child windows still exist, so the docking manager is told before
  // the base class goes on.
  m_dockManager.OnFrameDestroy();
  CFrameWnd::OnDestroy();
}

LRESULT CFrameWndEx::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
  m_dockManager.UpdateActiveCaption();
  return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}
