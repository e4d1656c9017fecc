// The process and registry module through its real path: the stand-in process driver started
// by the service manager, its device and named events, and the module DLL.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <drivers/procmon_record.h>

#include "com_ptr.h"
#include "module_dll.h"
#include "procmon_protocol.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"
#include "test_records.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::pair<long, long>>;

// Joins the multithreaded apartment for as long as the object lives. Interface pointers must be
// gone before it is destroyed, so declare it ahead of them: locals and members are destroyed in
// reverse order.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

// Tells whether the service manager still knows the name. A failure to open the service counts as
// absent. Both handles are closed before returning, since a service marked for deletion stays in
// the database while a handle to it is open, and a leaked one would spoil the next check. After
// the close, the handle value is compared with null and not used again.
bool ServiceExists(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

// Records OnNewEvent calls; an optional probe runs inside the handler, on the module's worker.
class EventSink : public IDispatch {
 public:
  // The module's worker appends events while the test thread reads them, so each access to the
  // list goes through this lock.
  EventSink() { InitializeCriticalSection(&lock_); }
  ~EventSink() { DeleteCriticalSection(&lock_); }
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    // The pointer is handed out without AddRef, which is sound here because the count below is a
    // constant.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__IQznProcessRegEvent)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The sink is a member of the fixture, so its lifetime is the fixture's and not that of its
  // references. It does not delete itself when the module lets go, which means the connection has
  // to be ended with Unadvise before the fixture is destroyed.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Accepts the one event of the interface: member 1, called as a method with two arguments.
    // Both are then read as long integers without a look at their variant types.
    if (id != 1 || !(flags & DISPATCH_METHOD) || p->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    // The probe runs before the event is stored and outside the lock. Once WaitFor(n) has
    // succeeded, the probes of those n events have therefore finished, and a slow probe does not
    // block a reader.
    if (probe_) probe_(p->rgvarg[1].lVal);
    EnterCriticalSection(&lock_);
    events_.push_back({p->rgvarg[1].lVal, p->rgvarg[0].lVal});  // reversed: the process id last
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  Events Get() {
    EnterCriticalSection(&lock_);
    Events copy = events_;
    LeaveCriticalSection(&lock_);
    return copy;
  }
  // Polls until at least n events have arrived since the sink was created, so the count is
  // cumulative: after one event, waiting for two more means WaitFor(3). The unsigned tick
  // difference stays right when the tick count wraps. The last look after the loop lets an event
  // that came in at the deadline count. More than n events also give true, so tests compare Get()
  // to catch extra ones.
  bool WaitFor(size_t n, DWORD ms = 5000) {
    DWORD start = GetTickCount();
    while (Get().size() < n && GetTickCount() - start < ms) Sleep(5);
    return Get().size() >= n;
  }
  void Clear() {
    EnterCriticalSection(&lock_);
    events_.clear();
    LeaveCriticalSection(&lock_);
  }
  // The worker reads this pointer without the lock. Change it while no event can be on its way, as
  // the end-to-end test does before the run and again once its records are handled.
  void (*probe_)(long operation) = nullptr;

 private:
  CRITICAL_SECTION lock_;
  Events events_;
};

HRESULT CreateModule(IQznProcessRegMonitorObject** pp) {
  return CreateFromModuleDll(TARVIK_PROCREGWATCH_DLL, CLSID_ProcessRegMonitorObject, IID_IQznProcessRegMonitorObject,
                             reinterpret_cast<void**>(pp));
}

// The fourth to seventh values are what the logs show as the time: 9, 5, 3 and 7 become
// 09:05:03.007.
const int16_t kTime[8] = {2026, 12, 18, 9, 5, 3, 7, 5};

// With kind 1 the id is a process, with kind 2 a thread whose process is given as the parent. The
// tests rely on this mapping: kind 1 created is announced as operation 1 and kind 1 ended as
// operation 3, while kind 2 with id 801 and parent 800 is announced as operation 4 for process
// 800.
Bytes ProcessRecord(uint64_t sequence, uint32_t kind, uint32_t id, uint32_t parent, bool created) {
  Bytes record(PM_PROC_SIZE);
  PmBuildProcessRecord(record.data(), record.size(), sequence, kind, id, parent, created, kTime);
  return record;
}

// Lengths are in bytes and the path has no terminator: the six characters of \x.dll take 12 bytes
// behind the fixed part. The two image numbers lie above 32 bits on purpose. The log shows their
// low halves, so 0x140000000 appears as base 0x40000000 and 0x100002000 as size 0x2000.
Bytes ImageRecord(uint64_t sequence, uint32_t pid, const std::wstring& path) {
  uint32_t bytes = uint32_t(path.size() * 2);
  Bytes record(PM_IMAGE_FIXED + bytes);
  PmBuildImageRecord(record.data(), record.size(), sequence, pid, kTime, 0x140000000ull, 0x100002000ull, path.data(),
                     bytes);
  return record;
}

// The key's bytes are followed directly by the value name's, both without terminators, and an
// empty name adds nothing. The classes used in the tests are announced under other numbers: class
// 1 as operation 11, class 3 as operation 0 and class 13 as operation 8.
Bytes RegistryRecord(uint64_t sequence, uint32_t notifyClass, uint32_t pid, const std::wstring& key,
                     const std::wstring& name = L"") {
  uint32_t keyBytes = uint32_t(key.size() * 2), nameBytes = uint32_t(name.size() * 2);
  Bytes record(PM_REG_FIXED + keyBytes + nameBytes);
  PmBuildRegistryRecord(record.data(), record.size(), sequence, notifyClass, kTime, pid, key.data(), keyBytes,
                        name.data(), nameBytes);
  return record;
}

// Runs each test against a freshly created module. Creating it starts the driver, whose device the
// feed then opens to inject records, to make controls fail and to read back what the module sent.
// Records travel from the feed through the driver's queues to the module's worker, which announces
// them to the sink. Releasing the module has to remove the service again, and TearDown checks this
// after every test.
class ProcModule : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateModule(&module_), S_OK);
    feed_ = std::make_unique<standin::Feed>(PROCMON_FEED_DEVICE);
    ASSERT_TRUE(feed_->open()) << "creating the module starts its driver";
    // Tests compare the complete control log and count device reads, so the driver is reset before
    // the test makes its first call.
    feed_->Reset();
    module_->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control_));
    CComPtr<IConnectionPointContainer> container;
    module_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQznProcessRegEvent, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
  }
  // The order matters. The sink is disconnected first because the module's reference does not keep
  // it alive. Then the references to the module go, and then the feed's handle on the device,
  // before the service is looked up. The check for null covers the test that has already
  // disconnected and released everything itself.
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
    control_.Release();
    module_.Release();
    feed_.reset();
    EXPECT_FALSE(ServiceExists(PROCMON_SERVICE_NAME)) << "release deletes the service";
  }
  std::vector<StandinLogEntry> Controls() { return feed_->Log(); }
  // Puts all records into one queue with a single call and checks that the driver took every one.
  // A failed assertion in here leaves this helper and not the calling test, which goes on and
  // usually fails at its next WaitFor.
  void Feed(uint32_t queue, const std::vector<Bytes>& records) {
    StandinFeedReply reply = {};
    ASSERT_TRUE(feed_->Send(standin::Frames(queue, records), &reply));
    ASSERT_EQ(reply.queued, records.size());
  }
  // As the state table test shows, 1 is stopped, 2 is running and 3 is paused.
  long State() {
    long state = 0;
    control_->get_State(&state);
    return state;
  }

  // First member, hence destroyed last: the interface pointers below must be released while COM is
  // still initialised on this thread.
  ComScope com_;
  CComPtr<IQznProcessRegMonitorObject> module_;
  CComPtr<IQznModuleControl> control_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  EventSink sink_;
  std::unique_ptr<standin::Feed> feed_;
};

// Compares the whole log in order, so a surplus, absent or swapped control is found as well as a
// wrong argument. The sizes are asserted first because the loop indexes both vectors with the same
// counter.
void ExpectControls(const std::vector<StandinLogEntry>& log, const std::vector<StandinLogEntry>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, expected[i].command) << i;
    EXPECT_EQ(log[i].first, expected[i].first) << i;
    EXPECT_EQ(log[i].second, expected[i].second) << i;
  }
}

// Walks through the states in one sequence, each row starting from the state the row before left.
// A step that does not apply, such as pausing while stopped or running twice, gives S_FALSE and
// leaves the state as it was. The last row leaves the module running for the checks after the
// table.
TEST_F(ProcModule, StateTableAndResultCodes) {
  const struct {
    char step;  // r Run, s Stop, p Pause, c Resume
    HRESULT hr;
    long state;
  } steps[] = {
      {'s', S_FALSE, 1}, {'p', S_FALSE, 1}, {'c', S_FALSE, 1}, {'r', S_OK, 2},    {'r', S_FALSE, 2},
      {'p', S_OK, 3},    {'p', S_FALSE, 3}, {'c', S_OK, 2},    {'c', S_FALSE, 2}, {'s', S_OK, 1},
      {'r', S_OK, 2},
  };
  for (const auto& s : steps) {
    DWORD start = GetTickCount();
    HRESULT hr = s.step == 'r' ? control_->Run() : s.step == 's' ? control_->Stop()
                 : s.step == 'p' ? control_->Pause() : control_->Resume();
    EXPECT_EQ(hr, s.hr) << s.step;
    EXPECT_EQ(State(), s.state) << s.step;
    // No records have been fed so far, so a step that waited for the worker to receive one would
    // run into this limit.
    EXPECT_LT(GetTickCount() - start, 3000u) << s.step << " does not wait for the driver's next event";
  }
  // Eleven steps leave three controls: the two effective runs send 27 and the stop sends 0.
  // Pausing and resuming are settled inside the module, and steps answered with S_FALSE do not
  // reach the driver.
  ExpectControls(Controls(), {{IOCTL_PMDRIVER_CONTROL, 27, 0}, {IOCTL_PMDRIVER_CONTROL, 0, 0},
                              {IOCTL_PMDRIVER_CONTROL, 27, 0}});

  // The worker of the second run sleeps until the driver has records: it does not spin.
  uint32_t before = feed_->Status().fetches;
  Sleep(300);
  EXPECT_LE(feed_->Status().fetches - before, 3u);
  Feed(PROCMON_QUEUE_PROCESS, {ProcessRecord(1, 1, 500, 4, true)});
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(sink_.Get(), (Events{{1, 500}}));
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(State(), 1);
}

TEST_F(ProcModule, FailingStopControlLeavesTheCaptureRunning) {
  ASSERT_EQ(control_->Run(), S_OK);
  // One control is made to fail. The first Stop uses it up, so the second one below succeeds.
  ASSERT_TRUE(feed_->FailCommand(IOCTL_PMDRIVER_CONTROL, 1));
  EXPECT_EQ(control_->Stop(), S_FALSE);
  EXPECT_EQ(State(), 2);
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(2, 600, L"\\x.dll")});
  ASSERT_TRUE(sink_.WaitFor(1)) << "the worker still runs";
  EXPECT_EQ(sink_.Get(), (Events{{6, 600}}));
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(State(), 1);
}

// A device read costs far more than asking an event: the worker reads only the queues whose
// events say they hold records, and still reaches every queue that does.
TEST_F(ProcModule, WorkerReadsOnlyTheQueuesThatHoldRecords) {
  ASSERT_EQ(control_->Run(), S_OK);
  uint32_t before = feed_->Status().fetches;
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(1, 620, L"\\x.dll")});
  ASSERT_TRUE(sink_.WaitFor(1));
  // Gives a needless extra read time to happen before the reads are counted.
  Sleep(100);
  EXPECT_EQ(feed_->Status().fetches - before, 1u) << "only the image queue held records";
  // Two queues filled by one call: the worker wakes for the first and reads both.
  before = feed_->Status().fetches;
  // Frames for different queues can be joined into one buffer, and the reply counts the records of
  // both. Sending them in two calls would let the worker wake in between, and the number of reads
  // would no longer be certain.
  Bytes frames = standin::Frames(PROCMON_QUEUE_PROCESS, {ProcessRecord(2, 1, 621, 4, true)});
  Bytes registry = standin::Frames(PROCMON_QUEUE_REGISTRY, {RegistryRecord(3, 13, 622, L"\\registry\\machine")});
  frames.insert(frames.end(), registry.begin(), registry.end());
  StandinFeedReply reply = {};
  ASSERT_TRUE(feed_->Send(frames, &reply));
  ASSERT_EQ(reply.queued, 2u);
  ASSERT_TRUE(sink_.WaitFor(3));
  Sleep(100);
  EXPECT_EQ(feed_->Status().fetches - before, 2u) << "the image queue was empty";
  EXPECT_EQ(sink_.Get(), (Events{{6, 620}, {1, 621}, {8, 622}}));
  EXPECT_EQ(control_->Stop(), S_OK);
}

TEST_F(ProcModule, RecordsWhoseLengthsRunPastTheDrainEndOnlyTheirDrain) {
  ASSERT_EQ(control_->Run(), S_OK);
  // Lengths that reach far past what the driver handed over: nothing is read beyond it, and
  // records of later drains still arrive.
  Bytes image = ImageRecord(1, 610, L"\\x.dll");
  // So close to the top of 32 bits that adding an offset of 16 or more to it in 32-bit arithmetic
  // wraps round to a small number. A bounds check written that way would let the record through.
  PmPut32(image.data() + PM_IMAGE_PATH_LENGTH, 0xFFFFFFF0u);
  Bytes key = RegistryRecord(2, 1, 611, L"\\registry\\machine\\software", L"v");
  // This length does not wrap but is simply too long: the key really has 26 characters, which is
  // 52 bytes, followed by two bytes of value name.
  PmPut32(key.data() + PM_REG_KEY_LENGTH, 9000);
  Feed(PROCMON_QUEUE_IMAGE, {image});
  Feed(PROCMON_QUEUE_REGISTRY, {key});
  // That nothing is announced can only be seen by waiting for a while. Without the pause the
  // comparison would pass before the worker had looked at the records.
  Sleep(200);
  EXPECT_EQ(sink_.Get(), Events{});
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(3, 612, L"\\y.dll")});
  Feed(PROCMON_QUEUE_REGISTRY, {RegistryRecord(4, 13, 613, L"\\registry\\machine\\software")});
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(sink_.Get(), (Events{{6, 612}, {8, 613}}));
  EXPECT_EQ(control_->Stop(), S_OK);
}

// Each row pairs a call with the control it must leave in the driver's log. Arguments a control
// does not use are expected as 0. The lambdas capture nothing, which is what lets them convert to
// the plain function pointers of the table.
TEST_F(ProcModule, FilterMembersSendTheirControls) {
  const struct {
    HRESULT (*call)(IQznProcessRegMonitorObject*);
    StandinLogEntry entry;
  } cases[] = {
      {[](IQznProcessRegMonitorObject* m) { return m->AppendProcFilter(1234, 0x3F); },
       {IOCTL_PMDRIVER_APPEND_PROC_FILTER, 1234, 0x3F}},
      {[](IQznProcessRegMonitorObject* m) { return m->RemvoeProcFilter(1234); },
       {IOCTL_PMDRIVER_REMOVE_PROC_FILTER, 1234, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->ResetProcFilter(); }, {IOCTL_PMDRIVER_RESET_PROC_FILTER, 0, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->EnableProcRWCtrl(1); },
       {IOCTL_PMDRIVER_ENABLE_PROC_RWCTRL, 1, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->EnableProcFilter(1); },
       {IOCTL_PMDRIVER_ENABLE_PROC_FILTER, 1, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->AppendRegFilter(99, 0x1D); },
       {IOCTL_PMDRIVER_APPEND_REG_FILTER, 99, 0x1D}},
      {[](IQznProcessRegMonitorObject* m) { return m->RemvoeRegFilter(99); }, {IOCTL_PMDRIVER_REMOVE_REG_FILTER, 99, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->ResetRegFilter(); }, {IOCTL_PMDRIVER_RESET_REG_FILTER, 0, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->EnableRegRWCtrl(0); }, {IOCTL_PMDRIVER_ENABLE_REG_RWCTRL, 0, 0}},
      {[](IQznProcessRegMonitorObject* m) { return m->EnableRegFilter(0); }, {IOCTL_PMDRIVER_ENABLE_REG_FILTER, 0, 0}},
  };
  // The entries are compared after all the calls, which also proves their order and that no call
  // sends a second control.
  std::vector<StandinLogEntry> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(module_), S_OK) << std::hex << c.entry.command;
    expected.push_back(c.entry);
  }
  ExpectControls(Controls(), expected);
  // A control the driver refuses gives S_FALSE.
  ASSERT_TRUE(feed_->FailCommand(IOCTL_PMDRIVER_RESET_REG_FILTER, 1));
  EXPECT_EQ(module_->ResetRegFilter(), S_FALSE);
}

// Drops the last references while a capture is running and the stop control is set to fail. The
// module has to end its worker regardless of the driver's answer.
TEST_F(ProcModule, ReleaseWhileRunningEndsTheWorkerEvenWhenTheDriverRefusesToStop) {
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(feed_->FailCommand(IOCTL_PMDRIVER_CONTROL, 1));
  // The connection point and the control interface are let go first, so that releasing module_
  // below drops the last reference the test holds. TearDown then finds empty pointers and skips
  // its own Unadvise.
  point_->Unadvise(cookie_);
  point_.Release();
  control_.Release();
  DWORD start = GetTickCount();
  module_.Release();
  // Bounds the time spent ending the worker, so that a release which hangs for a while is reported
  // as a failure.
  EXPECT_LT(GetTickCount() - start, 10000u);
  // TearDown checks that the service is gone; nothing of the module may still run.
  Sleep(100);
}

// Takes over the string: it is freed here, and the caller must not use it again. Null gives an
// empty text. Tests can therefore pass the same variable to one getter after another without
// leaking.
std::wstring Text(BSTR b) {
  std::wstring text = b ? b : L"";
  SysFreeString(b);
  return text;
}

// The policy number selects the sentence, and the record fills the gaps. For 12 and 13 that is the
// part of the path after the last backslash, such as mysvc, and for 16 the summary. For 17 it is
// the piece from the dot to the last backslash, .txt in the first such row, together with the
// summary. The other numbers give an empty text and still return S_OK.
TEST_F(ProcModule, DetectionDescriptions) {
  CComPtr<IQznSimpleDetectionAnalyzerSink> detect;
  module_->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&detect));
  ASSERT_TRUE(detect);
  const std::wstring cu = L"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\explorer\\";
  const struct {
    long policy;
    std::wstring path, summary, text;
  } cases[] = {
      {12, L"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\explorer\\shelliconoverlayidentifiers\\myoverlay",
       L"", L"Creating a plug-in myoverlay to start automatically."},
      {13, L"HKEY_LOCAL_MACHINE\\system\\controlset001\\services\\mysvc", L"", L"Register a windows service mysvc"},
      {16, L"HKEY_CURRENT_USER\\software\\microsoft\\internet explorer\\main", L"http://example.test/",
       L"The browser's homepage has been changed to http://example.test/"},
      {17, cu + L"fileexts\\.txt\\application", L"Application", L"Changed default program for .txt files to Application."},
      // No '.' before the last '\': the extension is empty rather than a cut past the end.
      {17, cu + L"fileexts\\txt\\application.x", L"Application", L"Changed default program for  files to Application."},
      {17, L"noslash.txt", L"P", L"Changed default program for  files to P."},
      {9, cu + L"run", L"Tool", L""}, {10, L"x", L"", L""}, {11, L"x", L"", L""},
      {14, L"x", L"", L""}, {15, L"x", L"", L""}, {99, L"x\\y", L"z", L""},
  };
  TEST_RECORD(CRegistryActivityRecord, record);
  for (const auto& c : cases) {
    record.m_strPath = c.path;
    record.m_strSummary = c.summary;
    BSTR text = nullptr;
    EXPECT_EQ(detect->OnDetect(c.policy, &record, &text), S_OK);
    EXPECT_EQ(Text(text), c.text) << c.policy << " " << c.path;
  }
  // A null result pointer is refused even though policy 12 has a description to give.
  EXPECT_EQ(detect->OnDetect(12, &record, nullptr), E_POINTER);
}

TEST_F(ProcModule, PropertyTreeAndSettingsStream) {
  CComPtr<IQznModulePropertySetting> setting;
  module_->QueryInterface(IID_IQznModulePropertySetting, reinterpret_cast<void**>(&setting));
  CComPtr<IQznPropertyEntry> general;
  ASSERT_EQ(setting->LookupGroup(2, &general), S_OK);
  ASSERT_TRUE(general);
  BSTR text = nullptr;
  general->get_Name(&text);
  EXPECT_EQ(Text(text), L"General");
  CComPtr<IQznCollection> entries;
  general->EnumeratePropertyEntry(&entries);
  long count = 0;
  entries->get_Count(&count);
  ASSERT_EQ(count, 2);
  const struct {
    const wchar_t* id;
    const wchar_t* name;
  } names[] = {{L"processlogbuffersize", L"Process Activity Log Buffer Size (KB)"},
               {L"registrylogbuffersize", L"Registry Activity Log Buffer Size (KB)"}};
  CComPtr<IQznPropertyEntry> sizes[2];
  for (long i = 0; i < 2; ++i) {
    VARIANT at, item;
    VariantInit(&at);
    VariantInit(&item);
    at.vt = VT_I4;
    // Collections count from 1, so loop index 0 asks for item 1.
    at.lVal = i + 1;
    ASSERT_EQ(entries->get_Item(at, &item), S_OK);
    item.pdispVal->QueryInterface(IID_IQznPropertyEntry, reinterpret_cast<void**>(&sizes[i]));
    // sizes[i] holds its own reference by now, so the variant can give up the one it carries.
    VariantClear(&item);
    sizes[i]->get_ID(&text);
    EXPECT_EQ(Text(text), names[i].id);
    sizes[i]->get_Name(&text);
    EXPECT_EQ(Text(text), names[i].name);
    sizes[i]->get_Description(&text);
    EXPECT_EQ(Text(text), L"The settings of log buffer size (default value is 2048).");
    sizes[i]->get_Value(&text);
    EXPECT_EQ(Text(text), L"2048");
    // The values sit around the limits: 9 is just below the smallest size and 10 is that size, abc
    // is no number, and 99999999999 does not fit into 32 bits. make_pair turns the literals into
    // pointers, which gives the pairs one common type although the texts differ in length.
    for (const auto& v : {std::make_pair(L"9", S_FALSE), std::make_pair(L"10", S_OK), std::make_pair(L"abc", S_FALSE),
                          std::make_pair(L"99999999999", S_FALSE)}) {
      BSTR in = SysAllocString(v.first), message = nullptr;
      EXPECT_EQ(sizes[i]->Verify(in, &message), v.second) << v.first;
      if (v.second == S_FALSE) {
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix. The upper limit that follows it in the message is left open.
        EXPECT_EQ(Text(message).rfind(L"Invalid log buffer size (valid range: 10 - ", 0), 0u);
      } else {
        SysFreeString(message);
      }
      SysFreeString(in);
    }
  }
  CComPtr<IQznPropertyEntry> none;
  // An unknown group is reported through an empty pointer and not through the result code, so
  // callers have to test the pointer.
  EXPECT_EQ(setting->LookupGroup(3, &none), S_OK);
  EXPECT_FALSE(none);

  // Saved into a compound file in memory, changed, and loaded back.
  CComPtr<ILockBytes> bytes;
  // TRUE makes the byte array own its memory, which is freed with the last reference to it.
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
  module_->put_ProcLogBufSize(3000);
  module_->put_RegLogBufSize(4000);
  ASSERT_EQ(setting->SaveSettings(storage), S_OK);
  CComPtr<IStorage> sub;
  // The storage and the stream inside it carry the same name: the class id without its braces, its
  // dashes and its first digit. This leaves 31 characters, the longest name a compound file
  // element can have. Changing it would make settings saved earlier unreadable.
  ASSERT_EQ(storage->OpenStorage(L"1C1DB6EE8D64B62A485D464E537B4DF", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                 0, &sub),
            S_OK);
  CComPtr<IStream> stream;
  ASSERT_EQ(sub->OpenStream(L"1C1DB6EE8D64B62A485D464E537B4DF", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream),
            S_OK);
  // The buffer is larger than the 18 bytes expected, so a stream with additional data shows up as
  // a wrong count.
  uint8_t raw[32] = {};
  ULONG read = 0;
  stream->Read(raw, sizeof raw, &read);
  const uint8_t expected[18] = {0x00, 0x01, 1, 0, 0, 0, 0xB8, 0x0B, 0, 0, 1, 0, 0, 0, 0xA0, 0x0F, 0, 0};
  ASSERT_EQ(read, 18u);
  EXPECT_EQ(memcmp(raw, expected, 18), 0);
  // Both were opened for exclusive use. They have to be closed before LoadSettings can open the
  // same elements through the storage.
  stream.Release();
  sub.Release();
  // Moves both sizes away from the saved ones, so the values read back below can only come from
  // the stream.
  module_->put_ProcLogBufSize(10);
  module_->put_RegLogBufSize(20);
  EXPECT_EQ(setting->LoadSettings(storage), S_OK);
  ULONG size = 0;
  module_->get_ProcLogBufSize(&size);
  EXPECT_EQ(size, 3000u);
  module_->get_RegLogBufSize(&size);
  EXPECT_EQ(size, 4000u);
}

// A recording stand-in for the engine's detection analyzer, its policies and options.
template <class I>
class Recorder : public I {
 public:
  // The journal belongs to the test and is shared by the whole family of fakes. It must outlive
  // every recorder that writes to it. iid is the one interface answered besides IUnknown and
  // IDispatch.
  Recorder(std::vector<std::wstring>* journal, REFIID iid) : journal_(journal), iid_(iid) {}
  // Release deletes through this base type, so the destructor must be virtual for the derived
  // members to be cleaned up.
  virtual ~Recorder() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because the object and its refs_ no longer exist after the
    // delete.
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // Takes no lock, although Detect calls it on the module's worker. Tests that capture therefore
  // read the journal after Stop.
  void Note(const std::wstring& line) { journal_->push_back(line); }
  std::vector<std::wstring>* journal_;

 private:
  const IID iid_;
  // The creator holds the first reference, so a fake returned from a Create method goes to the
  // caller without a further AddRef.
  ULONG refs_ = 1;
};

// Lines in the journal are indented by depth: two spaces for an option, one for a policy and none
// for the analyzer. The order and nesting of the calls can thus be compared as plain text.
class FakeOption : public Recorder<IPolicyOption> {
 public:
  FakeOption(std::vector<std::wstring>* journal, long type) : Recorder(journal, IID_IPolicyOption), type_(type) {}
  STDMETHODIMP get_OptionType(LONG* p) override { *p = type_; return S_OK; }
  STDMETHODIMP get_Operator(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP put_Operator(LONG v) override { Note(L"  operator " + std::to_wstring(v)); return S_OK; }
  STDMETHODIMP get_Value(BSTR* p) override { *p = nullptr; return S_OK; }
  STDMETHODIMP put_Value(BSTR v) override { Note(L"  value " + std::wstring(v ? v : L"")); return S_OK; }

 private:
  long type_;
};

class FakePolicy : public Recorder<IPolicyObject> {
 public:
  FakePolicy(std::vector<std::wstring>* journal, long id) : Recorder(journal, IID_IPolicyObject), id_(id) {}
  STDMETHODIMP get_ID(LONG* p) override { *p = id_; return S_OK; }
  STDMETHODIMP get_PatternSettings(BSTR* p) override { *p = nullptr; return S_OK; }
  STDMETHODIMP put_PatternSettings(BSTR v) override { Note(L" pattern " + std::wstring(v ? v : L"")); return S_OK; }
  STDMETHODIMP get_Description(BSTR* p) override { *p = nullptr; return S_OK; }
  STDMETHODIMP put_Description(BSTR v) override { Note(L" description " + std::wstring(v ? v : L"")); return S_OK; }
  STDMETHODIMP get_CaseSensitivity(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP put_CaseSensitivity(LONG v) override { Note(L" case " + std::to_wstring(v)); return S_OK; }
  STDMETHODIMP get_Severity(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP put_Severity(LONG v) override { Note(L" severity " + std::to_wstring(v)); return S_OK; }
  STDMETHODIMP CreateOption(LONG type, IPolicyOption** pp) override {
    Note(L" option " + std::to_wstring(type));
    *pp = new FakeOption(journal_, type);
    return S_OK;
  }
  STDMETHODIMP get_Relation(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP put_Relation(LONG v) override { Note(L" relation " + std::to_wstring(v)); return S_OK; }

 private:
  long id_;
};

class FakeAnalyzer : public Recorder<IQznSimpleDetectionAnalyzer> {
 public:
  explicit FakeAnalyzer(std::vector<std::wstring>* journal) : Recorder(journal, IID_IQznSimpleDetectionAnalyzer) {}
  // Hands out 5 as the sample number. The tests look for that 5 in the later policy and detect
  // lines, which shows that the module passes on the number it was given.
  STDMETHODIMP RegisterSample(LONG n, BSTR name, IDispatch* sink, LONG* sample) override {
    Note(L"sample " + std::to_wstring(n) + L" " + std::wstring(name ? name : L"") + (sink ? L" with sink" : L""));
    *sample = 5;
    return S_OK;
  }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP CreatePolicy(LONG sample, LONG id, IPolicyObject** pp) override {
    Note(L"policy " + std::to_wstring(id) + L" of " + std::to_wstring(sample));
    *pp = new FakePolicy(journal_, id);
    return S_OK;
  }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  // Notes the sample number and the record's path. Records without a path, like those of
  // processes, leave a line that ends in a blank.
  STDMETHODIMP Detect(LONG sample, IQznMiscEventRecordObject* record) override {
    BSTR path = nullptr;
    record->get_Path(&path);
    Note(L"detect " + std::to_wstring(sample) + L" " + Text(path));
    return S_OK;
  }
};

TEST_F(ProcModule, SampleAndPoliciesAreRegisteredInOrder) {
  std::vector<std::wstring> journal;
  FakeAnalyzer* analyzer = new FakeAnalyzer(&journal);
  CComPtr<IQznSimpleDetectionAnalyzerSink> detect;
  module_->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&detect));
  EXPECT_EQ(detect->OnRegisteSample(), S_OK) << "no analyzer yet: nothing to register";
  EXPECT_TRUE(journal.empty());
  ASSERT_EQ(detect->Sink(analyzer), S_OK);
  ASSERT_EQ(detect->OnRegisteSample(), S_OK);

  const std::wstring autostart = L"Set a program to start automatically when windows starts";
  // The expected policies in the order they must be created. An id may occur more than once, with
  // a separate policy for each pattern. The patterns themselves contain doubled backslashes, hence
  // four in the source. Each number in operations stands for one option whose value is that
  // operation.
  const struct {
    long id;
    std::wstring pattern, description;
    long severity;
    std::vector<long> operations;
  } policies[] = {
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\run", autostart, 8, {7, 11}},
      {9, L"software\\\\microsoft\\\\windowsnt\\\\currentversion\\\\windows\\\\load", autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windowsnt\\\\currentversion\\\\winlogon\\\\userinit", autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\policies\\\\explorer\\\\run", autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runservicesonce", autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runonce", autostart, 8, {}},
      {9, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runonceex", autostart, 8, {}},
      {10, L"Documents and Settings\\\\*\\\\Start Menu\\\\Programs\\\\Startup", autostart, 8, {}},
      {12, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\shelliconoverlayidentifiers",
       L"Creating a plug-in to start automatically", 4, {7}},
      {13, L"system\\\\controlset*\\\\services", L"Register a windows service", 4, {7}},
      {14, L"\\\\exefile\\\\shell\\\\open\\\\command", L"File association is changed", 4, {}},
      {15, L"software\\\\microsoft\\\\windows\\\\currentversion\\\\policies\\\\system\\\\disableregistrytoo",
       L"Modified the settings to access registry", 8, {}},
      {16, L"software\\\\microsoft\\\\internet explorer\\\\main\\\\start page", L"The browser's homepage has been changed", 4,
       {11}},
      {17, L"\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\fileexts\\\\*\\\\application",
       L"Changed default program", 4, {11}},
      {17, L"\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\fileexts\\\\*\\\\progid",
       L"Changed default program", 4, {}},
  };
  // Builds the journal the module must produce. The first policy has operations 7 and 11 and so
  // gives two groups of option, operator and value, followed by the only relation line. A policy
  // without operations ends after its severity.
  std::vector<std::wstring> expected = {L"sample -1 Process & Registry Sample with sink"};
  bool first = true;
  for (const auto& p : policies) {
    expected.push_back(L"policy " + std::to_wstring(p.id) + L" of 5");
    expected.push_back(L" pattern " + p.pattern);
    expected.push_back(L" description " + p.description);
    expected.push_back(L" case 0");
    expected.push_back(L" severity " + std::to_wstring(p.severity));
    for (long op : p.operations) {
      expected.push_back(L" option 500");
      expected.push_back(L"  operator 1");
      expected.push_back(L"  value " + std::to_wstring(op));
    }
    if (first) expected.push_back(L" relation 1");
    first = false;
  }
  EXPECT_EQ(journal, expected);

  // Threads are announced but never checked; process, image and registry records are.
  journal.clear();
  ASSERT_EQ(control_->Run(), S_OK);
  // The thread record gives event 4 but no detect line. The ended process gives event 3 and a
  // detect line with an empty path. Waiting after each queue keeps the order of the events
  // certain.
  Feed(PROCMON_QUEUE_PROCESS, {ProcessRecord(1, 2, 801, 800, true), ProcessRecord(2, 1, 800, 4, false)});
  ASSERT_TRUE(sink_.WaitFor(2));
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(3, 800, L"\\a.dll")});
  ASSERT_TRUE(sink_.WaitFor(3));
  Feed(PROCMON_QUEUE_REGISTRY, {RegistryRecord(4, 13, 800, L"\\registry\\machine\\software")});
  ASSERT_TRUE(sink_.WaitFor(4));
  // Detection may follow the announcement, so having all four events does not yet mean that the
  // last check is done.
  Sleep(50);
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(journal,
            (std::vector<std::wstring>{L"detect 5 ", L"detect 5 \\a.dll", L"detect 5 HKEY_LOCAL_MACHINE\\software"}));
  EXPECT_EQ(sink_.Get(), (Events{{4, 800}, {3, 800}, {6, 800}, {8, 800}}));
  // The capture has been stopped before this point. Released earlier, the analyzer would be
  // deleted while the worker could still call it.
  analyzer->Release();  // the module keeps it without a reference
}

class FakeLog : public Recorder<IQznLogObject> {
 public:
  FakeLog(std::vector<std::wstring>* journal, const std::wstring& name)
      : Recorder(journal, IID_IQznLogObject), name_(name) {}
  STDMETHODIMP get_ID(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP get_Name(BSTR* p) override { *p = nullptr; return S_OK; }
  STDMETHODIMP put_Enable(LONG v) override { Note(name_ + L" enable " + std::to_wstring(v)); return S_OK; }
  STDMETHODIMP get_Enable(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP get_LogType(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP put_BufferSize(LONG v) override { Note(name_ + L" buffer " + std::to_wstring(v)); return S_OK; }
  STDMETHODIMP get_BufferSize(LONG* p) override { *p = 0; return S_OK; }
  STDMETHODIMP get_FieldsCount(LONG* p) override { *p = 0; return S_OK; }
  // The two names belong to the caller. They are copied before being passed to Text, which frees
  // what it gets.
  STDMETHODIMP SetField(LONG index, BSTR name, BSTR display, LONG type, LONG width, LONG flag, LONG align,
                        LONG special) override {
    Note(name_ + L" field " + std::to_wstring(index) + L" " + Text(SysAllocString(name)) + L" " +
         Text(SysAllocString(display)) + L" " + std::to_wstring(type) + L" " + std::to_wstring(width) + L" " +
         std::to_wstring(flag) + L" " + std::to_wstring(align) + L" " + std::to_wstring(special));
    return S_OK;
  }
  STDMETHODIMP put_FieldsCount(LONG v) override { Note(name_ + L" fields " + std::to_wstring(v)); return S_OK; }
  // Called on the module's worker while the test may be asking for Records. The bytes are copied,
  // so nothing here depends on the module's buffer after the call.
  STDMETHODIMP AppendLog(const BYTE* data, LONG length) override {
    EnterCriticalSection(&lock_);
    records_.emplace_back(data, data + length);
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  STDMETHODIMP put_LogInfo(IDispatch* info) override { Note(name_ + (info ? L" info" : L" no info")); return S_OK; }
  // Must run before the log is handed to the module, because AppendLog, Records and the destructor
  // all use the lock. It returns the object so that the call can follow directly on new.
  FakeLog* Init() {
    InitializeCriticalSection(&lock_);
    return this;
  }
  ~FakeLog() override { DeleteCriticalSection(&lock_); }
  std::vector<Bytes> Records() {
    EnterCriticalSection(&lock_);
    auto copy = records_;
    LeaveCriticalSection(&lock_);
    return copy;
  }

 private:
  std::wstring name_;
  CRITICAL_SECTION lock_;
  std::vector<Bytes> records_;
};

// Creates a fake log for each request and keeps a reference of its own in logs. A test can thus
// read the records directly, and the logs live until both the module and this object have let go.
class FakeLogModule : public Recorder<IQznLogModule> {
 public:
  explicit FakeLogModule(std::vector<std::wstring>* journal) : Recorder(journal, IID_IQznLogModule) {}
  ~FakeLogModule() override {
    for (FakeLog* log : logs) log->Release();
  }
  STDMETHODIMP CreateLogObject(BSTR name, LONG bytes, LONG type, LONG p4, LONG p5, IQznLogObject** pp) override {
    std::wstring n = name ? name : L"";
    Note(L"create " + n + L" " + std::to_wstring(bytes) + L" " + std::to_wstring(type) + L" " + std::to_wstring(p4) +
         L" " + std::to_wstring(p5));
    // The type decides how the log names itself in the journal: 9 is the process log, anything
    // else the registry log.
    FakeLog* log = (new FakeLog(journal_, type == 9 ? L"process" : L"registry"))->Init();
    // The reference from new goes to the caller. This second one is for the logs list and is given
    // back in the destructor.
    log->AddRef();
    logs.push_back(log);
    *pp = log;
    return S_OK;
  }
  STDMETHODIMP GetLogObjects(IQznCollection** pp) override { *pp = nullptr; return E_NOTIMPL; }
  STDMETHODIMP GetLogObjectByID(LONG, IQznLogObject** pp) override { *pp = nullptr; return E_NOTIMPL; }
  STDMETHODIMP GetLogObjectByType(LONG, IQznLogObject** pp) override { *pp = nullptr; return E_NOTIMPL; }
  std::vector<FakeLog*> logs;
};

// Payload bytes written out by hand: offsets, then the values.
struct Payload {
  std::vector<Bytes> values;
  // Copies the low bytes of v, which works because the platform is little-endian. size must not
  // exceed 8.
  void Number(uint64_t v, size_t size) {
    Bytes b(size);
    memcpy(b.data(), &v, size);
    values.push_back(b);
  }
  // The terminator is part of the value, so an empty text still takes one byte.
  void Text(const char* text) { values.emplace_back(text, text + strlen(text) + 1); }
  // A table of 16-bit offsets comes first, counted from the start of the payload, and the values
  // follow without padding. An 8-byte number and the text Type give a table of 4 bytes, offsets 4
  // and 12, and 17 bytes in all. Each offset is taken before its value is appended, and out.data()
  // is fetched anew every time because the insert may move the buffer.
  Bytes Build() const {
    Bytes out(2 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      uint16_t offset = uint16_t(out.size());
      memcpy(out.data() + 2 * i, &offset, 2);
      out.insert(out.end(), values[i].begin(), values[i].end());
    }
    return out;
  }
};

TEST_F(ProcModule, LogsAreDeclaredAndGetTheSerialisedRecords) {
  std::vector<std::wstring> journal;
  FakeLogModule* logModule = new FakeLogModule(&journal);
  CComPtr<IQznLogInfo> info;
  module_->QueryInterface(IID_IQznLogInfo, reinterpret_cast<void**>(&info));
  ASSERT_EQ(info->SinkLogModule(logModule), S_OK);
  // The default size of 2048 KB reaches the log module in bytes: 2048 times 1024 is 2097152.
  std::vector<std::wstring> expected = {L"create Process && Thread Activity 2097152 9 1 256", L"process info",
                                        L"process fields 9"};
  // The seven fields both logs begin with. The third text holds type, width, flag and alignment as
  // SetField notes them, and the last argument is 0 throughout. Severity follows as field 7 in
  // both logs, and the process log has one field more, which makes 9 against 8.
  const wchar_t* common[7][3] = {{L"sequence", L"No.", L"20 50 3 2"},   {L"time", L"Time", L"8 100 3 0"},
                                 {L"pid", L"PID", L"19 80 3 2"},        {L"operation", L"Operation", L"19 100 3 0"},
                                 {L"path", L"Path", L"8 300 3 0"},      {L"result", L"Result", L"19 120 3 0"},
                                 {L"summary", L"Summary", L"8 300 3 0"}};
  for (const wchar_t* log : {L"process", L"registry"}) {
    if (std::wstring(log) == L"registry") {
      expected.insert(expected.end(), {L"create Registry Activity 2097152 10 1 256", L"registry info",
                                       L"registry fields 8"});
    }
    for (int i = 0; i < 7; ++i) {
      expected.push_back(std::wstring(log) + L" field " + std::to_wstring(i) + L" " + common[i][0] + L" " +
                         common[i][1] + L" " + common[i][2] + L" 0");
    }
    expected.push_back(std::wstring(log) + L" field 7 severity severity 19 0 0 2 0");
    if (std::wstring(log) == L"process") expected.push_back(L"process field 8 ThredPraentID ThredPraentID 19 0 0 2 0");
  }
  expected.insert(expected.end(), {L"process buffer 2097152", L"process enable 1", L"registry buffer 2097152",
                                   L"registry enable 1"});
  EXPECT_EQ(journal, expected);

  // A size put touches its own log only, and only when it changes.
  journal.clear();
  // The size is already 2048, so this call leaves no line. The next two are passed on in bytes:
  // 100 becomes 102400 and 10 becomes 10240.
  module_->put_ProcLogBufSize(2048);
  module_->put_RegLogBufSize(100);
  module_->put_ProcLogBufSize(10);
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"registry buffer 102400", L"process buffer 10240"}));

  ASSERT_EQ(control_->Run(), S_OK);
  // The sequence number needs more than 32 bits, so a log that kept just the lower half would show
  // 2 and fail the comparison.
  Feed(PROCMON_QUEUE_PROCESS, {ProcessRecord(0x100000002ull, 1, 2048, 1024, true)});
  ASSERT_TRUE(sink_.WaitFor(1));
  Feed(PROCMON_QUEUE_REGISTRY, {RegistryRecord(7, 1, 4, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Tarvik", L"Type")});
  ASSERT_TRUE(sink_.WaitFor(2));
  Sleep(50);
  EXPECT_EQ(control_->Stop(), S_OK);

  // The values stand in the order of the declared fields: sequence, time, process id, operation,
  // path, result, summary, severity and, for the process log alone, the parent. The registry
  // record below shows the key's root replaced and the rest in lower case, with the value name as
  // summary.
  Payload process;
  process.Number(0x100000002ull, 8);
  process.Text("09:05:03.007");
  process.Number(2048, 4);
  process.Number(1, 4);
  process.Text("");
  process.Number(0, 4);
  process.Text("");
  process.Number(2, 4);
  process.Number(1024, 4);
  Payload registry;
  registry.Number(7, 8);
  registry.Text("09:05:03.007");
  registry.Number(4, 4);
  registry.Number(11, 4);
  registry.Text("HKEY_LOCAL_MACHINE\\software\\tarvik");
  registry.Number(0, 4);
  registry.Text("Type");
  registry.Number(2, 4);
  ASSERT_EQ(logModule->logs.size(), 2u);
  EXPECT_EQ(logModule->logs[0]->Records(), std::vector<Bytes>{process.Build()});
  EXPECT_EQ(logModule->logs[1]->Records(), std::vector<Bytes>{registry.Build()});

  CComPtr<IDispatch> log;
  EXPECT_EQ(module_->GetProcessLogObjects(&log), S_OK);
  EXPECT_EQ(static_cast<IDispatch*>(log), static_cast<IDispatch*>(logModule->logs[0]));
  log.Release();
  EXPECT_EQ(module_->GetRegistryLogObjects(nullptr), E_POINTER);
  // The module holds its logs, not the log module: released with the module below.
  logModule->Release();
}

// The current user's hive is taken from the machine's profile list when the capture starts.
TEST_F(ProcModule, CurrentUserKeysFollowTheProfileList) {
  const std::wstring sid = L"S-1-5-21-1111111111-2222222222-3333333333-1001";
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
  HKEY profile;
  // Creating a key under the machine hive needs administrative rights. Without them the test ends
  // here, before it has changed anything.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &profile, nullptr),
            ERROR_SUCCESS);
  DWORD refs = 1;
  RegSetValueExW(profile, L"RefCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&refs), sizeof refs);
  RegCloseKey(profile);

  std::vector<std::wstring> journal;
  FakeAnalyzer* analyzer = new FakeAnalyzer(&journal);
  CComPtr<IQznSimpleDetectionAnalyzerSink> detect;
  module_->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&detect));
  detect->Sink(analyzer);
  detect->OnRegisteSample();
  journal.clear();
  // The result is kept and asserted after the key is deleted. An assertion right here could leave
  // the invented profile behind in the machine's registry.
  HRESULT run = control_->Run();
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  ASSERT_EQ(run, S_OK);
  const std::wstring user = L"\\REGISTRY\\USER\\" + sid;
  // The second key begins with the same text but names another hive, the user's classes. It has to
  // stay under HKEY_USERS, so the module must match the user's id as a whole path component and
  // not as a mere prefix.
  Feed(PROCMON_QUEUE_REGISTRY, {RegistryRecord(1, 1, 900, user + L"\\Software\\Tarvik", L"v"),
                                RegistryRecord(2, 1, 900, user + L"_Classes\\.txt", L"v")});
  ASSERT_TRUE(sink_.WaitFor(2));
  Sleep(50);
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"detect 5 HKEY_CURRENT_USER\\software\\tarvik",
                                                L"detect 5 HKEY_USERS\\s-1-5-21-1111111111-2222222222-3333333333-1001_classes\\.txt"}));
  analyzer->Release();
}

// ---- Hosted by the stand-in engine ----

template <class I>
CComPtr<I> As(IUnknown* p, REFIID iid) {
  // A null object or an interface it does not support gives an empty pointer, so one check on the
  // result covers both cases.
  CComPtr<I> q;
  if (p) p->QueryInterface(iid, reinterpret_cast<void**>(&q));
  return q;
}

// Returns the item at a position counted from 1, or an empty pointer if the call fails or the item
// is no object. The result takes its own reference before VariantClear drops the variant's.
CComPtr<IDispatch> Item(IQznCollection* collection, long index) {
  VARIANT at, item;
  VariantInit(&at);
  VariantInit(&item);
  at.vt = VT_I4;
  at.lVal = index;
  CComPtr<IDispatch> out;
  if (SUCCEEDED(collection->get_Item(at, &item)) && item.vt == VT_DISPATCH) out = item.pdispVal;
  VariantClear(&item);
  return out;
}

// All rows of a log as text, one line of tab-separated fields per record.
struct LogView {
  CComPtr<IQznRecordSet> set;
  long fields = 0;
  // If the log offers no schema, set stays empty and Count gives 0, so a failure shows up as
  // absent rows. nFields must be the number of fields the log was declared with.
  explicit LogView(IDispatch* log, long nFields) : fields(nFields) {
    CComPtr<IQznPropertySchema> schema = As<IQznPropertySchema>(log, IID_IQznPropertySchema);
    if (schema) schema->CreateRecordSet(nullptr, -1, 1, 1, &set);
  }
  long Count() {
    LONG rows = 0;
    if (set) set->GetCount(&rows);
    return rows;
  }
  std::vector<std::wstring> Rows() {
    std::vector<std::wstring> rows;
    // Asks for the count again on each pass, so rows appended in the meantime are included.
    for (long r = 0; r < Count(); ++r) {
      std::wstring line;
      for (long f = 0; f < fields; ++f) {
        BSTR text = nullptr;
        set->GetFieldText(r, f, &text);
        line += (f ? L"\t" : L"") + Text(text);
      }
      rows.push_back(line);
    }
    return rows;
  }
};

// What the worker had done with a record when it announced it.
struct Snapshot {
  long operation;
  LONGLONG counted;  // the operation's counter
  long processRows, registryRows, detections;  // rows in the logs
};

// Global because the sink's probe is a plain function pointer that carries no context. The views
// belong to the running test, so the probe must be taken off the sink before they go out of scope.
// The worker fills seen, and the test reads it after the events have arrived.
struct Probe {
  std::map<long, CComPtr<IQznStatCounter>> counters;  // by operation
  LogView* process = nullptr;
  LogView* registry = nullptr;
  LogView* detections = nullptr;
  std::vector<Snapshot> seen;
} g_probe;

// Runs on the module's worker from within the sink, so it sees exactly the work finished before
// the announcement. Operations without a counter keep the -1, which sets them apart from a counter
// that stands at 0.
void TakeSnapshot(long operation) {
  Snapshot s = {operation, -1, g_probe.process->Count(), g_probe.registry->Count(), g_probe.detections->Count()};
  auto it = g_probe.counters.find(operation);
  if (it != g_probe.counters.end()) it->second->GetStatCounter(0, &s.counted);
  g_probe.seen.push_back(s);
}

// Runs the module inside an engine. One process, one thread, one image and three registry records
// are fed, and the probe fixes the order in which the module counts, announces, logs and checks
// them. The finished rows, the counters and the effect of clearing are compared afterwards.
TEST_F(ProcModule, EndToEndThroughTheEngine) {
  CComPtr<IQznGraphManager> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  graph->SetApplicationType(2);
  graph->Initialize();
  ASSERT_EQ(graph->AddModule(As<IQznBaseModule>(module_, IID_IQznBaseModule)), S_OK);
  graph->CompleteSetup();

  CComPtr<IDispatch> processLog, registryLog;
  ASSERT_EQ(module_->GetProcessLogObjects(&processLog), S_OK);
  ASSERT_EQ(module_->GetRegistryLogObjects(&registryLog), S_OK);
  LogView process(processLog, 9), registry(registryLog, 8);
  CComPtr<IDispatch> logModulePart, statPart;
  graph->FindModule(CComBSTR(L"{942DE41E-5497-4023-8E96-A125507BE9FE}"), &logModulePart);
  graph->FindModule(CComBSTR(L"{5EF2F19F-F1C2-440B-A766-1DDB5BF89F74}"), &statPart);
  CComPtr<IQznLogObject> detectionLog;
  CComPtr<IQznLogModule> logModule = As<IQznLogModule>(logModulePart, IID_IQznLogModule);
  ASSERT_TRUE(logModule);
  ASSERT_EQ(logModule->GetLogObjectByType(Kordo_LT_DETECTION, &detectionLog), S_OK);
  LogView detections(detectionLog, 8);

  // The module's counters, found by their ids, in the order it created them.
  CComPtr<IQznStatObject> stats = As<IQznStatObject>(statPart, IID_IQznStatObject);
  ASSERT_TRUE(stats);
  CComPtr<IQznStatistics> tarvik;
  ASSERT_EQ(stats->FindStatistics(CComBSTR(L"tarvik"), &tarvik), S_OK);
  CComPtr<IQznCollection> groups;
  tarvik->EnumerateCounters(&groups);
  long groupCount = 0;
  groups->get_Count(&groupCount);
  std::vector<std::wstring> ids;
  // The operations in the order their counters are created, the process group first and then the
  // registry group. Operation 0 has no counter, and so it does not appear here.
  const long kOperations[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (long g = 1; g <= groupCount; ++g) {
    CComPtr<IQznStatCounter> group = As<IQznStatCounter>(Item(groups, g), IID_IQznStatCounter);
    BSTR id = nullptr;
    group->get_ID(&id);
    ids.push_back(Text(id));
    CComPtr<IQznCollection> children;
    group->EnumerateCounters(&children);
    long n = 0;
    children->get_Count(&n);
    for (long c = 1; c <= n; ++c) {
      CComPtr<IQznStatCounter> counter = As<IQznStatCounter>(Item(children, c), IID_IQznStatCounter);
      counter->get_ID(&id);
      ids.push_back(Text(id));
      // ids holds the group ids too, so the g groups seen so far and the counter just added are
      // subtracted. The first counter of group 1 gives 2 - 1 - 1 = 0, which is operation 1. The
      // first of group 2 gives 8 - 2 - 1 = 5, which is operation 7. The limit keeps an unexpected
      // extra counter from reading past the table.
      if (ids.size() - g - 1 < 15) g_probe.counters[kOperations[ids.size() - g - 1]] = counter;
    }
  }
  EXPECT_EQ(ids, (std::vector<std::wstring>{
                     L"tarvik.process", L"tarvik.process.processcreated", L"tarvik.process.processexit",
                     L"tarvik.process.threadcreated", L"tarvik.process.threadexit", L"tarvik.process.loadimage",
                     L"tarvik.registry", L"tarvik.registry.keycreated", L"tarvik.registry.keyopened",
                     L"tarvik.registry.keydeleted", L"tarvik.registry.keyvaldeleted", L"tarvik.registry.keyvalsetted",
                     L"tarvik.registry.keysenumerate", L"tarvik.registry.keysvalenumerate",
                     L"tarvik.registry.keysqueried", L"tarvik.registry.keysvalqueried",
                     L"tarvik.registry.keyhandleclosed"}));

  // All of this must be in place before the graph runs, because the worker reads it with the first
  // event.
  g_probe.process = &process;
  g_probe.registry = &registry;
  g_probe.detections = &detections;
  g_probe.seen.clear();
  sink_.probe_ = &TakeSnapshot;
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_EQ(State(), 2);

  const std::wstring run = L"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  // One queue at a time, so that the order of the announcements is the order fed.
  Feed(PROCMON_QUEUE_PROCESS, {ProcessRecord(10, 1, 700, 4, true), ProcessRecord(11, 2, 701, 700, true)});
  ASSERT_TRUE(sink_.WaitFor(2));
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(12, 700, L"\\Device\\HarddiskVolume1\\a.dll")});
  ASSERT_TRUE(sink_.WaitFor(3));
  Feed(PROCMON_QUEUE_REGISTRY, {RegistryRecord(13, 1, 700, run, L"Tool"), RegistryRecord(14, 1, 700, L"\\REGISTRY"),
                                RegistryRecord(15, 3, 700, L"\\registry\\machine\\system")});
  ASSERT_TRUE(sink_.WaitFor(5));
  // The last record is logged and checked after its announcement. The pause lets that finish
  // before the probe is removed and the rows are compared.
  Sleep(100);
  sink_.probe_ = nullptr;
  EXPECT_EQ(sink_.Get(), (Events{{1, 700}, {4, 700}, {6, 700}, {11, 700}, {0, 700}}))
      << "the bare registry root is dropped";

  // Process: counted before the announcement, appended after it; image: counted after it;
  // registry: counted before and checked after it.
  ASSERT_EQ(g_probe.seen.size(), 5u);
  // One row for each announcement. The image finds its counter at 0 and two process rows in place.
  // The value set after it finds a third row, which is the image's, and its own counter already at
  // 1. The last one is operation 0, which has no counter and so gives -1, and it finds the first
  // registry row written.
  const struct {
    LONGLONG counted;
    long processRows, registryRows;
  } expected[] = {{1, 0, 0}, {1, 1, 0}, {0, 2, 0}, {1, 3, 0}, {-1, 3, 1}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_probe.seen[i].counted, expected[i].counted) << i;
    EXPECT_EQ(g_probe.seen[i].processRows, expected[i].processRows) << i;
    EXPECT_EQ(g_probe.seen[i].registryRows, expected[i].registryRows) << i;
  }
  EXPECT_EQ(g_probe.seen[3].detections, 0) << "detection comes after the announcement";
  EXPECT_EQ(detections.Count(), 1) << "the run key was set";
  // The counter read 0 while the image was being announced, so the 1 found now proves that it was
  // counted afterwards.
  LONGLONG image = -1;
  g_probe.counters[6]->GetStatCounter(0, &image);
  EXPECT_EQ(image, 1);

  // The last column depends on the kind of record: the parent for a new process, the thread's own
  // id for a thread and 0 for an image.
  EXPECT_EQ(process.Rows(),
            (std::vector<std::wstring>{
                L"10\t09:05:03.007\t700\t1\t\t0\t\t2\t4",
                L"11\t09:05:03.007\t700\t4\t\t0\tThread ID:  701\t1\t701",
                L"12\t09:05:03.007\t700\t6\t\\Device\\HarddiskVolume1\\a.dll\t0\tImage Base: 0x40000000, Image Size: 0x2000\t1\t0",
            }));
  EXPECT_EQ(registry.Rows(),
            (std::vector<std::wstring>{
                L"13\t09:05:03.007\t700\t11\tHKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\run\t0\tTool\t2",
                L"15\t09:05:03.007\t700\t0\tHKEY_LOCAL_MACHINE\\system\t0\t\t1",
            }));

  ASSERT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(State(), 1);
  ASSERT_EQ(graph->ClearData(), S_OK);
  for (auto& c : g_probe.counters) {
    LONGLONG value = -1;
    c.second->GetStatCounter(0, &value);
    EXPECT_EQ(value, 0) << "cleared: operation " << c.first;
  }
  // g_probe is static and would keep these references until the process ends, long after the
  // engine is shut down and COM is uninitialised.
  for (auto& c : g_probe.counters) c.second.Release();
  g_probe.counters.clear();
  graph->Shutdown();
}

// Reads a text value below HKEY_CLASSES_ROOT, or the key's default value when value is null.
// Anything that cannot be read gives the marker text: an absent key, another value type, or a text
// that does not fit into 512 characters with its terminator. The size is passed in bytes, as the
// function expects.
std::wstring RootText(const std::wstring& key, const wchar_t* value) {
  wchar_t text[512] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return L"<none>";
  }
  return text;
}

// Reads the machine's registration and changes nothing, so the module and its type library must
// have been registered before the test runs.
TEST(ProcModuleRegistration, ClassIsFoundByItsNamesAndCreated) {
  ComScope com;
  const std::wstring clsid = L"{F1C1DB6E-E8D6-4B62-A485-D464E537B4DF}";
  const std::wstring library = L"{BFE8FAC3-D723-42FB-9FF5-6176E3698999}";
  const struct {
    std::wstring key;
    const wchar_t* value;
    std::wstring text;
  } cases[] = {
      {L"Kordo.ProcessRegMonitorObject.1\\CLSID", nullptr, clsid},
      {L"Kordo.ProcessRegMonitorObject\\CLSID", nullptr, clsid},
      {L"Kordo.ProcessRegMonitorObject\\CurVer", nullptr, L"Kordo.ProcessRegMonitorObject.1"},
      {L"CLSID\\" + clsid, nullptr, L"CProcessRegMonitorObject Object"},
      {L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {L"CLSID\\" + clsid, L"AppID", library},
      // The application id itself is shared with the file-system module, whose registration
      // names it too.
      {L"AppID\\ProcRegWatch.DLL", L"AppID", library},
  };
  for (const auto& c : cases) EXPECT_EQ(RootText(c.key, c.value), c.text) << c.key;
  CLSID found = {};
  // Resolves the name without a version number, the form that is meant to stay valid from one
  // version to the next.
  ASSERT_EQ(CLSIDFromProgID(L"Kordo.ProcessRegMonitorObject", &found), S_OK);
  EXPECT_TRUE(IsEqualCLSID(found, CLSID_ProcessRegMonitorObject));
  ITypeLib* typeLib = nullptr;
  EXPECT_EQ(LoadRegTypeLib(LIBID_QznModuleLib, 1, 0, 0, &typeLib), S_OK);
  if (typeLib) typeLib->Release();
  {
    // The inner block releases the module before the service is looked up, since the service
    // exists for as long as the module does.
    CComPtr<IQznBaseModule> module;
    ASSERT_EQ(CoCreateInstance(CLSID_ProcessRegMonitorObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQznBaseModule,
                               reinterpret_cast<void**>(&module)),
              S_OK);
    BSTR text = nullptr;
    module->get_Name(&text);
    EXPECT_EQ(Text(text), L"Process & Registry Monitor Module");
    module->get_CLSID(&text);
    EXPECT_EQ(Text(text), clsid);
  }
  EXPECT_FALSE(ServiceExists(PROCMON_SERVICE_NAME));
}

TEST(ProcModuleWithoutDriver, ExistsButCapturesNothing) {
  ComScope com;
  {
    // The driver refuses to load: the module is still created.
    standin::Service service(standin::ProcessService());
    ASSERT_TRUE(service.installed());
    service.SetRefusals(1);
    CComPtr<IQznProcessRegMonitorObject> module;
    ASSERT_EQ(CreateModule(&module), S_OK);
    ASSERT_TRUE(module);
    CComPtr<IQznModuleControl> control;
    module->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control));
    long state = 0;
    // Without a device the control fails and Run says so with S_FALSE, yet the state moves on to
    // running. Stop behaves as it does with a refused control and leaves the state at 2. Callers
    // that need to know whether anything is captured must look at the result and not at the state.
    EXPECT_EQ(control->Run(), S_FALSE);
    control->get_State(&state);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(module->AppendProcFilter(1, 0x3F), S_FALSE);
    EXPECT_EQ(module->EnableRegFilter(1), S_FALSE);
    EXPECT_EQ(module->ResetProcFilter(), S_FALSE);
    EXPECT_EQ(control->Stop(), S_FALSE);
    EXPECT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(control->Resume(), S_OK) << "no worker without a device";
    control->get_State(&state);
    EXPECT_EQ(state, 2);
    CComPtr<IDispatch> log;
    // No log module has been handed over in this test, so there is no log to return. The sizes
    // below can be read all the same and have their default.
    EXPECT_TRUE(FAILED(module->GetProcessLogObjects(&log)));
    ULONG size = 0;
    EXPECT_EQ(module->get_ProcLogBufSize(&size), S_OK);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(module->get_RegLogBufSize(nullptr), E_POINTER);
    // The refusal is lifted while the service object still exists, so that it does not carry over
    // into later tests.
    service.SetRefusals(0);
  }
  EXPECT_FALSE(ServiceExists(PROCMON_SERVICE_NAME));
}

}  // namespace
