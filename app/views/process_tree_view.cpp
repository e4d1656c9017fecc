#include "process_tree_view.h"

#include <shellapi.h>

#include <functional>

#include "capture_filters.h"
#include "process_property_sheet.h"
#include "project_settings.h"
#include "resource.h"
#include "startup_progress_dlg.h"
#include "testmode.h"
#include "tarvik_doc.h"

namespace {

// Posted to the pane when a worker queued tree work.
constexpr UINT kTreeWorkMessage = WM_APP + 21;
constexpr int kIconGrowBy = 20;
constexpr long kOpProcessCreated = 1;
constexpr long kOpProcessExited = 3;

CProcessTreeHost* g_pDefaultHost = nullptr;  // the frame's, when the program runs

BOOL WINAPI SystemEnumProcesses(DWORD* pIds, DWORD cb, DWORD* pcbReturned) {
  return ::EnumProcesses(pIds, cb, pcbReturned);
}

// COM for the details of a process created during a capture (the shell-link check of the
// autostart answer needs it), on a worker thread that has none of its own.
class CWorkerComScope {
 public:
  CWorkerComScope() : m_bInitialized(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~CWorkerComScope() {
    if (m_bInitialized) ::CoUninitialize();
  }
  CWorkerComScope(const CWorkerComScope&) = delete;
  CWorkerComScope& operator=(const CWorkerComScope&) = delete;

 private:
  BOOL m_bInitialized;
};

BOOL SubtreeHolds(CProcessInfo* pRoot, const CProcessInfo* pProcess) {
  if (pRoot == pProcess) return TRUE;
  for (CProcessInfo* child : pRoot->GetChildren())
    if (SubtreeHolds(child, pProcess)) return TRUE;
  return FALSE;
}

CString LoadText(UINT nId) {
  CString text;
  if (!text.LoadString(nId)) text.Empty();
  return text;
}

}  // namespace

// ---- CViewTree ----

IMPLEMENT_DYNAMIC(CViewTree, CTreeCtrl)

BEGIN_MESSAGE_MAP(CViewTree, CTreeCtrl)
  ON_WM_LBUTTONDBLCLK()
  ON_NOTIFY_REFLECT(NM_RCLICK, &CViewTree::OnRClick)
END_MESSAGE_MAP()

BOOL CViewTree::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  BOOL bResult = CTreeCtrl::OnNotify(wParam, lParam, pResult);
  const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
  HWND hTip = GetToolTips();
  if (pHeader && hTip && pHeader->hwndFrom == hTip && pHeader->code == TTN_SHOW)
    ::SetWindowPos(hTip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return bResult;
}

void CViewTree::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_TREE_DOUBLE_CLICK);
  Default();
}

void CViewTree::OnRClick(NMHDR*, LRESULT* pResult) {
  if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_TREE_CONTEXT_MENU);
  // 0: the control goes on with its own handling, WM_CONTEXTMENU to the parent.
  *pResult = 0;
}

// ---- CProcessTreeViewMenuButton ----

IMPLEMENT_DYNCREATE(CProcessTreeViewMenuButton, CMFCToolBarMenuButton)

// ---- CProcessTreeView ----

IMPLEMENT_DYNAMIC(CProcessTreeView, CDockablePane)

BEGIN_MESSAGE_MAP(CProcessTreeView, CDockablePane)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_CONTEXTMENU()
  ON_WM_INITMENUPOPUP()
  ON_NOTIFY(TVN_SELCHANGEDW, IDC_PROCESS_TREE, &CProcessTreeView::OnTreeSelChanged)
  ON_MESSAGE(WM_TREE_CONTEXT_MENU, &CProcessTreeView::OnTreeContextMenu)
  ON_MESSAGE(WM_TREE_DOUBLE_CLICK, &CProcessTreeView::OnTreeDblClk)
  ON_MESSAGE(kTreeWorkMessage, &CProcessTreeView::OnTreeWork)
  ON_COMMAND(ID_PROCESS_PROPERTY, &CProcessTreeView::OnProcessProperty)
  ON_COMMAND(ID_CREATE_REPORTS_BUTTON, &CProcessTreeView::OnCreateReport)
  ON_COMMAND(ID_ADD_FILTER, &CProcessTreeView::OnAddFilter)
  ON_UPDATE_COMMAND_UI(ID_PROCESS_PROPERTY, &CProcessTreeView::OnUpdateProcessCommand)
  ON_UPDATE_COMMAND_UI(ID_CREATE_REPORTS_BUTTON, &CProcessTreeView::OnUpdateProcessCommand)
  ON_UPDATE_COMMAND_UI(ID_ADD_FILTER, &CProcessTreeView::OnUpdateProcessCommand)
END_MESSAGE_MAP()

CProcessTreeView::ProcessEnumFunction CProcessTreeView::s_pfnEnumProcesses = SystemEnumProcesses;

CProcessTreeView::CProcessTreeView() = default;
CProcessTreeView::~CProcessTreeView() = default;

void SetDefaultProcessTreeHost(CProcessTreeHost* pHost) { g_pDefaultHost = pHost; }

CProcessTreeHost* CProcessTreeView::GetHost() { return m_pHost ? m_pHost : g_pDefaultHost; }

CTarvikDoc* CProcessTreeView::GetTreeDocument() {
  CProcessTreeHost* pHost = GetHost();
  return pHost ? pHost->GetTreeDocument() : nullptr;
}

int CProcessTreeView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CDockablePane::OnCreate(lpCreateStruct) == -1) return -1;
  const DWORD dwStyle =
      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
  if (!m_wndTree.Create(dwStyle, CRect(0, 0, 0, 0), this, IDC_PROCESS_TREE)) return -1;
  m_images.Create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), ILC_COLOR32 | ILC_MASK, 0,
                  kIconGrowBy);
  m_wndTree.SetImageList(&m_images, TVSIL_NORMAL);
  m_wndTree.SetFont(&GetGlobalData()->fontRegular);
  m_hWndSafe = m_hWnd;
  if (AfxIsTestMode()) {
    // The pane lives as long as the main window that the questions reach.
    AfxAddTestQuestion([this](const std::wstring& question) -> BOOL {
      if (question != L"tree") return FALSE;
      AnswerTreeQuestion();
      return TRUE;
    });
  }
  return 0;
}

// Test mode, "tree": the tree window, then one line per item in tree order with its depth, its
// handle and the middle of its text in the tree's client coordinates (0 0 while it is hidden in
// a collapsed parent), then "tree end".
void CProcessTreeView::AnswerTreeQuestion() {
  AfxTestLog(L"tree window %p selected %d", static_cast<void*>(m_wndTree.m_hWnd), m_pSelectedProcess ? 1 : 0);
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM hFirst, int nDepth) {
    for (HTREEITEM h = hFirst; h; h = m_wndTree.GetNextSiblingItem(h)) {
      CRect rect;
      if (!m_wndTree.GetItemRect(h, rect, TRUE)) rect.SetRectEmpty();
      AfxTestLog(L"tree item %d %p %d %d %s", nDepth, static_cast<void*>(h), static_cast<int>(rect.CenterPoint().x),
                 static_cast<int>(rect.CenterPoint().y), m_wndTree.GetItemText(h).GetString());
      walk(m_wndTree.GetChildItem(h), nDepth + 1);
    }
  };
  walk(m_wndTree.GetRootItem(), 0);
  AfxTestLog(L"tree end");
}

void CProcessTreeView::OnSize(UINT nType, int cx, int cy) {
  CDockablePane::OnSize(nType, cx, cy);
  if (m_wndTree.GetSafeHwnd())
    m_wndTree.SetWindowPos(nullptr, 1, 1, cx - 2, cy - 2, SWP_NOACTIVATE | SWP_NOZORDER);
}

void CProcessTreeView::OnPaint() {
  CPaintDC dc(this);
  if (!m_wndTree.GetSafeHwnd()) return;
  CRect rect;
  m_wndTree.GetWindowRect(rect);
  ScreenToClient(rect);
  rect.InflateRect(1, 1);
  dc.Draw3dRect(rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNSHADOW));
}

void CProcessTreeView::OnSetFocus(CWnd* pOldWnd) {
  CDockablePane::OnSetFocus(pOldWnd);
  if (m_wndTree.GetSafeHwnd()) m_wndTree.SetFocus();
}

void CProcessTreeView::OnContextMenu(CWnd* pWnd, CPoint point) {
  if (!pWnd || pWnd->m_hWnd != m_wndTree.m_hWnd) {
    CDockablePane::OnContextMenu(pWnd, point);
    return;
  }
  if (point != CPoint(-1, -1)) {
    CPoint client = point;
    m_wndTree.ScreenToClient(&client);
    UINT nFlags = 0;
    if (HTREEITEM hItem = m_wndTree.HitTest(client, &nFlags)) m_wndTree.SelectItem(hItem);
  }
  m_wndTree.SetFocus();
}

void CProcessTreeView::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  if (!bSysMenu && pPopupMenu) AfxUpdateMenuCmdUI(pPopupMenu, this, FALSE);
}

LRESULT CProcessTreeView::OnTreeContextMenu(WPARAM, LPARAM) {
  CPoint point;
  ::GetCursorPos(&point);
  CWinAppEx* pApp = dynamic_cast<CWinAppEx*>(AfxGetApp());
  if (CContextMenuManager* pMenus = pApp ? pApp->GetContextMenuManager() : nullptr)
    pMenus->ShowPopupMenu(IDR_PROCESS_TREE_MENU, point.x, point.y, this, TRUE);
  return 0;
}

LRESULT CProcessTreeView::OnTreeDblClk(WPARAM, LPARAM) {
  OnProcessProperty();
  return 0;
}

void CProcessTreeView::OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  const NMTREEVIEWW* pView = reinterpret_cast<const NMTREEVIEWW*>(pNMHDR);
  // Arrow keys, the dashboard's TVM_SELECTITEM and the right click move the caret only.
  if (pView->action != TVC_BYMOUSE) return;
  m_pSelectedProcess = pView->itemNew.hItem ? reinterpret_cast<CProcessInfo*>(pView->itemNew.lParam) : nullptr;
  if (CTarvikDoc* pDoc = GetTreeDocument()) pDoc->SelectProcess(m_pSelectedProcess);
  if (m_pSelectedProcess) NameAddFilterItem(m_pSelectedProcess);
}

void CProcessTreeView::NameAddFilterItem(const CProcessInfo* pProcess) {
  CWinAppEx* pApp = dynamic_cast<CWinAppEx*>(AfxGetApp());
  CContextMenuManager* pMenus = pApp ? pApp->GetContextMenuManager() : nullptr;
  HMENU hMenu = pMenus ? pMenus->GetMenuById(IDR_PROCESS_TREE_MENU) : nullptr;
  if (!hMenu) return;
  CString text;
  text.Format(L"Add  '%s' as a Filter", pProcess->GetImageName().GetString());
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<LPWSTR>(text.GetString());
  // The item sits in the menu's popup; the search by command goes into it.
  ::SetMenuItemInfoW(hMenu, ID_ADD_FILTER, FALSE, &info);
}

void CProcessTreeView::OnUpdateProcessCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pSelectedProcess != nullptr); }

void CProcessTreeView::OnProcessProperty() {
  if (!m_pSelectedProcess) return;
  CProcessPropertySheet sheet(this);
  sheet.m_pProcess = m_pSelectedProcess;
  sheet.DoModal();
}

void CProcessTreeView::OnCreateReport() {
  if (!m_pSelectedProcess) return;
  CTarvikDoc::CreateReport(GetTreeDocument(), m_pSelectedProcess);
}

void CProcessTreeView::OnAddFilter() {
  CProcessInfo* pProcess = m_pSelectedProcess;
  CProcessTreeHost* pHost = GetHost();
  CProjectSettings* pSettings = pHost ? pHost->GetFilterSettings() : nullptr;
  if (!pProcess || !pSettings) return;
  CProcessFilterSettingsDlg dlg(nullptr, this);
  dlg.m_strProcessName = pProcess->GetImageName();
  if (dlg.DoModal() != IDOK) return;
  CFilterSettings* pFilter = pSettings->FindFilter(dlg.m_strProcessName);
  if (!pFilter) pFilter = pSettings->AddFilter(dlg.m_bEnable, dlg.m_strProcessName);
  if (!pFilter) return;
  pFilter->m_dwProcessMask = dlg.m_dwProcessMask;
  pFilter->m_dwRegistryMask = dlg.m_dwRegistryMask;
  pFilter->m_dwFileMask = dlg.m_dwFileMask;
  pHost->ApplyFilterToProcess(pProcess, pFilter);
}

// ---- the model and the tree ----

HICON CProcessTreeView::GetProcessIcon(LPCWSTR lpszPath) {
  if (!lpszPath || !*lpszPath) return nullptr;
  SHFILEINFOW info = {};
  if (!::SHGetFileInfoW(lpszPath, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                        SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return nullptr;
  return info.hIcon;
}

void CProcessTreeView::InsertProcessItem(CProcessInfo* pProcess, HTREEITEM hParent) {
  if (!pProcess) return;
  if (pProcess->m_nIconIndex == -1) {
    // A process keeps the one icon it was given; only its place in the list is looked up again.
    if (!pProcess->m_hIcon) pProcess->m_hIcon = GetProcessIcon(pProcess->GetImagePath());
    if (pProcess->m_hIcon) {
      const int nIndex = m_images.Add(pProcess->m_hIcon);
      if (nIndex >= 0) pProcess->m_nIconIndex = nIndex;
    }
  }
  CString text;
  text.Format(L"%s (%d)", pProcess->GetImageName().GetString(), static_cast<int>(pProcess->GetProcessId()));
  HTREEITEM hItem = m_wndTree.InsertItem(text, pProcess->m_nIconIndex, pProcess->m_nIconIndex,
                                         hParent ? hParent : TVI_ROOT, TVI_LAST);
  pProcess->m_hTreeItem = hItem;
  if (!hItem) return;
  m_wndTree.SetItemData(hItem, reinterpret_cast<DWORD_PTR>(pProcess));
  // A copy: the worker may append to the list while the window shows it.
  for (CProcessInfo* pChild : pProcess->GetChildren()) InsertProcessItem(pChild, hItem);
}

void CProcessTreeView::RebuildProcessTree() {
  ::InterlockedIncrement(&m_nGeneration);
  m_pSelectedProcess = nullptr;
  if (!m_wndTree.GetSafeHwnd()) return;
  m_wndTree.DeleteAllItems();
  m_hRunningRoot = m_wndTree.InsertItem(LoadText(IDS_ACTIVITY_PROCESSES));
  m_hFinishedRoot = m_wndTree.InsertItem(LoadText(IDS_INACTIVITY_PROCESSES));
  for (HTREEITEM hRoot : {m_hRunningRoot, m_hFinishedRoot})
    if (hRoot) m_wndTree.SetItemState(hRoot, TVIS_BOLD, TVIS_BOLD);
  // No capture runs here (Start before the engine, opening after Stop): nothing appends.
  if (CTarvikDoc* pDoc = GetTreeDocument()) {
    const CProcessList roots = pDoc->m_lstRootProcesses;
    for (CProcessInfo* pProcess : roots) InsertProcessItem(pProcess, m_hRunningRoot);
  }
  if (m_hRunningRoot) m_wndTree.Expand(m_hRunningRoot, TVE_EXPAND);
}

void CProcessTreeView::ForgetSelection() {
  ::InterlockedIncrement(&m_nGeneration);
  m_pSelectedProcess = nullptr;
}

std::vector<DWORD> CProcessTreeView::ListProcessIds() {
  std::vector<DWORD> ids(kSnapshotIds);
  DWORD cbReturned = 0;
  if (!s_pfnEnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &cbReturned)) cbReturned = 0;
  ids.resize(std::min<size_t>(cbReturned / sizeof(DWORD), kSnapshotIds));
  return ids;
}

void CProcessTreeView::AttachSnapshotChildren(CTarvikDoc* pDoc) {
  if (!pDoc) return;
  CScopedLock hold(pDoc->GetLock());
  const CProcessList roots = pDoc->m_lstRootProcesses;
  for (CProcessInfo* pProcess : roots) {
    if (!pProcess->GetParentProcessId()) continue;
    // MoveUnderParent refuses the process itself and its own descendants: it stays a root.
    if (CProcessInfo* pParent = pDoc->FindParentProcess(pProcess)) pDoc->MoveUnderParent(pProcess, pParent);
  }
}

void CProcessTreeView::SnapshotProcesses() {
  CTarvikDoc* pDoc = GetTreeDocument();
  m_images.Remove(-1);
  CStartupProgressDlg dlg;
  const BOOL bDialog = dlg.Create(IDD_STARTUP_PROGRESS, this);
  if (bDialog) {
    dlg.ShowWindow(SW_SHOW);
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    AfxTestLog(L"tree progress shown %d", dlg.IsWindowVisible() ? 1 : 0);
  }
  const std::vector<DWORD> ids = ListProcessIds();
  const size_t n = ids.size();
  for (size_t i = 0; i < n && pDoc; ++i) {
    CProcessInfo* pProcess = new (std::nothrow) CProcessInfo(ids[i], pDoc);
    if (!pProcess) continue;
    pProcess->GatherProcessDetails();
    if (HICON hIcon = GetProcessIcon(pProcess->GetImagePath())) {
      pProcess->m_hIcon = hIcon;
      const int nIndex = m_images.Add(hIcon);
      if (nIndex >= 0) pProcess->m_nIconIndex = nIndex;
    }
    if (CProcessTreeHost* pHost = GetHost()) pHost->ApplyFilterForProcessEvent(pProcess, TRUE);
    pDoc->AddRootProcess(pProcess);
    if (bDialog) {
      dlg.SetProcessName(pProcess->GetImageName());
      dlg.SetProgress(static_cast<int>(i * 100 / n));
      dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }
  if (n) AttachSnapshotChildren(pDoc);
  RebuildProcessTree();
  if (bDialog) dlg.DestroyWindow();
}

CProcessInfo* CProcessTreeView::OnProcessTreeEvent(long nOperation, long nPID) {
  CTarvikDoc* pDoc = GetTreeDocument();
  if (!pDoc) return nullptr;
  if (nOperation == kOpProcessCreated) {
    CProcessInfo* pProcess = new (std::nothrow) CProcessInfo(static_cast<DWORD>(nPID), pDoc);
    if (!pProcess) return nullptr;
    {
      CWorkerComScope com;
      pProcess->GatherProcessDetails();
    }
    CProcessInfo* pParent = pDoc->InsertProcess(pProcess);
    QueueTreeWork({nOperation, pProcess, pParent, m_nGeneration});
    return pProcess;
  }
  if (nOperation == kOpProcessExited) {
    CProcessInfo* pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(nPID));
    if (!pProcess) return nullptr;
    pProcess->UpdateTimes();
    pProcess->m_bRunning = FALSE;
    DWORD dwExitCode = 0;
    if (pProcess->m_hProcess && ::GetExitCodeProcess(pProcess->m_hProcess, &dwExitCode))
      pProcess->m_dwExitCode = dwExitCode;
    QueueTreeWork({nOperation, pProcess, nullptr, m_nGeneration});
    return pProcess;
  }
  return nullptr;
}

void CProcessTreeView::QueueTreeWork(const TreeWork& work) {
  HWND hWnd = m_hWndSafe;
  if (!hWnd) return;
  {
    CScopedLock hold(m_workLock);
    m_work.push_back(work);
  }
  ::PostMessageW(hWnd, kTreeWorkMessage, 0, 0);
}

LRESULT CProcessTreeView::OnTreeWork(WPARAM, LPARAM) {
  for (;;) {
    TreeWork work;
    {
      CScopedLock hold(m_workLock);
      if (m_work.empty()) break;
      work = m_work.front();
      m_work.pop_front();
    }
    // Work from before a rebuild or a new capture names processes that may be gone.
    if (work.nGeneration != m_nGeneration || !IsInDocument(work.pProcess)) continue;
    if (work.nOperation == kOpProcessCreated)
      ShowCreatedProcess(work);
    else
      ShowFinishedProcess(work.pProcess);
  }
  return 0;
}

BOOL CProcessTreeView::IsInDocument(const CProcessInfo* pProcess) {
  CTarvikDoc* pDoc = GetTreeDocument();
  if (!pDoc || !pProcess) return FALSE;
  CScopedLock hold(pDoc->GetLock());
  for (CProcessInfo* pRoot : pDoc->m_lstRootProcesses)
    if (SubtreeHolds(pRoot, pProcess)) return TRUE;
  return FALSE;
}

void CProcessTreeView::ShowCreatedProcess(const TreeWork& work) {
  // Shown once: the same object is never queued twice, but a rebuild may have shown it already.
  if (work.pProcess->m_hTreeItem) return;
  InsertProcessItem(work.pProcess, work.pParent ? work.pParent->m_hTreeItem : nullptr);
}

void CProcessTreeView::ShowFinishedProcess(CProcessInfo* pProcess) {
  // The item goes with its children's; the whole subtree comes back under the finished root.
  if (pProcess->m_hTreeItem) m_wndTree.DeleteItem(pProcess->m_hTreeItem);
  pProcess->m_hTreeItem = nullptr;
  InsertProcessItem(pProcess, m_hFinishedRoot);
  if (m_hFinishedRoot) m_wndTree.Expand(m_hFinishedRoot, TVE_EXPAND);
}
