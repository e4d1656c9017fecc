// Records per second through the process module's real path: one thread feeds mixed process,
// image and registry records into the stand-in driver, many per call; the module's worker
// wakes on the driver's events, drains the three queues, decodes, counts, announces, checks
// and appends every record to the stand-in engine's logs.
//   procregwatch_bench [records] [bare|device]    default 1,000,000
//     bare:   without the engine: decoded and announced only
//     device: without the module: the bench reads the queues the way the module's worker does
//             and only walks the records, the ceiling that the device path leaves
#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <crt_format.h>
#include <drivers/procmon_record.h>

#include "com_ptr.h"
#include "module_dll.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Divisible by the three queues, so each pass carries 12 templates per queue; with 64 copies of
// each, a full pass is 36 * 64 = 2304 records.
constexpr uint32_t kTemplates = 36;
constexpr uint32_t kCopies = 64;
constexpr ULONG kLogBudgetKB = 256 * 1024;  // per log: holds every record of the run

// Counts announcements.
class CountingSink : public IDispatch {
 public:
  // Hands out the pointer without counting a reference: the sink lives on Run's stack and AddRef
  // and Release return fixed numbers. It must therefore be unadvised before Run returns.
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
  // Ignores the event's arguments, so that the sink adds as little as possible to the worker's
  // time. The first call stores the calling thread's id, which Run later uses to read the CPU
  // time; this takes it that the announcements come from one thread.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!worker) worker = GetCurrentThreadId();
    count++;
    return S_OK;
  }
  // Written on the worker's thread while Run polls it, hence atomic. In device mode DeviceReader
  // writes both fields itself.
  std::atomic<uint64_t> count{0};
  std::atomic<DWORD> worker{0};
};

// Builds one pass of frames, which Run sends again and again, and puts the number of records it
// stands for in *records. The buffer allows 1024 bytes per template, frame overhead included, so
// longer strings or added fields need a larger allowance.
Bytes MixedFeed(uint32_t* records) {
  Bytes frames(kTemplates * 1024);
  size_t used = 0;
  const std::wstring image = L"\\Device\\HarddiskVolume1\\Windows\\System32\\kernel32.dll";
  const std::wstring key = L"\\registry\\machine\\software\\microsoft\\windows\\currentversion\\explorer\\advanced";
  const std::wstring name = L"HideFileExt";
  const int16_t time[8] = {2026, 12, 18, 10, 11, 12, 13, 5};
  uint8_t record[1024];
  *records = 0;
  for (uint64_t i = 0; i < kTemplates; ++i) {
    // The remainder picks the queue: templates 0, 3, 6 are process records, 1, 4, 7 image records
    // and 2, 5, 8 registry records.
    uint32_t queue = uint32_t(i % 3), size;
    // Steps by the copy count so that the templates' starting numbers leave room for their copies:
    // template 1 starts at 64, template 2 at 128. A second pass sends the same numbers again.
    uint64_t sequence = i * kCopies;
    if (queue == PROCMON_QUEUE_PROCESS) {
      // Process records only: a thread exit would open the thread for its times.
      size = PmBuildProcessRecord(record, sizeof record, sequence, 1, 2000 + uint32_t(i), 4, uint8_t(i / 3 % 2), time);
    } else if (queue == PROCMON_QUEUE_IMAGE) {
      size = PmBuildImageRecord(record, sizeof record, sequence, 2000, time, 0x76000000, 0x100000, image.data(),
                                uint32_t(image.size() * 2));
    } else {
      // Registry templates have i = 2, 5, 8, 11, so the parity of i alternates and the two
      // operation values take turns: 8, 13, 8, 13.
      size = PmBuildRegistryRecord(record, sizeof record, sequence, i % 2 ? 13 : 8, time, 2000, key.data(),
                                   uint32_t(key.size() * 2), name.data(), uint32_t(name.size() * 2));
    }
    // The record is stored once with a repeat count of 63, which stands for 64 records. This keeps
    // the bytes copied per call small next to the records queued.
    StandinAppendRepeatedFrame(frames.data(), frames.size(), &used, queue, record, size, kCopies - 1);
    *records += kCopies;
  }
  // Cuts off the unused tail, since the sender walks frames up to the size of the vector.
  frames.resize(used);
  return frames;
}

// Microseconds per read of an empty queue through the control device, with the module's own
// buffer size: the device path's cost with nothing to carry. Taken before the capture starts.
double EmptyReadMicroseconds(uint32_t reads) {
  HANDLE device = CreateFileW(PROCMON_DEVICE, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // A negative result means that there is no measurement, and Run then leaves the line out of its
  // report.
  if (device == INVALID_HANDLE_VALUE) return -1;
  std::vector<uint8_t> out(10240);
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  for (uint32_t i = 0; i < reads; ++i) {
    DWORD returned = 0;
    DeviceIoControl(device, PROCMON_READ_PROCESS, nullptr, 0, out.data(), DWORD(out.size()), &returned, nullptr);
  }
  QueryPerformanceCounter(&b);
  CloseHandle(device);
  // Ticks to microseconds, then per read: 50,000 ticks at 10 MHz are 5000 us, which over 500 reads
  // gives 10 us. The caller must pass a nonzero count.
  return double(b.QuadPart - a.QuadPart) * 1e6 / double(f.QuadPart) / reads;
}

// Reads the driver's queues as the module's worker does (an event-driven loop, one 10,240-byte
// read per drain, a queue whose event is clear is not read) and only counts whole records.
class DeviceReader {
 public:
  explicit DeviceReader(CountingSink* counter) : counter_(counter) {}
  // Capture is switched on only once the device and all the events are open, and the thread starts
  // last, so Loop never runs with a missing handle. The three queue events are opened, not
  // created, so they must already exist.
  bool Start() {
    device_ = CreateFileW(PROCMON_DEVICE, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (device_ == INVALID_HANDLE_VALUE) return false;
    const wchar_t* names[3] = {PROCMON_PROCESS_EVENT, PROCMON_IMAGE_EVENT, PROCMON_REGISTRY_EVENT};
    for (int i = 0; i < 3; ++i) events_[i] = OpenEventW(SYNCHRONIZE, FALSE, names[i]);
    // Manual reset, so once set the stop request stays set until Loop gets to see it.
    events_[3] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!events_[0] || !events_[1] || !events_[2] || !Control(1)) return false;
    thread_ = std::thread([this] { Loop(); });
    return true;
  }
  // Capture goes off first, then the thread is joined, and only then are the handles closed,
  // because Loop waits on and reads through them. The handles keep their old values afterwards, so
  // this is to be called once.
  void Stop() {
    Control(0);
    SetEvent(events_[3]);
    if (thread_.joinable()) thread_.join();
    for (HANDLE event : events_) {
      if (event) CloseHandle(event);
    }
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  }

 private:
  bool Control(uint32_t on) {
    uint32_t input[2] = {on ? 27u : 0u, 0};
    DWORD returned = 0;
    return DeviceIoControl(device_, PROCMON_CONTROL, input, sizeof input, nullptr, 0, &returned, nullptr) != 0;
  }
  // Copies instead of casting because records follow each other at byte offsets that need not be
  // aligned.
  static uint32_t Get32(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
  }
  // Counts the whole records in one read. Process records have one size, so a division is enough;
  // the others are a fixed part plus the lengths stored in it, so an image record with a 100-byte
  // path advances by PM_IMAGE_FIXED + 100.
  uint64_t Walk(int queue, const uint8_t* p, size_t bytes) {
    if (queue == PROCMON_QUEUE_PROCESS) return bytes / PM_PROC_SIZE;
    uint64_t records = 0;
    for (size_t at = 0; at < bytes; ++records) {
      size_t fixed = queue == PROCMON_QUEUE_IMAGE ? size_t(PM_IMAGE_FIXED) : size_t(PM_REG_FIXED);
      if (bytes - at < fixed) break;
      size_t stride = queue == PROCMON_QUEUE_IMAGE
                          ? fixed + Get32(p + at + PM_IMAGE_PATH_LENGTH)
                          : fixed + Get32(p + at + PM_REG_KEY_LENGTH) + Get32(p + at + PM_REG_NAME_LENGTH);
      // A record that would run past the data ends the walk uncounted. As at never passes bytes,
      // the subtraction cannot wrap.
      if (stride > bytes - at) break;
      at += stride;
    }
    return records;
  }
  void Loop() {
    // Nothing calls Invoke in this mode, so the thread names itself for the CPU figure.
    counter_->worker = GetCurrentThreadId();
    const uint32_t codes[3] = {PROCMON_READ_PROCESS, PROCMON_READ_IMAGE, PROCMON_READ_REGISTRY};
    std::vector<uint8_t> buffer(10240);
    for (;;) {
      // The wait reports the lowest signalled index. Stop, at index 3, is thus seen only when none
      // of the queue events is set.
      DWORD woken = WaitForMultipleObjects(4, events_, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 + 3 || woken == WAIT_FAILED) return;
      // Queues below the woken one were clear at the wait and are passed over. If index 1 woke the
      // thread, queue 1 is read at once and queue 2 only if a zero-timeout wait finds its event
      // set.
      for (int queue = int(woken - WAIT_OBJECT_0); queue < 3; ++queue) {
        if (queue > int(woken - WAIT_OBJECT_0) && WaitForSingleObject(events_[queue], 0) != WAIT_OBJECT_0) continue;
        // Walk stops at the returned size, so the count does not depend on this clearing; its cost
        // is part of the worker's CPU time.
        memset(buffer.data(), 0, buffer.size());
        DWORD returned = 0;
        if (!DeviceIoControl(device_, codes[queue], nullptr, 0, buffer.data(), DWORD(buffer.size()), &returned,
                             nullptr)) {
          continue;
        }
        counter_->count += Walk(queue, buffer.data(), returned);
      }
    }
  }
  // Borrowed. Run declares the sink before the reader, so the sink is destroyed after it.
  CountingSink* counter_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  // The index of an event is also the queue number that Loop passes to Walk and uses to pick the
  // read code, so the orders must match.
  HANDLE events_[4] = {};  // the driver's three, then the bench's stop
  std::thread thread_;
};

// FILETIME counts units of 100 ns, ten million to the second: a value of 156,250 is 0.015625 s.
double Seconds(const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; }

// Kernel plus user time since the thread began, or -1 if it cannot be read. Call it while the
// thread is still running, as an id may be reused after its thread has ended.
double ThreadCpuSeconds(DWORD id) {
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
  if (!thread) return -1;
  FILETIME created, exited, kernel, user;
  BOOL ok = GetThreadTimes(thread, &created, &exited, &kernel, &user);
  CloseHandle(thread);
  return ok ? Seconds(kernel) + Seconds(user) : -1;
}

// Counts rows by way of the log's schema interface and a record set made from it; -1 means that
// one of these could not be had.
long LogRows(IQznProcessRegMonitorObject* module, bool registry) {
  CComPtr<IDispatch> log;
  if (FAILED(registry ? module->GetRegistryLogObjects(&log) : module->GetProcessLogObjects(&log))) return -1;
  CComPtr<IQznPropertySchema> schema;
  log->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&schema));
  CComPtr<IQznRecordSet> set;
  if (!schema || FAILED(schema->CreateRecordSet(nullptr, -1, 1, 1, &set))) return -1;
  LONG rows = 0;
  set->GetCount(&rows);
  return rows;
}

enum class Mode { kHosted, kBare, kDevice };

// Returns 0 only if feeding succeeded and the number announced equals the number fed. The module
// is created and the sink connected in each mode, but in device mode the module is never run.
int Run(uint64_t total, Mode mode) {
  const bool hosted = mode == Mode::kHosted;
  CComPtr<IQznProcessRegMonitorObject> module;
  if (FAILED(CreateFromModuleDll(TARVIK_PROCREGWATCH_DLL, CLSID_ProcessRegMonitorObject,
                                 IID_IQznProcessRegMonitorObject, reinterpret_cast<void**>(&module)))) {
    printf("the module cannot be created\n");
    return 1;
  }
  standin::Feed feed(PROCMON_FEED_DEVICE);
  if (!feed.open()) {
    printf("the stand-in driver is not running: install the drivers into the prefix first\n");
    return 1;
  }
  // The idle timing that follows needs empty queues and no reader at work, so both steps come
  // before anything is started.
  feed.Reset();
  double emptyRead = EmptyReadMicroseconds(500);

  CComPtr<IQznGraphManager> graph;
  if (hosted && FAILED(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                              reinterpret_cast<void**>(&graph)))) {
    printf("the stand-in engine is not registered in the prefix\n");
    return 1;
  }
  CComPtr<IQznBaseModule> base;
  module->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&base));
  CComPtr<IQznModuleControl> control;
  module->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control));
  // The graph is created in hosted mode only, so a null graph stands for the other two modes from
  // here on.
  if (graph) {
    graph->SetApplicationType(2);
    graph->Initialize();
    graph->AddModule(base);
    graph->CompleteSetup();
  }
  module->put_ProcLogBufSize(kLogBudgetKB);
  module->put_RegLogBufSize(kLogBudgetKB);

  CountingSink sink;
  CComPtr<IConnectionPointContainer> container;
  module->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  container->FindConnectionPoint(DIID__IQznProcessRegEvent, &point);
  point->Advise(&sink, &cookie);

  uint32_t perPass = 0;
  Bytes frames = MixedFeed(&perPass);
  DeviceReader reader(&sink);
  if (mode == Mode::kDevice) {
    if (!reader.Start()) {
      printf("the driver's device or events cannot be opened\n");
      return 1;
    }
  } else if (graph) {
    graph->Run();
  } else {
    control->Run();
  }
  // A baseline, so that reads made earlier, such as the idle timing, stay out of the records per
  // drain.
  uint32_t readsBefore = feed.Status().fetches;
  DWORD begin = GetTickCount();
  uint64_t fed = 0, calls = 0;
  bool failed = false;
  // Feeds whole passes and so may overshoot: with all records accepted, a total of 1,000,000 takes
  // 435 passes, or 1,002,240 records. Later figures use fed, not total.
  while (fed < total && !failed) {
    size_t at = 0;
    while (at < frames.size()) {
      // The driver may take only part of the frames, so the next call resumes after the consumed
      // bytes. If it took none, the same bytes go again after the pause.
      Bytes rest(frames.begin() + std::ptrdiff_t(at), frames.end());
      StandinFeedReply reply;
      if (!feed.Send(rest, &reply)) {
        failed = true;
        break;
      }
      calls++;
      fed += reply.queued;
      at += reply.consumed;
      if (reply.consumed < rest.size()) Sleep(10);  // a queue is full: let the worker catch up
    }
  }
  // Until every record fed was announced, or nothing moved for two seconds.
  uint64_t last = 0;
  // Each change of the count restarts the two seconds. The unsigned difference stays right when
  // the tick count wraps.
  DWORD still = GetTickCount();
  while (sink.count < fed) {
    Sleep(5);
    if (sink.count != last) {
      last = sink.count;
      still = GetTickCount();
    } else if (GetTickCount() - still > 2000) {
      break;
    }
  }
  // Taken before stopping, so shutdown is not timed; when records are lost, the two-second wait is
  // included.
  double seconds = (GetTickCount() - begin) / 1000.0;
  // Must come before the stop below, which may end the worker thread. No announcement at all
  // leaves the id at 0 and the figure out of the report.
  double cpu = sink.worker ? ThreadCpuSeconds(sink.worker) : -1;
  uint32_t reads = feed.Status().fetches - readsBefore;
  // Also joins the reader's thread; destroying a std::thread that is still joinable would
  // terminate the program.
  if (mode == Mode::kDevice) reader.Stop();
  else if (graph) graph->Stop();
  else control->Stop();
  // Read again after the stop, so announcements that arrived in the meantime still count.
  uint64_t announced = sink.count;
  long processRows = LogRows(module, false), registryRows = LogRows(module, true);

  printf("records fed          %llu in %llu feed calls%s\n", (unsigned long long)fed, (unsigned long long)calls,
         failed ? " (the feed failed)" : "");
  printf("%s\n", mode == Mode::kDevice ? "without the module: records read and walked only"
                 : graph             ? "hosted by the stand-in engine: counted, checked and logged"
                                     : "without an engine: decoded and announced only");
  // Signed, so that more announcements than records fed would show as a negative loss.
  printf("records announced    %llu, lost %lld\n", (unsigned long long)announced, (long long)fed - (long long)announced);
  if (graph) printf("records logged       %ld process, %ld registry\n", processRows, registryRows);
  printf("records per second   %.0f\n", seconds > 0 ? announced / seconds : 0.0);
  printf("records per drain    %.1f (%u queue reads)\n", reads ? double(announced) / reads : 0.0, reads);
  if (emptyRead >= 0) printf("empty queue read     %.0f us per device call, idle\n", emptyRead);
  if (cpu >= 0) printf("worker CPU per record %.2f us\n", announced ? cpu * 1e6 / double(announced) : 0.0);
  // The sink is on this stack frame, so it is disconnected first; the module's interfaces are then
  // released before the engine is shut down.
  point->Unadvise(cookie);
  point.Release();
  container.Release();
  base.Release();
  control.Release();
  module.Release();
  if (graph) graph->Shutdown();
  return failed || announced != fed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0, and then nothing is fed. The mode is read from the second
  // argument only, so a count must precede it; an unknown word leaves the hosted mode.
  uint64_t total = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1000000;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Mode mode = Mode::kHosted;
  if (argc > 2 && strcmp(argv[2], "bare") == 0) mode = Mode::kBare;
  if (argc > 2 && strcmp(argv[2], "device") == 0) mode = Mode::kDevice;
  // Run's smart pointers are released when it returns, which has to happen before COM is closed.
  int rc = Run(total, mode);
  CoUninitialize();
  return rc;
}
