/*
 * Wraps the engine's statistics and detection interfaces so that modules can call them with plain
 * strings and without checking whether the engine supplied them. The engine first passes its
 * object to SinkStatObject or Sink; until then the other calls do nothing or return null or -1.
 * Statistics are built from the top down: statistics object, counter group, counter. Detection
 * goes from sample to policy to policy option, and the engine asks for the event text through
 * OnDetect.
 */
#include "engine_wrappers.h"

#include "crt_format.h"
#include "module_base.h"

// A failed call leaves an earlier m_pStatObject in place. Since no reference is held, the pointer
// is valid only as long as the engine keeps the object alive.
STDMETHODIMP CQznStatInfoImpl::SinkStatObject(IDispatch* piStatObject) {
  if (!piStatObject) return E_POINTER;
  IQznStatObject* stat = nullptr;
  HRESULT hr = piStatObject->QueryInterface(IID_IQznStatObject, reinterpret_cast<void**>(&stat));
  if (FAILED(hr)) return hr;
  stat->Release();  // kept without a reference: the engine owns it
  m_pStatObject = stat;
  return S_OK;
}

// Null is the only sign of failure, whether the engine object is absent, a string could not be
// made or the engine refused; the HRESULT is dropped.
CComPtr<IQznStatistics> CQznStatInfoImpl::CreateStatistics(const wchar_t* pszName, const wchar_t* pszDescription) {
  CComPtr<IQznStatistics> stats;
  if (!m_pStatObject) return stats;
  CComBSTR name(pszName), description(pszDescription);
  if (!name || !description) return stats;
  m_pStatObject->CreateStatistics(name, description, &stats);
  return stats;
}

CComPtr<IQznStatCounter> CQznStatInfoImpl::RegisterCounterGroup(IQznStatistics* pStatistics, const wchar_t* pszId,
                                                                const wchar_t* pszCaption) {
  CComPtr<IQznStatCounter> group;
  if (!m_pStatObject || !pStatistics) return group;
  CComBSTR id(pszId), caption(pszCaption);
  if (!id || !caption) return group;
  // The engine's success code alone is not relied on: the pointer is tested too before the group's
  // data is set to 0.
  if (SUCCEEDED(pStatistics->RegisterStatCounterGroup(id, caption, 0, &group)) && group) group->put_Data(0);
  return group;
}

// Needs a group from RegisterCounterGroup. A null group gives a null counter, so one failed
// registration passes quietly down the chain.
CComPtr<IQznStatCounter> CQznStatInfoImpl::CreateCounter(IQznStatCounter* pGroup, const wchar_t* pszId,
                                                         const wchar_t* pszCaption) {
  CComPtr<IQznStatCounter> counter;
  if (!m_pStatObject || !pGroup) return counter;
  CComBSTR id(pszId), caption(pszCaption);
  if (!id || !caption) return counter;
  if (SUCCEEDED(pGroup->CreateChildCounter(id, caption, 0, &counter)) && counter) counter->put_Data(0);
  return counter;
}

// Sets an absolute value, while IncrementCounter applies a change of 1. Both ignore a null
// counter, so results of failed registrations can be passed in unchecked.
void CQznStatInfoImpl::ResetCounter(IQznStatCounter* pCounter) {
  if (m_pStatObject && pCounter) m_pStatObject->SetStatCounter(pCounter, 0, 0);
}

void CQznStatInfoImpl::IncrementCounter(IQznStatCounter* pCounter) {
  if (m_pStatObject && pCounter) m_pStatObject->ChangeStatValue(pCounter, 1, 0);
}

STDMETHODIMP CSimpleDetectionAnalyzerSinkImpl::Sink(IDispatch* piDetectionAnalyzer) {
  if (!piDetectionAnalyzer) return E_POINTER;
  IQznSimpleDetectionAnalyzer* analyzer = nullptr;
  HRESULT hr = piDetectionAnalyzer->QueryInterface(IID_IQznSimpleDetectionAnalyzer, reinterpret_cast<void**>(&analyzer));
  if (FAILED(hr)) return hr;
  analyzer->Release();  // kept without a reference: the engine owns it
  m_pDetectionAnalyzer = analyzer;
  return S_OK;
}

// The record is handed on as it came, null included, so BuildDetectionDescription has to deal with
// that. If it writes nothing, the empty text is what gets copied.
STDMETHODIMP CSimpleDetectionAnalyzerSinkImpl::OnDetect(long nPolicyID, IQznMiscEventRecordObject* piMiscEventRecordObject,
                                                        BSTR* pbstrEventDesc) {
  if (!pbstrEventDesc) return E_POINTER;
  std::wstring text;
  BuildDetectionDescription(nPolicyID, piMiscEventRecordObject, &text);
  return QznCopyText(text, pbstrEventDesc);
}

long CSimpleDetectionAnalyzerSinkImpl::RegisterDetectionSample(const wchar_t* pszName) {
  if (!m_pDetectionAnalyzer) return -1;
  CComBSTR name(pszName);
  long sample = -1;
  // The cast picks this object's sink interface explicitly, so the engine receives the pointer for
  // that base.
  if (!name || FAILED(m_pDetectionAnalyzer->RegisterSample(-1, name, static_cast<IQznSimpleDetectionAnalyzerSink*>(this),
                                                           &sample))) {
    return -1;
  }
  return sample;
}

// nSample is the value RegisterDetectionSample returned; it is not checked here, so callers should
// stop at -1. Results of the setters are ignored: a non-null policy means it was created, not that
// each setting was accepted.
CComPtr<IPolicyObject> CSimpleDetectionAnalyzerSinkImpl::AddDetectionPolicy(long nSample, long nPolicyId,
                                                                             const wchar_t* pszPattern,
                                                                             const wchar_t* pszDescription, long nSeverity,
                                                                             long nCaseSensitivity) {
  CComPtr<IPolicyObject> policy;
  if (!m_pDetectionAnalyzer) return policy;
  if (FAILED(m_pDetectionAnalyzer->CreatePolicy(nSample, nPolicyId, &policy)) || !policy) return CComPtr<IPolicyObject>();
  CComBSTR pattern(pszPattern), description(pszDescription);
  policy->put_PatternSettings(pattern);
  policy->put_Description(description);
  policy->put_CaseSensitivity(nCaseSensitivity);
  policy->put_Severity(nSeverity);
  return policy;
}

// The option's value travels as decimal text, so 0x10 is sent as "16". The cast to int loses
// nothing, as long has 32 bits on Windows too. Failure is silent: the policy then simply lacks
// this option.
void CSimpleDetectionAnalyzerSinkImpl::AddPolicyOperationOption(IPolicyObject* pPolicy, long nOptionType, long nOperator,
                                                                long nValue) {
  if (!pPolicy) return;
  CComPtr<IPolicyOption> option;
  if (FAILED(pPolicy->CreateOption(nOptionType, &option)) || !option) return;
  option->put_Operator(nOperator);
  CComBSTR value(CrtFormatStringW(L"%d", int(nValue)).c_str());
  option->put_Value(value);
}
