/*
 * Wraps the engine's log tables in COM objects, so that clients can create logs, append records
 * and read them back as text or VARIANTs. The module asks the core's log collection for a table
 * and maps its id to one shared log object. That object forwards settings and appends to the
 * table, and serves the schema calls through free functions that need only a core and a table.
 * Reading goes through a record set, whose view filters, marks and decodes rows. A module has to
 * set the field count before it declares fields, because a declaration outside the count is
 * refused.
 */
#include "log_objects.h"

#include <cstring>

#include "com_collection.h"

namespace {

// The flag bits a module declaration may carry: visible and copied.
constexpr LONG kDeclaredFlagBits = 0x03;
// Lies outside kDeclaredFlagBits, so a declaration can never set it. It is only added on the way
// out, in get_Flags.
constexpr LONG kExcludedFlag = 0x04;
// Offsets in a record are 16-bit: no declaration can describe more fields than that.
constexpr LONG kMaxFields = 32768;

// Uses the BSTR's stored length, so embedded zero characters survive, and turns a null BSTR into
// an empty string. Callers therefore need no null check of their own.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// A snapshot of one field declaration. The declaration is copied at construction and is const, so
// a later SetField on the log does not change an object already handed out; the client has to ask
// for a new one.
class CPropertyInfo : public EngineObject<IQznPropertyInfo> {
 public:
  CPropertyInfo(std::shared_ptr<EngineCore> core, const FieldDecl& field)
      : core_(std::move(core)), field_(field) {}
  STDMETHODIMP get_ID(BSTR* pVal) override { return CopyText(field_.name, pVal); }
  STDMETHODIMP get_Name(BSTR* pVal) override {
    ENGINE_FAULT_POINT(*core_, L"IQznPropertyInfo.Name");
    return CopyText(field_.display, pVal);
  }
  STDMETHODIMP get_DataType(LONG* pVal) override { return Give(LONG(field_.type), pVal); }
  STDMETHODIMP get_Width(LONG* pVal) override {
    ENGINE_FAULT_POINT(*core_, L"IQznPropertyInfo.Width");
    return Give(field_.width, pVal);
  }
  STDMETHODIMP get_Flags(LONG* pVal) override {
    ENGINE_FAULT_POINT(*core_, L"IQznPropertyInfo.Flags");
    // Merges the declared bits with the separately held exclusion: flag 3 on an excluded field
    // gives 3 | 4 = 7, and on an ordinary field 3.
    return Give((field_.flag & kDeclaredFlagBits) | (field_.excluded ? kExcludedFlag : 0), pVal);
  }
  STDMETHODIMP get_Align(LONG* pVal) override {
    ENGINE_FAULT_POINT(*core_, L"IQznPropertyInfo.Align");
    return Give(LONG(field_.align), pVal);
  }
  STDMETHODIMP get_SpecialType(LONG* pVal) override {
    ENGINE_FAULT_POINT(*core_, L"IQznPropertyInfo.SpecialType");
    return Give(LONG(field_.special), pVal);
  }

 private:
  static HRESULT Give(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // Shared ownership keeps the core alive for as long as a client holds this object, even after
  // the module has gone.
  std::shared_ptr<EngineCore> core_;
  const FieldDecl field_;
};

// Picks the VARIANT type from both the kind and the declared width, so a 2-byte signed field
// arrives as VT_I2 and not widened to VT_I8. Treats out as uninitialised and does not free earlier
// contents. A value of no kind leaves VT_EMPTY.
void ToVariant(const FieldValue& value, VARIANT* out) {
  VariantInit(out);
  switch (value.kind) {
    case FieldValue::Signed:
      switch (value.type) {
        case kFieldI1: out->vt = VT_I1; out->cVal = CHAR(value.i); break;
        case kFieldI2: out->vt = VT_I2; out->iVal = SHORT(value.i); break;
        case kFieldI4: out->vt = VT_I4; out->lVal = LONG(value.i); break;
        default: out->vt = VT_I8; out->llVal = value.i; break;
      }
      break;
    case FieldValue::Unsigned:
      switch (value.type) {
        case kFieldUI2: out->vt = VT_UI2; out->uiVal = USHORT(value.u); break;
        case kFieldUI4: out->vt = VT_UI4; out->ulVal = ULONG(value.u); break;
        default: out->vt = VT_UI8; out->ullVal = value.u; break;
      }
      break;
    case FieldValue::Real:
      if (value.type == kFieldR4) {
        out->vt = VT_R4;
        out->fltVal = float(value.d);
      } else {
        out->vt = VT_R8;
        out->dblVal = value.d;
      }
      break;
    case FieldValue::Text:
      out->vt = VT_BSTR;
      // The length is passed explicitly, so the text needs no terminator. The string belongs to
      // whoever clears the VARIANT.
      out->bstrVal = SysAllocStringLen(value.text.data(), UINT(value.text.size()));
      // By COM convention a null BSTR reads as an empty string, so a failed allocation is given as
      // VT_EMPTY to keep the two apart.
      if (!out->bstrVal) out->vt = VT_EMPTY;
      break;
    default:
      break;
  }
}

// The record set's rows answer while the modules append; the record set itself is used by one
// thread at a time, but its view takes its own lock anyway.
class CRecordSet : public EngineObject<IQznRecordSet> {
 public:
  CRecordSet(std::shared_ptr<EngineCore> core, std::shared_ptr<LogTable> log)
      : core_(std::move(core)), view_(std::move(log)) {}
  // Lets CreateRecordSetOn apply the first filter before the set reaches a client. False means
  // that the view refused the text.
  bool SetFilterText(const std::wstring& text) { return view_.SetFilter(text); }

  STDMETHODIMP GetCount(LONG* pCount) override {
    if (!pCount) return E_POINTER;
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.GetCount");
    *pCount = LONG(view_.Count());
    return S_OK;
  }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldText(LONG nRow, LONG nField, BSTR* pbstrText) override {
    if (!pbstrText) return E_POINTER;
    *pbstrText = nullptr;
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.GetFieldText");
    // Negative positions have to be caught before the cast to ULONG, where -1 would become
    // 4294967295. Here they count as an empty cell and succeed, while GetFieldValue answers them
    // with S_FALSE.
    if (nRow < 0 || nField < 0) return CopyText(std::wstring(), pbstrText);
    return CopyText(view_.Text(ULONG(nRow), ULONG(nField)), pbstrText);
  }
  STDMETHODIMP GetFieldValue(LONG nRow, LONG nField, VARIANT* pValue) override {
    if (!pValue) return E_POINTER;
    VariantInit(pValue);
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.GetFieldValue");
    if (nRow < 0 || nField < 0) {
      VariantInit(pValue);
      return S_FALSE;
    }
    FieldValue value = view_.Value(ULONG(nRow), ULONG(nField));
    ToVariant(value, pValue);
    // S_FALSE tells a cell without a value from a real zero or an empty text, which both come back
    // with S_OK.
    return value.kind == FieldValue::None ? S_FALSE : S_OK;
  }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  // A null filter reaches the view as empty text.
  STDMETHODIMP SetFilter(BSTR bstrFilter) override {
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.SetFilter");
    return view_.SetFilter(FromBstr(bstrFilter)) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP GetMark(LONG nRow, LONG* pMark) override {
    if (!pMark) return E_POINTER;
    *pMark = nRow < 0 ? 0 : view_.Mark(ULONG(nRow));
    return S_OK;
  }
  // Row -1 sets the mark of every row: SetMark(-1, 0) clears them all at once.
  STDMETHODIMP SetMark(LONG nRow, LONG nMark) override {
    if (nRow == -1) {
      if (nMark == 0) {
        view_.ClearMarks();
      } else {
        // The count is read once, before the loop, so the walk is bounded even while modules keep
        // appending.
        for (ULONG row = 0, n = view_.Count(); row < n; ++row) view_.SetMark(row, nMark);
      }
      return S_OK;
    }
    // Only -1 has the meaning of all rows; -2 and below are errors. GetMark has no such special
    // row and answers 0 for any negative one.
    if (nRow < 0) return E_INVALIDARG;
    view_.SetMark(ULONG(nRow), nMark);
    return S_OK;
  }
  STDMETHODIMP BeginExport() override {
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.BeginExport");
    InterlockedIncrement(&exports_);
    return S_OK;
  }
  STDMETHODIMP EndExport() override {
    // Exports are counted, so two BeginExport calls need two EndExport calls. An end without a
    // begin is answered with S_FALSE and keeps the count from going below zero.
    if (exports_ == 0) return S_FALSE;
    InterlockedDecrement(&exports_);
    return S_OK;
  }
  STDMETHODIMP CopyFieldText(LONG nRow, LONG nField, BYTE* pBuffer, LONG nCapacity,
                             LONG* pLength) override {
    // A null buffer is accepted only together with a capacity of zero or less, since nothing is
    // copied then.
    if (!pLength || (!pBuffer && nCapacity > 0)) return E_POINTER;
    *pLength = 0;
    ENGINE_FAULT_POINT(*core_, L"IQznRecordSet.CopyFieldText");
    // Such calls succeed with length 0. A zero capacity is therefore no way to ask how much room a
    // text needs.
    if (nRow < 0 || nField < 0 || nCapacity <= 0) return S_OK;
    std::wstring text = view_.Text(ULONG(nRow), ULONG(nField));
    // Whole UTF-16 units only, never more than the caller's capacity.
    size_t bytes = text.size() * sizeof(wchar_t);
    // Clearing the lowest bit rounds an odd capacity down: with 7 bytes of room and a text of 4
    // units (8 bytes), 6 bytes are copied and *pLength becomes 6. No terminator is written, so the
    // caller has to rely on *pLength.
    size_t room = size_t(nCapacity) & ~size_t(1);
    if (bytes > room) bytes = room;
    std::memcpy(pBuffer, text.data(), bytes);
    *pLength = LONG(bytes);
    return S_OK;
  }

 private:
  std::shared_ptr<EngineCore> core_;
  RecordView view_;
  volatile LONG exports_ = 0;
};

}  // namespace

HRESULT CreateRecordSetOn(const std::shared_ptr<EngineCore>& core,
                          const std::shared_ptr<LogTable>& log, BSTR filter, IQznRecordSet** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ENGINE_FAULT_POINT(*core, L"IQznPropertySchema.CreateRecordSet");
  auto* set = new CRecordSet(core, log);
  // The filter is checked before *out is set, so a refused one leaves the caller with null. The
  // new set is then given up through Release, as for any COM object, and not with delete.
  if (!set->SetFilterText(FromBstr(filter))) {
    set->Release();
    return E_INVALIDARG;
  }
  *out = set;
  return S_OK;
}

HRESULT PropertyCountOf(const std::shared_ptr<EngineCore>& core, const LogTable& log, LONG* out) {
  if (!out) return E_POINTER;
  ENGINE_FAULT_POINT(*core, L"IQznPropertySchema.PropertyCount");
  *out = LONG(log.FieldsCount());
  return S_OK;
}

HRESULT PropertyInfoOf(const std::shared_ptr<EngineCore>& core, const LogTable& log, LONG index,
                       IQznPropertyInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ENGINE_FAULT_POINT(*core, L"IQznPropertySchema.GetPropertyInfo");
  FieldDecl field;
  // The sign test comes first because the cast would turn a negative index into a huge one.
  // GetField checks the upper bound and copies the declaration under the table's lock, so no
  // separate count check is needed.
  if (index < 0 || !log.GetField(ULONG(index), &field)) return E_INVALIDARG;
  *out = new CPropertyInfo(core, field);
  return S_OK;
}

HRESULT IndexOfField(const std::shared_ptr<EngineCore>& core, const LogTable& log, BSTR name,
                     LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  ENGINE_FAULT_POINT(*core, L"IQznPropertySchema.GetIndex");
  *index = log.IndexOf(FromBstr(name));
  // A name that is not found is no error: the caller gets S_FALSE and an index of -1.
  return *index < 0 ? S_FALSE : S_OK;
}

CLogModule::CLogModule(std::shared_ptr<EngineCore> core) : core_(std::move(core)) {
  InitializeCriticalSection(&lock_);
}

CLogModule::~CLogModule() {
  // Gives back the map's reference to each log object. An object that a client still holds lives
  // on, with its own shared hold on the core and the table.
  for (auto& entry : objects_) entry.second->Release();
  DeleteCriticalSection(&lock_);
}

// Finding and creating happen under one hold of the lock, so two threads asking for the same log
// cannot each make an object. Entries are not removed before the destructor, which keeps the
// returned bare pointer valid for the module's lifetime.
CLogObject* CLogModule::ObjectFor(const std::shared_ptr<LogTable>& log) {
  EnterCriticalSection(&lock_);
  // For an id not seen before, operator[] inserts a null pointer. Being a reference into the map,
  // object then stores the new log object there directly.
  CLogObject*& object = objects_[log->Id()];
  if (!object) object = new CLogObject(core_, log);
  CLogObject* found = object;
  LeaveCriticalSection(&lock_);
  return found;
}

STDMETHODIMP CLogModule::CreateLogObject(BSTR bstrName, LONG nBufferBytes, LONG nLogType, LONG,
                                         LONG, IQznLogObject** ppLogObject) {
  if (!ppLogObject) return E_POINTER;
  *ppLogObject = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznLogModule.CreateLogObject");
  // Rejected before the cast, which would turn -1 into a budget of nearly 4 GB.
  if (nBufferBytes < 0) return E_INVALIDARG;
  auto log = core_->logs.Create(FromBstr(bstrName), ULONG(nBufferBytes), ULONG(nLogType));
  return HandOut<IQznLogObject>(ObjectFor(log), ppLogObject);
}

STDMETHODIMP CLogModule::GetLogObjects(IQznCollection** ppCollection) {
  if (!ppCollection) return E_POINTER;
  *ppCollection = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznLogModule.GetLogObjects");
  auto* collection = new CEngineCollection(core_);
  for (const auto& log : core_->logs.All()) {
    // CLogObject has two interface bases, and the cast settles which of them goes into the
    // collection.
    collection->AddDispatch(static_cast<IQznLogObject*>(ObjectFor(log)));
  }
  *ppCollection = collection;
  return S_OK;
}

STDMETHODIMP CLogModule::GetLogObjectByID(LONG nID, IQznLogObject** ppLogObject) {
  if (!ppLogObject) return E_POINTER;
  *ppLogObject = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznLogModule.GetLogObjectByID");
  auto log = core_->logs.ById(ULONG(nID));
  // An unknown id is an ordinary answer, S_FALSE with a null pointer. Clients have to test the
  // pointer, because SUCCEEDED is true for S_FALSE as well.
  if (!log) return S_FALSE;
  return HandOut<IQznLogObject>(ObjectFor(log), ppLogObject);
}

STDMETHODIMP CLogModule::GetLogObjectByType(LONG nLogType, IQznLogObject** ppLogObject) {
  if (!ppLogObject) return E_POINTER;
  *ppLogObject = nullptr;
  ENGINE_FAULT_POINT(*core_, L"IQznLogModule.GetLogObjectByType");
  auto log = core_->logs.ByType(ULONG(nLogType));
  if (!log) return S_FALSE;
  return HandOut<IQznLogObject>(ObjectFor(log), ppLogObject);
}

CLogObject::CLogObject(std::shared_ptr<EngineCore> core, std::shared_ptr<LogTable> log)
    : core_(std::move(core)), log_(std::move(log)) {}

STDMETHODIMP CLogObject::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = LONG(log_->Id());
  return S_OK;
}

STDMETHODIMP CLogObject::get_Name(BSTR* pVal) { return CopyText(log_->Name(), pVal); }

STDMETHODIMP CLogObject::put_Enable(LONG newVal) {
  log_->SetEnabled(newVal != 0);
  return S_OK;
}

STDMETHODIMP CLogObject::get_Enable(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = log_->Enabled() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CLogObject::get_LogType(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = LONG(log_->Type());
  return S_OK;
}

STDMETHODIMP CLogObject::put_BufferSize(LONG nBytes) {
  ENGINE_FAULT_POINT(*core_, L"IQznLogObject.BufferSize");
  if (nBytes < 0) return E_INVALIDARG;
  // Fails only when the address space for the new ring cannot be reserved, and then the old size
  // and records stay. A smaller size drops the oldest records at once.
  return log_->Store().SetBudget(ULONG(nBytes)) ? S_OK : E_OUTOFMEMORY;
}

// Gives the budget in force, which is 0 if the room asked for at creation could not be reserved.
STDMETHODIMP CLogObject::get_BufferSize(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = LONG(log_->Store().Budget());
  return S_OK;
}

STDMETHODIMP CLogObject::get_FieldsCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = LONG(log_->FieldsCount());
  return S_OK;
}

STDMETHODIMP CLogObject::SetField(LONG nIndex, BSTR bstrName, BSTR bstrDisplayName, LONG nType,
                                  LONG nWidth, LONG nFlag, LONG nAlign, LONG nSpecialType) {
  // The members not set below, address and excluded among them, keep the defaults of FieldDecl.
  FieldDecl field;
  field.name = FromBstr(bstrName);
  field.display = FromBstr(bstrDisplayName);
  field.type = ULONG(nType);
  // Clamps instead of truncating: -5 becomes 0 and 70000 becomes 65535, where a bare cast would
  // make 70000 into 4464.
  field.width = USHORT(nWidth < 0 ? 0 : nWidth > 0xFFFF ? 0xFFFF : nWidth);
  // Only visibility and copy come from a module: its fields are never excluded.
  field.flag = BYTE(nFlag & kDeclaredFlagBits);
  field.align = ULONG(nAlign);
  field.special = ULONG(nSpecialType);
  if (nIndex < 0 || !log_->SetField(ULONG(nIndex), field)) return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP CLogObject::put_FieldsCount(LONG newVal) {
  // Both 0 and kMaxFields itself are accepted. A smaller count than before discards the
  // declarations beyond it.
  if (newVal < 0 || newVal > kMaxFields) return E_INVALIDARG;
  log_->SetFieldsCount(ULONG(newVal));
  return S_OK;
}

STDMETHODIMP CLogObject::AppendLog(const BYTE* pData, LONG nLength) {
  if (!pData || nLength <= 0) return E_INVALIDARG;
  ENGINE_FAULT_POINT(*core_, L"IQznLogObject.AppendLog");
  // Refused records (switched-off log, larger than the whole budget) are dropped quietly, as a
  // full log drops its oldest ones.
  return log_->Append(pData, ULONG(nLength)) ? S_OK : S_FALSE;
}

// Held without a reference: the module owns its log objects, not the other way round.
STDMETHODIMP CLogObject::put_LogInfo(IDispatch*) { return S_OK; }

STDMETHODIMP CLogObject::CreateRecordSet(BSTR bstrFilter, LONG, LONG, LONG,
                                         IQznRecordSet** ppRecordSet) {
  return CreateRecordSetOn(core_, log_, bstrFilter, ppRecordSet);
}

STDMETHODIMP CLogObject::get_PropertyCount(LONG* pVal) {
  return PropertyCountOf(core_, *log_, pVal);
}

STDMETHODIMP CLogObject::GetPropertyInfo(LONG nIndex, IQznPropertyInfo** ppInfo) {
  return PropertyInfoOf(core_, *log_, nIndex, ppInfo);
}

STDMETHODIMP CLogObject::GetIndex(BSTR bstrFieldName, LONG* pIndex) {
  return IndexOfField(core_, *log_, bstrFieldName, pIndex);
}
