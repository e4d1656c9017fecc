/*
 * Helpers for the module templates: they reduce COM objects to a comparable identity, copy text
 * into BSTRs and record which link interfaces a peer module answers.
 */
#include "module_base.h"

IUnknown* QznIdentity(IUnknown* p) {
  if (!p) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return p;
  // COM answers IUnknown with the same pointer each time, so it still identifies the object once
  // the reference is returned.
  identity->Release();
  return identity;
}

HRESULT QznCopyText(const std::wstring& text, BSTR* pVal) {
  *pVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

CQznModuleLink CQznModuleLink::Make(IQznBaseModule* pPeer) {
  CQznModuleLink link;
  link.pModule = pPeer;
  link.pIdentity = QznIdentity(pPeer);
  if (SUCCEEDED(pPeer->QueryInterface(IID_IQznModuleLinkPrimary, reinterpret_cast<void**>(&link.pPrimary)))) {
    link.pPrimary->Release();
  }
  if (SUCCEEDED(pPeer->QueryInterface(IID_IQznModuleLinkSecondary, reinterpret_cast<void**>(&link.pSecondary)))) {
    link.pSecondary->Release();
  }
  return link;
}
