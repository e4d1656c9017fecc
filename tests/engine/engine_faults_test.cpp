// Faults the environment asks for before the engine exists (TARVIK_ENGINE_FAULTS, read when the
// graph manager is made), and the optional analysis module class the engine's server offers.
#include <gtest/gtest.h>

#include <string>

#include "qzn_engine.h"

namespace {

// {539254CF-49ED-4382-8850-56114B681B35}
const CLSID kOptionalModule = {0x539254cf, 0x49ed, 0x4382, {0x88, 0x50, 0x56, 0x11, 0x4b, 0x68, 0x1b, 0x35}};

// StringFromGUID2 writes the braced form with upper-case hex digits: 38 characters and the
// terminating null, so 40 places are enough.
std::wstring ClassText(REFCLSID clsid) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

// Takes its own copy, so the caller's string keeps its case.
std::wstring Lower(std::wstring text) {
  for (auto& ch : text) ch = wchar_t(towlower(ch));
  return text;
}

// Each test runs in its own COM apartment. Interface pointers must be released in the test body,
// before TearDown calls CoUninitialize.
class EngineFaults : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override {
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FAULTS", nullptr);
    CoUninitialize();
  }
  // A graph manager made while the variable holds the text (null: unset).
  IQznGraphManager* Make(const wchar_t* faults) {
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FAULTS", faults);
    IQznGraphManager* graph = nullptr;
    // An ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded here and null goes back; the tests check for null before they use the graph.
    EXPECT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // Unset again before the caller uses the graph: faults seen later were taken up during
    // creation, and the next manager does not inherit them.
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FAULTS", nullptr);
    return graph;
  }
  // The result code and the part are handed back separately because S_OK with a null part is a
  // valid outcome. The caller releases a part that is not null.
  static IDispatch* Find(IQznGraphManager* graph, const std::wstring& clsid, HRESULT* hr) {
    IDispatch* part = nullptr;
    BSTR text = SysAllocString(clsid.c_str());
    *hr = graph->FindModule(text, &part);
    SysFreeString(text);
    return part;
  }
};

}  // namespace

TEST_F(EngineFaults, MethodFailuresAreTakenFromTheEnvironment) {
  struct Case {
    const wchar_t* faults;
    HRESULT initialize, completeSetup, graphOption;
  };
  // The third row has blanks around names, equals signs and semicolons, and sets two faults at
  // once. In the last rows the values 12 and 80004005 lack the 0x prefix and 0x123456789 does not
  // fit in 32 bits, so those entries leave their methods at S_OK.
  const Case kCases[] = {
      {nullptr, S_OK, S_OK, S_OK},
      {L"IQznGraphManager.Initialize=0x80004005", E_FAIL, S_OK, S_OK},
      {L" IQznGraphManager.CompleteSetup = 0x8007000E ; IQznGraphManager.SetGraphOption=0x80004001 ", S_OK,
       E_OUTOFMEMORY, E_NOTIMPL},
      // Entries not understood are skipped, the others still apply.
      {L"IQznNothing.Method=0x80004005;garbage;IQznGraphManager.Initialize=12;;"
       L"IQznGraphManager.CompleteSetup=0x80004005",
       S_OK, E_FAIL, S_OK},
      {L"IQznGraphManager.Initialize=0x123456789;IQznGraphManager.SetGraphOption=80004005", S_OK, S_OK, S_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.faults ? c.faults : L"(unset)")));
    IQznGraphManager* graph = Make(c.faults);
    ASSERT_NE(graph, nullptr);
    // All three methods are called whatever the earlier ones returned, which shows that a fault in
    // one does not spread to the others.
    EXPECT_EQ(graph->Initialize(), c.initialize);
    EXPECT_EQ(graph->CompleteSetup(), c.completeSetup);
    EXPECT_EQ(graph->SetGraphOption(0), c.graphOption);
    graph->Release();
  }
}

TEST_F(EngineFaults, PartsCanBeAbsentOrRefuseTheirInterface) {
  // One class id is in upper case and the other in lower case, so both spellings have to be
  // recognised.
  std::wstring faults = L"absent=" + ClassText(CLSID_QznPacketsProvider) + L";refuse=" + Lower(ClassText(CLSID_QznIPModule));
  IQznGraphManager* graph = Make(faults.c_str());
  ASSERT_NE(graph, nullptr);
  HRESULT hr = E_FAIL;

  IDispatch* packets = Find(graph, ClassText(CLSID_QznPacketsProvider), &hr);
  EXPECT_EQ(hr, S_OK) << "an absent part is no failure";
  EXPECT_EQ(packets, nullptr);

  IDispatch* ip = Find(graph, ClassText(CLSID_QznIPModule), &hr);
  EXPECT_EQ(hr, S_OK);
  ASSERT_NE(ip, nullptr);
  struct Ask {
    const IID* iid;
    bool answered;
  };
  // A refusing part is still found and still answers the two general interfaces; only the specific
  // ones give E_NOINTERFACE.
  const Ask kAsks[] = {{&IID_IUnknown, true}, {&IID_IDispatch, true}, {&IID_IQznIPModule, false},
                       {&IID_IQznPropertySchema, false}};
  for (const Ask& a : kAsks) {
    SCOPED_TRACE(testing::PrintToString(ClassText(*a.iid)));
    IUnknown* found = nullptr;
    EXPECT_EQ(ip->QueryInterface(*a.iid, reinterpret_cast<void**>(&found)), a.answered ? S_OK : E_NOINTERFACE);
    if (found) found->Release();
  }
  ip->Release();

  IDispatch* tcp = Find(graph, ClassText(CLSID_QznTCPModule), &hr);
  ASSERT_NE(tcp, nullptr) << "the parts not named are found as ever";
  IQznTCPModule* tcpModule = nullptr;
  EXPECT_EQ(tcp->QueryInterface(IID_IQznTCPModule, reinterpret_cast<void**>(&tcpModule)), S_OK);
  if (tcpModule) tcpModule->Release();
  tcp->Release();
  graph->Release();

  // The variable counts when a graph manager is made: a later one without it has every part.
  graph = Make(nullptr);
  ASSERT_NE(graph, nullptr);
  packets = Find(graph, ClassText(CLSID_QznPacketsProvider), &hr);
  EXPECT_NE(packets, nullptr);
  if (packets) packets->Release();
  graph->Release();
}

TEST_F(EngineFaults, OptionalModuleClassIsCreatableAndHosted) {
  IQznBaseModule* module = nullptr;
  ASSERT_EQ(CoCreateInstance(kOptionalModule, nullptr, CLSCTX_ALL, IID_IQznBaseModule, reinterpret_cast<void**>(&module)),
            S_OK)
      << "the class is registered with the engine's server";
  BSTR clsid = nullptr;
  // Must stop the test on failure: a null clsid could not be made into a wstring below.
  ASSERT_EQ(module->get_CLSID(&clsid), S_OK);
  EXPECT_EQ(std::wstring(clsid), L"{539254CF-49ED-4382-8850-56114B681B35}");
  SysFreeString(clsid);

  IQznGraphManager* graph = Make(nullptr);
  ASSERT_NE(graph, nullptr);
  // Set before the module is added; type starts at 0 below, so reading back 2 shows the value
  // reached the module through the graph.
  graph->SetApplicationType(2);
  ASSERT_EQ(graph->Initialize(), S_OK);
  EXPECT_EQ(graph->AddModule(module), S_OK);
  LONG type = 0;
  EXPECT_EQ(module->get_ApplicationType(&type), S_OK);
  EXPECT_EQ(type, 2) << "the engine told it the application type";
  EXPECT_EQ(graph->Run(), S_OK);
  EXPECT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(graph->Shutdown(), S_OK);
  graph->Release();
  // The test's own reference from CoCreateInstance, released apart from whatever the graph did
  // with the module.
  module->Release();
}
