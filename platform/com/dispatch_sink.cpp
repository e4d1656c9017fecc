/*
 * Receives events from a COM source through IDispatch::Invoke and passes them to handlers chosen
 * by DISPID. Each entry gives an id, the expected parameter types and a handler. Invoke finds the
 * entry, converts the arguments to those types in declaration order, calls the handler and frees
 * the converted copies. The sink offers no type information and resolves no names.
 */
#include "dispatch_sink.h"

#include <new>

// Returns null when the sink itself cannot be allocated.
CDispatchSink* CDispatchSink::Create(const IID& eventIid, std::vector<Entry> entries) {
  return new (std::nothrow) CDispatchSink(eventIid, std::move(entries));
}

CDispatchSink::CDispatchSink(const IID& eventIid, std::vector<Entry> entries)
    : eventIid_(eventIid), entries_(std::move(entries)) {}

STDMETHODIMP CDispatchSink::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The event interface is answered with the IDispatch vtable, so the source must fire its events
  // through Invoke.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, eventIid_)) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDispatchSink::AddRef() { return ULONG(InterlockedIncrement(&ref_)); }

STDMETHODIMP_(ULONG) CDispatchSink::Release() {
  ULONG n = ULONG(InterlockedDecrement(&ref_));
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CDispatchSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CDispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// Events are fired by DISPID; a sink has no names to offer.
STDMETHODIMP CDispatchSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CDispatchSink::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argErr) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  const Entry* entry = nullptr;
  // The loop does not stop at a match, so of several entries with the same id the last one wins.
  for (const Entry& e : entries_) {
    if (e.id == id) entry = &e;
  }
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  const UINT count = params ? params->cArgs : 0;
  if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
  // Counts must match exactly; a source cannot leave out optional arguments.
  if (count != entry->params.size()) return DISP_E_BADPARAMCOUNT;

  // DISPPARAMS holds the arguments last first.
  std::vector<VARIANT> args(count);
  HRESULT hr = S_OK;
  UINT converted = 0;
  for (; converted < count; ++converted) {
    VariantInit(&args[converted]);
    // With three arguments, the first declared one is rgvarg[2]: for converted = 0 the index is 3
    // - 1 - 0 = 2.
    VARIANTARG* from = &params->rgvarg[count - 1 - converted];
    hr = VariantChangeType(&args[converted], from, 0, entry->params[converted]);
    if (FAILED(hr)) {
      // The reported index is the position in rgvarg, not in declaration order.
      if (argErr) *argErr = count - 1 - converted;
      hr = DISP_E_TYPEMISMATCH;
      break;
    }
  }
  if (SUCCEEDED(hr)) {
    if (result) VariantInit(result);
    // An exception must not unwind into the caller's frames: the event source is COM code,
    // often on its own worker thread.
    try {
      // The arguments are freed after this call, so a handler must copy whatever it wants to keep.
      if (entry->handler) entry->handler(args.data());
    } catch (...) {
      hr = DISP_E_EXCEPTION;
    }
  }
  // Runs after success, a failed conversion or an exception alike. An argument whose conversion
  // failed is not counted in converted.
  for (UINT i = 0; i < converted; ++i) VariantClear(&args[i]);
  return hr;
}
