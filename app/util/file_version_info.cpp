/*
 * Gathers a file's version strings, size, times and attributes, and carries them through a stream
 * as a numbered record. A table of resource names and an array of member pointers share one index,
 * and loading, writing and reading all loop over it. Loading takes the file status first and the
 * version resource second, because the resource's translation is needed to build the key of each
 * string.
 */
#include "file_version_info.h"

#include <vector>

#include "stream_io.h"

IMPLEMENT_SERIAL(CFileVersionInfo, CObject, 1)

namespace {

// The reader tells record layouts apart by this number alone, so a change to the fields or their
// order needs a new one.
constexpr DWORD kRecordVersion = 1;

// The standard strings, in member order.
const wchar_t* const kStringNames[] = {
    L"ProductVersion", L"FileVersion",     L"FileDescription", L"CompanyName",
    L"ProductName",    L"Comments",        L"InternalName",    L"LegalCopyright",
    L"LegalTrademarks", L"PrivateBuild",   L"OriginalFilename", L"SpecialBuild",
};
constexpr int kStringCount = sizeof kStringNames / sizeof kStringNames[0];

// Times before 1970 have no place in the unsigned form.
ULONGLONG UnixSeconds(const CTime& time) { return time.GetTime() > 0 ? static_cast<ULONGLONG>(time.GetTime()) : 0; }

}  // namespace

CFileVersionInfo::CFileVersionInfo() = default;

// The order must match kStringNames, since a string is stored under the index of its name: index 1
// is "FileVersion" and m_strFileVersion. It also fixes the order in the stream. The index is not
// checked and must lie between 0 and kStringCount - 1.
CString* CFileVersionInfo::StringMembers(int index) {
  CString* const members[kStringCount] = {
      &m_strProductVersion, &m_strFileVersion,     &m_strFileDescription, &m_strCompanyName,
      &m_strProductName,    &m_strComments,        &m_strInternalName,    &m_strLegalCopyright,
      &m_strLegalTrademarks, &m_strPrivateBuild,   &m_strOriginalFilename, &m_strSpecialBuild,
  };
  return members[index];
}

CString CFileVersionInfo::StringQueryKey(WORD wLanguage, WORD wCodePage, LPCWSTR name) {
  CString key;
  key.Format(L"\\StringFileInfo\\%04X%04X\\%s", wLanguage, wCodePage, name);
  return key;
}

void CFileVersionInfo::LoadVersionInfo(LPCWSTR path) {
  CFileStatus status;
  if (path && CFile::GetStatus(path, status)) {
    m_nSize = status.m_size;
    m_nCreationTime = UnixSeconds(status.m_ctime);
    m_nModificationTime = UnixSeconds(status.m_mtime);
    m_nLastAccessTime = UnixSeconds(status.m_atime);
    m_bAttribute = status.m_attribute;
  } else {
    // Without a file status the numbers are cleared, so an object used again does not keep those
    // of an earlier file. The strings are not cleared here.
    m_nSize = m_nCreationTime = m_nModificationTime = m_nLastAccessTime = 0;
    m_bAttribute = 0;
  }
  if (!path) return;

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return;

  DWORD* translation = nullptr;
  UINT translationSize = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                     &translationSize) &&
      translation && translationSize >= sizeof(DWORD)) {
    // Only the first translation is used. Its low word is the language and its high word the code
    // page: 0x04B00409 gives 0x0409 and 0x04B0. Without a translation, the object's present values
    // go into the keys.
    m_wLanguage = LOWORD(*translation);
    m_wCodePage = HIWORD(*translation);
  }
  for (int i = 0; i < kStringCount; ++i) {
    const CString key = StringQueryKey(m_wLanguage, m_wCodePage, kStringNames[i]);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) && value) {
      // The length counts the terminator when there is one.
      int units = 0;
      while (units < static_cast<int>(length) && value[units]) ++units;
      *StringMembers(i) = CString(value, units);
    }
  }
}

BOOL CFileVersionInfo::WriteToStream(IStream* stream) const {
  // StringMembers hands out writable pointers and is therefore not const; the strings are only
  // read here.
  CFileVersionInfo* self = const_cast<CFileVersionInfo*>(this);
  WriteStreamValue(stream, kRecordVersion);
  for (int i = 0; i < kStringCount; ++i) WriteStreamString(stream, *self->StringMembers(i));
  WriteStreamValue(stream, m_nSize);
  WriteStreamValue(stream, m_nCreationTime);
  WriteStreamValue(stream, m_nModificationTime);
  WriteStreamValue(stream, m_nLastAccessTime);
  WriteStreamValue(stream, m_bAttribute);
  WriteStreamValue(stream, m_wLanguage);
  WriteStreamValue(stream, m_wCodePage);
  return TRUE;
}

void CFileVersionInfo::ReadFromStream(IStream* stream) {
  DWORD version = 0;
  if (!ReadStreamValue(stream, version) || version != kRecordVersion) return;
  // Each field is read on its own: a failed read does not end the record.
  for (int i = 0; i < kStringCount; ++i) ReadStreamString(stream, *StringMembers(i));
  ReadStreamValue(stream, m_nSize);
  ReadStreamValue(stream, m_nCreationTime);
  ReadStreamValue(stream, m_nModificationTime);
  ReadStreamValue(stream, m_nLastAccessTime);
  ReadStreamValue(stream, m_bAttribute);
  ReadStreamValue(stream, m_wLanguage);
  ReadStreamValue(stream, m_wCodePage);
}
