// The process and registry module through its real path: the stand-in process driver started
// by the service manager, its device and named events, and the module DLL.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

#include <drivers/procmon_record.h>

#include "com_ptr.h"
#include "procmon_protocol.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::pair<long, long>>;

struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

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
  EventSink() { InitializeCriticalSection(&lock_); }
  ~EventSink() { DeleteCriticalSection(&lock_); }
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__IQznProcessRegEvent)) {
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
    if (id != 1 || !(flags & DISPATCH_METHOD) || p->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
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
  void (*probe_)(long operation) = nullptr;

 private:
  CRITICAL_SECTION lock_;
  Events events_;
};

std::wstring ModulePath() {
  std::wstring path = TARVIK_PROCREGWATCH_DLL;
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  return path;
}

// Creates the module through the DLL's own class factory.
HRESULT CreateModule(IQznProcessRegMonitorObject** pp) {
  static HMODULE dll = LoadLibraryW(ModulePath().c_str());
  if (!dll) return HRESULT_FROM_WIN32(GetLastError());
  auto get = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  CComPtr<IClassFactory> factory;
  HRESULT hr = get(CLSID_ProcessRegMonitorObject, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, IID_IQznProcessRegMonitorObject, reinterpret_cast<void**>(pp));
}

const int16_t kTime[8] = {2026, 12, 18, 9, 5, 3, 7, 5};

Bytes ProcessRecord(uint64_t sequence, uint32_t kind, uint32_t id, uint32_t parent, bool created) {
  Bytes record(PM_PROC_SIZE);
  PmBuildProcessRecord(record.data(), record.size(), sequence, kind, id, parent, created, kTime);
  return record;
}

Bytes ImageRecord(uint64_t sequence, uint32_t pid, const std::wstring& path) {
  uint32_t bytes = uint32_t(path.size() * 2);
  Bytes record(PM_IMAGE_FIXED + bytes);
  PmBuildImageRecord(record.data(), record.size(), sequence, pid, kTime, 0x140000000ull, 0x100002000ull, path.data(),
                     bytes);
  return record;
}

Bytes RegistryRecord(uint64_t sequence, uint32_t notifyClass, uint32_t pid, const std::wstring& key,
                     const std::wstring& name = L"") {
  uint32_t keyBytes = uint32_t(key.size() * 2), nameBytes = uint32_t(name.size() * 2);
  Bytes record(PM_REG_FIXED + keyBytes + nameBytes);
  PmBuildRegistryRecord(record.data(), record.size(), sequence, notifyClass, kTime, pid, key.data(), keyBytes,
                        name.data(), nameBytes);
  return record;
}

class ProcModule : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateModule(&module_), S_OK);
    feed_ = std::make_unique<standin::Feed>(PROCMON_FEED_DEVICE);
    ASSERT_TRUE(feed_->open()) << "creating the module starts its driver";
    feed_->Reset();
    module_->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control_));
    CComPtr<IConnectionPointContainer> container;
    module_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQznProcessRegEvent, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
  }
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
    control_.Release();
    module_.Release();
    feed_.reset();
    EXPECT_FALSE(ServiceExists(PROCMON_SERVICE_NAME)) << "release deletes the service";
  }
  std::vector<StandinLogEntry> Controls() { return feed_->Log(); }
  void Feed(uint32_t queue, const std::vector<Bytes>& records) {
    StandinFeedReply reply = {};
    ASSERT_TRUE(feed_->Send(standin::Frames(queue, records), &reply));
    ASSERT_EQ(reply.queued, records.size());
  }
  long State() {
    long state = 0;
    control_->get_State(&state);
    return state;
  }

  ComScope com_;
  CComPtr<IQznProcessRegMonitorObject> module_;
  CComPtr<IQznModuleControl> control_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  EventSink sink_;
  std::unique_ptr<standin::Feed> feed_;
};

void ExpectControls(const std::vector<StandinLogEntry>& log, const std::vector<StandinLogEntry>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, expected[i].command) << i;
    EXPECT_EQ(log[i].first, expected[i].first) << i;
    EXPECT_EQ(log[i].second, expected[i].second) << i;
  }
}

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
    EXPECT_LT(GetTickCount() - start, 3000u) << s.step << " does not wait for the driver's next event";
  }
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
  ASSERT_TRUE(feed_->FailCommand(IOCTL_PMDRIVER_CONTROL, 1));
  EXPECT_EQ(control_->Stop(), S_FALSE);
  EXPECT_EQ(State(), 2);
  Feed(PROCMON_QUEUE_IMAGE, {ImageRecord(2, 600, L"\\x.dll")});
  ASSERT_TRUE(sink_.WaitFor(1)) << "the worker still runs";
  EXPECT_EQ(sink_.Get(), (Events{{6, 600}}));
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(State(), 1);
}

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

TEST_F(ProcModule, ReleaseWhileRunningEndsTheWorkerEvenWhenTheDriverRefusesToStop) {
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(feed_->FailCommand(IOCTL_PMDRIVER_CONTROL, 1));
  point_->Unadvise(cookie_);
  point_.Release();
  control_.Release();
  DWORD start = GetTickCount();
  module_.Release();
  EXPECT_LT(GetTickCount() - start, 10000u);
  // TearDown checks that the service is gone; nothing of the module may still run.
  Sleep(100);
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
    EXPECT_TRUE(FAILED(module->GetProcessLogObjects(&log)));
    ULONG size = 0;
    EXPECT_EQ(module->get_ProcLogBufSize(&size), S_OK);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(module->get_RegLogBufSize(nullptr), E_POINTER);
    service.SetRefusals(0);
  }
  EXPECT_FALSE(ServiceExists(PROCMON_SERVICE_NAME));
}

}  // namespace
