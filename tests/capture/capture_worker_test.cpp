// The process event handler's filter lookup on a worker thread while the user-interface thread
// empties, refills and edits the filter list: against monitors that only record what they are
// told, so that every push can be checked against the records that existed.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "capture_control.h"
#include "project_settings.h"
#include "qzn_modules.h"
#include "tarvik_doc.h"

namespace {

// Record k (1 to kRecords) carries the masks k, k << 8 and k << 16: a push whose three masks do
// not belong together, or belong to no record, was read from a record being changed or freed.
constexpr DWORD kRecords = 40;

class CRecordingMonitor : public IQznFileMonitorObject, public IQznProcessRegMonitorObject {
 public:
  std::atomic<long> pushes{0};
  std::atomic<long> faults{0};

  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // The file-system monitor is told first, then the process monitor twice.
  STDMETHODIMP AppendFilter(ULONG, ULONG nMask) override {
    if (nMask < 1 || nMask > kRecords) faults++;
    m_nLast = nMask;
    return S_OK;
  }
  STDMETHODIMP AppendProcFilter(ULONG, ULONG nMask) override {
    if (nMask != m_nLast << 8) faults++;
    return S_OK;
  }
  STDMETHODIMP AppendRegFilter(ULONG, ULONG nMask) override {
    if (nMask != m_nLast << 16) faults++;
    pushes++;
    return S_OK;
  }
  STDMETHODIMP get_LogBufferSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_LogBufferSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileLogObjects(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP RemvoeFilter(ULONG) override { return S_OK; }
  STDMETHODIMP ResetFilter() override { return S_OK; }
  STDMETHODIMP EnableRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableFilter(LONG) override { return S_OK; }
  STDMETHODIMP get_ProcLogBufSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ProcLogBufSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegLogBufSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegLogBufSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetProcessLogObjects(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP GetRegistryLogObjects(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP RemvoeProcFilter(ULONG) override { return S_OK; }
  STDMETHODIMP ResetProcFilter() override { return S_OK; }
  STDMETHODIMP EnableProcRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableProcFilter(LONG) override { return S_OK; }
  STDMETHODIMP RemvoeRegFilter(ULONG) override { return S_OK; }
  STDMETHODIMP ResetRegFilter() override { return S_OK; }
  STDMETHODIMP EnableRegRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableRegFilter(LONG) override { return S_OK; }

 private:
  ULONG m_nLast = 0;  // the worker's thread only
};

void SetMasks(CFilterSettings* p, DWORD k) {
  p->m_dwFileMask = k;
  p->m_dwProcessMask = k << 8;
  p->m_dwRegistryMask = k << 16;
}

TEST(CaptureWorker, LookupsBesideListChangesPushOnlyWholeRecordsThatExisted) {
  CProjectSettings settings;
  BOOL bCapturing = TRUE;
  CCaptureControl control(bCapturing, settings);
  CRecordingMonitor monitor;
  control.SetInterfaces(nullptr, nullptr, &monitor, &monitor);
  CProcessInfo process(4321);
  process.m_strImageName = L"target.exe";

  std::atomic<bool> done{false};
  constexpr long kLookups = 100000;
  std::thread worker([&] {
    for (long i = 0; i < kLookups; ++i) control.ApplyFilterForProcessEvent(&process, TRUE);
    done = true;
  });

  // What the filter page, the dialog and Cancel do to the list, over and over.
  CFilterList saved;
  for (DWORD round = 0; !done; ++round) {
    settings.ClearFilters();
    for (DWORD k = 1; k <= kRecords; ++k) {
      CScopedLock hold(settings.GetFilterLock());
      CFilterSettings* p = settings.AddFilter(k % 3 != 0, k % 2 ? L"target" : L"TARGET.EXE");
      if (p) SetMasks(p, k);
    }
    {
      CScopedLock hold(settings.GetFilterLock());
      for (CFilterSettings* p : settings.m_lstFilters) SetMasks(p, (round + p->m_dwFileMask) % kRecords + 1);
    }
    settings.RemoveFilter(L"target");
    DeleteFilterList(saved);
    settings.CopyFiltersTo(saved);
    {
      CScopedLock hold(settings.GetFilterLock());
      settings.ClearFilters();
      settings.CopyFiltersFrom(saved);
    }
  }
  worker.join();
  DeleteFilterList(saved);
  EXPECT_EQ(monitor.faults.load(), 0);
  EXPECT_GT(monitor.pushes.load(), 0) << "the lookups found records";
}

}  // namespace
