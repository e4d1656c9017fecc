#include "program_report_host.h"

#include "main_frame.h"
#include "report_generator.h"
#include "tarvik_app.h"

namespace {

class CProgramReportHost : public CReportHost {
 public:
  CProjectSettings* GetSettings() override { return &GetTarvikApp()->GetSettings(); }
  CString GetProgramFolder() override { return CTarvikApp::GetProgramFolder(); }
  IQznLogModule* GetLogModule() override { return m_pFrame ? static_cast<IQznLogModule*>(m_pFrame->m_pLogModule) : nullptr; }
  IUnknown* GetIPModule() override { return m_pFrame ? static_cast<IQznIPModule*>(m_pFrame->m_pIPModule) : nullptr; }

  CMainFrame* m_pFrame = nullptr;  // not owned
};

CProgramReportHost g_programHost;

}  // namespace

void InstallProgramReportHost(CMainFrame* pFrame) {
  g_programHost.m_pFrame = pFrame;
  SetReportHost(pFrame ? &g_programHost : nullptr);
}
