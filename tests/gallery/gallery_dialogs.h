// The gallery's settings dialog (values checked by data exchange, kept in the profile) and
// its wizard of three pages.
#pragma once

#include "gallery.h"

class CSettingsDlg : public CDialogEx {
 public:
  static constexpr int kMinInterval = 1;
  static constexpr int kMaxInterval = 60;
  static constexpr int kMaxLabel = 16;
  explicit CSettingsDlg(CWnd* pParent) : CDialogEx(IDD_SETTINGS, pParent) {}
  // Starts at the lowest value the range check accepts, so an untouched dialog passes it.
  int m_nInterval = kMinInterval;
  CString m_strLabel;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CWizardPage : public CPropertyPage {
 public:
  // The index only labels the page's log lines; dwButtons holds the PSWIZB_ flags that OnSetActive
  // hands to the sheet.
  CWizardPage(UINT nIDTemplate, int nIndex, DWORD dwButtons)
      : CPropertyPage(nIDTemplate), m_nIndex(nIndex), m_dwButtons(dwButtons) {}
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;

 protected:
  int m_nIndex;
  DWORD m_dwButtons;
};

class CWizardNamePage : public CWizardPage {
 public:
  // Counted in characters and checked when the page's data is saved: a name of 20 passes, one of
  // 21 does not.
  static constexpr int kMaxName = 20;
  CWizardNamePage() : CWizardPage(IDD_WIZARD_NAME, 1, PSWIZB_BACK | PSWIZB_NEXT) {}
  CString m_strName;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
