// The log module, its log objects with their property schema, record sets and property info.
#pragma once

#include <map>
#include <memory>

#include "engine_core.h"
#include "engine_object.h"
#include "qzn_engine.h"
#include "record_view.h"

class CLogObject;

// One COM object per log, kept for the engine's lifetime so that every caller sees the same one.
class CLogModule : public EngineObject<IQznLogModule> {
 public:
  explicit CLogModule(std::shared_ptr<EngineCore> core);

  STDMETHODIMP CreateLogObject(BSTR bstrName, LONG nBufferBytes, LONG nLogType, LONG nParam4,
                               LONG nParam5, IQznLogObject** ppLogObject) override;
  STDMETHODIMP GetLogObjects(IQznCollection** ppCollection) override;
  STDMETHODIMP GetLogObjectByID(LONG nID, IQznLogObject** ppLogObject) override;
  STDMETHODIMP GetLogObjectByType(LONG nLogType, IQznLogObject** ppLogObject) override;

  // The log object of a log, made on first use; no reference of the caller's own.
  CLogObject* ObjectFor(const std::shared_ptr<LogTable>& log);

 private:
  ~CLogModule() override;
  std::shared_ptr<EngineCore> core_;
  CRITICAL_SECTION lock_;  // guards objects_
  std::map<uint32_t, CLogObject*> objects_;  // counted
};

// A property schema over one log; the log object and the IP module's conversations answer it.
HRESULT CreateRecordSetOn(const std::shared_ptr<EngineCore>& core,
                          const std::shared_ptr<LogTable>& log, BSTR filter, IQznRecordSet** out);
HRESULT PropertyCountOf(const std::shared_ptr<EngineCore>& core, const LogTable& log, LONG* out);
HRESULT PropertyInfoOf(const std::shared_ptr<EngineCore>& core, const LogTable& log, LONG index,
                       IQznPropertyInfo** out);
HRESULT IndexOfField(const std::shared_ptr<EngineCore>& core, const LogTable& log, BSTR name,
                     LONG* index);

class CLogObject : public EngineObject<IQznLogObject, IQznPropertySchema> {
 public:
  CLogObject(std::shared_ptr<EngineCore> core, std::shared_ptr<LogTable> log);
  const std::shared_ptr<LogTable>& Log() const { return log_; }

  // IQznLogObject
  STDMETHODIMP get_ID(LONG* pVal) override;
  STDMETHODIMP get_Name(BSTR* pVal) override;
  STDMETHODIMP put_Enable(LONG newVal) override;
  STDMETHODIMP get_Enable(LONG* pVal) override;
  STDMETHODIMP get_LogType(LONG* pVal) override;
  STDMETHODIMP put_BufferSize(LONG nBytes) override;
  STDMETHODIMP get_BufferSize(LONG* pVal) override;
  STDMETHODIMP get_FieldsCount(LONG* pVal) override;
  STDMETHODIMP SetField(LONG nIndex, BSTR bstrName, BSTR bstrDisplayName, LONG nType,
                        LONG nWidth, LONG nFlag, LONG nAlign, LONG nSpecialType) override;
  STDMETHODIMP put_FieldsCount(LONG newVal) override;
  STDMETHODIMP AppendLog(const BYTE* pData, LONG nLength) override;
  STDMETHODIMP put_LogInfo(IDispatch* pLogInfo) override;

  // IQznPropertySchema
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP CreateRecordSet(BSTR bstrFilter, LONG nParam2, LONG nParam3, LONG nParam4,
                               IQznRecordSet** ppRecordSet) override;
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP get_PropertyCount(LONG* pVal) override;
  STDMETHODIMP GetPropertyInfo(LONG nIndex, IQznPropertyInfo** ppInfo) override;
  STDMETHODIMP GetIndex(BSTR bstrFieldName, LONG* pIndex) override;
  // get_Name of the log object serves the schema's Name as well: the log's name.

 private:
  std::shared_ptr<EngineCore> core_;
  std::shared_ptr<LogTable> log_;
};
