// The file-system monitor module: a COM object that the engine hosts. Its fetcher thread takes
// the minifilter's records in batches; its worker thread decodes, counts, checks, announces
// and logs them.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "activity_records.h"
#include "byte_buffer.h"
#include "com_connection.h"
#include "com_dispatch.h"
#include "com_object.h"
#include "driver_controller.h"
#include "module_worker.h"
#include "engine_wrappers.h"
#include "file_record_decoder.h"
#include "module_base.h"
#include "property_entry.h"

class CFileMonitorObject : public CQznBaseModuleCLSIDImplT<CFileMonitorObject, &CLSID_FileMonitorObject>,
                           public CQznModuleControlImplT<CFileMonitorObject>,
                           public CQznModuleEventImplT<CFileMonitorObject>,
                           public CQznModulePropertySetting,
                           public CQznStatInfoImpl,
                           public CSimpleDetectionAnalyzerSinkImpl,
                           public IDispatchImpl<IQznFileMonitorObject, &IID_IQznFileMonitorObject>,
                           public CComConnectionPointContainer,
                           public IProvideClassInfo2Impl<&CLSID_FileMonitorObject, &DIID__IQznFileEvent>,
                           public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CFileMonitorObject)
  COM_INTERFACE_ENTRY(IQznFileMonitorObject)
  COM_INTERFACE_ENTRY_IID(IID_IDispatch, IQznFileMonitorObject)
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

  CFileMonitorObject();
  ~CFileMonitorObject() override;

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
  // IQznFileMonitorObject
  STDMETHODIMP get_LogBufferSize(ULONG* pVal) override;
  STDMETHODIMP put_LogBufferSize(ULONG newVal) override;
  STDMETHODIMP GetFileLogObjects(IDispatch** ppILogObject) override;
  STDMETHODIMP AppendFilter(ULONG nPID, ULONG nMask) override;
  STDMETHODIMP RemvoeFilter(ULONG nPID) override;
  STDMETHODIMP ResetFilter() override;
  STDMETHODIMP EnableRWCtrl(long bEnable) override;
  STDMETHODIMP EnableFilter(long bEnable) override;


  static constexpr DWORD kPollPauseMs = 100;
  // Fetched batches waiting for the worker. A device round trip costs about as much as
  // handling a whole batch, so the next fetch runs while the worker handles the last one.
  static constexpr size_t kFetchAhead = 4;

 private:
  bool ConnectDriver();
  HRESULT SendCommand(uint32_t nCommand, uint32_t nArg1, uint32_t nArg2, void* pReply = nullptr,
                      DWORD nReplyBytes = 0, DWORD* pReturned = nullptr);
  void StartWorker();
  void WaitForWorker();
  static DWORD WINAPI WorkerEntry(LPVOID pParam);
  static DWORD WINAPI FetcherEntry(LPVOID pParam);
  void WorkerLoop();
  void FetcherLoop();
  void HandleRecord(CFileActivityRecord* pRecord);

  int32_t m_nLogBufferSize = 4096;  // KB
  int32_t m_nEnableLog = 1;
  CComPtr<IQznLogObject> m_pLogObject;  // counted
  HANDLE m_hPort = nullptr;
  bool m_bFilterLoaded = false;
  CNtDriverController m_controller;
  CByteBuffer m_buffer{1024};
  // kFetchAhead event buffers of kFetchBufferBytes each, used in turn. Threads: the fetcher
  // fills free slots and the worker handles full ones; the slot counts, m_fetched and the
  // flags below are guarded by m_slotLock (an in-process lock: no server call per batch).
  uint8_t* m_pEventBuffer = nullptr;
  DWORD m_fetched[kFetchAhead] = {};  // bytes of each full slot
  size_t m_nFetchSlot = 0;            // the fetcher's next slot
  size_t m_nWorkSlot = 0;             // the worker's next slot
  size_t m_nFullSlots = 0;
  bool m_bQuit = false;         // State has left 2
  bool m_bFetcherDone = true;   // no fetcher runs: the worker ends once no slot is full
  CRITICAL_SECTION m_slotLock;
  CONDITION_VARIABLE m_slotFreed = CONDITION_VARIABLE_INIT;  // also wakes the fetcher for m_bQuit
  CONDITION_VARIABLE m_slotFilled = CONDITION_VARIABLE_INIT;  // also wakes the worker at the fetcher's end
  CModuleWorker m_fetcher;
  CModuleWorker m_worker;
  // Threads: the counters, sample and decoder are set up on the host's thread before a
  // capture and used by the worker while it runs; no lock.
  CComPtr<IQznStatCounter> m_counters[12];  // by operation code - 17
  long m_nSample = 0;
  bool m_bSample = false;
  CFileRecordDecoder m_decoder;
  CComConnectionPoint m_cpFileEvent;
  CComConnectionPoint m_cpPropertyNotify;
};
