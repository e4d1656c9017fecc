#include "doc_message_view.h"

#include "tarvik_doc.h"

IMPLEMENT_DYNCREATE(CDocMessageView, CView)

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
