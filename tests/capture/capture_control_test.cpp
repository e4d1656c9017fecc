// Start, Stop, Clear and Filters on the real engine and the two real monitor modules, hosted
// through COM as the main frame hosts them, with the stand-in drivers underneath: what the
// drivers were told (their command logs), what the engine carried out (its journal), what the
// views were told and which boxes came up.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

#include "capture_control.h"
#include "com_ptr.h"
#include "doc_message_view.h"
#include "engine_feed.h"
#include "fswatch/filemon_protocol.h"
#include "procregwatch/procmon_protocol.h"
#include "project_settings.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"
#include "tarvik_doc.h"

namespace {

using Log = std::vector<StandinLogEntry>;

// The text form with braces takes 38 characters and a null, which fits the 40 of the buffer.
std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

// The engine and both modules, hosted once for the whole suite as the frame hosts them.
struct Hosted {
  // Declared first, so it is released last, after the parts, the modules and the feed.
  CComPtr<IQznGraphManager> graph;
  CComPtr<IQznPacketsProvider> packets;
  CComPtr<IQznFileMonitorObject> file;
  CComPtr<IQznProcessRegMonitorObject> proc;
  CComPtr<IQznEngineFeed> feed;
  std::unique_ptr<standin::Feed> fileDriver;
  std::unique_ptr<standin::Feed> procDriver;
  // Empty when everything came up. A constructor cannot use the ASSERT macros, so the reason is
  // kept here and SetUp fails each test with it.
  std::wstring error;

  Hosted() {
    // With its feed pipe, which other processes read the journal through.
    ::SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", L"1");
    // The variable is set around this one call, so the engine has to see it while it is being
    // created.
    HRESULT hr = ::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                    reinterpret_cast<void**>(&graph));
    ::SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", nullptr);
    // Leaves the other pointers null; the destructor checks the graph before shutting it down.
    if (FAILED(hr)) {
      error = L"no engine";
      return;
    }
    graph->SetApplicationType(2);
    graph->Initialize();
    CComPtr<IDispatch> part;
    // The packets provider is a part the engine already holds and is looked up by its class id as
    // text. The two monitor modules are created on their own below and handed to the engine
    // afterwards.
    graph->FindModule(CComBSTR(GuidText(CLSID_QznPacketsProvider).c_str()), &part);
    if (part) part->QueryInterface(IID_IQznPacketsProvider, reinterpret_cast<void**>(&packets));
    ::CoCreateInstance(CLSID_FileMonitorObject, nullptr, CLSCTX_ALL, IID_IQznFileMonitorObject,
                       reinterpret_cast<void**>(&file));
    ::CoCreateInstance(CLSID_ProcessRegMonitorObject, nullptr, CLSCTX_ALL, IID_IQznProcessRegMonitorObject,
                       reinterpret_cast<void**>(&proc));
    if (!packets || !file || !proc) {
      error = L"a part or a module is missing";
      return;
    }
    // Borrowed pointers; the members file and proc keep the references.
    IUnknown* modules[] = {file, proc};
    for (IUnknown* module : modules) {
      CComPtr<IQznBaseModule> base;
      module->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&base));
      if (!base || FAILED(graph->AddModule(base))) error = L"a module was not taken";
    }
    // Comes after both modules were added, so the setup is completed with them in place.
    graph->CompleteSetup();
    graph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&feed));
    fileDriver = std::make_unique<standin::Feed>(FSFILTER_FEED_DEVICE);
    procDriver = std::make_unique<standin::Feed>(PROCMON_FEED_DEVICE);
    if (!feed || !fileDriver->open() || !procDriver->open()) error = L"no feed or driver device";
  }
  ~Hosted() {
    // The destructor body runs before the members are released, so the engine shuts down while the
    // modules and parts are still referenced.
    if (graph) graph->Shutdown();
  }
};

// A plain pointer, so that the suite decides when the COM references go: TearDownTestSuite deletes
// the object before CoUninitialize, which a global object would outlive.
Hosted* g_hosted = nullptr;

// The commands of the drivers that set filters; start, stop and fetches are the modules' own.
bool IsFilterCommand(uint32_t command) {
  return command == kFileCmdFilter || command == kFileCmdAddFilter || command == kFileCmdRemoveFilter ||
         command == kFileCmdResetFilter || command == IOCTL_PMDRIVER_APPEND_PROC_FILTER ||
         command == IOCTL_PMDRIVER_REMOVE_PROC_FILTER || command == IOCTL_PMDRIVER_RESET_PROC_FILTER ||
         command == IOCTL_PMDRIVER_ENABLE_PROC_FILTER || command == IOCTL_PMDRIVER_APPEND_REG_FILTER ||
         command == IOCTL_PMDRIVER_REMOVE_REG_FILTER || command == IOCTL_PMDRIVER_RESET_REG_FILTER ||
         command == IOCTL_PMDRIVER_ENABLE_REG_FILTER;
}

// Commands appear in hex, the two arguments in decimal: a mask of 0x11 is printed as 17.
std::string Describe(const Log& log) {
  std::ostringstream out;
  for (const auto& e : log) out << "{0x" << std::hex << e.command << std::dec << ", " << e.first << ", " << e.second << "} ";
  return out.str();
}

// Order and number of entries both count. Differing sizes stop the loop before it starts, so
// neither log is read past its end, and a mismatch prints both logs whole.
void ExpectLog(const Log& got, const Log& expected, const char* what) {
  bool same = got.size() == expected.size();
  for (size_t i = 0; same && i < got.size(); ++i)
    same = got[i].command == expected[i].command && got[i].first == expected[i].first &&
           got[i].second == expected[i].second;
  EXPECT_TRUE(same) << what << ": got " << Describe(got) << "\nexpected " << Describe(expected);
}

// Records the broadcasts into the test's sequence of happenings.
class CRecordingPage : public CDocMessageView {
 public:
  // Writes into the same list as the snapshot and forget callbacks, so a test can check the order
  // in which broadcasts and callbacks happen.
  explicit CRecordingPage(std::vector<std::string>* pCalls) : m_pCalls(pCalls) {}
  void OnDocMessage(int nCode, int) override { m_pCalls->push_back("broadcast " + std::to_string(nCode)); }
  std::vector<std::string>* m_pCalls;
};

// The entry starts zeroed and at most size minus one characters are copied, so the name stays
// terminated even when it is cut.
CaptureAdapterEntry Adapter(const char* name, DWORD id, DWORD enable, DWORD flag) {
  CaptureAdapterEntry entry = {};
  strncpy(entry.szName, name, sizeof entry.szName - 1);
  entry.dwId = id;
  entry.bEnable = enable;
  entry.dwFlag = flag;
  return entry;
}

// The control, the document and the settings are new for each test, but the engine, the modules
// and the drivers are shared through g_hosted. What a test leaves in the shared part has to be
// undone in SetUp or TearDown.
class CaptureControl : public testing::Test {
 protected:
  // COM must be initialised on this thread before Hosted creates its objects.
  static void SetUpTestSuite() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_hosted = new Hosted;
  }
  static void TearDownTestSuite() {
    delete g_hosted;
    g_hosted = nullptr;
    ::CoUninitialize();
  }

  void SetUp() override {
    ASSERT_TRUE(g_hosted->error.empty()) << std::string(g_hosted->error.begin(), g_hosted->error.end());
    g_hosted->fileDriver->Reset();
    g_hosted->procDriver->Reset();
    g_hosted->feed->ClearFailures();
    g_hosted->feed->ClearJournal();
    m_control.SetInterfaces(g_hosted->graph, g_hosted->packets, g_hosted->file, g_hosted->proc);
    // An MFC document deletes itself when its last view is removed. This one is a member of the
    // fixture, so that has to be switched off before TearDown removes the page.
    m_doc.m_bAutoDelete = FALSE;
    m_doc.AddView(&m_page);
    m_control.SetDocument(&m_doc);
    // Answers message boxes at once instead of letting them block the run, and keeps their texts
    // for the tests. The hook holds a pointer to this fixture, so TearDown has to remove it.
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    AfxSetMessageBoxHook(nullptr);
    // Injected failures go before the stop below; a Stop that still failed would leave the shared
    // engine running for the next test.
    g_hosted->feed->ClearFailures();
    // Takes back the refusal that the failure test switches on by passing 1; the feed's
    // ClearFailures is a separate call to the engine.
    g_hosted->fileDriver->FailCommand(kFileCmdResetFilter, 0);
    if (m_bCapturing) m_control.StopCapture();
    m_doc.RemoveView(&m_page);
  }

  // A process of the snapshot: in the document, and given to the capture as running.
  CProcessInfo* AddProcess(DWORD pid, LPCWSTR image) {
    auto* p = new CProcessInfo(pid, &m_doc);
    p->m_strImageName = image;
    m_doc.AddRootProcess(p);
    return p;
  }
  // Builds the callback that StartCapture runs to list the running processes. It holds its own
  // copy of the list, since the argument is gone by the time it runs. Each process is put into the
  // document first and then reported as started, which is what pushes the masks of a matching
  // enabled record.
  std::function<void()> Snapshot(std::vector<std::pair<DWORD, LPCWSTR>> processes) {
    return [this, processes] {
      m_calls.push_back("snapshot");
      for (const auto& [pid, image] : processes) m_control.ApplyFilterForProcessEvent(AddProcess(pid, image), TRUE);
    };
  }
  // The second callback only leaves the word "forget" in the list, so the tests can see when the
  // control calls it.
  BOOL Start(std::vector<std::pair<DWORD, LPCWSTR>> processes = {}, const CCaptureAdapterArray& adapters = {},
             DWORD nMB = 10) {
    return m_control.StartCapture(adapters, nMB, Snapshot(processes), [this] { m_calls.push_back("forget"); });
  }

  // The filter commands a driver received since the mark.
  static Log Filtered(standin::Feed& feed, uint32_t mark) {
    // The total counts all entries logged, while the returned log may hold just the latest ones.
    // Entry i therefore has the overall number total - size + i. With a total of 10 and 4 entries
    // returned these are 6 to 9, and a mark of 8 keeps the last two.
    uint32_t total = 0;
    Log all = feed.Log(&total), out;
    for (size_t i = 0; i < all.size(); ++i)
      if (total - all.size() + i >= mark && IsFilterCommand(all[i].command)) out.push_back(all[i]);
    return out;
  }
  Log FileLog() { return Filtered(*g_hosted->fileDriver, m_fileMark); }
  Log ProcLog() { return Filtered(*g_hosted->procDriver, m_procMark); }
  // Later logs show only what comes after; the drivers keep their masks.
  void ForgetDriverLogs() {
    // Stores the current totals as marks instead of calling Reset, which would also touch the
    // state of the drivers.
    g_hosted->fileDriver->Log(&m_fileMark);
    g_hosted->procDriver->Log(&m_procMark);
  }
  // Reading also clears, so a call returns what happened since the previous one. Some tests call
  // it just to drop the entries of a preceding Start.
  static std::vector<std::wstring> Journal() {
    BSTR text = nullptr;
    g_hosted->feed->ReadJournal(&text);
    std::vector<std::wstring> lines;
    std::wstring all(text ? text : L"");
    ::SysFreeString(text);
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find(L'\n', start);
      lines.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    g_hosted->feed->ClearJournal();
    return lines;
  }
  // The method is named with a dot here, as in IQznGraphManager.Run, while the message boxes write
  // the same call with two colons.
  static void Fail(LPCWSTR method, HRESULT hr) { g_hosted->feed->FailMethod(CComBSTR(method), hr); }
  // Gives -1 for a null log or one without the interface, which no expected size can equal.
  static long LogBytes(IDispatch* pLog) {
    CComPtr<IQznLogObject> log;
    long bytes = -1;
    if (pLog && SUCCEEDED(pLog->QueryInterface(IID_IQznLogObject, reinterpret_cast<void**>(&log)))) log->get_BufferSize(&bytes);
    return bytes;
  }

  CProjectSettings m_settings;
  // Changed by the control, which is built with it. The flag and the settings must stay declared
  // before m_control, and m_calls before m_page, because members are initialised in order of
  // declaration.
  BOOL m_bCapturing = FALSE;
  CCaptureControl m_control{m_bCapturing, m_settings};
  CTarvikDoc m_doc;
  std::vector<std::string> m_calls;
  CRecordingPage m_page{&m_calls};
  std::vector<std::wstring> m_boxes;
  // Overall entry numbers from which FileLog and ProcLog start; 0 shows everything the logs hold
  // since SetUp reset the drivers.
  uint32_t m_fileMark = 0, m_procMark = 0;
};

using Lines = std::vector<std::wstring>;
using Calls = std::vector<std::string>;

TEST(CaptureBuffer, SplitsSixtyTwentyTwentyPercentOfTheMegabytesInKilobytes) {
  const struct {
    // Fractions are dropped: 3 MB are 3072 KB, whose 60 percent is 1843.2 and 20 percent 614.4.
    // For 1 MB the shares add up to 1022 of 1024 KB, and the rest is given to nobody.
    DWORD mb, file, proc, reg;
  } cases[] = {{1, 614, 204, 204}, {3, 1843, 614, 614}, {10, 6144, 2048, 2048}, {100, 61440, 20480, 20480}};
  for (const auto& c : cases) {
    const CLogBufferSplit split = SplitLogBuffer(c.mb);
    EXPECT_EQ(split.nFileKB, c.file) << c.mb;
    EXPECT_EQ(split.nProcessKB, c.proc) << c.mb;
    EXPECT_EQ(split.nRegistryKB, c.reg) << c.mb;
  }
}

TEST(CaptureAdapters, EqualWhenNamesAndEnabledAgreeIndexByIndex) {
  const CCaptureAdapterArray one = {Adapter("a", 1, 1, 0), Adapter("b", 2, 0, 0)};
  const struct {
    CCaptureAdapterArray other;
    BOOL equal;
  } cases[] = {
      {one, TRUE},
      {{Adapter("a", 9, 1, 5), Adapter("b", 8, 0, 7)}, TRUE},  // ids and flags are not compared
      {{Adapter("A", 1, 1, 0), Adapter("b", 2, 0, 0)}, FALSE},  // names byte for byte
      {{Adapter("a", 1, 1, 0), Adapter("b", 2, 1, 0)}, FALSE},
      {{Adapter("b", 2, 0, 0), Adapter("a", 1, 1, 0)}, FALSE},  // order counts
      {{Adapter("a", 1, 1, 0)}, FALSE},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CCaptureControl::AdaptersEqual(one, cases[i].other), cases[i].equal) << i;
  // This is why a first Start without adapters makes no adapter calls: the remembered selection is
  // empty as well.
  EXPECT_TRUE(CCaptureControl::AdaptersEqual({}, {}));
}

TEST_F(CaptureControl, StartWithEmptyListResetsClearsSizesAndRunsWithoutSwitchingFiltersOn) {
  // Put in before Start, to show below that Start empties the document.
  AddProcess(77, L"old.exe");
  ASSERT_TRUE(Start({{501, L"alpha.exe"}}));
  EXPECT_TRUE(m_bCapturing);
  // Resets only: with no records the command that switches filtering on must not appear.
  ExpectLog(FileLog(), {{kFileCmdResetFilter, 0, 0}}, "file-system driver");
  ExpectLog(ProcLog(), {{IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0}, {IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0}}, "process driver");
  EXPECT_EQ(Journal(), (Lines{L"ClearData", L"Run"}));
  EXPECT_EQ(m_calls, (Calls{"snapshot", "forget", "broadcast 2"}));
  EXPECT_EQ(m_doc.FindProcessByPid(77), nullptr) << "the document was emptied before the snapshot";
  EXPECT_NE(m_doc.FindProcessByPid(501), nullptr);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(m_control.CanStart());
  EXPECT_TRUE(m_control.CanStop());
  EXPECT_FALSE(Start()) << "a second Start while capturing does nothing";
}

TEST_F(CaptureControl, StartWithOneDisabledRecordSwitchesFiltersOnButPushesNoMasks) {
  // The name matches alpha.exe, so it is the record's flag alone that keeps the masks back. The
  // list is not empty, though, and that is enough to switch the filters on.
  m_settings.AddFilter(FALSE, L"alpha");
  ASSERT_TRUE(Start({{501, L"alpha.exe"}}));
  ExpectLog(FileLog(), {{kFileCmdResetFilter, 0, 0}, {kFileCmdFilter, 1, 0}}, "file-system driver");
  ExpectLog(ProcLog(),
            {{IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0},
             {IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0},
             {IOCTL_PMDRIVER_ENABLE_PROC_FILTER, 1, 0},
             {IOCTL_PMDRIVER_ENABLE_REG_FILTER, 1, 0}},
            "process driver");
}

TEST_F(CaptureControl, StartPushesTheMasksOfEnabledRecordsToMatchingSnapshotProcesses) {
  // Written in capitals to show that case does not matter when names are matched; beta.exe matches
  // no record and gets no mask.
  CFilterSettings* pRecord = m_settings.AddFilter(TRUE, L"ALPHA");
  pRecord->m_dwFileMask = 0x11;
  pRecord->m_dwProcessMask = 0x22;
  pRecord->m_dwRegistryMask = 0x33;
  ASSERT_TRUE(Start({{501, L"alpha.exe"}, {502, L"beta.exe"}}));
  // The mask lies between the reset and the switching on, because the snapshot runs between those
  // two steps. A reset after the snapshot would wipe the masks just pushed.
  ExpectLog(FileLog(), {{kFileCmdResetFilter, 0, 0}, {kFileCmdAddFilter, 501, 0x11}, {kFileCmdFilter, 1, 0}},
            "file-system driver");
  ExpectLog(ProcLog(),
            {{IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0},
             {IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0},
             {IOCTL_PMDRIVER_APPEND_PROC_FILTER, 501, 0x22},
             {IOCTL_PMDRIVER_APPEND_REG_FILTER, 501, 0x33},
             {IOCTL_PMDRIVER_ENABLE_PROC_FILTER, 1, 0},
             {IOCTL_PMDRIVER_ENABLE_REG_FILTER, 1, 0}},
            "process driver");
}

TEST_F(CaptureControl, StartGivesEachModuleItsShareOfTheLogBuffer) {
  const struct {
    DWORD mb;
    long fileKB, procKB, regKB;
  } cases[] = {{1, 614, 204, 204}, {3, 1843, 614, 614}, {10, 6144, 2048, 2048}, {100, 61440, 20480, 20480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mb << " MB");
    ASSERT_TRUE(Start({}, {}, c.mb));
    CComPtr<IDispatch> fileLog, procLog, regLog;
    g_hosted->file->GetFileLogObjects(&fileLog);
    g_hosted->proc->GetProcessLogObjects(&procLog);
    g_hosted->proc->GetRegistryLogObjects(&regLog);
    // The shares are in KB and the log reports bytes: 614 KB must read as 628736.
    EXPECT_EQ(LogBytes(fileLog), c.fileKB * 1024);
    EXPECT_EQ(LogBytes(procLog), c.procKB * 1024);
    EXPECT_EQ(LogBytes(regLog), c.regKB * 1024);
    // Needed before the next round, as Start refuses to run while capturing.
    ASSERT_TRUE(m_control.StopCapture());
  }
}

TEST_F(CaptureControl, AdaptersReachTheEngineOnlyWhenTheSelectionChanges) {
  const CCaptureAdapterArray all = {Adapter("{one}", 2, 1, 0), Adapter("{two}", 3, 1, 1), Adapter("{three}", 4, 0, 0)};
  // Same adapters with the second one disabled, which is enough to make the selection differ.
  CCaptureAdapterArray twoOff = all;
  twoOff[1].bEnable = 0;
  // The first Start adds the two enabled adapters and skips the disabled third. The second sees
  // the same selection and makes no adapter calls. The third takes out both adapters added before
  // and then adds the one still enabled.
  const struct {
    const CCaptureAdapterArray* selection;
    Lines adapterCalls;
  } steps[] = {
      {&all, {L"AddAdapter {one} 1", L"AddAdapter {two} 0"}},  // the flag's negation
      {&all, {}},
      {&twoOff, {L"RemoveAdapter {one}", L"RemoveAdapter {two}", L"AddAdapter {one} 1"}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(testing::Message() << "Start " << i + 1);
    ASSERT_TRUE(Start({}, *steps[i].selection));
    // The adapter calls have their place after the clearing and before the run.
    Lines expected = {L"ClearData"};
    expected.insert(expected.end(), steps[i].adapterCalls.begin(), steps[i].adapterCalls.end());
    expected.push_back(L"Run");
    ASSERT_TRUE(m_control.StopCapture());
    expected.push_back(L"Stop");
    EXPECT_EQ(Journal(), expected);
    // The control remembers the whole selection, disabled entries included, and keeps it after a
    // Stop; the next Start compares against it.
    EXPECT_TRUE(CCaptureControl::AdaptersEqual(m_control.GetAdapters(), *steps[i].selection));
  }
}

TEST_F(CaptureControl, StopAndClear) {
  // Stop while idle: nothing.
  EXPECT_FALSE(m_control.StopCapture());
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(m_calls.empty());

  // Clear while idle: the data and the statistics go, the views hear 2, the engine stays still.
  m_doc.m_nFileEventCount = 5;
  AddProcess(9, L"kept.exe");
  ASSERT_TRUE(m_control.ClearCapturedData());
  EXPECT_EQ(Journal(), (Lines{L"ClearData"}));
  EXPECT_EQ(m_calls, (Calls{"broadcast 2"}));
  EXPECT_EQ(m_doc.m_nFileEventCount, 0);
  EXPECT_FALSE(m_bCapturing);

  // Clear while capturing: the engine stops for the clearing and runs again, no broadcast 3.
  ASSERT_TRUE(Start({{9, L"kept.exe"}}));
  // Drops the entries of the Start, so that the check below sees the Clear alone.
  Journal();
  m_calls.clear();
  m_doc.m_nRegistryEventCount = 3;
  ASSERT_TRUE(m_control.ClearCapturedData());
  EXPECT_EQ(Journal(), (Lines{L"Stop", L"ClearData", L"Run"}));
  EXPECT_EQ(m_calls, (Calls{"broadcast 2"}));
  EXPECT_EQ(m_doc.m_nRegistryEventCount, 0);
  EXPECT_NE(m_doc.FindProcessByPid(9), nullptr) << "Clear keeps the processes";
  EXPECT_TRUE(m_bCapturing);

  // Stop: broadcast 3 first, then the engine.
  m_calls.clear();
  ASSERT_TRUE(m_control.StopCapture());
  EXPECT_EQ(Journal(), (Lines{L"Stop"}));
  EXPECT_EQ(m_calls, (Calls{"broadcast 3"}));
  EXPECT_FALSE(m_bCapturing);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CaptureControl, FiltersPushEveryRecordToTheFirstProcessWhoseNameContainsIt) {
  // Not capturing: nothing.
  m_settings.AddFilter(TRUE, L"alpha");
  EXPECT_FALSE(m_control.ApplyFilterSettings());
  EXPECT_TRUE(FileLog().empty());

  ASSERT_TRUE(Start({{101, L"alpha.exe"}, {102, L"alphabet.exe"}, {103, L"Beta.exe"}}));
  m_settings.ClearFilters();
  // Both alpha.exe and alphabet.exe contain this name, but only the first of them, process 101,
  // may receive the masks.
  CFilterSettings* alpha = m_settings.AddFilter(TRUE, L"ALPHA");
  alpha->m_dwFileMask = 1;
  alpha->m_dwProcessMask = 2;
  alpha->m_dwRegistryMask = 3;
  CFilterSettings* beta = m_settings.AddFilter(FALSE, L"beta");  // disabled: pushed all the same
  beta->m_dwFileMask = 4;
  beta->m_dwProcessMask = 5;
  beta->m_dwRegistryMask = 6;
  m_settings.AddFilter(TRUE, L"gamma");  // no such process
  ForgetDriverLogs();
  ASSERT_TRUE(m_control.ApplyFilterSettings());
  // Here the filters are switched on before the masks are pushed, the reverse of the order during
  // Start. Process 102 must be absent although its name matches.
  ExpectLog(FileLog(),
            {{kFileCmdResetFilter, 0, 0}, {kFileCmdFilter, 1, 0}, {kFileCmdAddFilter, 101, 1}, {kFileCmdAddFilter, 103, 4}},
            "file-system driver");
  ExpectLog(ProcLog(),
            {{IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0},
             {IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0},
             {IOCTL_PMDRIVER_ENABLE_PROC_FILTER, 1, 0},
             {IOCTL_PMDRIVER_ENABLE_REG_FILTER, 1, 0},
             {IOCTL_PMDRIVER_APPEND_PROC_FILTER, 101, 2},
             {IOCTL_PMDRIVER_APPEND_REG_FILTER, 101, 3},
             {IOCTL_PMDRIVER_APPEND_PROC_FILTER, 103, 5},
             {IOCTL_PMDRIVER_APPEND_REG_FILTER, 103, 6}},
            "process driver");

  // An empty list switches the filters off.
  m_settings.ClearFilters();
  ForgetDriverLogs();
  ASSERT_TRUE(m_control.ApplyFilterSettings());
  ExpectLog(FileLog(), {{kFileCmdResetFilter, 0, 0}, {kFileCmdFilter, 0, 0}}, "file-system driver");
}

TEST_F(CaptureControl, FiltersGiveARecordWithoutNameToTheFirstProcess) {
  ASSERT_TRUE(Start({{201, L"first.exe"}, {202, L"second.exe"}}));
  // An empty name is contained in every image name, so the search stops at the first process, 201.
  // The masks were not set, so the record carries the defaults.
  m_settings.AddFilter(TRUE, L"");
  ForgetDriverLogs();
  ASSERT_TRUE(m_control.ApplyFilterSettings());
  ExpectLog(FileLog(), {{kFileCmdResetFilter, 0, 0}, {kFileCmdFilter, 1, 0}, {kFileCmdAddFilter, 201, kDefaultFileMask}},
            "file-system driver");
}

TEST_F(CaptureControl, AddFilterSwitchesFiltersOnAndPushesWhateverTheRecordsFlag) {
  // No Start here: unlike ApplyFilterSettings, this call works while nothing is being captured.
  CProcessInfo* p = AddProcess(301, L"gamma.exe");
  CFilterSettings* record = m_settings.AddFilter(FALSE, L"other");
  EXPECT_FALSE(m_control.ApplyFilterToProcess(nullptr, record));
  EXPECT_FALSE(m_control.ApplyFilterToProcess(p, nullptr));
  EXPECT_TRUE(FileLog().empty());
  ASSERT_TRUE(m_control.ApplyFilterToProcess(p, record));
  // No reset is sent, and the mask goes out although the record is disabled and its name does not
  // match gamma.exe.
  ExpectLog(FileLog(), {{kFileCmdFilter, 1, 0}, {kFileCmdAddFilter, 301, kDefaultFileMask}}, "file-system driver");
  ExpectLog(ProcLog(),
            {{IOCTL_PMDRIVER_ENABLE_PROC_FILTER, 1, 0},
             {IOCTL_PMDRIVER_ENABLE_REG_FILTER, 1, 0},
             {IOCTL_PMDRIVER_APPEND_PROC_FILTER, 301, kDefaultProcessMask},
             {IOCTL_PMDRIVER_APPEND_REG_FILTER, 301, kDefaultRegistryMask}},
            "process driver");
}

TEST_F(CaptureControl, ProcessExitRemovesOnlyTheFileSystemFilter) {
  m_settings.AddFilter(TRUE, L"alpha");
  ASSERT_TRUE(Start({{101, L"alpha.exe"}}));
  // Taken after Start pushed the masks, so the counts include those of process 101.
  const StandinStatus fileBefore = g_hosted->fileDriver->Status();
  const StandinStatus procBefore = g_hosted->procDriver->Status();
  ForgetDriverLogs();
  CProcessInfo* p = m_doc.FindProcessByPid(101);
  ASSERT_NE(p, nullptr);
  m_control.ApplyFilterForProcessEvent(p, FALSE);
  ExpectLog(FileLog(), {{kFileCmdRemoveFilter, 101, 0}}, "file-system driver");
  EXPECT_TRUE(ProcLog().empty());
  // One file mask fewer than before, while both counts of the process driver stay as they were.
  EXPECT_EQ(g_hosted->fileDriver->Status().masks[0] + 1, fileBefore.masks[0]);
  EXPECT_EQ(g_hosted->procDriver->Status().masks[0], procBefore.masks[0]);
  EXPECT_EQ(g_hosted->procDriver->Status().masks[1], procBefore.masks[1]);

  // A process that no enabled record names: nothing either way.
  CProcessInfo* other = AddProcess(102, L"zeta.exe");
  m_control.ApplyFilterForProcessEvent(other, TRUE);
  m_control.ApplyFilterForProcessEvent(other, FALSE);
  // The single entry is still the removal for process 101; neither event for zeta.exe added a
  // command.
  EXPECT_TRUE(FileLog().size() == 1 && ProcLog().empty());
}

// One request to the engine's feed pipe, as another process sends it.
std::wstring AskPipe(const std::wstring& request) {
  // The pipe name ends in the id of the process hosting the engine, which here is the test itself.
  const std::wstring name = L"\\\\.\\pipe\\KordoEngineFeed-" + std::to_wstring(::GetCurrentProcessId());
  std::vector<wchar_t> reply(1 << 16);
  DWORD got = 0;
  // The sizes are in bytes, hence the factors for wide characters, and the call waits up to 10
  // seconds for the pipe. A failure comes back as text with the error number, so the comparison in
  // the test shows it.
  if (!::CallNamedPipeW(name.c_str(), const_cast<wchar_t*>(request.data()), DWORD(request.size() * sizeof(wchar_t)),
                        reply.data(), DWORD(reply.size() * sizeof(wchar_t)), &got, 10000))
    return L"failed " + std::to_wstring(::GetLastError());
  return std::wstring(reply.data(), got / sizeof(wchar_t));
}

TEST_F(CaptureControl, OtherProcessesReadTheJournalThroughTheFeedPipe) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(AskPipe(L"journal"), L"ok\nClearData\nRun");
  // Sent through the pipe as well, so the next request has to answer with the bare "ok" and no
  // entries.
  EXPECT_EQ(AskPipe(L"clear-journal"), L"ok");
  EXPECT_EQ(AskPipe(L"journal"), L"ok");
  EXPECT_NE(AskPipe(L"journal now").find(L"usage: journal"), std::wstring::npos);
}

// True for exactly one box that names the call and contains a hexadecimal code; a second box for
// the same failure counts as an error.
bool BoxNames(const std::vector<std::wstring>& boxes, const wchar_t* call) {
  return boxes.size() == 1 && boxes[0].find(call) != std::wstring::npos && boxes[0].find(L"0x") != std::wstring::npos;
}

TEST_F(CaptureControl, FailedCallsShowOneBoxAndLeaveTheStateAsItWas) {
  // The run fails: not capturing, the engine stopped, the views told nothing.
  Fail(L"IQznGraphManager.Run", E_FAIL);
  // The failed Run leaves no journal entry, so the journal below shows the clearing and then the
  // Stop that follows the failure. The snapshot has already run by then, but neither the forget
  // callback nor a broadcast comes after it.
  EXPECT_FALSE(Start());
  EXPECT_TRUE(BoxNames(m_boxes, L"IQznGraphManager::Run")) << (m_boxes.empty() ? L"" : m_boxes[0]).c_str();
  EXPECT_NE(m_boxes[0].find(CCaptureControl::FormatCallFailure(L"IQznGraphManager::Run", E_FAIL).GetString()),
            std::wstring::npos);
  EXPECT_FALSE(m_bCapturing);
  EXPECT_TRUE(m_control.CanStart());
  EXPECT_EQ(Journal(), (Lines{L"ClearData", L"Stop"}));
  EXPECT_EQ(m_calls, (Calls{"snapshot"}));
  g_hosted->feed->ClearFailures();

  // The driver refuses the reset: nothing after it happens.
  m_boxes.clear();
  m_calls.clear();
  ASSERT_TRUE(g_hosted->fileDriver->FailCommand(kFileCmdResetFilter, 1));
  // The file driver's reset comes before the clearing and the snapshot, which is why both the
  // journal and the call list stay empty.
  EXPECT_FALSE(Start());
  EXPECT_TRUE(BoxNames(m_boxes, L"IQznFileMonitorObject::ResetFilter"));
  EXPECT_FALSE(m_bCapturing);
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(m_calls.empty());

  // An adapter is refused: the ones not handed over are put in by the next Start.
  const CCaptureAdapterArray adapters = {Adapter("{one}", 2, 1, 0), Adapter("{two}", 3, 1, 0)};
  m_boxes.clear();
  Fail(L"IQznPacketsProvider.AddAdapter", E_OUTOFMEMORY);
  // Fails after the clearing and before the run. The new selection must not be remembered as
  // handed over, or the next Start would find it unchanged and skip both adapters.
  EXPECT_FALSE(Start({}, adapters));
  EXPECT_TRUE(BoxNames(m_boxes, L"IQznPacketsProvider::AddAdapter"));
  EXPECT_FALSE(m_bCapturing);
  EXPECT_EQ(Journal(), (Lines{L"ClearData"}));
  g_hosted->feed->ClearFailures();
  m_boxes.clear();
  ASSERT_TRUE(Start({}, adapters));
  EXPECT_EQ(Journal(), (Lines{L"ClearData", L"AddAdapter {one} 1", L"AddAdapter {two} 1", L"Run"}));

  // The stop fails: still capturing, one broadcast 3; a later Stop goes through.
  m_calls.clear();
  Fail(L"IQznGraphManager.Stop", E_FAIL);
  EXPECT_FALSE(m_control.StopCapture());
  EXPECT_TRUE(m_bCapturing);
  EXPECT_TRUE(m_control.CanStop());
  EXPECT_EQ(m_calls, (Calls{"broadcast 3"}));
  // The list was last emptied before the successful Start, which showed none, so this one box
  // belongs to the failed Stop.
  EXPECT_EQ(m_boxes.size(), 1u);

  // The clearing fails while capturing: the stopped engine runs again.
  g_hosted->feed->ClearFailures();
  // Drops what is left from the Start, so that the journal check below begins with the Clear.
  Journal();
  m_boxes.clear();
  Fail(L"IQznGraphManager.ClearData", E_FAIL);
  EXPECT_FALSE(m_control.ClearCapturedData());
  EXPECT_TRUE(BoxNames(m_boxes, L"IQznGraphManager::ClearData"));
  // The failed clearing itself is missing from the journal; the Run after the Stop shows that the
  // capture was resumed.
  EXPECT_EQ(Journal(), (Lines{L"Stop", L"Run"}));
  EXPECT_TRUE(m_bCapturing);
  g_hosted->feed->ClearFailures();
  EXPECT_TRUE(m_control.StopCapture());
}

}  // namespace
