// Templates that give a monitor module the interfaces through which the engine hosts it: base
// module, module control and log info. A module class derives from them in this order (then
// CQznModulePropertySetting, CQznStatInfoImpl, CSimpleDetectionAnalyzerSinkImpl, its own
// monitor interface, its connection points and the object root) and overrides what is marked
// module-specific.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "com_dispatch.h"
#include "com_object.h"
#include "com_ptr.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

// A peer module and the peer interfaces it answered. None of them is counted: the engine owns
// the modules and outlives every use made of them.
struct CQznModuleLink {
  IQznBaseModule* pModule = nullptr;
  IUnknown* pIdentity = nullptr;  // the peer's IUnknown, to recognise it again
  IUnknown* pPrimary = nullptr;
  IUnknown* pSecondary = nullptr;

  static CQznModuleLink Make(IQznBaseModule* pPeer);
};

// The object's IUnknown identity, without keeping a reference.
IUnknown* QznIdentity(IUnknown* p);

// A new BSTR copy of text into *pVal: E_OUTOFMEMORY when it cannot be had.
HRESULT QznCopyText(const std::wstring& text, BSTR* pVal);

template <class T>
class CQznBaseModuleImplT : public IDispatchImpl<IQznBaseModule, &IID_IQznBaseModule> {
 public:
  STDMETHODIMP get_Name(BSTR* pVal) override {
    if (!pVal) return S_FALSE;
    return QznCopyText(m_strName, pVal);
  }
  STDMETHODIMP put_Name(BSTR newVal) override {
    m_strName = newVal ? newVal : L"";
    return S_OK;
  }
  STDMETHODIMP get_Enable(long* pVal) override {
    if (pVal) *pVal = m_nEnable;
    return S_OK;
  }
  STDMETHODIMP put_Enable(long newVal) override {
    m_nEnable = newVal;
    return S_OK;
  }
  STDMETHODIMP get_ApplicationType(long* pVal) override {
    if (pVal) *pVal = m_nApplicationType;
    return S_OK;
  }
  STDMETHODIMP put_ApplicationType(long newVal) override {
    m_nApplicationType = newVal;
    return S_OK;
  }

  STDMETHODIMP IsConnectedWith(IQznBaseModule* pDstModule) override {
    if (!pDstModule) return S_FALSE;
    IUnknown* peer = QznIdentity(pDstModule);
    if (Find(m_outputModules, peer) >= 0) return S_OK;
    return Find(m_inputModules, peer) >= 0 ? S_OK : S_FALSE;
  }

  STDMETHODIMP ConnectModule(IQznBaseModule* pOutputModule) override {
    if (!pOutputModule || !static_cast<T*>(this)->CanConnectTo(pOutputModule)) return S_FALSE;
    IQznBaseModule* self = nullptr;
    HRESULT hr = this->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&self));
    if (FAILED(hr)) return hr;
    hr = pOutputModule->AcceptModule(self);
    self->Release();
    if (hr != S_OK) return hr;
    m_outputModules.push_back(CQznModuleLink::Make(pOutputModule));
    return S_OK;
  }

  STDMETHODIMP AcceptModule(IQznBaseModule* pInputModule) override {
    if (!pInputModule || !static_cast<T*>(this)->CanAcceptFrom(pInputModule)) return S_FALSE;
    m_inputModules.push_back(CQznModuleLink::Make(pInputModule));
    return S_OK;
  }

  STDMETHODIMP OnManagerNotify(long nEventCode, hyper nEventParam1, hyper) override {
    IUnknown* p = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(static_cast<uint32_t>(nEventParam1)));
    if (nEventCode == Kordo_GME_REMOVE_MODULE && p) {
      IUnknown* peer = QznIdentity(p);
      ptrdiff_t i = Find(m_inputModules, peer);
      if (i >= 0) {
        m_inputModules.erase(m_inputModules.begin() + i);
      } else if ((i = Find(m_outputModules, peer)) >= 0) {
        m_outputModules.erase(m_outputModules.begin() + i);
      }
    } else if (nEventCode == Kordo_GME_JOINGRAPH && p) {
      IQznGraphManager* manager = nullptr;
      if (SUCCEEDED(p->QueryInterface(IID_IQznGraphManager, reinterpret_cast<void**>(&manager)))) {
        manager->Release();  // kept without a reference: the engine owns it
        m_pGraphManager = manager;
      }
    }
    return S_OK;
  }

  STDMETHODIMP SaveData(IUnknown*) override { return S_OK; }
  STDMETHODIMP LoadData(IUnknown*) override { return S_OK; }

  // True when the peer answers the primary peer interface.
  virtual bool CanConnectTo(IQznBaseModule* pPeer) {
    IUnknown* primary = nullptr;
    if (FAILED(pPeer->QueryInterface(IID_IQznModuleLinkPrimary, reinterpret_cast<void**>(&primary)))) return false;
    primary->Release();
    return true;
  }
  virtual bool CanAcceptFrom(IQznBaseModule*) { return false; }

  virtual ~CQznBaseModuleImplT() = default;

  const std::vector<CQznModuleLink>& InputModules() const { return m_inputModules; }
  const std::vector<CQznModuleLink>& OutputModules() const { return m_outputModules; }
  IQznGraphManager* GraphManager() const { return m_pGraphManager; }

 protected:
  static ptrdiff_t Find(const std::vector<CQznModuleLink>& links, IUnknown* identity) {
    for (size_t i = 0; i < links.size(); ++i) {
      if (links[i].pIdentity == identity) return ptrdiff_t(i);
    }
    return -1;
  }

  long m_nApplicationType = 1;  // statistics are built only for type 2
  std::wstring m_strName;
  IQznGraphManager* m_pGraphManager = nullptr;  // not counted
  std::vector<CQznModuleLink> m_inputModules;
  std::vector<CQznModuleLink> m_outputModules;
  long m_nEnable = 1;
};

// Adds the class id property.
template <class T, const CLSID* pclsid>
class CQznBaseModuleCLSIDImplT : public CQznBaseModuleImplT<T> {
 public:
  STDMETHODIMP get_CLSID(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    LPOLESTR text = nullptr;
    if (FAILED(StringFromCLSID(*pclsid, &text))) return E_OUTOFMEMORY;
    HRESULT hr = QznCopyText(text, pVal);
    CoTaskMemFree(text);
    return hr;
  }
  static const CLSID& ClassId() { return *pclsid; }
};

template <class T>
class CQznModuleControlImplT : public IDispatchImpl<IQznModuleControl, &IID_IQznModuleControl> {
 public:
  STDMETHODIMP get_State(long* pVal) override {
    if (!pVal) return S_FALSE;
    *pVal = m_nState.load();
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    m_nState = 1;
    return S_OK;
  }
  STDMETHODIMP Run() override {
    m_nState = 2;
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    m_nState = 3;
    return S_OK;
  }
  STDMETHODIMP Resume() override {
    m_nState = 2;
    return S_OK;
  }

 protected:
  // 1 stopped, 2 running, 3 paused. Threads: written by the host's thread, read by the worker.
  std::atomic<long> m_nState{1};
};

template <class T>
class CQznModuleEventImplT : public IDispatchImpl<IQznLogInfo, &IID_IQznLogInfo> {
 public:
  STDMETHODIMP SinkLogModule(IDispatch* piLogModule) override {
    if (!piLogModule) return E_POINTER;
    IQznLogModule* logModule = nullptr;
    HRESULT hr = piLogModule->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&logModule));
    if (FAILED(hr)) return hr;
    logModule->Release();  // kept without a reference: the engine owns it
    m_pLogModule = logModule;
    return S_OK;
  }
  STDMETHODIMP GetRecordLogText(long, long, IDispatch*, BSTR* pbstrResult) override {
    if (pbstrResult) *pbstrResult = nullptr;
    return S_OK;
  }

 protected:
  IQznLogModule* m_pLogModule = nullptr;  // not counted
};
