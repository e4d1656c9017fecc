// Base of every tab page that takes the document's broadcasts, and the base of the pages whose
// list shows an engine record set under a filter.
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

class CVyrQznBaseView : public CDocMessageView {
  DECLARE_DYNCREATE(CVyrQznBaseView)

 public:
  CVyrQznBaseView() = default;

  // A record-set filter such as "pid = 1234"; empty for none. The document follows it with
  // OnDocMessage(4, 0).
  virtual void SetFilter(LPCWSTR lpszFilter);
  const CString& GetFilter() const { return m_strFilter; }

 protected:
  CString m_strFilter;  // the filter last given
};
