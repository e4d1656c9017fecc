#include "export_success_dialog.h"

#include "export_writers.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CExportSuccessfullyDlg, CDialog)

BEGIN_MESSAGE_MAP(CExportSuccessfullyDlg, CDialog)
ON_BN_CLICKED(IDC_EXPORT_OPEN_FILE, &CExportSuccessfullyDlg::OnOpenFile)
ON_BN_CLICKED(IDC_EXPORT_OPEN_FOLDER, &CExportSuccessfullyDlg::OnOpenFolder)
END_MESSAGE_MAP()

CExportSuccessfullyDlg::CExportSuccessfullyDlg(CWnd* pParentWnd) : CDialog(IDD_EXPORT_SUCCESSFULLY, pParentWnd) {}

BOOL CExportSuccessfullyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  CString format;
  format.LoadString(IDS_EXPORT_SUCCESSFULLY);
  CString text;
  text.Format(format.GetString(), m_strFilePath.GetString());
  if (CWnd* pMessage = GetDlgItem(IDC_EXPORT_MESSAGE)) {
    pMessage->SetFont(&GetGlobalData()->fontBold);
    pMessage->SetWindowText(text);
  }
  return TRUE;
}

void CExportSuccessfullyDlg::OnOpenFile() {
  m_nChoice = kChoiceOpenFile;
  OnOK();
}

void CExportSuccessfullyDlg::OnOpenFolder() {
  m_nChoice = kChoiceOpenFolder;
  OnOK();
}

void OpenExportChoice(HWND hWndOwner, int nChoice, LPCWSTR lpszPath) {
  if (nChoice == CExportSuccessfullyDlg::kChoiceOpenFile) {
    AfxShellExecute(hWndOwner, L"open", lpszPath, nullptr, nullptr, SW_SHOWNORMAL);
  } else if (nChoice == CExportSuccessfullyDlg::kChoiceOpenFolder) {
    CString folder = ExportFolderOf(lpszPath);
    if (!folder.IsEmpty()) AfxShellExecute(hWndOwner, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
  }
}
