/*
 * Captures file activity through a minifilter and passes it to statistics counters, detection,
 * event sinks and a log. Creation installs and loads the filter and opens its port; Run and Resume
 * then start three threads, while Stop and Pause change m_nState first and join them afterwards.
 * Batches move through a ring of kFetchAhead slots, and three running counts under m_slotLock
 * decide which thread may touch a slot. The log, the counters and the detection sample are set up
 * by separate calls, and a record simply skips whichever of them is absent.
 */
#include "file_monitor_object.h"

#include <fltuser.h>

#include "crt_format.h"
#include "filemon_protocol.h"
#include "fswatch_strings.h"
#include "module_resources.h"
#include "operation_codes.h"
#include "settings_storage.h"

namespace {

// Statistics counters in the order they are created, with the operation each one counts.
struct CounterRow {
  const wchar_t* pszId;
  uint32_t nOperation;
};
// The row number picks the caption (IDS_COUNTER_FIRST + row) while nOperation picks the place in
// m_counters. Moving a row therefore changes captions, not which operation is counted.
const CounterRow kCounters[12] = {
    {L"tarvik.file.filecreated", kOpCreateFile},     {L"tarvik.file.fileopened", kOpOpenFile},
    {L"tarvik.file.fileclosed", kOpCloseFile},       {L"tarvik.file.filereaded", kOpReadFile},
    {L"tarvik.file.filewrited", kOpWriteFile},       {L"tarvik.file.filedeleted", kOpDeleteFile},
    {L"tarvik.file.filerenamed", kOpRenameFile},     {L"tarvik.file.foldercreated", kOpCreateFolder},
    {L"tarvik.file.folderopened", kOpOpenFolder},    {L"tarvik.file.folderclosed", kOpCloseFolder},
    {L"tarvik.file.folderdeleted", kOpDeleteFolder}, {L"tarvik.file.folderrenamed", kOpRenameFolder},
};

const HRESULT kCreationFailed = HRESULT(-1);

}  // namespace

CFileMonitorObject::CFileMonitorObject()
    : m_cpFileEvent(this, DIID__IQznFileEvent), m_cpPropertyNotify(this, IID_IPropertyNotifySink) {
  // Made here rather than in FinalConstruct, so the destructor can delete it however far creation
  // got.
  InitializeCriticalSection(&m_slotLock);
  AddConnectionPoint(&m_cpPropertyNotify);
  AddConnectionPoint(&m_cpFileEvent);
  m_strName = L"File Monitor Module";
}

CFileMonitorObject::~CFileMonitorObject() {
  DeleteCriticalSection(&m_slotLock);
  // The controller's destruction deletes the driver service; the log object goes with its holder.
}

bool CFileMonitorObject::ConnectDriver() {
  m_controller.SetServiceName(FILEMON_SERVICE_NAME);
  m_controller.SetDisplayName(FILEMON_DISPLAY_NAME);
  if (!m_controller.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE)) return false;
  if (!m_controller.LoadFilter()) return false;
  // Set before the port is tried, because a failed connection still leaves a loaded filter for
  // FinalRelease to unload.
  m_bFilterLoaded = true;
  HANDLE port = nullptr;
  if (FAILED(FilterConnectCommunicationPort(FILEMON_PORT_NAME, 0, nullptr, 0, nullptr, &port)) || !port ||
      port == INVALID_HANDLE_VALUE) {
    return false;
  }
  // Stored only once the connection has succeeded, so a non-null m_hPort is what Run, Stop and
  // SendCommand take as proof of a usable driver.
  m_hPort = port;
  return true;
}

HRESULT CFileMonitorObject::FinalConstruct() {
  if (!ConnectDriver()) return kCreationFailed;
  // A missing group does not fail the creation; the object then just lacks these two entries.
  CQznPropertyEntryObject* general = AddGroup(L"general", IDS_GENERAL_NAME, IDS_GENERAL_DESCRIPTION, Kordo_PET_GROUP);
  if (general) {
    general->AddChildEntry(L"enable_file_log", IDS_ENABLE_LOG_NAME, IDS_ENABLE_LOG_DESCRIPTION, Kordo_FDT_BOOL,
                           Kordo_PIS_CHECK, Kordo_PET_ENTRY, &m_nEnableLog);
    general->AddChildEntry(L"buffersize", IDS_BUFFER_SIZE_NAME, IDS_BUFFER_SIZE_DESCRIPTION, Kordo_FDT_I4,
                           Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nLogBufferSize);
  }
  m_slots.reset(new (std::nothrow) CFetchSlot[kFetchAhead]);
  // One block serves the whole ring: the area of slot n starts n * kFetchBufferBytes into it. A
  // shortage shows as null and becomes a failed creation below.
  m_pEventBuffer = static_cast<uint8_t*>(malloc(kFetchAhead * kFetchBufferBytes));
  if (!m_slots || !m_pEventBuffer) return kCreationFailed;
  return S_OK;
}

void CFileMonitorObject::FinalRelease() {
  // Has to come first: running threads use the port, the slots and the event buffer that are
  // released below.
  Stop();
  if (m_hPort) {
    CloseHandle(m_hPort);
    m_hPort = nullptr;
  }
  // Also after a creation that loaded the filter but found no port.
  if (m_bFilterLoaded) {
    m_controller.UnloadFilter();
    m_bFilterLoaded = false;
  }
  m_fetcher.Close();
  m_decoderThread.Close();
  m_worker.Close();
  free(m_pEventBuffer);
  m_pEventBuffer = nullptr;
  m_slots.reset();
}

HRESULT CFileMonitorObject::SendCommand(uint32_t nCommand, uint32_t nArg1, uint32_t nArg2, void* pReply,
                                        DWORD nReplyBytes, DWORD* pReturned) {
  // S_FALSE passes SUCCEEDED, so a caller that needs a real answer must compare with S_OK.
  // *pReturned is left untouched here, which is why FetcherLoop sets its count to 0 beforehand.
  if (!m_hPort) return S_FALSE;
  FILEMON_COMMAND command = {nCommand, nArg1, nArg2};
  DWORD returned = 0;
  HRESULT hr = FilterSendMessage(m_hPort, &command, sizeof command, pReply, nReplyBytes, &returned);
  if (pReturned) *pReturned = returned;
  return hr;
}

STDMETHODIMP CFileMonitorObject::Clear() {
  for (const auto& counter : m_counters) {
    // Entries stay null when InitStatInfo was not called or gave up early.
    if (counter) ResetCounter(counter);
  }
  return S_OK;
}

void CFileMonitorObject::StartWorker() {
  // No thread runs here. Batches left by a capture whose threads could not all run are not
  // carried into this one.
  m_nFetched = m_nDecoded = m_nHandled = 0;
  m_bQuit = false;
  m_fetcher.Start(&CFileMonitorObject::FetcherEntry, this);
  // A thread that did not start counts as ended. Otherwise the decoder, and likewise the worker
  // with the flag below, would wait for batches that cannot come.
  m_bFetcherDone = !m_fetcher.IsStarted();
  m_decoderThread.Start(&CFileMonitorObject::DecoderEntry, this);
  m_bDecoderDone = !m_decoderThread.IsStarted();
  m_worker.Start(&CFileMonitorObject::WorkerEntry, this);
}

// State has just left 2.
void CFileMonitorObject::WaitForWorker() {
  EnterCriticalSection(&m_slotLock);
  // Set under the lock so that no thread can test the flag, miss the wake and then sleep without a
  // time limit.
  m_bQuit = true;
  LeaveCriticalSection(&m_slotLock);
  WakeAllConditionVariable(&m_slotChanged);
  // The threads run out in pipeline order: the fetcher's done flag lets the decoder finish, and
  // the decoder's flag lets the worker finish.
  m_fetcher.Join();
  m_decoderThread.Join();
  m_worker.Join();
}

STDMETHODIMP CFileMonitorObject::Run() {
  if (m_nState != 1 || !m_hPort) {
    m_nState = 2;
    return S_FALSE;
  }
  HRESULT hr = SendCommand(kFileCmdStart, 0, 0);
  // Must be 2 before StartWorker, since FetcherLoop ends at once in any other state.
  m_nState = 2;
  if (SUCCEEDED(hr)) {
    // Done while no thread runs, because the decoder thread uses m_decoder without a lock.
    m_decoder.RefreshDrives();
    StartWorker();
  }
  return hr;
}

STDMETHODIMP CFileMonitorObject::Stop() {
  if (m_nState == 1 || !m_hPort) return S_FALSE;
  SendCommand(kFileCmdStop, 0, 0);  // the worker ends whatever the driver answers
  // State 1 makes the decoder and worker drop what is still queued, so it must be set before
  // waiting for them.
  m_nState = 1;
  WaitForWorker();
  return S_FALSE;
}

STDMETHODIMP CFileMonitorObject::Pause() {
  if (m_nState != 2) return S_FALSE;
  // State 3 ends only the fetching; the later stages work off what was fetched. The driver is sent
  // no command here, nor a new start command by Resume.
  m_nState = 3;
  WaitForWorker();
  return S_OK;
}

STDMETHODIMP CFileMonitorObject::Resume() {
  if (m_nState != 3) return S_FALSE;
  m_nState = 2;
  StartWorker();
  return S_OK;
}

DWORD WINAPI CFileMonitorObject::WorkerEntry(LPVOID pParam) {
  static_cast<CFileMonitorObject*>(pParam)->WorkerLoop();
  return 0;
}

DWORD WINAPI CFileMonitorObject::FetcherEntry(LPVOID pParam) {
  static_cast<CFileMonitorObject*>(pParam)->FetcherLoop();
  return 0;
}

DWORD WINAPI CFileMonitorObject::DecoderEntry(LPVOID pParam) {
  static_cast<CFileMonitorObject*>(pParam)->DecoderLoop();
  return 0;
}

// Fetches while State is 2. While the driver hands over batches its queue is taken at once;
// only an empty or failed fetch waits before asking again.
void CFileMonitorObject::FetcherLoop() {
  EnterCriticalSection(&m_slotLock);
  while (m_nState == 2 && !m_bQuit) {
    // The difference counts batches not yet handled. With 6 fetched and 2 handled the ring of 4 is
    // full: the next slot, 6 % 4 = 2, still holds batch 2.
    if (m_nFetched - m_nHandled == kFetchAhead) {
      SleepConditionVariableCS(&m_slotChanged, &m_slotLock, INFINITE);
      continue;
    }
    size_t slot = m_nFetched % kFetchAhead;
    // The driver call runs unlocked so that the other threads can go on. The slot remains the
    // fetcher's own until m_nFetched is raised.
    LeaveCriticalSection(&m_slotLock);
    DWORD returned = 0;
    HRESULT hr = SendCommand(kFileCmdFetch, 0, 0, m_pEventBuffer + slot * kFetchBufferBytes, kFetchBufferBytes,
                             &returned);
    // The exact test for S_OK also rejects the S_FALSE that SendCommand gives without a port.
    bool batch = hr == S_OK && returned >= kFileMinBatchBytes;
    // The size is capped at the slot's own area, which keeps the later walk from reading into the
    // next slot.
    if (batch) m_slots[slot].nBytes = returned < kFetchBufferBytes ? returned : DWORD(kFetchBufferBytes);
    EnterCriticalSection(&m_slotLock);
    if (batch) {
      m_nFetched++;
      WakeAllConditionVariable(&m_slotChanged);
    } else if (!m_bQuit) {
      // A quit set during the driver call has already sent its wake, so the flag is tested again
      // before sleeping. Wakes from the other threads may end this pause early, which only brings
      // the next fetch forward.
      SleepConditionVariableCS(&m_slotChanged, &m_slotLock, kPollPauseMs);
    }
  }
  // Set under the lock after the last change of m_nFetched, so a decoder that sees the flag also
  // sees the final count.
  m_bFetcherDone = true;
  LeaveCriticalSection(&m_slotLock);
  WakeAllConditionVariable(&m_slotChanged);
}

// Decodes the fetched batches in order until the fetcher has ended and none is left.
void CFileMonitorObject::DecoderLoop() {
  EnterCriticalSection(&m_slotLock);
  for (;;) {
    while (m_nDecoded == m_nFetched && !m_bFetcherDone) SleepConditionVariableCS(&m_slotChanged, &m_slotLock, INFINITE);
    // The counts decide, not the done flag: batches fetched before the fetcher ended are still
    // taken. Equal counts at this point mean that it has ended as well.
    if (m_nDecoded == m_nFetched) break;
    size_t slot = m_nDecoded % kFetchAhead;
    LeaveCriticalSection(&m_slotLock);
    DecodeBatch(slot);
    EnterCriticalSection(&m_slotLock);
    // Raising the count hands the slot to the worker, so it must follow the decoding.
    m_nDecoded++;
    WakeAllConditionVariable(&m_slotChanged);
  }
  m_bDecoderDone = true;
  LeaveCriticalSection(&m_slotLock);
  WakeAllConditionVariable(&m_slotChanged);
}

// Serialising ahead of detection and notification gives the bytes they would: neither
// changes the record.
void CFileMonitorObject::DecodeBatch(size_t nSlot) {
  CFetchSlot& slot = m_slots[nSlot];
  // Cleared before the early return; otherwise the worker would find the records of the slot's
  // previous batch.
  slot.nRecords = 0;
  if (m_nState == 1) return;  // after a stop the rest are dropped
  WalkFileBatch(m_pEventBuffer + nSlot * kFetchBufferBytes, slot.nBytes, [&](const uint8_t* p, size_t avail) {
    // Keeps the index inside items, whatever number of records the walk finds.
    if (slot.nRecords == kMaxBatchRecords) return false;
    CDecodedRecord& item = slot.items[slot.nRecords];
    // The record object stays with the slot and is filled again by later batches, so it is created
    // only where the place is still empty.
    if (!item.record) item.record.Attach(CFileActivityRecord::CreateInstance());
    if (!item.record) return false;  // no memory: the rest of the batch is not handled
    m_decoder.Decode(p, avail, item.record);
    // The buffer is reused like the record and must not keep the previous record's bytes.
    item.bytes.SetSize(0);
    item.bSerialized = item.record->Serialize(&item.bytes);
    // Counted last, so the worker only sees items that have a record and a serialising result.
    slot.nRecords++;
    return m_nState != 1;  // a pause does not cut a batch short
  });
}

// Handles the decoded batches in order until the decoder has ended and none is left. A pause
// handles every batch already taken from the driver; after a stop the rest are dropped.
void CFileMonitorObject::WorkerLoop() {
  EnterCriticalSection(&m_slotLock);
  for (;;) {
    while (m_nHandled == m_nDecoded && !m_bDecoderDone) SleepConditionVariableCS(&m_slotChanged, &m_slotLock, INFINITE);
    if (m_nHandled == m_nDecoded) break;
    CFetchSlot& slot = m_slots[m_nHandled % kFetchAhead];
    LeaveCriticalSection(&m_slotLock);
    // The state is tested before each record, so a stop takes effect within a batch, while a pause
    // (state 3) lets the batch finish.
    for (size_t i = 0; i < slot.nRecords && m_nState != 1; ++i) HandleRecord(slot.items[i]);
    EnterCriticalSection(&m_slotLock);
    // Gives the slot back to the fetcher, which may overwrite it at once; nothing may use slot
    // after this.
    m_nHandled++;
    WakeAllConditionVariable(&m_slotChanged);
  }
  LeaveCriticalSection(&m_slotLock);
}

void CFileMonitorObject::HandleRecord(CDecodedRecord& item) {
  CFileActivityRecord* pRecord = item.record;
  uint32_t op = pRecord->m_nOperation;
  // The range test must precede the lookup, because a code outside the twelve would index past
  // m_counters. A null entry means that the operation has no counter.
  if (op >= kOpCreateFile && op <= kOpRenameFolder && m_counters[op - kOpCreateFile]) {
    IncrementCounter(m_counters[op - kOpCreateFile]);
  }
  // m_bSample is needed besides the analyzer: it stays false when registration gave no sample, and
  // m_nSample then means nothing.
  if (m_pDetectionAnalyzer && m_bSample) m_pDetectionAnalyzer->Detect(m_nSample, pRecord);
  // Setting vt and lVal is enough: VT_I4 values own nothing that would have to be cleared
  // afterwards.
  VARIANT args[2];
  args[0].vt = VT_I4;
  args[0].lVal = long(op);
  args[1].vt = VT_I4;
  args[1].lVal = long(pRecord->m_nPID);
  m_cpFileEvent.FireInvoke(1, args, 2);
  // A record that could not be written whole is not appended.
  if (item.bSerialized && m_pLogObject) m_pLogObject->AppendLog(item.bytes.Data(), long(item.bytes.Size()));
}

STDMETHODIMP CFileMonitorObject::SinkLogModule(IDispatch* piLogModule) {
  // The base class goes first because m_pLogModule is used right after it.
  HRESULT hr = CQznModuleEventImplT<CFileMonitorObject>::SinkLogModule(piLogModule);
  if (FAILED(hr)) return hr;
  CComBSTR name(L"File Syatem Activity");
  CComPtr<IQznLogObject> log;
  // The setting is in KB and the log takes bytes: the default 4096 becomes 4194304.
  hr = m_pLogModule->CreateLogObject(name, long(m_nLogBufferSize) * 1024, Kordo_LT_FILE, 1, 256, &log);
  if (SUCCEEDED(hr) && log) {
    m_pLogObject = log;
    log->put_LogInfo(static_cast<IQznLogInfo*>(this));
    log->put_FieldsCount(CFileActivityRecord::kFieldCount);
    const QZN_LOG_FIELD* table = nullptr;
    // Made only to reach the field table. Without memory for it rows is 0, and the log is kept
    // without field descriptions.
    CComPtr<CComObject<CFileActivityRecord>> prototype;
    prototype.Attach(CFileActivityRecord::CreateInstance());
    uint32_t rows = prototype ? prototype->GetFieldTable(&table) : 0;
    for (uint32_t i = 0; i < rows; ++i) {
      CComBSTR fieldName(table[i].pszName), display(table[i].pszDescription);
      log->SetField(long(table[i].nIndex), fieldName, display, long(table[i].nType), table[i].nWidth, table[i].nFlag,
                    long(table[i].nAlign), long(table[i].nSpecialType));
    }
    // Creation passed on the buffer size but not the enable setting, so that one is applied here.
    UpdatePropertySetting();
  }
  return hr;
}

STDMETHODIMP CFileMonitorObject::UpdatePropertySetting() {
  ObjectLock lock(this);
  // Settings may change before there is a log. They then wait in the members until SinkLogModule
  // applies them.
  if (m_pLogObject) {
    m_pLogObject->put_BufferSize(long(m_nLogBufferSize) * 1024);
    m_pLogObject->put_Enable(m_nEnableLog);
  }
  return S_OK;
}

STDMETHODIMP CFileMonitorObject::SaveSettings(IUnknown* pParantStg) {
  // The values are passed without names, so their order has to match the one in LoadSettings.
  const int32_t* values[] = {&m_nEnableLog, &m_nLogBufferSize};
  return SaveSettingsValues(pParantStg, CLSID_FileMonitorObject, values, 2);
}

STDMETHODIMP CFileMonitorObject::LoadSettings(IUnknown* pParantStg) {
  int32_t* values[] = {&m_nEnableLog, &m_nLogBufferSize};
  HRESULT hr = LoadSettingsValues(pParantStg, CLSID_FileMonitorObject, values, 2);
  // Also runs after a failed load, so the log agrees with whatever the members now hold.
  UpdatePropertySetting();
  return hr;
}

bool CFileMonitorObject::VerifyProperty(const std::wstring& id, const wchar_t* pszValue, std::wstring* pMessage) {
  if (id != L"buffersize") return true;
  MEMORYSTATUSEX memory = {};
  // The call below fails unless this is set. The total would then remain 0 and any size would be
  // refused.
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  // A tenth of the physical memory, in KB: 8 GB is 8589934592 / 10240 = 838860.
  long long maximum = (long long)(memory.ullTotalPhys / 10240);
  // Text that does not start with a number reads as 0 and fails the lower limit of 10.
  long long value = _wtoi64(pszValue ? pszValue : L"");
  if (value >= 10 && value <= maximum) return true;
  *pMessage = CrtFormatStringW(L"Invalid log buffer size (valid range: 10 -% d).", int(maximum));
  return false;
}

STDMETHODIMP CFileMonitorObject::InitStatInfo() {
  // Statistics are optional: each early return here reports S_OK and leaves the remaining counters
  // null, which Clear and HandleRecord allow for.
  if (m_nApplicationType != 2 || !m_pStatObject) return S_OK;
  CComPtr<IQznStatistics> stats = CreateStatistics(L"tarvik", L"");
  if (!stats) return S_OK;
  CComPtr<IQznStatCounter> group = RegisterCounterGroup(stats, L"tarvik.file", L"");
  if (!group) return S_OK;
  for (size_t i = 0; i < 12; ++i) {
    std::wstring caption = LoadModuleString(UINT(IDS_COUNTER_FIRST + i));
    CComPtr<IQznStatCounter> counter = CreateCounter(group, kCounters[i].pszId, caption.c_str());
    if (!counter) return S_OK;
    m_counters[kCounters[i].nOperation - kOpCreateFile] = counter;
  }
  return S_OK;
}

STDMETHODIMP CFileMonitorObject::OnRegisteSample() {
  long sample = RegisterDetectionSample(L"File Sample");
  // Without a sample the module still works; m_bSample stays false and HandleRecord skips
  // detection.
  if (sample == -1) return S_OK;
  m_nSample = sample;
  m_bSample = true;
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring tasks = std::wstring(windows) + L"\\\\Tasks";
  const std::wstring keyFile = LoadModuleString(IDS_POLICY_KEY_FILE);
  const std::wstring autostart = LoadModuleString(IDS_POLICY_AUTOSTART);
  const std::wstring task = LoadModuleString(IDS_POLICY_TASK);
  const std::wstring autorun = LoadModuleString(IDS_POLICY_AUTORUN);
  // The ids must agree with BuildDetectionDescription, which chooses its text by them. The rows
  // only point at the strings above, so those have to live until the loop is done.
  const struct {
    long nId;
    const wchar_t* pszPattern;
    const std::wstring* pDescription;
    long nSeverity;
    long nOperation;
  } policies[] = {
      {4, L"Win.ini", &keyFile, 4, kOpWriteFile},
      {5, L"System.ini", &keyFile, 4, kOpWriteFile},
      {6, L"Autoexec.bat", &keyFile, 4, kOpWriteFile},
      {7, L"Config.sys", &keyFile, 4, kOpWriteFile},
      {8, L"Winstart.bat", &keyFile, 4, kOpWriteFile},
      {10, L"Documents and Settings*Start Menu\\\\Programs\\\\Startup", &autostart, 4, kOpCreateFile},
      {11, tasks.c_str(), &task, 4, kOpCreateFile},
      {18, L"autorun.inf", &autorun, 8, kOpCreateFile},
  };
  for (const auto& p : policies) {
    CComPtr<IPolicyObject> policy = AddDetectionPolicy(sample, p.nId, p.pszPattern, p.pDescription->c_str(), p.nSeverity, 0);
    // Limits the policy to a single operation: Win.ini counts when it is written, autorun.inf when
    // it is created.
    AddPolicyOperationOption(policy, Kordo_ROT_COMPLEX_METHOD, Kordo_OO_EQ, p.nOperation);
  }
  return S_OK;
}

void CFileMonitorObject::BuildDetectionDescription(long nPolicyID, IQznMiscEventRecordObject* pRecord, std::wstring* pText) {
  std::wstring path;
  BSTR b = nullptr;
  if (pRecord && SUCCEEDED(pRecord->get_Path(&b)) && b) path = b;
  // Null is allowed here, so a failed or skipped get_Path needs no case of its own and leaves path
  // empty.
  SysFreeString(b);
  const wchar_t* format = nullptr;
  // Ids 4 to 8 are the key files from OnRegisteSample. Every format chosen here takes exactly one
  // "%s", the path; an id without a format gives an empty text.
  if (nPolicyID >= 4 && nPolicyID <= 8) {
    format = L"The key file \"\"%s\"\" is modified.";
  } else if (nPolicyID == 10) {
    format = L"Create a autostart menu \"\"%s\"\" to run an application automatically.";
  } else if (nPolicyID == 11) {
    format = L"Create a task scheduler \"\"%s\"\".";
  } else if (nPolicyID == 18) {
    format = L"Sets the drive to autoplay by creating autorun.inf file (%s) in its root directory. If the drive is "
             L"shared across the network then other remote computers can be infected any time they try to access "
             L"this share.";
  }
  *pText = format ? CrtFormatStringW(format, path.c_str()) : std::wstring();
}

STDMETHODIMP CFileMonitorObject::get_LogBufferSize(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = ULONG(m_nLogBufferSize);
  return S_OK;
}

STDMETHODIMP CFileMonitorObject::put_LogBufferSize(ULONG newVal) {
  // An unchanged size does not touch the log again.
  if (int32_t(newVal) != m_nLogBufferSize) {
    m_nLogBufferSize = int32_t(newVal);
    UpdatePropertySetting();
  }
  return S_OK;
}

STDMETHODIMP CFileMonitorObject::GetFileLogObjects(IDispatch** ppILogObject) {
  if (!ppILogObject) return E_POINTER;
  *ppILogObject = nullptr;
  if (!m_pLogObject) return E_FAIL;
  *ppILogObject = m_pLogObject;
  // The caller receives a reference of its own and has to release it.
  m_pLogObject->AddRef();
  return S_OK;
}

// These five pass their arguments straight to the driver and return its result, or S_FALSE without
// a port. No copy is kept in this object, so nothing here can send a filter again later.
STDMETHODIMP CFileMonitorObject::AppendFilter(ULONG nPID, ULONG nMask) { return SendCommand(kFileCmdAddFilter, nPID, nMask); }
STDMETHODIMP CFileMonitorObject::RemvoeFilter(ULONG nPID) { return SendCommand(kFileCmdRemoveFilter, nPID, 0); }
STDMETHODIMP CFileMonitorObject::ResetFilter() { return SendCommand(kFileCmdResetFilter, 0, 0); }
STDMETHODIMP CFileMonitorObject::EnableRWCtrl(long bEnable) { return SendCommand(kFileCmdRWCtrl, uint32_t(bEnable), 0); }
STDMETHODIMP CFileMonitorObject::EnableFilter(long bEnable) { return SendCommand(kFileCmdFilter, uint32_t(bEnable), 0); }
