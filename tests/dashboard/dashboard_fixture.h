// A dashboard page on a real document, a real in-process engine whose "tarvik" statistics are
// made as the monitor modules make theirs, and a real tree control, inside a test host window.
// Ticks are sent as WM_TIMER by the tests themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboard_view.h"
#include "qzn_engine.h"
#include "tarvik_doc.h"

// One counter group of the statistics: its id and the ids of its sub-counters (the captions
// are the ids' last parts).
struct StatGroup {
  std::wstring id;
  std::vector<std::wstring> children;
};
// The groups the two monitor modules register, in their order: the file-system module's, then
// the process and registry module's.
std::vector<StatGroup> ModuleStatGroups();
// The caption a sub-counter id gets.
std::wstring CaptionOf(const std::wstring& id);

// One engine of its own (its statistics start empty) with the groups registered.
class CStatEngine {
 public:
  ~CStatEngine();
  bool Create(const std::vector<StatGroup>& groups);
  // The sub-counter's value, as the modules set it.
  void SetCounter(const std::wstring& groupId, size_t nChild, LONGLONG nValue);
  void FailMethod(LPCWSTR lpszMethod, HRESULT hr);
  void ClearFailures();

  IQznGraphManager* m_pGraph = nullptr;
  IQznStatObject* m_pStatObject = nullptr;

 private:
  struct Group {
    std::wstring id;
    IQznStatCounter* pGroup = nullptr;
    std::vector<IQznStatCounter*> children;
  };
  std::vector<Group> m_groups;
};

class CTestDashboardHost : public CDashboardHost {
 public:
  IQznStatObject* m_pStatObject = nullptr;  // not owned
  HWND m_hTree = nullptr;
  IQznStatObject* GetStatObject() override { return m_pStatObject; }
  HWND GetProcessTree() override { return m_hTree; }
};

class DashboardTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The statistics of the modules unless a test registers others before making the view.
  bool UseGroups(const std::vector<StatGroup>& groups);
  // A dashboard of the client size, created on the document and given its initial update.
  CDashboardView* MakeView(int cx = 1000, int cy = 700, LPCWSTR lpszSystemKey = nullptr, bool bDocument = true);

  // Message 2, with the window's own timer taken away again: ticks come only from Tick, so
  // pumping messages never adds one.
  void StartCapture();
  void Tick(int nTimes = 1);
  void SetDocCounters(LONG nProcess, LONG nRegistry, LONG nFile, LONG nNetwork);
  // A process of the document with its total event count, entered in the top ten and the tree.
  CProcessInfo* AddProcess(DWORD dwPid, LPCWSTR lpszName, LONG nEvents);
  void SetEvents(CProcessInfo* pProcess, LONG nEvents);

  std::vector<std::wstring> Tasks(int nGroup);
  std::vector<int> Icons(int nGroup);
  std::wstring Cell(int nGrid, unsigned nColumn, unsigned nRow);
  std::vector<int> Values(CSegmentGraphObject* pGraph, size_t nSlot);

  CWnd m_host;
  HWND m_hTree = nullptr;
  CTarvikDoc* m_pDoc = nullptr;
  CStatEngine m_engine;
  CTestDashboardHost m_dashHost;
  CDashboardView* m_pView = nullptr;
  HWND m_hView = nullptr;
};
