/*
 * Holds what the engine's COM objects have in common: text helpers, a table of failures that can
 * be set per method, and the logs the engine itself fills. A method with a fault point is looked
 * up in the table by its name, and a failure stored there is the result that Check reports for it.
 * The core's constructor creates the logs with their columns, and other engine code appends rows
 * that must follow the same column order.
 */
#include "engine_core.h"

#include "crt_format.h"
#include "engine_object.h"

// The caller owns the BSTR and must free it. Empty text gives an allocated empty string, so a null
// result means that memory ran out.
HRESULT CopyText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Local wall-clock time with padded parts, such as 09:05:03.007. It carries no date and can jump
// back when the clock is changed.
std::wstring EngineTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return CrtFormatStringW(L"%02d:%02d:%02d.%03d", t.wHour, t.wMinute, t.wSecond,
                          t.wMilliseconds);
}

namespace {

// Every name an ENGINE_FAULT_POINT checks.
const wchar_t* const kFaultPoints[] = {
    L"IQznCollection.Count",
    L"IQznDNSAnalyzer.LookupHostName",
    L"IQznGraphManager.AddModule",
    L"IQznGraphManager.BeginSaveProject",
    L"IQznGraphManager.ClearData",
    L"IQznGraphManager.CompleteSetup",
    L"IQznGraphManager.EndSaveProject",
    L"IQznGraphManager.FindModule",
    L"IQznGraphManager.Initialize",
    L"IQznGraphManager.LoadProjectData",
    L"IQznGraphManager.LoadSettings",
    L"IQznGraphManager.Run",
    L"IQznGraphManager.SaveProjectData",
    L"IQznGraphManager.SaveSettings",
    L"IQznGraphManager.SetApplicationType",
    L"IQznGraphManager.SetGraphOption",
    L"IQznGraphManager.Shutdown",
    L"IQznGraphManager.Stop",
    L"IQznIPModule.SetStartupFlag",
    L"IQznLogModule.CreateLogObject",
    L"IQznLogModule.GetLogObjectByID",
    L"IQznLogModule.GetLogObjectByType",
    L"IQznLogModule.GetLogObjects",
    L"IQznLogObject.AppendLog",
    L"IQznLogObject.BufferSize",
    L"IQznPacketsProvider.AddAdapter",
    L"IQznPacketsProvider.RemoveAdapter",
    L"IQznPropertyInfo.Align",
    L"IQznPropertyInfo.Flags",
    L"IQznPropertyInfo.Name",
    L"IQznPropertyInfo.SpecialType",
    L"IQznPropertyInfo.Width",
    L"IQznPropertySchema.CreateRecordSet",
    L"IQznPropertySchema.GetIndex",
    L"IQznPropertySchema.GetPropertyInfo",
    L"IQznPropertySchema.PropertyCount",
    L"IQznRecordSet.BeginExport",
    L"IQznRecordSet.CopyFieldText",
    L"IQznRecordSet.GetCount",
    L"IQznRecordSet.GetFieldText",
    L"IQznRecordSet.GetFieldValue",
    L"IQznRecordSet.SetFilter",
    L"IQznSimpleDetectionAnalyzer.Detect",
    L"IQznSimpleDetectionAnalyzer.RegisterSample",
    L"IQznStatCounter.EnumerateCounters",
    L"IQznStatCounter.GetStatCounter",
    L"IQznStatObject.FindStatistics",
    L"IQznStatistics.EnumerateCounters",
};

}  // namespace

// A failure code arms the method and a success code disarms it: after E_FAIL is set for a name,
// Check returns E_FAIL for it until S_OK is set or the table is cleared. Names outside the list
// above are refused with false, so a new fault point must be added there before it can be armed.
bool FaultTable::Set(const std::wstring& method, HRESULT hr) {
  bool known = false;
  for (const wchar_t* name : kFaultPoints) known = known || method == name;
  if (!known) return false;
  EnterCriticalSection(&lock_);
  if (FAILED(hr)) {
    failing_[method] = hr;
  } else {
    failing_.erase(method);
  }
  // Must follow every change to the map: left at 0 with an entry present, Check would never look
  // the entry up.
  any_ = failing_.empty() ? 0 : 1;
  LeaveCriticalSection(&lock_);
  return true;
}

void FaultTable::Clear() {
  EnterCriticalSection(&lock_);
  failing_.clear();
  any_ = 0;
  LeaveCriticalSection(&lock_);
}

HRESULT FaultTable::Check(const wchar_t* method) const {
  if (!any_) return S_OK;  // the usual case costs no lock
  EnterCriticalSection(&lock_);
  auto it = failing_.find(method);
  // The flag may be up because of another method, so a missing name still means S_OK.
  HRESULT hr = it == failing_.end() ? S_OK : it->second;
  LeaveCriticalSection(&lock_);
  return hr;
}

namespace {

constexpr uint32_t kOwnLogBytes = 1024 * 1024;

// The plain number columns below pass 2 for align; text and address columns keep 0.
FieldDecl Field(const wchar_t* name, const wchar_t* display, uint32_t type, uint16_t width,
                uint32_t align = 0) {
  FieldDecl f;
  f.name = name;
  f.display = display;
  f.type = type;
  f.width = width;
  f.flag = 3;
  f.align = align;
  return f;
}

// Stored as a plain 32-bit number; the address mark is what sets it apart from other number
// columns.
FieldDecl Address(const wchar_t* name, const wchar_t* display) {
  FieldDecl f = Field(name, display, kFieldUI4, 120);
  f.address = true;
  return f;
}

// A field's place in the list becomes its column index, so the order given here is the order in
// which rows must be written.
std::shared_ptr<LogTable> OwnLog(LogCollection& logs, const wchar_t* name, uint32_t type,
                                 const std::vector<FieldDecl>& fields) {
  auto log = logs.Create(name, kOwnLogBytes, type);
  log->SetFieldsCount(uint32_t(fields.size()));
  for (uint32_t i = 0; i < fields.size(); ++i) log->SetField(i, fields[i]);
  return log;
}

}  // namespace

// The time and pid declarations are shared by all five logs, but pid does not have the same index
// everywhere: it is the last column of the conversation log and the second of the others.
EngineCore::EngineCore() {
  FieldDecl time = Field(L"time", L"Time", kFieldText, 100);
  FieldDecl pid = Field(L"pid", L"PID", kFieldUI4, 60, 2);
  conversations = OwnLog(logs, L"Conversation", kLogConversation,
                         {time, Address(L"ip1", L"Local Address"), Field(L"port1", L"Local Port", kFieldUI4, 80, 2),
                          Address(L"ip2", L"Remote Address"), Field(L"port2", L"Remote Port", kFieldUI4, 80, 2),
                          Field(L"protocol", L"Protocol", kFieldText, 70), pid});
  FieldDecl url = Field(L"requestedurl", L"Requested URL", kFieldText, 300);
  url.special = 0x10;  // opened by the shell on "Browser"
  http = OwnLog(logs, L"HTTP Request", kLogHttpRequest,
                {time, pid, Field(L"host", L"Host", kFieldText, 150), url,
                 Field(L"contenttype", L"Content Type", kFieldText, 150)});
  mail = OwnLog(logs, L"Mail", kLogMail,
                {time, pid, Field(L"sendername", L"Sender", kFieldText, 150),
                 Field(L"senderemail", L"Sender E-mail", kFieldText, 150),
                 Field(L"subject", L"Subject", kFieldText, 300)});
  dnsQueries = OwnLog(logs, L"DNS Query", kLogDnsQuery,
                      {time, pid, Field(L"hostname", L"Host Name", kFieldText, 200),
                       Address(L"address", L"Address")});
  // CDetectionAnalyzer::Detect fills these six columns by number, 0 for the time up to 5 for the
  // path. Adding, removing or moving one means changing its RecordWriter calls as well.
  detections = OwnLog(logs, L"Detection", kLogDetection,
                      {time, pid, Field(L"policy", L"Policy", kFieldUI4, 60, 2),
                       Field(L"severity", L"Severity", kFieldUI4, 60, 2),
                       Field(L"summary", L"Summary", kFieldText, 400),
                       Field(L"path", L"Path", kFieldText, 300)});
}
