// The dashboard page: event rates and totals as two charts, the per-operation counts of the
// engine's statistics as three grids, and a tasks pane with the running status, the ten most
// active processes, performance figures and system details. While its 2-second timer runs it
// refreshes everything from the document and the statistics; all of it on the user-interface
// thread.
#pragma once

#include "appfw_controls.h"
#include "chart_object.h"
#include "com_ptr.h"
#include "doc_message_view.h"
#include "grid_graph.h"
#include "qzn_engine.h"
#include "segment_graph.h"

// What the dashboard needs of the main window. The frame answers in the program; a test gives
// its own.
class CDashboardHost {
 public:
  virtual ~CDashboardHost() = default;
  // The engine's statistics object, not add-referenced; null without one.
  virtual IQznStatObject* GetStatObject() = 0;
  // The process tree control whose items the processes carry; null without the pane.
  virtual HWND GetProcessTree() = 0;
};

// The host of every dashboard without one of its own; the main frame installs its answers.
void SetDefaultDashboardHost(CDashboardHost* pHost);

// Commands of the top-ten tasks (3840 + slot); the range has one id to spare.
constexpr UINT kSummaryTaskFirst = 3840;
constexpr UINT kSummaryTaskLast = 3850;

// The dashboard's five windows for a client size (the gaps are 20 pixels; no size below 0).
struct DashboardLayout {
  int nPaneWidth;
  int nChartWidth;
  int nChartHeight;
  int nGridWidth;
  int nGridHeight;
  CRect rcLine, rcBar, rcGrid[3], rcPane;
};
DashboardLayout ComputeDashboardLayout(int cx, int cy);

// Item nIndex (1-based) of the collection as a counter with a reference, or null.
IQznStatCounter* GetCollectionCounter(IQznCollection* pCollection, long nIndex);

class CSummaryTasksPane : public CMFCTasksPane {
  DECLARE_DYNAMIC(CSummaryTasksPane)

 public:
  // A top-ten task selects its process in the process tree; the task's command is not sent.
  // No messages of its own: the pane's map serves.
  void OnClickTask(int nGroupNumber, int nTaskNumber, UINT uiCommandID, DWORD_PTR dwUserData) override;
};

class CDashboardView : public CDocMessageView {
  DECLARE_DYNCREATE(CDashboardView)

 public:
  CDashboardView();
  ~CDashboardView() override;

  struct ColumnDesc {
    CString strHeader;
    int nWidth;
    int nAlignment;
    bool bBar;
  };

  void OnStartCapture() override;
  void OnStopCapture() override;
  void OnDataReloaded() override;

  int CreateGridGraph(CGridGraph& grid, UINT nTitleId, const ColumnDesc columns[3], CWnd* pParent);
  void InitStatistics();
  void BindCategoryCounters(IQznStatCounter* pCategory, int nCategory);
  void UpdateCategoryPercentages(IQznStatCounter* pCategory, int nCategory);
  void UpdatePerformance();
  int CountProcessesAndHandles(unsigned& nHandles, unsigned& nThreads, unsigned& nProcesses);

  // Null: the default host's answers (the frame's in the program).
  void SetHost(CDashboardHost* pHost) { m_pHost = pHost; }
  CDashboardHost* GetHost();
  // The key of the system details below HKEY_LOCAL_MACHINE; set before the window is created.
  void SetSystemKeyPath(LPCWSTR lpszPath) { m_strSystemKeyPath = lpszPath; }

  CSegmentGraphObject* GetLineGraph();
  CSegmentGraphObject* GetBarGraph();
  // The grid of a category number (1 file, 2 process, 3 registry), or null.
  CGridGraph* GetCategoryGrid(int nCategory);
  // The state as test mode tells it: one "dashboard ..." line each.
  void LogTestState();

  DWORD m_nLastCounts[4] = {};  // the counters at the last tick, in series order
  CChartObject m_wndBarChart;
  CChartObject m_wndLineChart;
  CSummaryTasksPane m_wndTasksPane;
  CGridGraph m_wndGrid[3];  // process and thread, registry, file
  UINT_PTR m_nTimerId = 0;
  int m_nLabelTicks = 0;
  int m_nRunningGroup = 0;
  int m_nStartTimeTask = 0;
  int m_nDurationTask = 0;
  int m_nTopGroup = 0;
  int m_nTopPids[10];
  int m_nPerformanceGroup = 0;
  BOOL m_bPerformanceTasks = FALSE;
  int m_nHandlesTask = 0;
  int m_nThreadsTask = 0;
  int m_nProcessesTask = 0;
  int m_nTotalMemoryTask = 0;
  int m_nAvailableMemoryTask = 0;
  CComPtr<IQznStatistics> m_pStatistics;
  IQznStatCounter* m_pFileCategory = nullptr;      // not add-referenced: lives with the statistics
  IQznStatCounter* m_pProcessCategory = nullptr;
  IQznStatCounter* m_pRegistryCategory = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnSize(UINT nType, int cx, int cy);
  void OnTimer(UINT_PTR nIDEvent);
  void OnSummaryTask(UINT nID);
  DECLARE_MESSAGE_MAP()

 private:
  void AddSystemDetails();
  void ResetBarSlot();
  void ShowStartTime(ULONGLONG nTime);
  void ShowDuration(ULONGLONG nSeconds);
  void SetBarValues(const DWORD counters[4]);
  void RefillTopTen();
  void InvalidateCharts();
  // The document's counters in series order: process and thread, registry, file, network.
  void ReadCounters(DWORD counters[4]) const;

  CDashboardHost* m_pHost = nullptr;  // not owned
  CString m_strSystemKeyPath;
};
