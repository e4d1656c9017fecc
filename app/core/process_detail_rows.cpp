#include "process_detail_rows.h"

#include <ctime>

#include "resource.h"

namespace {

CString LoadText(UINT nId) {
  CString text;
  if (!text.LoadString(nId)) text.Empty();
  return text;
}

// The string-table text with its one value.
template <typename T>
CString Row(UINT nId, T value) {
  CString text;
  text.Format(LoadText(nId), value);
  return text;
}

void Add(std::vector<CProcessDetailRow>& rows, ProcessDetailLevel nLevel, const CString& text) {
  rows.push_back({nLevel, text});
}

// Counts of 100-nanosecond units as seconds; the count is unsigned all the way.
double UnitsToSeconds(ULONGLONG nUnits) { return static_cast<double>(nUnits) / 10000000.0; }

constexpr size_t kFileTimeChars = 128;
// Seconds from 1601-01-01 to 1970-01-01, and the last second a file time can hold.
constexpr ULONGLONG kUnixEpochSeconds = 11644473600ULL;
constexpr ULONGLONG kLastFileTimeSeconds = 0x7FFFFFFFFFFFFFFFULL / 10000000ULL - kUnixEpochSeconds;

}  // namespace

const UINT kModuleColumnTitles[kModuleColumnCount] = {
    IDS_MODULE_INDEX,   IDS_MODULE_NAME,      IDS_COLUMN_PATH,     IDS_MODULE_LOAD_ADDRESS, IDS_MODULE_IMAGE_SIZE,
    IDS_MODULE_ENTRY_POINT, IDS_MODULE_VERSION, IDS_MODULE_FILE_SIZE, IDS_MODULE_COMPANY,   IDS_MODULE_DESCRIPTION};

CString FormatFileTimeRow(LPCWSTR lpszFormat, ULONGLONG nTime) {
  CString format(lpszFormat);
  const int nPercent = format.Find(L'%');
  CString label = nPercent < 0 ? format : format.Left(nPercent);
  // A file the details could not open has no times; the formatter is never handed none.
  if (nTime == 0) return label;
  ULARGE_INTEGER units;
  units.QuadPart = (nTime + kUnixEpochSeconds) * 10000000ULL;
  const FILETIME utc = {units.LowPart, units.HighPart};
  FILETIME localTime = {};
  SYSTEMTIME st = {};
  if (nTime > kLastFileTimeSeconds || !FileTimeToLocalFileTime(&utc, &localTime) ||
      !FileTimeToSystemTime(&localTime, &st))
    return label;
  struct tm local = {};
  local.tm_year = st.wYear - 1900;
  local.tm_mon = st.wMonth - 1;
  local.tm_mday = st.wDay;
  local.tm_wday = st.wDayOfWeek;
  local.tm_hour = st.wHour;
  local.tm_min = st.wMinute;
  local.tm_sec = st.wSecond;
  local.tm_isdst = -1;
  wchar_t buffer[kFileTimeChars] = {};
  if (wcsftime(buffer, kFileTimeChars, format, &local) == 0) return label;
  return CString(buffer);
}

std::vector<CProcessDetailRow> BuildProcessDetailRows(const CProcessInfo& process) {
  std::vector<CProcessDetailRow> rows;
  const CFileVersionInfo& version = process.m_versionInfo;

  Add(rows, kDetailTop, Row(IDS_DETAIL_USER, process.GetUser().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_APPLICATION_TYPE, process.GetApplicationTypeText().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_PRIORITY, process.GetPriorityText().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_SIZE, version.m_nSize));
  Add(rows, kDetailTop, Row(IDS_DETAIL_PATH, process.GetImagePath().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_COMMAND, process.GetCommandLine().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_MD5, process.GetMD5().GetString()));
  Add(rows, kDetailTop, Row(IDS_DETAIL_SHA1, process.GetSHA1().GetString()));

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_VERSION_GROUP));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_COMPANY, version.GetCompanyName().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_FILE_VERSION, version.GetFileVersion().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_PRODUCT_VERSION, version.GetProductVersion().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_DESCRIPTION, version.GetFileDescription().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_PRODUCT_NAME, version.GetProductName().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_COPYRIGHT, version.GetLegalCopyright().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_INTERNAL_NAME, version.GetInternalName().GetString()));

  const CString signingTime = process.FormatDateTime();
  if (!signingTime.IsEmpty()) {
    Add(rows, kDetailGroup, LoadText(IDS_DETAIL_SIGNATURE_GROUP));
    Add(rows, kDetailGroupRow, Row(IDS_DETAIL_SERIAL_NUMBER, process.GetSignerSerialNumber().GetString()));
    Add(rows, kDetailGroupRow, Row(IDS_DETAIL_ISSUER, process.GetSignerIssuer().GetString()));
    Add(rows, kDetailGroupRow, Row(IDS_DETAIL_SUBJECT, process.GetSignerSubject().GetString()));
    Add(rows, kDetailGroupRow, Row(IDS_DETAIL_TIME_STAMP, signingTime.GetString()));
  }

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_FILE_TIMES_GROUP));
  Add(rows, kDetailGroupRow, FormatFileTimeRow(LoadText(IDS_DETAIL_CREATION_TIME), version.m_nCreationTime));
  Add(rows, kDetailGroupRow, FormatFileTimeRow(LoadText(IDS_DETAIL_MODIFICATION_TIME), version.m_nModificationTime));
  Add(rows, kDetailGroupRow, FormatFileTimeRow(LoadText(IDS_DETAIL_LAST_ACCESS_TIME), version.m_nLastAccessTime));

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_PROCESS_TIMES_GROUP));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_START_TIME, process.GetStartTimeText().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_EXIT_TIME, process.GetExitTimeText().GetString()));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_KERNEL_TIME, UnitsToSeconds(process.GetKernelTime())));
  Add(rows, kDetailGroupRow, Row(IDS_DETAIL_USER_TIME, UnitsToSeconds(process.GetUserTime())));

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_IO_GROUP));
  const IO_COUNTERS io = process.GetIoCounters();
  const ULONGLONG ioValues[] = {io.ReadOperationCount, io.WriteOperationCount, io.OtherOperationCount,
                                io.ReadTransferCount,  io.WriteTransferCount,  io.OtherTransferCount};
  for (UINT i = 0; i < 6; ++i) Add(rows, kDetailGroupRow, Row(IDS_DETAIL_READ_OPERATIONS + i, ioValues[i]));

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_MEMORY_GROUP));
  const PROCESS_MEMORY_COUNTERS& memory = process.m_memoryCounters;
  const unsigned memoryValues[] = {
      static_cast<unsigned>(memory.PageFaultCount),          static_cast<unsigned>(memory.PagefileUsage),
      static_cast<unsigned>(memory.PeakPagefileUsage),       static_cast<unsigned>(memory.PeakWorkingSetSize),
      static_cast<unsigned>(memory.QuotaNonPagedPoolUsage),  static_cast<unsigned>(memory.QuotaPagedPoolUsage),
      static_cast<unsigned>(memory.QuotaPeakNonPagedPoolUsage), static_cast<unsigned>(memory.QuotaPeakPagedPoolUsage),
      static_cast<unsigned>(memory.WorkingSetSize)};
  for (UINT i = 0; i < 9; ++i) Add(rows, kDetailGroupRow, Row(IDS_DETAIL_PAGE_FAULTS + i, memoryValues[i]));

  Add(rows, kDetailGroup, LoadText(IDS_DETAIL_PRIVILEGES_GROUP));
  for (const CPrivilegeInfo* privilege : process.m_arrPrivileges) {
    if (privilege) Add(rows, kDetailGroupRow, privilege->m_strName);
  }
  return rows;
}

CModuleCells BuildModuleCells(int nIndex, const CModuleInfo& module) {
  CModuleCells cells;
  cells[0].Format(L"%d", nIndex + 1);
  cells[1] = module.m_strBaseName;
  cells[2] = module.m_strPath;
  cells[3].Format(L"0x%p", module.m_moduleInfo.lpBaseOfDll);
  cells[4].Format(L"0x%X", static_cast<unsigned>(module.m_moduleInfo.SizeOfImage));
  cells[5].Format(L"0x%p", module.m_moduleInfo.EntryPoint);
  cells[6] = module.m_versionInfo.GetFileVersion();
  cells[7].Format(L"%I64u", module.m_versionInfo.m_nSize);
  cells[8] = module.m_versionInfo.GetCompanyName();
  cells[9] = module.m_versionInfo.GetFileDescription();
  return cells;
}
