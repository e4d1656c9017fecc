// The export wizard: the file type and path, then the columns and which records. Lives on the
// stack of one export; nothing is kept for the next one.
#pragma once

#include <vector>

#include "appfw_controls.h"
#include "list_ctrl_ex.h"

class CExportFileSettingPage : public CPropertyPage {
  DECLARE_DYNAMIC(CExportFileSettingPage)
 public:
  CExportFileSettingPage();

  CString m_strPath;    // the program folder, "OnExportRecorders", ".txt" at first
  int m_nFileType = 1;  // ExportFileType

  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  // Reads the path back and takes the selected type (none keeps the type).
  void TakeChoice();

  CListBox m_wndTypeList;
  CMFCEditBrowseCtrl m_wndPath;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTypeSelChange();
  DECLARE_MESSAGE_MAP()
};

class CExportRecorderSettingPage : public CPropertyPage {
  DECLARE_DYNAMIC(CExportRecorderSettingPage)
 public:
  CExportRecorderSettingPage();

  CMFCListCtrlEx* m_pList = nullptr;  // the exporting view's list, not owned
  int m_nRecordChoice = 1;            // 1 all records, 0 the selected ones
  std::vector<int> m_arrColumns;      // the checked columns' indexes, in list order, on Finish

  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;

  CCheckListBox m_wndColumns;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

class CExportRecordersSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CExportRecordersSheet)
 public:
  explicit CExportRecordersSheet(CWnd* pParentWnd);

  BOOL OnInitDialog() override;

  CExportFileSettingPage m_pageFile;
  CExportRecorderSettingPage m_pageRecorder;
};
