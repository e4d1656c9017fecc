// The three event pages: file-system events of the file monitor, and registry events and
// process, thread and image events of the process and registry monitor. Each binds one log
// object of its module. The file and process pages count every event the modules announce
// (on the modules' worker threads); the process page also hands process creation and exit to
// the process tree and the capture filters. The file and registry pages open the selected
// event's object ("Browser").
#pragma once

#include "activity_views.h"

class CDispatchSink;

class CFileSystemActivityView : public CVyrQznActivityView {
  DECLARE_DYNCREATE(CFileSystemActivityView)

 public:
  CFileSystemActivityView() = default;
  ~CFileSystemActivityView() override;
  void OnInitialUpdate() override;
  // File-system event: counted for the document and for the process (worker thread).
  void OnNewEvent(long nOperation, long nPID);
  DWORD GetCookie() const { return m_dwCookie; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  LRESULT OnListDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnListSelChange(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  void OnBrowser();
  void OnUpdateBrowser(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

  DWORD m_dwCookie = 0;
  CDispatchSink* m_pSink = nullptr;
};

class CRegistryActivityView : public CVyrQznActivityView {
  DECLARE_DYNCREATE(CRegistryActivityView)

 public:
  CRegistryActivityView() = default;
  void OnInitialUpdate() override;

  // The key the editor is opened at for a registry path: the path when its key opens for
  // reading, else the path without its last component (a value name, or a key that is gone).
  static CString KeyPathToOpen(const CString& strPath);

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  LRESULT OnListDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnListSelChange(WPARAM wParam, LPARAM lParam);
  void OnBrowser();
  void OnUpdateBrowser(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()
};

class CProcessandThreadActivityView : public CVyrQznActivityView {
  DECLARE_DYNCREATE(CProcessandThreadActivityView)

 public:
  CProcessandThreadActivityView() = default;
  ~CProcessandThreadActivityView() override;
  void OnInitialUpdate() override;
  // Process, thread, image and registry event (worker thread): the counters, the process tree
  // for creation and exit, the module list for image loads.
  void OnNewEvent(long nOperation, long nPID);
  DWORD GetCookie() const { return m_dwCookie; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  LRESULT OnListDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnListSelChange(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  DWORD m_dwCookie = 0;
  CDispatchSink* m_pSink = nullptr;
  // Set in the initial update when the frame has its process tree pane; read by the worker.
  CActivityPageHost* volatile m_pTreeHost = nullptr;
};
