// Owning holders for interface pointers, BSTRs and VARIANTs.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <utility>

// Holds one reference to an interface pointer.
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  // Takes an additional reference; the caller still owns the one it had. Use Attach to hand over a
  // reference instead.
  CComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* p) {
    // AddRef comes before Release so that assigning the held pointer to its own holder is
    // harmless: a count of 1 goes to 2 and back to 1, never to 0.
    if (p) p->AddRef();
    Release();
    p_ = p;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p_; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    // std::addressof is needed because operator& is overloaded and yields the address of p_, not
    // of the holder.
    if (this != std::addressof(other)) {
      Release();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  // For out-parameters: the holder must be empty.
  T** operator&() { return &p_; }
  T* Get() const { return p_; }

  void Release() {
    // The member is cleared before the call, so code that runs during the object's destruction and
    // reaches this holder finds it empty.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  // The reference passes to the caller, who must release it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // An empty holder gives a null pointer with S_OK; otherwise the caller receives its own
  // reference.
  HRESULT CopyTo(T** pp) const {
    if (!pp) return E_POINTER;
    *pp = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // An empty holder reports E_POINTER, the same result as a null pp.
    return p_ ? p_->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp)) : E_POINTER;
  }

 private:
  T* p_ = nullptr;
};

// Holds the interface T that a query on another pointer gave, or nothing.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(IUnknown* from) {
    // The overloaded operator& on *this yields the address of the inherited pointer, which is
    // still null here, so the query's reference lands directly in the holder.
    if (from) from->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&*this));
  }
};

// Owns one BSTR.
class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(const wchar_t* text) : s_(text ? SysAllocString(text) : nullptr) {}
  // Copies exactly length characters, so the text may contain embedded nulls and needs no
  // terminator.
  CComBSTR(const wchar_t* text, UINT length) : s_(SysAllocStringLen(text, length)) {}
  CComBSTR(const CComBSTR& other) : s_(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  ~CComBSTR() { SysFreeString(s_); }

  CComBSTR& operator=(const wchar_t* text) {
    // The copy is made before the old string is freed, because text may point into that string.
    BSTR copy = text ? SysAllocString(text) : nullptr;
    SysFreeString(s_);
    s_ = copy;
    return *this;
  }
  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) {
      BSTR copy = other.Copy();
      SysFreeString(s_);
      s_ = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(s_);
      s_ = std::exchange(other.s_, nullptr);
    }
    return *this;
  }

  operator BSTR() const { return s_; }
  // For out-parameters: the holder must be empty.
  BSTR* operator&() { return &s_; }
  // SysStringLen gives 0 for NULL, so IsEmpty treats NULL and a zero-length string alike.
  UINT Length() const { return SysStringLen(s_); }
  bool IsEmpty() const { return Length() == 0; }
  // A new copy the caller owns (NULL for NULL or when out of memory).
  BSTR Copy() const { return s_ ? SysAllocStringLen(s_, SysStringLen(s_)) : nullptr; }
  // Copy into an out-parameter: E_POINTER for NULL, E_OUTOFMEMORY when the copy fails.
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    // A NULL result is a failure only when there was something to copy; a NULL source gives NULL
    // and S_OK.
    return (*out || !s_) ? S_OK : E_OUTOFMEMORY;
  }
  // Takes ownership of s without copying it; the string held before is freed.
  void Attach(BSTR s) {
    SysFreeString(s_);
    s_ = s;
  }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  void Empty() {
    SysFreeString(s_);
    s_ = nullptr;
  }

 private:
  BSTR s_ = nullptr;
};

// Owns one VARIANT.
class CComVariant : public tagVARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const VARIANT& v) {
    // VariantCopy clears its destination first, so the fresh memory must be a valid VT_EMPTY.
    VariantInit(this);
    VariantCopy(this, const_cast<VARIANT*>(&v));
  }
  CComVariant(const CComVariant& v) : CComVariant(static_cast<const VARIANT&>(v)) {}
  CComVariant(long n) {
    VariantInit(this);
    vt = VT_I4;
    lVal = n;
  }
  CComVariant(int n) : CComVariant(long(n)) {}
  CComVariant(const wchar_t* text) {
    VariantInit(this);
    vt = VT_BSTR;
    // Null text becomes an empty string here, whereas CComBSTR keeps null as NULL.
    bstrVal = SysAllocString(text ? text : L"");
  }
  CComVariant(IDispatch* p) {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    // Balances the Release that VariantClear makes in the destructor.
    if (p) p->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& v) {
    if (this != &v) VariantCopy(this, const_cast<CComVariant*>(&v));
    return *this;
  }
  HRESULT Clear() { return VariantClear(this); }
  // Converts in place, with the same VARIANT as source and destination.
  HRESULT ChangeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }
  HRESULT CopyTo(VARIANT* out) const {
    if (!out) return E_POINTER;
    // Treats out as uninitialised memory: anything it already holds is overwritten, not freed, so
    // the caller must clear it beforehand.
    VariantInit(out);
    return VariantCopy(out, const_cast<CComVariant*>(this));
  }
};
