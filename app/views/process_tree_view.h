// The process tree pane: every process of the document as a tree, running ones under "Activity
// Processes" and those that ended during the capture under "Inactivity Processes"; the place
// where the user picks the process the event lists are filtered by, and where the process
// commands start (property sheet, report, Add Filter).
//
// What other parts of the program call (all on the user-interface thread but the first):
//   OnProcessTreeEvent(op, pid)  process page's handler, on the process module's worker thread:
//                                op 1 creates the process (details, parent link) and returns it,
//                                op 3 finishes it (times, running flag, exit code) and returns it;
//                                the tree's part is posted and done later on this pane's thread,
//                                so the worker never waits for the window (Stop waits for it)
//   SnapshotProcesses()          Start, after the document was emptied: every running process,
//                                with the start-up progress dialog, then RebuildProcessTree
//   RebuildProcessTree()         project opening, after the document was read
//   ForgetSelection()            Start, before the document is emptied: no selected process, and
//                                tree work still queued for the old processes is dropped
//   GetImageList()               the processes' small icons; the activity lists show them too
//   test mode: the question "tree" lists the items ("tree item <depth> <item> <x> <y> <text>")
//   SetHost(host)                what the pane needs of the main window (default: the frame's,
//                                installed with SetDefaultProcessTreeHost)
#pragma once

#include <deque>

#include "appfw_controls.h"
#include "lock_util.h"
#include "process_info.h"

class CFilterSettings;
class CProjectSettings;
class CTarvikDoc;

// What the tree control tells its parent.
constexpr UINT WM_TREE_CONTEXT_MENU = WM_USER + 7;  // right click, before the default handling
constexpr UINT WM_TREE_DOUBLE_CLICK = WM_USER + 8;

// A tree control that tells its parent about right clicks and double clicks and keeps its
// tooltip above the other windows.
class CViewTree : public CTreeCtrl {
  DECLARE_DYNAMIC(CViewTree)

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()
};

// What the pane needs of the main window. The frame answers in the program; a test gives its own.
class CProcessTreeHost {
 public:
  virtual ~CProcessTreeHost() = default;
  virtual CTarvikDoc* GetTreeDocument() = 0;
  // Pushes (created) the per-process filters of a matching enabled filter record.
  virtual void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) = 0;
  // Pushes the record's masks to the modules for the process and switches the filters on.
  virtual BOOL ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter) = 0;
  // The settings whose filter list Add Filter changes.
  virtual CProjectSettings* GetFilterSettings() = 0;
};

// The host of every pane without one of its own; the main frame installs its answers.
void SetDefaultProcessTreeHost(CProcessTreeHost* pHost);

// A toolbar menu button for the pane's toolbars; no toolbar of the program makes one today.
class CProcessTreeViewMenuButton : public CMFCToolBarMenuButton {
  DECLARE_DYNCREATE(CProcessTreeViewMenuButton)
 public:
  CProcessTreeViewMenuButton() = default;
  CProcessTreeViewMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCWSTR lpszText = nullptr)
      : CMFCToolBarMenuButton(uiID, hMenu, iImage, lpszText) {}
};

class CProcessTreeView : public CDockablePane {
  DECLARE_DYNAMIC(CProcessTreeView)

 public:
  CProcessTreeView();
  ~CProcessTreeView() override;

  // Null: the default host's answers (the frame's in the program).
  void SetHost(CProcessTreeHost* pHost) { m_pHost = pHost; }
  // Null when neither is set: the pane then knows no document and changes nothing.
  CProcessTreeHost* GetHost();
  CTarvikDoc* GetTreeDocument();

  // Worker thread (see the top of this file). Null for other operations, an allocation that
  // failed or an exit of an unknown process.
  CProcessInfo* OnProcessTreeEvent(long nOperation, long nPID);
  void SnapshotProcesses();
  void RebuildProcessTree();
  void ForgetSelection();
  // Inserts the process (its icon looked up first when it has none) as the last child of
  // hParent (null: the top level), then its children; a refused insert skips the children.
  void InsertProcessItem(CProcessInfo* pProcess, HTREEITEM hParent);
  // The shell's small icon of the file type, the file itself unopened; null for an empty path.
  static HICON GetProcessIcon(LPCWSTR lpszPath);

  CImageList* GetImageList() { return &m_images; }
  CViewTree& GetTreeCtrl() { return m_wndTree; }
  CProcessInfo* GetSelectedProcess() const { return m_pSelectedProcess; }
  HTREEITEM GetRunningRoot() const { return m_hRunningRoot; }
  HTREEITEM GetFinishedRoot() const { return m_hFinishedRoot; }
  LONG GetGeneration() const { return m_nGeneration; }

  // The process enumeration the snapshot calls (a test gives one with more ids than fit).
  typedef BOOL(WINAPI* ProcessEnumFunction)(DWORD* pIds, DWORD cb, DWORD* pcbReturned);
  static ProcessEnumFunction s_pfnEnumProcesses;
  // The snapshot's ids: at most kSnapshotIds, in the order the enumeration gives them.
  static std::vector<DWORD> ListProcessIds();
  static constexpr DWORD kSnapshotIds = 1024;
  // The snapshot's re-parenting over the model: each root with a parent id goes below the
  // parent the document finds, unless that parent is itself or one of its descendants.
  static void AttachSnapshotChildren(CTarvikDoc* pDoc);

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnSize(UINT nType, int cx, int cy);
  void OnPaint();
  void OnSetFocus(CWnd* pOldWnd);
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  LRESULT OnTreeContextMenu(WPARAM wParam, LPARAM lParam);
  LRESULT OnTreeDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnTreeWork(WPARAM wParam, LPARAM lParam);
  void OnProcessProperty();
  void OnCreateReport();
  void OnAddFilter();
  void OnUpdateProcessCommand(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

 private:
  // Tree work a worker thread left for the window: show a created process, or move a
  // finished one under "Inactivity Processes". Done in order; dropped when the tree's
  // generation moved on since it was queued (its process may be gone).
  struct TreeWork {
    long nOperation;
    CProcessInfo* pProcess;
    CProcessInfo* pParent;  // creation: where the document put it (null: a root)
    LONG nGeneration;
  };
  void QueueTreeWork(const TreeWork& work);
  BOOL IsInDocument(const CProcessInfo* pProcess);
  void ShowCreatedProcess(const TreeWork& work);
  void ShowFinishedProcess(CProcessInfo* pProcess);
  void NameAddFilterItem(const CProcessInfo* pProcess);
  void AnswerTreeQuestion();

  CViewTree m_wndTree;
  CImageList m_images;
  HTREEITEM m_hRunningRoot = nullptr;
  HTREEITEM m_hFinishedRoot = nullptr;
  CProcessInfo* m_pSelectedProcess = nullptr;  // last mouse selection; not owned
  CProcessTreeHost* m_pHost = nullptr;         // not owned
  HWND m_hWndSafe = nullptr;                   // the pane's window, read by the workers
  volatile LONG m_nGeneration = 0;             // raised by a rebuild and ForgetSelection
  std::deque<TreeWork> m_work;                 // guarded by m_workLock
  CCriticalSectionWrapper m_workLock;
};
