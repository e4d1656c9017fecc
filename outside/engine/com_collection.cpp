/*
 * Serves a list of VARIANTs to COM callers by count, by 1-based index and through an enumerator.
 * The collection owns one reference for each dispatch item it was given and drops them when it is
 * destroyed. An enumerator works on its own copies, so items added later do not show up in one
 * already handed out, and it stays usable after the collection is gone.
 */
#include "com_collection.h"

namespace {

class CVariantEnum : public EngineObject<IEnumVARIANT> {
 public:
  CVariantEnum(const std::vector<VARIANT>& items, ULONG at) : at_(at) {
    for (const VARIANT& v : items) {
      VARIANT copy;
      VariantInit(&copy);
      VariantCopy(&copy, const_cast<VARIANT*>(&v));
      items_.push_back(copy);
    }
  }
  STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < count && at_ < items_.size(); ++n, ++at_) {
      VariantInit(&out[n]);
      VariantCopy(&out[n], &items_[at_]);
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Compared with what is left, so the sum cannot overflow: with 5 items at position 3, a skip
    // of 4 exceeds the 2 left and stops at 5.
    at_ = count > items_.size() - at_ ? ULONG(items_.size()) : at_ + count;
    return at_ < items_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = new CVariantEnum(items_, at_);
    return S_OK;
  }

 private:
  ~CVariantEnum() override {
    for (VARIANT& v : items_) VariantClear(&v);
  }
  std::vector<VARIANT> items_;
  ULONG at_;
};

}  // namespace

CEngineCollection::~CEngineCollection() {
  for (VARIANT& v : items_) VariantClear(&v);
}

void CEngineCollection::AddDispatch(IDispatch* item) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = item;
  if (item) item->AddRef();
  items_.push_back(v);
}

STDMETHODIMP CEngineCollection::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  ENGINE_FAULT_POINT(*core_, L"IQznCollection.Count");
  *pVal = LONG(items_.size());
  return S_OK;
}

STDMETHODIMP CEngineCollection::get_Item(VARIANT Index, VARIANT* pRetVal) {
  if (!pRetVal) return E_POINTER;
  VARIANT number;
  VariantInit(&number);
  // A numeric string still converts, so "2" finds the second item.
  if (FAILED(VariantChangeType(&number, &Index, 0, VT_I4))) return E_FAIL;  // no text keys
  LONG at = number.lVal;
  // The test for values below 1 comes first, so the cast sees only positive numbers.
  if (at < 1 || ULONG(at) > items_.size()) return E_INVALIDARG;
  VariantInit(pRetVal);
  return VariantCopy(pRetVal, &items_[size_t(at) - 1]);
}

STDMETHODIMP CEngineCollection::get__NewEnum(IUnknown** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new CVariantEnum(items_, 0);
  return S_OK;
}
