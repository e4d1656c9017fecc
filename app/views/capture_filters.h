// The per-process capture filters: the filter page of the capture settings sheet, the dialog of
// one filter with its event check boxes, and the check-box item of that dialog's grid. Edits act
// on the settings' filter list at once, under its lock; a sheet left without OK puts the list
// back as the page found it.
#pragma once

#include "appfw_controls.h"
#include "project_settings.h"

// A grid item shown as a check box left of its name; the value area stays empty. The value is a
// 32-bit number, checked when its low 16 bits are not 0; the item data carries its mask bit.
class CCheckBoxProp : public CMFCPropertyGridProperty {
  DECLARE_DYNAMIC(CCheckBoxProp)
 public:
  CCheckBoxProp(const CString& strName, BOOL bCheck, LPCWSTR lpszDescr = nullptr, DWORD_PTR dwData = 0);

  BOOL IsChecked() const;
  // The box as last drawn, client coordinates of the grid.
  CRect GetCheckRect() const { return m_rectCheck; }

  void OnDrawName(CDC* pDC, CRect rect) override;
  void OnDrawValue(CDC*, CRect) override {}
  void OnDrawButton(CDC*, CRect) override {}
  BOOL OnEdit(LPPOINT) override { return FALSE; }
  void OnClickName(CPoint point) override;
  BOOL OnDblClk(CPoint point) override;
  BOOL PushChar(UINT nChar) override;
  virtual void OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bChecked);

 protected:
  void Toggle();
  CRect m_rectCheck;
};

class CFilterManagerPage;

class CProcessFilterSettingsDlg : public CDialogEx {
  DECLARE_DYNAMIC(CProcessFilterSettingsDlg)
 public:
  // pOwnerPage, when given, is searched for a filter of the same name.
  explicit CProcessFilterSettingsDlg(CFilterManagerPage* pOwnerPage, CWnd* pParent = nullptr);

  DWORD m_dwProcessMask = kDefaultProcessMask;
  DWORD m_dwRegistryMask = kDefaultRegistryMask;
  DWORD m_dwFileMask = kDefaultFileMask;
  int m_bEnable = 1;
  CString m_strProcessName;
  int m_nOwnIndex = -1;  // the owner page's line being edited; -1 for a new filter

  CMFCPropertyGridCtrl m_wndPropList;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnBnClickedOk();
  CFilterManagerPage* m_pOwnerPage;
  DECLARE_MESSAGE_MAP()
};

class CFilterManagerPage : public CMFCPropertyPage {
  DECLARE_DYNAMIC(CFilterManagerPage)
 public:
  explicit CFilterManagerPage(CProjectSettings& settings);
  ~CFilterManagerPage() override;

  // The first line whose text equals the name ignoring case, or -1.
  int FindFilterLine(LPCWSTR lpszName) const;

  // One line per filter: its name, its enabled flag as the check, the settings' record as data.
  CCheckListBox m_wndFilterList;

  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnBnClickedNew();
  void OnBnClickedEdit();
  void OnBnClickedRemove();
  void OnLbnDblclkFilterList() { OnBnClickedEdit(); }
  void OnClbnChkchangeFilterList();
  void OnDestroy();

  CProjectSettings& m_settings;
  CFilterList m_lstSnapshot;  // owned copies, taken when the page is first shown
  BOOL m_bInitialized = FALSE;
  BOOL m_bConfirmed = FALSE;
  DECLARE_MESSAGE_MAP()
};
