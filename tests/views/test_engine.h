// The stand-in engine, in-process through COM, as the views meet it: log objects declared with
// the monitor modules' field tables, records appended in their serialised form, and a stand-in
// monitor module that hands out the logs and fires events at the pages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "com_connection.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

// One field as the modules declare it.
struct TestField {
  std::wstring name;
  std::wstring display;
  long type;   // 8 text, 19 unsigned 32-bit, 20 signed 64-bit
  long width;
  long flag;   // 1 visible, 2 copied, 4 kept by the engine
  long align;
};
// The file log's fields: the seven shown ones, then the hidden extras ending in "severity".
std::vector<TestField> FileFields();
// The registry log's: the seven shown ones and "severity".
std::vector<TestField> RegistryFields();

// One event row of a file- or registry-shaped log.
struct TestEvent {
  int64_t sequence = 1;
  std::string time = "10:11:12.131";
  uint32_t pid = 0;
  uint32_t operation = 17;
  std::string path;
  uint32_t result = 0;
  std::string summary;
  uint32_t severity = 1;
};

class CTestEngine {
 public:
  // The process's engine, made on first use (COM must be initialised on the thread).
  static CTestEngine& Get();
  // A new log object with the fields; owned by the caller.
  IQznLogObject* CreateLog(const std::vector<TestField>& fields, long nBufferBytes = 4 * 1024 * 1024);
  // The record in the fields' layout (texts ANSI); the event's fields fill the first seven and
  // "severity", the others stay 0 or empty.
  static std::vector<uint8_t> Serialize(const std::vector<TestField>& fields, const TestEvent& event);
  static HRESULT Append(IQznLogObject* pLog, const std::vector<TestField>& fields, const TestEvent& event);
  // Makes the named engine method fail with hr (S_OK lifts it).
  void FailMethod(LPCWSTR lpszMethod, HRESULT hr);
  // The engine's private feed, with a reference for the caller; null without an engine.
  struct IQznEngineFeed* Feed();

 private:
  CTestEngine();
  IQznGraphManager* m_pGraph = nullptr;
  IQznLogModule* m_pLogModule = nullptr;
};

// A monitor module as far as the pages use one: its log objects and its event connection
// points. Fire() calls the subscribed sinks as the module's worker thread would.
class CTestMonitor : public IQznFileMonitorObject,
                     public IQznProcessRegMonitorObject,
                     public CComConnectionPointContainer {
 public:
  static CTestMonitor* Create();  // one reference

  IDispatch* m_pFileLog = nullptr;      // held, may stay null
  IDispatch* m_pProcessLog = nullptr;
  IDispatch* m_pRegistryLog = nullptr;
  void SetLogs(IUnknown* pFile, IUnknown* pProcess, IUnknown* pRegistry);

  HRESULT FireFileEvent(long nOperation, long nPID);
  HRESULT FireProcessEvent(long nOperation, long nPID);
  size_t FileSinkCount() { return m_fileEvents.Sinks().size(); }
  size_t ProcessSinkCount() { return m_processEvents.Sinks().size(); }

  // IUnknown (one object, one count).
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IDispatch: not used by the pages.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // IQznFileMonitorObject
  STDMETHODIMP get_LogBufferSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_LogBufferSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileLogObjects(IDispatch** pp) override { return Hand(m_pFileLog, pp); }
  STDMETHODIMP AppendFilter(ULONG, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP RemvoeFilter(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP ResetFilter() override { return E_NOTIMPL; }
  STDMETHODIMP EnableRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableFilter(LONG) override { return E_NOTIMPL; }
  // IQznProcessRegMonitorObject
  STDMETHODIMP get_ProcLogBufSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ProcLogBufSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegLogBufSize(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegLogBufSize(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetProcessLogObjects(IDispatch** pp) override { return Hand(m_pProcessLog, pp); }
  STDMETHODIMP GetRegistryLogObjects(IDispatch** pp) override { return Hand(m_pRegistryLog, pp); }
  STDMETHODIMP AppendProcFilter(ULONG, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP RemvoeProcFilter(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP ResetProcFilter() override { return E_NOTIMPL; }
  STDMETHODIMP EnableProcRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableProcFilter(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP AppendRegFilter(ULONG, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP RemvoeRegFilter(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP ResetRegFilter() override { return E_NOTIMPL; }
  STDMETHODIMP EnableRegRWCtrl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP EnableRegFilter(LONG) override { return E_NOTIMPL; }

 private:
  CTestMonitor();
  virtual ~CTestMonitor();
  static HRESULT Hand(IDispatch* p, IDispatch** pp);
  LONG m_ref = 1;
  CComConnectionPoint m_fileEvents;
  CComConnectionPoint m_processEvents;
};
