// The file-system monitor module: a COM object that the engine hosts. Three threads run a
// capture as a pipeline: the fetcher takes the minifilter's records in batches, the decoder
// decodes and serialises each batch, the worker counts, checks, announces and logs its
// records in order.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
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
  // Batches in the pipeline. A device round trip costs about as much as handling a whole
  // batch, so the next fetch runs while the last batches are decoded and handled.
  static constexpr size_t kFetchAhead = 4;
  // Records are at least kFileRecordStrideBase bytes apart.
  static constexpr size_t kMaxBatchRecords = kFetchBufferBytes / kFileRecordStrideBase + 1;

 private:
  bool ConnectDriver();
  HRESULT SendCommand(uint32_t nCommand, uint32_t nArg1, uint32_t nArg2, void* pReply = nullptr,
                      DWORD nReplyBytes = 0, DWORD* pReturned = nullptr);
  void StartWorker();
  void WaitForWorker();
  static DWORD WINAPI WorkerEntry(LPVOID pParam);
  static DWORD WINAPI FetcherEntry(LPVOID pParam);
  static DWORD WINAPI DecoderEntry(LPVOID pParam);
  void WorkerLoop();
  void FetcherLoop();
  void DecoderLoop();
  void DecodeBatch(size_t nSlot);
  struct CDecodedRecord;
  void HandleRecord(CDecodedRecord& item);

  int32_t m_nLogBufferSize = 4096;  // KB
  int32_t m_nEnableLog = 1;
  CComPtr<IQznLogObject> m_pLogObject;  // counted
  HANDLE m_hPort = nullptr;
  bool m_bFilterLoaded = false;
  CNtDriverController m_controller;
  // One record of a batch, decoded and serialised.
  struct CDecodedRecord {
    CComPtr<CComObject<CFileActivityRecord>> record;  // made on first use
    CByteBuffer bytes{1024};
    bool bSerialized = false;  // written whole: only then is it appended
  };
  // One fetch and what the decoder made of it.
  struct CFetchSlot {
    DWORD nBytes = 0;
    size_t nRecords = 0;
    CDecodedRecord items[kMaxBatchRecords];
  };
  // Slot n % kFetchAhead holds batch n. Threads: batches [m_nHandled, m_nDecoded) belong to the
  // worker, [m_nDecoded, m_nFetched) to the decoder, the remaining slots to the fetcher; the
  // counters and flags are guarded by m_slotLock (an in-process lock: no server call per
  // batch), and m_slotChanged is woken at every change of them.
  std::unique_ptr<CFetchSlot[]> m_slots;
  uint8_t* m_pEventBuffer = nullptr;  // kFetchAhead event buffers of kFetchBufferBytes
  size_t m_nFetched = 0;
  size_t m_nDecoded = 0;
  size_t m_nHandled = 0;
  bool m_bQuit = false;         // State has left 2
  bool m_bFetcherDone = true;   // no fetcher runs
  bool m_bDecoderDone = true;   // no decoder runs: the worker ends once it has handled all
  CRITICAL_SECTION m_slotLock;
  CONDITION_VARIABLE m_slotChanged = CONDITION_VARIABLE_INIT;
  CModuleWorker m_fetcher;
  CModuleWorker m_decoderThread;
  CModuleWorker m_worker;
  // Threads: the counters, sample and decoder are set up on the host's thread before a
  // capture and used by the worker (the decoder by the decoder thread) while it runs; no lock.
  CComPtr<IQznStatCounter> m_counters[12];  // by operation code - 17
  long m_nSample = 0;
  bool m_bSample = false;
  CFileRecordDecoder m_decoder;
  CComConnectionPoint m_cpFileEvent;
  CComConnectionPoint m_cpPropertyNotify;
};
