/*
 * Exchanges dialog fields with their controls, and logs each wizard page event before passing it
 * to the base class, so that a test can follow the walk in order.
 */
#include "gallery_dialogs.h"

#include "gallery_resource.h"

void CSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_INTERVAL, m_nInterval);
  // A failed DDV check reports on the control of the last DDX call, so each check must directly
  // follow its exchange.
  DDV_MinMaxInt(pDX, m_nInterval, kMinInterval, kMaxInterval);
  DDX_Text(pDX, IDC_LABEL, m_strLabel);
  DDV_MaxChars(pDX, m_strLabel, kMaxLabel);
}

BOOL CWizardPage::OnSetActive() {
  AfxTestLog(L"wizard active %d", m_nIndex);
  if (CPropertySheet* pSheet = GetSheet()) pSheet->SetWizardButtons(m_dwButtons);
  return CPropertyPage::OnSetActive();
}

LRESULT CWizardPage::OnWizardNext() {
  AfxTestLog(L"wizard next %d", m_nIndex);
  return CPropertyPage::OnWizardNext();
}

LRESULT CWizardPage::OnWizardBack() {
  AfxTestLog(L"wizard back %d", m_nIndex);
  return CPropertyPage::OnWizardBack();
}

BOOL CWizardPage::OnWizardFinish() {
  AfxTestLog(L"wizard finish %d", m_nIndex);
  return CPropertyPage::OnWizardFinish();
}

void CWizardNamePage::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_WIZARD_NAME, m_strName);
  DDV_MaxChars(pDX, m_strName, kMaxName);
}
