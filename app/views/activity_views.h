// The two kinds of record-set pages: event rows of the monitor modules (a process column with
// the process's icon, operation and result names, severity colours, highlighting, the event
// detail) and network rows.
#pragma once

#include "activity_base_view.h"

class CProcessInfo;

class CVyrQznActivityView : public CVyrQznBaseView {
  DECLARE_DYNCREATE(CVyrQznActivityView)

 public:
  CVyrQznActivityView() = default;

  void OnStartCapture() override;
  void RefreshItemCount(BOOL bRepaint) override;
  void GetDispInfo(NMLVDISPINFOW* pDispInfo) override;
  COLORREF OnGetCellTextColor(int nRow, int nColumn) override;
  BOOL SetupColumns() override;

  // Resolves the indexes of the fields the cells read by name through the schema.
  void LookupPropertyIndexes();
  // Fills the event detail pane with the first selected row.
  void ShowEventDetail();
  // Binds the page's log object once: schema, field indexes, a record set without filter and
  // the columns. FALSE (the page stays empty) when it answers no schema.
  BOOL BindLogObject(IDispatch* pLogObject);
  // The first selected row's field text; FALSE when no row is selected.
  BOOL GetSelectedFieldText(long nProperty, CString& strText);
  // The row's "summary" field; empty without a record set.
  CString GetSummaryText(int nRow);

  long GetPidIndex() const { return m_nPidIndex; }
  long GetOperationIndex() const { return m_nOperationIndex; }
  long GetResultIndex() const { return m_nResultIndex; }
  long GetPathIndex() const { return m_nPathIndex; }
  long GetSeverityIndex() const { return m_nSeverityIndex; }
  long GetSummaryIndex() const { return m_nSummaryIndex; }
  // The row the highlight commands take their value from: the list's hot row, or the row
  // under the cursor when the row menu opened; -1 for none.
  int GetHotRow() const;

 protected:
  LRESULT OnListContextMenu(WPARAM wParam, LPARAM lParam);
  void OnHighlightProcessName();
  void OnHighlightPid();
  void OnHighlightOperation();
  void OnHighlightSelected();
  void OnHighlightReset();
  DECLARE_MESSAGE_MAP()

  void DropRowCache();
  void MarkRowsWithValue(long nProperty);

  long m_nPidIndex = -1;
  long m_nOperationIndex = -1;
  long m_nResultIndex = -1;
  long m_nPathIndex = -1;
  long m_nSeverityIndex = -1;
  long m_nSummaryIndex = -1;
  long m_nTimeIndex = -1;  // for the detail's "Time" line
  // One row's process and operation, so that the cells of a row cost one lookup. Dropped at
  // every count refresh and broadcast: the process object may be gone after Open or Clear.
  int m_nCachedRow = -1;
  CProcessInfo* m_pCachedProcess = nullptr;
  UINT m_nCachedOperation = 0;
  int m_nMenuRow = -1;  // row under the cursor when the row menu opened
};

class CVyrQznNetworkView : public CVyrQznBaseView {
  DECLARE_DYNCREATE(CVyrQznNetworkView)

 public:
  CVyrQznNetworkView() = default;

  COLORREF OnGetCellTextColor(int nRow, int nColumn) override;
  BOOL SetupColumns() override;
  void LookupPropertyIndexes();
  // As the event pages bind theirs: schema, field indexes, a record set without filter and
  // the columns, once. FALSE when the log answers no schema.
  BOOL BindLogObject(IDispatch* pLogObject);

  long GetIp1Index() const { return m_nIp1Index; }
  long GetIp2Index() const { return m_nIp2Index; }
  long GetPidIndex() const { return m_nPidIndex; }

 protected:
  long m_nIp1Index = -1;
  long m_nIp2Index = -1;
  long m_nPidIndex = -1;
};
