// The update offer shown at start-up when the online settings name a newer version.
#pragma once

#include "appfw_controls.h"

// Dialog 449. Both buttons close it with OK; the owner reads the check box and the Later flag.
// Escape and the close box end it with Cancel: nothing chosen.
class CNewVersionAvailabilityDlg : public CDialogEx {
  DECLARE_DYNAMIC(CNewVersionAvailabilityDlg)
 public:
  explicit CNewVersionAvailabilityDlg(CWnd* pParent = nullptr);

  BOOL m_bDoNotAskAgain = FALSE;  // "Do not ask again until next install"
  CMFCLinkCtrl m_linkReleaseNotes;
  CStatic m_staticVersion;
  BOOL m_bLater = FALSE;  // Later rather than Update

  // The address the link opens: the release notes setting when it is a web address, else the
  // built-in page (the setting comes unsigned over plain HTTP and the shell opens it).
  static CString ReleaseNotesLink(LPCWSTR lpszSetting, LPCWSTR lpszBuiltIn);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;  // "Update"
  void OnLater();
  DECLARE_MESSAGE_MAP()
};
