// The property tree of a module (entries, groups and the collection that lists children) and
// the property-setting interface that owns it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "com_dispatch.h"
#include "com_object.h"
#include "com_ptr.h"
#include "qzn_modules.h"

class CQznModulePropertySetting;

// An array of VARIANT items with an optional map from text key to item index.
class CPAECollection : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IQznCollection, &IID_IQznCollection> {
 public:
  BEGIN_COM_MAP(CPAECollection)
  COM_INTERFACE_ENTRY(IQznCollection)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new collection with one reference, or null.
  static CComObject<CPAECollection>* Create();

  STDMETHODIMP get_Count(long* pVal) override;
  STDMETHODIMP get_Item(VARIANT Index, VARIANT* pRetVal) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;

  // Appends a copy of the item; under key when it is not null.
  HRESULT Add(const VARIANT& item, const wchar_t* pszKey = nullptr);

 private:
  std::vector<CComVariant> m_items;
  std::map<std::wstring, size_t> m_keys;
};

// One entry of the tree. Created internally only.
class CQznPropertyEntryObject : public CComObjectRootEx<CComMultiThreadModel>,
                                public IDispatchImpl<IQznPropertyEntry, &IID_IQznPropertyEntry> {
 public:
  BEGIN_COM_MAP(CQznPropertyEntryObject)
  COM_INTERFACE_ENTRY(IQznPropertyEntry)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new entry with one reference, or null.
  static CComObject<CQznPropertyEntryObject>* Create();

  STDMETHODIMP get_ID(BSTR* pVal) override;
  STDMETHODIMP get_Name(BSTR* pVal) override;
  STDMETHODIMP get_Description(BSTR* pVal) override;
  STDMETHODIMP put_Value(BSTR newVal) override;
  STDMETHODIMP get_Value(BSTR* pVal) override;
  STDMETHODIMP get_DataType(Kordo_FIELD_DATA_TYPE* pVal) override;
  STDMETHODIMP get_Parent(IQznPropertyEntry** pVal) override;
  STDMETHODIMP get_InputStyle(Kordo_PROPERTY_INPUT_STYLE* pVal) override;
  STDMETHODIMP get_EntryType(Kordo_PROPERTY_ENTRY_TYPE* pVal) override;
  STDMETHODIMP get_DefaultValue(BSTR* pVal) override;
  STDMETHODIMP EnumeratePropertyEntry(IQznCollection** ppEnum) override;
  STDMETHODIMP Verify(BSTR bstrVal, BSTR* pVal) override;
  STDMETHODIMP GetModulePropertySetting(IDispatch** pModulePropertySetting) override;

  // Children in insertion order; their texts from the module's string table (a missing string
  // gives an empty text) and DefaultValue from the bound member. The tree holds the child.
  // pMember points at a member of the type the data type names: 2 short, 3 and 11 int32_t,
  // 4 float, 5 double, 8 std::wstring, 20 long long.
  CQznPropertyEntryObject* AddChildGroup(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                         Kordo_FIELD_DATA_TYPE nDataType, Kordo_PROPERTY_INPUT_STYLE nInputStyle,
                                         Kordo_PROPERTY_ENTRY_TYPE nEntryType, void* pMember);
  CQznPropertyEntryObject* AddChildEntry(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                         Kordo_FIELD_DATA_TYPE nDataType, Kordo_PROPERTY_INPUT_STYLE nInputStyle,
                                         Kordo_PROPERTY_ENTRY_TYPE nEntryType, void* pMember);

  // Depth-first below this entry (children in order, descending into every child that is not
  // a plain entry): the first whose entry type is nEntryType, or null.
  CQznPropertyEntryObject* FindEntryType(long nEntryType);

  const std::wstring& Id() const { return m_strId; }
  Kordo_PROPERTY_ENTRY_TYPE EntryType() const { return m_nEntryType; }
  size_t ChildCount() const { return m_children.size(); }
  CQznPropertyEntryObject* Child(size_t i) const { return m_children[i]; }

  void SetRoot(CQznModulePropertySetting* pSetting);

 private:
  std::wstring ValueText() const;

  std::wstring m_strId, m_strName, m_strDescription, m_strDefaultValue;
  Kordo_FIELD_DATA_TYPE m_nDataType = Kordo_FDT_UNKNOWN;
  Kordo_PROPERTY_INPUT_STYLE m_nInputStyle = Kordo_PIS_EDIT;
  Kordo_PROPERTY_ENTRY_TYPE m_nEntryType = Kordo_PET_ENTRY;
  CQznPropertyEntryObject* m_pParent = nullptr;  // not counted
  std::vector<CComPtr<CComObject<CQznPropertyEntryObject>>> m_children;
  void* m_pMember = nullptr;
  CQznModulePropertySetting* m_pSetting = nullptr;  // not counted: the module owns the tree
};

// IQznModulePropertySetting with the tree. UpdatePropertySetting, SaveSettings, LoadSettings
// and VerifyProperty are module-specific.
class CQznModulePropertySetting
    : public IDispatchImpl<IQznModulePropertySetting, &IID_IQznModulePropertySetting> {
 public:
  CQznModulePropertySetting();
  virtual ~CQznModulePropertySetting();

  STDMETHODIMP get_RootPropertyEntry(IQznPropertyEntry** pVal) override;
  STDMETHODIMP LookupGroup(long nVal, IQznPropertyEntry** pVal) override;

  // True when value is valid for the entry id; otherwise *pMessage says why.
  virtual bool VerifyProperty(const std::wstring& id, const wchar_t* pszValue, std::wstring* pMessage) = 0;

  // A child of the root; null when there is no root.
  CQznPropertyEntryObject* AddGroup(const wchar_t* pszId, UINT nNameId, UINT nDescriptionId,
                                    Kordo_PROPERTY_ENTRY_TYPE nEntryType);

  CQznPropertyEntryObject* RootEntry() const { return m_pRoot; }

 private:
  CComObject<CQznPropertyEntryObject>* m_pRoot = nullptr;  // counted
};
