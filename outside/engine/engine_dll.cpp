// The in-process server: the graph manager, which makes every other part, and the optional
// analysis module are creatable.
#include <new>

#include "com_module.h"
#include "graph_manager.h"
#include "optional_module.h"

namespace {

HRESULT CreateGraphManager(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* manager = new (std::nothrow) CGraphManager();
  if (!manager) return E_OUTOFMEMORY;
  HRESULT hr = static_cast<IQznGraphManager*>(manager)->QueryInterface(iid, ppv);
  // A new manager starts with one reference and a successful QueryInterface adds the caller's, so
  // this Release goes from 2 to 1. When the interface is refused it goes from 1 to 0, which
  // destroys the manager and leaves *ppv null.
  static_cast<IQznGraphManager*>(manager)->Release();
  return hr;
}

const CComClassEntry kClasses[] = {
    {&CLSID_QznGraphManager, &CreateGraphManager, L"Kordo Graph Manager",
     L"Kordo.GraphManager.1", L"Kordo.GraphManager"},
    {&CLSID_QznOptionalModule, &CreateOptionalModule, L"Kordo Optional Analysis Module",
     L"Kordo.OptionalModule.1", L"Kordo.OptionalModule"},
};
const CComServerInfo kServer = {kClasses, 2, nullptr, nullptr, nullptr, nullptr};

}  // namespace

TARVIK_COM_SERVER_EXPORTS(kServer)
