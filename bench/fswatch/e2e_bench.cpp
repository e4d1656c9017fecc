// Driver -> module -> log through the real device path: the stand-in minifilter is fed mixed
// records as fast as it takes them, the module fetches, decodes, counts, announces and logs
// them inside the stand-in engine. Prints records per second, records per fetch, the share
// lost and the CPU time per record spent outside the feeding thread. Run it in the private
// prefix after the tests' fixtures have installed the drivers and registered the engine.
#include <windows.h>
#include <ocidl.h>

#include <cstdio>
#include <vector>

#include <drivers/fsfilter_record.h>

#include "com_ptr.h"
#include "file_record_builder.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "standin_client.h"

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

}  // namespace

int main() {
  const uint32_t kRecords = 1000000;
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
  wchar_t device[1000] = {};
  QueryDosDeviceW(L"C:", device, 1000);
  manager->Run();

  double cpu0 = ProcessCpu(), feeder0 = ThreadCpu();
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  uint32_t queued = 0;
  int kind = 0;
  while (queued < kRecords) {
    // Many records per call: one frame per kind, each repeated.
    std::vector<uint8_t> frames;
    for (int k = 0; k < 4 && queued < kRecords; ++k, ++kind) {
      std::vector<uint8_t> record = Mixed(kind, device);
      uint32_t copies = uint32_t(STANDIN_MAX_REPEAT_BYTES / 4 / record.size());
      if (copies > kRecords - queued) copies = kRecords - queued;
      StandinFrameHeader h = {uint32_t(record.size()), 0, copies - 1};
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
      frames.insert(frames.end(), p, p + sizeof h);
      frames.insert(frames.end(), record.begin(), record.end());
      queued += copies;
    }
    size_t offset = 0;
    while (offset < frames.size()) {
      std::vector<uint8_t> rest(frames.begin() + offset, frames.end());
      StandinFeedReply reply = {};
      if (!feed.Send(rest, &reply)) {
        printf("feed refused: %lu\n", GetLastError());
        return 1;
      }
      offset += reply.consumed;
      if (reply.consumed < rest.size()) Sleep(1);  // queue full: let the module take some
    }
  }
  while (uint32_t(sink.count) < kRecords) {
    LONG before = sink.count;
    Sleep(200);
    if (sink.count == before) break;  // nothing more arrives
  }
  QueryPerformanceCounter(&t1);
  double cpu = ProcessCpu() - cpu0 - (ThreadCpu() - feeder0);
  double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
  uint32_t fetches = feed.Status().fetches - fetchesBefore;
  manager->Stop();

  uint32_t delivered = uint32_t(sink.count);
  printf("records fed: %u, delivered: %u in %.3f s\n", kRecords, delivered, seconds);
  printf("records/s: %.0f (goal 200000)\n", double(delivered) / seconds);
  printf("records per fetch: %.1f (%u fetches)\n", fetches ? double(delivered) / fetches : 0.0, fetches);
  printf("share lost: %.6f\n", double(kRecords - delivered) / kRecords);
  printf("CPU per record outside the feeder: %.2f us\n", delivered ? cpu * 1e6 / delivered : 0.0);

  point->Unadvise(cookie);
  point.Release();
  container.Release();
  manager->Shutdown();
  manager.Release();
  module.Release();
  CoUninitialize();
  return 0;
}
