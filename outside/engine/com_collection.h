// IQznCollection over VARIANT items, 1-based, with an IEnumVARIANT over copies.
#pragma once

#include <memory>
#include <vector>

#include "engine_core.h"
#include "engine_object.h"
#include "qzn_modules.h"

class CEngineCollection : public EngineObject<IQznCollection> {
 public:
  explicit CEngineCollection(std::shared_ptr<EngineCore> core) : core_(std::move(core)) {}
  // Takes a reference of each dispatch item.
  void AddDispatch(IDispatch* item);

  STDMETHODIMP get_Count(LONG* pVal) override;
  STDMETHODIMP get_Item(VARIANT Index, VARIANT* pRetVal) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;

 private:
  ~CEngineCollection() override;
  std::shared_ptr<EngineCore> core_;
  std::vector<VARIANT> items_;
};
