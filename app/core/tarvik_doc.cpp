#include "tarvik_doc.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "doc_message_view.h"
#include "text_util.h"

IMPLEMENT_DYNCREATE(CTarvikDoc, CDocument)

BEGIN_MESSAGE_MAP(CTarvikDoc, CDocument)
  ON_COMMAND(ID_FILE_OPEN, &CTarvikDoc::OnFileOpen)
  ON_COMMAND(ID_FILE_SAVE, &CTarvikDoc::OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, &CTarvikDoc::OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

// Pre-order walk of one subtree that records the first process of each id.
void IndexSubtree(const CProcessInfo* process, std::unordered_map<DWORD, CProcessInfo*>& index) {
  CScopedLock hold(process->m_lock);
  for (CProcessInfo* child : process->m_lstChildren) {
    index.emplace(child->m_dwProcessId, child);
    IndexSubtree(child, index);
  }
}

CProcessInfo* FindContainerBelow(CProcessInfo* process, const CProcessInfo* wanted) {
  CScopedLock hold(process->m_lock);
  for (CProcessInfo* child : process->m_lstChildren) {
    if (child == wanted) return process;
    if (CProcessInfo* found = FindContainerBelow(child, wanted)) return found;
  }
  return nullptr;
}

}  // namespace

CTarvikDoc::CTarvikDoc() : m_strSaveAsPath(L"TarvikProject") {}

CTarvikDoc::~CTarvikDoc() {
  CScopedLock hold(m_lock);
  for (CModuleInfo* module : m_lstModules) delete module;
  m_lstModules.clear();
  DeleteProcessTree();
}

void CTarvikDoc::NotifyViews(int nCode) {
  if (nCode == kDocMessageCaptureStarted) {
    m_strProjectPath.Empty();
    SetTitle(L"");
  }
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    if (CDocMessageView* view = DYNAMIC_DOWNCAST(CDocMessageView, GetNextView(pos))) view->OnDocMessage(nCode, 0);
  }
}

void CTarvikDoc::SelectProcess(CProcessInfo* pProcess) {
  if (pProcess == m_pSelectedProcess) return;
  m_pSelectedProcess = pProcess;
  const CString filter = GetProcessFilter(pProcess);
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    if (CVyrQznBaseView* view = DYNAMIC_DOWNCAST(CVyrQznBaseView, GetNextView(pos))) {
      view->SetFilter(filter);
      view->OnDocMessage(kDocMessageProcessSelected, 0);
    }
  }
}

CString CTarvikDoc::GetProcessFilter(const CProcessInfo* pProcess) {
  CString filter;
  if (pProcess) filter.Format(L"pid = %d", static_cast<int>(pProcess->m_dwProcessId));
  return filter;
}

CView* CTarvikDoc::GetFirstViewOfClass(CRuntimeClass* pClass) const {
  if (!pClass) return nullptr;
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView* view = GetNextView(pos);
    if (view && view->IsKindOf(pClass)) return view;
  }
  return nullptr;
}

void CTarvikDoc::ShowReportPage() {
  if (CTabView* tabs = static_cast<CTabView*>(GetFirstViewOfClass(RUNTIME_CLASS(CTabView))))
    tabs->SetActiveView(kReportPageIndex);
}

void CTarvikDoc::UpdateTopProcesses(CProcessInfo* pProcess) {
  if (!pProcess) return;
  CScopedLock hold(m_lock);
  const size_t n = m_arrTopProcesses.size();
  const DWORD total = pProcess->GetTotalEventCount();
  if (n < static_cast<size_t>(kTopProcessCount) && total > 0) {
    m_bTopProcessesDirty = TRUE;
    if (std::find(m_arrTopProcesses.begin(), m_arrTopProcesses.end(), pProcess) == m_arrTopProcesses.end())
      m_arrTopProcesses.push_back(pProcess);
    return;
  }
  // The stored minimum lets most events of a full list pass without a rescan.
  if (m_dwTopProcessMinimum >= total) return;
  m_bTopProcessesDirty = TRUE;
  m_dwTopProcessMinimum = 0;
  size_t index = 0;
  BOOL absent = TRUE;
  DWORD minimum = 0;
  for (size_t i = 0; i < n; ++i) {
    if (m_arrTopProcesses[i] == pProcess) absent = FALSE;
    const DWORD count = m_arrTopProcesses[i]->GetTotalEventCount();
    if (count < minimum || minimum == 0) {
      minimum = count;
      m_dwTopProcessMinimum = count;
      index = i;
    }
  }
  if (absent && n > 0) m_arrTopProcesses[index] = pProcess;
}

std::vector<CProcessInfo*> CTarvikDoc::GetTopProcesses() {
  CScopedLock hold(m_lock);
  if (m_bTopProcessesDirty) {
    // The counts go on growing on the workers while this sorts: sort one reading of them, so the
    // order stays consistent for the sort.
    std::vector<std::pair<DWORD, CProcessInfo*>> counted;
    counted.reserve(m_arrTopProcesses.size());
    for (CProcessInfo* process : m_arrTopProcesses) counted.emplace_back(process->GetTotalEventCount(), process);
    std::sort(counted.begin(), counted.end(),
              [](const std::pair<DWORD, CProcessInfo*>& a, const std::pair<DWORD, CProcessInfo*>& b) {
                return a.first > b.first;
              });
    for (size_t i = 0; i < counted.size(); ++i) m_arrTopProcesses[i] = counted[i].second;
  }
  return m_arrTopProcesses;
}

BOOL CTarvikDoc::CompareProcessActivity(const CProcessInfo* a, const CProcessInfo* b) {
  return a->GetTotalEventCount() > b->GetTotalEventCount();
}

void CTarvikDoc::RebuildPidIndex() {
  m_pidIndex.clear();
  // Read before the walk: a child appended meanwhile moves the generation on again.
  const LONG generation = m_nTreeGeneration;
  for (CProcessInfo* root : m_lstRootProcesses) {
    m_pidIndex.emplace(root->m_dwProcessId, root);
    IndexSubtree(root, m_pidIndex);
  }
  m_nIndexedGeneration = generation;
}

CProcessInfo* CTarvikDoc::FindProcessByPid(DWORD dwProcessId) {
  CScopedLock hold(m_lock);
  if (m_nIndexedGeneration != m_nTreeGeneration) RebuildPidIndex();
  auto it = m_pidIndex.find(dwProcessId);
  if (it != m_pidIndex.end() && it->second->m_dwProcessId == dwProcessId) return it->second;
  // Not indexed: walk, in case a list was changed by hand.
  for (CProcessInfo* root : m_lstRootProcesses) {
    CProcessInfo* found = root->m_dwProcessId == dwProcessId ? root : root->FindByPid(dwProcessId);
    if (found) {
      m_nIndexedGeneration = -1;
      return found;
    }
  }
  return nullptr;
}

CProcessInfo* CTarvikDoc::FindProcessByName(LPCWSTR lpszText) {
  CScopedLock hold(m_lock);
  for (CProcessInfo* root : m_lstRootProcesses) {
    if (FindNoCase(root->m_strImageName, lpszText) >= 0) return root;
    if (CProcessInfo* found = root->FindByName(lpszText)) return found;
  }
  return nullptr;
}

CProcessInfo* CTarvikDoc::FindParentProcess(const CProcessInfo* pProcess) {
  if (!pProcess) return nullptr;
  CScopedLock hold(m_lock);
  for (CProcessInfo* root : m_lstRootProcesses)
    if (CProcessInfo* found = root->FindParentOf(pProcess)) return found;
  return nullptr;
}

CModuleInfo* CTarvikDoc::FindModuleByPath(LPCWSTR lpszText) {
  CScopedLock hold(m_lock);
  for (CModuleInfo* module : m_lstModules)
    if (FindNoCase(module->m_strPath, lpszText) >= 0) return module;
  return nullptr;
}

CModuleInfo* CTarvikDoc::FindModuleByName(LPCWSTR lpszBaseName) {
  const wchar_t* name = lpszBaseName ? lpszBaseName : L"";
  CScopedLock hold(m_lock);
  for (CModuleInfo* module : m_lstModules)
    if (wcscmp(module->m_strBaseName, name) == 0) return module;
  return nullptr;
}

CProcessInfo* CTarvikDoc::InsertProcess(CProcessInfo* pProcess) {
  if (!pProcess) return nullptr;
  CScopedLock hold(m_lock);
  CProcessInfo* parent = FindParentProcess(pProcess);
  if (parent && parent != pProcess && !pProcess->IsAncestorOf(parent)) {
    parent->AddChild(pProcess);
    return parent;
  }
  AddRootProcess(pProcess);
  return nullptr;
}

void CTarvikDoc::AddRootProcess(CProcessInfo* pProcess) {
  if (!pProcess) return;
  CScopedLock hold(m_lock);
  m_lstRootProcesses.push_back(pProcess);
  InterlockedIncrement(&m_nTreeGeneration);
}

CProcessInfo* CTarvikDoc::FindContainerOf(const CProcessInfo* pProcess, BOOL* pFound) {
  *pFound = FALSE;
  for (CProcessInfo* root : m_lstRootProcesses) {
    if (root == pProcess) {
      *pFound = TRUE;
      return nullptr;
    }
    if (CProcessInfo* container = FindContainerBelow(root, pProcess)) {
      *pFound = TRUE;
      return container;
    }
  }
  return nullptr;
}

BOOL CTarvikDoc::MoveUnderParent(CProcessInfo* pProcess, CProcessInfo* pParent) {
  if (!pProcess || !pParent || pProcess == pParent) return FALSE;
  CScopedLock hold(m_lock);
  // Ids are reused: the "parent" may be an unrelated process below this one.
  if (pProcess->IsAncestorOf(pParent)) return FALSE;
  BOOL found = FALSE;
  CProcessInfo* container = FindContainerOf(pProcess, &found);
  if (!found) return FALSE;
  BOOL parentFound = FALSE;
  FindContainerOf(pParent, &parentFound);
  if (!parentFound) return FALSE;
  if (container) {
    if (container == pParent) return TRUE;  // already there
    container->RemoveChild(pProcess);
  } else {
    m_lstRootProcesses.erase(std::find(m_lstRootProcesses.begin(), m_lstRootProcesses.end(), pProcess));
  }
  pParent->AddChild(pProcess);
  InterlockedIncrement(&m_nTreeGeneration);
  return TRUE;
}

void CTarvikDoc::OnProcessTreeChanged() { InterlockedIncrement(&m_nTreeGeneration); }

void CTarvikDoc::AddModule(CModuleInfo* pModule) {
  if (!pModule) return;
  CScopedLock hold(m_lock);
  m_lstModules.push_back(pModule);
}

void CTarvikDoc::ResetStatistics() {
  CScopedLock hold(m_lock);
  m_pSelectedProcess = nullptr;
  InterlockedExchange(&m_nRegistryEventCount, 0);
  InterlockedExchange(&m_nFileEventCount, 0);
  InterlockedExchange(&m_nNetworkConversationCount, 0);
  InterlockedExchange(&m_nProcessEventCount, 0);
  std::fill(std::begin(m_dwReserved), std::end(m_dwReserved), 0);
  m_arrTopProcesses.clear();
  m_dwTopProcessMinimum = 0;
  m_bTopProcessesDirty = FALSE;
}

void CTarvikDoc::DeleteProcessTree() {
  for (CProcessInfo* root : m_lstRootProcesses) delete root;
  m_lstRootProcesses.clear();
  m_pidIndex.clear();
  m_nIndexedGeneration = -1;
  InterlockedIncrement(&m_nTreeGeneration);
}

void CTarvikDoc::DeleteContents() {
  {
    CScopedLock hold(m_lock);
    for (CModuleInfo* module : m_lstModules) delete module;
    m_lstModules.clear();
    DeleteProcessTree();
    ResetStatistics();
  }
  CDocument::DeleteContents();
}
