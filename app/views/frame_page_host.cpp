#include "frame_page_host.h"

#include "activity_base_view.h"
#include "main_frame.h"
#include "tarvik_app.h"

namespace {

class CFramePageHost : public CActivityPageHost {
 public:
  CMainFrame* m_pFrame = nullptr;

  IQznFileMonitorObject* GetFileMonitor() override { return m_pFrame->m_pFileMonitor; }
  IQznProcessRegMonitorObject* GetProcessRegMonitor() override { return m_pFrame->m_pProcessRegMonitor; }
  CEventPropertyTaskPane* GetEventPropertyPane() override { return &m_pFrame->m_wndEventProperty; }
  UINT GetApplicationLook() override { return GetTarvikApp() ? GetTarvikApp()->m_nAppLook : 0; }
  // The process tree pane's image list and its part in process events come with the tree pane:
  // until then the process column has no icons and creation and exit reach no tree.
  HIMAGELIST GetProcessImageList() override { return nullptr; }
  BOOL HasProcessTree() override { return FALSE; }
  CProcessInfo* OnProcessTreeEvent(long, long) override { return nullptr; }
  void ApplyFilterForProcessEvent(CProcessInfo*, BOOL) override {}
};

CFramePageHost g_frameHost;

}  // namespace

void InstallFramePageHost(CMainFrame* pFrame) {
  g_frameHost.m_pFrame = pFrame;
  SetActivityPageHost(pFrame ? &g_frameHost : nullptr);
}
