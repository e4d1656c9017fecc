// The program's single document: the process tree and the shared module list of the current
// capture or opened project, the capture's event counters, the ten most active processes, and
// the numbered broadcasts to the views.
//
// Threads: the event handlers run on the monitor modules' worker threads and call the lookups,
// the counters and UpdateTopProcesses; everything else runs on the user-interface thread. The
// document's lock (recursive) guards the root list, the top-ten list with its two fields and
// the module list; every lookup holds it for its whole search. Lock order: the document's lock,
// then process locks from parent to child. The four counters are raised by InterlockedIncrement
// without a lock. Process and module objects die only in DeleteContents and the destructor, on
// the user-interface thread, while no monitor runs: pointers handed out by the lookups stay
// valid until the next DeleteContents.
#pragma once

#include <unordered_map>
#include <vector>

#include "appfw.h"
#include "lock_util.h"
#include "process_info.h"
#include "project_file.h"

// Broadcast codes of OnDocMessage.
constexpr int kDocMessageCaptureStarted = 2;
constexpr int kDocMessageCaptureStopped = 3;
constexpr int kDocMessageProcessSelected = 4;
constexpr int kDocMessageProjectOpened = 16;

// The tab view's page that shows the report.
constexpr int kReportPageIndex = 5;

constexpr int kTopProcessCount = 10;

class CTarvikDoc : public CDocument {
  DECLARE_DYNCREATE(CTarvikDoc)

 public:
  CTarvikDoc();
  ~CTarvikDoc() override;

  // Broadcasts and selection (user-interface thread).
  // Calls OnDocMessage(code, 0) of every CDocMessageView in view order; code 2 first empties
  // the project path and the title.
  void NotifyViews(int nCode);
  // Nothing when the process is selected already; else SetFilter("pid = %d", or "" for null)
  // and OnDocMessage(4, 0) on every CVyrQznBaseView in view order. Takes no lock.
  void SelectProcess(CProcessInfo* pProcess);
  CProcessInfo* GetSelectedProcess() const { return m_pSelectedProcess; }
  // The record-set filter of a selected process: "pid = %d", or "" for none.
  static CString GetProcessFilter(const CProcessInfo* pProcess);
  // The first view of the class or of a class derived from it, or null.
  CView* GetFirstViewOfClass(CRuntimeClass* pClass) const;
  // Makes the Report page of the first tab view active; nothing without a tab view.
  void ShowReportPage();

  // Counters and the ten most active processes (UpdateTopProcesses on the worker threads).
  void UpdateTopProcesses(CProcessInfo* pProcess);
  // Copy of the list, most events first.
  std::vector<CProcessInfo*> GetTopProcesses();
  static BOOL CompareProcessActivity(const CProcessInfo* a, const CProcessInfo* b);

  // Lookups in tree order (the roots in list order, each followed by its subtree in pre-order)
  // or module-list order; pointers into the model, null when nothing matches.
  CProcessInfo* FindProcessByPid(DWORD dwProcessId);
  CProcessInfo* FindProcessByName(LPCWSTR lpszText);
  CProcessInfo* FindParentProcess(const CProcessInfo* pProcess);
  CModuleInfo* FindModuleByPath(LPCWSTR lpszText);
  CModuleInfo* FindModuleByName(LPCWSTR lpszBaseName);

  // Tree changes. A process enters below the process FindParentProcess gives (under that
  // parent's lock), or as a root (under the document's lock); the parent or null is returned.
  CProcessInfo* InsertProcess(CProcessInfo* pProcess);
  // Appends a root under the document's lock (readers of projects, snapshots).
  void AddRootProcess(CProcessInfo* pProcess);
  // Moves the process from where it is to the end of the parent's children. Refused (FALSE,
  // nothing moved) when the parent is the process itself or one of its descendants, or when
  // either is not in the tree.
  BOOL MoveUnderParent(CProcessInfo* pProcess, CProcessInfo* pParent);
  // Code that changes a children list or the root list by hand calls this afterwards, so that
  // the pid lookup does not answer from what it knew before.
  void OnProcessTreeChanged();
  // Appends a module to the shared list under the document's lock.
  void AddModule(CModuleInfo* pModule);

  // Under the lock: no selection, counters, reserved block and the top-ten list emptied; the
  // tree, the modules, the start time and the duration stay.
  void ResetStatistics();
  // Deletes every module and every process, then resets the statistics.
  void DeleteContents() override;

  // The report of the process (defined by the report generator); TRUE when it was copied into
  // the report folder.
  static BOOL CreateReport(CTarvikDoc* pDoc, CProcessInfo* pProcess);

  // Project commands (Open 57601, Save 57603, Save As 57604) and files.
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  // A project named on the command line, opened from the shell, dropped or picked from the
  // recent list.
  BOOL OnOpenDocument(LPCWSTR lpszPathName) override;
  // Saves beside the file and replaces it only when the whole project was written.
  BOOL SaveProject(LPCWSTR lpszPath);
  // FALSE, with the model and the engine's data untouched, for a file that is no project of ours.
  BOOL OpenProject(LPCWSTR lpszPath);
  // The program's stream inside the storage; FALSE when it cannot be created or a write fails.
  virtual BOOL WriteProjectStream(IStorage* pStorage);
  // FALSE when the stream is missing or of another version.
  BOOL ReadProjectStream(IStorage* pStorage);
  // The stream's contents: written under the document's lock; read into an emptied document.
  BOOL WriteProjectData(IStream* pStream);
  BOOL ReadProjectData(IStream* pStream);
  // Null: the main window's own (see CProjectHost).
  void SetProjectHost(CProjectHost* pHost) { m_pProjectHost = pHost; }
  CProjectHost& GetProjectHost();

  CCriticalSectionWrapper& GetLock() { return m_lock; }

  CProcessList m_lstRootProcesses;              // owned; document lock
  std::vector<CProcessInfo*> m_arrTopProcesses; // not owned, at most ten; document lock
  CModuleList m_lstModules;                     // owned, one per load address; document lock
  CProcessInfo* m_pSelectedProcess = nullptr;   // not owned; user-interface thread; not saved
  DWORD m_dwReserved[kOperationCount] = {};     // kept in projects unchanged
  volatile LONG m_nRegistryEventCount = 0;      // operations 7 to 16
  volatile LONG m_nFileEventCount = 0;          // events of the file-system module
  volatile LONG m_nNetworkConversationCount = 0;
  volatile LONG m_nProcessEventCount = 0;       // process-module events other than registry ones
  DWORD m_dwTopProcessMinimum = 0;              // lower bound that lets an event skip the rescan; document lock
  DWORD m_bTopProcessesDirty = FALSE;           // the list is sorted on read while set; document lock
  CCriticalSectionWrapper m_lock;               // recursive
  CString m_strReportText;    // rows the report's file-system section collects for its memory section
  CString m_strProjectPath;   // what Save writes to; emptied by broadcast 2
  CString m_strSaveAsPath;    // offered and written by Save As; never emptied
  ULONGLONG m_nCaptureStartTime = 0;  // seconds since 1970-01-01 (UTC)
  ULONGLONG m_nCaptureDuration = 0;   // seconds

 private:
  void DeleteProcessTree();
  // Where the process hangs: its parent, or null for a root (*pFound says whether it was found).
  CProcessInfo* FindContainerOf(const CProcessInfo* pProcess, BOOL* pFound);
  void RebuildPidIndex();

  // First process in tree order for each id; rebuilt under the document's lock when the tree's
  // generation moved on. A hit is checked against the object, a miss walks the tree.
  std::unordered_map<DWORD, CProcessInfo*> m_pidIndex;
  LONG m_nIndexedGeneration = -1;
  volatile LONG m_nTreeGeneration = 0;
  friend class CProcessInfo;

  CProjectHost* m_pProjectHost = nullptr;  // not owned

  DECLARE_MESSAGE_MAP()
};
