/*
 * Turns a server's class table into class factories, the unload answer and registry entries. A
 * class request finds its table row and wraps it in a factory, which later calls the row's create
 * function. Factories and LockServer raise the same module count that ComCanUnloadNow reads.
 * Registration writes keys below HKEY_CLASSES_ROOT and hands the type library to the system;
 * unregistration deletes them, comparing the shared ones with this server's name or path first.
 */
#include "com_module.h"

#include <oleauto.h>

#include <string>

#include "crt_format.h"

namespace {

// Makes objects of one table row. It keeps a reference to the row, not a copy, so the class table
// must outlive the factory.
class CComClassFactory : public IClassFactory {
 public:
  explicit CComClassFactory(const CComClassEntry& entry) : entry_(entry) { com_detail::LockModule(); }
  virtual ~CComClassFactory() { com_detail::UnlockModule(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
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
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    // For rows built with COM_CLASS_ENTRY this is CComCreateInstance, which checks ppv and accepts
    // an outer object only when iid is IUnknown.
    return entry_.create(outer, iid, ppv);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    // Locks nest: two calls with TRUE need two with FALSE before the module count is back where it
    // was.
    if (lock)
      com_detail::LockModule();
    else
      com_detail::UnlockModule();
    return S_OK;
  }

 private:
  LONG ref_ = 1;
  const CComClassEntry& entry_;
};

std::wstring GuidText(const GUID& guid) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(ComThisModule(), path, MAX_PATH);
  return std::wstring(path, n);
}

// Creates HKCR\key and sets one value (name null: the default value).
LONG SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY h = nullptr;
  // Opens the key if it exists, otherwise creates it along with any missing parent keys.
  LONG err = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
  if (err != ERROR_SUCCESS) return err;
  // The size of REG_SZ data is in bytes and includes the terminator: "Both" takes (4 + 1) * 2 = 10
  // bytes.
  err = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return err;
}

// The value's text, or empty when the key or value does not exist.
std::wstring GetText(const std::wstring& key, const wchar_t* name) {
  wchar_t value[MAX_PATH + 1] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  // Any other error, such as text too long for the buffer, also ends in the empty string.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS)
    return std::wstring();
  return value;
}

LONG DeleteTree(const std::wstring& key) {
  LONG err = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already gone counts as deleted, so a second unregistration or one after a
  // partial registration does not fail here.
  return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

HRESULT FromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

// Each step runs only while err is still 0, so the first failure is returned and the later values
// are not written. The class key names both ProgIDs, and each ProgID key leads back to the class
// id.
LONG RegisterClass(const CComClassEntry& c, const CComServerInfo& server, const std::wstring& path) {
  const std::wstring clsid = GuidText(*c.clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  const wchar_t* threading = L"Both";
  LONG err = SetText(key, nullptr, c.description);
  if (!err) err = SetText(key + L"\\ProgID", nullptr, c.progId);
  if (!err) err = SetText(key + L"\\VersionIndependentProgID", nullptr, c.versionIndependentProgId);
  if (!err) err = SetText(key + L"\\InprocServer32", nullptr, path);
  if (!err) err = SetText(key + L"\\InprocServer32", L"ThreadingModel", threading);
  if (!err && server.libid) err = SetText(key + L"\\TypeLib", nullptr, GuidText(*server.libid));
  if (!err && server.appid) err = SetText(key, L"AppID", GuidText(*server.appid));
  if (!err) err = SetText(c.progId, nullptr, c.description);
  if (!err) err = SetText(std::wstring(c.progId) + L"\\CLSID", nullptr, clsid);
  if (!err) err = SetText(c.versionIndependentProgId, nullptr, c.description);
  if (!err) err = SetText(std::wstring(c.versionIndependentProgId) + L"\\CLSID", nullptr, clsid);
  if (!err) err = SetText(std::wstring(c.versionIndependentProgId) + L"\\CurVer", nullptr, c.progId);
  return err;
}

// Version of the type library in our own file, for the TypeLib key below the library id.
bool OwnLibraryVersion(const std::wstring& path, WORD* major, WORD* minor) {
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the library without registering it as a side effect.
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib))) return false;
  TLIBATTR* attr = nullptr;
  bool ok = SUCCEEDED(lib->GetLibAttr(&attr));
  if (ok) {
    *major = attr->wMajorVerNum;
    *minor = attr->wMinorVerNum;
    // The attribute block belongs to the library and must be handed back before the library is
    // released.
    lib->ReleaseTLibAttr(attr);
  }
  lib->Release();
  return ok;
}

}  // namespace

HMODULE ComThisModule() {
  HMODULE module = nullptr;
  // The function's own address selects the binary that contains it, not the executable that loaded
  // the DLL. The reference count stays unchanged, so no FreeLibrary is owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ComThisModule), &module);
  return module;
}

HRESULT ComGetClassObject(const CComServerInfo& server, REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < server.classCount; ++i) {
    if (!IsEqualCLSID(clsid, *server.classes[i].clsid)) continue;
    auto* factory = new (std::nothrow) CComClassFactory(server.classes[i]);
    if (!factory) return E_OUTOFMEMORY;
    // After a successful query the factory has two references, and the Release below leaves the
    // caller's one. After a failed query that Release deletes the factory.
    HRESULT hr = factory->QueryInterface(iid, ppv);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComCanUnloadNow() { return com_detail::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT ComRegisterServer(const CComServerInfo& server) {
  const std::wstring path = ModulePath();
  for (size_t i = 0; i < server.classCount; ++i) {
    if (LONG err = RegisterClass(server.classes[i], server, path)) return FromWin32(err);
  }
  if (server.appid) {
    const std::wstring appid = GuidText(*server.appid);
    if (LONG err = SetText(L"AppID\\" + appid, nullptr, server.appName)) return FromWin32(err);
    if (LONG err = SetText(std::wstring(L"AppID\\") + server.appFileName, L"AppID", appid)) return FromWin32(err);
  }
  if (server.libid) {
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), nullptr);
    lib->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Removes what registration wrote. Two servers may share one library id and one application
// id; the shared keys go only while they still name this server, so that unregistering one
// server leaves the other's registration whole.
HRESULT ComUnregisterServer(const CComServerInfo& server) {
  const std::wstring path = ModulePath();
  // Key deletion carries on after a failure, so one stuck key does not keep the others; err holds
  // the most recent failure.
  LONG err = ERROR_SUCCESS;
  for (size_t i = 0; i < server.classCount; ++i) {
    const CComClassEntry& c = server.classes[i];
    if (LONG e = DeleteTree(L"CLSID\\" + GuidText(*c.clsid))) err = e;
    if (LONG e = DeleteTree(c.progId)) err = e;
    if (LONG e = DeleteTree(c.versionIndependentProgId)) err = e;
  }
  if (server.appid) {
    const std::wstring key = L"AppID\\" + GuidText(*server.appid);
    // Registration overwrites this default value, so it names the server that registered last. A
    // different name means another server has taken the key over.
    if (GetText(key, nullptr) == server.appName) {
      if (LONG e = DeleteTree(key)) err = e;
    }
    if (LONG e = DeleteTree(std::wstring(L"AppID\\") + server.appFileName)) err = e;
  }
  if (server.libid) {
    WORD major = 0, minor = 0;
    if (!OwnLibraryVersion(path, &major, &minor)) return TYPE_E_CANTLOADLIBRARY;
    // The registry spells library versions in hexadecimal: version 1.10 is found under 1.a.
    const std::wstring version = CrtFormatStringW(L"%x.%x", major, minor);
    const std::wstring registered = GetText(L"TypeLib\\" + GuidText(*server.libid) + L"\\" + version + L"\\0\\win32", nullptr);
    // Windows paths differ in case without naming different files, so the comparison ignores case.
    if (!registered.empty() && CompareStringOrdinal(registered.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) {
      HRESULT hr = UnRegisterTypeLib(*server.libid, major, minor, 0, SYS_WIN32);
      if (FAILED(hr)) return hr;
    }
  }
  return FromWin32(err);
}
