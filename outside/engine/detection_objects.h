// The detection analyser: samples with their sinks, policies and options, and Detect.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "detection_rules.h"
#include "engine_core.h"
#include "engine_object.h"
#include "qzn_engine.h"

// Samples and policies are set up by the host's thread and read by the modules' worker threads
// in Detect: guarded by the state's lock. Policy and option objects share the state.
struct DetectionState {
  struct Sample {
    std::wstring name;
    IQznSimpleDetectionAnalyzerSink* sink = nullptr;  // counted, released at shutdown
    std::vector<std::shared_ptr<DetectionPolicy>> policies;
  };
  DetectionState() { InitializeCriticalSection(&lock); }
  ~DetectionState() { DeleteCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<Sample> samples;
};

class CDetectionAnalyzer : public EngineObject<IQznSimpleDetectionAnalyzer> {
 public:
  explicit CDetectionAnalyzer(std::shared_ptr<EngineCore> core);

  STDMETHODIMP RegisterSample(LONG nParam1, BSTR bstrName, IDispatch* pSink,
                              LONG* pSample) override;
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP CreatePolicy(LONG nSample, LONG nPolicyID, IPolicyObject** ppPolicy) override;
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Detect(LONG nSample, IQznMiscEventRecordObject* pRecord) override;

  // Lets go of the modules' sinks, so that the modules can go.
  void ReleaseSinks();

 private:
  ~CDetectionAnalyzer() override;
  std::shared_ptr<EngineCore> core_;
  std::shared_ptr<DetectionState> state_;
};
