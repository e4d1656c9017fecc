// The program's main window. Creating it hosts everything the program watches with: the
// drivers folder on the search path, the token's privileges, the analysis engine, the optional
// analysis modules listed in the machine registry, the engine's built-in parts and the two
// monitor modules. It keeps their interfaces for its whole life (other parts of the program
// find them here), builds the ribbon, the status bar and the two docking panes, applies the
// look, and on destruction stops a running capture and shuts the engine down.
#pragma once

#include "appfw_controls.h"
#include "capture_control.h"
#include "com_ptr.h"
#include "ftp_upload.h"
#include "analysis_report_view.h"
#include "dashboard_view.h"
#include "doc_message_view.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "net_activity_view.h"
#include "process_tree_view.h"
#include "project_file.h"
#include "qzn_engine.h"

class CTarvikDoc;

class CMainFrame : public CFrameWndEx, public CFtpUploadHost, public CProjectHost {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  // One reference each, taken when obtained; written only while the frame is created, read
  // from the modules' worker threads afterwards. Released by the destructor in the reverse
  // order (statistics first, graph manager last), after the member windows are gone.
  CComPtr<IQznGraphManager> m_pGraphManager;
  CComPtr<IQznPacketsProvider> m_pPacketsProvider;
  CComPtr<IQznModuleControl> m_pPacketsProviderControl;  // held, not called
  CComPtr<IQznIPModule> m_pIPModule;
  CComPtr<IQznTCPModule> m_pTCPModule;                    // held, not called
  CComPtr<IQznLogModule> m_pLogModule;
  CComPtr<IQznDNSAnalyzer> m_pDNSAnalyzer;                // null when the engine has none
  CComPtr<IQznFileMonitorObject> m_pFileMonitor;
  CComPtr<IQznProcessRegMonitorObject> m_pProcessRegMonitor;
  CComPtr<IQznStatObject> m_pStatObject;

  CMFCRibbonBar m_wndRibbonBar;
  CMFCRibbonStatusBar m_wndStatusBar;
  CProcessTreeView m_wndProcessTree;
  CEventPropertyTaskPane m_wndEventProperty;

  BOOL m_bCapturing = FALSE;          // a capture is running
  CCaptureControl m_capture;          // Start, Stop, Clear and Filters on the interfaces above
  CTarvikDoc* m_pDocument = nullptr;  // set by the tab view; not owned
  CView* m_pCurrentView = nullptr;    // the tab page last activated
  BOOL m_bShowEventPane = TRUE;       // the event detail pane is wanted on the event pages

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // Steps of OnCreate.
  static void AppendDriversToPath();
  static void EnableAllPrivileges();
  BOOL CreateModules();
  BOOL CreatePanes();
  void SetPaneIcons(BOOL bHiColorIcons);

  // The report upload's host: the application's settings, and the options dialog to ask.
  CProjectSettings& GetUploadSettings() override;
  void AskForUploadAccount() override;

  // What saving and opening projects need of the frame: the engine, and the process tree shown
  // again (Stop and the main window's presence as the host's own).
  IQznGraphManager* GetGraphManager() override { return m_pGraphManager; }
  void RebuildProcessTree() override { m_wndProcessTree.RebuildProcessTree(); }

  // The capture's operations for the process tree and the process event handler.
  BOOL ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter);
  void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) {
    m_capture.ApplyFilterForProcessEvent(pProcess, bCreated);
  }
  static BOOL AdaptersEqual(const CCaptureAdapterArray& a, const CCaptureAdapterArray& b) {
    return CCaptureControl::AdaptersEqual(a, b);
  }
  // Also called by the document before it opens a project.
  void OnStopCapture();

  // Called by the tab view after a page change: the event detail pane shows on the event pages
  // while it is wanted, and never on the others.
  void UpdateEventPropertyPane();
  // Whether the page is one of the three event pages.
  static BOOL IsEventPage(const CView* pView);

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnApplicationLook(UINT id);
  void OnUpdateApplicationLook(CCmdUI* pCmdUI);
  void OnRibbonOptions();
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnUpdateFilePrintPreview(CCmdUI* pCmdUI);
  void OnShowProcessTreeWindow();
  void OnShowEventPropertyWindow();
  void OnUpdateShowEventPropertyWindow(CCmdUI* pCmdUI);
  LRESULT OnPressPaneCloseButton(WPARAM wParam, LPARAM lParam);
  void OnToolsProjectOptions();
  void OnProductFeedback();
  void OnHomePage();
  void OnContextHelp();
  void OnStartCapture();
  void OnUpdateStartCapture(CCmdUI* pCmdUI);
  void OnUpdateStopCapture(CCmdUI* pCmdUI);
  void OnClearData();
  void OnFilterSettings();
  void OnCreateReport();
  BOOL AnswerCaptureQuestion(const std::wstring& question);

  // Test mode: the frame's answers to a driving test ("state", "where ...").
  BOOL AnswerTestQuestion(const std::wstring& question);
  void AnswerState();
  void AnswerWhere(const std::wstring& name);
  DECLARE_MESSAGE_MAP()
};

// The main frame of the running program, or null.
CMainFrame* GetMainFrame();
