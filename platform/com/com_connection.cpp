/*
 * Keeps the list of sinks connected to one outgoing interface and delivers events to them. Advise
 * stores a counted interface pointer under a new cookie, Unadvise looks that cookie up and drops
 * the pointer, and FireInvoke works through the list that Sinks copies. The container holds plain
 * pointers to its points and finds them by interface id. A point has no reference count of its
 * own, so a client holding a point keeps the whole object alive.
 */
#include "com_connection.h"

#include "com_enum.h"

CComConnectionPoint::CComConnectionPoint(IConnectionPointContainer* container, const IID& iid)
    : container_(container), iid_(iid) {}

CComConnectionPoint::~CComConnectionPoint() {
  // Sinks that were not unadvised still hold the reference taken in Advise; it is given back here.
  for (auto& s : sinks_) s.second->Release();
}

std::vector<CComPtr<IUnknown>> CComConnectionPoint::Sinks() {
  CComCritSecLock lock(lock_);
  std::vector<CComPtr<IUnknown>> copy;
  copy.reserve(sinks_.size());
  for (auto& s : sinks_) copy.emplace_back(s.second);
  return copy;
}

HRESULT CComConnectionPoint::FireInvoke(DISPID id, const VARIANT* args, UINT count) {
  // The copy is shallow: strings and interfaces inside the arguments stay the caller's, and
  // nothing here clears them. With three arguments a, b, c one swap gives c, b, a; the middle one
  // stays in place.
  std::vector<VARIANTARG> reversed(args, args + count);
  for (UINT i = 0; i < count / 2; ++i) std::swap(reversed[i], reversed[count - 1 - i]);
  DISPPARAMS params = {count ? reversed.data() : nullptr, nullptr, count, 0};
  HRESULT last = S_OK;
  // A failing sink does not stop the loop. A sink unadvised by an earlier handler during this
  // firing is still called, because the copy holds its own reference.
  for (CComPtr<IUnknown>& sink : Sinks()) {
    // A dispinterface sink is an IDispatch.
    auto* dispatch = reinterpret_cast<IDispatch*>(sink.Get());
    HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    if (FAILED(hr)) last = hr;
  }
  return last;
}

STDMETHODIMP CComConnectionPoint::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CComConnectionPoint::AddRef() { return container_->AddRef(); }
STDMETHODIMP_(ULONG) CComConnectionPoint::Release() { return container_->Release(); }

STDMETHODIMP CComConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP CComConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

STDMETHODIMP CComConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  IUnknown* connected = nullptr;
  // On success QueryInterface has already added the reference that the list will own, so there is
  // no further AddRef. It runs before the lock is taken, keeping the sink's code out of the locked
  // section.
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&connected))) || !connected) {
    connected = nullptr;
    if (!acceptDispatch_ || FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&connected))) ||
        !connected)
      return CONNECT_E_CANNOTCONNECT;
  }
  CComCritSecLock lock(lock_);
  *cookie = nextCookie_++;
  // Duplicates are not looked for: a sink advised twice gets two cookies and is called twice per
  // event.
  sinks_.emplace_back(*cookie, connected);
  return S_OK;
}

STDMETHODIMP CComConnectionPoint::Unadvise(DWORD cookie) {
  IUnknown* gone = nullptr;
  {
    CComCritSecLock lock(lock_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        gone = it->second;
        sinks_.erase(it);
        break;
      }
    }
  }
  if (!gone) return CONNECT_E_NOCONNECTION;
  // Released outside the lock: the sink's destructor may call back into this object.
  gone->Release();
  return S_OK;
}

STDMETHODIMP CComConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  std::vector<CONNECTDATA> data;
  {
    CComCritSecLock lock(lock_);
    // The references must be added before the lock is released, or a concurrent Unadvise could
    // free a sink still listed in data.
    for (auto& s : sinks_) data.push_back({s.second, s.first});
    for (auto& d : data) d.pUnk->AddRef();  // kept alive while the snapshot is made
  }
  HRESULT hr = CComEnumConnections::Create(data.data(), data.size(), connections);
  for (auto& d : data) d.pUnk->Release();
  return hr;
}

STDMETHODIMP CComConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  std::vector<IConnectionPoint*> list(points_.begin(), points_.end());
  return CComEnumConnectionPoints::Create(list.data(), list.size(), points);
}

STDMETHODIMP CComConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  for (CComConnectionPoint* p : points_) {
    if (IsEqualIID(p->Iid(), iid)) {
      *point = p;
      p->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}
