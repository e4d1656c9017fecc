#include "new_version_dlg.h"

#include "resource.h"
#include "site_address.h"
#include "web_host.h"

IMPLEMENT_DYNAMIC(CNewVersionAvailabilityDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CNewVersionAvailabilityDlg, CDialogEx)
  ON_BN_CLICKED(IDC_NEW_VERSION_LATER, &CNewVersionAvailabilityDlg::OnLater)
END_MESSAGE_MAP()

CNewVersionAvailabilityDlg::CNewVersionAvailabilityDlg(CWnd* pParent) : CDialogEx(IDD_NEW_VERSION, pParent) {}

CString CNewVersionAvailabilityDlg::ReleaseNotesLink(LPCWSTR lpszSetting, LPCWSTR lpszBuiltIn) {
  return IsWebAddress(lpszSetting) ? CString(lpszSetting) : CString(lpszBuiltIn);
}

void CNewVersionAvailabilityDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_NEW_VERSION_DONT_ASK, m_bDoNotAskAgain);
  DDX_Control(pDX, IDC_NEW_VERSION_LINK, m_linkReleaseNotes);
  DDX_Control(pDX, IDC_NEW_VERSION_TITLE, m_staticVersion);
}

BOOL CNewVersionAvailabilityDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  IWebHost* pHost = GetWebHost();
  m_linkReleaseNotes.SetURL(ReleaseNotesLink(pHost ? pHost->GetReleaseNotesUrl() : CString(), GetReleaseNotesAddress()));
  CString format, title;
  format.LoadString(IDS_NEW_VERSION_TITLE);
  title.Format(format, pHost ? pHost->GetCurrentVersion().GetString() : L"");
  m_staticVersion.SetWindowText(title);
  m_staticVersion.SetFont(&GetGlobalData()->fontBold);
  return TRUE;
}

void CNewVersionAvailabilityDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_bLater = FALSE;
  EndDialog(IDOK);
}

void CNewVersionAvailabilityDlg::OnLater() {
  if (!UpdateData(TRUE)) return;
  m_bLater = TRUE;
  EndDialog(IDOK);
}
