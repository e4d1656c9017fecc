// Statistics and detection interfaces of a module, with thin wrappers over the engine's
// objects. Each wrapper does nothing and gives null when the engine object was never given.
#pragma once

#include <windows.h>

#include <string>

#include "com_dispatch.h"
#include "com_ptr.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

// InitStatInfo is module-specific.
class CQznStatInfoImpl : public IDispatchImpl<IQznStatInfo, &IID_IQznStatInfo> {
 public:
  STDMETHODIMP SinkStatObject(IDispatch* piStatObject) override;

  CComPtr<IQznStatistics> CreateStatistics(const wchar_t* pszName, const wchar_t* pszDescription);
  CComPtr<IQznStatCounter> RegisterCounterGroup(IQznStatistics* pStatistics, const wchar_t* pszId,
                                                const wchar_t* pszCaption);
  CComPtr<IQznStatCounter> CreateCounter(IQznStatCounter* pGroup, const wchar_t* pszId, const wchar_t* pszCaption);
  void ResetCounter(IQznStatCounter* pCounter);
  void IncrementCounter(IQznStatCounter* pCounter);

  IQznStatObject* StatObject() const { return m_pStatObject; }

 protected:
  IQznStatObject* m_pStatObject = nullptr;  // not counted: the engine owns it
};

// OnRegisteSample is module-specific; OnDetect texts come from BuildDetectionDescription.
class CSimpleDetectionAnalyzerSinkImpl
    : public IDispatchImpl<IQznSimpleDetectionAnalyzerSink, &IID_IQznSimpleDetectionAnalyzerSink> {
 public:
  STDMETHODIMP Sink(IDispatch* piDetectionAnalyzer) override;
  STDMETHODIMP OnDetect(long nPolicyID, IQznMiscEventRecordObject* piMiscEventRecordObject,
                        BSTR* pbstrEventDesc) override;

  virtual void BuildDetectionDescription(long nPolicyID, IQznMiscEventRecordObject* pRecord, std::wstring* pText) = 0;

  // The sample handle, or -1 without an analyzer or when registering failed.
  long RegisterDetectionSample(const wchar_t* pszName);
  CComPtr<IPolicyObject> AddDetectionPolicy(long nSample, long nPolicyId, const wchar_t* pszPattern,
                                            const wchar_t* pszDescription, long nSeverity, long nCaseSensitivity);
  void AddPolicyOperationOption(IPolicyObject* pPolicy, long nOptionType, long nOperator, long nValue);

  IQznSimpleDetectionAnalyzer* DetectionAnalyzer() const { return m_pDetectionAnalyzer; }

 protected:
  IQznSimpleDetectionAnalyzer* m_pDetectionAnalyzer = nullptr;  // not counted
};
