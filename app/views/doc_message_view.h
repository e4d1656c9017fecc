// Base of every tab page that takes the document's broadcasts.
#pragma once

#include "appfw.h"

class CTarvikDoc;

class CDocMessageView : public CView {
  DECLARE_DYNCREATE(CDocMessageView)

 public:
  CDocMessageView() = default;

  void OnDraw(CDC*) override {}

  // One document broadcast: 2 capture started, 3 capture stopped, 16 project opened; other
  // codes are ignored here.
  virtual void OnDocMessage(int nCode, int nParam);
  // The page was shown (TRUE) or hidden (FALSE).
  virtual void SetActive(BOOL bActive);
  virtual void OnStartCapture() {}
  virtual void OnStopCapture() {}
  virtual void OnDataReloaded() {}

  BOOL IsActive() const { return m_bActive; }
  CTarvikDoc* GetTarvikDoc() const;

 protected:
  BOOL m_bActive = FALSE;  // TRUE while its tab page is the shown one
};

// The list pages' bases derive from it; whoever meets the pages through this header gets them.
#include "activity_base_view.h"
