#include "network_objects.h"

#include <map>

#include "log_objects.h"

namespace {

// A null BSTR is a valid empty string; taking the length from SysStringLen also keeps embedded
// zero characters.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

class CConversation : public EngineObject<IIPConversation> {
 public:
  // The pid is fixed here and never changes, so reading it needs no lock.
  explicit CConversation(ULONG pid) : pid_(pid) {}
  // The cast keeps the 32 bits, so a pid above 2147483647 reads as a negative LONG.
  STDMETHODIMP get_PID(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = LONG(pid_);
    return S_OK;
  }

 private:
  const ULONG pid_;
};

// The one connection point of the IP module. Subscribers are added by the user-interface thread
// and called on the feeding thread: guarded by the point's lock.
class CConversationPoint : public EngineObject<IConnectionPoint> {
 public:
  // Taking a reference on the container here would form a cycle, and neither object would ever be
  // freed.
  explicit CConversationPoint(IConnectionPointContainer* container) : container_(container) {
    InitializeCriticalSection(&lock_);
  }
  // Empties the map under the lock but releases the sinks after leaving it, because a Release can
  // run subscriber code that calls back into this point. A second call finds nothing to release,
  // so the module and the destructor may both call it.
  void Forget() {
    std::map<DWORD, IDispatch*> sinks;
    EnterCriticalSection(&lock_);
    sinks.swap(sinks_);
    container_ = nullptr;
    LeaveCriticalSection(&lock_);
    for (auto& entry : sinks) entry.second->Release();
  }
  // Calls a counted snapshot of the sinks without holding the lock, so a sink may call Advise or
  // Unadvise from inside the event. A sink removed meanwhile can still get this one call; its
  // extra reference keeps it alive until then.
  void Fire(IDispatch* conversation) {
    std::vector<IDispatch*> sinks;
    EnterCriticalSection(&lock_);
    for (auto& entry : sinks_) {
      entry.second->AddRef();
      sinks.push_back(entry.second);
    }
    LeaveCriticalSection(&lock_);
    for (IDispatch* sink : sinks) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_DISPATCH;
      // The variant borrows the caller's reference, hence no VariantClear. A sink that wants the
      // conversation after the call must add its own reference.
      arg.pdispVal = conversation;
      DISPPARAMS params = {&arg, nullptr, 1, 0};
      // A subscriber's failure is its own business; the others are still told.
      sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                   nullptr);
      sink->Release();
    }
  }

  STDMETHODIMP GetConnectionInterface(IID* pIID) override {
    if (!pIID) return E_POINTER;
    *pIID = DIID__IQznConversationEvent;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    if (!ppCPC) return E_POINTER;
    EnterCriticalSection(&lock_);
    // Testing and handing out under one lock keeps Forget from clearing the pointer in between.
    HRESULT hr = container_ ? HandOut(container_, ppCPC) : E_UNEXPECTED;
    LeaveCriticalSection(&lock_);
    return hr;
  }
  STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    IDispatch* sink = nullptr;
    // Either interface will do, since Fire only uses Invoke. The reference gained by the query
    // passes to the map and is given back by Unadvise or Forget.
    if (FAILED(pUnkSink->QueryInterface(DIID__IQznConversationEvent,
                                        reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    EnterCriticalSection(&lock_);
    // Counting up before use makes the first cookie 1, which leaves 0 as the value a failed Advise
    // reports.
    DWORD cookie = ++lastCookie_;
    sinks_[cookie] = sink;
    LeaveCriticalSection(&lock_);
    *pdwCookie = cookie;
    return S_OK;
  }
  // Removes the entry under the lock and releases it outside, as Forget does. An unknown or
  // already used cookie gives CONNECT_E_NOCONNECTION.
  STDMETHODIMP Unadvise(DWORD dwCookie) override {
    IDispatch* sink = nullptr;
    EnterCriticalSection(&lock_);
    auto it = sinks_.find(dwCookie);
    if (it != sinks_.end()) {
      sink = it->second;
      sinks_.erase(it);
    }
    LeaveCriticalSection(&lock_);
    if (!sink) return CONNECT_E_NOCONNECTION;
    sink->Release();
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~CConversationPoint() override {
    // Must come before the lock is deleted, because Forget enters it.
    Forget();
    DeleteCriticalSection(&lock_);
  }
  CRITICAL_SECTION lock_;
  IConnectionPointContainer* container_;  // not counted: the container owns this point
  std::map<DWORD, IDispatch*> sinks_;     // counted
  DWORD lastCookie_ = 0;
};

}  // namespace

CPacketsProvider::CPacketsProvider(std::shared_ptr<EngineCore> core) : core_(std::move(core)) {
  InitializeCriticalSection(&lock_);
}

CPacketsProvider::~CPacketsProvider() { DeleteCriticalSection(&lock_); }

STDMETHODIMP CPacketsProvider::AddAdapter(BSTR bstrName, LONG nFlag) {
  ENGINE_FAULT_POINT(*core_, L"IQznPacketsProvider.AddAdapter");
  std::wstring name = FromBstr(bstrName);
  core_->journal.Add(L"AddAdapter " + name + L" " + std::to_wstring(nFlag));
  if (name.empty()) return E_INVALIDARG;
  EnterCriticalSection(&lock_);
  bool known = false;
  for (const auto& a : adapters_) known = known || a == name;
  if (!known) adapters_.push_back(name);
  LeaveCriticalSection(&lock_);
  return known ? S_FALSE : S_OK;
}

STDMETHODIMP CPacketsProvider::RemoveAdapter(BSTR bstrName) {
  ENGINE_FAULT_POINT(*core_, L"IQznPacketsProvider.RemoveAdapter");
  std::wstring name = FromBstr(bstrName);
  core_->journal.Add(L"RemoveAdapter " + name);
  EnterCriticalSection(&lock_);
  bool removed = false;
  for (auto it = adapters_.begin(); it != adapters_.end(); ++it) {
    if (*it == name) {
      adapters_.erase(it);
      removed = true;
      break;
    }
  }
  LeaveCriticalSection(&lock_);
  return removed ? S_OK : S_FALSE;
}

// Returns a copy, so the caller can walk it without the lock while adapters come and go.
std::vector<std::wstring> CPacketsProvider::Adapters() const {
  EnterCriticalSection(&lock_);
  auto copy = adapters_;
  LeaveCriticalSection(&lock_);
  return copy;
}

STDMETHODIMP CPacketsProvider::get_State(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = state_;
  return S_OK;
}

// The methods below show the states: 1 stopped, 2 running, 3 paused. Stop works from any of them
// and gives S_FALSE if already stopped.
STDMETHODIMP CPacketsProvider::Stop() {
  return InterlockedExchange(&state_, 1) == 1 ? S_FALSE : S_OK;
}

// Moves only from 1 to 2. From 3 it changes nothing and gives S_FALSE; a paused provider needs
// Resume.
STDMETHODIMP CPacketsProvider::Run() {
  return InterlockedCompareExchange(&state_, 2, 1) == 1 ? S_OK : S_FALSE;
}

STDMETHODIMP CPacketsProvider::Pause() {
  return InterlockedCompareExchange(&state_, 3, 2) == 2 ? S_OK : S_FALSE;
}

STDMETHODIMP CPacketsProvider::Resume() {
  return InterlockedCompareExchange(&state_, 2, 3) == 3 ? S_OK : S_FALSE;
}

CIPModule::CIPModule(std::shared_ptr<EngineCore> core) : core_(std::move(core)) {
  point_ = new CConversationPoint(this);
}

CIPModule::~CIPModule() {
  // A subscriber may still hold the point after this module is gone, so its uncounted container
  // pointer has to be cleared before our reference is released.
  static_cast<CConversationPoint*>(point_)->Forget();
  point_->Release();
}

// The point itself stays usable for Advise, but from now on it answers E_UNEXPECTED when asked for
// its container.
void CIPModule::DropSubscribers() { static_cast<CConversationPoint*>(point_)->Forget(); }

STDMETHODIMP CIPModule::SetStartupFlag(LONG nFlag) {
  ENGINE_FAULT_POINT(*core_, L"IQznIPModule.SetStartupFlag");
  startupFlag_ = nFlag;
  return S_OK;
}

STDMETHODIMP CIPModule::CreateRecordSet(BSTR bstrFilter, LONG, LONG, LONG,
                                        IQznRecordSet** ppRecordSet) {
  return CreateRecordSetOn(core_, core_->conversations, bstrFilter, ppRecordSet);
}

STDMETHODIMP CIPModule::get_PropertyCount(LONG* pVal) {
  return PropertyCountOf(core_, *core_->conversations, pVal);
}

STDMETHODIMP CIPModule::GetPropertyInfo(LONG nIndex, IQznPropertyInfo** ppInfo) {
  return PropertyInfoOf(core_, *core_->conversations, nIndex, ppInfo);
}

STDMETHODIMP CIPModule::GetIndex(BSTR bstrFieldName, LONG* pIndex) {
  return IndexOfField(core_, *core_->conversations, bstrFieldName, pIndex);
}

STDMETHODIMP CIPModule::get_Name(BSTR* pVal) { return CopyText(core_->conversations->Name(), pVal); }

STDMETHODIMP CIPModule::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

// One event interface is offered; any other id leaves the output null.
STDMETHODIMP CIPModule::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  if (riid != DIID__IQznConversationEvent) return CONNECT_E_NOCONNECTION;
  return HandOut(point_, ppCP);
}

// Field numbers must match the declarations of the conversation log. The record takes 14 bytes of
// offsets, 20 for five 4-byte numbers, and the two texts with their zero bytes.
void CIPModule::AddConversation(ULONG pid, ULONG ip1, ULONG port1, ULONG ip2, ULONG port2,
                                const std::wstring& protocol) {
  RecordWriter w(7);
  w.Text(0, EngineTimeText());
  w.Number(1, kFieldUI4, ip1);
  w.Number(2, kFieldUI4, port1);
  w.Number(3, kFieldUI4, ip2);
  w.Number(4, kFieldUI4, port2);
  w.Text(5, protocol);
  w.Number(6, kFieldUI4, pid);
  // Appending before firing lets a subscriber find the record in the log. With the log disabled
  // nothing is stored, yet the event is still fired.
  core_->conversations->Append(w.Bytes().data(), ULONG(w.Bytes().size()));
  auto* conversation = new CConversation(pid);
  static_cast<CConversationPoint*>(point_)->Fire(conversation);
  conversation->Release();
}

// An unknown address gives S_FALSE with a null name, so callers must not rely on SUCCEEDED alone.
STDMETHODIMP CDnsAnalyzer::LookupHostName(ULONG dwAddress, BSTR* pbstrName) {
  if (!pbstrName) return E_POINTER;
  *pbstrName = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznDNSAnalyzer.LookupHostName");
  std::wstring name;
  if (!core_->dns.Lookup(dwAddress, &name)) return S_FALSE;
  return CopyText(name, pbstrName);
}
