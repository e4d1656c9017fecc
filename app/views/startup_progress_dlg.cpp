#include "startup_progress_dlg.h"

#include "resource.h"

IMPLEMENT_DYNAMIC(CStartupProgressDlg, CDialog)

BOOL CStartupProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  m_wndTitle.SubclassDlgItem(IDC_STARTUP_TITLE, this);
  m_wndProcessName.SubclassDlgItem(IDC_STARTUP_PROCESS_NAME, this);
  m_wndProgress.SubclassDlgItem(IDC_STARTUP_PROGRESS, this);
  m_wndTitle.SetFont(&GetGlobalData()->fontBold);
  CenterWindow();
  return TRUE;
}

void CStartupProgressDlg::SetProcessName(const CString& strName) {
  if (m_wndProcessName.GetSafeHwnd()) m_wndProcessName.SetWindowText(strName);
}

void CStartupProgressDlg::SetProgress(int nPercent) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetPos(nPercent);
}
