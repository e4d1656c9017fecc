#include "event_views.h"

#include <shlwapi.h>

#include <mutex>
#include <string>
#include <thread>

#include "dispatch_sink.h"
#include "regedit_util.h"
#include "resource.h"
#include "tarvik_doc.h"

namespace {

constexpr long kOpProcessCreated = 1;
constexpr long kOpProcessExited = 3;
constexpr long kOpImageLoaded = 6;
constexpr long kOpFirstRegistry = 7;
constexpr long kOpLastRegistry = 16;

// The sink that the module calls; it answers the event interface and forwards DISPID 1.
CDispatchSink* MakeSink(REFIID eventIid, std::function<void(long, long)> handler) {
  return CDispatchSink::Create(eventIid, {{1, {VT_I4, VT_I4}, [handler](const VARIANT* args) {
                                             handler(args[0].lVal, args[1].lVal);
                                           }}});
}

IConnectionPoint* FindConnectionPoint(IUnknown* pMonitor, REFIID eventIid) {
  if (!pMonitor) return nullptr;
  IConnectionPointContainer* pContainer = nullptr;
  if (FAILED(pMonitor->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer))))
    return nullptr;
  IConnectionPoint* pPoint = nullptr;
  if (FAILED(pContainer->FindConnectionPoint(eventIid, &pPoint))) pPoint = nullptr;
  pContainer->Release();
  return pPoint;
}

// Failures are silent: the page then counts nothing for that module.
DWORD Subscribe(IUnknown* pMonitor, REFIID eventIid, CDispatchSink* pSink) {
  IConnectionPoint* pPoint = FindConnectionPoint(pMonitor, eventIid);
  if (!pPoint) return 0;
  DWORD dwCookie = 0;
  IUnknown* pUnknown = nullptr;
  pSink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
  if (FAILED(pPoint->Advise(pUnknown, &dwCookie))) dwCookie = 0;
  if (pUnknown) pUnknown->Release();
  pPoint->Release();
  return dwCookie;
}

void Unsubscribe(IUnknown* pMonitor, REFIID eventIid, DWORD& dwCookie) {
  if (!dwCookie) return;
  if (IConnectionPoint* pPoint = FindConnectionPoint(pMonitor, eventIid)) {
    pPoint->Unadvise(dwCookie);
    pPoint->Release();
  }
  dwCookie = 0;
}

void ReleaseSink(CDispatchSink*& pSink) {
  if (pSink) pSink->Release();
  pSink = nullptr;
}

// Each log object once, owned by the caller.
IDispatch* TakeLog(HRESULT hr, IDispatch* pLog) {
  if (FAILED(hr)) {
    if (pLog) pLog->Release();
    return nullptr;
  }
  return pLog;
}

void BindFrom(CVyrQznActivityView* pView, IDispatch* pLog) {
  if (!pLog) return;
  pView->BindLogObject(pLog);
  pLog->Release();
}

}  // namespace

// Messages every event page answers the same way.
#define EVENT_PAGE_COMMON_MESSAGES(theClass)                             \
  ON_WM_CREATE()                                                         \
  ON_MESSAGE(WM_LISTEX_DBLCLK, &theClass::OnListDblClk)                  \
  ON_MESSAGE(WM_LISTEX_SELCHANGE, &theClass::OnListSelChange)

#define EVENT_PAGE_COMMON_HANDLERS(theClass)                                       \
  int theClass::OnCreate(LPCREATESTRUCT lpCreateStruct) {                          \
    if (CVyrQznActivityView::OnCreate(lpCreateStruct) == -1) return -1;            \
    return CreatePageToolBar() ? 0 : -1;                                           \
  }                                                                                \
  LRESULT theClass::OnListDblClk(WPARAM, LPARAM) { return 0; }                     \
  LRESULT theClass::OnListSelChange(WPARAM, LPARAM) {                              \
    ShowEventDetail();                                                             \
    return 0;                                                                      \
  }

// ---- file-system page ----

IMPLEMENT_DYNCREATE(CFileSystemActivityView, CVyrQznActivityView)

BEGIN_MESSAGE_MAP(CFileSystemActivityView, CVyrQznActivityView)
  EVENT_PAGE_COMMON_MESSAGES(CFileSystemActivityView)
  ON_WM_DESTROY()
  ON_COMMAND(ID_BROWSER, &CFileSystemActivityView::OnBrowser)
  ON_UPDATE_COMMAND_UI(ID_BROWSER, &CFileSystemActivityView::OnUpdateBrowser)
END_MESSAGE_MAP()

EVENT_PAGE_COMMON_HANDLERS(CFileSystemActivityView)

CFileSystemActivityView::~CFileSystemActivityView() { ReleaseSink(m_pSink); }

void CFileSystemActivityView::OnInitialUpdate() {
  CVyrQznActivityView::OnInitialUpdate();
  if (m_pSchema) return;
  CActivityPageHost* pHost = GetActivityPageHost();
  IQznFileMonitorObject* pMonitor = pHost ? pHost->GetFileMonitor() : nullptr;
  if (!pMonitor) return;
  IDispatch* pLog = nullptr;
  HRESULT hr = pMonitor->GetFileLogObjects(&pLog);
  BindFrom(this, TakeLog(hr, pLog));
  if (!m_pSchema || m_dwCookie) return;
  if (!m_pSink) m_pSink = MakeSink(DIID__IQznFileEvent, [this](long nOp, long nPID) { OnNewEvent(nOp, nPID); });
  m_dwCookie = Subscribe(pMonitor, DIID__IQznFileEvent, m_pSink);
}

void CFileSystemActivityView::OnDestroy() {
  CActivityPageHost* pHost = GetActivityPageHost();
  Unsubscribe(pHost ? pHost->GetFileMonitor() : nullptr, DIID__IQznFileEvent, m_dwCookie);
  CVyrQznActivityView::OnDestroy();
}

void CFileSystemActivityView::OnNewEvent(long nOperation, long nPID) {
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (!pDoc) return;
  ::InterlockedIncrement(&pDoc->m_nFileEventCount);
  if (CProcessInfo* pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(nPID))) {
    pProcess->CountEvent(static_cast<UINT>(nOperation));
    pDoc->UpdateTopProcesses(pProcess);
  }
}

void CFileSystemActivityView::OnBrowser() {
  CString path;
  if (!GetSelectedFieldText(m_nPathIndex, path)) return;
  if (::PathIsDirectoryW(path)) {
    AfxShellExecute(m_hWnd, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  // The path is whatever the driver saw: Explorer by its full path, the path quoted.
  WCHAR szWindows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(szWindows, MAX_PATH);
  CString explorer = CString(szWindows) + L"\\explorer.exe";
  CString parameters = L"/select,\"" + path + L"\"";
  AfxShellExecute(m_hWnd, L"open", explorer, parameters, nullptr, SW_SHOWNORMAL);
}

void CFileSystemActivityView::OnUpdateBrowser(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_wndList.m_hWnd && m_wndList.GetNextItem(-1, LVNI_SELECTED) >= 0);
}

// ---- registry page ----

IMPLEMENT_DYNCREATE(CRegistryActivityView, CVyrQznActivityView)

BEGIN_MESSAGE_MAP(CRegistryActivityView, CVyrQznActivityView)
  EVENT_PAGE_COMMON_MESSAGES(CRegistryActivityView)
  ON_COMMAND(ID_BROWSER, &CRegistryActivityView::OnBrowser)
  ON_UPDATE_COMMAND_UI(ID_BROWSER, &CRegistryActivityView::OnUpdateBrowser)
END_MESSAGE_MAP()

EVENT_PAGE_COMMON_HANDLERS(CRegistryActivityView)

void CRegistryActivityView::OnInitialUpdate() {
  CVyrQznActivityView::OnInitialUpdate();
  if (m_pSchema) return;
  CActivityPageHost* pHost = GetActivityPageHost();
  IQznProcessRegMonitorObject* pMonitor = pHost ? pHost->GetProcessRegMonitor() : nullptr;
  if (!pMonitor) return;
  IDispatch* pLog = nullptr;
  HRESULT hr = pMonitor->GetRegistryLogObjects(&pLog);
  BindFrom(this, TakeLog(hr, pLog));
}

CString CRegistryActivityView::KeyPathToOpen(const CString& strPath) {
  struct Root {
    LPCWSTR name;
    HKEY key;
  };
  const Root kRoots[] = {
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  int nSlash = strPath.Find(L'\\');
  CString rootName = nSlash >= 0 ? strPath.Left(nSlash) : strPath;
  rootName.MakeUpper();
  HKEY hRoot = nullptr;
  for (const Root& r : kRoots) {
    if (rootName == r.name) hRoot = r.key;
  }
  if (hRoot) {
    CString subKey = nSlash >= 0 ? strPath.Mid(nSlash + 1) : CString();
    HKEY hKey = nullptr;
    // Reading is enough to know the key is there; users may not write below HKLM.
    if (::RegOpenKeyExW(hRoot, subKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
      ::RegCloseKey(hKey);
      return strPath;
    }
  }
  int nLast = strPath.ReverseFind(L'\\');
  return nLast >= 0 ? strPath.Left(nLast) : strPath;
}

void CRegistryActivityView::OnBrowser() {
  CString path;
  if (!GetSelectedFieldText(m_nPathIndex, path)) return;
  // The walk to the key waits for the editor's type-ahead between key names, seconds for a deep
  // key: it runs off the UI thread, one walk at a time so two never type into one tree.
  std::wstring key = KeyPathToOpen(path).GetString();
  std::thread([key] {
    static std::mutex walking;
    std::lock_guard<std::mutex> hold(walking);
    OpenRegeditAtKey(key.c_str());
  }).detach();
}

void CRegistryActivityView::OnUpdateBrowser(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_wndList.m_hWnd && m_wndList.GetNextItem(-1, LVNI_SELECTED) >= 0);
}

// ---- process and thread page ----

IMPLEMENT_DYNCREATE(CProcessandThreadActivityView, CVyrQznActivityView)

BEGIN_MESSAGE_MAP(CProcessandThreadActivityView, CVyrQznActivityView)
  EVENT_PAGE_COMMON_MESSAGES(CProcessandThreadActivityView)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

EVENT_PAGE_COMMON_HANDLERS(CProcessandThreadActivityView)

CProcessandThreadActivityView::~CProcessandThreadActivityView() { ReleaseSink(m_pSink); }

void CProcessandThreadActivityView::OnInitialUpdate() {
  CVyrQznActivityView::OnInitialUpdate();
  CActivityPageHost* pHost = GetActivityPageHost();
  if (!m_pSchema) {
    IQznProcessRegMonitorObject* pMonitor = pHost ? pHost->GetProcessRegMonitor() : nullptr;
    if (pMonitor) {
      IDispatch* pLog = nullptr;
      HRESULT hr = pMonitor->GetProcessLogObjects(&pLog);
      BindFrom(this, TakeLog(hr, pLog));
      // Subscribed even without a log: the counters and the tree follow the events.
      if (!m_dwCookie) {
        if (!m_pSink)
          m_pSink = MakeSink(DIID__IQznProcessRegEvent, [this](long nOp, long nPID) { OnNewEvent(nOp, nPID); });
        m_dwCookie = Subscribe(pMonitor, DIID__IQznProcessRegEvent, m_pSink);
      }
    }
  }
  if (pHost && pHost->HasProcessTree()) m_pTreeHost = pHost;
}

void CProcessandThreadActivityView::OnDestroy() {
  CActivityPageHost* pHost = GetActivityPageHost();
  Unsubscribe(pHost ? pHost->GetProcessRegMonitor() : nullptr, DIID__IQznProcessRegEvent, m_dwCookie);
  CVyrQznActivityView::OnDestroy();
}

void CProcessandThreadActivityView::OnNewEvent(long nOperation, long nPID) {
  CTarvikDoc* pDoc = GetTarvikDoc();
  CProcessInfo* pProcess = nullptr;
  if (nOperation == kOpProcessCreated || nOperation == kOpProcessExited) {
    // The tree pane creates or finishes the process; it posts what the window must show.
    if (CActivityPageHost* pTree = m_pTreeHost) {
      pProcess = pTree->OnProcessTreeEvent(nOperation, nPID);
      if (pProcess) pTree->ApplyFilterForProcessEvent(pProcess, nOperation == kOpProcessCreated);
    }
  } else if (pDoc) {
    pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(nPID));
    if (nOperation == kOpImageLoaded && pProcess) {
      {
        CScopedLock lock(pProcess->m_lock);
        pProcess->m_lstModules.clear();
      }
      pProcess->GetImageNameAndPath();
    }
  }
  if (pDoc) {
    if (nOperation >= kOpFirstRegistry && nOperation <= kOpLastRegistry)
      ::InterlockedIncrement(&pDoc->m_nRegistryEventCount);
    else
      ::InterlockedIncrement(&pDoc->m_nProcessEventCount);
  }
  if (pProcess) {
    pProcess->CountEvent(static_cast<UINT>(nOperation));
    if (pDoc) pDoc->UpdateTopProcesses(pProcess);
  }
}
