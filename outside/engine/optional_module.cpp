#include "optional_module.h"

#include <new>

const CLSID CLSID_QznOptionalModule = {0x539254cf, 0x49ed, 0x4382, {0x88, 0x50, 0x56, 0x11, 0x4b, 0x68, 0x1b, 0x35}};

STDMETHODIMP COptionalModule::put_Name(BSTR newVal) {
  name_ = newVal ? std::wstring(newVal, SysStringLen(newVal)) : std::wstring();
  return S_OK;
}

STDMETHODIMP COptionalModule::get_CLSID(BSTR* pVal) {
  wchar_t text[40] = {};
  StringFromGUID2(CLSID_QznOptionalModule, text, 40);
  return CopyText(text, pVal);
}

STDMETHODIMP COptionalModule::get_Enable(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = enable_;
  return S_OK;
}

STDMETHODIMP COptionalModule::put_Enable(LONG newVal) {
  enable_ = newVal;
  return S_OK;
}

STDMETHODIMP COptionalModule::get_ApplicationType(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = applicationType_;
  return S_OK;
}

STDMETHODIMP COptionalModule::put_ApplicationType(LONG newVal) {
  applicationType_ = newVal;
  return S_OK;
}

HRESULT CreateOptionalModule(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* module = new (std::nothrow) COptionalModule();
  if (!module) return E_OUTOFMEMORY;
  HRESULT hr = module->QueryInterface(iid, ppv);
  module->Release();
  return hr;
}
