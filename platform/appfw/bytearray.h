// CByteArray: a growable array of bytes (posted data of a navigation, buffers). Not here:
// serialisation, the grow-by setting (the vector grows geometrically).
#pragma once

#include <windows.h>

#include <vector>

#include "object.h"

// Wraps a std::vector of bytes behind signed indexes and counts: element reads and writes by index
// throw std::out_of_range outside the array, while SetAtGrow and InsertAt first lengthen it
// through SetSize when the index lies past the end.
class CByteArray : public CObject {
 public:
  CByteArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  // -1 when the array is empty.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // New elements are zero.
  void SetSize(INT_PTR nNewSize, INT_PTR /*nGrowBy*/ = -1) { m_data.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0); }
  void RemoveAll() { m_data.clear(); }
  void FreeExtra() { m_data.shrink_to_fit(); }

  // A negative index turns into a huge size_t in the cast, so at() throws for it too.
  BYTE GetAt(INT_PTR nIndex) const { return m_data.at(static_cast<size_t>(nIndex)); }
  void SetAt(INT_PTR nIndex, BYTE newElement) { m_data.at(static_cast<size_t>(nIndex)) = newElement; }
  BYTE& ElementAt(INT_PTR nIndex) { return m_data.at(static_cast<size_t>(nIndex)); }
  BYTE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  BYTE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
  const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  // Null when empty; otherwise the pointer is good only until the vector reallocates, as Add may
  // make it do.
  BYTE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

  // Grows the array when nIndex is past its end.
  void SetAtGrow(INT_PTR nIndex, BYTE newElement) {
    if (nIndex >= GetSize()) SetSize(nIndex + 1);
    m_data[static_cast<size_t>(nIndex)] = newElement;
  }
  INT_PTR Add(BYTE newElement) {
    m_data.push_back(newElement);
    return GetSize() - 1;
  }
  // The index of the first appended element.
  INT_PTR Append(const CByteArray& src) {
    INT_PTR first = GetSize();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return first;
  }
  void Copy(const CByteArray& src) {
    if (&src != this) m_data = src.m_data;
  }
  void InsertAt(INT_PTR nIndex, BYTE newElement, INT_PTR nCount = 1) {
    // The gap is padded with zeros: with 2 elements, InsertAt(5, b, 2) grows to 5, then fills
    // indexes 5 and 6.
    if (nIndex > GetSize()) SetSize(nIndex);
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), newElement);
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nIndex >= GetSize() || nCount <= 0) return;
    // A count running past the end is cut short: of 5 elements, RemoveAt(3, 10) erases indexes 3
    // and 4.
    INT_PTR end = nIndex + nCount < GetSize() ? nIndex + nCount : GetSize();
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + end);
  }

 private:
  std::vector<BYTE> m_data;
};
