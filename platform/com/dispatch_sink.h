// A small IDispatch for the program's event subscriptions: it answers the event interface's id
// and calls a handler per DISPID, with the arguments coerced to the types the table names.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <initializer_list>
#include <vector>

// Threads: the handlers run on the thread that fires the event (a module's worker thread, for
// example); the table is fixed at construction and read without a lock.
class CDispatchSink : public IDispatch {
 public:
  // args[i] is argument i in declaration order, already of the type the entry names. An
  // exception out of a handler is answered with DISP_E_EXCEPTION.
  using Handler = std::function<void(const VARIANT* args)>;
  struct Entry {
    DISPID id;
    std::vector<VARTYPE> params;  // VT_I4 and VT_DISPATCH are what the events carry
    Handler handler;
  };

  // Creates a sink with one reference that answers IUnknown, IDispatch and eventIid.
  static CDispatchSink* Create(const IID& eventIid, std::vector<Entry> entries);

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

 private:
  CDispatchSink(const IID& eventIid, std::vector<Entry> entries);
  virtual ~CDispatchSink() = default;

  LONG ref_ = 1;
  IID eventIid_;
  std::vector<Entry> entries_;
};
