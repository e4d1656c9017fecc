// The options dialog: the report template choice and the FTP account that reports are uploaded
// to, as the settings record keeps them.
#pragma once

#include "appfw_controls.h"
#include "project_settings.h"

class COptionsDlg : public CDialogEx {
 public:
  explicit COptionsDlg(CWnd* pParent = nullptr);

  int m_nTemplateMode = 0;  // the radio group: 0 the built-in template, 1 a custom one
  CString m_strTemplatePath;
  CString m_strFtpServer;
  CString m_strFtpAccount;
  CString m_strFtpPassword;
  CString m_strFtpRemoteDirectory;
  CMFCEditBrowseCtrl m_wndTemplatePath;

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDefaultTemplate();
  void OnCustomTemplate();
  DECLARE_MESSAGE_MAP()
};

// Shows the dialog filled from the settings; on OK stores the template mode, the template path
// only for a custom template, and the four FTP values. TRUE when the user chose OK.
BOOL ShowProjectOptions(CWnd* pParent, CProjectSettings& settings);
