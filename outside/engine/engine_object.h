// Reference counting, interface lookup and the IDispatch entries for the engine's COM objects.
// The engine's interfaces are early bound and described by no type library: IDispatch answers
// no names and no invocations, so the objects list their interfaces as bases instead of going
// through the dispatch templates.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "com_object.h"

template <class... Ifaces>
class EngineObject : public Ifaces... {
  using First = std::tuple_element_t<0, std::tuple<Ifaces...>>;

 public:
  // Live objects keep the server loaded (DllCanUnloadNow).
  EngineObject() { com_detail::LockModule(); }
  virtual ~EngineObject() { com_detail::UnlockModule(); }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<First*>(this);
    } else if (riid == IID_IDispatch) {
      if constexpr (std::is_base_of_v<IDispatch, First>) *ppv = static_cast<First*>(this);
    } else {
      ((*ppv == nullptr && riid == __uuidof(Ifaces) ? (*ppv = static_cast<Ifaces*>(this)) : nullptr),
       ...);
    }
    if (!*ppv) *ppv = QueryMore(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
  }

 protected:
  // Interfaces beyond the listed ones; no reference taken here.
  virtual void* QueryMore(REFIID) { return nullptr; }

 private:
  volatile LONG refs_ = 1;  // the creator's reference
};

// Hands out an interface with a reference of its own; E_POINTER for a null out-pointer.
template <class I>
HRESULT HandOut(I* object, I** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

HRESULT CopyText(const std::wstring& text, BSTR* out);
