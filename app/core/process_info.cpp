#include "process_info.h"

#include <new>

#include "tarvik_doc.h"
#include "text_util.h"

IMPLEMENT_SERIAL(CModuleInfo, CObject, 1)
IMPLEMENT_SERIAL(CProcessInfo, CObject, 1)

namespace {

CString FormatClockTime(const COleDateTime& time) {
  CString text;
  // An invalid time, or one without a calendar date, gives -1 in every field.
  text.Format(L"%02d : %02d : %02d", time.GetHour(), time.GetMinute(), time.GetSecond());
  return text;
}

COleDateTime MakeDateTime(double value, LONG status) {
  COleDateTime time(value);
  time.SetStatus(static_cast<COleDateTime::DateTimeStatus>(status));
  return time;
}

}  // namespace

CProcessInfo::CProcessInfo(DWORD dwProcessId, CTarvikDoc* pDoc) : m_dwProcessId(dwProcessId), m_pDoc(pDoc) {}

CProcessInfo::~CProcessInfo() {
  ClearFindings();
  ClearPrivileges();
  // The subtree is taken apart level by level, so a deep chain does not deepen the stack.
  CProcessList pending;
  {
    CScopedLock hold(m_lock);
    pending.swap(m_lstChildren);
  }
  while (!pending.empty()) {
    CProcessInfo* child = pending.back();
    pending.pop_back();
    {
      CScopedLock hold(child->m_lock);
      pending.insert(pending.end(), child->m_lstChildren.begin(), child->m_lstChildren.end());
      child->m_lstChildren.clear();
    }
    delete child;
  }
  if (m_hProcess) CloseHandle(m_hProcess);
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_lstModules.clear();
}

CProcessInfo* CProcessInfo::FindByPid(DWORD dwProcessId) const {
  CScopedLock hold(m_lock);
  for (CProcessInfo* child : m_lstChildren) {
    if (child->m_dwProcessId == dwProcessId) return child;
    if (CProcessInfo* found = child->FindByPid(dwProcessId)) return found;
  }
  return nullptr;
}

CProcessInfo* CProcessInfo::FindByName(LPCWSTR lpszText) const {
  CScopedLock hold(m_lock);
  for (CProcessInfo* child : m_lstChildren) {
    if (FindNoCase(child->m_strImageName, lpszText) >= 0) return child;
    if (CProcessInfo* found = child->FindByName(lpszText)) return found;
  }
  return nullptr;
}

CProcessInfo* CProcessInfo::FindParentOf(const CProcessInfo* pProcess) const {
  if (!pProcess) return nullptr;
  if (m_dwProcessId == pProcess->m_dwParentProcessId) return const_cast<CProcessInfo*>(this);
  CScopedLock hold(m_lock);
  for (CProcessInfo* child : m_lstChildren)
    if (CProcessInfo* found = child->FindParentOf(pProcess)) return found;
  return nullptr;
}

void CProcessInfo::AddChild(CProcessInfo* pChild) {
  if (!pChild) return;
  {
    CScopedLock hold(m_lock);
    m_lstChildren.push_back(pChild);
  }
  // Only an atomic step: code holding a process lock never takes the document's lock.
  if (m_pDoc) InterlockedIncrement(&m_pDoc->m_nTreeGeneration);
}

BOOL CProcessInfo::RemoveChild(CProcessInfo* pChild) {
  BOOL removed = FALSE;
  {
    CScopedLock hold(m_lock);
    for (auto it = m_lstChildren.begin(); it != m_lstChildren.end(); ++it) {
      if (*it == pChild) {
        m_lstChildren.erase(it);
        removed = TRUE;
        break;
      }
    }
  }
  if (removed && m_pDoc) InterlockedIncrement(&m_pDoc->m_nTreeGeneration);
  return removed;
}

CProcessList CProcessInfo::GetChildren() const {
  CScopedLock hold(m_lock);
  return m_lstChildren;
}

BOOL CProcessInfo::IsAncestorOf(const CProcessInfo* pProcess) const {
  if (!pProcess) return FALSE;
  CScopedLock hold(m_lock);
  for (const CProcessInfo* child : m_lstChildren)
    if (child == pProcess || child->IsAncestorOf(pProcess)) return TRUE;
  return FALSE;
}

CProcessFinding* CProcessInfo::AddFinding(DWORD dwId, DWORD dwSeverity, LPCWSTR lpszText) {
  CScopedLock hold(m_lock);
  if (FindFinding(dwId, lpszText)) return nullptr;
  CProcessFinding* finding = new (std::nothrow) CProcessFinding;
  if (!finding) return nullptr;
  finding->m_dwId = dwId;
  finding->m_dwSeverity = dwSeverity;
  finding->m_strText = lpszText;
  finding->m_pOwner = this;
  m_arrFindings.push_back(finding);
  return finding;
}

CProcessFinding* CProcessInfo::FindFinding(DWORD dwId, LPCWSTR lpszText) const {
  CScopedLock hold(m_lock);
  const wchar_t* text = lpszText ? lpszText : L"";
  for (CProcessFinding* finding : m_arrFindings)
    if (finding->m_dwId == dwId && lstrcmpiW(finding->m_strText, text) == 0) return finding;
  return nullptr;
}

void CProcessInfo::ClearFindings() {
  CScopedLock hold(m_lock);
  for (CProcessFinding* finding : m_arrFindings) delete finding;
  m_arrFindings.clear();
}

void CProcessInfo::ClearPrivileges() {
  for (CPrivilegeInfo* privilege : m_arrPrivileges) delete privilege;
  m_arrPrivileges.clear();
}

CString CProcessInfo::GetStartTimeText() const { return FormatClockTime(GetStartTime()); }

CString CProcessInfo::GetExitTimeText() const {
  if (m_bRunning) return CString(L"- : - : -");
  return FormatClockTime(GetExitTime());
}

void CProcessInfo::CountEvent(UINT nOperation) {
  if (nOperation >= static_cast<UINT>(kOperationCount)) return;
  InterlockedIncrement(&m_nOperationCounts[nOperation]);
  InterlockedIncrement(&m_nTotalEvents);
}

void CProcessInfo::CountConversation() { InterlockedIncrement(&m_nTotalEvents); }

CModuleList CProcessInfo::GetModules() const {
  CScopedLock hold(m_lock);
  return m_lstModules;
}

std::vector<CProcessFinding> CProcessInfo::GetFindings() const {
  CScopedLock hold(m_lock);
  std::vector<CProcessFinding> copies;
  copies.reserve(m_arrFindings.size());
  for (const CProcessFinding* finding : m_arrFindings) copies.push_back(*finding);
  return copies;
}

IO_COUNTERS CProcessInfo::GetIoCounters() const {
  IO_COUNTERS counters;
  counters.ReadOperationCount = m_ioCounters[0].load(std::memory_order_relaxed);
  counters.WriteOperationCount = m_ioCounters[1].load(std::memory_order_relaxed);
  counters.OtherOperationCount = m_ioCounters[2].load(std::memory_order_relaxed);
  counters.ReadTransferCount = m_ioCounters[3].load(std::memory_order_relaxed);
  counters.WriteTransferCount = m_ioCounters[4].load(std::memory_order_relaxed);
  counters.OtherTransferCount = m_ioCounters[5].load(std::memory_order_relaxed);
  return counters;
}

void CProcessInfo::SetIoCounters(const IO_COUNTERS& counters) {
  m_ioCounters[0].store(counters.ReadOperationCount, std::memory_order_relaxed);
  m_ioCounters[1].store(counters.WriteOperationCount, std::memory_order_relaxed);
  m_ioCounters[2].store(counters.OtherOperationCount, std::memory_order_relaxed);
  m_ioCounters[3].store(counters.ReadTransferCount, std::memory_order_relaxed);
  m_ioCounters[4].store(counters.WriteTransferCount, std::memory_order_relaxed);
  m_ioCounters[5].store(counters.OtherTransferCount, std::memory_order_relaxed);
}

COleDateTime CProcessInfo::GetStartTime() const {
  return MakeDateTime(m_dStartTime.load(std::memory_order_relaxed), m_nStartTimeStatus.load(std::memory_order_relaxed));
}

COleDateTime CProcessInfo::GetExitTime() const {
  return MakeDateTime(m_dExitTime.load(std::memory_order_relaxed), m_nExitTimeStatus.load(std::memory_order_relaxed));
}

void CProcessInfo::SetStartTime(const COleDateTime& time) {
  m_dStartTime.store(time.m_dt, std::memory_order_relaxed);
  m_nStartTimeStatus.store(time.GetStatus(), std::memory_order_relaxed);
}

void CProcessInfo::SetExitTime(const COleDateTime& time) {
  m_dExitTime.store(time.m_dt, std::memory_order_relaxed);
  m_nExitTimeStatus.store(time.GetStatus(), std::memory_order_relaxed);
}
