/*
 * Saves and loads a module's 32-bit settings as a flat stream inside a sub-storage of the host's
 * storage. Both functions take arrays of pointers to the values, and position alone identifies a
 * value, so saving and loading must use the same order.
 */
#include "settings_storage.h"

#include "com_ptr.h"
#include "module_utils.h"

std::wstring GetSettingsStorageName(REFCLSID clsid) { return ClassIdToName(clsid); }

HRESULT SaveSettingsValues(IUnknown* pParantStg, REFCLSID clsid, const int32_t* const* ppValues, size_t nCount) {
  if (!pParantStg) return E_POINTER;
  CComPtr<IStorage> parent;
  HRESULT hr = pParantStg->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&parent));
  if (FAILED(hr)) return hr;
  std::wstring name = GetSettingsStorageName(clsid);
  const DWORD mode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  CComPtr<IStorage> storage;
  hr = parent->CreateStorage(name.c_str(), mode, 0, 0, &storage);
  if (FAILED(hr)) return hr;
  CComPtr<IStream> stream;
  hr = storage->CreateStream(name.c_str(), mode, 0, 0, &stream);
  if (FAILED(hr)) return hr;
  // Write results are not checked: a short stream reads back as defaults.
  const uint8_t version[2] = {0x00, 0x01};
  // Read back low byte first, 0x00 and 0x01 make 256, which passes the test for more than 255 in
  // LoadSettingsValues.
  stream->Write(version, 2, nullptr);
  // Value i lies at offset 2 + 4 * i, the third at 10. New values belong at the end, so that older
  // streams still load.
  for (size_t i = 0; i < nCount; ++i) stream->Write(ppValues[i], 4, nullptr);
  return hr;
}

HRESULT LoadSettingsValues(IUnknown* pParantStg, REFCLSID clsid, int32_t* const* ppValues, size_t nCount) {
  if (!pParantStg) return E_POINTER;
  CComPtr<IStorage> parent;
  HRESULT hr = pParantStg->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&parent));
  if (FAILED(hr)) return hr;
  std::wstring name = GetSettingsStorageName(clsid);
  const DWORD mode = STGM_SHARE_EXCLUSIVE | STGM_READ;
  CComPtr<IStorage> storage;
  hr = parent->OpenStorage(name.c_str(), nullptr, mode, nullptr, 0, &storage);
  if (FAILED(hr)) return hr;
  CComPtr<IStream> stream;
  hr = storage->OpenStream(name.c_str(), nullptr, mode, 0, &stream);
  if (FAILED(hr)) return hr;
  uint8_t version[2] = {0, 0};
  ULONG got = 0;
  stream->Read(version, 2, &got);
  if (got == 2 && (version[0] | (version[1] << 8)) > 255) {
    for (size_t i = 0; i < nCount; ++i) {
      int32_t value;
      // A value the stream does not hold whole leaves the member as it was.
      if (stream->Read(&value, 4, &got) == S_OK && got == 4) *ppValues[i] = value;
    }
  }
  // Still the result of OpenStream, so a stream with a low first word or missing values also
  // counts as success.
  return hr;
}
