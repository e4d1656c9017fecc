/*
 * Reads record fields as text or numbers and keeps the map from list columns to record properties.
 * Text passes through CopyCellText, which ends it inside the fixed buffer; a missing record set or
 * a failed call gives empty text or 0.
 */
#include "list_cells.h"

#include <algorithm>
#include <cstring>

long CopyCellText(IQznRecordSet* pRecordSet, long nRow, long nProperty, BYTE* pBuffer) {
  long nBytes = 0;
  if (!pRecordSet || FAILED(pRecordSet->CopyFieldText(nRow, nProperty, pBuffer, kCellTextCapacity, &nBytes))) nBytes = 0;
  // A length the engine should never give (odd, negative, too long) still ends inside the buffer.
  long nUnits = std::clamp(nBytes, 0L, kCellTextCapacity) / 2;
  // The largest length, 3094 bytes, gives 1547 units and puts the terminator into the last two
  // bytes of the buffer. An odd length of 7 gives 3 units.
  reinterpret_cast<WCHAR*>(pBuffer)[nUnits] = 0;
  return nUnits;
}

CString GetCellText(IQznRecordSet* pRecordSet, long nRow, long nProperty) {
  alignas(WCHAR) BYTE buffer[kCellBufferBytes];
  long nUnits = CopyCellText(pRecordSet, nRow, nProperty, buffer);
  return CString(reinterpret_cast<const WCHAR*>(buffer), static_cast<int>(nUnits));
}

BOOL GetFieldNumber(IQznRecordSet* pRecordSet, long nRow, long nProperty, LONGLONG* pValue) {
  *pValue = 0;
  if (!pRecordSet) return FALSE;
  VARIANT value;
  ::VariantInit(&value);
  if (FAILED(pRecordSet->GetFieldValue(nRow, nProperty, &value))) return FALSE;
  VARIANT number;
  ::VariantInit(&number);
  BOOL bOk = SUCCEEDED(::VariantChangeType(&number, &value, 0, VT_I8));
  if (bOk) *pValue = number.llVal;
  ::VariantClear(&number);
  ::VariantClear(&value);
  return bOk;
}

// A failure and a stored 0 look the same here; the overload above tells them apart.
LONGLONG GetFieldNumber(IQznRecordSet* pRecordSet, long nRow, long nProperty) {
  LONGLONG value = 0;
  GetFieldNumber(pRecordSet, nRow, nProperty, &value);
  return value;
}

void CColumnPropertyMap::SetColumn(int nColumn, long nProperty) {
  if (nColumn < 0) return;
  size_t pos = static_cast<size_t>(nColumn);
  // Fills the gap when columns arrive out of order: on an empty map, column 2 with property 7
  // gives -1, -1, 7. Setting column 0 afterwards shifts all three to the right, as inserting into
  // the list does.
  if (pos > m_properties.size()) m_properties.resize(pos, kNoProperty);
  m_properties.insert(m_properties.begin() + static_cast<std::ptrdiff_t>(pos), nProperty);
}

void CColumnPropertyMap::RemoveColumn(int nColumn) {
  if (nColumn >= 0 && nColumn < GetColumnCount()) m_properties.erase(m_properties.begin() + nColumn);
}

long CColumnPropertyMap::PropertyOf(int nColumn) const {
  return nColumn >= 0 && nColumn < GetColumnCount() ? m_properties[static_cast<size_t>(nColumn)] : kNoProperty;
}

int CColumnPropertyMap::ColumnOf(long nProperty) const {
  auto it = std::find(m_properties.begin(), m_properties.end(), nProperty);
  return it == m_properties.end() ? -1 : static_cast<int>(it - m_properties.begin());
}
