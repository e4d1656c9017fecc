// The engine's records as the report reads them: a record set of one schema under a filter
// ("pid = 1234") with the count read when it was made, so that a capture appending meanwhile
// does not move the end of a table. Empty when the object answers no schema or gives no record
// set. The schema and the record set are released with the object.
#pragma once

#include "appfw.h"
#include "com_ptr.h"
#include "qzn_engine.h"

class CReportRecords {
 public:
  CReportRecords(IUnknown* pObject, LPCWSTR lpszFilter);

  explicit operator bool() const { return m_pRecords != nullptr; }
  long GetCount() const { return m_nCount; }
  IQznRecordSet* GetRecordSet() const { return m_pRecords; }
  // The field's index, -1 when the schema has no such field.
  long Index(LPCWSTR lpszName) const;
  CString Text(long nRow, long nField) const;

 private:
  CComPtr<IQznPropertySchema> m_pSchema;
  CComPtr<IQznRecordSet> m_pRecords;
  long m_nCount = 0;
};

// The log object of the type from the report host's log module; null when there is none.
CComPtr<IQznLogObject> GetReportLogObject(long nLogType);
