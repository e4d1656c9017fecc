#include "graph_manager.h"

#include <cwchar>

#include "byte_stream.h"

namespace {

// A null BSTR counts as empty text. The length comes from the BSTR itself, so embedded zero
// characters are kept.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The engine's own streams in a project or settings storage.
const wchar_t kLogsStream[] = L"Engine Logs";
const wchar_t kStatisticsStream[] = L"Engine Statistics";
const wchar_t kHostNamesStream[] = L"Engine Host Names";
const wchar_t kSettingsStream[] = L"Engine Settings";
// First value in the settings stream. LoadSettings refuses any other number, so a changed layout
// needs a new one here.
constexpr uint32_t kSettingsVersion = 1;
// A stream larger than any log budget the program can choose, with room to spare, is damage.
constexpr ULONGLONG kMaxStreamBytes = 512ull * 1024 * 1024;

// Events for OnManagerNotify. The argument after the event carries an interface pointer as an
// integer, with no reference added: the departing module for a removal, this manager for a join.
constexpr LONG kNotifyRemoveModule = 2;
constexpr LONG kNotifyJoinGraph = 4;

// Replaces a stream of the same name and writes in pieces of at most 1 MiB: 2.5 MiB goes out as
// 1,048,576, 1,048,576 and 524,288 bytes. Empty input leaves an empty stream. A failure midway
// leaves the partly written stream in place, and nothing is committed here, so a transacted
// storage still needs the caller's Commit.
HRESULT WriteStream(IStorage* storage, const wchar_t* name, const std::vector<uint8_t>& bytes) {
  IStream* stream = nullptr;
  HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     0, &stream);
  if (FAILED(hr)) return hr;
  size_t at = 0;
  while (SUCCEEDED(hr) && at < bytes.size()) {
    ULONG chunk = ULONG(bytes.size() - at > (1u << 20) ? (1u << 20) : bytes.size() - at);
    ULONG written = 0;
    hr = stream->Write(bytes.data() + at, chunk, &written);
    // A short write that reports success is turned into a failure. Without this, a stream that
    // accepts 0 bytes would keep the loop going for ever.
    if (SUCCEEDED(hr) && written != chunk) hr = STG_E_MEDIUMFULL;
    at += written;
  }
  stream->Release();
  return hr;
}

// Fails with OpenStream's own code when the stream is absent. *bytes keeps its old content until
// the size has been accepted, so callers must not use it after a failure.
HRESULT ReadStream(IStorage* storage, const wchar_t* name, std::vector<uint8_t>* bytes) {
  IStream* stream = nullptr;
  HRESULT hr = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(hr)) return hr;
  STATSTG stat = {};
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  // Checked before the resize, so that a damaged size cannot ask for a huge allocation. The limit
  // of 536,870,912 bytes also keeps the later cast to ULONG exact.
  if (SUCCEEDED(hr) && stat.cbSize.QuadPart > kMaxStreamBytes) hr = STG_E_DOCFILECORRUPT;
  if (SUCCEEDED(hr)) {
    bytes->resize(size_t(stat.cbSize.QuadPart));
    ULONG read = 0;
    hr = bytes->empty() ? S_OK : stream->Read(bytes->data(), ULONG(bytes->size()), &read);
    // Read may succeed with fewer bytes than requested; the buffer is cut to what arrived, so no
    // zero padding is parsed as data.
    if (SUCCEEDED(hr)) bytes->resize(read);
  }
  stream->Release();
  return hr;
}

// Null for a null object or an interface it does not have. A non-null result carries a reference
// that the caller must release.
template <class I>
I* Query(IUnknown* object, REFIID iid) {
  I* found = nullptr;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&found));
  return found;
}

std::wstring ClassText(REFCLSID clsid) {
  // The text form of a GUID, braces included, is 38 characters; with the terminator it takes 39 of
  // the 40.
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

}  // namespace

CGraphManager::CGraphManager() : core_(std::make_shared<EngineCore>()) {
  InitializeCriticalSection(&lock_);
  packets_ = new CPacketsProvider(core_);
  ip_ = new CIPModule(core_);
  tcp_ = new CTCPModule();
  logModule_ = new CLogModule(core_);
  stats_ = new CStatObject(core_);
  dns_ = new CDnsAnalyzer(core_);
  detection_ = new CDetectionAnalyzer(core_);
  ReadEngineFaults(core_->faults, partFaults_);
  feedPipe_ = FeedPipe::StartIfAsked(static_cast<IQznEngineFeed*>(this));
}

CGraphManager::~CGraphManager() {
  feedPipe_.reset();  // its requests reach the parts below
  CloseDown();
  detection_->Release();
  dns_->Release();
  stats_->Release();
  logModule_->Release();
  tcp_->Release();
  ip_->Release();
  packets_->Release();
  DeleteCriticalSection(&lock_);
}

// The references are added while the lock is held; otherwise CloseDown on another thread could
// release a module between the copy and its AddRef. Callers must release each entry.
std::vector<IQznBaseModule*> CGraphManager::Modules() const {
  EnterCriticalSection(&lock_);
  std::vector<IQznBaseModule*> copy = modules_;
  for (auto* m : copy) m->AddRef();
  LeaveCriticalSection(&lock_);
  return copy;
}

// AddModule passes the type on when a module joins, so modules already hosted do not learn of a
// later change.
STDMETHODIMP CGraphManager::SetApplicationType(LONG nType) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.SetApplicationType");
  EnterCriticalSection(&lock_);
  applicationType_ = nType;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

// May be repeated: the first call gives S_OK, later ones S_FALSE. AddModule and Run do not depend
// on it.
STDMETHODIMP CGraphManager::Initialize() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.Initialize");
  EnterCriticalSection(&lock_);
  bool again = initialized_;
  initialized_ = true;
  LeaveCriticalSection(&lock_);
  return again ? S_FALSE : S_OK;
}

// Lists the module first and connects it afterwards, outside the lock. The optional interfaces are
// asked for one by one, and a module that lacks one is still accepted.
STDMETHODIMP CGraphManager::AddModule(IDispatch* pModule) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.AddModule");
  if (!pModule) return E_POINTER;
  IQznBaseModule* base = Query<IQznBaseModule>(pModule, IID_IQznBaseModule);
  if (!base) return E_NOINTERFACE;
  // The closed flag, application type and settings are read in the same locked step that lists the
  // module. CloseDown sets the flag under this lock, so a module is either in the list it will
  // empty or refused. The extra reference on the settings keeps them alive if LoadSettings swaps
  // them out meanwhile.
  EnterCriticalSection(&lock_);
  bool closed = shutDown_;
  LONG applicationType = applicationType_;
  IStorage* settings = settings_;
  if (settings) settings->AddRef();
  if (!closed) {
    // The list gets a reference of its own; the one from Query is released when this method ends.
    base->AddRef();
    modules_.push_back(base);
  }
  LeaveCriticalSection(&lock_);
  if (closed) {
    base->Release();
    return E_UNEXPECTED;
  }

  // The module builds its counters only for application type 2, so it learns the type first.
  base->put_ApplicationType(applicationType);
  base->OnManagerNotify(kNotifyJoinGraph,
                        LONGLONG(ULONG_PTR(static_cast<IQznGraphManager*>(this))), 0);
  // Results of the module's own set-up steps are its business: a module whose log could not be
  // made is still hosted, it only logs nothing.
  if (auto* logInfo = Query<IQznLogInfo>(base, IID_IQznLogInfo)) {
    logInfo->SinkLogModule(static_cast<IQznLogModule*>(logModule_));
    logInfo->Release();
  }
  IQznStatInfo* statInfo = Query<IQznStatInfo>(base, IID_IQznStatInfo);
  if (statInfo) statInfo->SinkStatObject(static_cast<IQznStatObject*>(stats_));
  if (auto* sink = Query<IQznSimpleDetectionAnalyzerSink>(base, IID_IQznSimpleDetectionAnalyzerSink)) {
    sink->Sink(static_cast<IQznSimpleDetectionAnalyzer*>(detection_));
    sink->OnRegisteSample();
    sink->Release();
  }
  // The counters come last, once the application type, the statistics object and the detection
  // part have been handed over.
  if (statInfo) {
    statInfo->InitStatInfo();
    statInfo->Release();
  }
  // Present if an earlier LoadSettings made a copy. This gives a late module the settings its
  // peers have already received, and the result does not affect the return value.
  if (settings) {
    if (auto* setting = Query<IQznModulePropertySetting>(base, IID_IQznModulePropertySetting)) {
      setting->LoadSettings(settings);
      setting->Release();
    }
    settings->Release();
  }
  base->Release();
  return S_OK;
}

STDMETHODIMP CGraphManager::FindModule(BSTR bstrCLSID, IDispatch** ppModule) {
  if (!ppModule) return E_POINTER;
  *ppModule = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.FindModule");
  std::wstring wanted = FromBstr(bstrCLSID);
  struct Part {
    const CLSID* clsid;
    IDispatch* object;
  };
  const Part parts[] = {
      {&CLSID_QznPacketsProvider, static_cast<IQznPacketsProvider*>(packets_)},
      {&CLSID_QznIPModule, static_cast<IQznIPModule*>(ip_)},
      {&CLSID_QznTCPModule, static_cast<IQznTCPModule*>(tcp_)},
      {&CLSID_QznLogModule, static_cast<IQznLogModule*>(logModule_)},
      {&CLSID_QznStatObject, static_cast<IQznStatObject*>(stats_)},
      {&CLSID_QznDNSAnalyzer, static_cast<IQznDNSAnalyzer*>(dns_)},
  };
  for (const Part& part : parts) {
    if (_wcsicmp(ClassText(*part.clsid).c_str(), wanted.c_str()) == 0) {
      switch (partFaults_.For(*part.clsid)) {
        case PartFaults::kAbsent: return S_OK;
        case PartFaults::kRefuse: return HandOutRefusingPart(ppModule);
        case PartFaults::kNone: break;
      }
      return HandOut(part.object, ppModule);
    }
  }
  return S_OK;  // an absent part is no failure
}

STDMETHODIMP CGraphManager::CompleteSetup() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.CompleteSetup");
  return S_OK;
}

STDMETHODIMP CGraphManager::SetGraphOption(LONG nOption) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.SetGraphOption");
  EnterCriticalSection(&lock_);
  graphOption_ = nOption;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP CGraphManager::Run() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.Run");
  core_->journal.Add(L"Run");
  EnterCriticalSection(&lock_);
  bool closed = shutDown_;
  if (!closed) running_ = true;
  LeaveCriticalSection(&lock_);
  if (closed) return E_UNEXPECTED;
  packets_->Run();
  // A module without its driver answers S_FALSE and captures nothing; the others still run.
  for (IQznBaseModule* module : Modules()) {
    if (auto* control = Query<IQznModuleControl>(module, IID_IQznModuleControl)) {
      control->Run();
      control->Release();
    }
    module->Release();
  }
  return S_OK;
}

STDMETHODIMP CGraphManager::Stop() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.Stop");
  core_->journal.Add(L"Stop");
  StopAll();
  return S_OK;
}

// Kept apart from Stop so that CloseDown can stop everything even while a test makes Stop fail.
void CGraphManager::StopAll() {
  EnterCriticalSection(&lock_);
  running_ = false;
  LeaveCriticalSection(&lock_);
  packets_->Stop();
  for (IQznBaseModule* module : Modules()) {
    if (auto* control = Query<IQznModuleControl>(module, IID_IQznModuleControl)) {
      control->Stop();
      control->Release();
    }
    module->Release();
  }
}

STDMETHODIMP CGraphManager::ClearData() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.ClearData");
  core_->journal.Add(L"ClearData");
  core_->logs.ClearAll();
  core_->stats.ZeroAll();
  for (IQznBaseModule* module : Modules()) {
    module->Clear();
    module->Release();
  }
  return S_OK;
}

STDMETHODIMP CGraphManager::Shutdown() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.Shutdown");
  return CloseDown();
}

// Without a fault point of its own, so the destructor can clean up even while Shutdown is set to
// fail. The flag is tested and set in one locked step: of two simultaneous callers one does the
// work and the other gets S_FALSE.
HRESULT CGraphManager::CloseDown() {
  EnterCriticalSection(&lock_);
  bool already = shutDown_;
  bool running = running_;
  shutDown_ = true;
  LeaveCriticalSection(&lock_);
  if (already) return S_FALSE;
  // Must precede the swap below, because StopAll takes its modules from modules_ and would find
  // none afterwards.
  if (running) StopAll();

  std::vector<IQznBaseModule*> modules;
  IStorage* settings = nullptr;
  EnterCriticalSection(&lock_);
  // Moves the list's references into the local vector, so that notifying and releasing can happen
  // without the lock.
  modules.swap(modules_);
  settings = settings_;
  settings_ = nullptr;
  LeaveCriticalSection(&lock_);
  // Every module hears of every module's removal, so that none keeps a link to a peer.
  for (IQznBaseModule* removed : modules) {
    // A module hears of its own removal too: two modules make 2 x 2 = 4 calls.
    for (IQznBaseModule* module : modules) {
      module->OnManagerNotify(kNotifyRemoveModule, LONGLONG(ULONG_PTR(removed)), 0);
    }
  }
  // Drop what holds the modules, so that releasing them releases their drivers.
  detection_->ReleaseSinks();
  ip_->DropSubscribers();
  // Released only after all notifications, so that each pointer passed above still named a live
  // module.
  for (IQznBaseModule* module : modules) module->Release();
  if (settings) settings->Release();
  return S_OK;
}

// A second Begin before End gets E_UNEXPECTED and leaves the first save open. SaveProjectData
// itself does not look at the flag.
STDMETHODIMP CGraphManager::BeginSaveProject() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.BeginSaveProject");
  EnterCriticalSection(&lock_);
  bool busy = saving_;
  saving_ = true;
  LeaveCriticalSection(&lock_);
  return busy ? E_UNEXPECTED : S_OK;
}

STDMETHODIMP CGraphManager::EndSaveProject() {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.EndSaveProject");
  EnterCriticalSection(&lock_);
  bool was = saving_;
  saving_ = false;
  LeaveCriticalSection(&lock_);
  return was ? S_OK : S_FALSE;
}

// All three parts are built in memory before the first write. Writing stops at the first failure,
// so the storage can then hold new streams beside old or absent ones.
STDMETHODIMP CGraphManager::SaveProjectData(IStorage* pStorage) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.SaveProjectData");
  if (!pStorage) return E_POINTER;
  ByteWriter logs, stats, names;
  core_->logs.Save(logs);
  core_->stats.Save(stats);
  core_->dns.Save(names);
  HRESULT hr = WriteStream(pStorage, kLogsStream, logs.Bytes());
  if (SUCCEEDED(hr)) hr = WriteStream(pStorage, kStatisticsStream, stats.Bytes());
  if (SUCCEEDED(hr)) hr = WriteStream(pStorage, kHostNamesStream, names.Bytes());
  return hr;
}

// Tries all three streams whatever happens to the others and returns the first failure. With the
// logs missing, good statistics and damaged names, the statistics are loaded and the result is the
// code for the missing logs.
STDMETHODIMP CGraphManager::LoadProjectData(IStorage* pStorage) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.LoadProjectData");
  if (!pStorage) return E_POINTER;
  HRESULT result = S_OK;
  std::vector<uint8_t> bytes;
  HRESULT hr = ReadStream(pStorage, kLogsStream, &bytes);
  if (SUCCEEDED(hr)) {
    ByteReader in(bytes.data(), bytes.size());
    if (!core_->logs.Load(in)) hr = STG_E_DOCFILECORRUPT;
  }
  if (FAILED(hr)) result = hr;
  hr = ReadStream(pStorage, kStatisticsStream, &bytes);
  if (SUCCEEDED(hr)) {
    ByteReader in(bytes.data(), bytes.size());
    if (!core_->stats.Load(in)) hr = STG_E_DOCFILECORRUPT;
  }
  if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  hr = ReadStream(pStorage, kHostNamesStream, &bytes);
  if (SUCCEEDED(hr)) {
    ByteReader in(bytes.data(), bytes.size());
    if (!core_->dns.Load(in)) hr = STG_E_DOCFILECORRUPT;
  }
  if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  return result;
}

// Settings: each module's own sub-storage, then the engine's stream (version, graph option).
STDMETHODIMP CGraphManager::SaveSettings(IStorage* pStorage) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.SaveSettings");
  if (!pStorage) return E_POINTER;
  for (IQznBaseModule* module : Modules()) {
    if (auto* setting = Query<IQznModulePropertySetting>(module, IID_IQznModulePropertySetting)) {
      // A module's failure to save is not reported; the result of this method is that of the
      // engine's own stream.
      setting->SaveSettings(pStorage);
      setting->Release();
    }
    module->Release();
  }
  ByteWriter out;
  out.U32(kSettingsVersion);
  EnterCriticalSection(&lock_);
  // Stored as raw bits and cast back on loading: -1 is written as 0xFFFFFFFF and returns as -1.
  out.U32(ULONG(graphOption_));
  LeaveCriticalSection(&lock_);
  return WriteStream(pStorage, kSettingsStream, out.Bytes());
}

STDMETHODIMP CGraphManager::LoadSettings(IStorage* pStorage) {
  ENGINE_FAULT_POINT(*core_, L"IQznGraphManager.LoadSettings");
  if (!pStorage) return E_POINTER;
  // Modules added later load from a copy: the caller closes its file when this returns.
  IStorage* copy = nullptr;
  ILockBytes* memory = nullptr;
  // TRUE ties the memory block to the byte array, so the last release frees both. The docfile
  // holds its own reference, which is why memory can be released right after creation.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &memory);
  if (SUCCEEDED(hr)) {
    hr = StgCreateDocfileOnILockBytes(
        memory, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &copy);
    memory->Release();
  }
  if (SUCCEEDED(hr)) hr = pStorage->CopyTo(0, nullptr, nullptr, copy);
  if (FAILED(hr) && copy) {
    copy->Release();
    copy = nullptr;
  }
  EnterCriticalSection(&lock_);
  // After the swap, copy holds the previous settings, which are released outside the lock. If
  // copying failed, null goes in and modules added later get no settings, while loading into the
  // present modules continues.
  std::swap(settings_, copy);
  LeaveCriticalSection(&lock_);
  if (copy) copy->Release();

  for (IQznBaseModule* module : Modules()) {
    if (auto* setting = Query<IQznModulePropertySetting>(module, IID_IQznModulePropertySetting)) {
      setting->LoadSettings(pStorage);
      setting->Release();
    }
    module->Release();
  }
  std::vector<uint8_t> bytes;
  // Read after the modules have loaded, so an error from here on does not mean that their settings
  // were left unchanged.
  HRESULT read = ReadStream(pStorage, kSettingsStream, &bytes);
  if (FAILED(read)) return read;
  ByteReader in(bytes.data(), bytes.size());
  uint32_t version = in.U32();
  uint32_t option = in.U32();
  // Covers a stream too short for both numbers as well as a foreign version. The graph option is
  // replaced only after this check.
  if (!in.ok() || version != kSettingsVersion) return STG_E_DOCFILECORRUPT;
  EnterCriticalSection(&lock_);
  graphOption_ = LONG(option);
  LeaveCriticalSection(&lock_);
  return S_OK;
}

// The addresses go on unchanged in network byte order. The result is S_OK whatever the IP part
// does with them.
STDMETHODIMP CGraphManager::AddConversation(ULONG nPID, ULONG dwLocalAddress, ULONG nLocalPort,
                                            ULONG dwRemoteAddress, ULONG nRemotePort,
                                            BSTR bstrProtocol) {
  ip_->AddConversation(nPID, dwLocalAddress, nLocalPort, dwRemoteAddress, nRemotePort,
                       FromBstr(bstrProtocol));
  return S_OK;
}

// Slots 0 to 4 fill the five fields announced to RecordWriter, with the time taken now. S_FALSE
// tells the caller that the log did not take the record.
STDMETHODIMP CGraphManager::AddHttpRequest(ULONG nPID, BSTR bstrHost, BSTR bstrUrl,
                                           BSTR bstrContentType) {
  RecordWriter w(5);
  w.Text(0, EngineTimeText());
  w.Number(1, kFieldUI4, nPID);
  w.Text(2, FromBstr(bstrHost));
  w.Text(3, FromBstr(bstrUrl));
  w.Text(4, FromBstr(bstrContentType));
  return core_->http->Append(w.Bytes().data(), ULONG(w.Bytes().size())) ? S_OK : S_FALSE;
}

STDMETHODIMP CGraphManager::AddMail(ULONG nPID, BSTR bstrSenderName, BSTR bstrSenderEmail,
                                    BSTR bstrSubject) {
  RecordWriter w(5);
  w.Text(0, EngineTimeText());
  w.Number(1, kFieldUI4, nPID);
  w.Text(2, FromBstr(bstrSenderName));
  w.Text(3, FromBstr(bstrSenderEmail));
  w.Text(4, FromBstr(bstrSubject));
  return core_->mail->Append(w.Bytes().data(), ULONG(w.Bytes().size())) ? S_OK : S_FALSE;
}

STDMETHODIMP CGraphManager::AddDetection(ULONG nPID, ULONG nSeverity, BSTR bstrSummary, BSTR bstrPath) {
  RecordWriter w(6);
  w.Text(0, EngineTimeText());
  w.Number(1, kFieldUI4, nPID);
  w.Number(2, kFieldUI4, 0);
  w.Number(3, kFieldUI4, nSeverity);
  w.Text(4, FromBstr(bstrSummary));
  w.Text(5, FromBstr(bstrPath));
  return core_->detections->Append(w.Bytes().data(), ULONG(w.Bytes().size())) ? S_OK : S_FALSE;
}

STDMETHODIMP CGraphManager::AddDnsQuery(ULONG nPID, BSTR bstrHostName, ULONG dwAddress) {
  RecordWriter w(4);
  w.Text(0, EngineTimeText());
  w.Number(1, kFieldUI4, nPID);
  w.Text(2, FromBstr(bstrHostName));
  w.Number(3, kFieldUI4, dwAddress);
  // Done before the append, so the name is learned even when the log does not take the record.
  core_->dns.Set(dwAddress, FromBstr(bstrHostName));
  return core_->dnsQueries->Append(w.Bytes().data(), ULONG(w.Bytes().size())) ? S_OK : S_FALSE;
}

STDMETHODIMP CGraphManager::SetHostName(ULONG dwAddress, BSTR bstrName) {
  core_->dns.Set(dwAddress, FromBstr(bstrName));
  return S_OK;
}

// Takes effect wherever a fault point checks that name. The feed methods have none, so
// ClearFailures stays reachable whatever a test has made fail.
STDMETHODIMP CGraphManager::FailMethod(BSTR bstrMethod, HRESULT hrResult) {
  return core_->faults.Set(FromBstr(bstrMethod), hrResult) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CGraphManager::ClearFailures() {
  core_->faults.Clear();
  return S_OK;
}

STDMETHODIMP CGraphManager::ExcludeProperty(LONG nLogId, LONG nIndex, LONG bExcluded) {
  if (nLogId < 0 || nIndex < 0) return E_INVALIDARG;
  auto log = core_->logs.ById(ULONG(nLogId));
  FieldDecl field;
  if (!log || !log->GetField(ULONG(nIndex), &field)) return E_INVALIDARG;
  field.excluded = bExcluded != 0;
  return log->SetField(ULONG(nIndex), field) ? S_OK : E_INVALIDARG;
}
