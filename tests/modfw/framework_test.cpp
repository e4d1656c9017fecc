/*
 * Exercises the module framework through a test module built from its base classes and a peer
 * module that can accept connections. The tests create them as COM objects and follow run state,
 * links between modules, property access, the entry collection, saved settings and calls made with
 * no engine objects behind them. Counters and switches in the modules record what the framework
 * called back and steer its answers. Tests that create COM objects open a ComScope first, so that
 * their pointers are released before COM is shut down.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "engine_wrappers.h"
#include "module_base.h"
#include "property_entry.h"
#include "settings_storage.h"

namespace {

struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

// A module made of the framework the way the monitor modules are, with a property tree that
// binds one member of each data type.
class CTestModule : public CQznBaseModuleCLSIDImplT<CTestModule, &CLSID_FileMonitorObject>,
                    public CQznModuleControlImplT<CTestModule>,
                    public CQznModuleEventImplT<CTestModule>,
                    public CQznModulePropertySetting,
                    public CQznStatInfoImpl,
                    public CSimpleDetectionAnalyzerSinkImpl,
                    public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // IDispatch is routed through IQznBaseModule. There is no entry for IID_IQznModuleLinkPrimary,
  // so another module trying to connect never gets as far as asking this one to accept.
  BEGIN_COM_MAP(CTestModule)
  COM_INTERFACE_ENTRY(IQznBaseModule)
  COM_INTERFACE_ENTRY_IID(IID_IDispatch, IQznBaseModule)
  COM_INTERFACE_ENTRY(IQznModuleControl)
  COM_INTERFACE_ENTRY(IQznLogInfo)
  COM_INTERFACE_ENTRY(IQznModulePropertySetting)
  COM_INTERFACE_ENTRY(IQznStatInfo)
  COM_INTERFACE_ENTRY(IQznSimpleDetectionAnalyzerSink)
  END_COM_MAP()

  CTestModule() {
    // Member initialisers have already run here, so each entry is bound to a member that holds its
    // starting value. The order of these calls is the order of the children, which the collection
    // test relies on.
    m_pGeneral = AddGroup(L"general", 1, 2, Kordo_PET_GROUP);
    m_pGeneral->AddChildEntry(L"buffersize", 3, 4, Kordo_FDT_I4, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nBufferSize);
    m_pGeneral->AddChildEntry(L"short", 0, 0, Kordo_FDT_I2, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nShort);
    m_pGeneral->AddChildEntry(L"flag", 0, 0, Kordo_FDT_BOOL, Kordo_PIS_CHECK, Kordo_PET_ENTRY, &m_nFlag);
    m_pGeneral->AddChildEntry(L"ratio", 0, 0, Kordo_FDT_R4, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_fRatio);
    m_pGeneral->AddChildEntry(L"scale", 0, 0, Kordo_FDT_R8, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_dScale);
    m_pGeneral->AddChildEntry(L"name", 0, 0, Kordo_FDT_BSTR, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_strLabel);
    m_pGeneral->AddChildEntry(L"big", 0, 0, Kordo_FDT_I8, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nBig);
    // It shares the address of m_nBufferSize, but values of this type are neither shown nor
    // stored, so the member can't be changed through it.
    m_pGeneral->AddChildEntry(L"date", 0, 0, Kordo_FDT_DATE, Kordo_PIS_EDIT, Kordo_PET_ENTRY, &m_nBufferSize);
  }

  STDMETHODIMP Clear() override { return S_OK; }
  // The count lets tests tell that loading settings applies them, while putting a single value
  // doesn't.
  STDMETHODIMP UpdatePropertySetting() override {
    ++m_nUpdates;
    return S_OK;
  }
  STDMETHODIMP SaveSettings(IUnknown* pParantStg) override {
    // The array order is the order in the stream, flag first and then buffer size. LoadSettings
    // must list the same members in the same order.
    const int32_t* values[] = {&m_nFlag, &m_nBufferSize};
    return SaveSettingsValues(pParantStg, ClassId(), values, 2);
  }
  STDMETHODIMP LoadSettings(IUnknown* pParantStg) override {
    int32_t* values[] = {&m_nFlag, &m_nBufferSize};
    HRESULT hr = LoadSettingsValues(pParantStg, ClassId(), values, 2);
    // Runs whether or not the load succeeded; the load's own result is still what the caller gets.
    UpdatePropertySetting();
    return hr;
  }
  STDMETHODIMP InitStatInfo() override { return S_OK; }
  STDMETHODIMP OnRegisteSample() override { return S_OK; }
  // Only buffersize has a rule. _wtoi gives 0 for text that isn't a number, so "abc" is refused
  // with the same message as a value below 10.
  bool VerifyProperty(const std::wstring& id, const wchar_t* pszValue, std::wstring* pMessage) override {
    if (id != L"buffersize") return true;
    int v = _wtoi(pszValue);
    if (v >= 10) return true;
    *pMessage = L"too small";
    return false;
  }
  // The record isn't used, so callers may pass null for it.
  void BuildDetectionDescription(long nPolicyID, IQznMiscEventRecordObject*, std::wstring* pText) override {
    *pText = nPolicyID == 4 ? L"policy four" : L"";
  }
  bool CanAcceptFrom(IQznBaseModule*) override {
    ++m_nAcceptAsked;
    return m_bAccept;
  }

  // Lets the tests walk the children directly, without going through the COM interfaces.
  CQznPropertyEntryObject* m_pGeneral = nullptr;
  int32_t m_nBufferSize = 4096;
  short m_nShort = -3;
  int32_t m_nFlag = 1;
  float m_fRatio = 0.5f;
  double m_dScale = 2.25;
  std::wstring m_strLabel = L"label";
  // Too large for 32 bits, so a value cut on the way in or out would show.
  long long m_nBig = 5000000000LL;
  int m_nUpdates = 0;
  int m_nAcceptAsked = 0;
  // Refusing is the default here, unlike in CPeerModule.
  bool m_bAccept = false;
};

// A peer that answers the primary peer interface (with its IDispatch) and may accept.
class CPeerModule : public CQznBaseModuleImplT<CPeerModule>, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // A query for the primary link interface is answered with the IQznBaseModule pointer. This entry
  // is what makes a connecting module go on to call CanAcceptFrom.
  BEGIN_COM_MAP(CPeerModule)
  COM_INTERFACE_ENTRY(IQznBaseModule)
  COM_INTERFACE_ENTRY_IID(IID_IDispatch, IQznBaseModule)
  COM_INTERFACE_ENTRY_IID(IID_IQznModuleLinkPrimary, IQznBaseModule)
  END_COM_MAP()
  STDMETHODIMP get_CLSID(BSTR* pVal) override {
    *pVal = nullptr;
    return S_OK;
  }
  STDMETHODIMP Clear() override { return S_OK; }
  bool CanAcceptFrom(IQznBaseModule*) override {
    ++m_nAcceptAsked;
    return m_bAccept;
  }
  int m_nAcceptAsked = 0;
  bool m_bAccept = true;
};

template <class T>
CComPtr<CComObject<T>> Make() {
  CComObject<T>* p = nullptr;
  // A fatal ASSERT can't be used in a function that returns a value, so a failure is only recorded
  // here.
  EXPECT_EQ(CComObject<T>::CreateInstance(&p), S_OK);
  CComPtr<CComObject<T>> holder;
  holder.Attach(p);
  return holder;
}

// Takes over the string and frees it, so the caller must not use it again. Null and empty both
// come back as empty text.
std::wstring Text(BSTR b) {
  std::wstring s = b ? b : L"";
  SysFreeString(b);
  return s;
}

// Returns a null pointer when no child has the id, so callers check the result before using it.
CComPtr<IQznPropertyEntry> Entry(CTestModule* m, const wchar_t* id) {
  CComPtr<IQznPropertyEntry> found;
  for (size_t i = 0; i < m->m_pGeneral->ChildCount(); ++i) {
    if (m->m_pGeneral->Child(i)->Id() == id) found = m->m_pGeneral->Child(i);
  }
  return found;
}

TEST(ModuleFramework, BaseModuleProperties) {
  ComScope com;
  auto m = Make<CTestModule>();
  IQznBaseModule* base = m;
  BSTR b = nullptr;
  // Getters on the module answer a null out-pointer with S_FALSE, not with an error code.
  EXPECT_EQ(base->get_Name(nullptr), S_FALSE);
  EXPECT_EQ(base->put_Name(nullptr), S_OK);
  EXPECT_EQ(base->get_Name(&b), S_OK);
  EXPECT_EQ(Text(b), L"");
  base->put_Name(SysAllocString(L"x"));  // leaks one tiny BSTR; fine in a test
  ASSERT_EQ(base->get_CLSID(&b), S_OK);
  // This is the text form of the class id given to the module's base class as a template argument.
  EXPECT_EQ(Text(b), L"{F51B00FF-505E-4F46-88E5-BA2C0F16FDEF}");
  long v = 0;
  base->get_ApplicationType(&v);
  EXPECT_EQ(v, 1);
  base->get_Enable(&v);
  EXPECT_EQ(v, 1);
  IQznModuleControl* control = m;
  EXPECT_EQ(control->get_State(nullptr), S_FALSE);
  // Each step starts from the state the one before it left: Run gives 2, Pause 3, Resume goes back
  // to 2 and Stop ends at 1.
  const struct { char op; long state; } steps[] = {{'r', 2}, {'p', 3}, {'c', 2}, {'s', 1}};
  for (const auto& s : steps) {
    HRESULT hr = s.op == 'r' ? control->Run() : s.op == 'p' ? control->Pause() : s.op == 'c' ? control->Resume() : control->Stop();
    EXPECT_EQ(hr, S_OK);
    control->get_State(&v);
    EXPECT_EQ(v, s.state);
  }
}

TEST(ModuleFramework, ConnectModuleWithPeers) {
  ComScope com;
  auto m = Make<CTestModule>();
  auto plain = Make<CTestModule>();  // answers no primary interface
  auto accepting = Make<CPeerModule>();
  auto refusing = Make<CPeerModule>();
  refusing->m_bAccept = false;

  EXPECT_EQ(m->ConnectModule(nullptr), S_FALSE);
  EXPECT_EQ(m->ConnectModule(plain), S_FALSE);
  EXPECT_EQ(plain->m_nAcceptAsked, 0);  // not called at all
  EXPECT_EQ(m->ConnectModule(refusing), S_FALSE);
  // The peer was asked once and said no, and the refusal must leave no link behind.
  EXPECT_EQ(refusing->m_nAcceptAsked, 1);
  EXPECT_EQ(m->IsConnectedWith(refusing), S_FALSE);
  // One successful call records the link on both sides, in this module's outputs and in the peer's
  // inputs, and IsConnectedWith finds it from either end.
  EXPECT_EQ(m->ConnectModule(accepting), S_OK);
  ASSERT_EQ(m->OutputModules().size(), 1u);
  // The peer answers only the primary interface, so the secondary pointer stays null.
  EXPECT_NE(m->OutputModules()[0].pPrimary, nullptr);
  EXPECT_EQ(m->OutputModules()[0].pSecondary, nullptr);
  EXPECT_EQ(m->IsConnectedWith(accepting), S_OK);
  EXPECT_EQ(accepting->IsConnectedWith(m), S_OK);  // in its input list
  EXPECT_EQ(m->IsConnectedWith(nullptr), S_FALSE);

  // The monitor modules accept nobody.
  EXPECT_EQ(m->AcceptModule(accepting), S_FALSE);
  EXPECT_TRUE(m->InputModules().empty());

  // The engine removes a module: given through the low half of parameter 1, as any interface.
  IDispatch* asDispatch = nullptr;
  accepting->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&asDispatch));
  // The 7 in the upper half must be ignored. Only the low 32 bits are taken as the pointer, which
  // therefore has to fit in them.
  EXPECT_EQ(m->OnManagerNotify(Kordo_GME_REMOVE_MODULE, int64_t(uintptr_t(asDispatch)) | (int64_t(7) << 32), 0), S_OK);
  asDispatch->Release();
  EXPECT_TRUE(m->OutputModules().empty());
  EXPECT_EQ(m->IsConnectedWith(accepting), S_FALSE);
  // An event code the module doesn't handle is still answered with S_OK.
  EXPECT_EQ(m->OnManagerNotify(99, 0, 0), S_OK);
  // Joining a graph whose manager answers no manager interface keeps nothing.
  EXPECT_EQ(m->OnManagerNotify(Kordo_GME_JOINGRAPH, int64_t(uintptr_t(static_cast<IQznBaseModule*>(plain))), 0), S_OK);
  EXPECT_EQ(m->GraphManager(), nullptr);
}

TEST(ModuleFramework, LookupGroup) {
  ComScope com;
  auto m = Make<CTestModule>();
  CComPtr<IQznPropertyEntry> group;
  // Unlike the module's simple getters, a lookup treats a null out-pointer as an error.
  EXPECT_EQ(m->LookupGroup(2, nullptr), E_POINTER);
  ASSERT_EQ(m->LookupGroup(2, &group), S_OK);
  ASSERT_TRUE(group);
  BSTR b = nullptr;
  group->get_ID(&b);
  EXPECT_EQ(Text(b), L"general");
  group->get_Name(&b);
  EXPECT_EQ(Text(b), L"General");
  // Nothing of type 3: S_OK and the out-pointer untouched.
  IQznPropertyEntry* untouched = reinterpret_cast<IQznPropertyEntry*>(0x1234);
  EXPECT_EQ(m->LookupGroup(3, &untouched), S_OK);
  EXPECT_EQ(untouched, reinterpret_cast<IQznPropertyEntry*>(0x1234));
  // Entries are of type 1 and are found too.
  CComPtr<IQznPropertyEntry> entry;
  // Several entries have this type; the first one added is the one returned.
  m->LookupGroup(1, &entry);
  ASSERT_TRUE(entry);
  entry->get_ID(&b);
  EXPECT_EQ(Text(b), L"buffersize");

  CComPtr<IQznPropertyEntry> root, parent;
  ASSERT_EQ(m->get_RootPropertyEntry(&root), S_OK);
  Kordo_PROPERTY_ENTRY_TYPE type;
  root->get_EntryType(&type);
  EXPECT_EQ(type, Kordo_PET_ROOT);
  // The root has no parent and reports that as E_POINTER, even though the out-pointer is valid.
  EXPECT_EQ(root->get_Parent(&parent), E_POINTER);
  EXPECT_EQ(group->get_Parent(&parent), S_OK);
  // Pointers to different interfaces of one object can differ, so both sides go through
  // QznIdentity before they are compared.
  EXPECT_EQ(QznIdentity(parent), QznIdentity(root));
  CComPtr<IDispatch> setting;
  ASSERT_EQ(group->GetModulePropertySetting(&setting), S_OK);
  EXPECT_EQ(QznIdentity(setting), QznIdentity(static_cast<IQznBaseModule*>(m)));
}

TEST(ModuleFramework, ValueGetAndPutPerDataType) {
  ComScope com;
  auto m = Make<CTestModule>();
  // Rows run in order on one module, so the second buffersize row starts from the 123 left by the
  // first. For the short, 70000 - 65536 leaves 4464, and text that isn't a number becomes 0.
  struct Case { const wchar_t* id; const wchar_t* before; const wchar_t* put; const wchar_t* after; } cases[] = {
      {L"buffersize", L"4096", L"123", L"123"},
      {L"buffersize", L"123", L"abc", L"0"},
      {L"short", L"-3", L"70000", L"4464"},  // cut to 16 bits
      {L"flag", L"1", L"0", L"0"},
      {L"ratio", L"0.500000", L"1.25", L"1.250000"},
      {L"scale", L"2.250000", L"-0.5", L"-0.500000"},
      {L"name", L"label", L"new text", L"new text"},
      {L"big", L"5000000000", L"-9000000000", L"-9000000000"},
      {L"date", L"", L"77", L""},  // not a stored type: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.id)) + " <- " + testing::PrintToString(std::wstring(c.put)));
    CComPtr<IQznPropertyEntry> e = Entry(m, c.id);
    ASSERT_TRUE(e);
    BSTR b = nullptr;
    e->get_Value(&b);
    EXPECT_EQ(Text(b), c.before);
    BSTR in = SysAllocString(c.put);
    EXPECT_EQ(e->put_Value(in), S_OK);
    // Freed before the value is read back, so the entry has to keep its own copy of the text.
    SysFreeString(in);
    e->get_Value(&b);
    EXPECT_EQ(Text(b), c.after);
  }
  EXPECT_EQ(m->m_nUpdates, 0);  // putting a value neither checks nor applies it
  BSTR b = nullptr;
  // The default survives the puts: the current value is 0 by now.
  Entry(m, L"buffersize")->get_DefaultValue(&b);
  EXPECT_EQ(Text(b), L"4096");
}

TEST(ModuleFramework, VerifyGoesThroughTheModuleRule) {
  ComScope com;
  auto m = Make<CTestModule>();
  CComPtr<IQznPropertyEntry> e = Entry(m, L"buffersize");
  // 9 and 10 sit on either side of the module's limit.
  struct Case { const wchar_t* value; HRESULT hr; const wchar_t* message; } cases[] = {
      {L"abc", S_FALSE, L"too small"}, {L"9", S_FALSE, L"too small"}, {L"10", S_OK, L""},
  };
  for (const Case& c : cases) {
    BSTR in = SysAllocString(c.value);
    BSTR out = nullptr;
    EXPECT_EQ(e->Verify(in, &out), c.hr);
    EXPECT_EQ(Text(out), c.message);
    // The message pointer is optional, and leaving it out must not change the verdict.
    EXPECT_EQ(e->Verify(in, nullptr), c.hr);
    SysFreeString(in);
  }
}

TEST(ModuleFramework, CollectionItems) {
  ComScope com;
  auto m = Make<CTestModule>();
  CComPtr<IQznCollection> list;
  ASSERT_EQ(Entry(m, L"buffersize") ? m->m_pGeneral->EnumeratePropertyEntry(&list) : E_FAIL, S_OK);
  long count = 0;
  list->get_Count(&count);
  // One for each entry added in the constructor, including the date entry that stores nothing.
  EXPECT_EQ(count, 8);
  // Numeric indexes count from 1, so 1 and 8 are the ends of the valid range while 0, -1 and 9 are
  // invalid arguments. A text index is looked up as a key, and an unknown key fails with a
  // different code.
  struct Case { VARTYPE vt; long n; const wchar_t* text; HRESULT hr; } cases[] = {
      {VT_I4, 1, nullptr, S_OK}, {VT_I4, 8, nullptr, S_OK}, {VT_I4, 0, nullptr, E_INVALIDARG},
      {VT_I4, -1, nullptr, E_INVALIDARG}, {VT_I4, 9, nullptr, E_INVALIDARG}, {VT_BSTR, 0, L"2", S_OK},
      {VT_BSTR, 0, L"nokey", E_FAIL},
  };
  for (const Case& c : cases) {
    CComVariant index;
    if (c.vt == VT_I4) {
      index.vt = VT_I4;
      index.lVal = c.n;
    } else {
      index.vt = VT_BSTR;
      index.bstrVal = SysAllocString(c.text);
    }
    VARIANT item;
    // Makes the later VariantClear harmless on rows where get_Item fails.
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(index, &item), c.hr) << c.n;
    if (c.hr == S_OK) {
      EXPECT_EQ(item.vt, VT_DISPATCH);
    }
    VariantClear(&item);
  }
  // The first item is the first child, in insertion order.
  CComVariant first;
  first.vt = VT_I4;
  first.lVal = 1;
  VARIANT item;
  VariantInit(&item);
  list->get_Item(first, &item);
  CComPtr<IQznPropertyEntry> e;
  // The query adds its own reference, so the entry stays alive after the variant is cleared.
  item.pdispVal->QueryInterface(IID_IQznPropertyEntry, reinterpret_cast<void**>(&e));
  BSTR b = nullptr;
  e->get_ID(&b);
  EXPECT_EQ(Text(b), L"buffersize");
  VariantClear(&item);

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> e2;
  unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e2));
  VARIANT items[10];
  ULONG fetched = 0;
  // Ten are asked for and eight exist, so S_FALSE reports a short fetch. Only the fetched items
  // are set, and only those may be cleared.
  EXPECT_EQ(e2->Next(10, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 8u);
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&items[i]);
}

// An in-memory compound file, as the host's settings storage.
CComPtr<IStorage> MemoryStorage() {
  CComPtr<ILockBytes> bytes;
  // TRUE frees the memory together with the lock bytes object, which the storage keeps alive after
  // the local pointer is gone.
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  CComPtr<IStorage> stg;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  return stg;
}

TEST(ModuleFramework, SettingsRoundTrip) {
  ComScope com;
  CComPtr<IStorage> stg = MemoryStorage();
  auto a = Make<CTestModule>();
  // Both values differ from the initial 1 and 4096, so a load that did nothing couldn't pass.
  a->m_nFlag = 0;
  a->m_nBufferSize = 777;
  ASSERT_EQ(a->SaveSettings(stg), S_OK);
  ASSERT_EQ(a->SaveSettings(stg), S_OK);  // replaces, does not fail on an existing one

  auto b = Make<CTestModule>();
  ASSERT_EQ(b->LoadSettings(stg), S_OK);
  EXPECT_EQ(b->m_nFlag, 0);
  EXPECT_EQ(b->m_nBufferSize, 777);
  EXPECT_EQ(b->m_nUpdates, 1);

  // Stream layout: 00 01, then the values in order.
  std::wstring name = GetSettingsStorageName(CLSID_FileMonitorObject);
  CComPtr<IStorage> sub;
  ASSERT_EQ(stg->OpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
  CComPtr<IStream> stream;
  ASSERT_EQ(sub->OpenStream(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
  uint8_t bytes[16] = {};
  ULONG got = 0;
  stream->Read(bytes, sizeof bytes, &got);
  ASSERT_EQ(got, 10u);
  // Two header bytes and two 32-bit values make 10. The flag is 0, and 777 is 0x0309, stored low
  // byte first as 09 03 00 00.
  const uint8_t expected[10] = {0x00, 0x01, 0, 0, 0, 0, 0x09, 0x03, 0, 0};
  EXPECT_EQ(memcmp(bytes, expected, 10), 0);

  // A first word of 0x00FF: no values are read, but the settings are still applied.
  LARGE_INTEGER zero = {};
  // Only the first two bytes are replaced. The 777 is still in the stream, so a load that read on
  // would show it instead of 4096.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  const uint8_t old[2] = {0xFF, 0x00};
  stream->Write(old, 2, nullptr);
  // Stream and sub-storage are open for exclusive use, so LoadSettings could not open them until
  // both are released.
  stream.Release();
  sub.Release();
  auto c = Make<CTestModule>();
  EXPECT_EQ(c->LoadSettings(stg), S_OK);
  EXPECT_EQ(c->m_nBufferSize, 4096);
  EXPECT_EQ(c->m_nUpdates, 1);

  // No settings of this module in the storage: the open's failure, still applied.
  CComPtr<IStorage> empty = MemoryStorage();
  auto d = Make<CTestModule>();
  EXPECT_EQ(d->LoadSettings(empty), STG_E_FILENOTFOUND);
  EXPECT_EQ(d->m_nUpdates, 1);
}

TEST(ModuleFramework, StorageNamesOfBothModules) {
  // The name is the class id's 32 hex digits without the first one: F51B00FF... becomes
  // 51B00FF.... That leaves 31 characters, the longest name a compound file element can have.
  EXPECT_EQ(GetSettingsStorageName(CLSID_FileMonitorObject), L"51B00FF505E4F4688E5BA2C0F16FDEF");
  EXPECT_EQ(GetSettingsStorageName(CLSID_ProcessRegMonitorObject), L"1C1DB6EE8D64B62A485D464E537B4DF");
}

TEST(ModuleFramework, SinksAndWrappersWithoutEngineObjects) {
  ComScope com;
  auto m = Make<CTestModule>();
  EXPECT_EQ(m->SinkStatObject(nullptr), E_POINTER);
  EXPECT_EQ(m->Sink(nullptr), E_POINTER);
  // An object that is not a statistics object: the query's failure.
  EXPECT_EQ(m->SinkStatObject(static_cast<IQznBaseModule*>(m)), E_NOINTERFACE);
  EXPECT_EQ(m->SinkLogModule(static_cast<IQznBaseModule*>(m)), E_NOINTERFACE);
  // With no statistics or detection object attached, these calls must fail quietly: false, -1, or
  // for IncrementCounter simply returning.
  EXPECT_FALSE(m->CreateStatistics(L"tarvik", L""));
  EXPECT_FALSE(m->RegisterCounterGroup(nullptr, L"g", L""));
  m->IncrementCounter(nullptr);
  EXPECT_EQ(m->RegisterDetectionSample(L"File Sample"), -1);
  EXPECT_FALSE(m->AddDetectionPolicy(0, 4, L"Win.ini", L"d", 4, 0));

  BSTR text = nullptr;
  EXPECT_EQ(m->OnDetect(4, nullptr, nullptr), E_POINTER);
  // A null record is accepted, and the text comes from the module's own BuildDetectionDescription.
  EXPECT_EQ(m->OnDetect(4, nullptr, &text), S_OK);
  EXPECT_EQ(Text(text), L"policy four");
  EXPECT_EQ(m->GetRecordLogText(0, 0, nullptr, &text), S_OK);
  // Text freed the earlier string but left its old address in this variable, so null here proves
  // that the call wrote to it.
  EXPECT_EQ(text, nullptr);
}

}  // namespace
