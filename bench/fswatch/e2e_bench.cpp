// Driver -> module -> log through the real device path: the stand-in minifilter is fed mixed
// records as fast as it takes them, the module fetches, decodes, counts, announces and logs
// them inside the stand-in engine. Prints records per second, records per fetch, the share
// lost and the CPU time per record spent outside the feeding thread. Run it in the private
// prefix after the tests' fixtures have installed the drivers and registered the engine.
//
// With --raw the module is left out: a thread of the benchmark fetches from the port the way
// the module's worker does and only walks the batches, which gives the device path's own
// ceiling and the time one fetch takes.
#include <windows.h>
#include <ocidl.h>

#include <fltuser.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <drivers/fsfilter_record.h>

#include "com_ptr.h"
#include "file_record_builder.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"
#include "../bench_clock.h"

namespace {

// Counts OnNewEvent calls.
class CountingSink : public IDispatch {
 public:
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
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    InterlockedIncrement(&count);
    return S_OK;
  }
  volatile LONG count = 0;
};

double Seconds(const FILETIME& t) {
  return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double ProcessCpu() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  return Seconds(k) + Seconds(u);
}

double ThreadCpu() {
  FILETIME c, e, k, u;
  GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
  return Seconds(k) + Seconds(u);
}

std::vector<uint8_t> Mixed(int kind, const std::wstring& device) {
  FileRecordSpec s;
  s.nPID = 1000 + kind;
  s.path = device + L"\\Users\\tester\\AppData\\Local\\Vendor\\Product\\cache\\entry" + std::to_wstring(kind) + L".dat";
  switch (kind % 4) {
    case 0: s.nMajor = kIrpCreate; s.nInformation = 1; s.nParam[0] = 0x120089; s.nParam[1] = (1u << 24) | 0x60; break;
    case 1: s.nMajor = kIrpRead; s.nParam[0] = 4096; s.nParam[2] = 8192; s.nIrpFlags = 0x14; break;
    case 2: s.nMajor = kIrpWrite; s.nParam[0] = 512; s.nParam[2] = 1024; break;
    default:
      s.nMajor = kIrpSetInformation;
      s.nParam[0] = kFileRenameInformation;
      s.bRename = true;
      s.newName = s.path + L".old";
      break;
  }
  std::vector<uint8_t> r;
  AppendFileRecord(&r, s);
  return r;
}

struct FeedFigures {
  uint32_t calls = 0;
  uint32_t refusals = 0;  // calls that found the queue full
  double seconds = 0;     // spent inside the feed calls
};

// Queues `total` records, many per call: frames of one record repeated, about 16 KB of records
// each, cycling through the kinds, about 1 MB of records per call. Small frames let every call
// top the queue up; a call that found it full is followed by a pause long enough for the
// fetching side to take a good part of it, so that the feed does not keep the driver busy
// with calls that queue nothing.
bool FeedAll(standin::Feed& feed, uint32_t total, const std::wstring& device, FeedFigures* figures) {
  const uint32_t kFrameBytes = 16 * 1024, kCallBytes = 1024 * 1024;
  std::vector<std::vector<uint8_t>> kinds;
  for (int k = 0; k < 4; ++k) kinds.push_back(Mixed(k, device));
  uint32_t queued = 0;
  size_t kind = 0;
  std::vector<uint8_t> frames;
  while (queued < total) {
    frames.clear();
    for (uint32_t bytes = 0; bytes < kCallBytes && queued < total; kind = (kind + 1) % kinds.size()) {
      const std::vector<uint8_t>& record = kinds[kind];
      uint32_t copies = kFrameBytes / uint32_t(record.size());
      if (copies > total - queued) copies = total - queued;
      StandinFrameHeader h = {uint32_t(record.size()), 0, copies - 1};
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
      frames.insert(frames.end(), p, p + sizeof h);
      frames.insert(frames.end(), record.begin(), record.end());
      queued += copies;
      bytes += copies * uint32_t(record.size());
    }
    size_t offset = 0;
    while (offset < frames.size()) {
      std::vector<uint8_t> rest(frames.begin() + offset, frames.end());
      StandinFeedReply reply = {};
      double t = Now();
      bool sent = feed.Send(rest, &reply);
      figures->seconds += Now() - t;
      figures->calls++;
      if (!sent) {
        printf("feed refused: %lu\n", GetLastError());
        return false;
      }
      offset += reply.consumed;
      if (reply.consumed < rest.size()) {
        figures->refusals++;
        Sleep(10);
      }
    }
  }
  return true;
}

// Waits until `count` reaches `total` or stops growing for a second; the time of the last
// growth.
double WaitForAll(volatile LONG* count, uint32_t total) {
  LONG seen = *count;
  double last = Now();
  while (uint32_t(seen) < total && Now() - last < 1.0) {
    Sleep(2);
    LONG now = *count;
    if (now != seen) {
      seen = now;
      last = Now();
    }
  }
  return last;
}

void PrintFeed(const FeedFigures& f) {
  printf("feed: %u calls, %u found the queue full, %.3f s inside them\n", f.calls, f.refusals, f.seconds);
}

// The raw fetcher: what the module's worker does with nothing done per record.
struct RawFetcher {
  HANDLE port = nullptr;
  uint8_t buffer[10240];
  volatile LONG records = 0;
  volatile LONG stop = 0;
  uint32_t fetches = 0, empty = 0;
  double inFetch = 0;

  static DWORD WINAPI Entry(LPVOID p) {
    static_cast<RawFetcher*>(p)->Loop();
    return 0;
  }
  void Loop() {
    while (!stop) {
      uint32_t command[3] = {FS_CMD_FETCH, 0, 0};
      DWORD got = 0;
      double t = Now();
      HRESULT hr = FilterSendMessage(port, command, sizeof command, buffer, sizeof buffer, &got);
      inFetch += Now() - t;
      fetches++;
      if (hr != S_OK || got < FS_REC_FIXED) {
        empty++;
        Sleep(100);
        continue;
      }
      LONG n = 0;
      for (size_t at = 0; at + FS_REC_FIXED <= got;) {
        uint32_t length;
        memcpy(&length, buffer + at + FS_REC_DATA_LENGTH, sizeof length);
        at += FS_REC_FIXED + length;
        ++n;
      }
      InterlockedExchangeAdd(&records, n);
    }
  }
};

int RunRaw(uint32_t total, const std::wstring& device) {
  standin::Service service(standin::FileSystemService());
  if (!service.installed() || service.Start() != 0) {
    printf("the file-system stand-in could not be started: install the drivers first\n");
    return 1;
  }
  RawFetcher fetcher;
  if (FAILED(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &fetcher.port))) {
    printf("no port\n");
    return 1;
  }
  standin::Feed feed(FSFILTER_FEED_DEVICE);
  feed.Reset();
  uint32_t command[3] = {FS_CMD_START, 0, 0};
  DWORD got = 0;
  FilterSendMessage(fetcher.port, command, sizeof command, nullptr, 0, &got);
  double t0 = Now(), cpu0 = ProcessCpu(), feeder0 = ThreadCpu();
  HANDLE thread = CreateThread(nullptr, 0, &RawFetcher::Entry, &fetcher, 0, nullptr);
  FeedFigures figures;
  bool fed = FeedAll(feed, total, device, &figures);
  double seconds = (fed ? WaitForAll(&fetcher.records, total) : Now()) - t0;
  double cpu = ProcessCpu() - cpu0 - (ThreadCpu() - feeder0);
  fetcher.stop = 1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(fetcher.port);
  uint32_t delivered = uint32_t(fetcher.records);
  printf("raw fetching, nothing done per record: %u of %u in %.3f s\n", delivered, total, seconds);
  printf("records/s: %.0f\n", double(delivered) / seconds);
  printf("records per fetch: %.1f (%u fetches, %u empty)\n",
         fetcher.fetches > fetcher.empty ? double(delivered) / (fetcher.fetches - fetcher.empty) : 0.0,
         fetcher.fetches, fetcher.empty);
  printf("time per fetch: %.1f us inside the send\n", fetcher.fetches ? fetcher.inFetch * 1e6 / fetcher.fetches : 0.0);
  printf("CPU per record outside the feeder: %.2f us\n", delivered ? cpu * 1e6 / delivered : 0.0);
  PrintFeed(figures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t kRecords = 1000000;
  wchar_t device[1000] = {};
  QueryDosDeviceW(L"C:", device, 1000);
  if (argc > 1 && strcmp(argv[1], "--raw") == 0) return RunRaw(kRecords, device);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CComPtr<IQznGraphManager> manager;
  if (FAILED(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_INPROC_SERVER, IID_IQznGraphManager,
                              reinterpret_cast<void**>(&manager)))) {
    printf("the stand-in engine is not registered in this prefix\n");
    return 1;
  }
  manager->SetApplicationType(2);
  manager->Initialize();
  CComPtr<IQznFileMonitorObject> module;
  HRESULT hr = CoCreateInstance(CLSID_FileMonitorObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQznFileMonitorObject,
                                reinterpret_cast<void**>(&module));
  if (FAILED(hr)) {
    printf("the module could not be created (0x%08lX): register it and install the drivers first\n", hr);
    return 1;
  }
  // A log budget that holds every record of the run.
  module->put_LogBufferSize(400 * 1024);
  CountingSink sink;
  CComPtr<IConnectionPointContainer> container;
  module->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(DIID__IQznFileEvent, &point);
  DWORD cookie = 0;
  point->Advise(&sink, &cookie);
  manager->AddModule(module);
  manager->CompleteSetup();

  standin::Feed feed(FSFILTER_FEED_DEVICE);
  feed.Reset();
  uint32_t fetchesBefore = feed.Status().fetches;
  manager->Run();

  double cpu0 = ProcessCpu(), feeder0 = ThreadCpu();
  double t0 = Now();
  FeedFigures figures;
  if (!FeedAll(feed, kRecords, device, &figures)) return 1;
  double end = WaitForAll(&sink.count, kRecords);
  double cpu = ProcessCpu() - cpu0 - (ThreadCpu() - feeder0);
  double seconds = end - t0;
  uint32_t fetches = feed.Status().fetches - fetchesBefore;
  manager->Stop();

  uint32_t delivered = uint32_t(sink.count);
  printf("records fed: %u, delivered: %u in %.3f s\n", kRecords, delivered, seconds);
  printf("records/s: %.0f (goal 200000)\n", double(delivered) / seconds);
  printf("records per fetch: %.1f (%u fetches)\n", fetches ? double(delivered) / fetches : 0.0, fetches);
  printf("share lost: %.6f\n", double(kRecords - delivered) / kRecords);
  printf("CPU per record outside the feeder: %.2f us\n", delivered ? cpu * 1e6 / delivered : 0.0);
  PrintFeed(figures);

  point->Unadvise(cookie);
  point.Release();
  container.Release();
  manager->Shutdown();
  manager.Release();
  module.Release();
  CoUninitialize();
  return 0;
}
