// Bases of the activity pages. CActivityBaseView holds a local toolbar, an owner-data
// CMFCListCtrlEx and a status strip; CVyrQznBaseView feeds the list from an engine record set
// over a log object's property schema, re-reading the row count on a 1-second timer while a
// capture runs. The lists hold no rows: each cell is read from the record set when drawn.
#pragma once

#include "appfw.h"
#include "doc_message_view.h"
#include "list_cells.h"
#include "list_ctrl_ex.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

class CEventPropertyTaskPane;
class CExportRecordersSheet;
class CProcessInfo;

// What the activity pages need of the main window. The main frame answers in the program; a
// test puts its own in place. Pointers are the host's (no reference is handed over).
class CActivityPageHost {
 public:
  virtual ~CActivityPageHost() = default;
  virtual IQznFileMonitorObject* GetFileMonitor() = 0;
  virtual IQznProcessRegMonitorObject* GetProcessRegMonitor() = 0;
  // The process tree pane's images: a process's icon index selects its icon. Not to be destroyed.
  virtual HIMAGELIST GetProcessImageList() = 0;
  // The docked event detail pane, or null.
  virtual CEventPropertyTaskPane* GetEventPropertyPane() = 0;
  // The application look command last chosen (215 to 218 colour the status strip).
  virtual UINT GetApplicationLook() = 0;
  // The process tree pane's part in a process event (creation 1, exit 3), on the process
  // module's worker thread: the process it created or finished, or null. FALSE from
  // HasProcessTree: there is no tree pane yet.
  virtual BOOL HasProcessTree() = 0;
  virtual CProcessInfo* OnProcessTreeEvent(long nOperation, long nPID) = 0;
  // Pushes (created) or removes the per-process capture filters of the process.
  virtual void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) = 0;
};
// User-interface thread; the host outlives every page.
void SetActivityPageHost(CActivityPageHost* pHost);
CActivityPageHost* GetActivityPageHost();

class CActivityBaseView : public CDocMessageView {
  DECLARE_DYNCREATE(CActivityBaseView)

 public:
  CActivityBaseView() = default;

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;

  void OnDocMessage(int nCode, int nParam) override;
  void SetActive(BOOL bActive) override;

  // Brings the list's row count up to date; bRepaint also redraws the rows shown.
  virtual void RefreshItemCount(BOOL bRepaint);
  // Fills one cell of the list (LVN_GETDISPINFOW).
  virtual void GetDispInfo(NMLVDISPINFOW* pDispInfo);
  // Paints the status strip right of the toolbar: the selected process and the row count.
  virtual void DrawStatus();
  // Answers to the list's colour and font questions; 0 = the list's own.
  virtual COLORREF OnGetCellTextColor(int nRow, int nColumn);
  virtual COLORREF OnGetCellBkColor(int nRow, int nColumn);
  virtual HFONT OnGetCellFont(int nRow, int nColumn);

  CMFCListCtrlEx& GetListCtrl() { return m_wndList; }
  CMFCToolBar& GetToolBar() { return m_wndToolBar; }
  BOOL IsAutoScroll() const { return m_bAutoScroll; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // The pages' local toolbar (resource 310) along the top; FALSE when it cannot be made.
  BOOL CreatePageToolBar();
  void OnSize(UINT nType, int cx, int cy);
  void OnListGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
  LRESULT OnListTextColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnListBkColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnListFont(WPARAM wParam, LPARAM lParam);
  void OnAutoScroll();
  void OnUpdateAutoScroll(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

  BOOL m_bAutoScroll = FALSE;
  CMFCToolBar m_wndToolBar;  // created by the concrete pages
  CMFCListCtrlEx m_wndList;
  CString m_strCellText;     // the text handed to the list for the cell being drawn
  int m_nNameBoxWidth = 200;
};

class CVyrQznBaseView : public CActivityBaseView {
  DECLARE_DYNCREATE(CVyrQznBaseView)

 public:
  CVyrQznBaseView();
  ~CVyrQznBaseView() override;

  void OnStartCapture() override;
  void OnStopCapture() override;
  void OnDataReloaded() override;
  void RefreshItemCount(BOOL bRepaint) override;
  void GetDispInfo(NMLVDISPINFOW* pDispInfo) override;
  COLORREF OnGetCellBkColor(int nRow, int nColumn) override;

  // A record-set filter such as "pid = 1234"; empty for none. The caller follows with
  // OnDocMessage(4, 0), which re-reads the count.
  virtual void SetFilter(LPCWSTR lpszFilter);
  // Rebuilds the list's columns from the schema.
  virtual BOOL SetupColumns();

  const CString& GetFilter() const { return m_strFilter; }
  // A new record set on the schema under the filter; S_FALSE without a schema.
  HRESULT OpenRecordSet(LPCWSTR lpszFilter);
  IQznRecordSet* GetRecordSet() const { return m_pRecordSet; }
  IQznPropertySchema* GetSchema() const { return m_pSchema; }
  // Which property each column shows (export, copy and the report read the same cells).
  const CColumnPropertyMap& GetColumnMap() const { return m_columnMap; }
  // The text the list shows in the cell, as GetDispInfo gives it.
  CString GetCellText(int nRow, int nColumn);
  UINT_PTR GetTimerId() const { return m_nTimerId; }

  // The writers of a finished export wizard (its path, columns and record choice): TRUE when the
  // file was written, FALSE when it could not be.
  BOOL ExportText(CExportRecordersSheet& sheet);
  BOOL ExportHtml(CExportRecordersSheet& sheet);
  BOOL ExportTabSeparated(CExportRecordersSheet& sheet);

 protected:
  void OnTimer(UINT_PTR nIDEvent);
  void OnSelectAll();
  void OnEditCopy();
  void OnRefresh();
  void OnExport();
  DECLARE_MESSAGE_MAP()

  // Takes the log object's schema when none is bound yet; FALSE when there is none after.
  BOOL BindSchema(IDispatch* pLogObject);
  // The schema's columns; bProcessColumn: property 0 is followed by the process column.
  BOOL BuildColumns(BOOL bProcessColumn);
  // One column at the end of the list for the property; where the list put it, or -1.
  int InsertPropertyColumn(int nColumn, long nProperty, IQznPropertyInfo* pInfo, int* pnFormat);
  // Whether the rows shown moved since the last count: a full log keeps its newest records, so
  // its count stays while the first and last rows' property-0 texts change.
  BOOL RowsMoved();

  BOOL m_bUpdateDetail = TRUE;  // FALSE only while Select All runs
  IQznPropertySchema* m_pSchema = nullptr;   // owned reference
  IQznRecordSet* m_pRecordSet = nullptr;     // owned reference
  CString m_strFilter;                       // the filter the record set was last given
  UINT_PTR m_nTimerId = 0;
  BYTE* m_pTextBuffer = nullptr;             // kCellBufferBytes
  CColumnPropertyMap m_columnMap;
  CString m_strFirstRowKey;  // property-0 texts of the first and last row at the last count
  CString m_strLastRowKey;
  long m_nKeyedCount = 0;
};
