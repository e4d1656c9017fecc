// The modeless dialog the snapshot of the running processes shows while it reads them: a bold
// title, the name of the process being read and a progress bar. The snapshot pumps no messages,
// so it repaints the dialog itself after each step.
#pragma once

#include "appfw_controls.h"

class CStartupProgressDlg : public CDialog {
  DECLARE_DYNAMIC(CStartupProgressDlg)
 public:
  CStartupProgressDlg() = default;

  void SetProcessName(const CString& strName);
  void SetProgress(int nPercent);

  CStatic m_wndTitle;
  CStatic m_wndProcessName;
  CProgressCtrl m_wndProgress;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override {}  // Esc does not end the snapshot's dialog
  void OnOK() override {}
};
