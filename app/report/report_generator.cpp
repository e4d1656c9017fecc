#include "report_generator.h"

#include <shlobj.h>

#include <cstdarg>
#include <set>
#include <string>

#include "com_ptr.h"
#include "list_cells.h"
#include "operation_names.h"
#include "process_detail_rows.h"
#include "project_settings.h"
#include "report_records.h"
#include "report_template.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "text_util.h"

namespace {

const wchar_t kTemplateFolder[] = L"ReportTemplates\\";
const wchar_t kDefaultTemplate[] = L"ReportTemplate.htm";
const wchar_t kTempReport[] = L"TempReport.htm";
const wchar_t kReportSubfolder[] = L"\\tarvik\\";
const wchar_t kImageFolder[] = L"image\\";
const wchar_t* const kImageNames[] = {L"tarvik.gif", L"Info.gif", L"Notice.gif", L"Warning.gif", L"critical.gif"};

const wchar_t kFindingRow[] =
    L"<tr><td class=\"cell_1\" >%d</td><td class=\"cell_1\" >%s</td><td class=\"cell_1\"><img border=\"0\" "
    L"src=\"%s\"></td></tr>";
const wchar_t kDetectionRow[] =
    L"<tr> <td class=\"cell_1\" >%d</td>\t\t\t\t\t\t\t\t\t\t\t\t  <td class=\"cell_1\" >%s</td>\t\t\t\t\t\t\t\t\t\t\t\t  "
    L"<td class=\"cell_1\"> <img border=\"0\" src=\"%s\"> </td>\t\t\t\t\t\t\t\t\t\t\t\t  </tr>";
const wchar_t kStatisticsRow[] = L"<tr><td class=\"cell_1\" >%s</td> <td class=\"cell_1\" >%d</td></tr>";
// A module row: its ten cells (number, name, path, load address, image size, entry point, file
// version, file size, company, description), each "<td class="cell_1">" cell and "\t" x 8 " ".
const wchar_t kModuleRowStart[] = L"<tr>";
const wchar_t kModuleCell[] = L"<td class=\"cell_1\">%s</td>\t\t\t\t\t\t\t\t ";
const wchar_t kModuleRowEnd[] = L"</tr>";

CReportHost g_defaultHost;
CReportHost* g_pHost = nullptr;

void WriteGroupStart(HANDLE hFile, const CString& strHeading) {
  CString text;
  text.Format(L"<li><h4>%s</h4><ul>", HtmlEscape(strHeading).GetString());
  WriteAnsiText(hFile, text);
}

void WriteGroupEnd(HANDLE hFile) { WriteAnsiText(hFile, L"</ul></li>"); }

}  // namespace

CString CReportHost::GetProgramFolder() {
  wchar_t szPath[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  CString path(szPath, static_cast<int>(n));
  int nSlash = path.ReverseFind(L'\\');
  return nSlash >= 0 ? path.Left(nSlash + 1) : CString();
}

void SetReportHost(CReportHost* pHost) { g_pHost = pHost; }

CReportHost& GetReportHost() { return g_pHost ? *g_pHost : g_defaultHost; }

void WriteAnsiText(HANDLE hFile, LPCWSTR lpszText) {
  if (!lpszText || !*lpszText) return;
  const int nChars = static_cast<int>(wcslen(lpszText));
  const int nBytes = ::WideCharToMultiByte(CP_ACP, 0, lpszText, nChars, nullptr, 0, nullptr, nullptr);
  if (nBytes <= 0) return;
  std::string bytes(static_cast<size_t>(nBytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, lpszText, nChars, bytes.data(), nBytes, nullptr, nullptr);
  DWORD nWritten = 0;
  ::WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &nWritten, nullptr);
}

void WriteListItem(HANDLE hFile, LPCWSTR lpszText) {
  CString item = L"<li>";
  item += lpszText;
  item += L"</li>";
  WriteAnsiText(hFile, item);
}

CString FormatResString(UINT nId, ...) {
  CString format = LoadResString(nId);
  va_list args;
  va_start(args, nId);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

LPCWSTR GetSeverityImage(LONGLONG nSeverity) {
  switch (nSeverity) {
    case kSeverityNotice: return L"Image/Notice.gif";
    case kSeverityWarning: return L"Image/Warning.gif";
    case kSeverityCritical: return L"Image/critical.gif";
    default: return L"Image/Info.gif";
  }
}

CString GetReportFileName(const CString& strImageName) {
  int nDot = strImageName.Find(L'.');
  CString name;
  name.Format(L"%s.htm", (nDot >= 0 ? strImageName.Left(nDot) : strImageName).GetString());
  return name;
}

CString WithCellClass(LPCWSTR lpszFormat, size_t nRow) {
  CString text = lpszFormat;
  if (nRow % 2) text.Replace(L"cell_1", L"cell_2");
  return text;
}

BOOL CopyReportWithImages(LPCWSTR lpszSourceFolder, LPCWSTR lpszSourceName, LPCWSTR lpszTargetFolder,
                          LPCWSTR lpszTargetName) {
  CString source = CString(lpszSourceFolder) + lpszSourceName;
  CString target = CString(lpszTargetFolder) + lpszTargetName;
  if (!::CopyFileW(source, target, FALSE)) return FALSE;
  CString sourceImages = CString(lpszSourceFolder) + kImageFolder;
  CString targetImages = CString(lpszTargetFolder) + kImageFolder;
  if (!::CreateDirectoryW(targetImages, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  for (LPCWSTR name : kImageNames) {
    // A missing or locked image leaves its picture out of the page, not the report.
    ::CopyFileW(sourceImages + name, targetImages + name, FALSE);
  }
  return TRUE;
}

void CheckDownloadFinding(CProcessInfo* pProcess) {
  if (!pProcess) return;
  CString filter;
  filter.Format(L"pid = %u", pProcess->GetProcessId());
  CReportRecords set(GetReportLogObject(Kordo_LT_HTTP_REQUEST), filter);
  if (!set) return;
  const long nType = set.Index(L"contenttype");
  for (long i = 0; i < set.GetCount(); ++i) {
    if (FindNoCase(set.Text(i, nType), L"application/octet-stream") >= 0) {
      pProcess->AddFinding(kFindingDownload, kSeverityCritical, LoadResString(IDS_DOWNLOAD_FINDING));
      return;
    }
  }
}

void WriteFindingsSection(CProcessInfo* pProcess, HANDLE hFile) {
  if (!pProcess) return;
  size_t nRow = 0;
  int nFindings = 0;
  for (int i = 0;; ++i) {
    CString row;
    {
      // One access at a time: a monitor may add findings meanwhile.
      CScopedLock lock(pProcess->m_lock);
      nFindings = static_cast<int>(pProcess->m_arrFindings.size());
      if (i >= nFindings) break;
      const CProcessFinding* pFinding = pProcess->m_arrFindings[static_cast<size_t>(i)];
      row.Format(WithCellClass(kFindingRow, nRow), i + 1, HtmlEscape(pFinding->m_strText).GetString(),
                 GetSeverityImage(pFinding->m_dwSeverity));
    }
    WriteAnsiText(hFile, row);
    ++nRow;
  }

  CString filter;
  filter.Format(L"pid = %d", static_cast<int>(pProcess->GetProcessId()));
  CReportRecords set(GetReportLogObject(Kordo_LT_DETECTION), filter);
  if (!set) return;
  const long nSeverity = set.Index(L"severity"), nSummary = set.Index(L"summary");
  CString rows;
  // A summary already shown by an earlier record of this report is shown once.
  std::set<std::wstring> summaries;
  for (long j = 0; j < set.GetCount(); ++j) {
    LONGLONG severity = 0;
    if (!::GetFieldNumber(set.GetRecordSet(), j, nSeverity, &severity)) severity = kSeverityInformation;
    CString summary = set.Text(j, nSummary);
    if (!summaries.insert(std::wstring(summary.GetString(), summary.GetLength())).second) continue;
    CString row;
    row.Format(WithCellClass(kDetectionRow, nRow), nFindings + static_cast<int>(j) + 1,
               HtmlEscape(summary).GetString(), GetSeverityImage(static_cast<int>(severity)));
    rows += row;
    ++nRow;
  }
  if (!rows.IsEmpty()) WriteAnsiText(hFile, rows);
}

void WriteGeneralSection(HANDLE hFile, CProcessInfo* pProcess) {
  if (!pProcess) return;
  pProcess->UpdateTimes();
  pProcess->UpdateIoCounters();
  if (pProcess->m_hProcess) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(pProcess->m_hProcess, &counters, sizeof(counters))) pProcess->m_memoryCounters = counters;
  }
  // The General page's rows: items, and groups of items under their heading.
  BOOL bInGroup = FALSE;
  for (const CProcessDetailRow& row : BuildProcessDetailRows(*pProcess)) {
    if (row.nLevel == kDetailGroup) {
      if (bInGroup) WriteGroupEnd(hFile);
      WriteGroupStart(hFile, row.strText);
      bInGroup = TRUE;
      continue;
    }
    if (row.nLevel == kDetailTop && bInGroup) {
      WriteGroupEnd(hFile);
      bInGroup = FALSE;
    }
    WriteListItem(hFile, HtmlEscape(row.strText));
  }
  if (bInGroup) WriteGroupEnd(hFile);
}

void WriteEventStatisticsSection(CProcessInfo* pProcess, HANDLE hFile) {
  if (!pProcess) return;
  // Registry operations, then file-system operations, then process operations.
  static const UINT kRuns[][2] = {{7, 16}, {17, 28}, {1, 6}};
  size_t nRow = 0;
  for (const auto& run : kRuns) {
    for (UINT op = run[0]; op <= run[1]; ++op) {
      DWORD nCount = pProcess->GetOperationCount(op);
      if (!nCount) continue;
      CString row;
      row.Format(WithCellClass(kStatisticsRow, nRow++), HtmlEscape(GetOperationName(op)).GetString(),
                 static_cast<int>(nCount));
      WriteAnsiText(hFile, row);
    }
  }
}

void WriteModulesSection(HANDLE hFile, CProcessInfo* pProcess) {
  if (!pProcess) return;
  size_t nRow = 0;
  for (const CModuleInfo* pModule : pProcess->GetModules()) {
    const CModuleCells cells = BuildModuleCells(static_cast<int>(nRow), *pModule);
    const CString cell = WithCellClass(kModuleCell, nRow);
    CString row = kModuleRowStart;
    for (const CString& text : cells) row.AppendFormat(cell, HtmlEscape(text).GetString());
    row += kModuleRowEnd;
    WriteAnsiText(hFile, row);
    ++nRow;
  }
}

BOOL CTarvikDoc::CreateReport(CTarvikDoc* pDoc, CProcessInfo* pProcess) {
  if (!pProcess) {
    AfxMessageBox(IDS_SELECT_PROCESS, MB_ICONWARNING);
    return FALSE;
  }
  CReportHost& host = GetReportHost();
  const CString templateFolder = host.GetProgramFolder() + kTemplateFolder;
  CProjectSettings* pSettings = host.GetSettings();
  CString templatePath = templateFolder + kDefaultTemplate;
  if (pSettings && pSettings->m_nTemplateMode == 1) templatePath = pSettings->m_strTemplatePath;

  std::string templateBytes;
  {
    HANDLE hTemplate = ::CreateFileW(templatePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hTemplate == INVALID_HANDLE_VALUE) {
      AfxMessageBox(IDS_REPORT_FAILED, MB_ICONWARNING);
      return FALSE;
    }
    char buffer[64 * 1024];
    DWORD nRead = 0;
    BOOL bOk = TRUE;
    while ((bOk = ::ReadFile(hTemplate, buffer, sizeof(buffer), &nRead, nullptr)) && nRead) templateBytes.append(buffer, nRead);
    ::CloseHandle(hTemplate);
    if (!bOk) {
      AfxMessageBox(IDS_REPORT_FAILED, MB_ICONWARNING);
      return FALSE;
    }
  }

  struct EmptyReportText {
    CTarvikDoc* pDoc;
    ~EmptyReportText() {
      if (pDoc) pDoc->m_strReportText.Empty();
    }
  } emptyAtEnd{pDoc};

  HANDLE hReport = ::CreateFileW(templateFolder + kTempReport, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hReport == INVALID_HANDLE_VALUE) return FALSE;
  CReportCopySink sink;
  sink.writeBytes = [&](const char* pData, size_t cb) {
    DWORD nWritten = 0;
    ::WriteFile(hReport, pData, static_cast<DWORD>(cb), &nWritten, nullptr);
  };
  sink.afterTitle = [&] { CheckDownloadFinding(pProcess); };
  sink.writeSection = [&](int nMarker) {
    switch (nMarker) {
      case 1: WriteAnsiText(hReport, FormatResString(IDS_REPORT_TITLE, HtmlEscape(pProcess->GetImageName()).GetString())); break;
      case 2: WriteFindingsSection(pProcess, hReport); break;
      case 3: WriteGeneralSection(hReport, pProcess); break;
      case 4: WriteEventStatisticsSection(pProcess, hReport); break;
      case 5: WriteModulesSection(hReport, pProcess); break;
      case 6: WriteFileSystemSection(pDoc, hReport, pProcess); break;
      case 7: WriteMemorySection(pDoc, hReport, pProcess); break;
      case 8: WriteRegistrySection(pDoc, hReport); break;
      case 9: WriteNetworkSection(hReport, pProcess); break;
      default: break;
    }
  };
  CopyTemplateWithSections(templateBytes, sink);
  ::CloseHandle(hReport);

  wchar_t szDocuments[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, szDocuments))) return FALSE;
  const CString reportFolder = CString(szDocuments) + kReportSubfolder;
  if (!::CreateDirectoryW(reportFolder, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  const CString fileName = GetReportFileName(pProcess->GetImageName());
  if (!CopyReportWithImages(templateFolder, kTempReport, reportFolder, fileName)) return FALSE;
  if (pSettings) pSettings->AddLastReport(fileName, reportFolder + fileName);
  host.ShowReport(pDoc, reportFolder + fileName);
  return TRUE;
}
