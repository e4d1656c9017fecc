// The graph manager: hosts the modules, owns the engine's parts, saves and loads.
#pragma once

#include <vector>

#include "detection_objects.h"
#include "engine_core.h"
#include "engine_faults.h"
#include "engine_feed.h"
#include "engine_object.h"
#include "feed_pipe.h"
#include "log_objects.h"
#include "network_objects.h"
#include "qzn_engine.h"
#include "stat_objects.h"

// Called by the host's user-interface thread; the feed may be called from any thread.
class CGraphManager : public EngineObject<IQznGraphManager, IQznEngineFeed> {
 public:
  CGraphManager();

  // Reserved slots do nothing and answer E_NOTIMPL. Their place in the vtable follows from the
  // interface's declaration, not from the order of this list.
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP SetApplicationType(LONG nType) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP AddModule(IDispatch* pModule) override;
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Stop() override;
  STDMETHODIMP Run() override;
  STDMETHODIMP BeginSaveProject() override;
  STDMETHODIMP EndSaveProject() override;
  STDMETHODIMP Reserved18() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP SaveProjectData(IStorage* pStorage) override;
  STDMETHODIMP LoadProjectData(IStorage* pStorage) override;
  STDMETHODIMP Initialize() override;
  STDMETHODIMP FindModule(BSTR bstrCLSID, IDispatch** ppModule) override;
  STDMETHODIMP SaveSettings(IStorage* pStorage) override;
  STDMETHODIMP LoadSettings(IStorage* pStorage) override;
  STDMETHODIMP ClearData() override;
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP CompleteSetup() override;
  STDMETHODIMP SetGraphOption(LONG nOption) override;

  STDMETHODIMP AddConversation(ULONG nPID, ULONG dwLocalAddress, ULONG nLocalPort,
                               ULONG dwRemoteAddress, ULONG nRemotePort,
                               BSTR bstrProtocol) override;
  STDMETHODIMP AddHttpRequest(ULONG nPID, BSTR bstrHost, BSTR bstrUrl,
                              BSTR bstrContentType) override;
  STDMETHODIMP AddMail(ULONG nPID, BSTR bstrSenderName, BSTR bstrSenderEmail,
                       BSTR bstrSubject) override;
  STDMETHODIMP AddDnsQuery(ULONG nPID, BSTR bstrHostName, ULONG dwAddress) override;
  STDMETHODIMP SetHostName(ULONG dwAddress, BSTR bstrName) override;
  STDMETHODIMP FailMethod(BSTR bstrMethod, HRESULT hrResult) override;
  STDMETHODIMP ClearFailures() override;
  STDMETHODIMP ExcludeProperty(LONG nLogId, LONG nIndex, LONG bExcluded) override;
  STDMETHODIMP AddDetection(ULONG nPID, ULONG nSeverity, BSTR bstrSummary, BSTR bstrPath) override;
  STDMETHODIMP ReadJournal(BSTR* pbstrLines) override;
  STDMETHODIMP ClearJournal() override;

 private:
  // Private, so that outside code cannot delete a manager or put one on the stack: it ends through
  // Release, whose delete reaches this through the base's virtual destructor.
  ~CGraphManager() override;
  std::vector<IQznBaseModule*> Modules() const;
  void StopAll();
  HRESULT CloseDown();

  // Passed to the parts that share it. As a member it is destroyed after the destructor's body, so
  // it is still there while the parts are released.
  std::shared_ptr<EngineCore> core_;
  // This pointer and the six below each own one reference. They are set in the constructor and not
  // changed afterwards, so they are read without the lock.
  CPacketsProvider* packets_;
  CIPModule* ip_;
  CTCPModule* tcp_;
  CLogModule* logModule_;
  CStatObject* stats_;
  CDnsAnalyzer* dns_;
  CDetectionAnalyzer* detection_;

  mutable CRITICAL_SECTION lock_;  // guards the members below
  std::vector<IQznBaseModule*> modules_;  // counted, in the order they were added
  IStorage* settings_ = nullptr;          // counted: an in-memory copy of the last settings loaded
  LONG applicationType_ = 1;
  LONG graphOption_ = 0;
  bool initialized_ = false;
  bool running_ = false;
  bool saving_ = false;
  bool shutDown_ = false;
  std::unique_ptr<FeedPipe> feedPipe_;  // other processes' way into the feed, when asked for
  PartFaults partFaults_;  // from the environment when made; read-only after
};
