/*
 * Plays a module towards the engine and notes most of the calls it gets in a list that the test
 * owns. The engine first hands over its objects through the Sink methods; InitStatInfo and
 * OnRegisteSample then use what was kept, and do nothing when it is not there. The log and the
 * counter are held with a reference until the destructor, while the statistics object and the
 * analyser are kept as plain pointers. Settings travel as one DWORD in a stream of the storage
 * passed in.
 */
#include "recording_module.h"

#include "record_layout.h"

// Copies by length, so a zero inside the text is carried along, and an empty text gives an
// allocated empty BSTR. The receiver owns the result and frees it with SysFreeString.
HRESULT CopyText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

BSTR Text(const wchar_t* text) { return SysAllocString(text); }

const wchar_t kSettingsName[] = L"RecordingModule";

}  // namespace

// Releases just the two counted pointers, each of which is null if its creation never happened.
// The flag tells the test that the last reference is gone, so the bool it points to must outlive
// the module.
CRecordingModule::~CRecordingModule() {
  if (log_) log_->Release();
  if (counter_) counter_->Release();
  *destroyed_ = true;
}

STDMETHODIMP CRecordingModule::get_Name(BSTR* pVal) { return CopyText(L"Recording Module", pVal); }
STDMETHODIMP CRecordingModule::get_CLSID(BSTR* pVal) { return CopyText(L"{00000000-0000-0000-0000-000000000000}", pVal); }
STDMETHODIMP CRecordingModule::get_Enable(LONG* pVal) { *pVal = 1; return S_OK; }
STDMETHODIMP CRecordingModule::get_ApplicationType(LONG* pVal) { *pVal = applicationType_; return S_OK; }

STDMETHODIMP CRecordingModule::put_ApplicationType(LONG newVal) {
  Note("ApplicationType " + std::to_string(newVal));
  applicationType_ = newVal;
  return S_OK;
}

STDMETHODIMP CRecordingModule::OnManagerNotify(LONG nEventCode, LONGLONG nEventParam1, LONGLONG) {
  std::string call = "OnManagerNotify " + std::to_string(nEventCode);
  if (nEventCode == 4) {
    // The parameter carries the graph manager.
    auto* object = reinterpret_cast<IUnknown*>(ULONG_PTR(nEventParam1));
    IQznGraphManager* manager = nullptr;
    // Asking for the interface proves that the parameter holds a live object of the right kind.
    // The reference is given back at once, and the outcome shows as " graph" at the end of the
    // noted call.
    if (object && SUCCEEDED(object->QueryInterface(IID_IQznGraphManager,
                                                   reinterpret_cast<void**>(&manager)))) {
      call += " graph";
      manager->Release();
    }
  }
  Note(call);
  return S_OK;
}

STDMETHODIMP CRecordingModule::Clear() {
  Note("Clear");
  return S_OK;
}

STDMETHODIMP CRecordingModule::get_State(LONG* pVal) { *pVal = state_; return S_OK; }

STDMETHODIMP CRecordingModule::Stop() {
  Note("Stop");
  state_ = 1;
  // S_FALSE is a success code: a caller that tests with SUCCEEDED goes on, one that compares with
  // S_OK sees a difference.
  return S_FALSE;
}

STDMETHODIMP CRecordingModule::Run() {
  Note("Run");
  state_ = 2;
  return S_OK;
}

STDMETHODIMP CRecordingModule::SinkLogModule(IDispatch* piLogModule) {
  Note("SinkLogModule");
  IQznLogModule* logModule = nullptr;
  HRESULT hr = piLogModule->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&logModule));
  if (FAILED(hr)) return hr;
  BSTR name = Text(L"Registry Activity");
  // The reference returned in log_ stays with the module until the destructor. The name is freed
  // right after the call, whatever its result.
  hr = logModule->CreateLogObject(name, 256 * 1024, 10, 1, 256, &log_);
  SysFreeString(name);
  logModule->Release();
  if (FAILED(hr)) return hr;
  auto fields = RegistryActivityFields();
  // The count goes first, so that the indexes set in the loop lie within the declared fields. For
  // the registry table that is eight fields, 0 to 7.
  log_->put_FieldsCount(LONG(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    BSTR fieldName = Text(fields[i].name.c_str());
    BSTR display = Text(fields[i].display.c_str());
    log_->SetField(LONG(i), fieldName, display, LONG(fields[i].type), fields[i].width,
                   fields[i].flag, LONG(fields[i].align), 0);
    SysFreeString(fieldName);
    SysFreeString(display);
  }
  return S_OK;
}

STDMETHODIMP CRecordingModule::SaveSettings(IUnknown* pParantStg) {
  Note("SaveSettings");
  IStorage* parent = nullptr;
  if (FAILED(pParantStg->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&parent)))) return E_NOINTERFACE;
  IStream* stream = nullptr;
  // STGM_CREATE replaces a stream of this name left by an earlier save. Compound file streams have
  // to be opened with STGM_SHARE_EXCLUSIVE, here and when loading.
  HRESULT hr = parent->CreateStream(kSettingsName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (SUCCEEDED(hr)) {
    stream->Write(&settingsValue_, sizeof settingsValue_, nullptr);
    stream->Release();
  }
  parent->Release();
  return hr;
}

STDMETHODIMP CRecordingModule::LoadSettings(IUnknown* pParantStg) {
  Note("LoadSettings");
  IStorage* parent = nullptr;
  if (FAILED(pParantStg->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&parent)))) return E_NOINTERFACE;
  IStream* stream = nullptr;
  // If the stream does not exist, the open fails, settingsValue_ keeps its old value and the
  // caller gets the error code.
  HRESULT hr = parent->OpenStream(kSettingsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (SUCCEEDED(hr)) {
    stream->Read(&settingsValue_, sizeof settingsValue_, nullptr);
    stream->Release();
  }
  parent->Release();
  return hr;
}

STDMETHODIMP CRecordingModule::SinkStatObject(IDispatch* piStatObject) {
  Note("SinkStatObject");
  IQznStatObject* stats = nullptr;
  if (FAILED(piStatObject->QueryInterface(IID_IQznStatObject, reinterpret_cast<void**>(&stats)))) return E_NOINTERFACE;
  stats_ = stats;
  stats->Release();  // the engine outlives the module
  return S_OK;
}

STDMETHODIMP CRecordingModule::InitStatInfo() {
  Note("InitStatInfo");
  // Counters are made only for application type 2. The member starts as 1, so
  // put_ApplicationType(2) and SinkStatObject must both come before this call for it to have an
  // effect.
  if (applicationType_ != 2 || !stats_) return S_OK;
  IQznStatistics* statistics = nullptr;
  BSTR name = Text(L"tarvik"), empty = Text(L""), group = Text(L"tarvik.registry"),
       id = Text(L"tarvik.registry.keyopened"), caption = Text(L"Key Opened");
  if (SUCCEEDED(stats_->CreateStatistics(name, empty, &statistics))) {
    IQznStatCounter* groupCounter = nullptr;
    if (SUCCEEDED(statistics->RegisterStatCounterGroup(group, empty, 0, &groupCounter))) {
      groupCounter->put_Data(0);
      // The child counter is the one object kept, with its reference; the group and the statistics
      // are released below. If a step fails, counter_ stays null.
      if (SUCCEEDED(groupCounter->CreateChildCounter(id, caption, 0, &counter_))) counter_->put_Data(0);
      groupCounter->Release();
    }
    statistics->Release();
  }
  for (BSTR b : {name, empty, group, id, caption}) SysFreeString(b);
  return S_OK;
}

STDMETHODIMP CRecordingModule::Sink(IDispatch* piDetectionAnalyzer) {
  Note("Sink");
  IQznSimpleDetectionAnalyzer* analyzer = nullptr;
  if (FAILED(piDetectionAnalyzer->QueryInterface(IID_IQznSimpleDetectionAnalyzer,
                                                 reinterpret_cast<void**>(&analyzer)))) {
    return E_NOINTERFACE;
  }
  // The pointer is kept without a reference, so it may be used only while the analyser's owner
  // keeps it alive.
  analyzer_ = analyzer;
  analyzer->Release();
  return S_OK;
}

STDMETHODIMP CRecordingModule::OnRegisteSample() {
  Note("OnRegisteSample");
  if (!analyzer_) return S_OK;
  BSTR name = Text(L"Recording Sample");
  // Fills sample_, which CreatePolicy below and DetectRecord later pass back to the analyser. The
  // class has several interface bases, and the cast picks the pointer that belongs to the sink.
  analyzer_->RegisterSample(-1, name, static_cast<IQznSimpleDetectionAnalyzerSink*>(this), &sample_);
  SysFreeString(name);
  // One policy: registry run keys set or created, severity 4.
  IPolicyObject* policy = nullptr;
  if (SUCCEEDED(analyzer_->CreatePolicy(sample_, 9, &policy))) {
    // Each group of four backslashes in the literal reaches the analyser as two.
    BSTR pattern = Text(L"\\\\currentversion\\\\run"), description = Text(L"Autostart");
    policy->put_PatternSettings(pattern);
    policy->put_Description(description);
    policy->put_CaseSensitivity(0);
    policy->put_Severity(4);
    // One option per operation code, with the code given as decimal text.
    for (const wchar_t* operation : {L"11", L"7"}) {
      IPolicyOption* option = nullptr;
      if (SUCCEEDED(policy->CreateOption(500, &option))) {
        BSTR value = Text(operation);
        option->put_Operator(1);
        option->put_Value(value);
        SysFreeString(value);
        option->Release();
      }
    }
    policy->put_Relation(1);
    SysFreeString(pattern);
    SysFreeString(description);
    policy->Release();
  }
  return S_OK;
}

STDMETHODIMP CRecordingModule::OnDetect(LONG nPolicyID, IQznMiscEventRecordObject* pRecord,
                                        BSTR* pbstrEventDesc) {
  Note("OnDetect " + std::to_string(nPolicyID));
  // Kept so that a test can tell on which thread the analyser calls back.
  detectThread_ = GetCurrentThreadId();
  // Differs from the policy's 4 and from the 1 a CFakeRecord starts with, so a test can see that
  // the value came from here.
  pRecord->put_Severity(8);
  return CopyText(L"Run key of the process set", pbstrEventDesc);
}

HRESULT CRecordingModule::DetectRecord(IQznMiscEventRecordObject* record) {
  // Before Sink there is no analyser and the call fails with E_UNEXPECTED. Before OnRegisteSample,
  // sample_ is still 0.
  return analyzer_ ? analyzer_->Detect(sample_, record) : E_UNEXPECTED;
}
