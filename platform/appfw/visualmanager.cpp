#include "visualmanager.h"

#include <memory>

IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)

namespace {
std::unique_ptr<CMFCVisualManager>& CurrentManager() {
  static std::unique_ptr<CMFCVisualManager> current;
  return current;
}
}  // namespace

CMFCVisualManager::CMFCVisualManager() { CMFCVisualManager::SetupColors(); }

CMFCVisualManager* CMFCVisualManager::GetInstance() {
  std::unique_ptr<CMFCVisualManager>& current = CurrentManager();
  if (!current) SetDefaultManager(nullptr);
  return current.get();
}

void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI) {
  CMFCVisualManager* pNew = nullptr;
  if (pRTI != nullptr && pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) {
    pNew = static_cast<CMFCVisualManager*>(pRTI->CreateObject());
  }
  if (pNew == nullptr) pNew = new CMFCVisualManager;
  // The constructor runs before the derived part exists, so the look's colours are set here.
  pNew->SetupColors();
  CurrentManager().reset(pNew);
}

void CMFCVisualManager::SetupColors() {
  AFX_LOOK_COLORS& c = m_colors;
  c.clrFrameBack = ::GetSysColor(COLOR_APPWORKSPACE);
  c.clrBarFace = ::GetSysColor(COLOR_BTNFACE);
  c.clrBarText = ::GetSysColor(COLOR_BTNTEXT);
  c.clrBarBorder = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrBarDark = ::GetSysColor(COLOR_3DDKSHADOW);
  c.clrCaptionActive = ::GetSysColor(COLOR_ACTIVECAPTION);
  c.clrCaptionInactive = ::GetSysColor(COLOR_INACTIVECAPTION);
  c.clrCaptionText = ::GetSysColor(COLOR_CAPTIONTEXT);
  c.clrCaptionTextInactive = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  c.clrTabBack = ::GetSysColor(COLOR_BTNFACE);
  c.clrTabActive = ::GetSysColor(COLOR_WINDOW);
  c.clrTabText = ::GetSysColor(COLOR_BTNTEXT);
  c.clrHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  c.clrHighlightBorder = ::GetSysColor(COLOR_HIGHLIGHT);
  c.clrPressed = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrPanelCaption = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrAppButton = ::GetSysColor(COLOR_HIGHLIGHT);
  c.clrAppButtonText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  c.clrSplitter = ::GetSysColor(COLOR_BTNFACE);
  c.clrWindow = ::GetSysColor(COLOR_WINDOW);
  c.clrWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
}

void CMFCVisualManager::OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                                       BOOL bPressed) {
  UINT uState = DFCS_BUTTONCHECK;
  if (nState == 1) uState |= DFCS_CHECKED;
  if (nState == 2) uState |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (!bEnabled) uState |= DFCS_INACTIVE;
  if (bPressed) uState |= DFCS_PUSHED;
  if (bHighlighted) uState |= DFCS_HOT;
  ::DrawFrameControl(pDC->GetSafeHdc(), &rect, DFC_BUTTON, uState);
}
