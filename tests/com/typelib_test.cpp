// Guards the binary contract of the modules' type libraries: vtable slots (oVft) and DISPIDs of
// every interface, as the engine and the program call them. A wrong slot is a silent crash at
// run time, so every member is listed here with the slot and DISPID it must keep.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "qzn_modules.h"
#include "test_paths.h"

namespace {

// Loads the two type libraries straight from their files and compares what ITypeInfo reports with
// the tables written out below. kShared holds the interfaces that both libraries must describe,
// while kLibraries ties each file to its own interface, the one it must lack, its class and its
// event interface. CheckInterface does the member-by-member work for the first test; the other
// tests read library attributes, class sources, ids and enumeration values through the same
// LoadLibraryFile and MemberName helpers. The COM pointers are raw, so each reference or attribute
// block obtained has a matching release further down.
constexpr INVOKEKIND G = INVOKE_PROPERTYGET;
constexpr INVOKEKIND P = INVOKE_PROPERTYPUT;
constexpr INVOKEKIND M = INVOKE_FUNC;

// One expected vtable entry. The slot counts pointers from the start of the vtable, so 0 to 6
// belong to IUnknown and IDispatch and the first own member sits at 7. A property that can be read
// and written takes two entries with the same name and DISPID but different kinds and slots.
struct Member {
  const wchar_t* name;
  INVOKEKIND kind;
  int slot;
  DISPID dispid;
};

// The member list has to be complete, because CheckInterface compares its length with the function
// count in the library. Adding a method to the IDL therefore fails the test until a row is added
// here.
struct Interface {
  const wchar_t* name;
  const IID* iid;
  std::vector<Member> members;
};

// Checked against both libraries. Slots and DISPIDs run independently: in IQznBaseModule the slots
// go on from 13 to 14 where the properties end, while the DISPIDs jump from 4 to 20. Inserting a
// member in the middle of an interface shifts the slots after it even when the DISPIDs stay put.
const std::vector<Interface> kShared = {
    {L"IQznBaseModule", &IID_IQznBaseModule,
     {{L"Name", G, 7, 1}, {L"Name", P, 8, 1}, {L"CLSID", G, 9, 2}, {L"Enable", G, 10, 3}, {L"Enable", P, 11, 3},
      {L"ApplicationType", G, 12, 4}, {L"ApplicationType", P, 13, 4}, {L"IsConnectedWith", M, 14, 20},
      {L"ConnectModule", M, 15, 21}, {L"AcceptModule", M, 16, 22}, {L"OnManagerNotify", M, 17, 23},
      {L"SaveData", M, 18, 24}, {L"LoadData", M, 19, 25}, {L"Clear", M, 20, 26}}},
    {L"IQznModuleControl", &IID_IQznModuleControl,
     {{L"State", G, 7, 1}, {L"Stop", M, 8, 2}, {L"Run", M, 9, 3}, {L"Pause", M, 10, 4}, {L"Resume", M, 11, 5}}},
    {L"IQznLogInfo", &IID_IQznLogInfo, {{L"SinkLogModule", M, 7, 1}, {L"GetRecordLogText", M, 8, 2}}},
    {L"IQznModulePropertySetting", &IID_IQznModulePropertySetting,
     {{L"RootPropertyEntry", G, 7, 1}, {L"LookupGroup", M, 8, 2}, {L"UpdatePropertySetting", M, 9, 3},
      {L"SaveSettings", M, 10, 4}, {L"LoadSettings", M, 11, 5}}},
    {L"IQznStatInfo", &IID_IQznStatInfo, {{L"InitStatInfo", M, 7, 1}, {L"SinkStatObject", M, 8, 2}}},
    {L"IQznSimpleDetectionAnalyzerSink", &IID_IQznSimpleDetectionAnalyzerSink,
     {{L"Sink", M, 7, 1}, {L"OnRegisteSample", M, 8, 2}, {L"OnDetect", M, 9, 3}}},
    // Value is put before get.
    {L"IQznPropertyEntry", &IID_IQznPropertyEntry,
     {{L"ID", G, 7, 1}, {L"Name", G, 8, 2}, {L"Description", G, 9, 3}, {L"Value", P, 10, 4}, {L"Value", G, 11, 4},
      {L"DataType", G, 12, 5}, {L"Parent", G, 13, 6}, {L"InputStyle", G, 14, 7}, {L"EntryType", G, 15, 8},
      {L"DefaultValue", G, 16, 9}, {L"EnumeratePropertyEntry", M, 17, 10}, {L"Verify", M, 18, 11},
      {L"GetModulePropertySetting", M, 19, 12}}},
    {L"IQznCollection", &IID_IQznCollection,
     {{L"Count", G, 7, 1}, {L"Item", G, 8, DISPID_VALUE}, {L"_NewEnum", G, 9, DISPID_NEWENUM}}},
    {L"IQznMiscEventRecordObject", &IID_IQznMiscEventRecordObject,
     {{L"Sequence", G, 7, 1}, {L"Sequence", P, 8, 1}, {L"Time", G, 9, 2}, {L"Time", P, 10, 2},
      {L"PID", G, 11, 3}, {L"PID", P, 12, 3}, {L"Operation", G, 13, 4}, {L"Operation", P, 14, 4},
      {L"Path", G, 15, 5}, {L"Path", P, 16, 5}, {L"Result", G, 17, 6}, {L"Result", P, 18, 6},
      {L"Summary", G, 19, 7}, {L"Summary", P, 20, 7}, {L"Severity", G, 21, 8}, {L"Severity", P, 22, 8}}},
};

// Names are compared as exact, case-sensitive strings, so the spelling in these rows is part of
// the contract, just like the numbers.
const Interface kFileMonitor = {
    L"IQznFileMonitorObject", &IID_IQznFileMonitorObject,
    {{L"LogBufferSize", G, 7, 1}, {L"LogBufferSize", P, 8, 1}, {L"GetFileLogObjects", M, 9, 20},
     {L"AppendFilter", M, 10, 21}, {L"RemvoeFilter", M, 11, 22}, {L"ResetFilter", M, 12, 23},
     {L"EnableRWCtrl", M, 13, 24}, {L"EnableFilter", M, 14, 25}}};

// The process and registry halves run in parallel: slots 13 to 17 with DISPIDs 22 to 26 for
// processes, then slots 18 to 22 with DISPIDs 27 to 31 for the registry. A registry member thus
// lies five after its process counterpart in both numberings.
const Interface kProcessMonitor = {
    L"IQznProcessRegMonitorObject", &IID_IQznProcessRegMonitorObject,
    {{L"ProcLogBufSize", G, 7, 3}, {L"ProcLogBufSize", P, 8, 3}, {L"RegLogBufSize", G, 9, 4},
     {L"RegLogBufSize", P, 10, 4}, {L"GetProcessLogObjects", M, 11, 20}, {L"GetRegistryLogObjects", M, 12, 21},
     {L"AppendProcFilter", M, 13, 22}, {L"RemvoeProcFilter", M, 14, 23}, {L"ResetProcFilter", M, 15, 24},
     {L"EnableProcRWCtrl", M, 16, 25}, {L"EnableProcFilter", M, 17, 26}, {L"AppendRegFilter", M, 18, 27},
     {L"RemvoeRegFilter", M, 19, 28}, {L"ResetRegFilter", M, 20, 29}, {L"EnableRegRWCtrl", M, 21, 30},
     {L"EnableRegFilter", M, 22, 31}}};

// The two rows of kLibraries use the same pair of interface tables with own and foreign swapped,
// so each library is checked both for holding its interface and for lacking the other one.
struct Library {
  const wchar_t* file;
  const Interface* own;
  const Interface* foreign;  // the other module's interface, which must not be here
  const CLSID* coclass;
  const IID* events;
};

const Library kLibraries[] = {
    {L"FsWatchMdl.tlb", &kFileMonitor, &kProcessMonitor, &CLSID_FileMonitorObject, &DIID__IQznFileEvent},
    {L"ProcRegWatch.tlb", &kProcessMonitor, &kFileMonitor, &CLSID_ProcessRegMonitorObject,
     &DIID__IQznProcessRegEvent},
};

// REGKIND_NONE loads the file without writing to the registry. A failure is recorded here and null
// is returned, which callers turn into a fatal failure with their own ASSERT_NE. On success the
// caller owns the reference and must release it.
ITypeLib* LoadLibraryFile(const wchar_t* file) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(TestFilePath(file).c_str(), REGKIND_NONE, &lib);
  EXPECT_EQ(hr, S_OK) << "loading " << testing::PrintToString(std::wstring(file));
  return SUCCEEDED(hr) ? lib : nullptr;
}

// Passing MEMBERID_NIL yields the name of the type itself instead of a member. A failed lookup
// gives "?", which matches no expected name, so it surfaces as a mismatch. The BSTR belongs to the
// caller of GetDocumentation and is freed once its text is copied.
std::wstring MemberName(ITypeInfo* info, MEMBERID id) {
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr))) return L"?";
  std::wstring text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// The vtable side of a dual interface.
ITypeInfo* VtableInfo(ITypeLib* lib, const IID& iid) {
  ITypeInfo* info = nullptr;
  if (FAILED(lib->GetTypeInfoOfGuid(iid, &info))) return nullptr;
  TYPEATTR* attr = nullptr;
  info->GetTypeAttr(&attr);
  TYPEKIND kind = attr->typekind;
  info->ReleaseTypeAttr(attr);
  // A type library describes a dual interface as a dispinterface first. Implemented type index -1
  // leads from there to its TKIND_INTERFACE twin, whose function list leaves out the inherited
  // members; the count check in CheckInterface depends on that.
  if (kind == TKIND_DISPATCH) {
    HREFTYPE ref = 0;
    ITypeInfo* vtable = nullptr;
    // If either step fails, the dispinterface view is returned instead, and the typekind check in
    // CheckInterface reports it. Otherwise the first reference is dropped here, so the caller has
    // one pointer to release either way.
    if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &vtable))) {
      info->Release();
      return vtable;
    }
  }
  return info;
}

void CheckInterface(ITypeLib* lib, const Interface& expected) {
  SCOPED_TRACE(testing::Message() << "interface " << testing::PrintToString(std::wstring(expected.name)));
  ITypeInfo* info = VtableInfo(lib, *expected.iid);
  ASSERT_NE(info, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  // Members own to this interface, after IUnknown's three and IDispatch's four.
  EXPECT_EQ(attr->cFuncs, expected.members.size()) << "members beyond the expected ones";
  // Tracks the opposite direction from found: found catches library members that the table lacks,
  // seen catches table rows that the library lacks. The count alone would miss one member being
  // swapped for another.
  std::vector<bool> seen(expected.members.size());
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
    std::wstring name = MemberName(info, func->memid);
    // oVft is a byte offset, so the pointer size has to be divided out: slot 7 is offset 28 in a
    // 32-bit build and 56 in a 64-bit one. The tables hold for both that way.
    int slot = func->oVft / int(sizeof(void*));
    bool found = false;
    for (size_t m = 0; m < expected.members.size(); ++m) {
      const Member& want = expected.members[m];
      // The kind must match as well as the name, since getter and putter share one name. For Value
      // in IQznPropertyEntry the putter is expected at slot 10 and the getter at 11; matching by
      // name alone would compare each of them with both rows.
      if (name != want.name || func->invkind != want.kind) continue;
      found = true;
      seen[m] = true;
      EXPECT_EQ(slot, want.slot) << testing::PrintToString(name) << " kind " << want.kind;
      EXPECT_EQ(func->memid, want.dispid) << testing::PrintToString(name) << " kind " << want.kind;
    }
    EXPECT_TRUE(found) << "unexpected member " << testing::PrintToString(name) << " at slot " << slot;
    info->ReleaseFuncDesc(func);
  }
  for (size_t m = 0; m < expected.members.size(); ++m)
    EXPECT_TRUE(seen[m]) << "missing member " << testing::PrintToString(std::wstring(expected.members[m].name));
  info->ReleaseTypeAttr(attr);
  info->Release();
}

TEST(ModuleTypeLibrary, EverySlotAndDispidAsTheHostsCallThem) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(testing::Message() << "library " << testing::PrintToString(std::wstring(l.file)));
    ITypeLib* lib = LoadLibraryFile(l.file);
    ASSERT_NE(lib, nullptr);
    for (const Interface& i : kShared) CheckInterface(lib, i);
    CheckInterface(lib, *l.own);
    ITypeInfo* foreign = nullptr;
    // Asks for the precise not-found code, so that some other lookup error does not pass as
    // absence. If the interface does turn up, its reference is still released below.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(*l.foreign->iid, &foreign), TYPE_E_ELEMENTNOTFOUND)
        << "the other module's interface must not be in this library";
    if (foreign) foreign->Release();
    lib->Release();
  }
}

// Both files carry the same library id and version 1.0. The registry files type libraries under
// exactly that pair, so it could not tell the two apart; loading them by path avoids the question.
TEST(ModuleTypeLibrary, SharedLibraryIdAndVersion) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(testing::Message() << "library " << testing::PrintToString(std::wstring(l.file)));
    ITypeLib* lib = LoadLibraryFile(l.file);
    ASSERT_NE(lib, nullptr);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_QznModuleLib));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib->ReleaseTLibAttr(attr);
    lib->Release();
  }
}

// The class names its event dispinterface as default source, and OnNewEvent is DISPID 1 with
// (operation, pid) as two 32-bit integers: the program's sinks answer exactly that.
TEST(ModuleTypeLibrary, ClassSourcesItsEventInterface) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(testing::Message() << "library " << testing::PrintToString(std::wstring(l.file)));
    ITypeLib* lib = LoadLibraryFile(l.file);
    ASSERT_NE(lib, nullptr);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*l.coclass, &coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // Both flags start false and flags starts at 0, so a missing interface or a failed
    // GetImplTypeFlags ends as a failed expectation. The event interface must be marked source and
    // default together; either flag alone leaves sourced false.
    bool sourced = false;
    bool controls = false;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
      INT flags = 0;
      HREFTYPE ref = 0;
      ITypeInfo* impl = nullptr;
      coclass->GetImplTypeFlags(i, &flags);
      ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
      ASSERT_EQ(coclass->GetRefTypeInfo(ref, &impl), S_OK);
      TYPEATTR* implAttr = nullptr;
      impl->GetTypeAttr(&implAttr);
      if (IsEqualGUID(implAttr->guid, *l.events))
        sourced = (flags & IMPLTYPEFLAG_FSOURCE) && (flags & IMPLTYPEFLAG_FDEFAULT);
      if (IsEqualGUID(implAttr->guid, IID_IQznModuleControl)) controls = true;
      impl->ReleaseTypeAttr(implAttr);
      impl->Release();
    }
    EXPECT_TRUE(sourced);
    EXPECT_TRUE(controls);
    coclass->ReleaseTypeAttr(attr);
    coclass->Release();

    ITypeInfo* events = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*l.events, &events), S_OK);
    MEMBERID id = 0;
    // GetIDsOfNames takes an array of non-const strings, hence the cast and the address of a
    // single pointer.
    LPOLESTR name = const_cast<LPOLESTR>(L"OnNewEvent");
    ASSERT_EQ(events->GetIDsOfNames(&name, 1, &id), S_OK);
    EXPECT_EQ(id, 1);
    TYPEATTR* eventsAttr = nullptr;
    events->GetTypeAttr(&eventsAttr);
    EXPECT_EQ(eventsAttr->typekind, TKIND_DISPATCH);
    for (UINT i = 0; i < eventsAttr->cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      events->GetFuncDesc(i, &func);
      if (func->memid == 1) {
        // Fatal, because the next two lines index the parameter array. VT_I4 also shows that the
        // values are passed directly: a by-reference parameter would be described as VT_PTR.
        ASSERT_EQ(func->cParams, 2);
        EXPECT_EQ(func->lprgelemdescParam[0].tdesc.vt, VT_I4);
        EXPECT_EQ(func->lprgelemdescParam[1].tdesc.vt, VT_I4);
      }
      events->ReleaseFuncDesc(func);
    }
    events->ReleaseTypeAttr(eventsAttr);
    events->Release();
    lib->Release();
  }
}

// The ids as the engine and the program know them, written out rather than taken from the
// generated header: a mistyped uuid in the IDL would otherwise agree with itself.
TEST(ModuleTypeLibrary, IdsAreTheOnesHostsAskFor) {
  struct Id {
    const wchar_t* name;
    const wchar_t* text;
    const wchar_t* onlyIn;  // null: in both libraries
  };
  const Id kIds[] = {
      {L"IQznBaseModule", L"{FEC50375-F5A8-4569-86D0-10DE723B2EFC}", nullptr},
      {L"IQznModuleControl", L"{66ED7712-F815-49D5-93A3-4BCED98C13C2}", nullptr},
      {L"IQznLogInfo", L"{491FBE89-0BAB-4883-AD7B-210F081A4F44}", nullptr},
      {L"IQznModulePropertySetting", L"{3225C842-3A22-4E8F-A705-E28470BE0ADC}", nullptr},
      {L"IQznStatInfo", L"{106A45F2-57AE-4CB3-BFCB-EB5E05D676B7}", nullptr},
      {L"IQznSimpleDetectionAnalyzerSink", L"{95DBA37B-B37C-45A9-90B3-3CB54F96BF41}", nullptr},
      {L"IQznPropertyEntry", L"{F6D03675-7C6A-4187-A47A-6F8B95896590}", nullptr},
      {L"IQznCollection", L"{67380391-5E19-4DC1-8560-3EB69B61CFF6}", nullptr},
      {L"IQznMiscEventRecordObject", L"{C49BC603-344E-4F55-A64C-4BB22B8F560D}", nullptr},
      {L"PAECollection", L"{CCBCE348-B382-410B-AAF5-FCA2929B492E}", nullptr},
      {L"IQznFileMonitorObject", L"{E1EAEE8A-0763-4F3F-9D31-FA83C992A416}", L"FsWatchMdl.tlb"},
      {L"_IQznFileEvent", L"{B1FDE686-E235-49C3-8847-5F2E5F2468E4}", L"FsWatchMdl.tlb"},
      {L"FileMonitorObject", L"{F51B00FF-505E-4F46-88E5-BA2C0F16FDEF}", L"FsWatchMdl.tlb"},
      {L"IQznProcessRegMonitorObject", L"{187D106B-738A-4C2D-90CA-5B143EE516A5}", L"ProcRegWatch.tlb"},
      {L"_IQznProcessRegEvent", L"{715C8210-4857-4891-AFE3-30ACECB9EC83}", L"ProcRegWatch.tlb"},
      {L"ProcessRegMonitorObject", L"{F1C1DB6E-E8D6-4B62-A485-D464E537B4DF}", L"ProcRegWatch.tlb"},
  };
  GUID libid = {};
  ASSERT_EQ(CLSIDFromString(L"{BFE8FAC3-D723-42FB-9FF5-6176E3698999}", &libid), S_OK);
  // Ties the literal to the generated constant, which SharedLibraryIdAndVersion then compares with
  // the files.
  EXPECT_TRUE(IsEqualGUID(libid, LIBID_QznModuleLib));
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(testing::Message() << "library " << testing::PrintToString(std::wstring(l.file)));
    ITypeLib* lib = LoadLibraryFile(l.file);
    ASSERT_NE(lib, nullptr);
    for (const Id& id : kIds) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(id.name)));
      GUID guid = {};
      ASSERT_EQ(CLSIDFromString(id.text, &guid), S_OK);
      ITypeInfo* info = nullptr;
      const HRESULT hr = lib->GetTypeInfoOfGuid(guid, &info);
      // Compares the text, not the pointers. With onlyIn null the type is required in both
      // libraries; otherwise the other library has to answer not found.
      if (id.onlyIn && std::wstring(id.onlyIn) != l.file) {
        EXPECT_EQ(hr, TYPE_E_ELEMENTNOTFOUND);
      } else {
        ASSERT_EQ(hr, S_OK) << "no type with this id";
        // Finding a type is not enough: two uuids swapped between interfaces would both still
        // resolve. Checking the name pins each id to its own type.
        EXPECT_EQ(MemberName(info, MEMBERID_NIL), id.name);
      }
      if (info) info->Release();
    }
    lib->Release();
  }
}

// The enumerations keep the values the modules and the engine exchange.
TEST(ModuleTypeLibrary, EnumerationValues) {
  struct Case {
    const wchar_t* type;
    const wchar_t* name;
    long value;
  };
  const Case kCases[] = {
      {L"Kordo_SEVERITY_TYPE", L"Kordo_SST_INFOMATION", 1}, {L"Kordo_SEVERITY_TYPE", L"Kordo_SST_NOTICE", 2},
      {L"Kordo_SEVERITY_TYPE", L"Kordo_SST_WARNING", 4},    {L"Kordo_SEVERITY_TYPE", L"Kordo_SST_CRITICAL", 8},
      {L"Kordo_FIELD_DATA_TYPE", L"Kordo_FDT_BSTR", 8},     {L"Kordo_FIELD_DATA_TYPE", L"Kordo_FDT_UNKNOWN", 13},
      {L"Kordo_FIELD_DATA_TYPE", L"Kordo_FDT_UI4", 19},     {L"Kordo_FIELD_DATA_TYPE", L"Kordo_FDT_I8", 20},
      {L"Kordo_PROPERTY_ENTRY_TYPE", L"Kordo_PET_GROUP", 2}, {L"Kordo_SPECIAL_FIELD_TYPE", L"Kordo_AFT_OPEN", 0x10},
      {L"Kordo_GRAPH_MANAGER_EVENT", L"Kordo_GME_JOINGRAPH", 4},
  };
  ITypeLib* lib = LoadLibraryFile(L"FsWatchMdl.tlb");
  ASSERT_NE(lib, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.name)));
    ITypeInfo* info = nullptr;
    MEMBERID id = 0;
    USHORT found = 1;
    // FindName wants a writable name buffer, so the literal is copied first. On input found is the
    // most matches to return, on output the number returned, which is why it is set to 1 anew for
    // each case.
    std::wstring typeName(c.type);
    ASSERT_EQ(lib->FindName(typeName.data(), 0, &info, &id, &found), S_OK);
    ASSERT_EQ(found, 1);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    EXPECT_EQ(attr->typekind, TKIND_ENUM);
    bool matched = false;
    for (UINT v = 0; v < attr->cVars; ++v) {
      VARDESC* var = nullptr;
      info->GetVarDesc(v, &var);
      if (MemberName(info, var->memid) == c.name) {
        matched = true;
        // An enumeration member is a constant in the type library, and its value hangs off
        // lpvarValue as a VARIANT. A name that is absent never reaches this line, so matched is
        // what reports it.
        EXPECT_EQ(V_I4(var->lpvarValue), c.value);
      }
      info->ReleaseVarDesc(var);
    }
    EXPECT_TRUE(matched);
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
  lib->Release();
}

}  // namespace
