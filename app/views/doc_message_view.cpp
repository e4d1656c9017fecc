#include "doc_message_view.h"

#include "tarvik_doc.h"

IMPLEMENT_DYNCREATE(CDocMessageView, CView)
IMPLEMENT_DYNCREATE(CVyrQznBaseView, CDocMessageView)

void CDocMessageView::OnDocMessage(int nCode, int) {
  switch (nCode) {
    case kDocMessageCaptureStarted: OnStartCapture(); break;
    case kDocMessageCaptureStopped: OnStopCapture(); break;
    case kDocMessageProjectOpened: OnDataReloaded(); break;
    default: break;
  }
}

void CDocMessageView::SetActive(BOOL bActive) { m_bActive = bActive; }

CTarvikDoc* CDocMessageView::GetTarvikDoc() const { return DYNAMIC_DOWNCAST(CTarvikDoc, GetDocument()); }

void CVyrQznBaseView::SetFilter(LPCWSTR lpszFilter) { m_strFilter = lpszFilter ? lpszFilter : L""; }
