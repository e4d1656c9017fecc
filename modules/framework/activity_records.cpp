/*
 * Lays out file, process and registry activity records as numbered fields and maps member ids to
 * the addresses of their values. GetFieldTable hands out a static table whose rows carry member
 * ids; MemberAddress answers for the ids its own class adds and passes the rest to
 * CLogRecorderBase. A field added to a class therefore needs a table row, a member id, a
 * MemberAddress case and a line in Reset that agree. Registry records add no members, so they use
 * the inherited Reset and MemberAddress.
 */
#include "activity_records.h"

namespace {

#define QZN_SHOWN(i, name, text, type, size, member, width, align) \
  {i, name, text, text, type, size, member, width, 3, align, 0}
// Hidden fields have width 0 and repeat the name where a shown field has its display text.
#define QZN_HIDDEN(i, name, type, size, member) \
  {i, name, name, name, type, size, member, 0, 0, 2, 0}
// These rows take indices 0 to 6, so the extra rows of each table start at 7. A row added here
// lengthens all three tables, and every kFieldCount and extra index has to follow.
#define QZN_COMMON_FIELDS                                                       \
  QZN_SHOWN(0, L"sequence", L"No.", kFieldI8, 8, kMemberSequence, 50, 2),      \
  QZN_SHOWN(1, L"time", L"Time", kFieldText, 4, kMemberTime, 100, 0),          \
  QZN_SHOWN(2, L"pid", L"PID", kFieldUI4, 4, kMemberPID, 80, 2),               \
  QZN_SHOWN(3, L"operation", L"Operation", kFieldUI4, 4, kMemberOperation, 100, 0), \
  QZN_SHOWN(4, L"path", L"Path", kFieldText, 4, kMemberPath, 300, 0),          \
  QZN_SHOWN(5, L"result", L"Result", kFieldUI4, 4, kMemberResult, 120, 0),     \
  QZN_SHOWN(6, L"summary", L"Summary", kFieldText, 4, kMemberSummary, 300, 0)
#define QZN_TERMINATOR {0, L"", L"", L"", kFieldUnknown, 0, 0, 0, 0, 0, 0}

using F = CFileActivityRecord;
// Severity is row 17 here but row 7 in the process and registry tables, so code that handles mixed
// records cannot use one fixed index for it.
const QZN_LOG_FIELD kFileFields[] = {
    QZN_COMMON_FIELDS,
    QZN_HIDDEN(7, L"flags", kFieldUI4, 4, F::kMemberFlags),
    QZN_HIDDEN(8, L"desiredaccess", kFieldUI4, 4, F::kMemberDesiredAccess),
    QZN_HIDDEN(9, L"createoptions", kFieldUI4, 4, F::kMemberCreateOptions),
    QZN_HIDDEN(10, L"fileattributes", kFieldUI4, 4, F::kMemberFileAttributes),
    QZN_HIDDEN(11, L"shareaccess", kFieldUI4, 4, F::kMemberShareAccess),
    QZN_HIDDEN(12, L"length", kFieldUI4, 4, F::kMemberLength),
    QZN_HIDDEN(13, L"byteoffset", kFieldI8, 8, F::kMemberByteOffset),
    QZN_HIDDEN(14, L"information", kFieldUI4, 4, F::kMemberInformation),
    QZN_HIDDEN(15, L"status", kFieldUI4, 4, F::kMemberStatus),
    QZN_HIDDEN(16, L"newname", kFieldText, 4, F::kMemberNewName),
    QZN_HIDDEN(17, L"severity", kFieldUI4, 4, kMemberSeverity),
    QZN_TERMINATOR,
};

const QZN_LOG_FIELD kProcessFields[] = {
    QZN_COMMON_FIELDS,
    QZN_HIDDEN(7, L"severity", kFieldUI4, 4, kMemberSeverity),
    QZN_HIDDEN(8, L"ThredPraentID", kFieldUI4, 4, CProcessActivityRecord::kMemberThredPraentID),
    QZN_TERMINATOR,
};

const QZN_LOG_FIELD kRegistryFields[] = {
    QZN_COMMON_FIELDS,
    QZN_HIDDEN(7, L"severity", kFieldUI4, 4, kMemberSeverity),
    QZN_TERMINATOR,
};

// Each table holds kFieldCount rows plus the terminator: for files 7 common and 11 extra rows make
// 18, so the array has 19. The checks catch a forgotten row or count, but not a wrong index within
// a row.
static_assert(sizeof kFileFields / sizeof kFileFields[0] == CFileActivityRecord::kFieldCount + 1);
static_assert(sizeof kProcessFields / sizeof kProcessFields[0] == CProcessActivityRecord::kFieldCount + 1);
static_assert(sizeof kRegistryFields / sizeof kRegistryFields[0] == CRegistryActivityRecord::kFieldCount + 1);

}  // namespace

uint32_t CFileActivityRecord::GetFieldTable(const QZN_LOG_FIELD** ppTable) const {
  *ppTable = kFileFields;
  return kFieldCount;
}

// Without these assignments a reused record would carry values of the previous event into fields
// that the next one does not set.
void CFileActivityRecord::Reset() {
  CLogRecorderBase::Reset();
  m_nFlags = m_nDesiredAccess = m_nCreateOptions = m_nFileAttributes = m_nShareAccess = 0;
  m_nLength = 0;
  m_nByteOffset = 0;
  m_nInformation = m_nStatus = 0;
  m_strNewName.clear();
}

// Extra ids start at kMemberFirstExtra in this class and in CProcessActivityRecord alike, so the
// number that selects m_nFlags here selects m_nThredPraentID there. An id is valid only with the
// class whose table it came from.
const void* CFileActivityRecord::MemberAddress(int32_t nMember) const {
  switch (nMember) {
    case kMemberFlags: return &m_nFlags;
    case kMemberDesiredAccess: return &m_nDesiredAccess;
    case kMemberCreateOptions: return &m_nCreateOptions;
    case kMemberFileAttributes: return &m_nFileAttributes;
    case kMemberShareAccess: return &m_nShareAccess;
    case kMemberLength: return &m_nLength;
    case kMemberByteOffset: return &m_nByteOffset;
    case kMemberInformation: return &m_nInformation;
    case kMemberStatus: return &m_nStatus;
    // This is the address of the std::wstring object, not of its characters; a reader has to go by
    // the row's type, kFieldText.
    case kMemberNewName: return &m_strNewName;
    default: return CLogRecorderBase::MemberAddress(nMember);
  }
}

uint32_t CProcessActivityRecord::GetFieldTable(const QZN_LOG_FIELD** ppTable) const {
  *ppTable = kProcessFields;
  return kFieldCount;
}

void CProcessActivityRecord::Reset() {
  CLogRecorderBase::Reset();
  m_nThredPraentID = 0;
}

const void* CProcessActivityRecord::MemberAddress(int32_t nMember) const {
  if (nMember == kMemberThredPraentID) return &m_nThredPraentID;
  return CLogRecorderBase::MemberAddress(nMember);
}

uint32_t CRegistryActivityRecord::GetFieldTable(const QZN_LOG_FIELD** ppTable) const {
  *ppTable = kRegistryFields;
  return kFieldCount;
}

CComObject<CFileActivityRecord>* CFileActivityRecord::CreateInstance() {
  CComObject<CFileActivityRecord>* p = nullptr;
  // The HRESULT is dropped here, so callers learn that creation failed but not why.
  if (FAILED(CComObject<CFileActivityRecord>::CreateInstance(&p))) return nullptr;
  return p;
}

CComObject<CProcessActivityRecord>* CProcessActivityRecord::CreateInstance() {
  CComObject<CProcessActivityRecord>* p = nullptr;
  if (FAILED(CComObject<CProcessActivityRecord>::CreateInstance(&p))) return nullptr;
  return p;
}

CComObject<CRegistryActivityRecord>* CRegistryActivityRecord::CreateInstance() {
  CComObject<CRegistryActivityRecord>* p = nullptr;
  if (FAILED(CComObject<CRegistryActivityRecord>::CreateInstance(&p))) return nullptr;
  return p;
}
