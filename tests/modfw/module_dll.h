// Creates a monitor module through its own DLL's class factory, with no registration needed.
// The build names the DLL by its Unix path; Wine sees that folder on drive Z:.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

inline std::wstring WineDllPath(std::wstring path) {
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  return path;
}

// The DLL stays loaded for the rest of the process, as COM would keep it.
inline HRESULT CreateFromModuleDll(const wchar_t* pszDll, REFCLSID clsid, REFIID iid, void** ppv) {
  HMODULE dll = LoadLibraryW(WineDllPath(pszDll).c_str());
  if (!dll) return HRESULT_FROM_WIN32(GetLastError());
  auto get = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  if (!get) return HRESULT_FROM_WIN32(GetLastError());
  IClassFactory* factory = nullptr;
  HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, ppv);
  factory->Release();
  return hr;
}
