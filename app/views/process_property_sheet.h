// The process property sheet: everything the program knows of one process, read-only, on three
// pages (general details, event counts per operation, loaded modules). The pages read the
// process when they are initialised; nothing is refreshed or written back.
#pragma once

#include "appfw_controls.h"
#include "process_info.h"

// A number in the property grid that takes only values within its bounds; another value is
// refused with a message and the editor stays open.
class CBoundedNumberSubProp : public CMFCPropertyGridProperty {
  DECLARE_DYNAMIC(CBoundedNumberSubProp)
 public:
  CBoundedNumberSubProp(const CString& strName, long nValue, int nMinValue, int nMaxValue);

  BOOL OnUpdateValue() override;
  int GetMinValue() const { return m_nMinValue; }
  int GetMaxValue() const { return m_nMaxValue; }

 private:
  int m_nMinValue;
  int m_nMaxValue;
  // Set while the refusal's message box shows: a check that runs meanwhile (the editor losing
  // its focus to the box) passes without a second box.
  static BOOL s_bShowingRefusal;
};

class CProcessPropertySheet;

class CProcessBaseInfoPage : public CMFCPropertyPage {
  DECLARE_DYNAMIC(CProcessBaseInfoPage)
 public:
  CProcessBaseInfoPage();
  // The General rows into the tree: groups bold with their rows below, expanded; a group that
  // cannot be inserted loses its rows. A null process leaves the tree empty.
  static void FillProcessDetails(CTreeCtrl& tree, const CProcessInfo* pProcess);
  CTreeCtrl m_wndTree;

 protected:
  BOOL OnInitDialog() override;
};

class CProcessEventsStatisticsPage : public CMFCPropertyPage {
  DECLARE_DYNAMIC(CProcessEventsStatisticsPage)
 public:
  CProcessEventsStatisticsPage();
  CMFCPropertyGridCtrl m_wndPropList;

 protected:
  BOOL OnInitDialog() override;
};

class CProcessModuleListPage : public CMFCPropertyPage {
  DECLARE_DYNAMIC(CProcessModuleListPage)
 public:
  CProcessModuleListPage();
  CListCtrl m_wndList;

 protected:
  BOOL OnInitDialog() override;
};

class CProcessPropertySheet : public CMFCPropertySheet {
  DECLARE_DYNAMIC(CProcessPropertySheet)
 public:
  explicit CProcessPropertySheet(CWnd* pParentWnd = nullptr);

  BOOL OnInitDialog() override;

  CProcessInfo* m_pProcess = nullptr;  // set before the sheet runs; not owned
  CProcessBaseInfoPage m_pageGeneral;
  CProcessEventsStatisticsPage m_pageEvents;
  CProcessModuleListPage m_pageModules;
};
