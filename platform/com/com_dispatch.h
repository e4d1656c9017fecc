// IDispatch for dual interfaces and IProvideClassInfo2, both answered from the type library
// in the binary's own file.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

// Type information for guid (an interface or a class) from TYPELIB resource 1 of the binary
// that contains this code. The library is loaded from the file, never looked up by library id
// in the registry: two servers may share one library id, and the registry may name the other
// one's file. The result is cached for the life of the process; *info gets a reference.
// vtableSide asks for the interface half of a dual interface, the one that Invoke calls through.
HRESULT ComGetOwnTypeInfo(REFGUID guid, ITypeInfo** info, bool vtableSide = false);

// Implements IDispatch of the dual interface T (with id *piid) through its type information.
template <class T, const IID* piid>
class IDispatchImpl : public T {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return ComGetOwnTypeInfo(*piid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* info = nullptr;
    HRESULT hr = ComGetOwnTypeInfo(*piid, &info);
    if (FAILED(hr)) return hr;
    hr = info->GetIDsOfNames(names, count, ids);
    info->Release();
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = ComGetOwnTypeInfo(*piid, &info, true);
    if (FAILED(hr)) return hr;
    hr = info->Invoke(static_cast<T*>(this), id, flags, params, result, excep, argErr);
    info->Release();
    return hr;
  }
};

// IProvideClassInfo2 of the class *pclsid whose default source interface is *psource.
template <const CLSID* pclsid, const IID* psource>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return ComGetOwnTypeInfo(*pclsid, info);
  }
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *guid = GUID_NULL;
      return E_INVALIDARG;
    }
    *guid = *psource;
    return S_OK;
  }
};
