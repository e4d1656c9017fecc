/*
 * Serves a tree of module settings over COM, where an entry reads and writes a program variable
 * through an untyped pointer and a data type code. The settings object holds the root, AddGroup
 * hangs groups below it, and AddChildEntry passes the settings pointer down to each new child.
 * Clients walk the tree with EnumeratePropertyEntry, which packs children into a collection, or
 * jump to a group with LookupGroup. put_Value stores text straight into the bound variable, while
 * Verify only asks the settings object. Counted references run from parent to child, so the tree
 * has no reference cycle.
 */
#include "property_entry.h"

#include <cstdlib>

#include "com_enum.h"
#include "crt_format.h"
#include "module_base.h"
#include "module_resources.h"

CComObject<CPAECollection>* CPAECollection::Create() {
  CComObject<CPAECollection>* p = nullptr;
  if (FAILED(CComObject<CPAECollection>::CreateInstance(&p))) return nullptr;
  return p;
}

STDMETHODIMP CPAECollection::get_Count(long* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = long(m_items.size());
  return S_OK;
}

// Numbers count from 1: with three items, 3 gives the item at position 2, while 0 and 4 give
// E_INVALIDARG. A key that is not in the map gives E_FAIL.
STDMETHODIMP CPAECollection::get_Item(VARIANT Index, VARIANT* pRetVal) {
  if (!pRetVal) return E_POINTER;
  size_t at;
  CComVariant number;
  // The number is tried first, so a text index such as "2" selects the second item even if a key
  // "2" exists.
  if (SUCCEEDED(VariantChangeType(&number, &Index, 0, VT_I4))) {
    long i = number.lVal;
    if (i < 1 || size_t(i) > m_items.size()) return E_INVALIDARG;
    at = size_t(i - 1);
  } else {
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &Index, 0, VT_BSTR))) return E_FAIL;
    auto it = m_keys.find(text.bstrVal ? text.bstrVal : L"");
    if (it == m_keys.end()) return E_FAIL;
    at = it->second;
  }
  VariantInit(pRetVal);
  return VariantCopy(pRetVal, &m_items[at]);
}

STDMETHODIMP CPAECollection::get__NewEnum(IUnknown** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // These are bitwise copies that share strings and interface pointers with m_items without owning
  // them, so they must not be cleared here.
  std::vector<VARIANT> items(m_items.begin(), m_items.end());
  IEnumVARIANT* e = nullptr;
  HRESULT hr = CComEnumVariant::Create(items.data(), items.size(), &e);
  *ppEnum = e;
  return hr;
}

HRESULT CPAECollection::Add(const VARIANT& item, const wchar_t* pszKey) {
  CComVariant copy;
  HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(&item));
  if (FAILED(hr)) return hr;
  m_items.push_back(std::move(copy));
  // Taken after the push, so the third item is stored as 2. Reusing a key points it at the newest
  // item; the older one stays reachable by number.
  if (pszKey) m_keys[pszKey] = m_items.size() - 1;
  return S_OK;
}

CComObject<CQznPropertyEntryObject>* CQznPropertyEntryObject::Create() {
  CComObject<CQznPropertyEntryObject>* p = nullptr;
  if (FAILED(CComObject<CQznPropertyEntryObject>::CreateInstance(&p))) return nullptr;
  return p;
}

STDMETHODIMP CQznPropertyEntryObject::get_ID(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return QznCopyText(m_strId, pVal);
}
STDMETHODIMP CQznPropertyEntryObject::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return QznCopyText(m_strName, pVal);
}
STDMETHODIMP CQznPropertyEntryObject::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return QznCopyText(m_strDescription, pVal);
}
STDMETHODIMP CQznPropertyEntryObject::get_DefaultValue(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return QznCopyText(m_strDefaultValue, pVal);
}

// An entry without a bound member, such as the root or a group from AddGroup, has an empty value.
// The data type alone decides how the untyped pointer is read, so it must match the variable's
// real type.
std::wstring CQznPropertyEntryObject::ValueText() const {
  if (!m_pMember) return std::wstring();
  switch (m_nDataType) {
    case Kordo_FDT_I2: return CrtFormatStringW(L"%d", int(*static_cast<const short*>(m_pMember)));
    case Kordo_FDT_I4:
    case Kordo_FDT_BOOL: return CrtFormatStringW(L"%d", int(*static_cast<const int32_t*>(m_pMember)));
    case Kordo_FDT_R4: return CrtFormatStringW(L"%f", double(*static_cast<const float*>(m_pMember)));
    case Kordo_FDT_R8: return CrtFormatStringW(L"%f", *static_cast<const double*>(m_pMember));
    case Kordo_FDT_I8: return CrtFormatStringW(L"%I64d", *static_cast<const long long*>(m_pMember));
    case Kordo_FDT_BSTR: return *static_cast<const std::wstring*>(m_pMember);
    default: return std::wstring();
  }
}

STDMETHODIMP CQznPropertyEntryObject::get_Value(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return QznCopyText(ValueText(), pVal);
}

// A null text counts as empty, which clears a string member and sets a numeric one to 0. Text that
// does not start with a number also gives 0.
STDMETHODIMP CQznPropertyEntryObject::put_Value(BSTR newVal) {
  // Stored as parsed; checking is Verify's, applying the module's UpdatePropertySetting's.
  const wchar_t* text = newVal ? newVal : L"";
  // Writing to an entry without a member succeeds and changes nothing.
  if (!m_pMember) return S_OK;
  switch (m_nDataType) {
    case Kordo_FDT_I2: *static_cast<short*>(m_pMember) = short(_wtoi(text)); break;
    case Kordo_FDT_I4: *static_cast<int32_t*>(m_pMember) = int32_t(_wtol(text)); break;
    case Kordo_FDT_BOOL: *static_cast<int32_t*>(m_pMember) = _wtoi(text); break;
    case Kordo_FDT_R4: *static_cast<float*>(m_pMember) = float(_wtof(text)); break;
    case Kordo_FDT_R8: *static_cast<double*>(m_pMember) = _wtof(text); break;
    case Kordo_FDT_BSTR: *static_cast<std::wstring*>(m_pMember) = text; break;
    case Kordo_FDT_I8: *static_cast<long long*>(m_pMember) = _wtoi64(text); break;
    default: break;
  }
  return S_OK;
}

STDMETHODIMP CQznPropertyEntryObject::get_DataType(Kordo_FIELD_DATA_TYPE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_nDataType;
  return S_OK;
}
STDMETHODIMP CQznPropertyEntryObject::get_InputStyle(Kordo_PROPERTY_INPUT_STYLE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_nInputStyle;
  return S_OK;
}
STDMETHODIMP CQznPropertyEntryObject::get_EntryType(Kordo_PROPERTY_ENTRY_TYPE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_nEntryType;
  return S_OK;
}

// The root has no parent and so gives E_POINTER too.
STDMETHODIMP CQznPropertyEntryObject::get_Parent(IQznPropertyEntry** pVal) {
  if (!pVal || !m_pParent) return E_POINTER;
  *pVal = m_pParent;
  m_pParent->AddRef();
  return S_OK;
}

STDMETHODIMP CQznPropertyEntryObject::EnumeratePropertyEntry(IQznCollection** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CComObject<CPAECollection>* list = CPAECollection::Create();
  if (!list) return E_OUTOFMEMORY;
  for (const auto& child : m_children) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    // The plain VARIANT borrows the child's pointer. The collection's own VariantCopy adds the
    // reference, so v is neither counted nor cleared.
    v.pdispVal = static_cast<IQznPropertyEntry*>(child.Get());
    HRESULT hr = list->Add(v);
    if (FAILED(hr)) {
      // Drops the only reference, which frees the list and the items copied so far. On success
      // that same reference passes to the caller.
      list->Release();
      return hr;
    }
  }
  *ppEnum = list;
  return S_OK;
}

// Checks the text passed in, not the stored value. S_FALSE is a success code, so callers must
// compare with S_OK instead of using SUCCEEDED. It also comes back when the entry has no settings
// object.
STDMETHODIMP CQznPropertyEntryObject::Verify(BSTR bstrVal, BSTR* pVal) {
  if (!m_pSetting) return S_FALSE;
  std::wstring message;
  bool valid = m_pSetting->VerifyProperty(m_strId, bstrVal ? bstrVal : L"", &message);
  if (pVal) {
    HRESULT hr = QznCopyText(message, pVal);
    if (FAILED(hr)) return hr;
  }
  return valid ? S_OK : S_FALSE;
}

STDMETHODIMP CQznPropertyEntryObject::GetModulePropertySetting(IDispatch** pModulePropertySetting) {
  if (!pModulePropertySetting || !m_pSetting) return E_POINTER;
  IDispatch* setting = static_cast<IQznModulePropertySetting*>(m_pSetting);
  setting->AddRef();
  *pModulePropertySetting = setting;
  return S_OK;
}

// The returned pointer carries no reference of its own, so the caller must not release it. pMember
// must stay valid as long as the entry can be read or written.
CQznPropertyEntryObject* CQznPropertyEntryObject::AddChildEntry(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                                                Kordo_FIELD_DATA_TYPE nDataType,
                                                                Kordo_PROPERTY_INPUT_STYLE nInputStyle,
                                                                Kordo_PROPERTY_ENTRY_TYPE nEntryType, void* pMember) {
  CComObject<CQznPropertyEntryObject>* entry = Create();
  if (!entry) return nullptr;
  entry->m_strId = pszId ? pszId : L"";
  entry->m_strName = LoadModuleString(nNameId);
  entry->m_strDescription = LoadModuleString(nDescriptionId);
  entry->m_nDataType = nDataType;
  entry->m_nInputStyle = nInputStyle;
  entry->m_nEntryType = nEntryType;
  entry->m_pMember = pMember;
  entry->m_pParent = this;
  // Copied once, so the parent must already have its settings pointer; SetRoot therefore has to
  // run before the first child is added.
  entry->m_pSetting = m_pSetting;
  // A snapshot of the member at this moment, so the variable must hold its default before the
  // entry is added. Later calls of put_Value leave this text alone. It needs the type and member
  // set above.
  entry->m_strDefaultValue = entry->ValueText();
  m_children.push_back(entry);  // the tree's reference
  entry->Release();             // the one Create gave
  return entry;
}

CQznPropertyEntryObject* CQznPropertyEntryObject::AddChildGroup(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                                                Kordo_FIELD_DATA_TYPE nDataType,
                                                                Kordo_PROPERTY_INPUT_STYLE nInputStyle,
                                                                Kordo_PROPERTY_ENTRY_TYPE nEntryType, void* pMember) {
  return AddChildEntry(pszId, nNameId, nDescriptionId, nDataType, nInputStyle, nEntryType, pMember);
}

// A child is compared before its own subtree is searched, so an outer group wins over a nested one
// of the same type. The result is not counted; LookupGroup adds the reference for its client.
CQznPropertyEntryObject* CQznPropertyEntryObject::FindEntryType(long nEntryType) {
  for (const auto& child : m_children) {
    if (child->m_nEntryType == nEntryType) return child;
    if (child->m_nEntryType != Kordo_PET_ENTRY) {
      if (CQznPropertyEntryObject* found = child->FindEntryType(nEntryType)) return found;
    }
  }
  return nullptr;
}

void CQznPropertyEntryObject::SetRoot(CQznModulePropertySetting* pSetting) {
  m_nEntryType = Kordo_PET_ROOT;
  m_pSetting = pSetting;
}

// Keeps the reference that Create gave until the destructor releases it. If creation fails the
// root stays null, which the methods using it check for.
CQznModulePropertySetting::CQznModulePropertySetting() {
  m_pRoot = CQznPropertyEntryObject::Create();
  if (m_pRoot) m_pRoot->SetRoot(this);
}

CQznModulePropertySetting::~CQznModulePropertySetting() {
  if (m_pRoot) m_pRoot->Release();
}

STDMETHODIMP CQznModulePropertySetting::get_RootPropertyEntry(IQznPropertyEntry** pVal) {
  if (!pVal || !m_pRoot) return E_POINTER;
  *pVal = m_pRoot;
  m_pRoot->AddRef();
  return S_OK;
}

STDMETHODIMP CQznModulePropertySetting::LookupGroup(long nVal, IQznPropertyEntry** pVal) {
  if (!pVal || !m_pRoot) return E_POINTER;
  if (CQznPropertyEntryObject* found = m_pRoot->FindEntryType(nVal)) {
    *pVal = found;
    found->AddRef();
  }
  return S_OK;
}

CQznPropertyEntryObject* CQznModulePropertySetting::AddGroup(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                                             Kordo_PROPERTY_ENTRY_TYPE nEntryType) {
  if (!m_pRoot) return nullptr;
  // Unknown type and null member make the group a pure container: its value reads as empty and
  // writes to it are ignored.
  return m_pRoot->AddChildGroup(pszId, nNameId, nDescriptionId, Kordo_FDT_UNKNOWN, Kordo_PIS_EDIT, nEntryType, nullptr);
}
