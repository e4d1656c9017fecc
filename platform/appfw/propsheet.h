// Property sheets (tabbed, or a wizard with Back, Next and Finish) and their pages, over the
// system's property sheet control.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <vector>

#include "dialog.h"

class CPropertySheet;

// What a wizard's buttons send, and what DoModal answers when Finish ended the wizard.
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

// One page of a sheet. The control calls it through OnNotify, and the virtual methods below decide
// whether the page may be entered, left, applied or finished; their defaults let the user go on,
// except that OnKillActive first needs UpdateData to succeed.
class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage() = default;
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();  // FALSE keeps the page (validation failed)
  // The sheet's OK (or Apply): OnOK, then TRUE.
  virtual BOOL OnApply();
  virtual void OnReset() {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Wizard buttons: 0 goes to the next page, -1 stays, another value is a page's dialog id.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish();
  // Empty, so that OK and Cancel do not run CDialog's own handling: closing is the sheet's
  // business, not the page's.
  void OnOK() override {}
  void OnCancel() override {}
  void SetModified(BOOL bChanged = TRUE);
  CPropertySheet* GetSheet() const;

  // Handed to the system by CPropertySheet::DoModal, so changes have to be made before that call.
  PROPSHEETPAGEW m_psp;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  CString m_strCaption;
  friend class CPropertySheet;
  friend INT_PTR CALLBACK AfxPropPageDlgProc(HWND, UINT, WPARAM, LPARAM);
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet() = default;
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCWSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

  // The sheet borrows the page and does not delete it; the page must stay alive until DoModal has
  // returned.
  void AddPage(CPropertyPage* pPage) { m_pages.push_back(pPage); }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const { return m_pages[static_cast<size_t>(nPage)]; }
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  BOOL SetActivePage(int nPage);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  void SetWizardButtons(DWORD dwFlags);
  void SetTitle(LPCWSTR lpszText) { m_strCaption = lpszText; }
  void PressButton(int nButton);
  // IDOK, ID_WIZFINISH or IDCANCEL: the button that ends the sheet.
  void EndDialog(int nEndID);
  // IDOK when OK ended a tabbed sheet, ID_WIZFINISH when Finish ended a wizard, else IDCANCEL.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();

  // DoModal adds its flags to dwFlags but overwrites the size, parent, instance, caption, pages,
  // start page and callback.
  PROPSHEETHEADERW m_psh = {};

 protected:
  std::vector<CPropertyPage*> m_pages;
  CString m_strCaption;
  CWnd* m_pParentWnd = nullptr;
  UINT m_nStartPage = 0;
  BOOL m_bFinished = FALSE;  // a page took Finish
  LRESULT OnModalSeam(WPARAM, LPARAM);
  friend class CPropertyPage;
  static int CALLBACK SheetCallback(HWND hWnd, UINT message, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
