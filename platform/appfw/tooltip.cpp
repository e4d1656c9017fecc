#include "tooltip.h"

#include "afxcore.h"
#include "appcore.h"

IMPLEMENT_DYNCREATE(CToolTipCtrl, CWnd)
IMPLEMENT_DYNCREATE(CMFCToolTipCtrl, CToolTipCtrl)

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  return CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | dwStyle, CRect(0, 0, 0, 0),
                  pParentWnd, 0);
}

CMFCToolTipCtrl::CMFCToolTipCtrl(const CMFCToolTipInfo* pParams) { SetParams(pParams); }

void CMFCToolTipCtrl::SetParams(const CMFCToolTipInfo* pParams) { m_Params = pParams ? *pParams : CMFCToolTipInfo(); }

BOOL CMFCToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  if (!CToolTipCtrl::Create(pParentWnd, dwStyle | (m_Params.m_bBalloonTooltip ? TTS_BALLOON : 0))) return FALSE;
  SetMaxTipWidth(m_Params.m_nMaxDescrWidth);
  return TRUE;
}

void CTooltipManager::SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC, CMFCToolTipInfo* pParams) {
  // A later setting covers the kinds it names; the newest one is looked up first.
  m_entries.insert(m_entries.begin(), {nTypes, pRTC, pParams ? *pParams : CMFCToolTipInfo(), pParams != nullptr});
}

const CTooltipManager::Entry* CTooltipManager::Find(UINT nType) const {
  for (const Entry& e : m_entries)
    if (e.nTypes & nType) return &e;
  return nullptr;
}

namespace {
CTooltipManager* ProgramManager() {
  auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
  return app ? app->GetTooltipManager() : nullptr;
}
}  // namespace

BOOL CTooltipManager::CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType) {
  pToolTip = nullptr;
  CTooltipManager* manager = ProgramManager();
  const Entry* e = manager ? manager->Find(nType) : nullptr;
  CRuntimeClass* pRTC = e && e->pRTC && e->pRTC->IsDerivedFrom(RUNTIME_CLASS(CToolTipCtrl)) ? e->pRTC : nullptr;
  CObject* pObject = pRTC ? pRTC->CreateObject() : new CToolTipCtrl;
  pToolTip = static_cast<CToolTipCtrl*>(pObject);
  if (auto* pMFC = DYNAMIC_DOWNCAST(CMFCToolTipCtrl, pToolTip)) pMFC->SetParams(e && e->bHasParams ? &e->params : nullptr);
  if (!pToolTip || !pToolTip->Create(pWndParent)) {
    delete pToolTip;
    pToolTip = nullptr;
    return FALSE;
  }
  if (e && e->bHasParams) pToolTip->SetMaxTipWidth(e->params.m_nMaxDescrWidth);
  return TRUE;
}

void CTooltipManager::DeleteToolTip(CToolTipCtrl*& pToolTip) {
  if (!pToolTip) return;
  if (pToolTip->m_hWnd) pToolTip->DestroyWindow();
  delete pToolTip;
  pToolTip = nullptr;
}

void CTooltipManager::ApplyToControlTip(HWND hToolTip, UINT nType) {
  CTooltipManager* manager = ProgramManager();
  const Entry* e = manager ? manager->Find(nType) : nullptr;
  if (hToolTip && e && e->bHasParams) ::SendMessageW(hToolTip, TTM_SETMAXTIPWIDTH, 0, e->params.m_nMaxDescrWidth);
}
