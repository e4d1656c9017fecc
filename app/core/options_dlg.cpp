#include "options_dlg.h"

#include "resource.h"
#include "tarvik_app.h"

BEGIN_MESSAGE_MAP(COptionsDlg, CDialogEx)
  ON_BN_CLICKED(IDC_DEFAULT_TEMPLATE, &COptionsDlg::OnDefaultTemplate)
  ON_BN_CLICKED(IDC_CUSTOM_TEMPLATE, &COptionsDlg::OnCustomTemplate)
END_MESSAGE_MAP()

COptionsDlg::COptionsDlg(CWnd* pParent) : CDialogEx(IDD_OPTIONS, pParent) {}

void COptionsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_TEMPLATE_PATH, m_wndTemplatePath);
  DDX_Radio(pDX, IDC_DEFAULT_TEMPLATE, m_nTemplateMode);
  DDX_Text(pDX, IDC_TEMPLATE_PATH, m_strTemplatePath);
  DDX_Text(pDX, IDC_FTP_SERVER, m_strFtpServer);
  DDX_Text(pDX, IDC_FTP_ACCOUNT, m_strFtpAccount);
  DDX_Text(pDX, IDC_FTP_PASSWORD, m_strFtpPassword);
  DDX_Text(pDX, IDC_FTP_DIRECTORY, m_strFtpRemoteDirectory);
}

BOOL COptionsDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_wndTemplatePath.EnableFileBrowseButton(L".html", L"HTML Files (*.html)|*.html|All Files (*.*)|*.*||");
  m_wndTemplatePath.EnableWindow(m_nTemplateMode == 1);
  HICON hIcon = GetTarvikApp()->m_hAppIcon;
  SetIcon(hIcon, TRUE);
  SetIcon(hIcon, FALSE);
  return TRUE;
}

void COptionsDlg::OnDefaultTemplate() { m_wndTemplatePath.EnableWindow(FALSE); }

void COptionsDlg::OnCustomTemplate() { m_wndTemplatePath.EnableWindow(TRUE); }

void COptionsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_nTemplateMode < 0) m_nTemplateMode = 0;  // neither button checked
  if (m_nTemplateMode == 1 && m_strTemplatePath.IsEmpty()) {
    AfxMessageBox(IDS_ENTER_TEMPLATE, MB_OK | MB_ICONWARNING);
    GotoDlgCtrl(&m_wndTemplatePath);
    return;
  }
  EndDialog(IDOK);
}

BOOL ShowProjectOptions(CWnd* pParent, CProjectSettings& settings) {
  COptionsDlg dlg(pParent);
  dlg.m_nTemplateMode = static_cast<int>(settings.m_nTemplateMode);
  dlg.m_strTemplatePath = settings.m_strTemplatePath;
  dlg.m_strFtpServer = settings.m_strFtpServer;
  dlg.m_strFtpAccount = settings.m_strFtpAccount;
  dlg.m_strFtpPassword = settings.m_strFtpPassword;
  dlg.m_strFtpRemoteDirectory = settings.m_strFtpRemoteDirectory;
  if (dlg.DoModal() != IDOK) return FALSE;
  settings.m_nTemplateMode = static_cast<DWORD>(dlg.m_nTemplateMode);
  if (dlg.m_nTemplateMode == 1) settings.m_strTemplatePath = dlg.m_strTemplatePath;
  settings.m_strFtpServer = dlg.m_strFtpServer;
  settings.m_strFtpAccount = dlg.m_strFtpAccount;
  settings.m_strFtpPassword = dlg.m_strFtpPassword;
  settings.m_strFtpRemoteDirectory = dlg.m_strFtpRemoteDirectory;
  return TRUE;
}
