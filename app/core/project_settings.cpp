#include "project_settings.h"

#include <wincrypt.h>

#include <cwchar>
#include <new>

#include "stream_io.h"
#include "text_util.h"

IMPLEMENT_DYNAMIC(CLastReportInfo, CObject)
IMPLEMENT_DYNAMIC(CFilterSettings, CObject)
IMPLEMENT_DYNAMIC(CProjectSettings, CObject)

namespace {

constexpr DWORD kRecordVersion = 1;
const wchar_t kProtectedPrefix[] = L"DPAPI:";
constexpr int kProtectedPrefixLength = 6;

// Bytes between the stream's position and its end; -1 when the stream cannot tell.
LONGLONG BytesLeft(IStream* stream) {
  const LARGE_INTEGER zero = {};
  ULARGE_INTEGER position = {};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return -1;
  STATSTG stat = {};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return -1;
  if (stat.cbSize.QuadPart < position.QuadPart) return 0;
  return static_cast<LONGLONG>(stat.cbSize.QuadPart - position.QuadPart);
}

// A stored count is trusted only as far as the stream can hold its entries: each entry takes at
// least its 4-byte version.
DWORD BoundedCount(IStream* stream, DWORD count) {
  const LONGLONG left = BytesLeft(stream);
  if (left >= 0 && static_cast<ULONGLONG>(count) > static_cast<ULONGLONG>(left) / 4)
    return static_cast<DWORD>(left / 4);
  return count;
}

}  // namespace

void CFilterSettings::CopyFrom(const CFilterSettings& other) {
  m_bEnable = other.m_bEnable;
  m_strProcessName = other.m_strProcessName;
  m_dwProcessMask = other.m_dwProcessMask;
  m_dwRegistryMask = other.m_dwRegistryMask;
  m_dwFileMask = other.m_dwFileMask;
}

void DeleteFilterList(CFilterList& list) {
  for (CFilterSettings* record : list) delete record;
  list.clear();
}

CProjectSettings::~CProjectSettings() {
  ClearLastReports();
  ClearFilters();
}

CLastReportInfo* CProjectSettings::FindLastReport(LPCWSTR lpszName) const {
  const wchar_t* name = lpszName ? lpszName : L"";
  for (CLastReportInfo* entry : m_arrLastReports)
    if (wcscmp(entry->m_strReportName, name) == 0) return entry;
  return nullptr;
}

BOOL CProjectSettings::AddLastReport(LPCWSTR lpszName, LPCWSTR lpszPath) {
  if (FindLastReport(lpszName)) return FALSE;
  if (m_arrLastReports.size() < static_cast<size_t>(kMaxLastReports)) {
    CLastReportInfo* entry = new (std::nothrow) CLastReportInfo(lpszName, lpszPath);
    if (!entry) return FALSE;
    m_arrLastReports.push_back(entry);
    return TRUE;
  }
  // Full: the oldest entry becomes the newest.
  CLastReportInfo* oldest = m_arrLastReports.front();
  m_arrLastReports.erase(m_arrLastReports.begin());
  oldest->m_strReportName = lpszName;
  oldest->m_strReportPath = lpszPath;
  m_arrLastReports.push_back(oldest);
  return TRUE;
}

void CProjectSettings::ClearLastReports() {
  for (CLastReportInfo* entry : m_arrLastReports) delete entry;
  m_arrLastReports.clear();
}

CFilterSettings* CProjectSettings::AddFilter(BOOL bEnable, LPCWSTR lpszProcessName) {
  CFilterSettings* record = new (std::nothrow) CFilterSettings(bEnable, lpszProcessName);
  if (!record) return nullptr;
  CScopedLock hold(m_filterLock);
  m_lstFilters.push_back(record);
  return record;
}

CFilterSettings* CProjectSettings::FindFilter(LPCWSTR lpszText) const {
  CScopedLock hold(m_filterLock);
  for (CFilterSettings* record : m_lstFilters)
    if (FindNoCase(lpszText ? lpszText : L"", record->m_strProcessName) >= 0) return record;
  return nullptr;
}

BOOL CProjectSettings::CopyMatchingFilter(LPCWSTR lpszText, CFilterMatch& match) const {
  CScopedLock hold(m_filterLock);
  const CFilterSettings* record = FindFilter(lpszText);
  if (!record) return FALSE;
  match.bEnable = record->m_bEnable;
  match.dwProcessMask = record->m_dwProcessMask;
  match.dwRegistryMask = record->m_dwRegistryMask;
  match.dwFileMask = record->m_dwFileMask;
  return TRUE;
}

BOOL CProjectSettings::RemoveFilter(LPCWSTR lpszProcessName) {
  CScopedLock hold(m_filterLock);
  const CString name(lpszProcessName ? lpszProcessName : L"");
  for (auto it = m_lstFilters.begin(); it != m_lstFilters.end(); ++it) {
    if (name.CompareNoCase((*it)->m_strProcessName) == 0) {
      delete *it;
      m_lstFilters.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

void CProjectSettings::ClearFilters() {
  CScopedLock hold(m_filterLock);
  DeleteFilterList(m_lstFilters);
}

void CProjectSettings::CopyFiltersTo(CFilterList& list) const {
  CScopedLock hold(m_filterLock);
  for (const CFilterSettings* record : m_lstFilters) {
    CFilterSettings* copy = new (std::nothrow) CFilterSettings;
    if (!copy) continue;  // out of memory: that one record is skipped
    copy->CopyFrom(*record);
    list.push_back(copy);
  }
}

void CProjectSettings::CopyFiltersFrom(const CFilterList& list) {
  CScopedLock hold(m_filterLock);
  for (const CFilterSettings* record : list) {
    if (!record) continue;
    CFilterSettings* copy = new (std::nothrow) CFilterSettings;
    if (!copy) continue;
    copy->CopyFrom(*record);
    m_lstFilters.push_back(copy);
  }
}

int CProjectSettings::GetFilterCount() const {
  CScopedLock hold(m_filterLock);
  return static_cast<int>(m_lstFilters.size());
}

BOOL CProjectSettings::Save(IStream* pStream) const {
  if (!pStream) return FALSE;
  BOOL ok = WriteStreamValue(pStream, kRecordVersion);
  ok &= WriteStreamValue(pStream, m_nLogBufferSize);
  ok &= WriteStreamValue(pStream, m_bResolveHostNames);
  ok &= WriteStreamValue(pStream, m_nTemplateMode);
  ok &= WriteStreamString(pStream, m_strTemplatePath);
  ok &= WriteStreamString(pStream, m_strFtpServer);
  ok &= WriteStreamString(pStream, m_strFtpAccount);
  // Never in the clear: a password that cannot be protected is not kept.
  ok &= WriteStreamString(pStream, ProtectSettingsPassword(m_strFtpPassword));
  ok &= WriteStreamString(pStream, m_strFtpRemoteDirectory);

  ok &= WriteStreamValue(pStream, static_cast<DWORD>(m_arrLastReports.size()));
  for (const CLastReportInfo* entry : m_arrLastReports) {
    ok &= WriteStreamValue(pStream, kRecordVersion);
    ok &= WriteStreamString(pStream, entry->m_strReportName);
    ok &= WriteStreamString(pStream, entry->m_strReportPath);
  }

  CScopedLock hold(m_filterLock);
  ok &= WriteStreamValue(pStream, static_cast<DWORD>(m_lstFilters.size()));
  for (const CFilterSettings* record : m_lstFilters) {
    ok &= WriteStreamValue(pStream, kRecordVersion);
    ok &= WriteStreamValue(pStream, static_cast<DWORD>(record->m_bEnable));
    ok &= WriteStreamString(pStream, record->m_strProcessName);
    ok &= WriteStreamValue(pStream, record->m_dwProcessMask);
    ok &= WriteStreamValue(pStream, record->m_dwRegistryMask);
    ok &= WriteStreamValue(pStream, record->m_dwFileMask);
  }
  return ok;
}

void CProjectSettings::Load(IStream* pStream) {
  if (!pStream) return;
  DWORD version = 0;
  if (!ReadStreamValue(pStream, version) || version != kRecordVersion) return;
  ReadStreamValue(pStream, m_nLogBufferSize);
  ReadStreamValue(pStream, m_bResolveHostNames);
  ReadStreamValue(pStream, m_nTemplateMode);
  // A string that fails its checks reads as empty; the field keeps its value then.
  auto readString = [pStream](CString& field) {
    CString text;
    if (ReadStreamString(pStream, text)) field = text;
  };
  readString(m_strTemplatePath);
  readString(m_strFtpServer);
  readString(m_strFtpAccount);
  CString stored;
  if (ReadStreamString(pStream, stored)) m_strFtpPassword = UnprotectSettingsPassword(stored);
  readString(m_strFtpRemoteDirectory);

  DWORD count = 0;
  ReadStreamValue(pStream, count);
  count = BoundedCount(pStream, count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD entryVersion = 0;
    if (!ReadStreamValue(pStream, entryVersion)) break;  // the stream ends here
    CLastReportInfo* entry = new (std::nothrow) CLastReportInfo;
    if (!entry) break;
    m_arrLastReports.push_back(entry);
    if (entryVersion != kRecordVersion) continue;
    readString(entry->m_strReportName);
    readString(entry->m_strReportPath);
  }

  count = 0;
  ReadStreamValue(pStream, count);
  count = BoundedCount(pStream, count);
  CScopedLock hold(m_filterLock);
  for (DWORD i = 0; i < count; ++i) {
    DWORD recordVersion = 0;
    if (!ReadStreamValue(pStream, recordVersion)) break;
    CFilterSettings* record = new (std::nothrow) CFilterSettings;
    if (!record) break;
    m_lstFilters.push_back(record);
    if (recordVersion != kRecordVersion) continue;
    DWORD enabled = record->m_bEnable;
    if (ReadStreamValue(pStream, enabled)) record->m_bEnable = static_cast<BOOL>(enabled);
    readString(record->m_strProcessName);
    ReadStreamValue(pStream, record->m_dwProcessMask);
    ReadStreamValue(pStream, record->m_dwRegistryMask);
    ReadStreamValue(pStream, record->m_dwFileMask);
  }
}

CString ProtectSettingsPassword(LPCWSTR lpszPassword) {
  CString result;
  const size_t units = lpszPassword ? wcslen(lpszPassword) : 0;
  if (units == 0) return result;
  DATA_BLOB plain = {static_cast<DWORD>(units * sizeof(wchar_t)),
                     reinterpret_cast<BYTE*>(const_cast<wchar_t*>(lpszPassword))};
  DATA_BLOB sealed = {};
  if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed))
    return result;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD chars = 0;
  if (CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, nullptr, &chars) && chars > 0) {
    CString encoded;
    wchar_t* buffer = encoded.GetBuffer(static_cast<int>(chars));
    DWORD written = chars;
    const BOOL ok = CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, buffer, &written);
    encoded.ReleaseBufferSetLength(ok ? static_cast<int>(wcsnlen(buffer, chars)) : 0);
    if (ok && !encoded.IsEmpty()) result = CString(kProtectedPrefix) + encoded;
  }
  SecureZeroMemory(sealed.pbData, sealed.cbData);
  LocalFree(sealed.pbData);
  return result;
}

CString UnprotectSettingsPassword(LPCWSTR lpszStored) {
  CString result;
  if (!lpszStored || !*lpszStored) return result;
  if (wcsncmp(lpszStored, kProtectedPrefix, kProtectedPrefixLength) != 0) return CString(lpszStored);
  const wchar_t* encoded = lpszStored + kProtectedPrefixLength;
  const DWORD encodedChars = static_cast<DWORD>(wcslen(encoded));
  DWORD bytes = 0;
  if (!encodedChars || !CryptStringToBinaryW(encoded, encodedChars, CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr) ||
      bytes == 0)
    return result;
  std::vector<BYTE> blob(bytes);
  if (!CryptStringToBinaryW(encoded, encodedChars, CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr, nullptr))
    return result;
  DATA_BLOB sealed = {bytes, blob.data()};
  DATA_BLOB plain = {};
  if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
    return result;
  // Our writer protects whole UTF-16 units; anything else is damage.
  if (plain.cbData % sizeof(wchar_t) == 0) {
    const int units = static_cast<int>(plain.cbData / sizeof(wchar_t));
    const wchar_t* text = reinterpret_cast<const wchar_t*>(plain.pbData);
    result = CString(text, static_cast<int>(wcsnlen(text, units)));
  }
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return result;
}
