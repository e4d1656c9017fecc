// The program's read-only XML reader for the web service's replies.
#pragma once

#include "appfw.h"
#include "xml_reader_core.h"

class CXmlDocument {
 public:
  // Copies the text (null is an empty text) and parses it.
  explicit CXmlDocument(LPCWSTR text);

  // The next element among the current parent's children with this tag name; a null or empty
  // name takes the next element whatever its name.
  bool FindElement(LPCWSTR name);
  // The current element becomes the parent whose children FindElement walks.
  bool EnterElement();
  // The current element's attribute with entities decoded, or empty.
  CString GetAttribute(LPCWSTR name) const;

  // Empty after a successful parse, else why it failed.
  CString GetErrorText() const;

 private:
  XmlReaderCore m_core;
};
