// In-process server support: the class table, class factories, self-registration and the four
// DLL entry points. A server DLL (CMake: tarvik_com_server(target), resource 1 TYPELIB) says:
//
//   const CComClassEntry kClasses[] = {
//       COM_CLASS_ENTRY(CMyObject, CLSID_MyObject, L"CMyObject Object", L"Vendor.MyObject.1",
//                       L"Vendor.MyObject"),
//   };
//   const CComServerInfo kServer = {kClasses, 1, &LIBID_MyLib, &LIBID_MyLib, L"MyServer", L"MyServer.DLL"};
//   TARVIK_COM_SERVER_EXPORTS(kServer)
//
// where CMyObject derives from CComObjectRootEx<CComMultiThreadModel> and its interfaces
// (IDispatchImpl<IMy, &IID_IMy> for a dual one) and lists them in BEGIN_COM_MAP/END_COM_MAP.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>

#include "com_object.h"

// One creatable class of a server.
struct CComClassEntry {
  const CLSID* clsid;
  HRESULT (*create)(IUnknown* outer, REFIID iid, void** ppv);
  const wchar_t* description;               // default value of the class key and the ProgID keys
  const wchar_t* progId;                    // "Vendor.Class.1"
  const wchar_t* versionIndependentProgId;  // "Vendor.Class"
};

#define COM_CLASS_ENTRY(Class, clsid, description, progId, viProgId) \
  {&(clsid), &CComCreateInstance<Class>, description, progId, viProgId}

// What a server registers. The type library is resource TYPELIB 1 of the server's own file.
struct CComServerInfo {
  const CComClassEntry* classes;
  size_t classCount;
  const GUID* libid;           // null: no type library
  const GUID* appid;           // null: no application id
  const wchar_t* appName;      // default value of HKCR\AppID\{appid}
  const wchar_t* appFileName;  // HKCR\AppID\<file name>, for example "Server.DLL"
};

// The file of the binary that contains this code (the server DLL, or an executable).
HMODULE ComThisModule();

HRESULT ComGetClassObject(const CComServerInfo& server, REFCLSID clsid, REFIID iid, void** ppv);
HRESULT ComCanUnloadNow();
HRESULT ComRegisterServer(const CComServerInfo& server);
HRESULT ComUnregisterServer(const CComServerInfo& server);

// Defines DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer of a
// server; the CMake helper tarvik_com_server() exports them under their plain names.
#define TARVIK_COM_SERVER_EXPORTS(server)                                                         \
  STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {                              \
    return ComGetClassObject(server, clsid, iid, ppv);                                            \
  }                                                                                               \
  STDAPI DllCanUnloadNow() { return ComCanUnloadNow(); }                                          \
  STDAPI DllRegisterServer() { return ComRegisterServer(server); }                                \
  STDAPI DllUnregisterServer() { return ComUnregisterServer(server); }
