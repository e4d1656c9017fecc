// The engine as the program and the modules meet it: created by class id from the private
// prefix, hosting a recording module, and every part through its interfaces.
#include <gtest/gtest.h>

#include <olectl.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine_feed.h"
#include "qzn_engine.h"
#include "record_layout.h"
#include "recording_module.h"

namespace {

// Owns a BSTR for the length of one call. Used as a temporary argument it is freed at the end of
// the full expression, so a callee that keeps the text needs its own copy. Don't copy a Bstr: both
// copies would free the same string.
struct Bstr {
  explicit Bstr(const wchar_t* text) : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

// Takes over a BSTR that a getter handed out: copies it, then frees it, so the caller's variable
// must be refilled before it is read again. SysStringLen keeps embedded nulls; a null BSTR gives
// an empty string, and freeing null does nothing.
std::wstring Take(BSTR text) {
  std::wstring copy = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return copy;
}

// Gives a class id in the braced form that FindModule is asked with. That form is 38 characters
// plus the terminator, so 40 is enough.
std::wstring ClassText(REFCLSID clsid) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

template <class I>
I* QueryAs(IUnknown* object, REFIID iid) {
  I* found = nullptr;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&found));
  return found;
}

// Reads a recorded sample whole. A file that can't be opened gives an empty vector rather than an
// error, so a test that depends on the content should assert that it isn't empty.
std::vector<uint8_t> Fixture(const char* name) {
  std::string path = std::string(TARVIK_FIXTURES_DIR) + "/records/" + name;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, not a char, so that a 0xFF byte in the record isn't mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// A temporary compound file, unique per test process and name.
std::wstring TempFile(const wchar_t* name) {
  // GetTempPathW ends its result with a backslash, so the file name is appended directly.
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + L"engine_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Gives each test an engine of its own and keeps what must outlive the test body: the references
// released in TearDown and the variables a hosted module writes to while the engine lets it go.
class EngineHosting : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // A failed assertion here skips the test body, but TearDown still runs, with graph_ null.
    ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                               reinterpret_cast<void**>(&graph_)),
              S_OK)
        << "the engine is not registered in the prefix";
  }
  // The order matters: the parts go first, then the engine, which may still call its modules while
  // being released, and COM is closed last because no interface may be used after CoUninitialize.
  void TearDown() override {
    for (IUnknown* p : held_) p->Release();
    if (graph_) graph_->Release();
    CoUninitialize();
  }

  // Sets the engine up as the program does and hosts one recording module, whose calls land in
  // calls_ (it lives as long as the engine, past the test's body).
  CRecordingModule* HostModule() {
    // The type is set before the module is added, because the module is told of it on joining and
    // makes its counters according to it.
    graph_->SetApplicationType(2);
    graph_->Initialize();
    // The new module starts with a reference belonging to this method, given up once AddModule has
    // taken another. The pointer returned is therefore borrowed: it is good until the engine shuts
    // down or is released.
    auto* module = new CRecordingModule(&calls_, &destroyed_);
    EXPECT_EQ(graph_->AddModule(static_cast<IQznBaseModule*>(module)), S_OK);
    module->Release();  // the engine holds it now
    return module;
  }

  // Finds a part of graph_ by class id and asks it for one interface. The reference goes into
  // held_, so callers must not release the result. A part or interface not found gives null.
  template <class I>
  I* Part(REFCLSID clsid, REFIID iid) {
    IDispatch* part = nullptr;
    EXPECT_EQ(graph_->FindModule(Bstr(ClassText(clsid).c_str()), &part), S_OK);
    I* found = QueryAs<I>(part, iid);
    if (part) part->Release();
    if (found) held_.push_back(found);
    return found;
  }

  // The engine object itself answers the feed interface. Every call puts one more reference into
  // held_, so it can be called repeatedly without any bookkeeping.
  IQznEngineFeed* Feed() {
    auto* feed = QueryAs<IQznEngineFeed>(graph_, __uuidof(IQznEngineFeed));
    if (feed) held_.push_back(feed);
    return feed;
  }

  IQznGraphManager* graph_ = nullptr;
  // Each entry owns one reference, released in TearDown. An object put here must not be released
  // by the test as well.
  std::vector<IUnknown*> held_;
  std::vector<std::string> calls_;
  bool destroyed_ = false;
};

TEST_F(EngineHosting, HostingOrderSeenByAModule) {
  std::vector<std::string>& calls = calls_;
  bool& destroyed = destroyed_;
  HostModule();
  EXPECT_EQ(graph_->CompleteSetup(), S_OK);
  EXPECT_EQ(graph_->SetGraphOption(0), S_OK);
  // Nothing has been cleared since HostModule, so this list covers AddModule, CompleteSetup and
  // SetGraphOption together, and any extra or reordered call fails the comparison.
  const std::vector<std::string> added = {
      "ApplicationType 2", "OnManagerNotify 4 graph", "SinkLogModule", "SinkStatObject", "Sink",
      "OnRegisteSample", "InitStatInfo"};
  EXPECT_EQ(calls, added);

  calls.clear();
  EXPECT_EQ(graph_->Run(), S_OK);
  EXPECT_EQ(graph_->ClearData(), S_OK);
  EXPECT_EQ(graph_->Stop(), S_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"Run", "Clear", "Stop"}));

  calls.clear();
  // Started again so that Shutdown meets a running engine: it must stop the module before telling
  // it of the removal.
  EXPECT_EQ(graph_->Run(), S_OK);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(graph_->Shutdown(), S_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"Run", "Stop", "OnManagerNotify 2"}));
  EXPECT_TRUE(destroyed) << "shutdown releases every module";
  // A second shutdown finds nothing left to do and says so with S_FALSE. The engine object itself
  // stays valid until TearDown releases it.
  EXPECT_EQ(graph_->Shutdown(), S_FALSE);
}

// Run, Stop and ClearData reach the modules in the order they were added; at shutdown every
// module hears of every removal before any of them is released.
TEST_F(EngineHosting, ModulesAreRunAndStoppedInTheOrderAdded) {
  graph_->SetApplicationType(2);
  graph_->Initialize();
  // One list shared by three modules, each putting its tag before its entries, shows the order
  // between modules as well as within one. These can be locals because the shutdown step releases
  // the modules before they go out of scope.
  std::vector<std::string> calls;
  bool gone[3] = {};
  const char* const tags[] = {"a ", "b ", "c "};
  for (int i = 0; i < 3; ++i) {
    auto* module = new CRecordingModule(&calls, &gone[i], tags[i]);
    ASSERT_EQ(graph_->AddModule(static_cast<IQznBaseModule*>(module)), S_OK);
    module->Release();
  }
  // One call on the engine and the entries it must cause. The lambdas capture nothing, which lets
  // them convert to plain function pointers.
  struct Step {
    const char* what;
    HRESULT (*call)(IQznGraphManager*);
    std::vector<std::string> want;
  };
  // The steps run on the same engine and depend on their order. Shutdown comes after a second run,
  // so it first gives three stops; then three removals, each announced to all three modules, give
  // nine notices. Since "a" still hears the third, no module has been released before the last
  // notice.
  const Step steps[] = {
      {"run", [](IQznGraphManager* g) { return g->Run(); }, {"a Run", "b Run", "c Run"}},
      {"clear", [](IQznGraphManager* g) { return g->ClearData(); }, {"a Clear", "b Clear", "c Clear"}},
      {"stop", [](IQznGraphManager* g) { return g->Stop(); }, {"a Stop", "b Stop", "c Stop"}},
      {"run again", [](IQznGraphManager* g) { return g->Run(); }, {"a Run", "b Run", "c Run"}},
      {"shutdown", [](IQznGraphManager* g) { return g->Shutdown(); },
       {"a Stop", "b Stop", "c Stop",
        "a OnManagerNotify 2", "b OnManagerNotify 2", "c OnManagerNotify 2",
        "a OnManagerNotify 2", "b OnManagerNotify 2", "c OnManagerNotify 2",
        "a OnManagerNotify 2", "b OnManagerNotify 2", "c OnManagerNotify 2"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Cleared before each step, so that want lists just what that step caused.
    calls.clear();
    EXPECT_EQ(step.call(graph_), S_OK);
    EXPECT_EQ(calls, step.want);
  }
  EXPECT_TRUE(gone[0] && gone[1] && gone[2]) << "shutdown releases every module";
}

TEST_F(EngineHosting, FindModuleGivesTheBuiltInParts) {
  struct Case {
    const CLSID* clsid;
    const IID* iid;
  };
  // No module is hosted and Initialize isn't called: these parts must be there as soon as the
  // engine exists. A class id is repeated where one part has to answer several interfaces.
  const Case cases[] = {
      {&CLSID_QznPacketsProvider, &IID_IQznPacketsProvider},
      {&CLSID_QznPacketsProvider, &IID_IQznModuleControl},
      {&CLSID_QznIPModule, &IID_IQznIPModule},
      {&CLSID_QznIPModule, &IID_IQznPropertySchema},
      {&CLSID_QznIPModule, &IID_IConnectionPointContainer},
      {&CLSID_QznTCPModule, &IID_IQznTCPModule},
      {&CLSID_QznLogModule, &IID_IQznLogModule},
      {&CLSID_QznStatObject, &IID_IQznStatObject},
      {&CLSID_QznDNSAnalyzer, &IID_IQznDNSAnalyzer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(ClassText(*c.clsid)));
    std::wstring lower = ClassText(*c.clsid);
    // StringFromGUID2 writes its hexadecimal letters as capitals, so lowering them gives a
    // different spelling of the same id.
    for (auto& ch : lower) ch = wchar_t(towlower(ch));
    IDispatch* part = nullptr;
    ASSERT_EQ(graph_->FindModule(Bstr(lower.c_str()), &part), S_OK);
    ASSERT_NE(part, nullptr) << "class ids compare without regard to case";
    // The pointer is really of the interface named by iid. Treating it as IUnknown works because
    // every COM interface begins with the IUnknown methods, and here it is just compared with null
    // and released.
    IUnknown* found = QueryAs<IUnknown>(part, *c.iid);
    EXPECT_NE(found, nullptr);
    if (found) found->Release();
    part->Release();
  }
  // Starts as a pointer that isn't null, to prove that FindModule writes null for an id it doesn't
  // know. The result code is S_OK even so, which means callers have to test the pointer.
  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(graph_->FindModule(Bstr(L"{00000000-0000-0000-0000-000000000001}"), &none), S_OK);
  EXPECT_EQ(none, nullptr);
}

TEST_F(EngineHosting, LogObjectSchemaRecordSetsAndCells) {
  CRecordingModule* module = HostModule();
  // Borrowed from the module, so it isn't released here, unlike the same object when it comes from
  // the log module below.
  IQznLogObject* log = module->Log();
  ASSERT_NE(log, nullptr);
  auto golden = Fixture("registry.bin");
  ASSERT_FALSE(golden.empty());
  auto other = RegistryRecord(77, "HKCU\\Other");
  // The two records alternate, so a filter has to pick rows out from between others: three with
  // pid 4 and three with pid 77.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log->AppendLog(golden.data(), LONG(golden.size())), S_OK);
    EXPECT_EQ(log->AppendLog(other.data(), LONG(other.size())), S_OK);
  }
  // A null buffer with a length is refused and adds no row, which the unfiltered count of 6 at the
  // end confirms.
  EXPECT_EQ(log->AppendLog(nullptr, 4), E_INVALIDARG);

  auto* logModule = Part<IQznLogModule>(CLSID_QznLogModule, IID_IQznLogModule);
  IQznLogObject* byType = nullptr;
  ASSERT_EQ(logModule->GetLogObjectByType(10, &byType), S_OK);
  // Compares pointers, not contents: looking a log up must give the very object the module writes
  // to. Each lookup adds a reference, released below.
  EXPECT_EQ(byType, log) << "one log object per log";
  LONG id = 0;
  byType->get_ID(&id);
  IQznLogObject* byId = nullptr;
  ASSERT_EQ(logModule->GetLogObjectByID(id, &byId), S_OK);
  EXPECT_EQ(byId, log);
  byId->Release();
  byType->Release();
  IQznLogObject* missing = nullptr;
  // A type without a log is answered with S_FALSE and a null pointer, not with an error code.
  EXPECT_EQ(logModule->GetLogObjectByType(77, &missing), S_FALSE);
  EXPECT_EQ(missing, nullptr);
  IQznCollection* all = nullptr;
  ASSERT_EQ(logModule->GetLogObjects(&all), S_OK);
  LONG count = 0;
  all->get_Count(&count);
  // A lower bound, so that the engine may gain further logs without breaking the test.
  EXPECT_GE(count, 6) << "the module's log and the engine's own";
  all->Release();

  auto* schema = QueryAs<IQznPropertySchema>(log, IID_IQznPropertySchema);
  ASSERT_NE(schema, nullptr);
  BSTR schemaName = nullptr;
  schema->get_Name(&schemaName);
  EXPECT_EQ(Take(schemaName), L"Registry Activity");
  LONG properties = 0;
  schema->get_PropertyCount(&properties);
  EXPECT_EQ(properties, 8);
  struct InfoCase {
    LONG index;
    const wchar_t* id;
    const wchar_t* name;
    LONG flags, width, align;
  };
  // Flags 3 has both the visible and the copied bit set and belongs to a column shown 80 wide.
  // Index 7, the last of the eight columns, is a field not shown: its flags and width are 0.
  const InfoCase infos[] = {{2, L"pid", L"PID", 3, 80, 2}, {7, L"severity", L"severity", 0, 0, 2}};
  for (const InfoCase& c : infos) {
    IQznPropertyInfo* info = nullptr;
    ASSERT_EQ(schema->GetPropertyInfo(c.index, &info), S_OK);
    BSTR text = nullptr;
    info->get_ID(&text);
    // Take frees the string, which leaves the variable free to receive the next getter's result.
    EXPECT_EQ(Take(text), c.id);
    info->get_Name(&text);
    EXPECT_EQ(Take(text), c.name);
    LONG v = -1;
    info->get_Flags(&v);
    EXPECT_EQ(v, c.flags) << "visible and copied for shown fields, never excluded";
    info->get_Width(&v);
    EXPECT_EQ(v, c.width);
    info->get_Align(&v);
    EXPECT_EQ(v, c.align);
    info->Release();
  }
  IQznPropertyInfo* noInfo = nullptr;
  // Columns run from 0 to 7, so 8 is the first index past the end.
  EXPECT_EQ(schema->GetPropertyInfo(8, &noInfo), E_INVALIDARG);
  LONG index = 0;
  EXPECT_EQ(schema->GetIndex(Bstr(L"path"), &index), S_OK);
  EXPECT_EQ(index, 4);
  // An unknown field name gives S_FALSE and also sets the index to -1, so a caller can test
  // either.
  EXPECT_EQ(schema->GetIndex(Bstr(L"nosuch"), &index), S_FALSE);
  EXPECT_EQ(index, -1);

  IQznRecordSet* set = nullptr;
  ASSERT_EQ(schema->CreateRecordSet(Bstr(L"pid = 4"), -1, 1, 1, &set), S_OK);
  LONG rows = 0;
  set->GetCount(&rows);
  EXPECT_EQ(rows, 3);
  BSTR text = nullptr;
  // Column 4 is the path. All the rows left by the filter come from the same record, so the row
  // number has no bearing on the text.
  set->GetFieldText(1, 4, &text);
  EXPECT_EQ(Take(text), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvik");
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(set->GetFieldValue(0, 2, &value), S_OK);
  // The variant type is checked along with the value, because reading ulVal is right just for
  // VT_UI4. Column 0 is a 64-bit number, so it comes as VT_I8.
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 4u);
  VariantClear(&value);
  EXPECT_EQ(set->GetFieldValue(0, 0, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I8);
  VariantClear(&value);

  // Cell text into the caller's buffer: whole UTF-16 units within the capacity, no terminator.
  struct CopyCase {
    LONG capacity;
    LONG length;
  };
  // Capacity and length are in bytes. The path has 34 characters, 68 bytes in UTF-16, so 3095 and
  // 68 both take it whole. With 11 bytes five units fit, giving 10; with 1 not even one unit fits,
  // giving 0. A shortened text still returns S_OK.
  const CopyCase copies[] = {{3095, 68}, {68, 68}, {11, 10}, {1, 0}, {0, 0}};
  for (const CopyCase& c : copies) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
    // Larger than the greatest capacity tried and filled with a marker byte. The byte just after
    // the reported length must still hold the marker, which rules out a terminator as well as a
    // half-written unit.
    std::vector<BYTE> buffer(3100, 0xEE);
    LONG length = -1;
    EXPECT_EQ(set->CopyFieldText(0, 4, buffer.data(), c.capacity, &length), S_OK);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer[size_t(c.length)], 0xEE) << "nothing written past the length";
    if (c.length >= 2) {
      // The low byte of the first UTF-16 unit, which comes first in memory.
      EXPECT_EQ(buffer[0], 'H');
    }
  }

  // Marks: set, toggle by get and set, clear all.
  EXPECT_EQ(set->SetMark(2, 1), S_OK);
  LONG mark = 0;
  set->GetMark(2, &mark);
  EXPECT_EQ(mark, 1);
  set->GetMark(0, &mark);
  EXPECT_EQ(mark, 0);
  // Row -1 stands for all rows, so the mark on row 2 goes without being named.
  EXPECT_EQ(set->SetMark(-1, 0), S_OK);
  set->GetMark(2, &mark);
  EXPECT_EQ(mark, 0);

  // A new filter replaces the old one rather than narrowing it: a set made with pid 4 now holds
  // the three rows of pid 77.
  EXPECT_EQ(set->SetFilter(Bstr(L"pid = 77")), S_OK);
  set->GetCount(&rows);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(set->SetFilter(Bstr(L"pid is 77")), E_INVALIDARG);
  EXPECT_EQ(set->BeginExport(), S_OK);
  EXPECT_EQ(set->EndExport(), S_OK);
  // Each EndExport must answer one BeginExport; an extra one changes nothing and returns S_FALSE.
  EXPECT_EQ(set->EndExport(), S_FALSE);
  set->Release();
  IQznRecordSet* bad = nullptr;
  EXPECT_EQ(schema->CreateRecordSet(Bstr(L"pid >"), -1, 1, 1, &bad), E_INVALIDARG);
  EXPECT_EQ(bad, nullptr);
  // A null filter selects every record: 3 + 3 = 6. The variable can be used again because the
  // earlier set has been released.
  ASSERT_EQ(schema->CreateRecordSet(nullptr, -1, 1, 1, &set), S_OK);
  set->GetCount(&rows);
  EXPECT_EQ(rows, 6);
  set->Release();
  schema->Release();
}

// Walks the counter tree from the named statistics down to a group and then to the module's own
// counter, checking that changes made at one end are seen at the other.
TEST_F(EngineHosting, StatisticsOfTheModulesAreFoundAndCleared) {
  CRecordingModule* module = HostModule();
  ASSERT_NE(module->Counter(), nullptr) << "counters exist because the module was given type 2";
  auto* stats = Part<IQznStatObject>(CLSID_QznStatObject, IID_IQznStatObject);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stats->ChangeStatValue(module->Counter(), 1, 0), S_OK);

  IQznStatistics* tarvik = nullptr;
  ASSERT_EQ(stats->FindStatistics(Bstr(L"tarvik"), &tarvik), S_OK);
  IQznCollection* groups = nullptr;
  ASSERT_EQ(tarvik->EnumerateCounters(&groups), S_OK);
  LONG count = 0;
  groups->get_Count(&count);
  ASSERT_EQ(count, 1);
  VARIANT index, item;
  VariantInit(&index);
  VariantInit(&item);
  index.vt = VT_I4;
  // The collection counts from 1, so with a count of 1 this is its one item.
  index.lVal = 1;
  ASSERT_EQ(groups->get_Item(index, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  // The variant owns the reference to the item. QueryAs takes another before VariantClear gives
  // the variant's up, so the pointer stays good, and the emptied variant can receive the next
  // item.
  auto* group = QueryAs<IQznStatCounter>(item.pdispVal, IID_IQznStatCounter);
  VariantClear(&item);
  ASSERT_NE(group, nullptr);
  BSTR id = nullptr;
  group->get_ID(&id);
  EXPECT_EQ(Take(id), L"tarvik.registry");
  IQznCollection* children = nullptr;
  ASSERT_EQ(group->EnumerateCounters(&children), S_OK);
  ASSERT_EQ(children->get_Item(index, &item), S_OK);
  auto* child = QueryAs<IQznStatCounter>(item.pdispVal, IID_IQznStatCounter);
  VariantClear(&item);
  LONGLONG value = 0;
  EXPECT_EQ(child->GetStatCounter(0, &value), S_OK);
  EXPECT_EQ(value, 5);
  BSTR name = nullptr;
  child->get_Name(&name);
  EXPECT_EQ(Take(name), L"Key Opened");
  // Clearing sets the values to zero but keeps the counter objects: child, fetched before the
  // call, is read again after it.
  EXPECT_EQ(graph_->ClearData(), S_OK);
  child->GetStatCounter(0, &value);
  EXPECT_EQ(value, 0);
  // Written through the counter found in the tree and read through the module's own pointer, which
  // shows that both lead to the same value.
  EXPECT_EQ(stats->SetStatCounter(child, 42, 0), S_OK);
  module->Counter()->get_Data(&value);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(stats->ChangeStatValue(nullptr, 1, 0), E_INVALIDARG);
  IQznStatistics* none = nullptr;
  EXPECT_EQ(stats->FindStatistics(Bstr(L"other"), &none), S_FALSE);
  // The element type is spelled out because the pointers have different interface types. group is
  // left out, as its release is part of the check that follows.
  for (IUnknown* p : std::initializer_list<IUnknown*>{child, children, groups, tarvik}) p->Release();

  // The dashboard keeps category counters without a reference of its own: they must stay
  // the same objects, alive, for as long as the statistics object lives.
  IQznStatCounter* kept = group;
  group->Release();
  id = nullptr;
  EXPECT_EQ(kept->get_ID(&id), S_OK);
  EXPECT_EQ(Take(id), L"tarvik.registry");
  ASSERT_EQ(stats->FindStatistics(Bstr(L"tarvik"), &tarvik), S_OK);
  ASSERT_EQ(tarvik->EnumerateCounters(&groups), S_OK);
  ASSERT_EQ(groups->get_Item(index, &item), S_OK);
  auto* again = QueryAs<IQznStatCounter>(item.pdispVal, IID_IQznStatCounter);
  VariantClear(&item);
  // A second walk through the tree must arrive at the same address, not at an equal counter made
  // for the occasion.
  EXPECT_EQ(again, kept);
  for (IUnknown* p : std::initializer_list<IUnknown*>{again, groups, tarvik}) p->Release();
}

TEST_F(EngineHosting, DetectionCallsTheSinkOnTheCallersThreadAndLogsIt) {
  CRecordingModule* module = HostModule();
  struct Case {
    ULONG operation;
    const wchar_t* path;
    bool detected;
  };
  // Detection needs both a fitting operation and a fitting path. The second row matches in small
  // letters and under a user key. The third has a matching path but operation 8; the fourth has
  // operation 11 but no separator before "Run".
  const Case cases[] = {
      {11, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\x", true},
      {7, L"\\registry\\user\\s-1\\software\\microsoft\\windows\\currentversion\\run", true},
      {8, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false},
      {11, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersionRun", false},
  };
  LONG detected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    auto* record = new CFakeRecord(321, c.operation, c.path);
    HRESULT hr = S_OK;
    DWORD worker = 0;
    // Runs on a thread of its own, so that the caller's id differs from the test thread's and a
    // sink called back on the engine's first thread would be noticed. The results are read after
    // join, when the worker can no longer write them.
    std::thread t([&] {
      worker = GetCurrentThreadId();
      hr = module->DetectRecord(record);
    });
    t.join();
    record->Release();
    EXPECT_EQ(hr, c.detected ? S_OK : S_FALSE);
    if (c.detected) {
      ++detected;
      EXPECT_EQ(module->DetectThread(), worker);
    }
  }
  auto* logModule = Part<IQznLogModule>(CLSID_QznLogModule, IID_IQznLogModule);
  IQznLogObject* detections = nullptr;
  ASSERT_EQ(logModule->GetLogObjectByType(11, &detections), S_OK);
  auto* schema = QueryAs<IQznPropertySchema>(detections, IID_IQznPropertySchema);
  detections->Release();
  // Columns are looked up by name, so the test doesn't depend on their order in the detection log.
  LONG pid = -1, severity = -1, summary = -1;
  schema->GetIndex(Bstr(L"pid"), &pid);
  schema->GetIndex(Bstr(L"severity"), &severity);
  schema->GetIndex(Bstr(L"summary"), &summary);
  IQznRecordSet* set = nullptr;
  ASSERT_EQ(schema->CreateRecordSet(Bstr(L"pid = 321"), -1, 1, 1, &set), S_OK);
  LONG rows = 0;
  set->GetCount(&rows);
  // Two of the four cases are detected, so two rows are expected: a record that isn't detected
  // must leave no trace in the log.
  EXPECT_EQ(rows, detected);
  BSTR text = nullptr;
  set->GetFieldText(0, summary, &text);
  EXPECT_EQ(Take(text), L"Run key of the process set");
  VARIANT value;
  VariantInit(&value);
  set->GetFieldValue(0, severity, &value);
  EXPECT_EQ(value.ulVal, 8u) << "the sink raised the record's severity above the policy's 4";
  set->Release();
  schema->Release();
}

// A policy is prepared for matching once; every later change of its pattern, letter case or
// options still decides the next record.
TEST_F(EngineHosting, DetectionFollowsChangesOfAPolicyAlreadyUsed) {
  IQznSimpleDetectionAnalyzer* analyzer = HostModule()->Analyzer();
  ASSERT_NE(analyzer, nullptr);
  LONG sample = 0;
  ASSERT_EQ(analyzer->RegisterSample(-1, Bstr(L"Changing"), nullptr, &sample), S_OK);
  IPolicyObject* policy = nullptr;
  ASSERT_EQ(analyzer->CreatePolicy(sample, 30, &policy), S_OK);
  policy->put_PatternSettings(Bstr(L"alpha"));
  // This one record serves every step: operation 11 and a path with ALPHA in capitals. What
  // changes is the policy.
  auto* record = new CFakeRecord(55, 11, L"x\\ALPHA\\y");
  // Created by one step and altered by later ones, which is why each step gets its address.
  IPolicyOption* option = nullptr;
  // The steps build on one another and can't be reordered. "alpha" first matches ALPHA without
  // regard to case; with case counting it fails until the pattern itself is in capitals. The
  // option then asks for operation 7, which this record isn't, next for 11, which it is, and
  // lastly uses an unknown operator, which must match nothing.
  const struct {
    const char* change;
    void (*apply)(IPolicyObject*, IPolicyOption**);
    HRESULT detected;
  } steps[] = {
      {"letters in either case", [](IPolicyObject*, IPolicyOption**) {}, S_OK},
      {"case counts", [](IPolicyObject* p, IPolicyOption**) { p->put_CaseSensitivity(1); }, S_FALSE},
      {"pattern in capitals", [](IPolicyObject* p, IPolicyOption**) { p->put_PatternSettings(Bstr(L"ALPHA")); },
       S_OK},
      {"option of another operation",
       [](IPolicyObject* p, IPolicyOption** o) {
         // Adds a condition on top of the pattern: although the path still matches, value 7
         // against the record's operation 11 is enough to prevent detection.
         p->CreateOption(500, o);
         (*o)->put_Operator(1);
         (*o)->put_Value(Bstr(L"7"));
       },
       S_FALSE},
      {"option of the record's operation", [](IPolicyObject*, IPolicyOption** o) { (*o)->put_Value(Bstr(L"11")); },
       S_OK},
      {"an operator not known", [](IPolicyObject*, IPolicyOption** o) { (*o)->put_Operator(7); }, S_FALSE},
  };
  for (const auto& step : steps) {
    step.apply(policy, &option);
    EXPECT_EQ(analyzer->Detect(sample, record), step.detected) << step.change;
  }
  if (option) option->Release();
  policy->Release();
  record->Release();
}

TEST_F(EngineHosting, FeedConversationsHostNamesAndApplicationLogs) {
  auto* feed = Feed();
  ASSERT_NE(feed, nullptr);
  auto* ip = Part<IQznIPModule>(CLSID_QznIPModule, IID_IQznIPModule);
  EXPECT_EQ(ip->SetStartupFlag(1), S_OK);

  // A subscriber as the network page is: an IDispatch answering the event interface.
  struct Subscriber : EngineObject<IDispatch> {
    std::vector<LONG> pids;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
      // Accepts just event 1 with a single object argument, so an event sent in another shape
      // leaves no entry in pids.
      if (id != 1 || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
      auto* conversation = QueryAs<IIPConversation>(params->rgvarg[0].pdispVal, IID_IIPConversation);
      // Stays -1 if the argument isn't a conversation, and the comparison of pids then fails.
      LONG pid = -1;
      if (conversation) {
        conversation->get_PID(&pid);
        conversation->Release();
      }
      pids.push_back(pid);
      return S_OK;
    }
   protected:
    void* QueryMore(REFIID riid) override {
      // A dispatch interface adds no methods to the table of IDispatch, so its id can be answered
      // with the IDispatch pointer. The cast makes sure that exactly this pointer passes through
      // void*.
      return riid == DIID__IQznConversationEvent ? static_cast<IDispatch*>(this) : nullptr;
    }
  };
  auto* subscriber = new Subscriber();
  auto* container = QueryAs<IConnectionPointContainer>(ip, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IQznConversationEvent, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(subscriber, &cookie), S_OK);
  // Addresses are read from the low byte up: 0x0100A8C0 is C0, A8, 00, 01, shown below as
  // 192.168.0.1.
  const ULONG router = 0x0100A8C0, server = 0x0A0B0C0D;
  feed->AddConversation(1500, router, 49152, server, 443, Bstr(L"TCP"));
  feed->AddConversation(0, router, 49153, server, 80, Bstr(L"TCP"));
  // Both events are in by the time the feed calls return, in the order fed, and process id 0 is
  // reported like any other.
  EXPECT_EQ(subscriber->pids, (std::vector<LONG>{1500, 0}));
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // A cookie is good for one Unadvise; after that it names no connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  feed->AddConversation(1501, router, 1, server, 2, Bstr(L"UDP"));
  EXPECT_EQ(subscriber->pids.size(), 2u) << "no events after Unadvise";
  point->Release();
  container->Release();
  subscriber->Release();

  auto* schema = QueryAs<IQznPropertySchema>(ip, IID_IQznPropertySchema);
  LONG ip1 = -1, ip2 = -1, port2 = -1, pid = -1;
  schema->GetIndex(Bstr(L"ip1"), &ip1);
  schema->GetIndex(Bstr(L"ip2"), &ip2);
  schema->GetIndex(Bstr(L"port2"), &port2);
  schema->GetIndex(Bstr(L"pid"), &pid);
  // GetIndex gives -1 for a name it doesn't know, so this stops the test before a bad column
  // number is used.
  ASSERT_TRUE(ip1 >= 0 && ip2 >= 0 && port2 >= 0 && pid >= 0);
  IQznRecordSet* set = nullptr;
  ASSERT_EQ(schema->CreateRecordSet(Bstr(L"pid = 1500"), -1, 1, 1, &set), S_OK);
  LONG rows = 0;
  set->GetCount(&rows);
  EXPECT_EQ(rows, 1);
  BSTR text = nullptr;
  set->GetFieldText(0, ip1, &text);
  EXPECT_EQ(Take(text), L"192.168.0.1");
  set->GetFieldText(0, port2, &text);
  EXPECT_EQ(Take(text), L"443");
  VARIANT value;
  VariantInit(&value);
  set->GetFieldValue(0, ip2, &value);
  // As a value the address keeps the number it was fed with; the dotted form exists just in the
  // text.
  EXPECT_EQ(value.ulVal, server);
  set->Release();
  schema->Release();

  auto* dns = Part<IQznDNSAnalyzer>(CLSID_QznDNSAnalyzer, IID_IQznDNSAnalyzer);
  BSTR name = nullptr;
  // Having seen a conversation with the server isn't enough to know its name. Until one is given
  // the lookup returns S_FALSE and a null string.
  EXPECT_EQ(dns->LookupHostName(server, &name), S_FALSE);
  EXPECT_EQ(name, nullptr);
  feed->SetHostName(server, Bstr(L"www.example.test"));
  EXPECT_EQ(dns->LookupHostName(server, &name), S_OK);
  EXPECT_EQ(Take(name), L"www.example.test");

  feed->AddHttpRequest(1500, Bstr(L"dl.example.test"), Bstr(L"http://dl.example.test/a.exe"),
                       Bstr(L"application/octet-stream"));
  feed->AddMail(1500, Bstr(L"Bob"), Bstr(L"bob@example.test"), Bstr(L"Hello"));
  feed->AddDnsQuery(1500, Bstr(L"mail.example.test"), 0x01020304);
  // Nobody set this name directly: a DNS query fed to the engine also teaches it the name of the
  // address.
  EXPECT_EQ(dns->LookupHostName(0x01020304, &name), S_OK);
  EXPECT_EQ(Take(name), L"mail.example.test");
  auto* logModule = Part<IQznLogModule>(CLSID_QznLogModule, IID_IQznLogModule);
  struct LogCase {
    LONG type;
    const wchar_t* field;
    const wchar_t* text;
  };
  // Each log type is tied to the feed call that fills it: 2 to the HTTP request, 1 to the mail and
  // 4 to the DNS query. Two fields of the one HTTP row are checked.
  const LogCase logs[] = {{2, L"contenttype", L"application/octet-stream"},
                          {2, L"requestedurl", L"http://dl.example.test/a.exe"},
                          {1, L"senderemail", L"bob@example.test"},
                          {4, L"hostname", L"mail.example.test"}};
  for (const LogCase& c : logs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.field)));
    IQznLogObject* log = nullptr;
    ASSERT_EQ(logModule->GetLogObjectByType(c.type, &log), S_OK);
    auto* logSchema = QueryAs<IQznPropertySchema>(log, IID_IQznPropertySchema);
    log->Release();
    LONG field = -1;
    logSchema->GetIndex(Bstr(c.field), &field);
    IQznRecordSet* rowsOf = nullptr;
    // Every call above was fed with pid 1500 and each of these logs received one, so row 0 is the
    // record looked for.
    ASSERT_EQ(logSchema->CreateRecordSet(Bstr(L"pid = 1500"), -1, 1, 1, &rowsOf), S_OK);
    rowsOf->GetFieldText(0, field, &text);
    EXPECT_EQ(Take(text), c.text);
    rowsOf->Release();
    logSchema->Release();
  }
}

TEST_F(EngineHosting, ChosenMethodsFailOnRequest) {
  std::vector<std::string>& calls = calls_;
  HostModule();
  auto* feed = Feed();
  auto* packets = Part<IQznPacketsProvider>(CLSID_QznPacketsProvider, IID_IQznPacketsProvider);
  struct Case {
    const wchar_t* method;
    HRESULT (*call)(IQznGraphManager*, IQznPacketsProvider*);
  };
  // Methods are named as interface, dot, method. The first three are called on the engine and the
  // last on one of its parts, so one list of failures has to serve both.
  const Case cases[] = {
      {L"IQznGraphManager.Run", [](IQznGraphManager* g, IQznPacketsProvider*) { return g->Run(); }},
      {L"IQznGraphManager.ClearData", [](IQznGraphManager* g, IQznPacketsProvider*) { return g->ClearData(); }},
      {L"IQznGraphManager.Initialize", [](IQznGraphManager* g, IQznPacketsProvider*) { return g->Initialize(); }},
      {L"IQznPacketsProvider.AddAdapter",
       [](IQznGraphManager*, IQznPacketsProvider* p) { return p->AddAdapter(Bstr(L"eth0"), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.method)));
    calls.clear();
    // The code given here is what the method returns from now on; giving S_OK for the same name
    // lifts the failure again.
    ASSERT_EQ(feed->FailMethod(Bstr(c.method), E_ACCESSDENIED), S_OK);
    EXPECT_EQ(c.call(graph_, packets), E_ACCESSDENIED);
    EXPECT_TRUE(calls.empty()) << "a failing method does nothing";
    feed->FailMethod(Bstr(c.method), S_OK);
    // Any success code will do, since some of these calls repeat what has already been done:
    // HostModule has called Initialize before.
    EXPECT_TRUE(SUCCEEDED(c.call(graph_, packets)));
  }
  // A name no method answers to is refused rather than quietly never failing.
  EXPECT_EQ(feed->FailMethod(Bstr(L"IQznGraphManager.Runn"), E_FAIL), E_INVALIDARG);
  // Method names must match letter for letter, unlike class ids, which are compared without regard
  // to case.
  EXPECT_EQ(feed->FailMethod(Bstr(L"iqzngraphmanager.run"), E_FAIL), E_INVALIDARG);
  EXPECT_EQ(graph_->Run(), S_OK);
  // This failure isn't lifted by name. ClearFailures must remove it, or Stop below would return
  // E_FAIL.
  feed->FailMethod(Bstr(L"IQznGraphManager.Stop"), E_FAIL);
  feed->ClearFailures();
  EXPECT_EQ(graph_->Stop(), S_OK);
  // The adapter was added by the last case above, by the call made after its failure was lifted.
  // Adding it twice, or removing it twice, gives S_FALSE.
  EXPECT_EQ(packets->AddAdapter(Bstr(L"eth0"), 0), S_FALSE) << "already added";
  EXPECT_EQ(packets->RemoveAdapter(Bstr(L"eth0")), S_OK);
  EXPECT_EQ(packets->RemoveAdapter(Bstr(L"eth0")), S_FALSE);
}

// The program's reading side fails on request too: column set-up, cell text, field lookup and
// the dashboard's counter enumeration and values, so that the program's handling of each can be tried.
TEST_F(EngineHosting, ReadingMethodsFailOnRequest) {
  CRecordingModule* module = HostModule();
  auto golden = Fixture("registry.bin");
  // One record is enough, but it is needed: the cell methods below read row 0.
  ASSERT_EQ(module->Log()->AppendLog(golden.data(), LONG(golden.size())), S_OK);
  auto* feed = Feed();
  auto* schema = QueryAs<IQznPropertySchema>(module->Log(), IID_IQznPropertySchema);
  ASSERT_NE(schema, nullptr);
  // Handing references to held_ as soon as they are obtained means that an assertion ending the
  // test early still leaves them to be released.
  held_.push_back(schema);
  auto* ip = Part<IQznPropertySchema>(CLSID_QznIPModule, IID_IQznPropertySchema);
  IQznRecordSet* set = nullptr;
  ASSERT_EQ(schema->CreateRecordSet(Bstr(L""), -1, 1, 1, &set), S_OK);
  held_.push_back(set);
  IQznPropertyInfo* info = nullptr;
  ASSERT_EQ(schema->GetPropertyInfo(4, &info), S_OK);
  held_.push_back(info);
  auto* stats = Part<IQznStatObject>(CLSID_QznStatObject, IID_IQznStatObject);
  IQznStatistics* tarvik = nullptr;
  ASSERT_EQ(stats->FindStatistics(Bstr(L"tarvik"), &tarvik), S_OK);
  held_.push_back(tarvik);

  // Everything the calls work on, passed as one argument because the lambdas can't capture. The
  // counter is borrowed from the module; the other pointers are held by the fixture.
  struct Objects {
    IQznPropertySchema* schema;
    IQznPropertySchema* ip;
    IQznRecordSet* set;
    IQznPropertyInfo* info;
    IQznStatistics* statistics;
    IQznStatCounter* counter;
  };
  const Objects o = {schema, ip, set, info, tarvik, module->Counter()};
  struct Case {
    const wchar_t* method;
    HRESULT (*call)(const Objects&);
  };
  // PropertyCount appears twice, for a log's schema and for the IP module's: the failure goes by
  // interface and method name, so every object with that interface must obey it.
  const Case cases[] = {
      {L"IQznPropertySchema.PropertyCount", [](const Objects& o) { LONG n; return o.schema->get_PropertyCount(&n); }},
      {L"IQznPropertySchema.PropertyCount", [](const Objects& o) { LONG n; return o.ip->get_PropertyCount(&n); }},
      {L"IQznPropertySchema.GetPropertyInfo", [](const Objects& o) {
         // Released inside the call, because each case runs three times and succeeds in two of
         // them.
         IQznPropertyInfo* i = nullptr;
         HRESULT hr = o.schema->GetPropertyInfo(0, &i);
         if (i) i->Release();
         return hr;
       }},
      {L"IQznPropertySchema.GetIndex", [](const Objects& o) { LONG n; return o.ip->GetIndex(Bstr(L"pid"), &n); }},
      {L"IQznPropertyInfo.Flags", [](const Objects& o) { LONG n; return o.info->get_Flags(&n); }},
      {L"IQznPropertyInfo.Align", [](const Objects& o) { LONG n; return o.info->get_Align(&n); }},
      {L"IQznPropertyInfo.Width", [](const Objects& o) { LONG n; return o.info->get_Width(&n); }},
      {L"IQznPropertyInfo.SpecialType", [](const Objects& o) { LONG n; return o.info->get_SpecialType(&n); }},
      {L"IQznPropertyInfo.Name", [](const Objects& o) { BSTR t = nullptr; HRESULT hr = o.info->get_Name(&t); SysFreeString(t); return hr; }},
      {L"IQznRecordSet.GetFieldText", [](const Objects& o) { BSTR t = nullptr; HRESULT hr = o.set->GetFieldText(0, 4, &t); SysFreeString(t); return hr; }},
      {L"IQznRecordSet.GetFieldValue", [](const Objects& o) {
         VARIANT v;
         HRESULT hr = o.set->GetFieldValue(0, 2, &v);
         VariantClear(&v);
         return hr;
       }},
      {L"IQznRecordSet.CopyFieldText", [](const Objects& o) {
         // Shorter than the path, so the text is cut to fit. That still counts as success, which
         // the loop below requires when no failure is set.
         BYTE buffer[16];
         LONG length = 0;
         return o.set->CopyFieldText(0, 4, buffer, sizeof buffer, &length);
       }},
      {L"IQznStatistics.EnumerateCounters", [](const Objects& o) {
         IQznCollection* c = nullptr;
         HRESULT hr = o.statistics->EnumerateCounters(&c);
         if (c) c->Release();
         return hr;
       }},
      {L"IQznStatCounter.EnumerateCounters", [](const Objects& o) {
         IQznCollection* c = nullptr;
         HRESULT hr = o.counter->EnumerateCounters(&c);
         if (c) c->Release();
         return hr;
       }},
      {L"IQznStatCounter.GetStatCounter", [](const Objects& o) { LONGLONG v; return o.counter->GetStatCounter(0, &v); }},
      {L"IQznCollection.Count", [](const Objects& o) {
         IQznCollection* c = nullptr;
         HRESULT hr = o.statistics->EnumerateCounters(&c);
         LONG n = 0;
         if (c) {
           // Replaces the result of the enumeration, so that the code checked is the one from
           // get_Count. The enumeration must succeed for the collection to exist at all.
           hr = c->get_Count(&n);
           c->Release();
         }
         return hr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.method)));
    // Called before, during and after the failure. The first call shows that the arguments are
    // good, so the refusal in the middle can come just from FailMethod.
    EXPECT_EQ(c.call(o), S_OK);
    ASSERT_EQ(feed->FailMethod(Bstr(c.method), E_ACCESSDENIED), S_OK);
    EXPECT_EQ(c.call(o), E_ACCESSDENIED);
    feed->FailMethod(Bstr(c.method), S_OK);
    EXPECT_EQ(c.call(o), S_OK);
  }
}

// Saving then opening a project brings logs, statistics and host names back, into a second
// engine whose module has made its log and counters anew.
TEST_F(EngineHosting, ProjectStreamsRoundTrip) {
  CRecordingModule* module = HostModule();
  auto golden = Fixture("registry.bin");
  // The records are identical; what the test follows is their number, 25, which must come back
  // unchanged.
  for (int i = 0; i < 25; ++i) module->Log()->AppendLog(golden.data(), LONG(golden.size()));
  auto* stats = Part<IQznStatObject>(CLSID_QznStatObject, IID_IQznStatObject);
  stats->SetStatCounter(module->Counter(), 25, 0);
  Feed()->SetHostName(0x0A0B0C0D, Bstr(L"saved.example.test"));
  Feed()->AddConversation(42, 1, 2, 0x0A0B0C0D, 443, Bstr(L"TCP"));

  std::wstring path = TempFile(L"project.vzt");
  IStorage* storage = nullptr;
  // Opened for exclusive use, so this storage has to be released before the second engine's
  // storage can be opened on the same file.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             &storage),
            S_OK);
  // Saving is bracketed: the data is written between BeginSaveProject and EndSaveProject, while
  // the storage is still open.
  EXPECT_EQ(graph_->BeginSaveProject(), S_OK);
  EXPECT_EQ(graph_->SaveProjectData(storage), S_OK);
  EXPECT_EQ(graph_->EndSaveProject(), S_OK);
  storage->Release();

  IQznGraphManager* opened = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                             reinterpret_cast<void**>(&opened)),
            S_OK);
  // The second module writes to these, so they must last until opened is released near the end of
  // the test.
  std::vector<std::string> openedCalls;
  bool openedDestroyed = false;
  opened->SetApplicationType(2);
  auto* openedModule = new CRecordingModule(&openedCalls, &openedDestroyed);
  // The module joins before the project is loaded, so its log and counters already exist and
  // loading has to fill them rather than make others.
  opened->AddModule(static_cast<IQznBaseModule*>(openedModule));
  openedModule->Release();
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                           &storage),
            S_OK);
  // Clears the engine before the load, so that all that is found afterwards comes from the file.
  EXPECT_EQ(opened->ClearData(), S_OK);
  EXPECT_EQ(opened->LoadProjectData(storage), S_OK);
  storage->Release();

  auto* schema = QueryAs<IQznPropertySchema>(openedModule->Log(), IID_IQznPropertySchema);
  IQznRecordSet* set = nullptr;
  ASSERT_EQ(schema->CreateRecordSet(Bstr(L"pid = 4"), -1, 1, 1, &set), S_OK);
  LONG rows = 0;
  set->GetCount(&rows);
  EXPECT_EQ(rows, 25) << "records land in the module's existing log";
  BSTR text = nullptr;
  // Row 24 is the last of 25, so this also shows that the final record came back whole.
  set->GetFieldText(24, 6, &text);
  EXPECT_EQ(Take(text), L"Type: REG_SZ");
  set->Release();
  schema->Release();
  LONGLONG value = 0;
  // Read through the pointer the module already had, which shows that the saved value went into
  // its existing counter.
  openedModule->Counter()->get_Data(&value);
  EXPECT_EQ(value, 25);

  // Part() searches graph_, the engine that saved, so the parts of the second engine are fetched
  // and released by hand.
  IDispatch* part = nullptr;
  opened->FindModule(Bstr(ClassText(CLSID_QznDNSAnalyzer).c_str()), &part);
  auto* dns = QueryAs<IQznDNSAnalyzer>(part, IID_IQznDNSAnalyzer);
  part->Release();
  EXPECT_EQ(dns->LookupHostName(0x0A0B0C0D, &text), S_OK);
  EXPECT_EQ(Take(text), L"saved.example.test");
  dns->Release();
  opened->FindModule(Bstr(ClassText(CLSID_QznIPModule).c_str()), &part);
  auto* ipSchema = QueryAs<IQznPropertySchema>(part, IID_IQznPropertySchema);
  part->Release();
  ASSERT_EQ(ipSchema->CreateRecordSet(Bstr(L"pid = 42"), -1, 1, 1, &set), S_OK);
  set->GetCount(&rows);
  EXPECT_EQ(rows, 1);
  set->Release();
  ipSchema->Release();
  opened->Release();
  DeleteFileW(path.c_str());
}

TEST_F(EngineHosting, SettingsReachModulesAddedBeforeAndAfterLoading) {
  std::vector<std::string>& calls = calls_;
  CRecordingModule* module = HostModule();
  module->SetSettingsValue(0xC0FFEE);
  std::wstring path = TempFile(L"settings.data");
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             &storage),
            S_OK);
  // Forgets the calls made while hosting, so the list below shows that setting an option reaches
  // no module and that saving asks the module once.
  calls.clear();
  EXPECT_EQ(graph_->SetGraphOption(3), S_OK);
  EXPECT_EQ(graph_->SaveSettings(storage), S_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"SaveSettings"}));
  storage->Release();

  IQznGraphManager* other = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                             reinterpret_cast<void**>(&other)),
            S_OK);
  std::vector<std::string> firstCalls, laterCalls;
  bool gone1 = false, gone2 = false;
  other->SetApplicationType(2);
  // This reference is kept past AddModule, as is that of the later module, so that both can be
  // read directly further down.
  auto* first = new CRecordingModule(&firstCalls, &gone1);
  other->AddModule(static_cast<IQznBaseModule*>(first));
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                           &storage),
            S_OK);
  // Gives the settings to the module already hosted and must also keep them in the engine, since
  // the storage is gone when the later module asks.
  EXPECT_EQ(other->LoadSettings(storage), S_OK);
  storage->Release();  // the file is closed before the next module comes
  auto* later = new CRecordingModule(&laterCalls, &gone2);
  other->AddModule(static_cast<IQznBaseModule*>(later));
  EXPECT_EQ(first->SettingsValue(), 0xC0FFEEu);
  EXPECT_EQ(later->SettingsValue(), 0xC0FFEEu);
  EXPECT_EQ(laterCalls.back(), "LoadSettings") << "settings load last when a module joins";
  first->Release();
  later->Release();
  // With the test's references given up, the engine holds the last ones. Releasing it without a
  // Shutdown must still destroy both modules.
  other->Release();
  EXPECT_TRUE(gone1 && gone2);
  DeleteFileW(path.c_str());

  // A damaged settings stream is refused without harm.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             &storage),
            S_OK);
  IStream* stream = nullptr;
  // Uses the stream name the engine reads its settings from, with two bytes as the whole content.
  // Loading must report the file as corrupt rather than accept what there is.
  storage->CreateStream(L"Engine Settings", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                        0, 0, &stream);
  stream->Write("\x01\x00", 2, nullptr);
  stream->Release();
  // Tried on the first engine, which still hosts its module and is then released as usual in
  // TearDown.
  EXPECT_EQ(graph_->LoadSettings(storage), STG_E_DOCFILECORRUPT);
  storage->Release();
  DeleteFileW(path.c_str());
}

}  // namespace
