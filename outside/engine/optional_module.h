// The optional analysis module the engine's server offers beside the graph manager: a creatable
// class that a machine's registry may list for the program to add to the engine. It takes part
// in hosting (name, class id, enable flag, application type, notifications) and analyses nothing.
#pragma once

#include <windows.h>

#include <string>

#include "engine_object.h"
#include "qzn_engine.h"

// {539254CF-49ED-4382-8850-56114B681B35}
extern const CLSID CLSID_QznOptionalModule;

class COptionalModule : public EngineObject<IQznBaseModule> {
 public:
  STDMETHODIMP get_Name(BSTR* pVal) override { return CopyText(name_, pVal); }
  STDMETHODIMP put_Name(BSTR newVal) override;
  STDMETHODIMP get_CLSID(BSTR* pVal) override;
  STDMETHODIMP get_Enable(LONG* pVal) override;
  STDMETHODIMP put_Enable(LONG newVal) override;
  STDMETHODIMP get_ApplicationType(LONG* pVal) override;
  STDMETHODIMP put_ApplicationType(LONG newVal) override;
  STDMETHODIMP IsConnectedWith(IQznBaseModule*) override { return S_FALSE; }
  STDMETHODIMP ConnectModule(IQznBaseModule*) override { return S_OK; }
  STDMETHODIMP AcceptModule(IQznBaseModule*) override { return S_OK; }
  STDMETHODIMP OnManagerNotify(LONG, LONGLONG, LONGLONG) override { return S_OK; }
  STDMETHODIMP SaveData(IUnknown*) override { return S_OK; }
  STDMETHODIMP LoadData(IUnknown*) override { return S_OK; }
  STDMETHODIMP Clear() override { return S_OK; }

 private:
  // Called on the host's thread only, as the engine calls its modules.
  std::wstring name_ = L"Optional Analysis Module";
  LONG enable_ = 1;
  LONG applicationType_ = 1;
};

HRESULT CreateOptionalModule(IUnknown* outer, REFIID iid, void** ppv);
