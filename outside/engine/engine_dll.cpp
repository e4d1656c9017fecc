// The in-process server: the graph manager's class object and its registration.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "graph_manager.h"

namespace {

HMODULE g_module = nullptr;
volatile LONG g_serverLocks = 0;

const wchar_t kClassName[] = L"Kordo Graph Manager";

class CGraphManagerFactory : public EngineObject<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* manager = new (std::nothrow) CGraphManager();
    if (!manager) return E_OUTOFMEMORY;
    HRESULT hr = static_cast<IQznGraphManager*>(manager)->QueryInterface(riid, ppv);
    static_cast<IQznGraphManager*>(manager)->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock) {
      InterlockedIncrement(&g_serverLocks);
    } else {
      InterlockedDecrement(&g_serverLocks);
    }
    return S_OK;
  }
};

std::wstring ClassKey() {
  wchar_t clsid[40] = {};
  StringFromGUID2(CLSID_QznGraphManager, clsid, 40);
  return std::wstring(L"CLSID\\") + clsid;
}

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_QznGraphManager) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) CGraphManagerFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() {
  return g_engineObjectCount == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
  std::wstring key = ClassKey();
  HKEY classKey = nullptr, serverKey = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &classKey, nullptr);
  if (status == ERROR_SUCCESS) status = SetText(classKey, nullptr, kClassName);
  if (status == ERROR_SUCCESS) {
    status = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                             &serverKey, nullptr);
  }
  if (status == ERROR_SUCCESS) status = SetText(serverKey, nullptr, path);
  if (status == ERROR_SUCCESS) status = SetText(serverKey, L"ThreadingModel", L"Both");
  if (serverKey) RegCloseKey(serverKey);
  if (classKey) RegCloseKey(classKey);
  return status == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
