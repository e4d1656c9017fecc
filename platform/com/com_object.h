// Object root, interface maps and the final object classes that give a class its IUnknown,
// plain (CComObject) or as part of an aggregate (CComAggObject).
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <new>

class CComCriticalSection {
 public:
  CComCriticalSection() { InitializeCriticalSection(&cs_); }
  ~CComCriticalSection() { DeleteCriticalSection(&cs_); }
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;
  void Lock() { EnterCriticalSection(&cs_); }
  void Unlock() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

class CComCritSecLock {
 public:
  explicit CComCritSecLock(CComCriticalSection& cs) : cs_(cs) { cs_.Lock(); }
  ~CComCritSecLock() { cs_.Unlock(); }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

 private:
  CComCriticalSection& cs_;
};

// Objects of this layer live in servers whose callers may be on any thread.
struct CComMultiThreadModel {
  static ULONG Increment(LONG* p) { return ULONG(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return ULONG(InterlockedDecrement(p)); }
};

// One row of an interface map: the interface id and where that interface's vtable sits in the
// object. A row with a null iid ends the map.
struct ComInterfaceEntry {
  const IID* iid;
  std::ptrdiff_t offset;
};

namespace com_detail {
// Live objects and server locks of this binary, for DllCanUnloadNow.
void LockModule();
void UnlockModule();
LONG ModuleLockCount();
HRESULT QueryFromMap(void* object, const ComInterfaceEntry* map, REFIID iid, void** ppv);
}  // namespace com_detail

#define COM_INTERFACE_OFFSET(Class, Interface) \
  (reinterpret_cast<std::ptrdiff_t>(static_cast<Interface*>(reinterpret_cast<Class*>(8))) - 8)

// BEGIN_COM_MAP(CMyObject) COM_INTERFACE_ENTRY(IMyInterface) ... END_COM_MAP()
// The first row also answers IID_IUnknown, so it must be an interface of the object itself.
#define BEGIN_COM_MAP(Class)                                                      \
  typedef Class ComMapClass;                                                      \
  IUnknown* GetRawUnknown() {                                                     \
    return reinterpret_cast<IUnknown*>(reinterpret_cast<char*>(this) + GetComMap()[0].offset); \
  }                                                                               \
  HRESULT InternalQueryInterface(REFIID iid, void** ppv) {                        \
    return com_detail::QueryFromMap(this, GetComMap(), iid, ppv);                 \
  }                                                                               \
  static const ComInterfaceEntry* GetComMap() {                                   \
    static const ComInterfaceEntry map[] = {
#define COM_INTERFACE_ENTRY(Interface) {&__uuidof(Interface), COM_INTERFACE_OFFSET(ComMapClass, Interface)},
// Answers iid with the vtable of Interface (IID_IDispatch with one of several duals).
#define COM_INTERFACE_ENTRY_IID(iid, Interface) {&(iid), COM_INTERFACE_OFFSET(ComMapClass, Interface)},
#define END_COM_MAP() \
  {nullptr, 0}        \
  }                   \
  ;                   \
  return map;         \
  }

// Base of every class of the layer: reference count, the outer unknown when aggregated, and
// one critical section per object that the class uses for its own state (Lock/Unlock).
template <class ThreadModel>
class CComObjectRootEx {
 public:
  class ObjectLock {
   public:
    explicit ObjectLock(CComObjectRootEx* root) : root_(root) { root_->Lock(); }
    ~ObjectLock() { root_->Unlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

   private:
    CComObjectRootEx* root_;
  };

  CComObjectRootEx() = default;
  CComObjectRootEx(const CComObjectRootEx&) = delete;
  CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

  // Hooks: FinalConstruct runs once the object has its identity (a failure fails the creation
  // with that result); FinalRelease runs before the object is deleted, also after a failed
  // FinalConstruct, so that it can undo a partial construction.
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  void Lock() { critsec_.Lock(); }
  void Unlock() { critsec_.Unlock(); }

  ULONG InternalAddRef() { return ThreadModel::Increment(&ref_); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&ref_); }

  // The unknown that controls this object's lifetime: the outer one when aggregated.
  IUnknown* GetControllingUnknown() const { return outer_; }
  void SetOuterUnknown(IUnknown* outer) { outer_ = outer; }

 protected:
  LONG ref_ = 0;
  IUnknown* outer_ = nullptr;

 private:
  CComCriticalSection critsec_;
};

// The final class of a plain object: T's interfaces with T's reference count.
template <class T>
class CComObject final : public T {
 public:
  CComObject() { com_detail::LockModule(); }
  ~CComObject() { com_detail::UnlockModule(); }

  // Creates the object with one reference owned by *pp. A failed FinalConstruct deletes it
  // and returns the failure.
  static HRESULT CreateInstance(CComObject<T>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) CComObject<T>();
    if (!p) return E_OUTOFMEMORY;
    p->SetOuterUnknown(p->GetRawUnknown());
    p->InternalAddRef();  // held through FinalConstruct, becomes the caller's reference
    HRESULT hr = p->FinalConstruct();
    if (FAILED(hr)) {
      p->FinalRelease();
      delete p;
      return hr;
    }
    *pp = p;
    return hr == S_FALSE ? S_OK : hr;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return this->InternalQueryInterface(iid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = this->InternalRelease();
    if (n == 0) {
      this->ref_ = 1;  // a reference taken and dropped inside FinalRelease must not re-enter
      this->FinalRelease();
      delete this;
    }
    return n;
  }
};

// T inside an aggregate: every IUnknown call goes to the outer object.
template <class T>
class CComContainedObject : public T {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    return this->outer_->QueryInterface(iid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->outer_->Release(); }
};

// The inner, non-delegating unknown that an aggregating outer object holds; T's own
// interfaces delegate their IUnknown to the outer object.
template <class T>
class CComAggObject : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* outer) {
    com_detail::LockModule();
    contained_.SetOuterUnknown(outer);
  }
  virtual ~CComAggObject() { com_detail::UnlockModule(); }

  // *pp holds one reference on the inner unknown.
  static HRESULT CreateInstance(IUnknown* outer, CComAggObject<T>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!outer) return E_INVALIDARG;
    auto* p = new (std::nothrow) CComAggObject<T>(outer);
    if (!p) return E_OUTOFMEMORY;
    p->ref_ = 1;
    HRESULT hr = p->contained_.FinalConstruct();
    if (FAILED(hr)) {
      p->contained_.FinalRelease();
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return contained_.InternalQueryInterface(iid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&ref_)); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ULONG(InterlockedDecrement(&ref_));
    if (n == 0) {
      ref_ = 1;
      contained_.FinalRelease();
      delete this;
    }
    return n;
  }

  T* Object() { return &contained_; }

 private:
  LONG ref_ = 0;
  CComContainedObject<T> contained_;
};

// Creates T for a class factory: aggregated when outer is given (then iid must be IUnknown).
template <class T>
HRESULT CComCreateInstance(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) {
    if (!IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    CComAggObject<T>* p = nullptr;
    HRESULT hr = CComAggObject<T>::CreateInstance(outer, &p);
    if (FAILED(hr)) return hr;
    *ppv = static_cast<IUnknown*>(p);
    return S_OK;
  }
  CComObject<T>* p = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  hr = p->QueryInterface(iid, ppv);
  p->Release();
  return hr;
}
