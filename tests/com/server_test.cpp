// The COM layer as a real in-process server: registered with regsvr32, created by class id and
// ProgID through COM, aggregated, driven through IDispatch from its own type library.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "com_ptr.h"
#include "com_test_server.h"
#include "com_test_util.h"
#include "test_ids.h"

namespace {

// Uses the two test servers from outside, as a client would: regsvr32 fills the registry, COM
// creates the objects, and the checks go through registry keys, interfaces and DllCanUnloadNow.
// The registry is shared by the tests, so each one registers what it needs first. Tests that
// create objects open COM, then register, then declare their smart pointers; destruction in
// reverse order releases the objects before the server is unregistered and COM is left.
const std::wstring kLib = GuidText(LIBID_TarvikComTestLib);
// Below the library id come version 1.0, locale 0 and the platform; win32 is the key that a 32-bit
// server's library is registered under.
const std::wstring kTypeLibPath = L"TypeLib\\" + kLib + L"\\1.0\\0\\win32";

// What registering com_test_server.dll writes: key, value name, expected text (empty: only
// that the key exists). Unregistration must remove every one of them.
struct RegEntry {
  std::wstring key;
  // Null stands for the key's default value.
  const wchar_t* name;
  std::wstring text;
};

// One table serves both halves of the test: the texts are compared after registration, and the
// keys must be gone after unregistration. File paths come from TestFilePath, so they follow the
// place the tests run from.
std::vector<RegEntry> ServerEntries() {
  const std::wstring clsid = GuidText(CLSID_TestCounter);
  const std::wstring key = L"CLSID\\" + clsid;
  const std::wstring dll = TestFilePath(kServerDll);
  return {
      {key, nullptr, L"TestCounter Object"},
      {key, L"AppID", kLib},
      {key + L"\\ProgID", nullptr, L"Tarvik.ComTestCounter.1"},
      {key + L"\\VersionIndependentProgID", nullptr, L"Tarvik.ComTestCounter"},
      {key + L"\\InprocServer32", nullptr, dll},
      {key + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {key + L"\\TypeLib", nullptr, kLib},
      {L"Tarvik.ComTestCounter.1\\CLSID", nullptr, clsid},
      {L"Tarvik.ComTestCounter", nullptr, L"TestCounter Object"},
      {L"Tarvik.ComTestCounter\\CLSID", nullptr, clsid},
      {L"Tarvik.ComTestCounter\\CurVer", nullptr, L"Tarvik.ComTestCounter.1"},
      {L"CLSID\\" + GuidText(CLSID_TestFailing) + L"\\InprocServer32", nullptr, dll},
      {L"AppID\\" + kLib, nullptr, L"ComTestServer"},
      {L"AppID\\com_test_server.dll", L"AppID", kLib},
      {kTypeLibPath, nullptr, dll},
      {L"Interface\\" + GuidText(IID_ITestCounter), nullptr, L"ITestCounter"},
  };
}

TEST(ComServer, RegistrationWritesTheTableAndUnregistrationRemovesIt) {
  ASSERT_EQ(Regsvr32(kServerDll), 0u);
  for (const RegEntry& e : ServerEntries()) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(e.key) << " "
                                    << testing::PrintToString(std::wstring(e.name ? e.name : L"(default)")));
    std::wstring text = ClassesText(e.key, e.name);
    // Two kinds of entry hold a file path, the library key and the default value of
    // InprocServer32; these are compared without regard to case. ThreadingModel lies under
    // InprocServer32 as well but has a name, so it is compared exactly.
    if (e.key == kTypeLibPath || (e.key.find(L"InprocServer32") != std::wstring::npos && !e.name))
      EXPECT_TRUE(SamePath(text, e.text)) << testing::PrintToString(text);
    else
      EXPECT_EQ(text, e.text);
  }
  ASSERT_EQ(Regsvr32(kServerDll, true), 0u);
  for (const RegEntry& e : ServerEntries())
    EXPECT_FALSE(ClassesKeyExists(e.key)) << "left behind: " << testing::PrintToString(e.key);
  // The table reaches only the innermost win32 key; this looks at the top of that branch, so empty
  // parent keys left behind would show.
  EXPECT_FALSE(ClassesKeyExists(L"TypeLib\\" + kLib)) << "library id key left behind";
}

// Both servers carry one library id and one application id. Registration points the shared
// keys at the server registered last; unregistering the other one must leave them alone.
TEST(ComServer, UnregisteringOneServerKeepsTheOthersSharedLibrary) {
  const std::wstring server = TestFilePath(kServerDll);
  const std::wstring twin = TestFilePath(kTwinDll);
  ASSERT_EQ(Regsvr32(kServerDll), 0u);
  ASSERT_EQ(Regsvr32(kTwinDll), 0u);
  EXPECT_TRUE(SamePath(ClassesText(kTypeLibPath), twin));

  // The shared keys name the twin now, so the server may remove only what is its own: its classes
  // and the AppID key with its file name.
  ASSERT_EQ(Regsvr32(kServerDll, true), 0u);
  EXPECT_TRUE(SamePath(ClassesText(kTypeLibPath), twin)) << "the twin's library registration was removed";
  EXPECT_EQ(ClassesText(L"AppID\\" + kLib), L"ComTestTwin");
  EXPECT_TRUE(ClassesKeyExists(L"AppID\\com_test_twin.dll"));
  EXPECT_FALSE(ClassesKeyExists(L"CLSID\\" + GuidText(CLSID_TestCounter)));
  EXPECT_FALSE(ClassesKeyExists(L"AppID\\com_test_server.dll"));
  EXPECT_EQ(ClassesText(L"CLSID\\" + GuidText(CLSID_TestTwin) + L"\\InprocServer32"), twin);

  // The other order: the twin's registration is replaced, so its unregistration leaves the
  // server's library in place.
  ASSERT_EQ(Regsvr32(kServerDll), 0u);
  // The server was registered again just before, so the shared keys name it, and this time the
  // twin has to leave them alone.
  ASSERT_EQ(Regsvr32(kTwinDll, true), 0u);
  EXPECT_TRUE(SamePath(ClassesText(kTypeLibPath), server));
  EXPECT_EQ(ClassesText(L"AppID\\" + kLib), L"ComTestServer");

  // The shared keys name the server that is leaving and the twin is gone already, so now they have
  // to disappear as well.
  ASSERT_EQ(Regsvr32(kServerDll, true), 0u);
  EXPECT_FALSE(ClassesKeyExists(L"TypeLib\\" + kLib));
  EXPECT_FALSE(ClassesKeyExists(L"AppID\\" + kLib));
  EXPECT_FALSE(ClassesKeyExists(L"CLSID\\" + GuidText(CLSID_TestTwin)));
}

// DllCanUnloadNow of the loaded server: S_OK only when no object, factory or lock is alive.
HRESULT ServerCanUnloadNow() {
  // Finds the DLL only while it is loaded in this process and adds no reference to it. E_FAIL for
  // a missing module or export equals neither S_OK nor S_FALSE, so the callers' checks fail rather
  // than pass by accident.
  HMODULE dll = GetModuleHandleW(kServerDll);
  if (!dll) return E_FAIL;
  auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(dll, "DllCanUnloadNow"));
  return canUnload ? canUnload() : E_FAIL;
}

TEST(ComServer, CreateByClassIdAndProgId) {
  ComScope com;
  RegisteredServer registered(kServerDll);
  ASSERT_TRUE(registered.ok());

  CComPtr<ITestCounter> byClsid;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&byClsid)),
            S_OK);
  LONG total = 0;
  ASSERT_EQ(byClsid->Add(5, &total), S_OK);
  EXPECT_EQ(total, 5);
  // byClsid still holds an object, so the server has to refuse unloading.
  EXPECT_EQ(ServerCanUnloadNow(), S_FALSE);

  CLSID clsid = {};
  ASSERT_EQ(CLSIDFromProgID(L"Tarvik.ComTestCounter", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestCounter));
  CComPtr<IDispatch> byProgId;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&byProgId)),
            S_OK);
  CComPtr<ITestCounter> counter;
  ASSERT_EQ(byProgId.QueryInterface(&counter), S_OK);
  // A fresh object counts from 0 and gives 2; had COM returned the first one again, the total
  // would be 5 + 2 = 7.
  ASSERT_EQ(counter->Add(2, &total), S_OK);
  EXPECT_EQ(total, 2) << "a new object per creation";

  // One identity: IUnknown from any interface is the same pointer.
  CComPtr<IUnknown> a, b;
  byProgId.QueryInterface(&a);
  counter.QueryInterface(&b);
  EXPECT_EQ(a.Get(), b.Get());

  // The smart pointers would release only at the end of the test, too late for the check below;
  // one reference left over would make it S_FALSE.
  byClsid.Release();
  byProgId.Release();
  counter.Release();
  a.Release();
  b.Release();
  EXPECT_EQ(ServerCanUnloadNow(), S_OK);
}

TEST(ComServer, FailedFinalConstructFailsCreationWithItsResult) {
  ComScope com;
  RegisteredServer registered(kServerDll);
  ASSERT_TRUE(registered.ok());
  // A start value other than null shows that the failed creation clears the pointer; it is never
  // dereferenced.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestFailing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            TEST_FAILING_RESULT);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ServerCanUnloadNow(), S_OK) << "the failed object was not deleted";
}

// An outer object that aggregates the counter: it exposes the inner's ITestCounter as its own.
class Outer : public IUnknown {
 public:
  // Answers IUnknown with the outer object and passes other ids to the inner unknown. While the
  // inner object is still being created, inner is null and the answer is E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (inner) return inner->QueryInterface(iid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts only go up and down and nothing is deleted: the object lives on the test's stack,
  // and the test reads refs directly.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }

  LONG refs = 1;
  // Must be the inner object's own unknown. Another interface of it would send QueryInterface back
  // to the outer object, which would forward it again without end.
  IUnknown* inner = nullptr;
};

TEST(ComServer, AggregatedObjectDelegatesToTheOuterUnknown) {
  ComScope com;
  RegisteredServer registered(kServerDll);
  ASSERT_TRUE(registered.ok());
  Outer outer;

  // An outer object may ask only for IUnknown at creation, because only that pointer controls the
  // inner object's lifetime; another interface has to be refused.
  IUnknown* notUnknown = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&notUnknown)),
            CLASS_E_NOAGGREGATION);

  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  EXPECT_EQ(outer.refs, 1) << "creating the inner object must not hold the outer one";

  // refs goes from 1 to 2 with counter and to 3 with identity, then back to 2 and 1 as they are
  // released, since both references are counted on the outer object.
  ITestCounter* counter = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ITestCounter, reinterpret_cast<void**>(&counter)), S_OK);
  EXPECT_EQ(outer.refs, 2) << "the inner interface's reference belongs to the outer object";
  IUnknown* identity = nullptr;
  ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  LONG total = 0;
  EXPECT_EQ(counter->Add(3, &total), S_OK);
  EXPECT_EQ(total, 3);
  counter->Release();
  EXPECT_EQ(outer.refs, 1);

  // The inner unknown answers IUnknown with itself, not with the outer object.
  IUnknown* innerSelf = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerSelf)), S_OK);
  EXPECT_EQ(innerSelf, outer.inner);
  innerSelf->Release();

  // 0 shows that the references taken through ITestCounter were never counted on the inner
  // unknown; the one from creation was the last.
  EXPECT_EQ(outer.inner->Release(), 0u);
  // Outer's QueryInterface must not forward to an object that no longer exists.
  outer.inner = nullptr;
  EXPECT_EQ(ServerCanUnloadNow(), S_OK);
}

// Gives DISPID_UNKNOWN for a failed look-up, so a name that does not exist can stand as an
// ordinary row in the table of CheckDispatch.
DISPID IdOf(IDispatch* dispatch, const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return SUCCEEDED(hr) ? id : DISPID_UNKNOWN;
}

// Expects an ITestCounter object of either server. It sets Value before it adds, so the numbers do
// not depend on what the object counted earlier. Its fatal checks leave only this function; the
// calling test goes on.
void CheckDispatch(IDispatch* dispatch) {
  struct Name {
    const wchar_t* name;
    DISPID id;
  };
  const Name kNames[] = {{L"Value", 1}, {L"Add", 2}, {L"Fire", 3}, {L"Name", 5}, {L"NoSuchMember", DISPID_UNKNOWN}};
  for (const Name& n : kNames) EXPECT_EQ(IdOf(dispatch, n.name), n.id) << testing::PrintToString(std::wstring(n.name));

  // Value = 40 (property put), Add(2) -> 42, then read Value and Name back.
  CComVariant forty(40L);
  // A property put passes its new value as an argument named DISPID_PROPERTYPUT, hence one
  // argument and one named argument.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams = {&forty, &put, 1, 1};
  ASSERT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr,
                             nullptr),
            S_OK);
  CComVariant two(L"2");  // coerced to the declared long
  DISPPARAMS addParams = {&two, nullptr, 1, 0};
  CComVariant total;
  ASSERT_EQ(dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &addParams, &total, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(total.vt, VT_I4);
  EXPECT_EQ(total.lVal, 42);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  CComVariant value;
  ASSERT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(value.lVal, 42);
  CComVariant name;
  ASSERT_EQ(dispatch->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_STREQ(name.bstrVal, L"counter");
  // Add needs one argument and none carries zero, so the call must fail before it reaches the
  // object.
  EXPECT_EQ(dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(dispatch->Invoke(77, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  ITypeInfo* info = nullptr;
  ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  BSTR typeName = nullptr;
  info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
  EXPECT_STREQ(typeName, L"ITestCounter");
  // The name and the type info both belong to the caller, who has to free the one and release the
  // other.
  SysFreeString(typeName);
  info->Release();
}

TEST(ComServer, DispatchThroughTheTypeLibrary) {
  ComScope com;
  RegisteredServer registered(kServerDll);
  ASSERT_TRUE(registered.ok());
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  CheckDispatch(dispatch);

  CComPtr<IProvideClassInfo2> classInfo;
  ASSERT_EQ(dispatch.QueryInterface(&classInfo), S_OK);
  GUID source = GUID_NULL;
  ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualIID(source, DIID__ITestEvents));
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(classInfo->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attr = nullptr;
  coclass->GetTypeAttr(&attr);
  EXPECT_TRUE(IsEqualCLSID(attr->guid, CLSID_TestCounter));
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  // The attributes are owned by the type info and have to be given back before it is released.
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
}

// The registry names another file for the shared library id (or a file that is gone): the
// server must still answer from its own file.
TEST(ComServer, DispatchIgnoresTheRegisteredLibraryFile) {
  ComScope com;
  RegisteredServer registered(kTwinDll);
  ASSERT_TRUE(registered.ok());
  HKEY key = nullptr;
  // The key stays open for the whole test because its default value is written twice: the bogus
  // path now, the twin's real one at the end.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kTypeLibPath.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const wchar_t bogus[] = L"C:\\nowhere\\gone.dll";
  // For an array sizeof includes the terminating null, which REG_SZ data has to contain.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(bogus), sizeof bogus);

  CComPtr<IDispatch> dispatch;
  HRESULT hr = CoCreateInstance(CLSID_TestTwin, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&dispatch));
  // Not fatal on purpose: a return here would skip the lines that put the real path back, and
  // unregistration would then leave the library key behind.
  EXPECT_EQ(hr, S_OK);
  if (SUCCEEDED(hr)) CheckDispatch(dispatch);
  dispatch.Release();

  // Unregistration removes the library key only while it names the twin's file.
  const std::wstring twin = TestFilePath(kTwinDll);
  // Has to happen before registered is destroyed at the end of the test, as its destructor runs
  // the unregistration. The length counts the terminating null too.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(twin.c_str()),
                 DWORD((twin.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST(ComServer, VariantEnumeratorWalksCopies) {
  ComScope com;
  RegisteredServer registered(kServerDll);
  ASSERT_TRUE(registered.ok());
  CComPtr<ITestCounter> counter;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(counter->Items(5, &unknown), S_OK);
  counter.Release();  // the enumerator holds its own copies
  CComQIPtr<IEnumVARIANT> items(unknown);
  ASSERT_NE(items.Get(), nullptr);

  // Reused from call to call without VariantClear, which is fine here because the items are longs
  // and own nothing.
  VARIANT got[3];
  ULONG fetched = 0;
  ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].lVal, 1);
  EXPECT_EQ(got[1].lVal, 2);
  CComPtr<IEnumVARIANT> clone;
  // Two items are read, so both enumerators stand at the third. The original skips 3 and then
  // reads 4 and 5; the clone still gives 3 afterwards.
  ASSERT_EQ(items->Clone(&clone), S_OK);
  EXPECT_EQ(items->Skip(1), S_OK);
  ASSERT_EQ(items->Next(3, got, &fetched), S_FALSE) << "only two items are left";
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].lVal, 4);
  EXPECT_EQ(got[1].lVal, 5);
  // The original stands at its end, so not even one item can be skipped.
  EXPECT_EQ(items->Skip(1), S_FALSE);
  // The count may be null when one item is asked for, since the result alone then tells whether it
  // was fetched.
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone keeps its own position";
  EXPECT_EQ(got[0].lVal, 3);
  ASSERT_EQ(items->Reset(), S_OK);
  ASSERT_EQ(items->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].lVal, 1);
  // With two items S_FALSE would not tell how many were filled, so a null count is refused.
  EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER) << "more than one item needs a count";
}

}  // namespace
