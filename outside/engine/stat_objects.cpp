/*
 * Presents the engine's statistics store as COM objects: statistics hold counter groups, and
 * counters can hold child counters. Nearly every object handed out comes through one cache owned
 * by the statistics object, so asking twice for the same stored item yields the same COM object.
 * Values live in the store's counters, not in the COM objects. The cache holds counted references
 * to the objects, while they point back to it only weakly. Changes made through the statistics
 * object first have to prove that the counter passed in is one of its own.
 */
#include "stat_objects.h"

#include <map>

#include "com_collection.h"

// One COM object per statistics and per counter for as long as the statistics object lives:
// the dashboard keeps the category counters it found without a reference of its own. Objects
// are made and looked up from any thread: guarded by the lock.
struct StatFaces {
  StatFaces() { InitializeCriticalSection(&lock); }
  ~StatFaces() { DeleteCriticalSection(&lock); }
  // Takes the map out under the lock and releases afterwards, so that destructors started by a
  // Release do not run while the lock is held.
  void ReleaseAll() {
    std::map<const void*, IUnknown*> held;
    EnterCriticalSection(&lock);
    held.swap(faces);
    LeaveCriticalSection(&lock);
    for (auto& entry : held) entry.second->Release();
  }
  CRITICAL_SECTION lock;
  std::map<const void*, IUnknown*> faces;  // counted, keyed by the store's item
};

namespace {

// The object of an item with a new reference; made on first use. Without a cache (the
// statistics object is gone) a fresh object is made.
template <class Face, class Interface, class Item>
Interface* FaceFor(const std::weak_ptr<StatFaces>& weak, const std::shared_ptr<EngineCore>& core,
                   const std::shared_ptr<Item>& item) {
  std::shared_ptr<StatFaces> faces = weak.lock();
  // The caller gets the single reference a new object starts with. Nothing remembers this object,
  // so another request makes another one.
  if (!faces) return new Face(core, item, weak);
  EnterCriticalSection(&faces->lock);
  // The item's address is a sound key because the cached object shares ownership of the item: the
  // address cannot be reused while the entry exists. Lookup and creation stay under one lock, or
  // two threads could each make an object for the same item.
  IUnknown*& slot = faces->faces[item.get()];
  if (!slot) slot = static_cast<Interface*>(new Face(core, item, weak));
  // The reference from creation belongs to the cache; this one is the caller's, who must release
  // it.
  slot->AddRef();
  // Valid because the slot was filled through the same Interface. An item type must therefore
  // always be requested with the same interface.
  Interface* face = static_cast<Interface*>(slot);
  LeaveCriticalSection(&faces->lock);
  return face;
}

std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Lets the statistics object find its own counters behind an IQznStatCounter pointer, and
// only its own.
const IID IID_EngineCounterAccess = {0x6b0c3d21, 0x5a44, 0x4e0b,
                                     {0x9c, 0x1d, 0x2f, 0x7e, 0x4a, 0x9b, 0x12, 0x01}};

class CStatCounter : public EngineObject<IQznStatCounter> {
 public:
  // Keeps the cache weakly: a counted pointer would close a circle of cache, object and cache. It
  // is needed to give children the same caching as their parent.
  CStatCounter(std::shared_ptr<EngineCore> core, std::shared_ptr<StatCounter> counter,
               std::weak_ptr<StatFaces> faces)
      : core_(std::move(core)), counter_(std::move(counter)), faces_(std::move(faces)) {}
  const std::shared_ptr<StatCounter>& Counter() const { return counter_; }

  STDMETHODIMP get_ID(BSTR* pVal) override { return CopyText(counter_->Id(), pVal); }
  STDMETHODIMP get_Name(BSTR* pVal) override { return CopyText(counter_->Name(), pVal); }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP get_Data(LONGLONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = counter_->Value();
    return S_OK;
  }
  // Writes straight to the shared store counter, so each holder of this counter sees the new
  // value.
  STDMETHODIMP put_Data(LONGLONG newVal) override {
    counter_->Set(newVal);
    return S_OK;
  }
  // The child is made in the store first and then wrapped. The returned object carries a reference
  // for the caller.
  STDMETHODIMP CreateChildCounter(BSTR bstrID, BSTR bstrCaption, LONG,
                                  IQznStatCounter** ppCounter) override {
    if (!ppCounter) return E_POINTER;
    *ppCounter = FaceFor<CStatCounter, IQznStatCounter>(
        faces_, core_, core_->stats.AddChild(counter_, FromBstr(bstrID), FromBstr(bstrCaption)));
    return S_OK;
  }
  STDMETHODIMP EnumerateCounters(IQznCollection** ppCollection) override {
    if (!ppCollection) return E_POINTER;
    *ppCollection = nullptr;
    ENGINE_FAULT_POINT(*core_, L"IQznStatCounter.EnumerateCounters");
    auto* collection = new CEngineCollection(core_);
    // Walks the list the store returns for this counter; each child gets its cached object, so
    // pointers from separate enumerations compare equal while the cache lives.
    for (const auto& child : core_->stats.Children(*counter_)) {
      auto* item = FaceFor<CStatCounter, IQznStatCounter>(faces_, core_, child);
      collection->AddDispatch(item);
      // Gives back the reference FaceFor added for this loop; without it each enumeration would
      // leak one per child.
      item->Release();
    }
    *ppCollection = collection;
    return S_OK;
  }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  // One value per counter: index 0.
  STDMETHODIMP GetStatCounter(LONG nIndex, LONGLONG* pValue) override {
    if (!pValue) return E_POINTER;
    ENGINE_FAULT_POINT(*core_, L"IQznStatCounter.GetStatCounter");
    // Any index but 0 is refused, and the output is then left untouched.
    if (nIndex != 0) return E_INVALIDARG;
    *pValue = counter_->Value();
    return S_OK;
  }

 protected:
  // The explicit cast matters: the result travels as void* and OwnCounter reads it back as
  // IQznStatCounter*, so it must be exactly that base pointer.
  void* QueryMore(REFIID riid) override {
    return riid == IID_EngineCounterAccess ? static_cast<IQznStatCounter*>(this) : nullptr;
  }

 private:
  std::shared_ptr<EngineCore> core_;
  std::shared_ptr<StatCounter> counter_;
  std::weak_ptr<StatFaces> faces_;
};

class CStatistics : public EngineObject<IQznStatistics> {
 public:
  // Like a counter object, it shares ownership of its stored item, which therefore outlives its
  // removal from anywhere else while this object exists.
  CStatistics(std::shared_ptr<EngineCore> core, std::shared_ptr<Statistics> statistics,
              std::weak_ptr<StatFaces> faces)
      : core_(std::move(core)), statistics_(std::move(statistics)), faces_(std::move(faces)) {}

  STDMETHODIMP get_Name(BSTR* pVal) override { return CopyText(statistics_->name, pVal); }
  STDMETHODIMP get_Description(BSTR* pVal) override {
    return CopyText(statistics_->description, pVal);
  }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  // The index is kept in this COM object and not in the store. It is shared by those holding the
  // cached object, and a newly made object starts at 0.
  STDMETHODIMP put_FilterNodeIdx(LONG newVal) override {
    filterNode_ = newVal;
    return S_OK;
  }
  STDMETHODIMP get_FilterNodeIdx(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = filterNode_;
    return S_OK;
  }
  // Groups are ordinary counters attached to the statistics itself, hence the same object class as
  // for children.
  STDMETHODIMP RegisterStatCounterGroup(BSTR bstrID, BSTR bstrCaption, LONG,
                                        IQznStatCounter** ppGroup) override {
    if (!ppGroup) return E_POINTER;
    *ppGroup = FaceFor<CStatCounter, IQznStatCounter>(
        faces_, core_, core_->stats.AddGroup(statistics_, FromBstr(bstrID), FromBstr(bstrCaption)));
    return S_OK;
  }
  STDMETHODIMP EnumerateCounters(IQznCollection** ppCollection) override {
    if (!ppCollection) return E_POINTER;
    *ppCollection = nullptr;
    ENGINE_FAULT_POINT(*core_, L"IQznStatistics.EnumerateCounters");
    auto* collection = new CEngineCollection(core_);
    // Lists the groups only; deeper counters are reached by enumerating each group in turn.
    for (const auto& group : core_->stats.Groups(*statistics_)) {
      auto* item = FaceFor<CStatCounter, IQznStatCounter>(faces_, core_, group);
      collection->AddDispatch(item);
      item->Release();
    }
    *ppCollection = collection;
    return S_OK;
  }

 private:
  std::shared_ptr<EngineCore> core_;
  std::shared_ptr<Statistics> statistics_;
  std::weak_ptr<StatFaces> faces_;
  LONG filterNode_ = 0;
};

// The store's counter behind an interface pointer, or null for a foreign object.
std::shared_ptr<StatCounter> OwnCounter(IQznStatCounter* counter) {
  if (!counter) return nullptr;
  IQznStatCounter* own = nullptr;
  // The private id is the check. An object that does not know it fails the query, and only after
  // success is the downcast below allowed, since CStatCounter is the class here that answers it.
  if (FAILED(counter->QueryInterface(IID_EngineCounterAccess, reinterpret_cast<void**>(&own)))) {
    return nullptr;
  }
  // Copy the shared pointer before releasing the interface: the counter then stays valid even if
  // that was the last reference to the COM object.
  std::shared_ptr<StatCounter> found = static_cast<CStatCounter*>(own)->Counter();
  own->Release();
  return found;
}

}  // namespace

CStatObject::CStatObject(std::shared_ptr<EngineCore> core)
    : core_(std::move(core)), faces_(std::make_shared<StatFaces>()) {}

// Empties the cache explicitly, because the map holds raw counted pointers that its own destructor
// would not release. Objects still held by clients live on and from then on make uncached ones.
CStatObject::~CStatObject() { faces_->ReleaseAll(); }

STDMETHODIMP CStatObject::CreateStatistics(BSTR bstrName, BSTR bstrDescription,
                                           IQznStatistics** ppStatistics) {
  if (!ppStatistics) return E_POINTER;
  *ppStatistics = FaceFor<CStatistics, IQznStatistics>(
      faces_, core_, core_->stats.Create(FromBstr(bstrName), FromBstr(bstrDescription)));
  return S_OK;
}

// A name that is not found gives S_FALSE and a null pointer, so callers have to test the pointer
// and not just for failure.
STDMETHODIMP CStatObject::FindStatistics(BSTR bstrName, IQznStatistics** ppStatistics) {
  if (!ppStatistics) return E_POINTER;
  *ppStatistics = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznStatObject.FindStatistics");
  auto found = core_->stats.Find(FromBstr(bstrName));
  if (!found) return S_FALSE;
  *ppStatistics = FaceFor<CStatistics, IQznStatistics>(faces_, core_, found);
  return S_OK;
}

// Null, foreign counters and an index other than 0 all give E_INVALIDARG before anything is
// changed. The value goes to the stored counter, just as with put_Data.
STDMETHODIMP CStatObject::SetStatCounter(IQznStatCounter* pCounter, LONGLONG nValue, LONG nIndex) {
  auto counter = OwnCounter(pCounter);
  if (!counter || nIndex != 0) return E_INVALIDARG;
  counter->Set(nValue);
  return S_OK;
}

// Makes the same checks as SetStatCounter but hands the store a difference instead of a new value,
// so callers need not read the counter first and risk losing another thread's change in between.
STDMETHODIMP CStatObject::ChangeStatValue(IQznStatCounter* pCounter, LONGLONG nDelta, LONG nIndex) {
  auto counter = OwnCounter(pCounter);
  if (!counter || nIndex != 0) return E_INVALIDARG;
  counter->Add(nDelta);
  return S_OK;
}
