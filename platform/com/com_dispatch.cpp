#include "com_dispatch.h"

#include <map>
#include <mutex>

#include "com_module.h"

namespace {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The binary's own library and the type information handed out so far, for the process's life.
struct OwnTypeLibrary {
  std::mutex mutex;
  ITypeLib* lib = nullptr;
  HRESULT loadResult = S_OK;
  bool loaded = false;
  std::map<GUID, ITypeInfo*, GuidLess> infos;
  std::map<GUID, ITypeInfo*, GuidLess> vtableInfos;
};

OwnTypeLibrary& Own() {
  // Never destroyed: objects may still be released while the process ends.
  static OwnTypeLibrary* own = new OwnTypeLibrary;
  return *own;
}

}  // namespace

HRESULT ComGetOwnTypeInfo(REFGUID guid, ITypeInfo** info, bool vtableSide) {
  if (!info) return E_POINTER;
  *info = nullptr;
  OwnTypeLibrary& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  if (!own.loaded) {
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(ComThisModule(), path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    own.loadResult = LoadTypeLibEx(path, REGKIND_NONE, &own.lib);
    own.loaded = true;
  }
  if (FAILED(own.loadResult)) return own.loadResult;
  auto& infos = vtableSide ? own.vtableInfos : own.infos;
  auto it = infos.find(guid);
  if (it == infos.end()) {
    ITypeInfo* found = nullptr;
    HRESULT hr = own.lib->GetTypeInfoOfGuid(guid, &found);
    if (FAILED(hr)) return hr;
    if (vtableSide) {
      HREFTYPE ref = 0;
      ITypeInfo* vtable = nullptr;
      // Fails for what has no interface half (a plain interface): keep the type itself then.
      if (SUCCEEDED(found->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(found->GetRefTypeInfo(ref, &vtable))) {
        found->Release();
        found = vtable;
      }
    }
    it = infos.emplace(guid, found).first;
  }
  *info = it->second;
  (*info)->AddRef();
  return S_OK;
}
