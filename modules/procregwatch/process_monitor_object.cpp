/*
 * Runs a kernel driver that reports process, image and registry events, and passes its records to
 * counters, event sinks, detection and two logs. FinalConstruct installs the driver and opens its
 * device; Run and Resume start a worker thread, Stop and Pause end it. The worker waits on the
 * driver's events and a stop event, and the Drain methods read, decode and hand on what the queues
 * hold. m_nState steers this: 1 stopped, 2 running, 3 paused. The drains share m_pEventBuffer,
 * m_buffer and m_decoder, so the worker must be joined before buffers or handles go away.
 */
#include "process_monitor_object.h"

#include <cstdlib>
#include <cstring>

#include "crt_format.h"
#include "module_resources.h"
#include "procmon_protocol.h"
#include "procregwatch_strings.h"
#include "settings_storage.h"
#include "user_registry_prefix.h"

namespace {

// Statistics counters in the order they are created, with the operation each one counts; the
// first five form the process group, the other ten the registry group.
struct CounterRow {
  const wchar_t* pszId;
  uint32_t nOperation;
};
// The row number doubles as the caption's offset from IDS_COUNTER_FIRST, so reordering rows means
// reordering the strings too. The counter objects themselves are kept by operation code, not by
// row.
const CounterRow kCounters[CProcessRegMonitorObject::kCounterCount] = {
    {L"tarvik.process.processcreated", kOpProcessCreate},
    {L"tarvik.process.processexit", kOpProcessExit},
    {L"tarvik.process.threadcreated", kOpThreadCreate},
    {L"tarvik.process.threadexit", kOpThreadExit},
    {L"tarvik.process.loadimage", kOpLoadImage},
    {L"tarvik.registry.keycreated", kOpCreateKey},
    {L"tarvik.registry.keyopened", kOpOpenKey},
    {L"tarvik.registry.keydeleted", kOpDeleteKey},
    {L"tarvik.registry.keyvaldeleted", kOpDeleteValueKey},
    {L"tarvik.registry.keyvalsetted", kOpSetValueKey},
    {L"tarvik.registry.keysenumerate", kOpEnumerateKey},
    {L"tarvik.registry.keysvalenumerate", kOpEnumerateValueKey},
    {L"tarvik.registry.keysqueried", kOpQueryKey},
    {L"tarvik.registry.keysvalqueried", kOpQueryValueKey},
    {L"tarvik.registry.keyhandleclosed", kOpKeyHandleClose},
};
// Rows below this go to the process group and the rest to the registry group; adding a process row
// means raising it.
constexpr size_t kProcessCounters = 5;

// Takes a pointer to the getter, so one helper serves both path and summary. A null record, a
// failed call or a null string gives an empty text. The getter's string belongs to its caller,
// hence the free, which accepts null.
std::wstring TextOf(HRESULT (STDMETHODCALLTYPE IQznMiscEventRecordObject::*get)(BSTR*),
                    IQznMiscEventRecordObject* pRecord) {
  std::wstring text;
  BSTR b = nullptr;
  if (pRecord && SUCCEEDED((pRecord->*get)(&b)) && b) text = b;
  SysFreeString(b);
  return text;
}

// The text after the last '\' (all of it without one).
std::wstring LastComponent(const std::wstring& path) {
  // For "services\foo" the slash is at 8 and "foo" is returned; a path ending in a backslash gives
  // an empty text.
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Sinks that connect through DIID__IQznProcessRegEvent are the ones CAnnounceList later collects.
CProcessRegMonitorObject::CProcessRegMonitorObject()
    : m_cpProcessRegEvent(this, DIID__IQznProcessRegEvent), m_cpPropertyNotify(this, IID_IPropertyNotifySink) {
  AddConnectionPoint(&m_cpPropertyNotify);
  AddConnectionPoint(&m_cpProcessRegEvent);
  m_strName = L"Process & Registry Monitor Module";
}

CProcessRegMonitorObject::~CProcessRegMonitorObject() {
  // The controller's destruction deletes the driver service; the logs go with their holders.
}

// The names are set before Install needs them, and the driver must be running before its device
// can be opened. A missing event is no failure: its handle is null, and WorkerLoop reads that
// queue without asking.
bool CProcessRegMonitorObject::ConnectDriver() {
  m_controller.SetServiceName(PROCMON_SERVICE_NAME);
  m_controller.SetDisplayName(PROCMON_DISPLAY_NAME);
  if (!m_controller.Install(PROCMON_IMAGE_PATH) || !m_controller.Start()) return false;
  // Called synchronously, without an OVERLAPPED structure: opened without the overlapped flag.
  m_hDevice = CreateFileW(PROCMON_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE but OpenEventW with null, so the two
  // kinds of handle are tested differently in this class.
  if (m_hDevice == INVALID_HANDLE_VALUE) return false;
  // This order fixes the queue numbers, 0 process, 1 image, 2 registry, by which WorkerLoop picks
  // its drains.
  const wchar_t* names[3] = {PROCMON_PROCESS_EVENT_NAME, PROCMON_IMAGE_EVENT_NAME, PROCMON_REGISTRY_EVENT_NAME};
  for (int i = 0; i < 3; ++i) m_hDriverEvents[i] = OpenEventW(SYNCHRONIZE, FALSE, names[i]);
  return true;
}

// S_FALSE passes a SUCCEEDED test, so a driver that does not start is not reported as a
// construction error.
HRESULT CProcessRegMonitorObject::FinalConstruct() {
  m_pEventBuffer = static_cast<uint8_t*>(malloc(kPmReadBufferBytes));
  if (!m_pEventBuffer || !ConnectDriver()) return S_FALSE;
  CQznPropertyEntryObject* general = AddGroup(L"general", IDS_GENERAL_NAME, IDS_GENERAL_DESCRIPTION, Kordo_PET_GROUP);
  if (!general) return S_FALSE;
  // The entries receive the addresses of the size members, so a value changed through them is not
  // seen by the logs until UpdatePropertySetting passes it on.
  general->AddChildEntry(L"processlogbuffersize", IDS_PROC_LOG_SIZE_NAME, IDS_LOG_SIZE_DESCRIPTION, Kordo_FDT_I4,
                         Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nProcLogBufSize);
  general->AddChildEntry(L"registrylogbuffersize", IDS_REG_LOG_SIZE_NAME, IDS_LOG_SIZE_DESCRIPTION, Kordo_FDT_I4,
                         Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nRegLogBufSize);
  m_buffer.SetSize(4096);
  // Manual reset: once set it stays set, so the worker cannot miss it, and Run and Resume have to
  // clear it before they start a new thread.
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return S_OK;
}

void CProcessRegMonitorObject::FinalRelease() {
  Stop();
  // Whatever the driver answered, the worker ends before anything it uses is closed.
  EndWorker();
  for (HANDLE& event : m_hDriverEvents) {
    if (event) CloseHandle(event);
    event = nullptr;
  }
  // Closed before the service is stopped, because a driver does not unload while a handle to its
  // device is open.
  if (m_hDevice != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hDevice);
    m_hDevice = INVALID_HANDLE_VALUE;
  }
  m_controller.Stop();
  free(m_pEventBuffer);
  m_pEventBuffer = nullptr;
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
  m_hStopEvent = nullptr;
}

// Sends two 32-bit values and expects no data back. Failure is S_FALSE, which SUCCEEDED would
// accept, so Run and Stop compare with S_OK.
HRESULT CProcessRegMonitorObject::SendControl(uint32_t nCode, uint32_t nFirst, uint32_t nSecond) {
  if (m_hDevice == INVALID_HANDLE_VALUE) return S_FALSE;
  PMDRIVER_CONTROL_INPUT input = {nFirst, nSecond};
  DWORD returned = 0;
  return DeviceIoControl(m_hDevice, nCode, &input, sizeof input, nullptr, 0, &returned, nullptr) ? S_OK : S_FALSE;
}

// Returns how many bytes of m_pEventBuffer were filled, or 0 when the request fails. The contents
// last until the next read, whichever queue that is for.
size_t CProcessRegMonitorObject::ReadQueue(uint32_t nCode) {
  // Cleared so that bytes left by an earlier, longer read cannot be taken for records.
  memset(m_pEventBuffer, 0, kPmReadBufferBytes);
  DWORD returned = 0;
  if (!DeviceIoControl(m_hDevice, nCode, nullptr, 0, m_pEventBuffer, DWORD(kPmReadBufferBytes), &returned, nullptr)) {
    return 0;
  }
  // Limited to the buffer size, so a walker given this count stays inside the allocation.
  return returned < kPmReadBufferBytes ? returned : kPmReadBufferBytes;
}

// Goes through kCounters to find the operations that can have a counter; a slot for which
// InitStatInfo made none is null and is skipped.
STDMETHODIMP CProcessRegMonitorObject::Clear() {
  for (const CounterRow& row : kCounters) {
    if (m_counters[row.nOperation]) ResetCounter(m_counters[row.nOperation]);
  }
  return S_OK;
}

void CProcessRegMonitorObject::StartWorker() { m_worker.Start(&CProcessRegMonitorObject::WorkerEntry, this); }

// The state changes before the event is set, because the worker leaves its loop when it wakes and
// finds a state other than 2. Still at 2, it would go round again on an event that stays set. A
// state of 1 or 3 set by the caller is kept.
void CProcessRegMonitorObject::EndWorker() {
  if (!m_worker.IsStarted()) return;
  if (m_nState == 2) m_nState = 1;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  // Once this returns the worker no longer touches the buffers and handles, so FinalRelease may
  // close them.
  m_worker.Join();
}

STDMETHODIMP CProcessRegMonitorObject::Run() {
  if (m_nState != 1 || m_hDevice == INVALID_HANDLE_VALUE || !m_hStopEvent) {
    m_nState = 2;
    return S_FALSE;
  }
  // Done before the worker starts, since the decoder is then used on that thread without a lock.
  m_decoder.SetUserPrefix(CurrentUserRegistryPrefix());
  if (SendControl(IOCTL_PMDRIVER_CONTROL, kPmStartValue, 0) != S_OK) {
    m_nState = 2;
    return S_FALSE;
  }
  // Must precede the thread: WorkerLoop tests the state after its first pass and would end there.
  m_nState = 2;
  // EndWorker left the event set after the previous capture; uncleared, it would wake the new
  // worker again and again.
  ResetEvent(m_hStopEvent);
  StartWorker();
  return S_OK;
}

// Also ends a paused capture. When the driver refuses the request, the state and the worker stay
// as they were.
STDMETHODIMP CProcessRegMonitorObject::Stop() {
  if (m_nState == 1 || m_hDevice == INVALID_HANDLE_VALUE) return S_FALSE;
  if (SendControl(IOCTL_PMDRIVER_CONTROL, 0, 0) != S_OK) return S_FALSE;
  // Needed for a paused capture, as EndWorker turns 2 into 1 but leaves 3 alone.
  m_nState = 1;
  EndWorker();
  return S_OK;
}

// Ends the worker without telling the driver, which is still in the started mode that Run
// requested.
STDMETHODIMP CProcessRegMonitorObject::Pause() {
  if (m_nState != 2) return S_FALSE;
  // Set before EndWorker, which would otherwise turn 2 into 1 and make Resume refuse.
  m_nState = 3;
  // Woken here, the worker would otherwise sleep until the driver's next event.
  EndWorker();
  return S_OK;
}

// Sends nothing to the driver, since Pause sent nothing either; a new thread takes up the waiting.
STDMETHODIMP CProcessRegMonitorObject::Resume() {
  if (m_nState != 3) return S_FALSE;
  m_nState = 2;
  // Without a device there is nothing to wait for.
  if (m_hDevice != INVALID_HANDLE_VALUE && m_hStopEvent) {
    ResetEvent(m_hStopEvent);
    StartWorker();
  }
  return S_OK;
}

// The thread gets a plain pointer and takes no reference, so the object has to outlive it; the
// join in FinalRelease sees to that.
DWORD WINAPI CProcessRegMonitorObject::WorkerEntry(LPVOID pParam) {
  static_cast<CProcessRegMonitorObject*>(pParam)->WorkerLoop();
  return 0;
}

// Waits for a driver event or the stop event, then reads the queues that may hold records. The
// stop event is put last, so a signalled driver event is reported ahead of it, and its queue
// number 3 lies past the real ones.
void CProcessRegMonitorObject::WorkerLoop() {
  // Events that could not be opened are left out of the wait; their queues are read each time.
  HANDLE waits[4];
  int queueOf[4];
  DWORD count = 0;
  for (int queue = 0; queue < 3; ++queue) {
    if (m_hDriverEvents[queue]) {
      queueOf[count] = queue;
      waits[count++] = m_hDriverEvents[queue];
    }
  }
  queueOf[count] = 3;
  waits[count++] = m_hStopEvent;
  // Indexed by queue number, so the order must match the event names in ConnectDriver.
  void (CProcessRegMonitorObject::*const drains[3])() = {&CProcessRegMonitorObject::DrainProcessQueue,
                                                         &CProcessRegMonitorObject::DrainImageQueue,
                                                         &CProcessRegMonitorObject::DrainRegistryQueue};
  // The state is tested after the drains, so a wake by the stop event still reads the queues that
  // have no event once more.
  do {
    DWORD woken = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (woken == WAIT_FAILED) return;
    // The driver's event is set exactly while its queue holds records, and a device read costs
    // several times what asking an event does: a queue known to be empty is not read. The
    // wait names only the first signalled handle: the queues before it were empty then, the
    // ones after it are asked.
    int first = woken - WAIT_OBJECT_0 < count ? queueOf[woken - WAIT_OBJECT_0] : 3;
    // Without an image event, for example, the wait holds process, registry and stop, and queueOf
    // is 0, 2, 3. Wait index 1 gives first = 2: queue 0 is passed over, queue 1 is read because it
    // has no event to ask, and queue 2 is read.
    for (int queue = 0; queue < 3; ++queue) {
      HANDLE event = m_hDriverEvents[queue];
      if (event && queue < first) continue;
      // A zero timeout asks without blocking. Serving later queues in the same pass keeps a busy
      // process queue, which wins the wait, from starving them.
      if (event && queue > first && WaitForSingleObject(event, 0) != WAIT_OBJECT_0) continue;
      (this->*drains[queue])();
    }
  } while (m_nState == 2);
}

// The subscribers of one drain, taken once for all its records.
class CProcessRegMonitorObject::CAnnounceList {
 public:
  // Fills m_announceTo for the length of one drain, so Announce need not fetch the sinks per
  // record.
  explicit CAnnounceList(CProcessRegMonitorObject* pModule) : m_pModule(pModule) {
    m_pModule->m_announceTo = m_pModule->m_cpProcessRegEvent.Sinks();
  }
  // Releases the sink references when the drain returns, by whichever path.
  ~CAnnounceList() { m_pModule->m_announceTo.clear(); }
  // A copy's destructor would empty the list while the original is still in use.
  CAnnounceList(const CAnnounceList&) = delete;
  CAnnounceList& operator=(const CAnnounceList&) = delete;

 private:
  CProcessRegMonitorObject* m_pModule;
};

// One record object is refilled for all events of the drain, so a receiver that wants to keep
// values must copy them before it returns.
void CProcessRegMonitorObject::DrainProcessQueue() {
  CComPtr<CComObject<CProcessActivityRecord>> record;
  // Attach takes over the reference from CreateInstance. Creating the record before the read means
  // a failure here leaves the queue unread.
  record.Attach(CProcessActivityRecord::CreateInstance());
  if (!record) return;
  size_t bytes = ReadQueue(IOCTL_PMDRIVER_READ_PROCESS);
  if (bytes < kPmMinProcessDrain) return;
  CAnnounceList announce(this);
  WalkProcessDrain(m_pEventBuffer, bytes, [&](const uint8_t* p) {
    uint32_t op = m_decoder.DecodeProcess(p, record);
    Count(op);
    Announce(record);
    if (op == kOpProcessCreate || op == kOpProcessExit) Detect(record);  // threads are not checked
    Append(m_pProcLog, record);
    return KeepWalking();
  });
}

// Works like DrainProcessQueue and writes to the same log, but passes its records to Detect
// without testing the operation.
void CProcessRegMonitorObject::DrainImageQueue() {
  CComPtr<CComObject<CProcessActivityRecord>> record;
  record.Attach(CProcessActivityRecord::CreateInstance());
  if (!record) return;
  size_t bytes = ReadQueue(IOCTL_PMDRIVER_READ_IMAGE);
  if (bytes < kPmMinImageDrain) return;
  CAnnounceList announce(this);
  WalkImageDrain(m_pEventBuffer, bytes, [&](const uint8_t* p) {
    uint32_t op = m_decoder.DecodeImage(p, record);
    Announce(record);
    Detect(record);
    Count(op);
    Append(m_pProcLog, record);
    return KeepWalking();
  });
}

void CProcessRegMonitorObject::DrainRegistryQueue() {
  CComPtr<CComObject<CRegistryActivityRecord>> record;
  record.Attach(CRegistryActivityRecord::CreateInstance());
  if (!record) return;
  size_t bytes = ReadQueue(IOCTL_PMDRIVER_READ_REGISTRY);
  if (bytes < kPmMinRegistryDrain) return;
  CAnnounceList announce(this);
  WalkRegistryDrain(m_pEventBuffer, bytes, [&](const uint8_t* p) {
    // A record that DecodeRegistry turns down is not counted, announced, checked or logged, yet
    // the walk can continue past it. The result is a yes or no here, so the operation is taken
    // from the record.
    if (m_decoder.DecodeRegistry(p, record)) {
      Count(record->m_nOperation);
      Announce(record);
      Detect(record);
      Append(m_pRegLog, record);
    }
    return KeepWalking();
  });
}

// The upper limit keeps larger codes from being used as an index; a null slot means no counter was
// created for that operation.
void CProcessRegMonitorObject::Count(uint32_t nOperation) {
  if (nOperation <= kOpKeyHandleClose && m_counters[nOperation]) IncrementCounter(m_counters[nOperation]);
}

// Runs on the worker thread and waits for each Invoke to return, so a slow sink holds up the whole
// drain.
void CProcessRegMonitorObject::Announce(CLogRecorderBase* pRecord) {
  for (CComPtr<IUnknown>& sink : m_announceTo) {
    // Arguments last to first: the process id, then the operation.
    VARIANTARG args[2];
    args[0].vt = VT_I4;
    args[0].lVal = long(pRecord->m_nPID);
    args[1].vt = VT_I4;
    args[1].lVal = long(pRecord->m_nOperation);
    // Two positional arguments and no named ones. VT_I4 owns no memory, so nothing needs clearing
    // afterwards.
    DISPPARAMS params = {args, nullptr, 2, 0};
    // A dispinterface sink is an IDispatch; what one sink answers does not concern the others.
    reinterpret_cast<IDispatch*>(sink.Get())
        ->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
}

// m_nSample has no meaning until OnRegisteSample sets m_bSample, hence the second test.
void CProcessRegMonitorObject::Detect(CLogRecorderBase* pRecord) {
  if (m_pDetectionAnalyzer && m_bSample) m_pDetectionAnalyzer->Detect(m_nSample, pRecord);
}

// A single m_buffer serves both logs, which works because the drains that call this run one after
// another on the worker.
void CProcessRegMonitorObject::Append(IQznLogObject* pLog, CLogRecorderBase* pRecord) {
  if (!pLog) return;
  m_buffer.SetSize(0);
  // A record that could not be written whole is not appended.
  if (pRecord->Serialize(&m_buffer)) pLog->AppendLog(m_buffer.Data(), long(m_buffer.Size()));
}

// Describes the columns to a new log from the field table of a prototype record, whose own
// contents are not used. The field count is given first, then the fields one by one under their
// own nIndex.
void CProcessRegMonitorObject::DeclareLog(IQznLogObject* pLog, const CLogRecorderBase& prototype, uint32_t nFields) {
  pLog->put_LogInfo(static_cast<IQznLogInfo*>(this));
  pLog->put_FieldsCount(long(nFields));
  const QZN_LOG_FIELD* table = nullptr;
  uint32_t rows = prototype.GetFieldTable(&table);
  for (uint32_t i = 0; i < rows; ++i) {
    CComBSTR name(table[i].pszName), display(table[i].pszDescription);
    pLog->SetField(long(table[i].nIndex), name, display, long(table[i].nType), table[i].nWidth, table[i].nFlag,
                   long(table[i].nAlign), long(table[i].nSpecialType));
  }
}

// The base class goes first, because m_pLogModule is used right after it. The two logs are
// independent: failing to create one does not keep the other from being created and declared.
STDMETHODIMP CProcessRegMonitorObject::SinkLogModule(IDispatch* piLogModule) {
  HRESULT hr = CQznModuleEventImplT<CProcessRegMonitorObject>::SinkLogModule(piLogModule);
  if (FAILED(hr)) return hr;
  CComPtr<IQznLogObject> procLog;
  CComBSTR procName(L"Process && Thread Activity");
  // The settings count units of 1024 bytes, so a value of 10 asks for 10240 bytes.
  hr = m_pLogModule->CreateLogObject(procName, long(m_nProcLogBufSize) * 1024, Kordo_LT_PROCESS, 1, 256, &procLog);
  if (SUCCEEDED(hr) && procLog) {
    m_pProcLog = procLog;
    CComPtr<CComObject<CProcessActivityRecord>> prototype;
    prototype.Attach(CProcessActivityRecord::CreateInstance());
    if (prototype) DeclareLog(procLog, *prototype, CProcessActivityRecord::kFieldCount);
  }
  CComPtr<IQznLogObject> regLog;
  CComBSTR regName(L"Registry Activity");
  hr = m_pLogModule->CreateLogObject(regName, long(m_nRegLogBufSize) * 1024, Kordo_LT_REGISTRY, 1, 256, &regLog);
  if (SUCCEEDED(hr) && regLog) {
    m_pRegLog = regLog;
    CComPtr<CComObject<CRegistryActivityRecord>> prototype;
    prototype.Attach(CRegistryActivityRecord::CreateInstance());
    if (prototype) DeclareLog(regLog, *prototype, CRegistryActivityRecord::kFieldCount);
  }
  // Gives the logs just created their enable flags.
  UpdatePropertySetting();
  return hr;
}

// Passes the stored sizes and enable flags to whichever logs exist, under the object lock. It runs
// both after the logs are created and after settings are loaded, so these two may happen in either
// order.
STDMETHODIMP CProcessRegMonitorObject::UpdatePropertySetting() {
  ObjectLock lock(this);
  if (m_pProcLog) {
    m_pProcLog->put_BufferSize(long(m_nProcLogBufSize) * 1024);
    m_pProcLog->put_Enable(m_nProcLogEnable);
  }
  if (m_pRegLog) {
    m_pRegLog->put_BufferSize(long(m_nRegLogBufSize) * 1024);
    m_pRegLog->put_Enable(m_nRegLogEnable);
  }
  return S_OK;
}

STDMETHODIMP CProcessRegMonitorObject::SaveSettings(IUnknown* pParantStg) {
  // A value is identified by its position, so this order has to stay the same as in LoadSettings.
  const int32_t* values[] = {&m_nProcLogEnable, &m_nProcLogBufSize, &m_nRegLogEnable, &m_nRegLogBufSize};
  return SaveSettingsValues(pParantStg, CLSID_ProcessRegMonitorObject, values, 4);
}

STDMETHODIMP CProcessRegMonitorObject::LoadSettings(IUnknown* pParantStg) {
  int32_t* values[] = {&m_nProcLogEnable, &m_nProcLogBufSize, &m_nRegLogEnable, &m_nRegLogBufSize};
  HRESULT hr = LoadSettingsValues(pParantStg, CLSID_ProcessRegMonitorObject, values, 4);
  // Runs even after a failed load, so the logs agree with the members; the caller still gets the
  // result of the load.
  UpdatePropertySetting();
  return hr;
}

// Ids other than the two log sizes pass unchecked. A null or non-numeric value converts to 0 and
// so falls below the minimum of 10.
bool CProcessRegMonitorObject::VerifyProperty(const std::wstring& id, const wchar_t* pszValue, std::wstring* pMessage) {
  if (id != L"processlogbuffersize" && id != L"registrylogbuffersize") return true;
  MEMORYSTATUSEX memory = {};
  // GlobalMemoryStatusEx fails unless the structure size is filled in beforehand.
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  // A tenth of physical memory in units of 1024 bytes: 8 GiB gives 8589934592 / 10240 = 838860.
  long long maximum = (long long)(memory.ullTotalPhys / 10240);
  long long value = _wtoi64(pszValue ? pszValue : L"");
  if (value >= 10 && value <= maximum) return true;
  if (pMessage) *pMessage = CrtFormatStringW(L"Invalid log buffer size (valid range: 10 -% d).", int(maximum));
  return false;
}

// Creates counters just for application type 2 with a statistics object at hand. Otherwise it
// still returns S_OK, and Count and Clear pass over the null slots.
STDMETHODIMP CProcessRegMonitorObject::InitStatInfo() {
  if (m_nApplicationType != 2 || !m_pStatObject) return S_OK;
  CComPtr<IQznStatistics> stats = CreateStatistics(L"tarvik", L"");
  if (!stats) return S_OK;
  const struct {
    const wchar_t* pszGroup;
    size_t nFirst, nEnd;
  } groups[] = {{L"tarvik.process", 0, kProcessCounters}, {L"tarvik.registry", kProcessCounters, kCounterCount}};
  for (const auto& g : groups) {
    CComPtr<IQznStatCounter> group = RegisterCounterGroup(stats, g.pszGroup, L"");
    // A group that cannot be created costs its own counters, not those of the other group.
    if (!group) continue;
    for (size_t i = g.nFirst; i < g.nEnd; ++i) {
      // The caption goes by row and the slot by operation: row 5 takes IDS_COUNTER_FIRST + 5 but
      // is stored under kOpCreateKey.
      std::wstring caption = LoadModuleString(UINT(IDS_COUNTER_FIRST + i));
      m_counters[kCounters[i].nOperation] = CreateCounter(group, kCounters[i].pszId, caption.c_str());
    }
  }
  return S_OK;
}

// Registers one detection sample and attaches the policies to it. A result of -1 means there is no
// sample: no policy is added, and S_OK is still returned.
STDMETHODIMP CProcessRegMonitorObject::OnRegisteSample() {
  long sample = RegisterDetectionSample(L"Process & Registry Sample");
  if (sample == -1) return S_OK;
  m_nSample = sample;
  m_bSample = true;
  // The policy table points to these strings, so they must live until its loop has finished.
  const std::wstring autostart = LoadModuleString(IDS_POLICY_AUTOSTART);
  const std::wstring plugin = LoadModuleString(IDS_POLICY_PLUGIN);
  const std::wstring service = LoadModuleString(IDS_POLICY_SERVICE);
  const std::wstring association = LoadModuleString(IDS_POLICY_ASSOCIATION);
  const std::wstring registryTools = LoadModuleString(IDS_POLICY_REGISTRY_TOOLS);
  const std::wstring homepage = LoadModuleString(IDS_POLICY_HOMEPAGE);
  const std::wstring defaultProgram = LoadModuleString(IDS_POLICY_DEFAULT_PROGRAM);
  // Operation options of each policy; 0 ends the list.
  const struct {
    // Rows may share an id; BuildDetectionDescription picks its wording by it.
    long nId;
    // A separator written as four backslashes here reaches the policy as two.
    const wchar_t* pszPattern;
    const std::wstring* pDescription;
    long nSeverity;
    // Unlisted places are zero-initialised, so an empty list adds no operation option; a row can
    // hold two operations at most.
    long nOperations[2];
  } policies[] = {
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\run", &autostart, 8, {kOpCreateKey, kOpSetValueKey}},
      {9, L"software\\\\microsoft\\\\windowsnt\\\\currentversion\\\\windows\\\\load", &autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windowsnt\\\\currentversion\\\\winlogon\\\\userinit", &autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\policies\\\\explorer\\\\run", &autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runservicesonce", &autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runonce", &autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runonceex", &autostart, 8, {}},
      {10, L"Documents and Settings\\\\*\\\\Start Menu\\\\Programs\\\\Startup", &autostart, 8, {}},
      {12, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\shelliconoverlayidentifiers", &plugin, 4,
       {kOpCreateKey}},
      {13, L"system\\\\controlset*\\\\services", &service, 4, {kOpCreateKey}},
      {14, L"\\\\exefile\\\\shell\\\\open\\\\command", &association, 4, {}},
      {15, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\policies\\\\system\\\\disableregistrytoo",
       &registryTools, 8, {}},
      {16, L"software\\\\microsoft\\\\internet explorer\\\\main\\\\start page", &homepage, 4, {kOpSetValueKey}},
      {17, L"\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\fileexts\\\\*\\\\application",
       &defaultProgram, 4, {kOpSetValueKey}},
      {17, L"\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\fileexts\\\\*\\\\progid",
       &defaultProgram, 4, {}},
  };
  bool first = true;
  for (const auto& p : policies) {
    CComPtr<IPolicyObject> policy =
        AddDetectionPolicy(sample, p.nId, p.pszPattern, p.pDescription->c_str(), p.nSeverity, 0);
    for (long op : p.nOperations) {
      if (op) AddPolicyOperationOption(policy, Kordo_ROT_COMPLEX_METHOD, Kordo_OO_EQ, op);
    }
    // The first row is the one with two operation options, and OR lets either satisfy the policy.
    // The flag goes by position, so that row must stay first.
    if (first && policy) policy->put_Relation(Kordo_OR_OR);
    first = false;
  }
  return S_OK;
}

void CProcessRegMonitorObject::BuildDetectionDescription(long nPolicyID, IQznMiscEventRecordObject* pRecord,
                                                         std::wstring* pText) {
  // Cleared up front, so a policy without a case gives an empty text instead of the caller's
  // previous one.
  pText->clear();
  switch (nPolicyID) {
    case 12:
      *pText = CrtFormatStringW(L"Creating a plug-in %s to start automatically.",
                                LastComponent(TextOf(&IQznMiscEventRecordObject::get_Path, pRecord)).c_str());
      break;
    case 13:
      *pText = CrtFormatStringW(L"Register a windows service %s",
                                LastComponent(TextOf(&IQznMiscEventRecordObject::get_Path, pRecord)).c_str());
      break;
    case 16:
      *pText = CrtFormatStringW(L"The browser's homepage has been changed to %s",
                                TextOf(&IQznMiscEventRecordObject::get_Summary, pRecord).c_str());
      break;
    case 17: {
      // The extension: from the first '.' up to the last '\'; empty when no '.' comes before it.
      std::wstring path = TextOf(&IQznMiscEventRecordObject::get_Path, pRecord);
      // For "\fileexts\.txt\progid" dot is 10 and slash 14, so the 4 units ".txt" are taken.
      size_t dot = path.find(L'.'), slash = path.rfind(L'\\');
      std::wstring extension;
      if (dot != std::wstring::npos && slash != std::wstring::npos && dot < slash) {
        extension = path.substr(dot, slash - dot);
      }
      *pText = CrtFormatStringW(L"Changed default program for %s files to %s.", extension.c_str(),
                                TextOf(&IQznMiscEventRecordObject::get_Summary, pRecord).c_str());
      break;
    }
    default:
      break;  // 9 (autostart keys), 10, 11, 14, 15: no description
  }
}

STDMETHODIMP CProcessRegMonitorObject::get_ProcLogBufSize(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = ULONG(m_nProcLogBufSize);
  return S_OK;
}

// An unchanged value is not passed on to the log. Without a log the number is just stored, and
// SinkLogModule uses it when it creates one.
STDMETHODIMP CProcessRegMonitorObject::put_ProcLogBufSize(ULONG newVal) {
  if (int32_t(newVal) != m_nProcLogBufSize) {
    m_nProcLogBufSize = int32_t(newVal);
    if (m_pProcLog) m_pProcLog->put_BufferSize(long(newVal) * 1024);
  }
  return S_OK;
}

STDMETHODIMP CProcessRegMonitorObject::get_RegLogBufSize(ULONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = ULONG(m_nRegLogBufSize);
  return S_OK;
}

STDMETHODIMP CProcessRegMonitorObject::put_RegLogBufSize(ULONG newVal) {
  if (int32_t(newVal) != m_nRegLogBufSize) {
    m_nRegLogBufSize = int32_t(newVal);
    if (m_pRegLog) m_pRegLog->put_BufferSize(long(newVal) * 1024);
  }
  return S_OK;
}

// Hands out a counted reference that the caller must release. The result is nulled first, so it is
// defined even when E_FAIL reports that there is no log.
STDMETHODIMP CProcessRegMonitorObject::GetProcessLogObjects(IDispatch** ppILogObject) {
  if (!ppILogObject) return E_POINTER;
  *ppILogObject = nullptr;
  if (!m_pProcLog) return E_FAIL;
  *ppILogObject = m_pProcLog;
  m_pProcLog->AddRef();
  return S_OK;
}

STDMETHODIMP CProcessRegMonitorObject::GetRegistryLogObjects(IDispatch** ppILogObject) {
  if (!ppILogObject) return E_POINTER;
  *ppILogObject = nullptr;
  if (!m_pRegLog) return E_FAIL;
  *ppILogObject = m_pRegLog;
  m_pRegLog->AddRef();
  return S_OK;
}

// The filter methods from here on keep nothing in the object and do not look at m_nState. They
// forward to the driver and return S_FALSE when there is no device or the request fails.
STDMETHODIMP CProcessRegMonitorObject::AppendProcFilter(ULONG nPID, ULONG nMask) {
  return SendControl(IOCTL_PMDRIVER_APPEND_PROC_FILTER, nPID, nMask);
}
STDMETHODIMP CProcessRegMonitorObject::RemvoeProcFilter(ULONG nPID) {
  return SendControl(IOCTL_PMDRIVER_REMOVE_PROC_FILTER, nPID, 0);
}
STDMETHODIMP CProcessRegMonitorObject::ResetProcFilter() { return SendControl(IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0); }
// bEnable is passed on as it is, not reduced to 0 or 1: -1 arrives as 0xFFFFFFFF.
STDMETHODIMP CProcessRegMonitorObject::EnableProcRWCtrl(long bEnable) {
  return SendControl(IOCTL_PMDRIVER_ENABLE_PROC_RWCTRL, uint32_t(bEnable), 0);
}
STDMETHODIMP CProcessRegMonitorObject::EnableProcFilter(long bEnable) {
  return SendControl(IOCTL_PMDRIVER_ENABLE_PROC_FILTER, uint32_t(bEnable), 0);
}
// Registry requests have control codes of their own, so process filters are not addressed by them.
STDMETHODIMP CProcessRegMonitorObject::AppendRegFilter(ULONG nPID, ULONG nMask) {
  return SendControl(IOCTL_PMDRIVER_APPEND_REG_FILTER, nPID, nMask);
}
STDMETHODIMP CProcessRegMonitorObject::RemvoeRegFilter(ULONG nPID) {
  return SendControl(IOCTL_PMDRIVER_REMOVE_REG_FILTER, nPID, 0);
}
STDMETHODIMP CProcessRegMonitorObject::ResetRegFilter() { return SendControl(IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0); }
STDMETHODIMP CProcessRegMonitorObject::EnableRegRWCtrl(long bEnable) {
  return SendControl(IOCTL_PMDRIVER_ENABLE_REG_RWCTRL, uint32_t(bEnable), 0);
}
STDMETHODIMP CProcessRegMonitorObject::EnableRegFilter(long bEnable) {
  return SendControl(IOCTL_PMDRIVER_ENABLE_REG_FILTER, uint32_t(bEnable), 0);
}
