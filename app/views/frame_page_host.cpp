/*
 * Connects the activity, network and dashboard pages to the main frame through three host objects
 * that live as long as the program. Each host keeps a pointer to the frame and answers a page's
 * question by reading the frame's current member, so a page sees a changed interface on its next
 * call. InstallFramePageHost sets the pointers and registers the hosts.
 */
#include "frame_page_host.h"

#include "activity_base_view.h"
#include "dashboard_view.h"
#include "main_frame.h"
#include "net_activity_view.h"
#include "process_tree_host.h"
#include "tarvik_app.h"

namespace {

class CFramePageHost : public CActivityPageHost {
 public:
  CMainFrame* m_pFrame = nullptr;

  // Here and in the other hosts, interfaces are handed out without AddRef, so a page that wants to
  // keep one has to add its own reference.
  IQznFileMonitorObject* GetFileMonitor() override { return m_pFrame->m_pFileMonitor; }
  IQznProcessRegMonitorObject* GetProcessRegMonitor() override { return m_pFrame->m_pProcessRegMonitor; }
  CEventPropertyTaskPane* GetEventPropertyPane() override { return &m_pFrame->m_wndEventProperty; }
  UINT GetApplicationLook() override { return GetTarvikApp() ? GetTarvikApp()->m_nAppLook : 0; }
  HIMAGELIST GetProcessImageList() override { return m_pFrame->m_wndProcessTree.GetImageList()->GetSafeHandle(); }
  BOOL HasProcessTree() override { return m_pFrame->m_wndProcessTree.GetSafeHwnd() != nullptr; }
  CProcessInfo* OnProcessTreeEvent(long nOperation, long nPID) override {
    return m_pFrame->m_wndProcessTree.OnProcessTreeEvent(nOperation, nPID);
  }
  void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) override {
    m_pFrame->ApplyFilterForProcessEvent(pProcess, bCreated);
  }
};

CFramePageHost g_frameHost;

class CFrameDashboardHost : public CDashboardHost {
 public:
  CMainFrame* m_pFrame = nullptr;

  IQznStatObject* GetStatObject() override { return m_pFrame->m_pStatObject; }
  HWND GetProcessTree() override {
    HWND hPane = m_pFrame->m_wndProcessTree.GetSafeHwnd();
    // Gives the tree control inside the pane, not the pane itself; null while either of them does
    // not exist.
    return hPane ? ::FindWindowExW(hPane, nullptr, WC_TREEVIEWW, nullptr) : nullptr;
  }
};

CFrameDashboardHost g_dashboardHost;

class CFrameNetworkHost : public CNetworkPageHost {
 public:
  CMainFrame* m_pFrame = nullptr;

  IQznIPModule* GetIPModule() override { return m_pFrame->m_pIPModule; }
  IQznLogModule* GetLogModule() override { return m_pFrame->m_pLogModule; }
  IQznDNSAnalyzer* GetDNSAnalyzer() override { return m_pFrame->m_pDNSAnalyzer; }
  BOOL ResolveHostNames() override { return GetTarvikApp() && GetTarvikApp()->GetSettings().m_bResolveHostNames != 0; }
};

CFrameNetworkHost g_networkHost;

}  // namespace

void InstallFramePageHost(CMainFrame* pFrame) {
  // The hosts use m_pFrame without a test, so each pointer is set before its host is registered.
  // Null has to be passed before the frame goes away, which also unregisters all three.
  g_frameHost.m_pFrame = pFrame;
  SetActivityPageHost(pFrame ? &g_frameHost : nullptr);
  g_networkHost.m_pFrame = pFrame;
  SetNetworkPageHost(pFrame ? &g_networkHost : nullptr);
  g_dashboardHost.m_pFrame = pFrame;
  SetDefaultDashboardHost(pFrame ? &g_dashboardHost : nullptr);
  InstallFrameTreeHost(pFrame);
}
