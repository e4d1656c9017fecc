// A module for the engine's hosting tests: it answers the framework interfaces the engine
// drives, writes down every call in order, and does what a monitor module does with the
// engine's objects (a registry log, counters, a detection sample).
#pragma once

#include <string>
#include <vector>

#include "engine_object.h"
#include "qzn_engine.h"

class CRecordingModule
    : public EngineObject<IQznBaseModule, IQznModuleControl, IQznLogInfo,
                          IQznModulePropertySetting, IQznStatInfo, IQznSimpleDetectionAnalyzerSink> {
 public:
  // A tag, when given, goes in front of every call noted, so that modules sharing one list can
  // be told apart.
  CRecordingModule(std::vector<std::string>* calls, bool* destroyed, std::string tag = "")
      : calls_(calls), destroyed_(destroyed), tag_(std::move(tag)) {}

  IQznLogObject* Log() const { return log_; }
  IQznStatCounter* Counter() const { return counter_; }
  DWORD SettingsValue() const { return settingsValue_; }
  void SetSettingsValue(DWORD value) { settingsValue_ = value; }
  DWORD DetectThread() const { return detectThread_; }

  // IQznBaseModule
  STDMETHODIMP get_Name(BSTR* pVal) override;
  STDMETHODIMP put_Name(BSTR) override { return S_OK; }
  STDMETHODIMP get_CLSID(BSTR* pVal) override;
  STDMETHODIMP get_Enable(LONG* pVal) override;
  STDMETHODIMP put_Enable(LONG) override { return S_OK; }
  STDMETHODIMP get_ApplicationType(LONG* pVal) override;
  STDMETHODIMP put_ApplicationType(LONG newVal) override;
  STDMETHODIMP IsConnectedWith(IQznBaseModule*) override { return S_FALSE; }
  STDMETHODIMP ConnectModule(IQznBaseModule*) override { return S_FALSE; }
  STDMETHODIMP AcceptModule(IQznBaseModule*) override { return S_FALSE; }
  STDMETHODIMP OnManagerNotify(LONG nEventCode, LONGLONG nEventParam1, LONGLONG) override;
  STDMETHODIMP SaveData(IUnknown*) override { return S_OK; }
  STDMETHODIMP LoadData(IUnknown*) override { return S_OK; }
  STDMETHODIMP Clear() override;
  // IQznModuleControl
  STDMETHODIMP get_State(LONG* pVal) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override { return S_FALSE; }
  STDMETHODIMP Resume() override { return S_FALSE; }
  // IQznLogInfo
  STDMETHODIMP SinkLogModule(IDispatch* piLogModule) override;
  STDMETHODIMP GetRecordLogText(LONG, LONG, IDispatch*, BSTR*) override { return S_OK; }
  // IQznModulePropertySetting
  STDMETHODIMP get_RootPropertyEntry(IQznPropertyEntry**) override { return E_POINTER; }
  STDMETHODIMP LookupGroup(LONG, IQznPropertyEntry**) override { return E_POINTER; }
  STDMETHODIMP UpdatePropertySetting() override { return S_OK; }
  STDMETHODIMP SaveSettings(IUnknown* pParantStg) override;
  STDMETHODIMP LoadSettings(IUnknown* pParantStg) override;
  // IQznStatInfo
  STDMETHODIMP InitStatInfo() override;
  STDMETHODIMP SinkStatObject(IDispatch* piStatObject) override;
  // IQznSimpleDetectionAnalyzerSink
  STDMETHODIMP Sink(IDispatch* piDetectionAnalyzer) override;
  STDMETHODIMP OnRegisteSample() override;
  STDMETHODIMP OnDetect(LONG nPolicyID, IQznMiscEventRecordObject* pRecord,
                        BSTR* pbstrEventDesc) override;

  // Detects through the kept analyser, as a worker thread does.
  HRESULT DetectRecord(IQznMiscEventRecordObject* record);
  IQznSimpleDetectionAnalyzer* Analyzer() const { return analyzer_; }

 private:
  ~CRecordingModule() override;
  void Note(const std::string& call) { calls_->push_back(tag_ + call); }

  std::vector<std::string>* calls_;
  bool* destroyed_;
  const std::string tag_;
  LONG applicationType_ = 1;
  LONG state_ = 1;
  IQznLogObject* log_ = nullptr;  // counted, like a module's own logs
  IQznStatObject* stats_ = nullptr;          // engine objects: not counted
  IQznSimpleDetectionAnalyzer* analyzer_ = nullptr;
  IQznStatCounter* counter_ = nullptr;       // counted
  LONG sample_ = 0;
  DWORD settingsValue_ = 0;
  DWORD detectThread_ = 0;
};

// An event record with the fields detection reads.
class CFakeRecord : public EngineObject<IQznMiscEventRecordObject> {
 public:
  CFakeRecord(ULONG pid, ULONG operation, const wchar_t* path)
      : pid_(pid), operation_(operation), path_(path) {}
  STDMETHODIMP get_Sequence(LONGLONG* v) override { *v = 0; return S_OK; }
  STDMETHODIMP put_Sequence(LONGLONG) override { return S_OK; }
  STDMETHODIMP get_Time(BSTR* v) override { return CopyText(L"", v); }
  STDMETHODIMP put_Time(BSTR) override { return S_OK; }
  STDMETHODIMP get_PID(ULONG* v) override { *v = pid_; return S_OK; }
  STDMETHODIMP put_PID(ULONG) override { return S_OK; }
  STDMETHODIMP get_Operation(ULONG* v) override { *v = operation_; return S_OK; }
  STDMETHODIMP put_Operation(ULONG) override { return S_OK; }
  STDMETHODIMP get_Path(BSTR* v) override { return CopyText(path_, v); }
  STDMETHODIMP put_Path(BSTR) override { return S_OK; }
  STDMETHODIMP get_Result(ULONG* v) override { *v = 0; return S_OK; }
  STDMETHODIMP put_Result(ULONG) override { return S_OK; }
  STDMETHODIMP get_Summary(BSTR* v) override { return CopyText(L"", v); }
  STDMETHODIMP put_Summary(BSTR) override { return S_OK; }
  STDMETHODIMP get_Severity(ULONG* v) override { *v = severity_; return S_OK; }
  STDMETHODIMP put_Severity(ULONG v) override { severity_ = v; return S_OK; }

 private:
  ULONG pid_, operation_;
  std::wstring path_;
  ULONG severity_ = 1;
};
