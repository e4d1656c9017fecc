/*
 * Runs the capture commands against the engine and its two monitor modules, sharing the running
 * flag with the frame that owns it. Each tested call is preceded by storing its name in a local
 * string, so that the one catch block of a command can tell which call threw. Starting empties the
 * old filters and data, takes the process snapshot, brings the adapters up to date, sets the
 * buffers and runs the engine last. Filter records are copied out of the settings under their lock
 * before a module is called. The interfaces must be set before a command can do anything.
 */
#include "capture_control.h"

#include <cstring>

#include "com_error.h"
#include "project_settings.h"
#include "tarvik_doc.h"
#include "testmode.h"

namespace {

// The entry's ANSI name in the thread's code page, never read beyond its field.
BSTR AdapterName(const CaptureAdapterEntry& entry) {
  // The length is bounded by the field, so a name filling all 269 bytes without a zero is still
  // read correctly. An empty name gives zero here and skips both conversions.
  const int n = static_cast<int>(strnlen(entry.szName, sizeof entry.szName));
  const int wide = n ? ::MultiByteToWideChar(CP_THREAD_ACP, 0, entry.szName, n, nullptr, 0) : 0;
  // With a null source this allocates room for the characters plus a terminating zero, which the
  // conversion below does not write itself because it is given an explicit length. Zero characters
  // still give a valid empty string; null means that memory ran out. The caller owns the result.
  BSTR name = ::SysAllocStringLen(nullptr, static_cast<UINT>(wide));
  if (name && wide) ::MultiByteToWideChar(CP_THREAD_ACP, 0, entry.szName, n, name, wide);
  return name;
}

// Frees the string when the scope is left, also when ComCheck throws between allocation and the
// end of the loop body. Copying is deleted because two holders would free the same string twice.
struct CBstrHolder {
  explicit CBstrHolder(BSTR b) : m_b(b) {}
  ~CBstrHolder() { ::SysFreeString(m_b); }
  CBstrHolder(const CBstrHolder&) = delete;
  CBstrHolder& operator=(const CBstrHolder&) = delete;
  BSTR m_b;
};

// What a record gives the modules for one process, copied out of the list under its lock so
// that no module call runs while the lock is held (the worker takes it inside the modules'
// event handlers).
struct CFilterPush {
  CString strName;
  DWORD dwProcessMask;
  DWORD dwRegistryMask;
  DWORD dwFileMask;
};

}  // namespace

// Multiplying before dividing keeps the loss below one KB per part: 10 MB gives 6144, 2048 and
// 2048, while 1 MB gives 614, 204 and 204, two KB short of 1024. The product is a 32-bit DWORD, so
// sizes up to 699050 MB fit without wrapping.
CLogBufferSplit SplitLogBuffer(DWORD nSizeMB) {
  return {nSizeMB * 6144 / 10, nSizeMB * 2048 / 10, nSizeMB * 2048 / 10};
}

// Both arguments are kept as references, so the flag and the settings must live as long as this
// object. A change of the flag here is at once the frame's own state.
CCaptureControl::CCaptureControl(BOOL& bCapturing, CProjectSettings& settings)
    : m_bCapturing(bCapturing), m_settings(settings) {}

void CCaptureControl::SetInterfaces(IQznGraphManager* pGraphManager, IQznPacketsProvider* pPacketsProvider,
                                    IQznFileMonitorObject* pFileMonitor,
                                    IQznProcessRegMonitorObject* pProcessRegMonitor) {
  m_pGraphManager = pGraphManager;
  m_pPacketsProvider = pPacketsProvider;
  m_pFileMonitor = pFileMonitor;
  m_pProcessRegMonitor = pProcessRegMonitor;
}

// The packets provider is left out on purpose of this test: a capture without adapters is allowed,
// and UpdateAdapters checks for the provider itself.
BOOL CCaptureControl::HasEngine() const { return m_pGraphManager && m_pFileMonitor && m_pProcessRegMonitor; }

// Order matters: the same two adapters listed the other way round count as a changed selection and
// are removed and added again. The compare stops at the zero or at the end of the field, so bytes
// behind the zero play no part.
BOOL CCaptureControl::AdaptersEqual(const CCaptureAdapterArray& a, const CCaptureAdapterArray& b) {
  if (a.size() != b.size()) return FALSE;
  for (size_t i = 0; i < a.size(); ++i) {
    if (strncmp(a[i].szName, b[i].szName, sizeof a[i].szName) != 0) return FALSE;
    if (a[i].bEnable != b[i].bEnable) return FALSE;
  }
  return TRUE;
}

CString CCaptureControl::FormatCallFailure(LPCWSTR lpszCall, HRESULT hr) {
  // Stays null when the system has no text for the code, which leads to the fallback text below.
  // Otherwise the system allocates the buffer, and LocalFree has to release it.
  LPWSTR pszSystem = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&pszSystem), 0, nullptr);
  CString strSystem(pszSystem ? pszSystem : L"");
  if (pszSystem) ::LocalFree(pszSystem);
  // System messages end with a line break, which would split the sentence before the code. For
  // 0x80070005 an English system gives "X failed: Access is denied. (0x80070005)", where X is the
  // name of the call.
  strSystem.TrimRight();
  if (strSystem.IsEmpty()) strSystem = L"Unknown error";
  CString text;
  text.Format(L"%s failed: %s (0x%08X)", lpszCall, strSystem.GetString(), static_cast<unsigned>(hr));
  return text;
}

void CCaptureControl::ReportFailure(LPCWSTR lpszCommand, LPCWSTR lpszCall, HRESULT hr) const {
  // Logged before the box, because the box is modal and holds up this thread until the user
  // answers it.
  AfxTestLog(L"capture %s call %s 0x%08X", lpszCommand, lpszCall, static_cast<unsigned>(hr));
  AfxMessageBox(FormatCallFailure(lpszCall, hr), MB_OK | MB_ICONERROR);
}

// Only a change of the selection touches the packets provider. Afterwards the frame's list says
// what the provider holds: a failed removal keeps the old list (removing again is harmless), a
// failed addition marks that entry and the ones after it as not enabled, so that the next Start
// with the same selection differs and puts them in.
void CCaptureControl::UpdateAdapters(const CCaptureAdapterArray& selection, LPCWSTR& lpszCall) {
  // A null provider leaves the list as it is, so it goes on describing what was really handed
  // over.
  if (!m_pPacketsProvider || AdaptersEqual(m_arrAdapters, selection)) return;
  lpszCall = L"IQznPacketsProvider::RemoveAdapter";
  for (const CaptureAdapterEntry& entry : m_arrAdapters) {
    // Entries that are not enabled were not added, either by choice or after a failed addition, so
    // there is nothing to remove for them.
    if (!entry.bEnable) continue;
    CBstrHolder name(AdapterName(entry));
    ComCheck(m_pPacketsProvider->RemoveAdapter(name.m_b));
  }
  // Replaced between the two loops: a throw while removing must still find the old list, and the
  // marking of failed entries below must happen in the new one.
  m_arrAdapters = selection;
  lpszCall = L"IQznPacketsProvider::AddAdapter";
  for (size_t i = 0; i < m_arrAdapters.size(); ++i) {
    const CaptureAdapterEntry& entry = m_arrAdapters[i];
    if (!entry.bEnable) continue;
    CBstrHolder name(AdapterName(entry));
    HRESULT hr = m_pPacketsProvider->AddAdapter(name.m_b, entry.dwFlag == 0 ? 1 : 0);
    if (FAILED(hr)) {
      // With A, B and C checked and B refused, A keeps 1 while B and C become 0. The next Start
      // with the same three then sees a difference, removes A and adds all three again.
      for (size_t j = i; j < m_arrAdapters.size(); ++j) m_arrAdapters[j].bEnable = 0;
      ComCheck(hr);
    }
  }
}

// Stores each name before its call, so the caller's catch block has a valid name from the first
// throw on. A throw leaves the filters already emptied as they are.
void CCaptureControl::ResetMonitorFilters(LPCWSTR& lpszCall) {
  lpszCall = L"IQznFileMonitorObject::ResetFilter";
  ComCheck(m_pFileMonitor->ResetFilter());
  lpszCall = L"IQznProcessRegMonitorObject::ResetProcFilter";
  ComCheck(m_pProcessRegMonitor->ResetProcFilter());
  lpszCall = L"IQznProcessRegMonitorObject::ResetRegFilter";
  ComCheck(m_pProcessRegMonitor->ResetRegFilter());
}

BOOL CCaptureControl::StartCapture(const CCaptureAdapterArray& selection, DWORD nBufferSizeMB,
                                   const std::function<void()>& snapshot,
                                   const std::function<void()>& forgetSelection) {
  // Nothing is shown for this refusal, unlike for a failed call: the caller just gets FALSE.
  if (m_bCapturing || !HasEngine()) return FALSE;
  m_bCapturing = TRUE;
  LPCWSTR lpszCall = nullptr;
  try {
    // Must come before the snapshot: the snapshot pushes filters for the processes already running
    // through ApplyFilterForProcessEvent, and a later reset would wipe them out.
    ResetMonitorFilters(lpszCall);
    lpszCall = L"IQznGraphManager::ClearData";
    ComCheck(m_pGraphManager->ClearData());
    // The document is emptied after the engine's data and before the snapshot, so that what the
    // snapshot puts in is not thrown away again.
    if (m_pDocument) m_pDocument->DeleteContents();
    if (snapshot) snapshot();
    // Sets the call name only when the selection changed; otherwise the name of the last engine
    // call stays, which does no harm because nothing throws in between.
    UpdateAdapters(selection, lpszCall);
    if (m_settings.GetFilterCount() > 0) {
      lpszCall = L"IQznFileMonitorObject::EnableFilter";
      ComCheck(m_pFileMonitor->EnableFilter(TRUE));
      lpszCall = L"IQznProcessRegMonitorObject::EnableProcFilter";
      ComCheck(m_pProcessRegMonitor->EnableProcFilter(TRUE));
      lpszCall = L"IQznProcessRegMonitorObject::EnableRegFilter";
      ComCheck(m_pProcessRegMonitor->EnableRegFilter(TRUE));
    }
    // A module that refuses a size keeps its previous one.
    const CLogBufferSplit split = SplitLogBuffer(nBufferSizeMB);
    // These results are not tested, so a refused size does not end the start. The sizes are set
    // before Run.
    m_pFileMonitor->put_LogBufferSize(split.nFileKB);
    m_pProcessRegMonitor->put_ProcLogBufSize(split.nProcessKB);
    m_pProcessRegMonitor->put_RegLogBufSize(split.nRegistryKB);
    lpszCall = L"IQznGraphManager::Run";
    ComCheck(m_pGraphManager->Run());
  } catch (const _com_error& e) {
    // A run that failed half way may have started some of the modules: stop them all. Its
    // answer changes nothing, the failure being told is the run's.
    if (wcscmp(lpszCall, L"IQznGraphManager::Run") == 0) m_pGraphManager->Stop();
    // Taken back before the box opens, so the update rules already offer Start again while the
    // user reads the message.
    m_bCapturing = FALSE;
    ReportFailure(L"start", lpszCall, e.Error());
    return FALSE;
  }
  // Runs after the engine has started, so a failed start leaves the tree's selection as it was.
  if (forgetSelection) forgetSelection();
  if (m_pDocument) m_pDocument->NotifyViews(kDocMessageCaptureStarted);
  AfxTestLog(L"capture started");
  return TRUE;
}

BOOL CCaptureControl::StopCapture() {
  if (!m_bCapturing || !HasEngine()) return FALSE;
  // The views hear of the stop before the engine is asked to stop.
  if (m_pDocument) m_pDocument->NotifyViews(kDocMessageCaptureStopped);
  try {
    ComCheck(m_pGraphManager->Stop());
  } catch (const _com_error& e) {
    // The engine may still run: the capture stays on, so Stop stays available.
    ReportFailure(L"stop", L"IQznGraphManager::Stop", e.Error());
    return FALSE;
  }
  m_bCapturing = FALSE;
  AfxTestLog(L"capture stopped");
  return TRUE;
}

// Works with the capture on or off. A running engine is stopped around the clearing and run again,
// while the running flag stays set throughout, so that it can still decide about the restart at
// the end.
BOOL CCaptureControl::ClearCapturedData() {
  if (!HasEngine()) return FALSE;
  LPCWSTR lpszCall = L"IQznGraphManager::Stop";
  BOOL bStopped = FALSE;
  try {
    if (m_bCapturing) {
      ComCheck(m_pGraphManager->Stop());
      // Remembers that the engine really stopped. If Stop itself throws, this is still FALSE and
      // the catch block does not run an engine that was not halted.
      bStopped = TRUE;
    }
    lpszCall = L"IQznGraphManager::ClearData";
    ComCheck(m_pGraphManager->ClearData());
    if (m_pDocument) {
      m_pDocument->ResetStatistics();
      // The views get the same message as at a start, also when no capture is running.
      m_pDocument->NotifyViews(kDocMessageCaptureStarted);
    }
    if (m_bCapturing) {
      lpszCall = L"IQznGraphManager::Run";
      ComCheck(m_pGraphManager->Run());
    }
  } catch (const _com_error& e) {
    // The capture was running before the command: it runs again. A run that fails here too
    // has nothing left to try; the box tells the first failure.
    if (bStopped && wcscmp(lpszCall, L"IQznGraphManager::Run") != 0) m_pGraphManager->Run();
    ReportFailure(L"clear", lpszCall, e.Error());
    return FALSE;
  }
  AfxTestLog(L"capture cleared");
  return TRUE;
}

// Does nothing while no capture runs; StartCapture looks at the settings afresh. In a running
// capture the modules' filters are rebuilt from the records: emptied, switched, then filled per
// process.
BOOL CCaptureControl::ApplyFilterSettings() {
  if (!m_bCapturing || !HasEngine()) return FALSE;
  std::vector<CFilterPush> pushes;
  {
    CScopedLock hold(m_settings.GetFilterLock());
    for (const CFilterSettings* record : m_settings.m_lstFilters)
      pushes.push_back({record->m_strProcessName, record->m_dwProcessMask, record->m_dwRegistryMask,
                        record->m_dwFileMask});
  }
  // An empty list switches the filters off, so that removing the last record also takes effect in
  // a running capture.
  const LONG bEnable = pushes.empty() ? FALSE : TRUE;
  LPCWSTR lpszCall = nullptr;
  try {
    ResetMonitorFilters(lpszCall);
    lpszCall = L"IQznFileMonitorObject::EnableFilter";
    ComCheck(m_pFileMonitor->EnableFilter(bEnable));
    lpszCall = L"IQznProcessRegMonitorObject::EnableProcFilter";
    ComCheck(m_pProcessRegMonitor->EnableProcFilter(bEnable));
    lpszCall = L"IQznProcessRegMonitorObject::EnableRegFilter";
    ComCheck(m_pProcessRegMonitor->EnableRegFilter(bEnable));
    // Disabled records too: only the first process whose name contains the record's gets them.
    for (const CFilterPush& push : pushes) {
      CProcessInfo* pProcess = m_pDocument ? m_pDocument->FindProcessByName(push.strName) : nullptr;
      // A record whose process is not in the document is passed over. A process created later can
      // get its masks through ApplyFilterForProcessEvent.
      if (!pProcess) continue;
      const DWORD nPID = pProcess->GetProcessId();
      lpszCall = L"IQznFileMonitorObject::AppendFilter";
      ComCheck(m_pFileMonitor->AppendFilter(nPID, push.dwFileMask));
      lpszCall = L"IQznProcessRegMonitorObject::AppendProcFilter";
      ComCheck(m_pProcessRegMonitor->AppendProcFilter(nPID, push.dwProcessMask));
      lpszCall = L"IQznProcessRegMonitorObject::AppendRegFilter";
      ComCheck(m_pProcessRegMonitor->AppendRegFilter(nPID, push.dwRegistryMask));
    }
  } catch (const _com_error& e) {
    ReportFailure(L"filters", lpszCall, e.Error());
    return FALSE;
  }
  return TRUE;
}

BOOL CCaptureControl::ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter) {
  if (!pProcess || !pFilter || !HasEngine()) return FALSE;
  DWORD dwProcessMask, dwRegistryMask, dwFileMask;
  {
    // The masks are read together under the lock, so they belong to one state of the record, and
    // the lock is released before the modules are called.
    CScopedLock hold(m_settings.GetFilterLock());
    dwProcessMask = pFilter->m_dwProcessMask;
    dwRegistryMask = pFilter->m_dwRegistryMask;
    dwFileMask = pFilter->m_dwFileMask;
  }
  const DWORD nPID = pProcess->GetProcessId();
  LPCWSTR lpszCall = L"IQznFileMonitorObject::EnableFilter";
  try {
    ComCheck(m_pFileMonitor->EnableFilter(TRUE));
    lpszCall = L"IQznProcessRegMonitorObject::EnableProcFilter";
    ComCheck(m_pProcessRegMonitor->EnableProcFilter(TRUE));
    lpszCall = L"IQznProcessRegMonitorObject::EnableRegFilter";
    ComCheck(m_pProcessRegMonitor->EnableRegFilter(TRUE));
    lpszCall = L"IQznFileMonitorObject::AppendFilter";
    ComCheck(m_pFileMonitor->AppendFilter(nPID, dwFileMask));
    lpszCall = L"IQznProcessRegMonitorObject::AppendProcFilter";
    ComCheck(m_pProcessRegMonitor->AppendProcFilter(nPID, dwProcessMask));
    lpszCall = L"IQznProcessRegMonitorObject::AppendRegFilter";
    ComCheck(m_pProcessRegMonitor->AppendRegFilter(nPID, dwRegistryMask));
  } catch (const _com_error& e) {
    ReportFailure(L"add filter", lpszCall, e.Error());
    return FALSE;
  }
  return TRUE;
}

void CCaptureControl::ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated) {
  // The graph manager is not part of this test because it is not used here; the two monitor
  // modules are enough.
  if (!pProcess || !m_pFileMonitor || !m_pProcessRegMonitor) return;
  CFilterMatch match;
  // Works on a copy of the matching record, so no pointer into the settings list is held while the
  // modules are called.
  if (!m_settings.CopyMatchingFilter(pProcess->GetImageName(), match) || !match.bEnable) return;
  const DWORD nPID = pProcess->GetProcessId();
  // Results are not looked at: see the declaration.
  if (bCreated) {
    m_pFileMonitor->AppendFilter(nPID, match.dwFileMask);
    m_pProcessRegMonitor->AppendProcFilter(nPID, match.dwProcessMask);
    m_pProcessRegMonitor->AppendRegFilter(nPID, match.dwRegistryMask);
  } else {
    // Windows reuses process ids, so a filter left behind could apply to an unrelated process that
    // later gets the same number.
    m_pFileMonitor->RemvoeFilter(nPID);
  }
}
