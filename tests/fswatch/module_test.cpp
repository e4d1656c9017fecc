// The file-system module through its real path: the stand-in minifilter loaded by the service
// manager, the filter-manager library, the module DLL and the stand-in engine.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "driver_controller.h"
#include "file_record_builder.h"
#include "filemon_protocol.h"
#include "module_dll.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"

#include <drivers/fsfilter_record.h>

namespace {

const wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\" FILEMON_SERVICE_NAME;

// Declared before interface pointers, it is destroyed after them, so COM is still up when they are
// released.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

// A plain open with query rights decides; failing for another reason, such as denied access,
// counts as absent too. The handle is closed before the return, which only tests its value.
bool ServiceExists(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

DWORD ServiceState(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
  // Zeroed, so a missing service yields 0, which is no service state: SERVICE_STOPPED, the lowest,
  // is 1.
  SERVICE_STATUS status = {};
  if (service) QueryServiceStatus(service, &status);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return status.dwCurrentState;
}

std::wstring RegText(const std::wstring& key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return L"<none>";
  }
  return text;
}

// The value goes below the service's own key, so the service has to be installed first. ASSERT_EQ
// leaves just this function, not the calling test.
void SetRefuseLoads(DWORD count) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegSetValueExW(key, L"RefuseLoads", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
  RegCloseKey(key);
}

TEST(DriverController, PauseForWaitHint) {
  // A tenth of the hint, held between 1000 and 10000: 9999 gives 999 and is raised to 1000, 50000
  // gives 5000, 500000 gives 50000 and is cut to 10000.
  struct Case { DWORD hint, pause; } cases[] = {{0, 1000}, {9999, 1000}, {20000, 2000}, {50000, 5000},
                                               {100000, 10000}, {500000, 10000}, {0xFFFFFFFF, 10000}};
  for (const Case& c : cases) EXPECT_EQ(CNtDriverController::PauseForWaitHint(c.hint), c.pause) << c.hint;
}

TEST(DriverController, DependantPauseStaysWithinTheStopBudget) {
  // The pause is the hint, but at most what remains of 30000 ms: after 29800 a hint of 500 leaves
  // 200, and after 45000 the result is 0, where a plain unsigned subtraction would wrap to a huge
  // wait.
  struct Case { DWORD hint, elapsed, pause; } cases[] = {
      {0, 0, 0},          {500, 0, 500},        {500, 29800, 200},   {40000, 0, 30000},
      {0xFFFFFFFF, 1000, 29000}, {0xFFFFFFFF, 30000, 0}, {100, 45000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNtDriverController::DependantPause(c.hint, c.elapsed), c.pause) << c.hint << " " << c.elapsed;
  }
}

TEST(DriverController, MiniFilterInstallLoadAndRemove) {
  {
    // A controller without a service name, and calls with a null path or an empty altitude: each
    // reports failure.
    CNtDriverController missing;
    EXPECT_FALSE(missing.InstallMiniFilter(nullptr, FILEMON_ALTITUDE));
    EXPECT_FALSE(missing.InstallMiniFilter(FILEMON_IMAGE_PATH, L""));
    EXPECT_FALSE(missing.Start());
    EXPECT_FALSE(missing.Remove());
  }
  {
    CNtDriverController c;
    c.SetServiceName(FILEMON_SERVICE_NAME);
    c.SetDisplayName(FILEMON_DISPLAY_NAME);
    ASSERT_TRUE(c.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE));
    std::wstring instances = std::wstring(kServiceKey) + L"\\Instances";
    EXPECT_EQ(RegText(instances, L"DefaultInstance"), L"VyrFileMonDriver Instance");
    EXPECT_EQ(RegText(instances + L"\\VyrFileMonDriver Instance", L"Altitude"), L"370030");
    // The instance keys are volatile: no lasting key may be made below them.
    HKEY key, child;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, instances.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The registry refuses a lasting key below a volatile one, so this particular error proves the
    // kind of the parent.
    EXPECT_EQ(RegCreateKeyExW(key, L"lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(key);

    // A second controller finds the service in place and writes the instance values again.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, instances.c_str());
    CNtDriverController again;
    again.SetServiceName(FILEMON_SERVICE_NAME);
    ASSERT_TRUE(again.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE));
    EXPECT_EQ(RegText(instances, L"DefaultInstance"), L"VyrFileMonDriver Instance");

    // Two refusals cost two pauses; then the filter loads and an extra start counts as done.
    SetRefuseLoads(2);
    DWORD start = GetTickCount();
    EXPECT_TRUE(c.LoadFilter());
    DWORD took = GetTickCount() - start;
    // The 20 ms allow for the coarse steps of GetTickCount.
    EXPECT_GE(took, 2 * CNtDriverController::kFilterLoadPauseMs - 20);
    EXPECT_LT(took, 3 * CNtDriverController::kFilterLoadPauseMs + 10000);  // a bound for a busy machine
    EXPECT_EQ(ServiceState(FILEMON_SERVICE_NAME), DWORD(SERVICE_RUNNING));
    EXPECT_TRUE(c.Start());
    EXPECT_TRUE(c.WaitForState(SERVICE_RUNNING));
    EXPECT_TRUE(c.UnloadFilter());
    EXPECT_EQ(ServiceState(FILEMON_SERVICE_NAME), DWORD(SERVICE_STOPPED));

    // Refused on every attempt: six of them, five pauses, failure.
    SetRefuseLoads(6);
    start = GetTickCount();
    EXPECT_FALSE(c.LoadFilter());
    EXPECT_GE(GetTickCount() - start, 5 * CNtDriverController::kFilterLoadPauseMs - 20);
    SetRefuseLoads(0);
    EXPECT_TRUE(c.Start());
    EXPECT_FALSE(c.Stop());  // always false, but the service stops
    // As Stop's result says nothing, the state is what shows that the stop took place.
    EXPECT_TRUE(c.WaitForState(SERVICE_STOPPED));
    EXPECT_TRUE(ServiceExists(FILEMON_SERVICE_NAME));
  }
  // Destroying the controllers deleted the service.
  EXPECT_FALSE(ServiceExists(FILEMON_SERVICE_NAME));
}

TEST(DriverController, ServiceMarkedForDeletionIsOpened) {
  CNtDriverController first;
  first.SetServiceName(FILEMON_SERVICE_NAME);
  ASSERT_TRUE(first.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE));
  // Deleted while its handle is still open: marked for deletion.
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // An open handle keeps the deleted service in the database for the rest of the test; with the
  // last one closed it would vanish and the second install would simply create it anew.
  SC_HANDLE held = OpenServiceW(manager, FILEMON_SERVICE_NAME, SERVICE_ALL_ACCESS);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(DeleteService(held));
  CNtDriverController second;
  second.SetServiceName(FILEMON_SERVICE_NAME);
  // Kept in a variable and checked after the handles are closed, so the deletion can finish
  // whatever the outcome.
  bool installed = second.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE);
  CloseServiceHandle(held);
  CloseServiceHandle(manager);
  EXPECT_TRUE(installed);
}

// ---- The module ----

// Records OnNewEvent calls.
class EventSink : public IDispatch {
 public:
  // Answers without counting references; the sink lives on the stack or in the fixture, so it has
  // to be unadvised before it goes.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__IQznFileEvent)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Takes only a method call of event 1 with two arguments; anything else comes back as an
    // unknown member and leaves no entry.
    if (id != 1 || !(flags & DISPATCH_METHOD) || p->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    EnterCriticalSection(&lock_);
    // Arguments come reversed: the process id last.
    events_.push_back({p->rgvarg[1].lVal, p->rgvarg[0].lVal});
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  EventSink() { InitializeCriticalSection(&lock_); }
  ~EventSink() { DeleteCriticalSection(&lock_); }
  std::vector<std::pair<long, long>> Events() {
    EnterCriticalSection(&lock_);
    auto copy = events_;
    LeaveCriticalSection(&lock_);
    return copy;
  }
  // Polls every 10 ms until at least n events are there or ms has passed; more than n also counts,
  // so tests that need an exact number compare the list afterwards. The second look at the end
  // catches an event that came in during the last sleep.
  bool WaitFor(size_t n, DWORD ms = 5000) {
    DWORD start = GetTickCount();
    while (Events().size() < n && GetTickCount() - start < ms) Sleep(10);
    return Events().size() >= n;
  }

 private:
  CRITICAL_SECTION lock_;
  std::vector<std::pair<long, long>> events_;
};

HRESULT CreateModule(IQznFileMonitorObject** pp) {
  return CreateFromModuleDll(TARVIK_FSWATCH_DLL, CLSID_FileMonitorObject, IID_IQznFileMonitorObject,
                             reinterpret_cast<void**>(pp));
}

// For kIrpCreate, information tells two outcomes apart: 2 is FILE_CREATED and is reported as
// operation 17, while the default 1 is FILE_OPENED.
std::vector<uint8_t> Record(uint64_t sequence, uint8_t major, uint32_t pid, const std::wstring& path,
                            uint32_t information = 1) {
  FileRecordSpec s;
  s.nSequence = sequence;
  s.nMajor = major;
  s.nPID = pid;
  s.path = path;
  s.nInformation = information;
  std::vector<uint8_t> r;
  AppendFileRecord(&r, s);
  return r;
}

std::wstring DeviceOfC() {
  wchar_t device[1000];
  // Records name files by device, such as \Device\HarddiskVolume3\a.txt, and the module turns this
  // back into C:. The call fills in a list of strings; returning the buffer takes the first.
  QueryDosDeviceW(L"C:", device, 1000);
  return device;
}

}  // namespace

// Stands outside the unnamed namespace, because the fake-engine tests link to it from their own
// source file.
HRESULT CreateFileModuleForTest(IQznFileMonitorObject** pp) { return CreateModule(pp); }

namespace {

class FileModule : public testing::Test {
 protected:
  void SetUp() override {
    // First, since creating the module loads the filter that the feed then talks to.
    ASSERT_EQ(CreateModule(&module_), S_OK);
    feed_ = std::make_unique<standin::Feed>(FSFILTER_FEED_DEVICE);
    ASSERT_TRUE(feed_->open());
    // Tests compare the complete command log, so it has to start empty.
    feed_->Reset();
    module_->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control_));
    CComPtr<IConnectionPointContainer> container;
    module_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQznFileEvent, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
  }
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    // Every pointer into the module has to go, as a single one left would keep it alive and its
    // service installed.
    point_.Release();
    control_.Release();
    module_.Release();
    feed_.reset();
    EXPECT_FALSE(ServiceExists(FILEMON_SERVICE_NAME)) << "release deletes the service";
  }
  std::vector<uint32_t> Commands() {
    std::vector<uint32_t> commands;
    for (const StandinLogEntry& e : feed_->Log()) commands.push_back(e.command);
    return commands;
  }
  void Feed(const std::vector<std::vector<uint8_t>>& records) {
    StandinFeedReply reply = {};
    ASSERT_TRUE(feed_->Send(standin::Frames(0, records), &reply));
    ASSERT_EQ(reply.queued, records.size());
  }
  long State() {
    long state = 0;
    control_->get_State(&state);
    return state;
  }

  // First member, so it is set up before and torn down after the pointers that follow.
  ComScope com_;
  CComPtr<IQznFileMonitorObject> module_;
  CComPtr<IQznModuleControl> control_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  EventSink sink_;
  std::unique_ptr<standin::Feed> feed_;
};

TEST_F(FileModule, StateTableAndResultCodes) {
  // 1 is stopped, 2 running, 3 paused.
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(control_->Stop(), S_FALSE);   // already stopped
  EXPECT_EQ(control_->Pause(), S_FALSE);  // only from running
  EXPECT_EQ(control_->Resume(), S_FALSE); // only from paused
  EXPECT_EQ(control_->Run(), S_OK);
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(control_->Run(), S_FALSE);  // no second worker
  EXPECT_EQ(control_->Pause(), S_OK);
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(control_->Resume(), S_OK);
  EXPECT_EQ(control_->Pause(), S_OK);
  // S_FALSE is Stop's answer whether or not it had something to stop, so State is the check that
  // counts.
  EXPECT_EQ(control_->Stop(), S_FALSE);  // sends the stop command even from a pause
  EXPECT_EQ(State(), 1);
  // The first Run and the last Stop are the two commands sent: calls that change nothing, Pause
  // and Resume leave no trace in the driver.
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{kFileCmdStart, kFileCmdStop}));

  // A failed start command leaves State 2 without a worker and returns the failure.
  feed_->FailCommand(kFileCmdStart, 1);
  HRESULT hr = control_->Run();
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(State(), 2);
  // State 2 would make another Run return S_FALSE, so Stop is the way back to 1.
  EXPECT_EQ(control_->Stop(), S_FALSE);
  EXPECT_EQ(State(), 1);
}

TEST_F(FileModule, FilterCommandsPassTheirArguments) {
  EXPECT_EQ(module_->AppendFilter(1234, 0xF85), S_OK);
  EXPECT_EQ(module_->RemvoeFilter(1234), S_OK);
  EXPECT_EQ(module_->ResetFilter(), S_OK);
  EXPECT_EQ(module_->EnableRWCtrl(1), S_OK);
  EXPECT_EQ(module_->EnableFilter(0), S_OK);
  std::vector<StandinLogEntry> log = feed_->Log();
  ASSERT_EQ(log.size(), 5u);
  // Command number, then two arguments; an argument the method lacks goes out as 0, as the second
  // one of RemvoeFilter does.
  const StandinLogEntry expected[5] = {{5, 1234, 0xF85}, {6, 1234, 0}, {7, 0, 0}, {3, 1, 0}, {4, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(log[i].command, expected[i].command);
    EXPECT_EQ(log[i].first, expected[i].first);
    EXPECT_EQ(log[i].second, expected[i].second);
  }
}

TEST_F(FileModule, RecordsArriveInOrderAndBadOnesEndOnlyTheirBatch) {
  ASSERT_EQ(control_->Run(), S_OK);
  std::wstring c = DeviceOfC();
  Feed({Record(1, kIrpCreate, 11, c + L"\\a.txt", 2), Record(2, kIrpRead, 12, c + L"\\b.txt"),
        Record(3, kIrpClose, 13, c + L"\\dir")});
  ASSERT_TRUE(sink_.WaitFor(3));
  // Pairs of operation and process id: a create that made its file is 17, a read 23, a close 21.
  EXPECT_EQ(sink_.Events(), (std::vector<std::pair<long, long>>{{17, 11}, {23, 12}, {21, 13}}));

  // A record whose length runs past its batch, then a rename with impossible lengths: the
  // first ends its batch, the second is decoded safely, and later records still arrive.
  std::vector<uint8_t> runaway = Record(4, kIrpClose, 14, L"x");
  uint32_t huge = 9000;
  // Offset 64 holds the data length. The record has 4 bytes of data, the letter and its zero unit,
  // and now claims 9000.
  memcpy(runaway.data() + 64, &huge, 4);
  FileRecordSpec rename;
  rename.nSequence = 5;
  rename.nMajor = kIrpSetInformation;
  rename.nParam[0] = kFileRenameInformation;
  // bRename stays false, so the builder adds no rename block and passes this length through
  // unchanged: a rename that promises far more than its 4 data bytes.
  rename.nParam[2] = 0xFFFFFFF0;
  rename.nPID = 15;
  rename.path = L"y";
  std::vector<uint8_t> badRename;
  AppendFileRecord(&badRename, rename);
  Feed({runaway});
  // Lets the bad batch be fetched alone; records taken along with it would be dropped with it.
  Sleep(300);
  Feed({badRename, Record(6, kIrpWrite, 16, c + L"\\z")});
  // Three events from before plus two: the runaway record is never announced.
  ASSERT_TRUE(sink_.WaitFor(5));
  auto events = sink_.Events();
  EXPECT_EQ(events.back(), (std::pair<long, long>{24, 16}));
  EXPECT_EQ(events[events.size() - 2], (std::pair<long, long>{27, 15}));
  EXPECT_EQ(control_->Stop(), S_FALSE);
}

// Batches are fetched ahead of the one being handled: a pause still announces every record
// that has left the driver's queue, and a resume goes on in order with the rest.
TEST_F(FileModule, PauseLosesNoFetchedRecordAndResumeKeepsOrder) {
  const long kRecords = 3000;
  std::wstring c = DeviceOfC();
  std::vector<std::vector<uint8_t>> records;
  for (long i = 0; i < kRecords; ++i) records.push_back(Record(uint64_t(i + 1), kIrpRead, uint32_t(i), c + L"\\p.txt"));
  ASSERT_EQ(control_->Run(), S_OK);
  Feed(records);
  // Waits until handling has begun; a pause before the first batch would prove nothing.
  ASSERT_TRUE(sink_.WaitFor(1));
  ASSERT_EQ(control_->Pause(), S_OK);
  // Pause returns after the fetched batches have been announced, so this number is final: with
  // 1200 announced, 1800 must still be queued.
  long announced = long(sink_.Events().size());
  long left = long(feed_->Status().queues[0].records);
  EXPECT_EQ(announced + left, kRecords) << "records taken from the driver but not announced";
  Sleep(150);
  EXPECT_EQ(long(sink_.Events().size()), announced) << "nothing is handled while paused";

  ASSERT_EQ(control_->Resume(), S_OK);
  ASSERT_TRUE(sink_.WaitFor(size_t(kRecords)));
  auto events = sink_.Events();
  ASSERT_EQ(events.size(), size_t(kRecords));
  for (long i = 0; i < kRecords; ++i) {
    if (events[size_t(i)] != std::pair<long, long>{23, i}) {
      ADD_FAILURE() << "event " << i << " is {" << events[size_t(i)].first << ", " << events[size_t(i)].second << "}";
      break;
    }
  }
  EXPECT_EQ(control_->Stop(), S_FALSE);
}

TEST_F(FileModule, PropertiesAndTexts) {
  CComPtr<IQznModulePropertySetting> setting;
  module_->QueryInterface(IID_IQznModulePropertySetting, reinterpret_cast<void**>(&setting));
  CComPtr<IQznPropertyEntry> general;
  ASSERT_EQ(setting->LookupGroup(2, &general), S_OK);
  ASSERT_TRUE(general);
  CComPtr<IQznCollection> entries;
  general->EnumeratePropertyEntry(&entries);
  long count = 0;
  entries->get_Count(&count);
  ASSERT_EQ(count, 2);
  CComVariant index;
  index.vt = VT_I4;
  // Collections count from 1, so this is the second of the two entries.
  index.lVal = 2;
  VARIANT item;
  VariantInit(&item);
  entries->get_Item(index, &item);
  CComPtr<IQznPropertyEntry> size;
  item.pdispVal->QueryInterface(IID_IQznPropertyEntry, reinterpret_cast<void**>(&size));
  VariantClear(&item);
  // 9 is below the minimum, abc is no number and 99999999999 does not fit in 32 bits; each is
  // turned down with S_FALSE, which is still a success code.
  struct Case { const wchar_t* value; HRESULT hr; } cases[] = {{L"9", S_FALSE}, {L"10", S_OK}, {L"abc", S_FALSE},
                                                               {L"99999999999", S_FALSE}};
  for (const Case& c : cases) {
    BSTR in = SysAllocString(c.value), message = nullptr;
    EXPECT_EQ(size->Verify(in, &message), c.hr);
    if (c.hr == S_FALSE) {
      // Only the fixed beginning is compared; the upper limit that follows is left open.
      EXPECT_EQ(std::wstring(message).rfind(L"Invalid log buffer size (valid range: 10 - ", 0), 0u);
    }
    SysFreeString(in);
    SysFreeString(message);
  }
  BSTR text = nullptr;
  size->get_Value(&text);
  EXPECT_STREQ(text, L"4096");
  SysFreeString(text);

  CComPtr<IQznSimpleDetectionAnalyzerSink> detect;
  module_->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&detect));
  ULONG dummy = 0;
  EXPECT_EQ(module_->get_LogBufferSize(&dummy), S_OK);
  EXPECT_EQ(dummy, 4096u);
  // The missing place for the text is an error for a known id such as 5, whereas an unknown id,
  // 99, succeeds with empty text.
  EXPECT_EQ(detect->OnDetect(5, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(detect->OnDetect(99, nullptr, &text), S_OK);
  EXPECT_STREQ(text, L"");
  SysFreeString(text);
  CComPtr<IDispatch> log;
  EXPECT_TRUE(FAILED(module_->GetFileLogObjects(&log)));  // no log module yet
}

// ---- End to end with the stand-in engine ----

CComPtr<IQznLogObject> LogOfType(IQznGraphManager* manager, long type) {
  CComPtr<IQznLogObject> log;
  LPOLESTR text = nullptr;
  StringFromCLSID(CLSID_QznLogModule, &text);
  CComBSTR id(text);
  CoTaskMemFree(text);
  CComPtr<IDispatch> part;
  // An empty pointer stands for not found; RecordCount answers it with -1.
  if (FAILED(manager->FindModule(id, &part)) || !part) return log;
  CComPtr<IQznLogModule> logs;
  part->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&logs));
  if (logs) logs->GetLogObjectByType(type, &log);
  return log;
}

long RecordCount(IQznLogObject* log, IQznRecordSet** pSet = nullptr) {
  CComPtr<IQznPropertySchema> schema;
  if (!log || FAILED(log->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&schema)))) return -1;
  CComPtr<IQznRecordSet> set;
  CComBSTR filter(L"");
  if (FAILED(schema->CreateRecordSet(filter, -1, 1, 1, &set)) || !set) return -1;
  long count = -1;
  set->GetCount(&count);
  // Hands the caller the reference without releasing it; with no pSet it is dropped on return.
  // After an early -1, pSet is untouched.
  if (pSet) *pSet = set.Detach();
  return count;
}

// Value of a counter below the statistics "tarvik", found by its id; -1 when there is none.
long long CounterValue(IQznGraphManager* manager, const wchar_t* group, const wchar_t* id) {
  LPOLESTR text = nullptr;
  StringFromCLSID(CLSID_QznStatObject, &text);
  CComBSTR clsid(text);
  CoTaskMemFree(text);
  CComPtr<IDispatch> part;
  if (FAILED(manager->FindModule(clsid, &part)) || !part) return -1;
  CComPtr<IQznStatObject> stats;
  part->QueryInterface(IID_IQznStatObject, reinterpret_cast<void**>(&stats));
  CComPtr<IQznStatistics> tarvik;
  CComBSTR name(L"tarvik");
  if (!stats || FAILED(stats->FindStatistics(name, &tarvik)) || !tarvik) return -1;
  // Returns the first counter whose id matches, or an empty pointer. It serves both levels: the
  // groups first, then the counters inside the group found, as with tarvik.file and
  // tarvik.file.filewrited.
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
        CComPtr<IQznStatCounter> counter;
        item.pdispVal->QueryInterface(IID_IQznStatCounter, reinterpret_cast<void**>(&counter));
        BSTR cid = nullptr;
        if (counter && SUCCEEDED(counter->get_ID(&cid)) && cid && wcscmp(cid, wanted) == 0) found = counter;
        SysFreeString(cid);
      }
      VariantClear(&item);
    }
    return found;
  };
  CComPtr<IQznCollection> groups;
  if (FAILED(tarvik->EnumerateCounters(&groups)) || !groups) return -1;
  CComPtr<IQznStatCounter> g = find(groups, group);
  if (!g) return -1;
  CComPtr<IQznCollection> counters;
  if (FAILED(g->EnumerateCounters(&counters)) || !counters) return -1;
  CComPtr<IQznStatCounter> c = find(counters, id);
  if (!c) return -1;
  long long value = -1;
  c->get_Data(&value);
  return value;
}

TEST(FileModuleHosted, EngineHostsCountsDetectsAndLogs) {
  ComScope com;
  CComPtr<IQznGraphManager> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_INPROC_SERVER, IID_IQznGraphManager,
                             reinterpret_cast<void**>(&manager)), S_OK);
  ASSERT_EQ(manager->SetApplicationType(2), S_OK);
  ASSERT_EQ(manager->Initialize(), S_OK);
  CComPtr<IQznFileMonitorObject> module;
  // Created by class id through the registration the module wrote for itself.
  ASSERT_EQ(CoCreateInstance(CLSID_FileMonitorObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQznFileMonitorObject,
                             reinterpret_cast<void**>(&module)), S_OK);
  EventSink sink;
  CComPtr<IConnectionPointContainer> container;
  module->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IQznFileEvent, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ASSERT_EQ(manager->AddModule(module), S_OK);
  ASSERT_EQ(manager->CompleteSetup(), S_OK);

  CComPtr<IDispatch> logDispatch;
  // Works from here on because the engine has given the module its log module; a module on its own
  // fails this call.
  ASSERT_EQ(module->GetFileLogObjects(&logDispatch), S_OK);
  CComPtr<IQznLogObject> log;
  logDispatch->QueryInterface(IID_IQznLogObject, reinterpret_cast<void**>(&log));
  long fields = 0;
  log->get_FieldsCount(&fields);
  EXPECT_EQ(fields, 18);
  long bufferSize = 0;
  log->get_BufferSize(&bufferSize);
  EXPECT_EQ(bufferSize, 4096 * 1024);
  EXPECT_EQ(RecordCount(log), 0);
  CComPtr<IQznLogObject> detections = LogOfType(manager, Kordo_LT_DETECTION);
  // What the log holds already is unknown here, so the test later looks for growth and not for a
  // fixed number.
  long detectionsBefore = RecordCount(detections);

  standin::Feed feed(FSFILTER_FEED_DEVICE);
  ASSERT_TRUE(feed.open());
  feed.Reset();
  ASSERT_EQ(manager->Run(), S_OK);
  std::vector<StandinLogEntry> commands = feed.Log();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].command, kFileCmdStart);

  // The golden file payload: a write of 512 bytes at 4096 to C:\temp\résumé.txt.
  FileRecordSpec golden;
  golden.nSequence = 0x0000000100000002ULL;
  golden.nMajor = kIrpWrite;
  golden.nIrpFlags = 0x10;
  golden.nPID = 1234;
  // Hour, minute, second and milliseconds, with single digits to show the padding in 09:05:03.007.
  golden.time[3] = 9; golden.time[4] = 5; golden.time[5] = 3; golden.time[6] = 7;
  golden.nParam[0] = 512;
  golden.nParam[2] = 4096;
  golden.nInformation = 512;
  golden.path = DeviceOfC() + L"\\temp\\r\u00e9sum\u00e9.txt";
  std::vector<uint8_t> write;
  AppendFileRecord(&write, golden);
  // A copy of the write aimed at Win.ini, which the detection policy for key files matches with
  // operation 24.
  FileRecordSpec key = golden;
  key.nSequence = 7;
  key.nPID = 77;
  key.path = DeviceOfC() + L"\\windows\\Win.ini";
  std::vector<uint8_t> keyWrite;
  AppendFileRecord(&keyWrite, key);
  StandinFeedReply reply = {};
  ASSERT_TRUE(feed.Send(standin::Frames(0, {write, Record(5, kIrpCreate, 55, DeviceOfC() + L"\\new.txt", 2), keyWrite}), &reply));
  ASSERT_TRUE(sink.WaitFor(3));
  EXPECT_EQ(sink.Events(), (std::vector<std::pair<long, long>>{{24, 1234}, {17, 55}, {24, 77}}));
  // Appending comes last: wait for the third record to reach the log.
  CComPtr<IQznRecordSet> set;
  for (int i = 0; i < 200 && RecordCount(log) < 3; ++i) Sleep(10);
  ASSERT_EQ(RecordCount(log, &set), 3);
  CComPtr<IQznPropertySchema> schema;
  log->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&schema));
  struct Field { const wchar_t* name; const wchar_t* text; } expected[] = {
      {L"pid", L"1234"}, {L"operation", L"24"}, {L"path", L"C:\\temp\\r\u00e9sum\u00e9.txt"},
      {L"time", L"09:05:03.007"}, {L"summary", L"Offset: 4096,\r\n Length: 512"}, {L"length", L"512"},
  };
  for (const Field& f : expected) {
    long index = -1;
    CComBSTR name(f.name);
    // Columns are found by name, so the test does not depend on their order.
    ASSERT_EQ(schema->GetIndex(name, &index), S_OK);
    CComVariant value;
    ASSERT_EQ(set->GetFieldValue(0, index, &value), S_OK);
    CComVariant text;
    VariantChangeType(&text, &value, 0, VT_BSTR);
    EXPECT_STREQ(text.bstrVal, f.text) << testing::PrintToString(std::wstring(f.name));
  }
  // The golden write and the one to Win.ini make 2. The create has information 2, so it counts as
  // created and not as opened.
  EXPECT_EQ(CounterValue(manager, L"tarvik.file", L"tarvik.file.filewrited"), 2);
  EXPECT_EQ(CounterValue(manager, L"tarvik.file", L"tarvik.file.filecreated"), 1);
  EXPECT_EQ(CounterValue(manager, L"tarvik.file", L"tarvik.file.fileopened"), 0);
  // Clear puts them back to 0.
  CComPtr<IQznBaseModule> base;
  module->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&base));
  EXPECT_EQ(base->Clear(), S_OK);
  EXPECT_EQ(CounterValue(manager, L"tarvik.file", L"tarvik.file.filewrited"), 0);
  // A reference kept here would hold the module and its service past the last check.
  base.Release();
  // The key file write was checked by the detection rules.
  EXPECT_GT(RecordCount(detections), detectionsBefore);

  ASSERT_EQ(manager->Stop(), S_OK);
  commands = feed.Log();
  EXPECT_EQ(commands.back().command, kFileCmdStop);
  point->Unadvise(cookie);
  point.Release();
  container.Release();
  // Shutdown and release of the engine drop its hold on the module; the module's own Release after
  // that is then the last one and removes the service.
  manager->Shutdown();
  manager.Release();
  module.Release();
  EXPECT_FALSE(ServiceExists(FILEMON_SERVICE_NAME));
}

TEST(FileModuleCreation, FailsWithoutItsDriver) {
  ComScope com;
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring driver = std::wstring(system) + L"\\drivers\\vyrfilemonitordriver.sys";
  std::wstring aside = driver + L".aside";
  ASSERT_TRUE(MoveFileExW(driver.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING));
  IQznFileMonitorObject* module = nullptr;
  HRESULT hr = CreateModule(&module);
  // Put back before the checks, so that later tests find the driver again.
  MoveFileExW(aside.c_str(), driver.c_str(), MOVEFILE_REPLACE_EXISTING);
  EXPECT_EQ(hr, HRESULT(-1));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(ServiceExists(FILEMON_SERVICE_NAME));
}

TEST(FileModuleCreation, FailsWhenThePortRefuses) {
  ComScope com;
  {
    // The stand-in reads its refusals when it loads: set them on the service beforehand.
    CNtDriverController c;
    c.SetServiceName(FILEMON_SERVICE_NAME);
    // Installing creates the service key that the value goes into, and c keeps the service in
    // place while the module is created.
    ASSERT_TRUE(c.InstallMiniFilter(FILEMON_IMAGE_PATH, FILEMON_ALTITUDE));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(key, L"RefuseConnections", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    IQznFileMonitorObject* module = nullptr;
    // The module finds the service already there, loads the filter and fails when it connects to
    // the port.
    EXPECT_EQ(CreateModule(&module), HRESULT(-1));
    // The failed creation unloaded the filter it had loaded.
    EXPECT_EQ(ServiceState(FILEMON_SERVICE_NAME), DWORD(SERVICE_STOPPED));
  }
  EXPECT_FALSE(ServiceExists(FILEMON_SERVICE_NAME));
}

}  // namespace
