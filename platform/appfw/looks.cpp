#include "looks.h"

#include "afxcore.h"
#include "appcore.h"

IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNCREATE(CFrameWndEx, CFrameWnd)
IMPLEMENT_DYNAMIC(CMFCPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CMFCPropertySheet, CPropertySheet)

void AFX_GLOBAL_DATA::UpdateFonts() {
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  LOGFONTW lf = ncm.lfMessageFont;
  fontRegular.DeleteObject();
  fontRegular.CreateFontIndirect(&lf);
  lf.lfWeight = FW_BOLD;
  fontBold.DeleteObject();
  fontBold.CreateFontIndirect(&lf);
  LOGFONTW tip = ncm.lfStatusFont;
  fontTooltip.DeleteObject();
  fontTooltip.CreateFontIndirect(&tip);
}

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
  if (bRepaint && m_hWnd) Invalidate();
}

BOOL CDialogEx::OnEraseBkgnd(CDC* pDC) {
  if (!m_brBack.m_hObject) return CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(rc);
  pDC->FillRect(rc, &m_brBack);
  return TRUE;
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (m_brBack.m_hObject && (nCtlColor == CTLCOLOR_DLG || nCtlColor == CTLCOLOR_STATIC)) {
    LOGBRUSH lb;
    m_brBack.GetLogBrush(&lb);
    pDC->SetBkColor(lb.lbColor);
    return m_brBack;
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BEGIN_MESSAGE_MAP(CFrameWndEx, CFrameWnd)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CFrameWndEx::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // The program's main frame (the first one) takes the state kept from the last run.
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  if (app && app->m_pMainWnd == nullptr) app->LoadState(this);
  return TRUE;
}

void CFrameWndEx::OnClose() {
  // The state is saved while everything the frame holds still exists.
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  if (app && app->m_pMainWnd == this) app->SaveState(this);
  CFrameWnd::OnClose();
}
