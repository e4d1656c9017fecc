#include "activity_sections.h"

#include "report_generator.h"
#include "report_records.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "text_util.h"

namespace {

// Operation codes the sections list.
constexpr int kOpCreateKey = 7;
constexpr int kOpDeleteKey = 9;
constexpr int kOpDeleteValueKey = 10;
constexpr int kOpSetValueKey = 11;
constexpr int kOpCreateFile = 17;
constexpr int kOpCreateFolder = 19;
constexpr int kOpWriteFile = 24;
constexpr int kOpDelete = 25;
constexpr int kOpDeleteFolder = 26;
constexpr int kOpRenameFile = 27;
constexpr int kOpRenameFolder = 28;

// Column headings of the process pages' module list (their strings come with those pages).
constexpr UINT kStringModuleName = 203;
constexpr UINT kStringLoadAddress = 322;

const wchar_t kListItem[] = L"<li>%s</li>";
const wchar_t kListItemWithSummary[] = L"<li>%s (%s)</li>";
const wchar_t kValueItem[] = L"<li>%s = %s</li>";
const wchar_t kLoadedModuleRow[] =
    L"<tr> \t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >%s</td> \t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >%s</td> "
    L"\t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >0x%p</td> \t\t\t\t\t\t\t\t\t\t\t </tr>";
const wchar_t kChildRow[] = L"<tr><td class=\"cell_1\" >%s</td> <td class=\"cell_1\" >%s</td></tr>";
const wchar_t kChildTable[] =
    L"<li><b>%s</b>\t\t\t\t\t\t <ul>\t\t\t\t\t\t <table class=\"tbl\"  width=\"700\">\t\t\t\t\t\t <tr>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\" width=\"150\">%s</td>\t\t\t\t\t\t <td class=\"cell_1_h\" width=\"550\">%s</td>\t\t\t\t\t\t "
    L"</tr>\t\t\t\t\t\t %s\t\t\t\t\t\t </table>\t\t\t\t\t\t </ul>\t\t\t\t\t\t </li>";
const wchar_t kLoadedModuleTable[] =
    L"<li><b>%s</b>\t\t\t\t\t\t <ul>\t\t\t\t\t\t <table class=\"tbl\"  width=\"600\">\t\t\t\t\t\t <tr>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\" width=\"120\">%s</td>\t\t\t\t\t\t <td class=\"cell_1_h\"  width=\"480\">%s</td>\t\t\t\t\t\t  "
    L"<td class=\"cell_1_h\"  width=\"120\">%s</td>\t\t\t\t\t\t </tr>\t\t\t\t\t\t %s\t\t\t\t\t\t </table>\t\t\t\t\t\t "
    L"</ul>\t\t\t\t\t\t </li>";
const wchar_t kConnectionRow[] = L"<tr><td class=\"cell_1\" >%s</td><td class=\"cell_1\" >%s</td></tr>";
const wchar_t kConnectionTable[] =
    L"<li><b>%s</b>\t\t\t\t\t\t <ul>\t\t\t\t\t\t <table class=\"tbl\" width=\"230\">\t\t\t\t\t\t <tr>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\"  width=\"150\">%s</td>\t\t\t\t\t\t <td class=\"cell_1_h\"  width=\"80\">%s</td>\t\t\t\t\t\t "
    L"</tr>\t\t\t\t\t\t %s\t\t\t\t\t\t </table>\t\t\t\t\t\t </ul>\t\t\t\t\t\t </li>";
const wchar_t kMailRow[] =
    L"<tr> \t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >%s</td> \t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >%s</td> "
    L"\t\t\t\t\t\t\t\t\t\t\t <td class=\"cell_1\" >%s</td> \t\t\t\t\t\t\t\t\t\t\t </tr>";
const wchar_t kMailTable[] =
    L"<li><b>%s</b>\t\t\t\t\t\t <ul>\t\t\t\t\t\t <table class=\"tbl\" width=\"470\">\t\t\t\t\t\t <tr>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\"  width=\"150\">%s</td>\t\t\t\t\t\t <td class=\"cell_1_h\"  width=\"120\">%s</td>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\"  width=\"200\">%s</td>\t\t\t\t\t\t </tr>\t\t\t\t\t\t %s\t\t\t\t\t\t </table>\t\t\t\t\t\t "
    L"</ul>\t\t\t\t\t\t </li>";
const wchar_t kDownloadRow[] = L"<tr><td class=\"cell_1\" >%s</td></tr>";
const wchar_t kDownloadTable[] =
    L"<li><b>%s</b>\t\t\t\t\t\t <ul>\t\t\t\t\t\t <table class=\"tbl\"  width=\"200\">\t\t\t\t\t\t <tr>\t\t\t\t\t\t "
    L"<td class=\"cell_1_h\" width=\"200\">%s</td>\t\t\t\t\t\t </tr>\t\t\t\t\t\t %s\t\t\t\t\t\t </table>\t\t\t\t\t\t "
    L"</ul>\t\t\t\t\t\t </li>";

CString Format1(LPCWSTR lpszFormat, LPCWSTR a) {
  CString text;
  text.Format(lpszFormat, a);
  return text;
}

CString Format2(LPCWSTR lpszFormat, LPCWSTR a, LPCWSTR b) {
  CString text;
  text.Format(lpszFormat, a, b);
  return text;
}

}  // namespace

size_t CReportItemList::FoldHash::operator()(const std::wstring& s) const {
  // Units that fold together are 32 apart, so they agree modulo 32.
  size_t h = s.size();
  for (wchar_t c : s) h = h * 131 + (static_cast<unsigned>(c) & 31u);
  return h;
}

bool CReportItemList::FoldEqual::operator()(const std::wstring& a, const std::wstring& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (d != 0 && d != 32 && d != -32) return false;
  }
  return true;
}

BOOL CReportItemList::AddUnique(const CString& strPath, const CString& strItem) {
  if (!m_paths.insert(std::wstring(strPath.GetString(), strPath.GetLength())).second) return FALSE;
  m_strItems += strItem;
  return TRUE;
}

CString CReportItemList::MakeGroup(UINT nHeadingId) const {
  if (m_strItems.IsEmpty()) return CString();
  return Format1(L"<li><h4>%s</h4><ul>", LoadResString(nHeadingId)) + m_strItems + L"</ul></li>";
}

CString BuildFileSystemLists(const CReportRows& rows, const std::function<void(const CString& strPath)>& onCreateFile) {
  CReportItemList created, renamed, modified, deleted;
  for (const CReportRow& row : rows) {
    const CString path = HtmlEscape(row.strPath);
    switch (row.nOperation) {
      case kOpCreateFile:
        if (onCreateFile) onCreateFile(row.strPath);
        created.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpCreateFolder:
        created.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpWriteFile:
        modified.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpDelete:
      case kOpDeleteFolder:
        deleted.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpRenameFile:
      case kOpRenameFolder:
        // The first rename also tells the new name, which the row's summary carries.
        if (renamed.IsEmpty())
          renamed.AddUnique(row.strPath, Format2(kListItemWithSummary, path, HtmlEscape(row.strSummary)));
        else
          renamed.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      default:
        break;
    }
  }
  return created.MakeGroup(IDS_REPORT_FILES_CREATED) + renamed.MakeGroup(IDS_REPORT_FILES_RENAMED) +
         modified.MakeGroup(IDS_REPORT_FILES_MODIFIED) + deleted.MakeGroup(IDS_REPORT_FILES_DELETED);
}

CString BuildRegistryLists(const CReportRows& rows) {
  CReportItemList created, deleted, set;
  for (const CReportRow& row : rows) {
    const CString path = HtmlEscape(row.strPath);
    switch (row.nOperation) {
      case kOpCreateKey:
        created.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpDeleteKey:
      case kOpDeleteValueKey:
        deleted.AddUnique(row.strPath, Format1(kListItem, path));
        break;
      case kOpSetValueKey:
        // Every value written counts, the same value twice included.
        set.Add(Format2(kValueItem, path, HtmlEscape(row.strSummary)));
        break;
      default:
        break;
    }
  }
  return created.MakeGroup(IDS_REPORT_REG_CREATED) + deleted.MakeGroup(IDS_REPORT_REG_DELETED) +
         set.MakeGroup(IDS_REPORT_REG_SET);
}

CString FormatLoadedModuleRow(LPCWSTR lpszBaseName, LPCWSTR lpszPath, DWORD dwLoadAddress) {
  CString row;
  row.Format(kLoadedModuleRow, HtmlEscape(lpszBaseName).GetString(), HtmlEscape(lpszPath).GetString(),
             reinterpret_cast<void*>(static_cast<UINT_PTR>(dwLoadAddress)));
  return row;
}

void CheckLoadedModule(CTarvikDoc* pDoc, CProcessInfo* pProcess, const CString& strPath) {
  if (!pDoc) return;
  // The document's lock first (inside the lookup), the process's lock afterwards.
  CModuleInfo* pModule = pDoc->FindModuleByPath(strPath);
  if (!pModule) return;
  if (pProcess) {
    // A process's modules are the document's own objects, one per load address. Modules of an
    // opened project carry no handle (all 0), so the object itself tells them apart there.
    for (CModuleInfo* pOwn : pProcess->GetModules()) {
      if (pOwn == pModule || (pModule->m_hModule != 0 && pOwn->m_hModule == pModule->m_hModule)) return;
    }
  }
  pDoc->m_strReportText += FormatLoadedModuleRow(
      pModule->m_strBaseName, pModule->m_strPath,
      static_cast<DWORD>(reinterpret_cast<UINT_PTR>(pModule->m_moduleInfo.lpBaseOfDll)));
}

void WriteFileSystemSection(CTarvikDoc* pDoc, HANDLE hFile, CProcessInfo* pProcess) {
  CReportRows rows;
  GetReportHost().ReadPageRows(pDoc, ReportPage::kFileSystem, rows);
  CString groups = BuildFileSystemLists(rows, [&](const CString& strPath) { CheckLoadedModule(pDoc, pProcess, strPath); });
  if (!groups.IsEmpty()) WriteAnsiText(hFile, groups);
}

void WriteMemorySection(CTarvikDoc* pDoc, HANDLE hFile, CProcessInfo* pProcess) {
  CString rows;
  if (pProcess) {
    for (CProcessInfo* pChild : pProcess->GetChildren()) {
      CString second = pChild->GetCommandLine();
      if (second.IsEmpty()) second = pChild->GetImagePath();
      rows += Format2(kChildRow, HtmlEscape(pChild->GetImageName()), HtmlEscape(second));
    }
  }
  if (!rows.IsEmpty()) {
    CString table;
    table.Format(kChildTable, LoadResString(IDS_REPORT_NEW_PROCESSES).GetString(),
                 LoadResString(IDS_COLUMN_PROCESS_NAME).GetString(), LoadResString(IDS_COLUMN_COMMAND_LINE).GetString(),
                 rows.GetString());
    WriteAnsiText(hFile, table);
  }
  if (pDoc && !pDoc->m_strReportText.IsEmpty()) {
    CString table;
    table.Format(kLoadedModuleTable, LoadResString(IDS_REPORT_LOADED_MODULES).GetString(),
                 LoadResString(kStringModuleName).GetString(), LoadResString(IDS_COLUMN_PATH).GetString(),
                 LoadResString(kStringLoadAddress).GetString(), pDoc->m_strReportText.GetString());
    WriteAnsiText(hFile, table);
  }
}

void WriteRegistrySection(CTarvikDoc* pDoc, HANDLE hFile) {
  CReportRows rows;
  GetReportHost().ReadPageRows(pDoc, ReportPage::kRegistry, rows);
  CString groups = BuildRegistryLists(rows);
  if (!groups.IsEmpty()) WriteAnsiText(hFile, groups);
}

void WriteNetworkSection(HANDLE hFile, CProcessInfo* pProcess) {
  if (!pProcess) return;
  CString filter;
  filter.Format(L"pid = %u", pProcess->GetProcessId());

  // Connections: one row per remote address and port.
  {
    CReportRecords set(GetReportHost().GetIPModule(), filter);
    if (set) {
      const long nAddress = set.Index(L"ip2"), nPort = set.Index(L"port2");
      CString rows;
      for (long i = 0; i < set.GetCount(); ++i) {
        CString row = Format2(kConnectionRow, HtmlEscape(set.Text(i, nAddress)), HtmlEscape(set.Text(i, nPort)));
        if (rows.Find(row) < 0) rows += row;
      }
      if (!rows.IsEmpty()) {
        CString table;
        table.Format(kConnectionTable, LoadResString(IDS_REPORT_CONNECTIONS).GetString(),
                     LoadResString(IDS_REPORT_REMOTE_HOST).GetString(), LoadResString(IDS_REPORT_PORT).GetString(),
                     rows.GetString());
        WriteAnsiText(hFile, table);
      }
    }
  }
  // Mails: every record, the row's class by its position.
  {
    CReportRecords set(GetReportLogObject(Kordo_LT_MAIL), filter);
    if (set) {
      const long nName = set.Index(L"sendername"), nEmail = set.Index(L"senderemail"), nSubject = set.Index(L"subject");
      CString rows;
      for (long i = 0; i < set.GetCount(); ++i) {
        CString row;
        row.Format(WithCellClass(kMailRow, i), HtmlEscape(set.Text(i, nName)).GetString(),
                   HtmlEscape(set.Text(i, nEmail)).GetString(), HtmlEscape(set.Text(i, nSubject)).GetString());
        rows += row;
      }
      if (!rows.IsEmpty()) {
        CString table;
        table.Format(kMailTable, LoadResString(IDS_REPORT_MAILS).GetString(),
                     LoadResString(IDS_REPORT_SENDER_NAME).GetString(),
                     LoadResString(IDS_REPORT_SENDER_ADDRESS).GetString(),
                     LoadResString(IDS_REPORT_SUBJECT).GetString(), rows.GetString());
        WriteAnsiText(hFile, table);
      }
    }
  }
  // Downloads: requests answered with a file.
  {
    CReportRecords set(GetReportLogObject(Kordo_LT_HTTP_REQUEST), filter);
    if (set) {
      const long nUrl = set.Index(L"requestedurl"), nType = set.Index(L"contenttype");
      CString rows;
      for (long i = 0; i < set.GetCount(); ++i) {
        if (FindNoCase(set.Text(i, nType), L"application/octet-stream") < 0) continue;
        rows += Format1(WithCellClass(kDownloadRow, i), HtmlEscape(set.Text(i, nUrl)));
      }
      if (!rows.IsEmpty()) {
        CString table;
        table.Format(kDownloadTable, LoadResString(IDS_REPORT_DOWNLOADS).GetString(),
                     LoadResString(IDS_REPORT_URL).GetString(), rows.GetString());
        WriteAnsiText(hFile, table);
      }
    }
  }
}
