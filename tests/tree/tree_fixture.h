// The process tree tests' world: the application object with the pane's kept context menu, a
// real document, a host window the pane lives in, and the frame's side as a test gives it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_pump.h"
#include "process_tree_view.h"
#include "project_settings.h"
#include "tarvik_doc.h"

// The frame's answers: the document, a settings record, and what the pane pushed.
class CTreeTestHost : public CProcessTreeHost {
 public:
  CTarvikDoc* m_pDoc = nullptr;
  CProjectSettings m_settings;
  struct Push {
    CProcessInfo* pProcess;
    CFilterSettings* pFilter;
  };
  std::vector<Push> m_pushes;
  std::vector<CProcessInfo*> m_created;  // ApplyFilterForProcessEvent with "created"

  CTarvikDoc* GetTreeDocument() override { return m_pDoc; }
  void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) override {
    if (bCreated) m_created.push_back(pProcess);
  }
  BOOL ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter) override {
    m_pushes.push_back({pProcess, pFilter});
    return TRUE;
  }
  CProjectSettings* GetFilterSettings() override { return &m_settings; }
};

// A process object of the document made by hand (no system calls).
CProcessInfo* MakeProcess(CTarvikDoc* pDoc, DWORD dwPid, DWORD dwParentPid, LPCWSTR lpszName);

class TreePaneTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The items below hParent (TVI_ROOT: the top level), their texts in order.
  std::vector<std::wstring> ChildTexts(HTREEITEM hParent);
  HTREEITEM FindItem(HTREEITEM hParent, const std::wstring& text);
  // A click of the mouse button on the item's text, as the control sees it.
  void Click(HTREEITEM hItem, BOOL bRight = FALSE);
  // Pumps until the pane has no queued work left to show.
  void Settle() { PumpMessages(3); }

  CWnd m_host;
  CProcessTreeView m_pane;
  CTarvikDoc* m_pDoc = nullptr;
  CTreeTestHost m_treeHost;
};

// A started notepad, ended with the test.
class CNotepad {
 public:
  CNotepad();
  ~CNotepad();
  DWORD Pid() const { return m_info.dwProcessId; }
  BOOL Started() const { return m_info.hProcess != nullptr; }

 private:
  PROCESS_INFORMATION m_info = {};
};
