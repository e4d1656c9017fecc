// Reading the cells of an activity list from the engine's record set, shared by the pages,
// export, copy and the report: one text buffer rule and one map from list columns to record
// properties (a property the engine keeps to itself has no column, so the two numberings part
// after it).
#pragma once

#include <vector>

#include "appfw.h"
#include "qzn_engine.h"

// The record set writes whole UTF-16 units and no terminator: it is given two bytes less than
// the buffer so that the terminator always fits behind the longest text.
constexpr long kCellBufferBytes = 3096;
constexpr long kCellTextCapacity = kCellBufferBytes - 2;

// Copies one field's text into pBuffer (kCellBufferBytes bytes) and terminates it; the number
// of UTF-16 units, 0 (empty text) when the record set has none or fails.
long CopyCellText(IQznRecordSet* pRecordSet, long nRow, long nProperty, BYTE* pBuffer);
CString GetCellText(IQznRecordSet* pRecordSet, long nRow, long nProperty);
// A field's value as an integer; FALSE (and 0) when the record set has none.
BOOL GetFieldNumber(IQznRecordSet* pRecordSet, long nRow, long nProperty, LONGLONG* pValue);
LONGLONG GetFieldNumber(IQznRecordSet* pRecordSet, long nRow, long nProperty);

class CColumnPropertyMap {
 public:
  static constexpr long kNoProperty = -1;
  static constexpr long kProcessColumn = -2;  // the column that shows the row's process

  void Clear() { m_properties.clear(); }
  // Column nColumn (where the list put it) shows nProperty.
  void SetColumn(int nColumn, long nProperty);
  void RemoveColumn(int nColumn);
  // kNoProperty for a column the map does not know.
  long PropertyOf(int nColumn) const;
  // The column that shows the property, or -1.
  int ColumnOf(long nProperty) const;
  int GetColumnCount() const { return static_cast<int>(m_properties.size()); }

 private:
  std::vector<long> m_properties;  // by column
};
