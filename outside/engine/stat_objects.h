// The statistics object, statistics and counters over the engine's statistics store.
#pragma once

#include <memory>

#include "engine_core.h"
#include "engine_object.h"
#include "qzn_engine.h"

struct StatFaces;

// The Reserved slots answer E_NOTIMPL and touch no state, so calling one changes nothing.
class CStatObject : public EngineObject<IQznStatObject> {
 public:
  explicit CStatObject(std::shared_ptr<EngineCore> core);

  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP CreateStatistics(BSTR bstrName, BSTR bstrDescription,
                                IQznStatistics** ppStatistics) override;
  STDMETHODIMP FindStatistics(BSTR bstrName, IQznStatistics** ppStatistics) override;
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP SetStatCounter(IQznStatCounter* pCounter, LONGLONG nValue, LONG nIndex) override;
  STDMETHODIMP ChangeStatValue(IQznStatCounter* pCounter, LONGLONG nDelta, LONG nIndex) override;

 private:
  // Private, so outside code can neither place the object on the stack nor delete it through this
  // type.
  ~CStatObject() override;
  std::shared_ptr<EngineCore> core_;
  // StatFaces is only declared here; shared_ptr accepts the incomplete type because its deleter is
  // fixed where the pointer is created.
  std::shared_ptr<StatFaces> faces_;
};
