// The feed played into the real path: the stand-in drivers loaded by both modules, hosted by
// the stand-in engine in this process, whose feed pipe takes the network lines.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "com_ptr.h"
#include "feed_player.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

namespace {

// Relative paths resolve against the current directory, and the forward slashes that Fixture and
// the build macros may bring come out as backslashes.
std::wstring Full(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2] = {};
  GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  return full;
}

// The macro is a narrow string taken as UTF-8. Length -1 makes the conversion include the
// terminator, so the wide buffer is a complete string.
std::wstring Fixture(const char* name) {
  std::string path = std::string(TARVIK_FIXTURES_DIR) + "/traces/" + name;
  wchar_t wide[MAX_PATH * 2] = {};
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH * 2);
  return Full(wide);
}

// True for a folder as much as for a file, since both have attributes.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An empty pointer stands both for a null object and for an interface the object refuses, so
// callers can chain this onto Part or a log and test only the result.
template <class I>
CComPtr<I> Query(IUnknown* object, REFIID iid) {
  CComPtr<I> found;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&found));
  return found;
}

// FindModule takes the class id as text. The braced form is 38 characters plus the terminator, so
// 40 is enough. Its result code is not looked at: a module that is not found leaves the pointer
// empty, and Query passes that on as empty.
CComPtr<IDispatch> Part(IQznGraphManager* manager, REFCLSID clsid) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  CComBSTR id(text);
  CComPtr<IDispatch> part;
  manager->FindModule(id, &part);
  return part;
}

// Rows of a log that pass the filter; -1 when the log cannot be read.
long Rows(IUnknown* log, const std::wstring& filter) {
  CComPtr<IQznPropertySchema> schema = Query<IQznPropertySchema>(log, IID_IQznPropertySchema);
  if (!schema) return -1;
  CComBSTR text(filter.c_str());
  CComPtr<IQznRecordSet> set;
  if (FAILED(schema->CreateRecordSet(text, -1, 1, 1, &set)) || !set) return -1;
  // Starts at -1 so that a failing GetCount reads as an unreadable log and not as an empty one.
  // Inside Eventually a -1 simply means polling goes on.
  long count = -1;
  set->GetCount(&count);
  return count;
}

// Walks from the "tarvik" statistics to the group and from there to the counter, with the same
// search at both levels. Any step that fails gives -1, which no real count can be mistaken for.
long long Counter(IQznGraphManager* manager, const wchar_t* group, const wchar_t* id) {
  CComPtr<IQznStatObject> stats = Query<IQznStatObject>(Part(manager, CLSID_QznStatObject), IID_IQznStatObject);
  CComPtr<IQznStatistics> tarvik;
  CComBSTR name(L"tarvik");
  if (!stats || FAILED(stats->FindStatistics(name, &tarvik)) || !tarvik) return -1;
  // The collection counts from 1, so the loop runs from 1 up to and including count. It stops at
  // the first match and returns an empty pointer when there is none.
  auto find = [](IQznCollection* list, const wchar_t* wanted) {
    CComPtr<IQznStatCounter> found;
    long count = 0;
    list->get_Count(&count);
    for (long i = 1; i <= count && !found; ++i) {
      CComVariant index;
      index.vt = VT_I4;
      index.lVal = i;
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
        CComPtr<IQznStatCounter> counter = Query<IQznStatCounter>(item.pdispVal, IID_IQznStatCounter);
        BSTR cid = nullptr;
        // found takes its own reference here, so the counter outlives the VariantClear below that
        // drops the item's.
        if (counter && SUCCEEDED(counter->get_ID(&cid)) && cid && wcscmp(cid, wanted) == 0) found = counter;
        // Runs for every counter, matched or not. SysFreeString accepts the null left when get_ID
        // was not reached.
        SysFreeString(cid);
      }
      VariantClear(&item);
    }
    return found;
  };
  CComPtr<IQznCollection> groups;
  if (FAILED(tarvik->EnumerateCounters(&groups)) || !groups) return -1;
  CComPtr<IQznStatCounter> g = find(groups, group);
  CComPtr<IQznCollection> counters;
  if (!g || FAILED(g->EnumerateCounters(&counters)) || !counters) return -1;
  CComPtr<IQznStatCounter> c = find(counters, id);
  long long value = -1;
  if (c) c->get_Data(&value);
  return value;
}

// Polls until the condition holds or a generous deadline passes.
template <class F>
bool Eventually(F condition) {
  DWORD start = GetTickCount();
  while (!condition()) {
    // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // current value of 0x10 give 32 ms. The condition is tested before the first sleep, so one
    // that already holds costs no wait.
    if (GetTickCount() - start > 60000) return false;
    Sleep(20);
  }
  return true;
}

// Each test gets a fresh engine with both modules added but not running. The tests call Run
// themselves, because one of them needs the time before the capture starts. This process is both
// the engine's host and the one that plays the feed.
class FeedPlay : public testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also lets S_FALSE through, the answer on a thread that has COM initialized
    // already. That answer needs its CoUninitialize too, which TearDown makes.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The variable is set just for the creation of the engine and is removed before hr is checked,
    // so a failed creation does not leave it behind for later tests or for child processes, which
    // inherit the environment.
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", L"1");
    HRESULT hr = CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_INPROC_SERVER, IID_IQznGraphManager,
                                  reinterpret_cast<void**>(&manager_));
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", nullptr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(manager_->SetApplicationType(2), S_OK);
    ASSERT_EQ(manager_->Initialize(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FileMonitorObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQznFileMonitorObject,
                               reinterpret_cast<void**>(&files_)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ProcessRegMonitorObject, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IQznProcessRegMonitorObject, reinterpret_cast<void**>(&processes_)),
              S_OK);
    // Both modules go in after Initialize and before CompleteSetup. Run is left out here on
    // purpose: a test that forgets it has no capture, and its player waits.
    ASSERT_EQ(manager_->AddModule(files_), S_OK);
    ASSERT_EQ(manager_->AddModule(processes_), S_OK);
    ASSERT_EQ(manager_->CompleteSetup(), S_OK);

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name can be appended directly. The
    // process id keeps two test programs running at once out of each other's folder, but the tests
    // within one program share it.
    options_.demoDir = std::wstring(temp) + L"feed_test_" + std::to_wstring(GetCurrentProcessId());
    options_.workerExe = Full(TARVIK_DEMO_WORKER);
    options_.helperDll = Full(TARVIK_DEMO_HELPER);
    options_.tarvikPid = GetCurrentProcessId();
    // Starting values for the tests. One that needs another speed, rate or watch changes options_
    // before it constructs its FeedPlayer.
    options_.once = true;
    options_.speed = 4;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the engine may never have
    // been created.
    if (manager_) {
      manager_->Stop();
      manager_->Shutdown();
    }
    // The pointers are released by hand because the fixture's members are destroyed after
    // TearDown, which would be after CoUninitialize.
    processes_.Release();
    files_.Release();
    manager_.Release();
    CoUninitialize();
  }

  std::vector<TraceLine> Trace(const char* name) {
    std::vector<TraceLine> lines;
    std::wstring error;
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(ReadTraceFile(Fixture(name), MachineVariables(options_.demoDir), &lines, &error))
        << testing::PrintToString(error);
    return lines;
  }

  CComPtr<IDispatch> FileLog() {
    CComPtr<IDispatch> log;
    files_->GetFileLogObjects(&log);
    return log;
  }

  CComPtr<IQznGraphManager> manager_;
  CComPtr<IQznFileMonitorObject> files_;
  CComPtr<IQznProcessRegMonitorObject> processes_;
  FeedOptions options_;
};

// What the logs should hold is worked out from the trace's own lines through the table below, so
// lines can be added to the trace without new numbers here, as long as the network lines stay the
// same.
TEST_F(FeedPlay, ASmallTraceEndsInTheModulesLogsOperationByOperation) {
  ASSERT_EQ(manager_->Run(), S_OK);
  std::vector<TraceLine> lines = Trace("small.trace");
  FeedPlayer player(lines, options_);
  ASSERT_EQ(player.Play(), 0) << testing::PrintToString(player.LastError());
  EXPECT_EQ(player.Counts().queued, player.Counts().sent);
  EXPECT_EQ(player.Counts().idle, 0u);

  // The operations each kind of line stands for, in the file, process and registry logs.
  enum Log { kFiles, kProcesses, kRegistry };
  // A multimap, because one line can stand for several operations. A start gives a process (1), a
  // thread (4) and an image (6), and an exit gives 5 and 3. With two starts and one load,
  // operation 6 is expected three times.
  const std::multimap<std::wstring, std::pair<Log, int>> operations = {
      {L"create", {kFiles, 17}},    {L"open", {kFiles, 18}},        {L"mkdir", {kFiles, 19}},
      {L"opendir", {kFiles, 20}},   {L"close", {kFiles, 21}},       {L"closedir", {kFiles, 22}},
      {L"read", {kFiles, 23}},      {L"write", {kFiles, 24}},       {L"delete", {kFiles, 25}},
      {L"rmdir", {kFiles, 26}},     {L"rename", {kFiles, 27}},      {L"renamedir", {kFiles, 28}},
      {L"start", {kProcesses, 1}},  {L"start", {kProcesses, 4}},    {L"start", {kProcesses, 6}},
      {L"exit", {kProcesses, 3}},   {L"exit", {kProcesses, 5}},     {L"load", {kProcesses, 6}},
      {L"createkey", {kRegistry, 7}}, {L"openkey", {kRegistry, 8}}, {L"deletekey", {kRegistry, 9}},
      {L"deletevalue", {kRegistry, 10}}, {L"setvalue", {kRegistry, 11}}, {L"enumkey", {kRegistry, 12}},
      {L"enumvalue", {kRegistry, 13}}, {L"querykey", {kRegistry, 14}}, {L"queryvalue", {kRegistry, 15}},
      {L"closekey", {kRegistry, 16}},
  };
  std::map<std::pair<Log, int>, long> expected;
  for (const TraceLine& line : lines) {
    // Network kinds have no entry in the table. Their range is empty and they add nothing to
    // expected.
    auto range = operations.equal_range(line.kind);
    for (auto it = range.first; it != range.second; ++it) ++expected[it->second];
  }
  // 12 file operations (17 to 28), 5 of processes (1 and 3 to 6) and 10 of the registry (7 to 16)
  // make 27. A trace that loses a kind fails here and does not quietly test less.
  ASSERT_EQ(expected.size(), 27u) << "the trace covers every operation";
  CComPtr<IDispatch> logs[3];
  files_->GetFileLogObjects(&logs[kFiles]);
  processes_->GetProcessLogObjects(&logs[kProcesses]);
  processes_->GetRegistryLogObjects(&logs[kRegistry]);
  for (const auto& [where, count] : expected) {
    SCOPED_TRACE(testing::Message() << "log " << where.first << " operation " << where.second);
    std::wstring filter = L"operation = " + std::to_wstring(where.second);
    // The wait accepts more rows than expected and the comparison after it does not. The first
    // allows for rows that arrive late, the second catches duplicates.
    EXPECT_TRUE(Eventually([&] { return Rows(logs[where.first], filter) >= count; }));
    EXPECT_EQ(Rows(logs[where.first], filter), count);
  }

  // The report's list counts are what the program's lists will hold.
  const std::map<std::wstring, uint64_t>& lists = player.Counts().lists;
  // No waiting is needed here, as the loop above has already seen the rows of each operation
  // arrive. An unreadable log gives -1, which becomes a huge unsigned number and fails the
  // comparison.
  EXPECT_EQ(uint64_t(Rows(logs[kFiles], L"")), lists.at(L"file"));
  EXPECT_EQ(uint64_t(Rows(logs[kProcesses], L"")), lists.at(L"process"));
  EXPECT_EQ(uint64_t(Rows(logs[kRegistry], L"")), lists.at(L"registry"));
  for (const wchar_t* network : {L"conversation", L"http", L"mail", L"dns"}) EXPECT_EQ(lists.at(network), 1u) << network;
  // The line end belongs to the text searched for; without it a count of 4 would also be found in
  // "list file 42".
  EXPECT_NE(player.ReportText().find(L"list file " + std::to_wstring(lists.at(L"file")) + L"\r\n"), std::wstring::npos);

  // updater.exe's record names setup.exe's real process as its parent, setup.exe's names us.
  {
    CComPtr<IQznPropertySchema> schema = Query<IQznPropertySchema>(logs[kProcesses], IID_IQznPropertySchema);
    ASSERT_TRUE(schema);
    long pidField = -1, parentField = -1;
    // The names have to match the schema's spelling exactly, including "ThredPraentID".
    CComBSTR pidName(L"pid"), parentName(L"ThredPraentID"), starts(L"operation = 1");
    schema->GetIndex(pidName, &pidField);
    schema->GetIndex(parentName, &parentField);
    CComPtr<IQznRecordSet> set;
    ASSERT_EQ(schema->CreateRecordSet(starts, -1, 1, 1, &set), S_OK);
    // Rows of a record set are counted from 0, unlike the items of the collections in Counter,
    // which start at 1.
    auto number = [&](long row, long field) {
      CComVariant value;
      set->GetFieldValue(row, field, &value);
      return value.ulVal;
    };
    EXPECT_EQ(number(0, parentField), GetCurrentProcessId());
    EXPECT_EQ(number(1, parentField), number(0, pidField));
    // Two different pids show that the parent check above compared two real records and not one
    // value read twice.
    EXPECT_NE(number(1, pidField), number(0, pidField));
  }

  // The network lines reached the engine's logs through its pipe.
  CComPtr<IQznLogModule> logModule = Query<IQznLogModule>(Part(manager_, CLSID_QznLogModule), IID_IQznLogModule);
  ASSERT_TRUE(logModule);
  EXPECT_EQ(player.Counts().network, 5u);
  // These logs are read without polling, so the rows must be there by the time Play has returned.
  for (LONG type : {3, 2, 1, 4}) {
    SCOPED_TRACE(type);
    CComPtr<IQznLogObject> log;
    ASSERT_EQ(logModule->GetLogObjectByType(type, &log), S_OK);
    EXPECT_EQ(Rows(log, L""), 1);
  }
  CComPtr<IQznDNSAnalyzer> dns = Query<IQznDNSAnalyzer>(Part(manager_, CLSID_QznDNSAnalyzer), IID_IQznDNSAnalyzer);
  CComBSTR name;
  EXPECT_EQ(dns->LookupHostName(7u << 24 | 100u << 16 | 51u << 8 | 198u, &name), S_OK);

  // The files under %DEMO% were made for real; the dropped library is ours.
  const std::wstring small = options_.demoDir + L"\\small";
  EXPECT_TRUE(Exists(small + L"\\helper.dll"));
  // This flag maps the library without running its DllMain or loading its imports. The export
  // table can still be read, which is all the check needs.
  HMODULE helper = LoadLibraryExW((small + L"\\helper.dll").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  EXPECT_NE(helper, nullptr);
  if (helper) {
    EXPECT_NE(GetProcAddress(helper, "TarvikDemoHelperVersion"), nullptr);
    FreeLibrary(helper);
  }
  EXPECT_FALSE(Exists(small + L"\\notes.txt"));
  EXPECT_FALSE(Exists(small + L"\\readme.txt"));
  EXPECT_FALSE(Exists(small + L"\\older"));
}

// Unlike the small trace, the demo is not held to exact counts. Each operation and each network
// log must show up at least once, so the demo can be extended freely.
TEST_F(FeedPlay, TheDemoPlaysEveryOperationAndWakesTheDetections) {
  ASSERT_EQ(manager_->Run(), S_OK);
  std::vector<TraceLine> lines;
  std::wstring error;
  wchar_t demo[MAX_PATH * 2] = {};
  MultiByteToWideChar(CP_UTF8, 0, TARVIK_DEMO_TRACE, -1, demo, MAX_PATH * 2);
  ASSERT_TRUE(ReadTraceFile(Full(demo), MachineVariables(options_.demoDir), &lines, &error))
      << testing::PrintToString(error);
  options_.speed = 25;
  FeedPlayer player(lines, options_);
  ASSERT_EQ(player.Play(), 0) << testing::PrintToString(player.LastError());
  EXPECT_EQ(player.Counts().queued, player.Counts().sent);

  CComPtr<IDispatch> logs[3];
  files_->GetFileLogObjects(&logs[0]);
  processes_->GetProcessLogObjects(&logs[1]);
  processes_->GetRegistryLogObjects(&logs[2]);
  struct Range {
    int log, first, last;
  };
  // The same 27 operations as in the small trace's table, given as one range of codes per log,
  // with 2 left out of the process range.
  for (const Range& r : {Range{0, 17, 28}, Range{1, 1, 6}, Range{2, 7, 16}}) {
    for (int op = r.first; op <= r.last; ++op) {
      if (op == 2) continue;  // no process operation has that code
      SCOPED_TRACE(testing::Message() << "operation " << op);
      std::wstring filter = L"operation = " + std::to_wstring(op);
      EXPECT_TRUE(Eventually([&] { return Rows(logs[r.log], filter) >= 1; }));
    }
  }
  CComPtr<IQznLogModule> logModule = Query<IQznLogModule>(Part(manager_, CLSID_QznLogModule), IID_IQznLogModule);
  for (LONG type : {3, 2, 1, 4}) {
    SCOPED_TRACE(type);
    CComPtr<IQznLogObject> log;
    ASSERT_EQ(logModule->GetLogObjectByType(type, &log), S_OK);
    EXPECT_GE(Rows(log, L""), 1);
  }
  // win.ini written, autorun.inf and a task created, a Run value set.
  CComPtr<IQznLogObject> detections;
  ASSERT_EQ(logModule->GetLogObjectByType(11, &detections), S_OK);
  // The four events named above give at least one row each. The number streamed after the
  // assertion is read only when the wait has failed, so it shows how far the detections got.
  EXPECT_TRUE(Eventually([&] { return Rows(detections, L"") >= 4; })) << Rows(detections, L"");
  EXPECT_TRUE(Exists(options_.demoDir + L"\\Update\\update.exe"));
  EXPECT_TRUE(Exists(options_.demoDir + L"\\readme.txt"));
  EXPECT_FALSE(Exists(options_.demoDir + L"\\setup.log"));
}

// sent is expected to equal the number of lines although resends is above zero, so a record counts
// once however often it was offered. The resends check makes sure the queue really filled; without
// it a larger queue would let the test pass untried.
TEST_F(FeedPlay, AFullQueueIsFedAgainFromWhereItStoppedAndNothingIsLost) {
  ASSERT_EQ(manager_->Run(), S_OK);
  std::vector<TraceLine> lines = Trace("queue_fill.trace");
  FeedPlayer player(lines, options_);
  ASSERT_EQ(player.Play(), 0) << testing::PrintToString(player.LastError());
  EXPECT_GT(player.Counts().resends, 0u) << "the batch was larger than the queue";
  EXPECT_EQ(player.Counts().sent, lines.size());
  EXPECT_EQ(player.Counts().queued, lines.size());
  EXPECT_TRUE(Eventually([&] {
    return Counter(manager_, L"tarvik.file", L"tarvik.file.filewrited") >= (long long)lines.size();
  }));
  // An exact match after the wait. A record fed twice when the feed resumes would push the counter
  // past the number of lines.
  EXPECT_EQ(Counter(manager_, L"tarvik.file", L"tarvik.file.filewrited"), (long long)lines.size());
}

TEST_F(FeedPlay, RecordsOfMaskedOperationsAreCountedAsFiltered) {
  ASSERT_EQ(manager_->Run(), S_OK);
  // The mask has one bit per file operation, counted from operation 17. A write is 24, so its bit
  // is 24 - 17 = 7 and the mask is 0x80.
  ASSERT_EQ(files_->AppendFilter(4321, 1u << (24 - 17)), S_OK);  // its writes only
  ASSERT_EQ(files_->EnableFilter(1), S_OK);
  FeedPlayer player(Trace("masked.trace"), options_);
  ASSERT_EQ(player.Play(), 0) << testing::PrintToString(player.LastError());
  // Every record sent is either queued or filtered: 4 = 1 + 3.
  EXPECT_EQ(player.Counts().sent, 4u);
  EXPECT_EQ(player.Counts().queued, 1u);
  EXPECT_EQ(player.Counts().filtered, 3u);
  CComPtr<IDispatch> log = FileLog();
  EXPECT_TRUE(Eventually([&] { return Rows(log, L"pid = 4321") >= 1; }));
  // Checked only after the row of 4321 has arrived. Earlier, a zero could just mean that nothing
  // had been delivered yet.
  EXPECT_EQ(Rows(log, L"pid = 4322"), 0);
}

// Run is left out at first. The inner block shows the feed giving up after its wait, and the rest
// shows the same trace played in full once a capture begins.
TEST_F(FeedPlay, WithoutACaptureTheFeedWaitsAndDropsNothing) {
  std::vector<TraceLine> lines = Trace("masked.trace");
  {
    FeedOptions giveUp = options_;
    giveUp.waitSeconds = 1;
    FeedPlayer player(lines, giveUp);
    // 2 is the result for no capture in time, the same value the feed program returns as its exit
    // code further down.
    EXPECT_EQ(player.Play(), 2);
    EXPECT_EQ(player.Counts().sent, 0u);
  }
  FeedPlayer player(lines, options_);
  int code = -1;
  // Play blocks until there is a capture, so it needs its own thread. code is written there and
  // read only after join.
  std::thread playing([&] { code = player.Play(); });
  // Run must not come before the player is seen waiting, or the capture could already be on when
  // Play looks and the waiting would go untested.
  EXPECT_TRUE(Eventually([&] { return player.WaitingForCapture(); }));
  EXPECT_EQ(player.Counts().sent, 0u);
  ASSERT_EQ(manager_->Run(), S_OK);
  playing.join();
  EXPECT_EQ(code, 0) << testing::PrintToString(player.LastError());
  EXPECT_EQ(player.Counts().sent, 4u);
  // All four are queued here, while the masked test queues one of the same trace, because no
  // filter is set.
  EXPECT_EQ(player.Counts().queued, 4u);
  EXPECT_EQ(player.Counts().idle, 0u);
}

TEST_F(FeedPlay, LinesThatCannotBePlayedForRealAreNamed) {
  ASSERT_EQ(manager_->Run(), S_OK);
  struct Case {
    const char* trace;
    int code;
    uint64_t skipped;
    const wchar_t* error;
  };
  const Case cases[] = {
      {"0 start a.exe\n10 load a.exe path=%DEMO%\\missing.dll\n20 exit a.exe\n", 1, 1, L"line 3: a.exe could not load"},
      {"0 write b.exe path=%DEMO%\\x\n", 1, 0, L"line 2: b.exe is not running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    std::vector<TraceLine> lines;
    std::wstring error;
    ASSERT_TRUE(ReadTrace(std::string("tarvik-trace 1\n") + c.trace, MachineVariables(options_.demoDir), &lines,
                          &error));
    FeedPlayer player(lines, options_);
    EXPECT_EQ(player.Play(), c.code);
    EXPECT_EQ(player.Counts().skipped, c.skipped);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(player.LastError().rfind(c.error, 0), 0u) << testing::PrintToString(player.LastError());
    EXPECT_EQ(player.Counts().queued, player.Counts().sent);
  }
}

TEST_F(FeedPlay, ASteadyRateFeedsMixedRecordsAndLosesNone) {
  ASSERT_EQ(manager_->Run(), S_OK);
  // There are no trace lines. 2000 records a second for one second make 2000, so each quarter is
  // 500, and the last one splits into 250 thread starts and 250 ends.
  options_.rate = 2000;
  options_.rateSeconds = 1;
  FeedPlayer player({}, options_);
  ASSERT_EQ(player.Play(), 0) << testing::PrintToString(player.LastError());
  EXPECT_EQ(player.Counts().sent, 2000u);
  EXPECT_EQ(player.Counts().queued, 2000u);
  // A quarter each: file writes, registry queries, images, thread starts and ends.
  EXPECT_TRUE(Eventually([&] { return Counter(manager_, L"tarvik.file", L"tarvik.file.filewrited") >= 500; }));
  EXPECT_EQ(Counter(manager_, L"tarvik.file", L"tarvik.file.filewrited"), 500);
  CComPtr<IDispatch> registry, processes;
  processes_->GetRegistryLogObjects(&registry);
  processes_->GetProcessLogObjects(&processes);
  // By the operation codes, 15 is a registry value query, 6 an image, and 4 and 5 a thread's start
  // and end.
  EXPECT_TRUE(Eventually([&] { return Rows(registry, L"operation = 15") >= 500; }));
  EXPECT_TRUE(Eventually([&] { return Rows(processes, L"operation = 6") >= 500; }));
  EXPECT_TRUE(Eventually([&] { return Rows(processes, L"operation = 4") >= 250 && Rows(processes, L"operation = 5") >= 250; }));
}

TEST_F(FeedPlay, WatchFeedsAProcessStartedAfterTheFeedButNotItsOwnWorkers) {
  ASSERT_EQ(manager_->Run(), S_OK);
  std::vector<TraceLine> lines;
  std::wstring error;
  // The exit lies ten minutes ahead and the speed is 1, so own.exe is still running when the test
  // looks for it. Stop cuts the play short.
  ASSERT_TRUE(ReadTrace("tarvik-trace 1\n0 start own.exe\n600000 exit own.exe\n",
                        MachineVariables(options_.demoDir), &lines, &error));
  options_.watch = true;
  options_.speed = 1;
  FeedPlayer player(lines, options_);
  std::thread playing([&] { player.Play(); });
  // Only processes started from here on are the watch's concern, so the worker below must not be
  // created earlier.
  ASSERT_TRUE(Eventually([&] { return player.Watching(); }));

  // A process of the session: the worker with no feed to talk to waits a few seconds, then ends.
  std::wstring exe = Full(TARVIK_DEMO_WORKER);
  // CreateProcessW may write into the command line, so it is a modifiable string. The quotes keep
  // a path with spaces in one piece.
  std::wstring command = L"\"" + exe + L"\"";
  SetEnvironmentVariableW(L"TARVIK_DEMO_CHANNEL", L"\\\\.\\pipe\\TarvikDemo-nobody");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // The child received its copy of the environment when it was created, so the variable can go at
  // once.
  SetEnvironmentVariableW(L"TARVIK_DEMO_CHANNEL", nullptr);
  ASSERT_TRUE(started);
  CComPtr<IDispatch> log;
  processes_->GetProcessLogObjects(&log);
  // Until pi.hProcess is closed, Windows cannot give this pid to another process, so the filter
  // means this worker alone.
  std::wstring ofIt = L"pid = " + std::to_wstring(pi.dwProcessId);
  EXPECT_TRUE(Eventually([&] { return Rows(log, ofIt) >= 3; })) << "its start, thread and image";
  WaitForSingleObject(pi.hProcess, INFINITE);
  EXPECT_TRUE(Eventually([&] { return Rows(log, ofIt) >= 4; })) << "its end";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // own.exe came from the trace only: its start, thread and image, none again from the watch.
  DWORD own = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // The parent check leaves out an own.exe that another test program started.
    if (_wcsicmp(entry.szExeFile, L"own.exe") == 0 && entry.th32ParentProcessID == GetCurrentProcessId()) {
      own = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  // Stopped only after the snapshot, because a worker ends with its feed and own.exe could then no
  // longer be found.
  player.Stop();
  playing.join();
  ASSERT_NE(own, 0u);
  // Exactly three, since the trace's exit was never reached. Had the watch fed the process as
  // well, there would be more.
  EXPECT_EQ(Rows(log, L"pid = " + std::to_wstring(own)), 3);
}

// The running processes by image name: pid -> parent pid.
std::map<DWORD, DWORD> ProcessesNamed(const wchar_t* image) {
  std::map<DWORD, DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is filled in first.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, image) == 0) found[entry.th32ProcessID] = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

TEST_F(FeedPlay, TraceProcessesRunUnderTheirTraceParentFromTheDemoFolder) {
  ASSERT_EQ(manager_->Run(), S_OK);
  std::vector<TraceLine> lines;
  std::wstring error;
  ASSERT_TRUE(ReadTrace("tarvik-trace 1\n0 start parent.exe\n10 start child.exe parent=parent.exe\n"
                        "600000 exit child.exe\n",
                        MachineVariables(options_.demoDir), &lines, &error));
  options_.speed = 1;
  FeedPlayer player(lines, options_);
  std::thread playing([&] { player.Play(); });
  std::map<DWORD, DWORD> parents, children;
  // Each round takes new snapshots and overwrites both maps. The last pair is kept, so the parents
  // can still be compared after the processes have ended.
  EXPECT_TRUE(Eventually([&] {
    parents = ProcessesNamed(L"parent.exe");
    children = ProcessesNamed(L"child.exe");
    return parents.size() == 1 && children.size() == 1;
  }));
  // Stop and join come before the ASSERTs, since a failed one leaves the test and destroying a
  // thread that is not joined ends the whole program.
  player.Stop();
  playing.join();
  ASSERT_EQ(parents.size(), 1u);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(parents.begin()->second, GetCurrentProcessId());
  EXPECT_EQ(children.begin()->second, parents.begin()->first) << "the trace's parent is the real parent";
  EXPECT_TRUE(Exists(options_.demoDir + L"\\child.exe"));
  // Polled, because the worker notices the end of its feed on its own and may outlive join for a
  // moment.
  EXPECT_TRUE(Eventually([&] { return ProcessesNamed(L"child.exe").empty(); })) << "the worker ends with its feed";
}

// Runs TarvikFeed.exe with the arguments; its exit code, and what it wrote to stderr.
int RunFeed(const std::wstring& args, std::string* output) {
  std::wstring exe = Full(TARVIK_FEED_EXE);
  std::wstring command = L"\"" + exe + L"\" " + args;
  // Handles passed to a child as its standard output must be inheritable. CreatePipe makes both
  // ends so, and the read end is then taken out again because it belongs to this side alone.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi = {};
  BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The write end held here must be closed before reading. ReadFile reports the end of the pipe
  // only once every write handle is gone, so the loop below would otherwise never finish.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got) output->append(chunk, got);
  CloseHandle(readEnd);
  // The output is drained before this wait. In the other order, a child that fills the pipe would
  // block on writing while this side blocks on its exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

std::string ReadText(const std::wstring& path) {
  std::string text;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A text of its own for a missing file, so a report that was never written can be recognised in
  // the failure message.
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) text.append(chunk, got);
  CloseHandle(file);
  return text;
}

// The first four runs come before Run and show the exit codes for failure: 2 for no capture in
// time, 3 for arguments it refuses, 1 for a trace it cannot open. The last run plays with a
// capture and returns 0.
TEST_F(FeedPlay, TheFeedProgramPlaysOnceAndReportsOrSaysWhyNot) {
  const std::wstring trace = L" --trace \"" + Fixture("masked.trace") + L"\"";
  const std::wstring pid = L" --tarvik-pid " + std::to_wstring(GetCurrentProcessId());
  std::string output;
  EXPECT_EQ(RunFeed(L"--once --wait 1" + trace, &output), 2) << output;
  EXPECT_NE(output.find("no capture within 1 s"), std::string::npos) << output;
  // RunFeed appends to output, so it is emptied wherever the next search must see one run's text
  // alone.
  output.clear();
  EXPECT_EQ(RunFeed(L"--speed 0" + trace, &output), 3) << output;
  EXPECT_EQ(RunFeed(L"--bogus", &output), 3) << output;
  output.clear();
  EXPECT_EQ(RunFeed(L"--once --trace \"" + Fixture("masked.trace") + L".missing\"", &output), 1);
  EXPECT_NE(output.find("cannot be opened"), std::string::npos) << output;

  ASSERT_EQ(manager_->Run(), S_OK);
  // The result is ignored, as the folder may be there already from an earlier test.
  CreateDirectoryW(options_.demoDir.c_str(), nullptr);
  std::wstring report = options_.demoDir + L"\\feed-report.txt";
  // A report left from before would satisfy the checks below even if this run wrote none.
  DeleteFileW(report.c_str());
  output.clear();
  EXPECT_EQ(RunFeed(L"--once --speed 4" + trace + pid + L" --report \"" + report + L"\"", &output), 0) << output;
  std::string text = ReadText(report);
  for (const char* line : {"sent 4\r\n", "queued 4\r\n", "filtered 0\r\n", "idle 0\r\n", "list file 4\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
  }
}

TEST(DemoWorker, CarriesAnIconForTheProcessLists) {
  // With index -1 and no arrays to fill, ExtractIconExW returns the number of icons in the file.
  EXPECT_GE(ExtractIconExW(Full(TARVIK_DEMO_WORKER).c_str(), -1, nullptr, nullptr, 0), 1u);
}

}  // namespace
