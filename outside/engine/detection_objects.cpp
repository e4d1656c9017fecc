/*
 * Lets a host describe detection policies through COM objects and tests event records against
 * them. A caller registers a sample, creates policies under the number it gets back, and then
 * passes records to Detect, which appends a row to the detections log for each policy that
 * matches. The policy and option objects write straight into the shared policy under the state's
 * lock. Each setter also drops the policy's compiled form, and Detect builds it again when next
 * needed. The objects share ownership of the state and the policy, so they remain usable after the
 * analyser is released.
 */
#include "detection_objects.h"

namespace {

// Takes the length from the BSTR, so embedded null characters survive; a null BSTR reads as empty
// text.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// For strings the callee allocated and the caller must free: the BSTR is gone on return and must
// not be used again. Null is fine and gives empty text.
std::wstring TakeBstr(BSTR text) {
  std::wstring copy = FromBstr(text);
  SysFreeString(text);
  return copy;
}

// Names its option by index and not by pointer, because CreateOption may reallocate the vector.
// The index stays right as long as options are only appended; removing one would make later
// objects point at the wrong option.
class CPolicyOption : public EngineObject<IPolicyOption> {
 public:
  CPolicyOption(std::shared_ptr<DetectionState> state, std::shared_ptr<DetectionPolicy> policy,
                size_t index)
      : state_(std::move(state)), policy_(std::move(policy)), index_(index) {}

  STDMETHODIMP get_OptionType(LONG* pVal) override {
    return Read(pVal, [](const DetectionOption& o) { return LONG(o.type); });
  }
  STDMETHODIMP get_Operator(LONG* pVal) override {
    return Read(pVal, [](const DetectionOption& o) { return LONG(o.op); });
  }
  STDMETHODIMP put_Operator(LONG newVal) override {
    Write([&](DetectionOption& o) { o.op = ULONG(newVal); });
    return S_OK;
  }
  STDMETHODIMP get_Value(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    // Copied under the lock, so that the BSTR can be allocated after it is released.
    std::wstring value = policy_->options[index_].value;
    LeaveCriticalSection(&state_->lock);
    return CopyText(value, pVal);
  }
  STDMETHODIMP put_Value(BSTR newVal) override {
    std::wstring value = FromBstr(newVal);
    Write([&](DetectionOption& o) { o.value = value; });
    return S_OK;
  }

 private:
  // The callback runs with the lock held, so it should do no more than pick a field.
  template <class Fn>
  HRESULT Read(LONG* out, Fn&& fn) {
    if (!out) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    *out = fn(policy_->options[index_]);
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  // The change and the dropping of the compiled form share one hold of the lock. Otherwise Detect
  // could match a record by the old rules after the new value was already stored.
  template <class Fn>
  void Write(Fn&& fn) {
    EnterCriticalSection(&state_->lock);
    fn(policy_->options[index_]);
    policy_->compiled.reset();
    LeaveCriticalSection(&state_->lock);
  }
  std::shared_ptr<DetectionState> state_;
  std::shared_ptr<DetectionPolicy> policy_;
  size_t index_;
};

class CPolicyObject : public EngineObject<IPolicyObject> {
 public:
  CPolicyObject(std::shared_ptr<DetectionState> state, std::shared_ptr<DetectionPolicy> policy)
      : state_(std::move(state)), policy_(std::move(policy)) {}

  STDMETHODIMP get_ID(LONG* pVal) override { return ReadLong(pVal, &DetectionPolicy::id); }
  STDMETHODIMP get_PatternSettings(BSTR* pVal) override {
    return ReadText(pVal, &DetectionPolicy::pattern);
  }
  STDMETHODIMP put_PatternSettings(BSTR newVal) override {
    return WriteText(newVal, &DetectionPolicy::pattern);
  }
  STDMETHODIMP get_Description(BSTR* pVal) override {
    return ReadText(pVal, &DetectionPolicy::description);
  }
  STDMETHODIMP put_Description(BSTR newVal) override {
    return WriteText(newVal, &DetectionPolicy::description);
  }
  STDMETHODIMP get_CaseSensitivity(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    *pVal = policy_->caseSensitivity;
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  STDMETHODIMP put_CaseSensitivity(LONG newVal) override {
    EnterCriticalSection(&state_->lock);
    policy_->caseSensitivity = newVal;
    policy_->compiled.reset();
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  STDMETHODIMP get_Severity(LONG* pVal) override {
    return ReadLong(pVal, &DetectionPolicy::severity);
  }
  STDMETHODIMP put_Severity(LONG newVal) override {
    return WriteLong(newVal, &DetectionPolicy::severity);
  }
  STDMETHODIMP CreateOption(LONG nOptionType, IPolicyOption** ppOption) override {
    if (!ppOption) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    DetectionOption option;
    option.type = ULONG(nOptionType);
    policy_->options.push_back(option);
    // A new option has no value yet and therefore holds for no operation. When the relation is
    // AND, the policy matches nothing until the option is given a decimal operation code.
    policy_->compiled.reset();
    // Taken before the lock is released: another thread's CreateOption could otherwise grow the
    // vector first, and this object would edit that thread's option.
    size_t index = policy_->options.size() - 1;
    LeaveCriticalSection(&state_->lock);
    *ppOption = new CPolicyOption(state_, policy_, index);
    return S_OK;
  }
  STDMETHODIMP get_Relation(LONG* pVal) override {
    return ReadLong(pVal, &DetectionPolicy::relation);
  }
  STDMETHODIMP put_Relation(LONG newVal) override {
    return WriteLong(newVal, &DetectionPolicy::relation);
  }

 private:
  HRESULT ReadLong(LONG* out, uint32_t DetectionPolicy::*member) {
    if (!out) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    *out = LONG((*policy_).*member);
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  // Negative values are stored as their unsigned equivalents and come back unchanged through
  // ReadLong. For severity this matters, since Detect compares unsigned: -1 would rank above
  // everything else.
  HRESULT WriteLong(LONG value, uint32_t DetectionPolicy::*member) {
    EnterCriticalSection(&state_->lock);
    (*policy_).*member = ULONG(value);
    policy_->compiled.reset();
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  HRESULT ReadText(BSTR* out, std::wstring DetectionPolicy::*member) {
    if (!out) return E_POINTER;
    EnterCriticalSection(&state_->lock);
    std::wstring text = (*policy_).*member;
    LeaveCriticalSection(&state_->lock);
    return CopyText(text, out);
  }
  HRESULT WriteText(BSTR value, std::wstring DetectionPolicy::*member) {
    std::wstring text = FromBstr(value);
    EnterCriticalSection(&state_->lock);
    (*policy_).*member = text;
    policy_->compiled.reset();
    LeaveCriticalSection(&state_->lock);
    return S_OK;
  }
  std::shared_ptr<DetectionState> state_;
  std::shared_ptr<DetectionPolicy> policy_;
};

}  // namespace

CDetectionAnalyzer::CDetectionAnalyzer(std::shared_ptr<EngineCore> core)
    : core_(std::move(core)), state_(std::make_shared<DetectionState>()) {}

CDetectionAnalyzer::~CDetectionAnalyzer() { ReleaseSinks(); }

// Clearing each pointer under the lock hands its reference to the local list, so a second call,
// such as the one from the destructor, finds nothing to release. Samples and policies stay, and
// Detect goes on logging with the policies' own descriptions.
void CDetectionAnalyzer::ReleaseSinks() {
  std::vector<IQznSimpleDetectionAnalyzerSink*> sinks;
  EnterCriticalSection(&state_->lock);
  for (auto& sample : state_->samples) {
    if (sample.sink) sinks.push_back(sample.sink);
    sample.sink = nullptr;
  }
  LeaveCriticalSection(&state_->lock);
  // Released outside the lock: a module's destruction may call back into the engine.
  for (auto* sink : sinks) sink->Release();
}

STDMETHODIMP CDetectionAnalyzer::RegisterSample(LONG, BSTR bstrName, IDispatch* pSink,
                                                LONG* pSample) {
  if (!pSample) return E_POINTER;
  ENGINE_FAULT_POINT(*core_, L"IQznSimpleDetectionAnalyzer.RegisterSample");
  DetectionState::Sample sample;
  sample.name = FromBstr(bstrName);
  if (pSink) {
    // The reference gained here belongs to the sample until ReleaseSinks. A sample without a sink
    // is valid and still has its matches logged.
    pSink->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink,
                          reinterpret_cast<void**>(&sample.sink));
  }
  EnterCriticalSection(&state_->lock);
  // The sample's number is the vector's size after the append, so the first sample is 1 and 0 is
  // never handed out.
  state_->samples.push_back(sample);
  *pSample = LONG(state_->samples.size());
  LeaveCriticalSection(&state_->lock);
  return S_OK;
}

STDMETHODIMP CDetectionAnalyzer::CreatePolicy(LONG nSample, LONG nPolicyID,
                                              IPolicyObject** ppPolicy) {
  if (!ppPolicy) return E_POINTER;
  *ppPolicy = nullptr;
  auto policy = std::make_shared<DetectionPolicy>();
  policy->id = ULONG(nPolicyID);
  EnterCriticalSection(&state_->lock);
  bool known = nSample >= 1 && size_t(nSample) <= state_->samples.size();
  // The sample shares the policy, which therefore stays in force after the caller releases its
  // policy object.
  if (known) state_->samples[size_t(nSample) - 1].policies.push_back(policy);
  LeaveCriticalSection(&state_->lock);
  if (!known) return E_INVALIDARG;
  *ppPolicy = new CPolicyObject(state_, policy);
  return S_OK;
}

STDMETHODIMP CDetectionAnalyzer::Detect(LONG nSample, IQznMiscEventRecordObject* pRecord) {
  if (!pRecord) return E_POINTER;
  ENGINE_FAULT_POINT(*core_, L"IQznSimpleDetectionAnalyzer.Detect");
  BSTR pathText = nullptr;
  ULONG operation = 0;
  pRecord->get_Path(&pathText);
  pRecord->get_Operation(&operation);

  // Matching needs no call out of the engine, so it runs under the lock; only what the matches
  // need is copied, and no lock is held while the module's sink runs. Most records match
  // nothing and leave with the one lock and no copy of their path.
  struct Match {
    uint32_t id;
    uint32_t severity;
    std::wstring description;
  };
  std::vector<Match> matches;
  IQznSimpleDetectionAnalyzerSink* sink = nullptr;
  // The subject points into pathText, so the string may be freed only once matching is over.
  MatchSubject subject(pathText, SysStringLen(pathText), operation);
  EnterCriticalSection(&state_->lock);
  bool known = nSample >= 1 && size_t(nSample) <= state_->samples.size();
  if (known) {
    DetectionState::Sample& sample = state_->samples[size_t(nSample) - 1];
    for (const auto& p : sample.policies) {
      // Prepared at the first record after the policy was made or changed.
      if (!p->compiled) p->compiled = std::make_shared<const CompiledPolicy>(*p);
      if (p->compiled->Matches(subject)) matches.push_back(Match{p->id, p->severity, p->description});
    }
    if (!matches.empty()) {
      sink = sample.sink;
      // Counted while the lock is held, so a ReleaseSinks on another thread cannot destroy the
      // sink before it is called below.
      if (sink) sink->AddRef();
    }
  }
  LeaveCriticalSection(&state_->lock);
  if (!known || matches.empty()) {
    SysFreeString(pathText);
    // S_FALSE means that the sample exists but no policy matched.
    return known ? S_FALSE : E_INVALIDARG;
  }
  std::wstring path = TakeBstr(pathText);
  ULONG pid = 0;
  pRecord->get_PID(&pid);

  for (const Match& policy : matches) {
    std::wstring summary;
    if (sink) {
      BSTR description = nullptr;
      sink->OnDetect(LONG(policy.id), pRecord, &description);
      summary = TakeBstr(description);
    }
    // The sink's text takes precedence; the policy's description stands in when there is no sink
    // or it returned nothing.
    if (summary.empty()) summary = policy.description;
    // The module's description builder may raise the record's severity above the policy's.
    ULONG severity = 0;
    pRecord->get_Severity(&severity);
    // The higher value is logged: a record at 1 under a policy at 3 gives 3, a record at 5 under
    // the same policy gives 5.
    if (severity < policy.severity) severity = policy.severity;

    // One row per match, so a record that meets three policies appends three rows.
    RecordWriter w(6);
    w.Text(0, EngineTimeText());
    w.Number(1, kFieldUI4, pid);
    w.Number(2, kFieldUI4, policy.id);
    w.Number(3, kFieldUI4, severity);
    w.Text(4, summary);
    w.Text(5, path);
    core_->detections->Append(w.Bytes().data(), ULONG(w.Bytes().size()));
  }
  if (sink) sink->Release();
  return S_OK;
}
