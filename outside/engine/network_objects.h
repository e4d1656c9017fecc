// The network parts: packets provider, IP module with its conversations, TCP module, DNS
// analyser.
#pragma once

#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_core.h"
#include "engine_object.h"
#include "qzn_engine.h"

// Run and Stop come from the graph manager; the state is all there is to it here.
class CPacketsProvider : public EngineObject<IQznPacketsProvider, IQznModuleControl> {
 public:
  explicit CPacketsProvider(std::shared_ptr<EngineCore> core);

  STDMETHODIMP AddAdapter(BSTR bstrName, LONG nFlag) override;
  STDMETHODIMP RemoveAdapter(BSTR bstrName) override;

  STDMETHODIMP get_State(LONG* pVal) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Resume() override;

  std::vector<std::wstring> Adapters() const;

 private:
  ~CPacketsProvider() override;
  std::shared_ptr<EngineCore> core_;
  mutable CRITICAL_SECTION lock_;  // guards adapters_
  std::vector<std::wstring> adapters_;
  volatile LONG state_ = 1;
};

// Answers IQznIPModule, IQznPropertySchema over the conversation log and, for
// _IQznConversationEvent, IConnectionPointContainer. Conversations are announced on the thread
// that feeds them.
class CIPModule : public EngineObject<IQznIPModule, IQznPropertySchema, IConnectionPointContainer> {
 public:
  explicit CIPModule(std::shared_ptr<EngineCore> core);

  STDMETHODIMP SetStartupFlag(LONG nFlag) override;

  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP CreateRecordSet(BSTR bstrFilter, LONG nParam2, LONG nParam3, LONG nParam4,
                               IQznRecordSet** ppRecordSet) override;
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP get_PropertyCount(LONG* pVal) override;
  STDMETHODIMP GetPropertyInfo(LONG nIndex, IQznPropertyInfo** ppInfo) override;
  STDMETHODIMP GetIndex(BSTR bstrFieldName, LONG* pIndex) override;
  STDMETHODIMP get_Name(BSTR* pVal) override;

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // Appends the conversation and fires OnNewConversation to every subscriber.
  void AddConversation(ULONG pid, ULONG ip1, ULONG port1, ULONG ip2, ULONG port2,
                       const std::wstring& protocol);
  void DropSubscribers();

 private:
  ~CIPModule() override;
  std::shared_ptr<EngineCore> core_;
  IConnectionPoint* point_ = nullptr;  // counted; it holds this container without a reference
  volatile LONG startupFlag_ = 0;
};

class CTCPModule : public EngineObject<IQznTCPModule> {};

class CDnsAnalyzer : public EngineObject<IQznDNSAnalyzer> {
 public:
  explicit CDnsAnalyzer(std::shared_ptr<EngineCore> core) : core_(std::move(core)) {}
  STDMETHODIMP LookupHostName(ULONG dwAddress, BSTR* pbstrName) override;

 private:
  std::shared_ptr<EngineCore> core_;
};
