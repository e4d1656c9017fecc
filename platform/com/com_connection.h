// Connection-point container and connection points for an object's outgoing interfaces.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <utility>
#include <vector>

#include "com_object.h"
#include "com_ptr.h"

// One outgoing interface of an object. It lives as a member of the object, and its lifetime
// is the object's: AddRef and Release go to the container.
// Threads: Advise, Unadvise and firing may come from any thread; the sink list is guarded by
// the point's own lock, and firing calls the sinks from a copy taken under it, never while
// holding it, so that a sink may unadvise (or advise) from inside its handler.
class CComConnectionPoint : public IConnectionPoint {
 public:
  CComConnectionPoint(IConnectionPointContainer* container, const IID& iid);
  ~CComConnectionPoint();
  CComConnectionPoint(const CComConnectionPoint&) = delete;
  CComConnectionPoint& operator=(const CComConnectionPoint&) = delete;

  const IID& Iid() const { return iid_; }
  // A dispinterface point may also take a sink that answers only IDispatch (script-style
  // sinks and generic handlers do not name the event interface).
  void AcceptDispatchSinks(bool bAccept = true) { acceptDispatch_ = bAccept; }

  // The sinks advised at this moment, each with a reference: the interface the point
  // connects (for a dispinterface, an IDispatch).
  std::vector<CComPtr<IUnknown>> Sinks();

  // Calls DISPID id as a method on every sink of a dispinterface. args are in natural order
  // (first argument first); DISPPARAMS gets them reversed. Returns S_OK, or the last failure
  // a sink gave.
  HRESULT FireInvoke(DISPID id, const VARIANT* args, UINT count);

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer* container_;
  const IID iid_;
  CComCriticalSection lock_;
  std::vector<std::pair<DWORD, IUnknown*>> sinks_;  // cookie, counted reference
  DWORD nextCookie_ = 1;
  bool acceptDispatch_ = false;
};

// Base of an object with outgoing interfaces. Its IUnknown is the object's (CComObject).
class CComConnectionPointContainer : public IConnectionPointContainer {
 public:
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 protected:
  // Called from the object's constructor for each of its connection-point members.
  void AddConnectionPoint(CComConnectionPoint* point) { points_.push_back(point); }

 private:
  std::vector<CComConnectionPoint*> points_;
};
