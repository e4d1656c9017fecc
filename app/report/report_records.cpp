/*
 * Opens one filtered record set on an engine object in the constructor and afterwards answers
 * field lookups and cell texts from it.
 */
#include "report_records.h"

#include "list_cells.h"
#include "report_generator.h"

CReportRecords::CReportRecords(IUnknown* pObject, LPCWSTR lpszFilter) {
  if (!pObject || FAILED(pObject->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&m_pSchema))) ||
      !m_pSchema) {
    return;
  }
  BSTR bstrFilter = ::SysAllocString(lpszFilter);
  // Only the out values count: a failed call leaves the record set null.
  m_pSchema->CreateRecordSet(bstrFilter, -1, 1, 1, &m_pRecords);
  ::SysFreeString(bstrFilter);
  // Without a record set the count stays 0, so a loop over the rows simply does not run.
  if (m_pRecords) m_pRecords->GetCount(&m_nCount);
}

// Call it only on an object that tests true: the schema is used here without a test, and a record
// set exists only where a schema was obtained.
long CReportRecords::Index(LPCWSTR lpszName) const {
  long nIndex = -1;
  BSTR bstrName = ::SysAllocString(lpszName);
  m_pSchema->GetIndex(bstrName, &nIndex);
  ::SysFreeString(bstrName);
  return nIndex;
}

CString CReportRecords::Text(long nRow, long nField) const { return ::GetCellText(m_pRecords, nRow, nField); }

CComPtr<IQznLogObject> GetReportLogObject(long nLogType) {
  CComPtr<IQznLogObject> log;
  if (IQznLogModule* pLogModule = GetReportHost().GetLogModule()) pLogModule->GetLogObjectByType(nLogType, &log);
  return log;
}
