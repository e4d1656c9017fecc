// The process and registry monitor module: a COM object that the engine hosts. Its worker
// thread sleeps until the driver signals one of its queues, drains the three queues, and
// decodes, counts, announces, checks and logs each record. Without its driver the object still
// exists and captures nothing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "activity_records.h"
#include "byte_buffer.h"
#include "com_connection.h"
#include "com_dispatch.h"
#include "com_object.h"
#include "driver_controller.h"
#include "module_worker.h"
#include "engine_wrappers.h"
#include "module_base.h"
#include "operation_codes.h"
#include "procreg_decoder.h"
#include "property_entry.h"

class CProcessRegMonitorObject
    : public CQznBaseModuleCLSIDImplT<CProcessRegMonitorObject, &CLSID_ProcessRegMonitorObject>,
      public CQznModuleControlImplT<CProcessRegMonitorObject>,
      public CQznModuleEventImplT<CProcessRegMonitorObject>,
      public CQznModulePropertySetting,
      public CQznStatInfoImpl,
      public CSimpleDetectionAnalyzerSinkImpl,
      public IDispatchImpl<IQznProcessRegMonitorObject, &IID_IQznProcessRegMonitorObject>,
      public CComConnectionPointContainer,
      public IProvideClassInfo2Impl<&CLSID_ProcessRegMonitorObject, &DIID__IQznProcessRegEvent>,
      public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CProcessRegMonitorObject)
  COM_INTERFACE_ENTRY(IQznProcessRegMonitorObject)
  COM_INTERFACE_ENTRY_IID(IID_IDispatch, IQznProcessRegMonitorObject)
  COM_INTERFACE_ENTRY(IQznBaseModule)
  COM_INTERFACE_ENTRY(IQznModuleControl)
  COM_INTERFACE_ENTRY(IQznLogInfo)
  COM_INTERFACE_ENTRY(IQznModulePropertySetting)
  COM_INTERFACE_ENTRY(IQznStatInfo)
  COM_INTERFACE_ENTRY(IQznSimpleDetectionAnalyzerSink)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY_IID(IID_IProvideClassInfo, IProvideClassInfo2)
  END_COM_MAP()

  CProcessRegMonitorObject();
  ~CProcessRegMonitorObject() override;

  // S_FALSE (the object still exists) when the driver could not be installed or opened.
  HRESULT FinalConstruct();
  void FinalRelease();

  // IQznBaseModule
  STDMETHODIMP Clear() override;
  // IQznModuleControl
  STDMETHODIMP Stop() override;
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Resume() override;
  // IQznLogInfo
  STDMETHODIMP SinkLogModule(IDispatch* piLogModule) override;
  // IQznModulePropertySetting
  STDMETHODIMP UpdatePropertySetting() override;
  STDMETHODIMP SaveSettings(IUnknown* pParantStg) override;
  STDMETHODIMP LoadSettings(IUnknown* pParantStg) override;
  bool VerifyProperty(const std::wstring& id, const wchar_t* pszValue, std::wstring* pMessage) override;
  // IQznStatInfo
  STDMETHODIMP InitStatInfo() override;
  // IQznSimpleDetectionAnalyzerSink
  STDMETHODIMP OnRegisteSample() override;
  void BuildDetectionDescription(long nPolicyID, IQznMiscEventRecordObject* pRecord, std::wstring* pText) override;
  // IQznProcessRegMonitorObject
  STDMETHODIMP get_ProcLogBufSize(ULONG* pVal) override;
  STDMETHODIMP put_ProcLogBufSize(ULONG newVal) override;
  STDMETHODIMP get_RegLogBufSize(ULONG* pVal) override;
  STDMETHODIMP put_RegLogBufSize(ULONG newVal) override;
  STDMETHODIMP GetProcessLogObjects(IDispatch** ppILogObject) override;
  STDMETHODIMP GetRegistryLogObjects(IDispatch** ppILogObject) override;
  STDMETHODIMP AppendProcFilter(ULONG nPID, ULONG nMask) override;
  STDMETHODIMP RemvoeProcFilter(ULONG nPID) override;
  STDMETHODIMP ResetProcFilter() override;
  STDMETHODIMP EnableProcRWCtrl(long bEnable) override;
  STDMETHODIMP EnableProcFilter(long bEnable) override;
  STDMETHODIMP AppendRegFilter(ULONG nPID, ULONG nMask) override;
  STDMETHODIMP RemvoeRegFilter(ULONG nPID) override;
  STDMETHODIMP ResetRegFilter() override;
  STDMETHODIMP EnableRegRWCtrl(long bEnable) override;
  STDMETHODIMP EnableRegFilter(long bEnable) override;

  static constexpr size_t kCounterCount = 15;

 private:
  bool ConnectDriver();
  HRESULT SendControl(uint32_t nCode, uint32_t nFirst, uint32_t nSecond);
  // Bytes the read of one queue returned into the event buffer; 0 when it failed.
  size_t ReadQueue(uint32_t nCode);
  void StartWorker();
  void EndWorker();
  static DWORD WINAPI WorkerEntry(LPVOID pParam);
  void WorkerLoop();
  void DrainProcessQueue();
  void DrainImageQueue();
  void DrainRegistryQueue();
  // A drain already read is finished whole unless the module was stopped.
  bool KeepWalking() const { return m_nState != 1; }
  class CAnnounceList;
  void Count(uint32_t nOperation);
  void Announce(CLogRecorderBase* pRecord);
  void Detect(CLogRecorderBase* pRecord);
  void Append(IQznLogObject* pLog, CLogRecorderBase* pRecord);
  void DeclareLog(IQznLogObject* pLog, const CLogRecorderBase& prototype, uint32_t nFields);

  int32_t m_nProcLogBufSize = 2048;  // KB
  int32_t m_nRegLogBufSize = 2048;   // KB
  int32_t m_nProcLogEnable = 1;
  int32_t m_nRegLogEnable = 1;
  CComPtr<IQznLogObject> m_pProcLog;  // counted
  CComPtr<IQznLogObject> m_pRegLog;   // counted
  HANDLE m_hDevice = INVALID_HANDLE_VALUE;
  HANDLE m_hDriverEvents[3] = {};  // process, image, registry; null when not opened
  HANDLE m_hStopEvent = nullptr;   // manual reset; wakes the worker at Stop and Pause
  CNtDriverController m_controller;
  CByteBuffer m_buffer{1024};
  uint8_t* m_pEventBuffer = nullptr;  // kPmReadBufferBytes
  CModuleWorker m_worker;
  // Threads: the counters, sample, decoder and logs are set up on the host's thread before a
  // capture and used by the worker while it runs; no lock.
  CComPtr<IQznStatCounter> m_counters[kOpKeyHandleClose + 1];  // by operation code
  long m_nSample = 0;
  bool m_bSample = false;
  CProcRegDecoder m_decoder;
  CComConnectionPoint m_cpProcessRegEvent;
  // Worker only: the subscribers of the drain being walked, each with a reference.
  std::vector<CComPtr<IUnknown>> m_announceTo;
  CComConnectionPoint m_cpPropertyNotify;
};
