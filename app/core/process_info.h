// The process and module model: one CProcessInfo per process seen (identity, details from the
// system, event counts, modules, children, findings) and one CModuleInfo per load address,
// shared by every process that loaded it. The document owns both.
//
// Threads: objects are read and changed on the user-interface thread and on the monitor
// modules' worker threads. A process's lock guards its children, findings and module list.
// Lock order: the document's lock, then process locks from parent to child; code holding a
// process lock never takes the document's lock. The event counters are raised as atomic
// increments without a lock. The 64-bit details (I/O counters, kernel and user time, start and
// exit time) are atomic, so a reader never sees half of an old and half of a new value; other
// scalar details are written by the gathering thread and read without a lock. Objects are deleted
// only on the user-interface thread while no monitor runs (CTarvikDoc::DeleteContents).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <psapi.h>

#include <atomic>
#include <vector>

#include "appfw.h"
#include "file_version_info.h"
#include "lock_util.h"

class CTarvikDoc;
class CProcessInfo;

// Operation codes 0 to 28 index the per-process counters.
constexpr int kOperationCount = 29;

// Finding ids and severities.
constexpr DWORD kFindingSignature = 1;
constexpr DWORD kFindingDownload = 2;
constexpr DWORD kSeverityInformation = 1;
constexpr DWORD kSeverityNotice = 2;
constexpr DWORD kSeverityWarning = 4;
constexpr DWORD kSeverityCritical = 8;

// A short warning about a process.
struct CProcessFinding {
  DWORD m_dwId = 0;
  DWORD m_dwSeverity = kSeverityInformation;
  CString m_strText;
  CProcessInfo* m_pOwner = nullptr;
};

// One privilege of the process's token.
struct CPrivilegeInfo {
  CString m_strName;         // such as "SeDebugPrivilege"
  CString m_strDisplayName;  // the system's description of it
};

class CModuleInfo : public CObject {
  DECLARE_SERIAL(CModuleInfo)

 public:
  CModuleInfo() = default;

  // Module record of a project: version, path, base name, module information, version record.
  // Written by the document's project writer; a record of another version leaves the module empty.
  BOOL SaveToStream(IStream* pStream) const;
  BOOL LoadFromStream(IStream* pStream);

  DWORD m_hModule = 0;  // load address as the system reports it; identifies the object; never saved
  CString m_strPath;
  CString m_strBaseName;
  MODULEINFO m_moduleInfo = {};  // load address, image size, entry point
  CFileVersionInfo m_versionInfo;
};

typedef std::vector<CModuleInfo*> CModuleList;
typedef std::vector<CProcessInfo*> CProcessList;

class CProcessInfo : public CObject {
  DECLARE_SERIAL(CProcessInfo)

 public:
  explicit CProcessInfo(DWORD dwProcessId = 0, CTarvikDoc* pDoc = nullptr);
  // Deletes the findings, privileges and children (with their subtrees), closes the process
  // handle and destroys the icon; the modules belong to the document and are only unlinked.
  ~CProcessInfo() override;

  // Tree searches below this process, children in list order, depth first, each child tested
  // before its own subtree; this process's lock is held while its children are walked.
  CProcessInfo* FindByPid(DWORD dwProcessId) const;
  CProcessInfo* FindByName(LPCWSTR lpszText) const;  // image name contains the text (FindNoCase)
  // This process when its id is the argument's parent id, else the first match below; null for null.
  CProcessInfo* FindParentOf(const CProcessInfo* pProcess) const;
  // Appends a child under this process's lock (the caller takes care that it makes no cycle).
  void AddChild(CProcessInfo* pChild);
  // Takes a child out of the list (not deleted); FALSE when it is not a child of this process.
  BOOL RemoveChild(CProcessInfo* pChild);
  // The children at this moment, copied under the lock.
  CProcessList GetChildren() const;
  // TRUE when the process is somewhere below this one.
  BOOL IsAncestorOf(const CProcessInfo* pProcess) const;

  // Null when a finding with the same id and text (case ignored) exists; the severity is not compared.
  CProcessFinding* AddFinding(DWORD dwId, DWORD dwSeverity, LPCWSTR lpszText);
  CProcessFinding* FindFinding(DWORD dwId, LPCWSTR lpszText) const;
  void ClearFindings();
  void ClearPrivileges();

  // "%02d : %02d : %02d"; a field that cannot be read is -1. The exit time of a running process
  // is "- : - : -".
  CString GetStartTimeText() const;
  CString GetExitTimeText() const;

  // Event counting by the handlers: codes below kOperationCount raise their counter and the
  // total, other codes nothing; a network conversation raises only the total.
  void CountEvent(UINT nOperation);
  void CountConversation();
  DWORD GetOperationCount(UINT nOperation) const {
    return nOperation < kOperationCount ? static_cast<DWORD>(m_nOperationCounts[nOperation]) : 0;
  }
  DWORD GetTotalEventCount() const { return static_cast<DWORD>(m_nTotalEvents); }

  // Copies for the pages and the report.
  DWORD GetProcessId() const { return m_dwProcessId; }
  DWORD GetParentProcessId() const { return m_dwParentProcessId; }
  CString GetImageName() const { return m_strImageName; }
  CString GetImagePath() const { return m_strImagePath; }
  CString GetCommandLine() const { return m_strCommandLine; }
  CString GetUser() const { return m_strUser; }
  CString GetApplicationTypeText() const { return m_strApplicationType; }
  CString GetMD5() const { return m_strMD5; }
  CString GetSHA1() const { return m_strSHA1; }
  CString GetSignerSerialNumber() const { return m_strSignerSerialNumber; }
  CString GetSignerIssuer() const { return m_strSignerIssuer; }
  CString GetSignerSubject() const { return m_strSignerSubject; }
  CModuleList GetModules() const;  // copied under the lock
  std::vector<CProcessFinding> GetFindings() const;  // copied under the lock

  // The 64-bit details, whole values.
  IO_COUNTERS GetIoCounters() const;
  void SetIoCounters(const IO_COUNTERS& counters);
  ULONGLONG GetKernelTime() const { return m_nKernelTime.load(std::memory_order_relaxed); }
  ULONGLONG GetUserTime() const { return m_nUserTime.load(std::memory_order_relaxed); }
  void SetKernelTime(ULONGLONG nTime) { m_nKernelTime.store(nTime, std::memory_order_relaxed); }
  void SetUserTime(ULONGLONG nTime) { m_nUserTime.store(nTime, std::memory_order_relaxed); }
  COleDateTime GetStartTime() const;
  COleDateTime GetExitTime() const;
  void SetStartTime(const COleDateTime& time);
  void SetExitTime(const COleDateTime& time);

  // Details from the live system, defined with the details gathering.
  BOOL GatherProcessDetails();
  // phModules: a buffer of kMaxModuleHandles handles.
  BOOL EnumProcessModulesInfo(HMODULE* phModules);
  BOOL GetImageNameAndPath();
  BOOL ResolveImagePath(LPCWSTR lpszName, CString& strPath);
  BOOL ReadCommandLine();
  BOOL GetProcessUserName();
  BOOL GetApplicationType();
  void LoadPrivileges();
  void UpdateTimes();
  void UpdateIoCounters();
  CString GetPriorityText() const;
  CString FormatDateTime() const;  // the signing time
  static constexpr int kMaxModuleHandles = 1024;

  // Process record of a project, with the whole subtree. nDepth is the nesting level of this
  // record, for the reader's bound on nested children.
  BOOL SaveToStream(IStream* pStream) const;
  BOOL LoadFromStream(IStream* pStream, int nDepth = 0);

  // Members in the order of the record.
  CString m_strImageName;
  DWORD m_dwProcessId;
  DWORD m_dwParentProcessId = 0;
  DWORD m_dwSessionId = 0;
  DWORD m_dwPebAddress = 0;  // process environment block in the process
  DWORD m_dwAffinityMask = 0;
  DWORD m_dwBasePriority = 0;
  DWORD m_dwExitStatus = 0;  // of the basic information when the details were gathered
  DWORD m_dwBeingDebugged = 0;
  CString m_strImagePath;
  CString m_strCommandLine;  // at most 16,382 characters
  CString m_strUser;         // "\\domain\account"
  DWORD m_bAutoStart = FALSE;
  DWORD m_dwGdiObjects = 0;
  DWORD m_dwUserObjects = 0;
  CString m_strApplicationType;
  // IO_COUNTERS order: read, write and other operations; bytes read, written and other.
  std::atomic<ULONGLONG> m_ioCounters[6];  // zero from construction
  std::atomic<double> m_dStartTime{0.0};  // local time, days since 1899-12-30
  std::atomic<LONG> m_nStartTimeStatus{COleDateTime::valid};
  std::atomic<double> m_dExitTime{0.0};
  std::atomic<LONG> m_nExitTimeStatus{COleDateTime::valid};
  std::atomic<ULONGLONG> m_nKernelTime{0};  // 100 ns units
  std::atomic<ULONGLONG> m_nUserTime{0};
  DWORD m_dwPriorityClass = NORMAL_PRIORITY_CLASS;
  DWORD m_dwReserved = 0;
  CFileVersionInfo m_versionInfo;
  PROCESS_MEMORY_COUNTERS m_memoryCounters = {};  // 10 x u32 on this platform
  std::vector<CPrivilegeInfo*> m_arrPrivileges;   // owned
  MODULEINFO m_mainImage = {};                     // load address, image size, entry point
  DWORD m_dwReserved2 = 0;
  CModuleList m_lstModules;      // not owned: the document's objects, load order, main module excluded; process lock
  CProcessList m_lstChildren;    // owned, in order of insertion; process lock
  std::vector<CProcessFinding*> m_arrFindings;  // owned; process lock
  HANDLE m_hProcess = nullptr;   // the live process; never saved
  CTarvikDoc* m_pDoc;            // owner of the shared module list
  int m_nIconIndex = -1;         // in the tree's image list; -1 not yet looked up
  HICON m_hIcon = nullptr;       // destroyed with the object
  HTREEITEM m_hTreeItem = nullptr;
  DWORD m_bRunning = TRUE;       // cleared at the exit event
  DWORD m_dwExitCode = 0;
  volatile LONG m_nOperationCounts[kOperationCount] = {};  // raised by InterlockedIncrement
  volatile LONG m_nTotalEvents = 0;  // events and network conversations
  CString m_strMD5;   // lower-case hex
  CString m_strSHA1;  // lower-case hex
  CString m_strSignerSerialNumber;
  CString m_strSignerIssuer;
  CString m_strSignerSubject;
  SYSTEMTIME m_stSigningTime = {};  // local time of the time stamp; year 0: none
  mutable CCriticalSectionWrapper m_lock;  // recursive
};
