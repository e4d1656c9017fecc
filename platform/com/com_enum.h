// Enumerators over a snapshot of items: IEnumVARIANT, IEnumConnections, IEnumConnectionPoints.
// Each enumerator holds its own copy of the items (with references), so it stays valid
// whatever happens to the collection it came from.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "com_object.h"

// VARIANT elements: Copy gives the destination its own string, array or interface reference, and
// Destroy frees it.
struct CopyVariant {
  static void Copy(VARIANT* to, const VARIANT* from) {
    // VariantCopy frees what the destination holds before it writes, and the destination may be
    // raw caller memory, so it must be made VT_EMPTY first.
    VariantInit(to);
    VariantCopy(to, const_cast<VARIANT*>(from));
  }
  static void Destroy(VARIANT* v) { VariantClear(v); }
};

struct CopyConnectData {
  static void Copy(CONNECTDATA* to, const CONNECTDATA* from) {
    *to = *from;
    // The struct assignment copies the bare pointer; this is the reference that Destroy later
    // gives back.
    if (to->pUnk) to->pUnk->AddRef();
  }
  static void Destroy(CONNECTDATA* c) {
    if (c->pUnk) c->pUnk->Release();
  }
};

template <class I>
struct CopyInterface {
  static void Copy(I** to, I* const* from) {
    *to = *from;
    if (*to) (*to)->AddRef();
  }
  static void Destroy(I** p) {
    if (*p) (*p)->Release();
  }
};

// Copier::Copy must accept an uninitialised destination and take its own reference, since Next
// passes it the caller's raw array. Each enumerator counts as one module lock while it lives.
template <class Base, const IID* piid, class T, class Copier>
class CComEnum : public Base {
 public:
  // The items, each copied (with its own reference) into the snapshot.
  static HRESULT Create(const T* items, size_t count, Base** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->items.resize(count);
    for (size_t i = 0; i < count; ++i) Copier::Copy(&snapshot->items[i], &items[i]);
    auto* e = new (std::nothrow) CComEnum(std::move(snapshot), 0);
    if (!e) return E_OUTOFMEMORY;
    *out = e;
    return S_OK;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *piid)) {
      *ppv = static_cast<Base*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&ref_)); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ULONG(InterlockedDecrement(&ref_));
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP Next(ULONG count, T* out, ULONG* fetched) override {
    // A caller that asks for exactly one item may omit fetched, because S_OK or S_FALSE already
    // tells whether it came.
    if (!out || (!fetched && count != 1)) return E_POINTER;
    // With five items and pos_ at 3, Next(4) copies two, sets fetched to 2, leaves pos_ at 5 and
    // returns S_FALSE. The copies belong to the caller.
    ULONG n = 0;
    while (n < count && pos_ < snapshot_->items.size()) Copier::Copy(&out[n++], &snapshot_->items[pos_++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Comparing with the remainder avoids a sum that could wrap. With five items and pos_ at 3,
    // Skip(2) gives S_OK and Skip(3) gives S_FALSE; both end at 5.
    size_t left = snapshot_->items.size() - pos_;
    if (count > left) {
      pos_ = snapshot_->items.size();
      return S_FALSE;
    }
    pos_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone shares the snapshot but has its own position, starting where this one stands, so no
  // item is copied again.
  STDMETHODIMP Clone(Base** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) CComEnum(snapshot_, pos_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  struct Snapshot {
    std::vector<T> items;
    // Runs when the last enumerator sharing the snapshot lets it go, so each item is destroyed
    // once however many clones there were.
    ~Snapshot() {
      for (T& item : items) Copier::Destroy(&item);
    }
  };

  CComEnum(std::shared_ptr<Snapshot> snapshot, size_t pos) : snapshot_(std::move(snapshot)), pos_(pos) {
    com_detail::LockModule();
  }
  virtual ~CComEnum() { com_detail::UnlockModule(); }

  LONG ref_ = 1;
  std::shared_ptr<Snapshot> snapshot_;
  size_t pos_;
};

using CComEnumVariant = CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, CopyVariant>;
using CComEnumConnections = CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, CopyConnectData>;
using CComEnumConnectionPoints =
    CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*, CopyInterface<IConnectionPoint>>;
