// An event page on a real document and a real engine log, inside a test host window: what the
// page tests build on.
#pragma once

#include <memory>
#include <vector>

#include "activity_views.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "tarvik_doc.h"
#include "test_engine.h"
#include "view_host.h"

// The frame's side as a test gives it: the stand-in monitor, an image list, the pane, and a
// record of the process-tree hand-off.
class CTestPageHost : public CActivityPageHost {
 public:
  CTestMonitor* m_pMonitor = nullptr;  // not owned
  HIMAGELIST m_hImages = nullptr;
  CEventPropertyTaskPane* m_pPane = nullptr;
  UINT m_nLook = 0;
  BOOL m_bTree = FALSE;
  CProcessInfo* m_pTreeAnswer = nullptr;
  volatile LONG m_nTreeEvents = 0;
  volatile LONG m_nFilterCalls = 0;

  IQznFileMonitorObject* GetFileMonitor() override { return m_pMonitor; }
  IQznProcessRegMonitorObject* GetProcessRegMonitor() override { return m_pMonitor; }
  HIMAGELIST GetProcessImageList() override { return m_hImages; }
  CEventPropertyTaskPane* GetEventPropertyPane() override { return m_pPane; }
  UINT GetApplicationLook() override { return m_nLook; }
  BOOL HasProcessTree() override { return m_bTree; }
  CProcessInfo* OnProcessTreeEvent(long, long) override {
    ::InterlockedIncrement(&m_nTreeEvents);
    return m_pTreeAnswer;
  }
  void ApplyFilterForProcessEvent(CProcessInfo*, BOOL) override { ::InterlockedIncrement(&m_nFilterCalls); }
};

class PageTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A page of class T on the document, created and given its initial update.
  template <class T>
  T* MakePage(int cx = 700, int cy = 400) {
    auto* pPage = new T;
    CCreateContext context;
    context.m_pCurrentDoc = m_pDoc;
    if (!pPage->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &m_host, AFX_IDW_PANE_FIRST, &context)) {
      return nullptr;
    }
    m_pages.push_back(pPage->m_hWnd);
    pPage->SendMessage(WM_INITIALUPDATE);
    pPage->SetActive(TRUE);
    PumpMessages();
    return pPage;
  }
  // A file-shaped log with the events, handed to the monitor as its file log.
  IQznLogObject* MakeFileLog(const std::vector<TestEvent>& events, const std::vector<TestField>& fields = FileFields(),
                             long nBudgetBytes = 4 * 1024 * 1024);
  // A process the document knows.
  CProcessInfo* AddProcess(DWORD dwPid, LPCWSTR lpszName, LPCWSTR lpszPath, int nIcon = 0);

  CListHost m_host;
  CTarvikDoc* m_pDoc = nullptr;
  CTestMonitor* m_pMonitor = nullptr;
  CTestPageHost m_pageHost;
  std::vector<HWND> m_pages;
  std::vector<IQznLogObject*> m_logs;
};
