#include <gtest/gtest.h>

#include "page_fixture.h"
#include "test_app_environment.h"

namespace {

// The application object the pages ask for their main window and context menus.
testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CTestAppEnvironment(SharedTestFrame));

}  // namespace

void PageTest::SetUp() {
  ASSERT_TRUE(m_host.CreateHost(760, 460));
  m_pDoc = new CTarvikDoc;
  m_pDoc->m_bAutoDelete = FALSE;
  m_pMonitor = CTestMonitor::Create();
  m_pageHost.m_pMonitor = m_pMonitor;
  SetActivityPageHost(&m_pageHost);
}

void PageTest::TearDown() {
  for (HWND h : m_pages) {
    if (::IsWindow(h)) ::DestroyWindow(h);
  }
  PumpMessages();
  SetActivityPageHost(nullptr);
  delete m_pDoc;
  m_pMonitor->Release();
  for (IQznLogObject* p : m_logs) p->Release();
  CTestEngine::Get().FailMethod(L"IQznPropertyInfo.Width", S_OK);
}

IQznLogObject* PageTest::MakeFileLog(const std::vector<TestEvent>& events, const std::vector<TestField>& fields,
                                     long nBudgetBytes) {
  IQznLogObject* pLog = CTestEngine::Get().CreateLog(fields, nBudgetBytes);
  if (!pLog) return nullptr;
  m_logs.push_back(pLog);
  for (const TestEvent& e : events) CTestEngine::Append(pLog, fields, e);
  m_pMonitor->SetLogs(pLog, m_pMonitor->m_pProcessLog, m_pMonitor->m_pRegistryLog);
  return pLog;
}

CProcessInfo* PageTest::AddProcess(DWORD dwPid, LPCWSTR lpszName, LPCWSTR lpszPath, int nIcon) {
  auto* p = new CProcessInfo(dwPid, m_pDoc);
  p->m_strImageName = lpszName;
  p->m_strImagePath = lpszPath;
  p->m_nIconIndex = nIcon;
  m_pDoc->AddRootProcess(p);
  return p;
}
