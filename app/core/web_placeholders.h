// Stand-ins for the web requests' dialogs, so that start-up and the frame stand before them.
// Each block is one class; it goes when its real class lands.
#pragma once

#include "appfw.h"

// ---- update offer ----
class CNewVersionAvailabilityDlg : public CDialogEx {
 public:
  explicit CNewVersionAvailabilityDlg(CWnd* pParent = nullptr) : CDialogEx(0, pParent) {}
  // Nothing to offer until the online settings can name a newer version.
  INT_PTR DoModal() override { return IDCANCEL; }
  BOOL m_bDoNotAskAgain = FALSE;  // "Do not ask again until next install"
  BOOL m_bUpdate = FALSE;         // Update rather than Later
};

// ---- feedback ----
class CFeedBackDlg : public CDialogEx {
 public:
  explicit CFeedBackDlg(CWnd* pParent = nullptr) : CDialogEx(0, pParent) {}
  INT_PTR DoModal() override { return IDCANCEL; }
};
