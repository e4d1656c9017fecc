// The main frame's answers to the process tree pane: its document, the capture's filter pushes
// and the application's filter list.
#include "process_tree_host.h"

#include "main_frame.h"
#include "process_tree_view.h"
#include "tarvik_app.h"

namespace {

class CFrameTreeHost : public CProcessTreeHost {
 public:
  CMainFrame* m_pFrame = nullptr;

  CTarvikDoc* GetTreeDocument() override { return m_pFrame->m_pDocument; }
  void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) override {
    m_pFrame->ApplyFilterForProcessEvent(pProcess, bCreated);
  }
  BOOL ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter) override {
    return m_pFrame->ApplyFilterToProcess(pProcess, pFilter);
  }
  CProjectSettings* GetFilterSettings() override {
    CTarvikApp* pApp = GetTarvikApp();
    return pApp ? &pApp->GetSettings() : nullptr;
  }
};

CFrameTreeHost g_frameTreeHost;

}  // namespace

void InstallFrameTreeHost(CMainFrame* pFrame) {
  g_frameTreeHost.m_pFrame = pFrame;
  SetDefaultProcessTreeHost(pFrame ? &g_frameTreeHost : nullptr);
}
