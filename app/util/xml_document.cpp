/*
 * Adapts the UTF-16 parser core to the program's wide-character pointers and CString, forwarding
 * calls and converting results. Parsing runs in the constructor, so GetErrorText can be asked
 * right after it.
 */
#include "xml_document.h"

#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the reader works on UTF-16 units");

namespace {

// Reinterprets the units without copying, which relies on the size check above.
const char16_t* Units(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }

CString ToCString(const std::u16string& text) {
  return CString(reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

CXmlDocument::CXmlDocument(LPCWSTR text) : m_core(Units(text), text ? wcslen(text) : 0) {}

bool CXmlDocument::FindElement(LPCWSTR name) { return m_core.FindElement(Units(name), name ? wcslen(name) : 0); }

bool CXmlDocument::EnterElement() { return m_core.EnterElement(); }

CString CXmlDocument::GetAttribute(LPCWSTR name) const {
  return ToCString(m_core.GetAttribute(Units(name), name ? wcslen(name) : 0));
}

CString CXmlDocument::GetErrorText() const { return ToCString(m_core.ErrorText()); }
