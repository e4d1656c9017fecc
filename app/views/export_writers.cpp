/*
 * Builds the lines of an export in three formats and carries out the Export and Copy commands with
 * them. OnExport runs the wizard and picks ExportText, ExportHtml or ExportTabSeparated; each gets
 * its columns from ChosenColumns, prepares a head and a foot and passes a row builder to
 * WriteExport. WriteExport sends the pieces one after another through CExportFile, which converts
 * them to the thread's code page. Copy shares the fixed-width row builder but puts UTF-16 text on
 * the clipboard. The builders reach the cells through a callback and know nothing of the window.
 */
#include "export_writers.h"

#include "text_util.h"

namespace {

// The filters are name and pattern pairs parted by "|" and closed by "||", the form the MFC file
// dialog takes. FindExportFileType hands out pointers into this table, so it must stay unchanged
// while the program runs.
const std::vector<ExportFileTypeInfo> kFileTypes = {
    {kExportText, L"Text Files (*.txt)", L".txt", L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"},
    {kExportHtml, L"HTML Files (*.html)", L".html", L"HTML Files (*.html)|*.html|All Files (*.*)|*.*||"},
    {kExportTabSeparated, L"Excel Files (*.xls)", L".xls", L"Excel Files (*.xls)|*.xls|All Files (*.*)|*.*||"},
};

constexpr int kPixelsPerCharacter = 5;

BOOL EndsWith(const CString& text, LPCWSTR lpszEnd) {
  int nEnd = static_cast<int>(wcslen(lpszEnd));
  // The length test comes first: without it a text shorter than the ending would be compared from
  // before its own start. The comparison is case-sensitive, so "a.TXT" does not end with ".txt".
  return text.GetLength() >= nEnd && wcscmp(text.GetString() + text.GetLength() - nEnd, lpszEnd) == 0;
}

// "%-Ns" with N = width / 5, done by hand: a width under 5 pads nothing.
void AppendField(CString& line, const CString& text, int nWidth) {
  line += text;
  // A width of 100 gives a field of 20 characters, so a text of 5 gets 15 spaces. A text of 25
  // gives -5: the loop does not run and the next field starts right behind it.
  int nPad = nWidth / kPixelsPerCharacter - text.GetLength();
  for (; nPad > 0; --nPad) line += L' ';
}

// Removes the separator that the tab builders put after the last field: "a\tb\t" becomes "a\tb".
// It must run before the line end is added, since it looks only at the very end of the line.
void TrimTrailingTabs(CString& line) {
  int n = line.GetLength();
  while (n > 0 && line[n - 1] == L'\t') --n;
  line = line.Left(n);
}

const WCHAR kLineEnd[] = L"\r\n";

}  // namespace

const std::vector<ExportFileTypeInfo>& ExportFileTypes() { return kFileTypes; }

const ExportFileTypeInfo* FindExportFileType(int nType) {
  for (const ExportFileTypeInfo& info : kFileTypes) {
    if (info.nType == nType) return &info;
  }
  return nullptr;
}

// "C:\out\log.txt" becomes "C:\out\log.html" for the HTML type, while "log.csv" becomes
// "log.csv.html". A type that is not in the table still loses its known extension and gets none in
// return. A null path counts as empty.
CString SwapExportExtension(LPCWSTR lpszPath, int nType) {
  CString path = lpszPath ? lpszPath : L"";
  for (const ExportFileTypeInfo& info : kFileTypes) {
    if (EndsWith(path, info.lpszExtension)) {
      path = path.Left(path.GetLength() - static_cast<int>(wcslen(info.lpszExtension)));
      // Only one extension is taken off. Without the break, "a.html.txt" would lose ".txt" and
      // then ".html" as the loop went on.
      break;
    }
  }
  if (const ExportFileTypeInfo* pType = FindExportFileType(nType)) path += pType->lpszExtension;
  return path;
}

CString ExportFolderOf(LPCWSTR lpszPath) {
  CString path = lpszPath ? lpszPath : L"";
  int nAt = path.ReverseFind(L'\\');
  if (nAt < 0) nAt = path.ReverseFind(L':');
  // The separator is kept: "C:\logs\run.txt" gives "C:\logs\", "C:run.txt" gives "C:" and
  // "run.txt" gives an empty string.
  return nAt < 0 ? CString() : path.Left(nAt + 1);
}

CString BuildTextHeaderLine(const std::vector<ExportColumn>& columns) {
  CString line;
  // Titles are padded by the same rule as the cells in BuildTextRowLine, so both line up as long
  // as no text is longer than its field.
  for (const ExportColumn& column : columns) AppendField(line, column.strTitle, column.nWidth);
  return line + kLineEnd;
}

CString BuildTextRowLine(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns) {
  CString line;
  for (const ExportColumn& column : columns) AppendField(line, cells(nRow, column.nColumn), column.nWidth);
  return line + kLineEnd;
}

// Leaves the body and the table open: the rows go in behind it and BuildHtmlFoot closes both. The
// charset goes in as given and has to name the encoding the bytes are written in, or a browser
// shows characters outside ASCII wrongly.
CString BuildHtmlHead(LPCWSTR lpszTitle, LPCWSTR lpszGenerator, LPCWSTR lpszCharset) {
  CString title = HtmlEscape(lpszTitle ? lpszTitle : L"");
  CString head;
  head += L"<html>\r\n<head>\r\n";
  head += L"<title>" + title + L"</title>\r\n";
  head += L"<meta name=\"GENERATOR\" content=\"" + HtmlEscape(lpszGenerator ? lpszGenerator : L"") + L"\">\r\n";
  head += L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  head += lpszCharset ? lpszCharset : L"";
  head += L"\">\r\n</head>\r\n<body>\r\n";
  head += L"<!--StartFragment--><h1><font face=\"Arial\">" + title + L"</font></h1>\r\n";
  head +=
      L"<table bordercolor=\"#c0c0c0\" bordercolorlight=\"#000000\" bordercolordark=\"#FFFFFF\" border=\"1\" "
      L"cellspacing=\"1\">\r\n";
  return head;
}

CString BuildHtmlHeaderRow(const std::vector<ExportColumn>& columns) {
  CString row = L"<tr>\r\n";
  for (const ExportColumn& column : columns) {
    row += L"<td bgcolor=\"#DEE4EE\" nowrap><font face=\"Arial\" size=\"2\">" + HtmlEscape(column.strTitle) +
           L"</font></td>\r\n";
  }
  return row + L"</tr>\r\n";
}

CString BuildHtmlRow(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns) {
  CString row = L"<tr>\r\n";
  for (const ExportColumn& column : columns) {
    CString cell = cells(nRow, column.nColumn);
    // An empty cell is written as "-", as in BuildTabRowLine; the fixed-width builder leaves it as
    // spaces.
    row += L"<td bgcolor=\"#EFEFEF\" nowrap><font face=\"Arial\" size=\"1\">" +
           (cell.IsEmpty() ? CString(L"-") : HtmlEscape(cell)) + L"</font></td>\r\n";
  }
  return row + L"</tr>\r\n";
}

// Closes what BuildHtmlHead opened, in reverse order, and ends the fragment that its StartFragment
// comment began. A change to one of the two needs the matching change in the other.
CString BuildHtmlFoot() { return L"</table>\r\n<!--EndFragment-->\r\n</body>\r\n</html>"; }

CString BuildTabHeaderLine(const std::vector<ExportColumn>& columns) {
  CString line;
  for (const ExportColumn& column : columns) line += column.strTitle + L"\t";
  // Empty titles at the end go as well: "PID" followed by an empty title gives just "PID". An
  // empty title in the middle keeps its tab, so the titles after it stay in their columns.
  TrimTrailingTabs(line);
  return line + kLineEnd;
}

CString BuildTabRowLine(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns) {
  CString line;
  for (const ExportColumn& column : columns) {
    CString cell = cells(nRow, column.nColumn);
    line += (cell.IsEmpty() ? CString(L"-") : cell) + L"\t";
  }
  // Since empty cells have become "-", trailing empty cells keep their place here, unlike empty
  // titles in the header line.
  TrimTrailingTabs(line);
  return line + kLineEnd;
}

// These code pages have charset names that do not follow the "windows-" pattern. Other numbers are
// put into that pattern, so 1252 gives "windows-1252".
CString HtmlCharsetOfCodePage(UINT nCodePage) {
  switch (nCodePage) {
    case 936: return L"gb2312";
    case 932: return L"shift_jis";
    case 949: return L"ks_c_5601-1987";
    case 950: return L"big5";
    case 65001: return L"utf-8";
    default: break;
  }
  CString name;
  name.Format(L"windows-%u", nCodePage);
  return name;
}

UINT ThreadAnsiCodePage() {
  WCHAR sz[8] = {};
  // The locale gives the code page as decimal text, for which eight characters are enough. A
  // locale without an ANSI code page answers 0, and then the system's code page is used.
  if (::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, sz, 8) > 0) {
    UINT n = static_cast<UINT>(_wtoi(sz));
    if (n != 0) return n;
  }
  return ::GetACP();
}

// Converts in two passes: the first call only measures, the second fills a buffer of that size.
// The length is passed explicitly, so no terminator is counted or written. Empty text returns
// early because WideCharToMultiByte treats a length of 0 as an error.
std::string ToThreadAnsi(const CString& text) {
  if (text.IsEmpty()) return std::string();
  int nBytes =
      ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
  if (nBytes <= 0) return std::string();
  std::string bytes(static_cast<size_t>(nBytes), '\0');
  ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), bytes.data(), nBytes, nullptr, nullptr);
  return bytes;
}

// ---- the view's writers, Export and Copy ----

#include "activity_base_view.h"
#include "export_success_dialog.h"
#include "export_wizard.h"
#include "resource.h"

namespace {

// The process column's width in the event pages, which has no property of its own.
constexpr int kCopyProcessColumnWidth = 150;

// One export file: created (an existing one truncated), written line by line in the thread's
// code page. A failure is shown with the framework's file-error box.
class CExportFile {
 public:
  BOOL Create(LPCWSTR lpszPath) {
    CFileException error;
    // Other programs may read the file while it is being written, but they cannot write to it.
    if (m_file.Open(lpszPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite, &error)) return TRUE;
    error.ReportError();
    return FALSE;
  }
  // FALSE (after the file-error box) when the bytes could not be written.
  BOOL Write(const CString& text) {
    // The first failure sticks: later calls return at once, so the user sees one error box and not
    // one for each remaining row.
    if (m_bFailed) return FALSE;
    std::string bytes = ToThreadAnsi(text);
    // Nothing to write counts as success. The text and tab-separated exports rely on this, as
    // their foot is an empty string.
    if (bytes.empty()) return TRUE;
    try {
      m_file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    } catch (CFileException* e) {
      e->ReportError();
      // MFC throws a pointer to the exception, and the handler that ends it has to delete it.
      e->Delete();
      m_bFailed = TRUE;
    }
    return !m_bFailed;
  }
  BOOL Close() {
    try {
      m_file.Close();
    } catch (CFileException* e) {
      // A failed write has already shown its box, so only an error that first appears on closing
      // is reported here.
      if (!m_bFailed) e->ReportError();
      e->Delete();
      m_bFailed = TRUE;
    }
    return !m_bFailed;
  }

 private:
  CFile m_file;
  BOOL m_bFailed = FALSE;
};

}  // namespace

// The chosen columns as the list has them (header text and width in pixels).
static std::vector<ExportColumn> ChosenColumns(CMFCListCtrlEx& list, const std::vector<int>& chosen) {
  std::vector<ExportColumn> columns;
  for (int nColumn : chosen) {
    WCHAR szText[256] = {};
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT | LVCF_WIDTH;
    info.pszText = szText;
    info.cchTextMax = 255;
    ExportColumn column;
    column.nColumn = nColumn;
    // If the list does not know the column, it still goes out, with an empty title and width 0, so
    // the number of fields matches the choice made in the wizard.
    if (list.GetColumn(nColumn, &info)) {
      column.strTitle = szText;
      column.nWidth = info.cx;
    }
    columns.push_back(column);
  }
  return columns;
}

typedef std::function<CString(const ExportCellSource&, int, const std::vector<ExportColumn>&)> ExportRowBuilder;

// The common frame of the three writers: create, head, one piece per row, foot, close.
static BOOL WriteExport(CVyrQznBaseView& view, CExportRecordersSheet& sheet, const std::vector<ExportColumn>& columns,
                        const CString& head, const ExportRowBuilder& buildRow, const CString& foot) {
  CExportFile file;
  if (!file.Create(sheet.m_pageFile.m_strPath)) return FALSE;
  // The callback holds a reference to the view and is used only during this call.
  ExportCellSource cells = [&view](int nRow, int nColumn) { return view.GetCellText(nRow, nColumn); };
  BOOL bWritten = file.Write(head);
  BOOL bCounted = TRUE;
  // The rows go out as they are built: no list of them, no whole file in memory.
  CMFCListCtrlEx& list = view.GetListCtrl();
  if (sheet.m_pageRecorder.m_nRecordChoice == 1) {
    // All records: the record set's count, read once.
    long nCount = 0;
    IQznRecordSet* pRecordSet = view.GetRecordSet();
    bCounted = pRecordSet && SUCCEEDED(pRecordSet->GetCount(&nCount));
    // Rows are addressed by record number here. Records that arrive after the count was read are
    // not exported.
    for (long i = 0; bCounted && bWritten && i < nCount; ++i) {
      bWritten = file.Write(buildRow(cells, static_cast<int>(i), columns));
    }
  } else {
    // Starting at -1 makes the search include row 0; it then moves on from the last hit and gives
    // -1 at the end. With nothing selected, only the head and the foot are written.
    for (int n = list.GetNextItem(-1, LVNI_SELECTED); bWritten && n >= 0; n = list.GetNextItem(n, LVNI_SELECTED)) {
      bWritten = file.Write(buildRow(cells, n, columns));
    }
  }
  // A failed count ends the export with what was written so far.
  if (bWritten && bCounted) bWritten = file.Write(foot);
  // Close stands first so that it runs even after an earlier failure; behind the other conditions,
  // the short circuit would skip it.
  return file.Close() && bWritten && bCounted;
}

BOOL CVyrQznBaseView::ExportText(CExportRecordersSheet& sheet) {
  std::vector<ExportColumn> columns = ChosenColumns(m_wndList, sheet.m_pageRecorder.m_arrColumns);
  return WriteExport(*this, sheet, columns, BuildTextHeaderLine(columns), BuildTextRowLine, CString());
}

BOOL CVyrQznBaseView::ExportHtml(CExportRecordersSheet& sheet) {
  CString title;
  BSTR bstrName = nullptr;
  // Without a schema or a name the title stays empty and the page is still written. The string
  // belongs to the caller and is freed below, where a null pointer does no harm.
  if (m_pSchema && SUCCEEDED(m_pSchema->get_Name(&bstrName)) && bstrName) title = bstrName;
  ::SysFreeString(bstrName);
  CString generator;
  if (!generator.LoadString(AFX_IDS_APP_TITLE) || generator.IsEmpty()) generator = L"Process Activity Monitor - Tarvik";
  std::vector<ExportColumn> columns = ChosenColumns(m_wndList, sheet.m_pageRecorder.m_arrColumns);
  // The charset comes from the thread's code page because CExportFile converts with that same code
  // page. The column titles are part of the head, so WriteExport has only data rows to build.
  CString head =
      BuildHtmlHead(title, generator, HtmlCharsetOfCodePage(ThreadAnsiCodePage())) + BuildHtmlHeaderRow(columns);
  return WriteExport(*this, sheet, columns, head, BuildHtmlRow, BuildHtmlFoot());
}

BOOL CVyrQznBaseView::ExportTabSeparated(CExportRecordersSheet& sheet) {
  std::vector<ExportColumn> columns = ChosenColumns(m_wndList, sheet.m_pageRecorder.m_arrColumns);
  return WriteExport(*this, sheet, columns, BuildTabHeaderLine(columns), BuildTabRowLine, CString());
}

void CVyrQznBaseView::OnExport() {
  CExportRecordersSheet sheet(this);
  // The recorder page needs the list while the wizard runs, so the pointer is set before DoModal.
  sheet.m_pageRecorder.m_pList = &m_wndList;
  if (sheet.DoModal() != ID_WIZFINISH) return;
  // BeginExport and EndExport enclose the writing as a pair; a return added between them would
  // leave the record set in its export state.
  if (m_pRecordSet) m_pRecordSet->BeginExport();
  BOOL bWritten = FALSE;
  switch (sheet.m_pageFile.m_nFileType) {
    case kExportText: bWritten = ExportText(sheet); break;
    case kExportHtml: bWritten = ExportHtml(sheet); break;
    case kExportTabSeparated: bWritten = ExportTabSeparated(sheet); break;
    // An unknown type leaves bWritten FALSE, so the command ends without the success dialog.
    default: break;
  }
  if (m_pRecordSet) m_pRecordSet->EndExport();
  if (!bWritten) return;
  CExportSuccessfullyDlg dlg(this);
  dlg.m_strFilePath = sheet.m_pageFile.m_strPath;
  if (dlg.DoModal() == IDOK) OpenExportChoice(m_hWnd, dlg.m_nChoice, dlg.m_strFilePath);
}

// The columns Copy writes, in list order: each one whose property is marked for copying, and
// the process column, each padded to a fifth of its property's width (the process column's
// own), so that the rows read as the list shows them.
static std::vector<ExportColumn> CopyColumns(IQznPropertySchema* pSchema, const CColumnPropertyMap& map) {
  std::vector<ExportColumn> columns;
  for (int nColumn = 0; nColumn < map.GetColumnCount(); ++nColumn) {
    long nProperty = map.PropertyOf(nColumn);
    ExportColumn column;
    column.nColumn = nColumn;
    // This column has no property to ask for a width. Its fixed 150 pixels make a field of 30
    // characters.
    if (nProperty == CColumnPropertyMap::kProcessColumn) {
      column.nWidth = kCopyProcessColumnWidth;
      columns.push_back(column);
      continue;
    }
    IQznPropertyInfo* pInfo = nullptr;
    // Columns with no property are left out, as are those whose property information cannot be
    // had. No interface is held at this point, so the loop can go on without a Release.
    if (nProperty < 0 || !pSchema || FAILED(pSchema->GetPropertyInfo(nProperty, &pInfo)) || !pInfo) continue;
    long nFlags = 0, nWidth = 0;
    if (SUCCEEDED(pInfo->get_Flags(&nFlags)) && SUCCEEDED(pInfo->get_Width(&nWidth)) && (nFlags & Kordo_FF_COPY) &&
        !(nFlags & Kordo_FF_EXCLUDED)) {
      column.nWidth = static_cast<int>(nWidth);
      columns.push_back(column);
    }
    pInfo->Release();
  }
  return columns;
}

// Copies the selected rows as fixed-width text without a header line. The text is finished before
// the clipboard is opened, so other programs are kept from it only briefly.
void CVyrQznBaseView::OnEditCopy() {
  std::vector<ExportColumn> columns = CopyColumns(m_pSchema, m_columnMap);
  ExportCellSource cells = [this](int nRow, int nColumn) { return GetCellText(nRow, nColumn); };
  CString text;
  for (int n = m_wndList.GetNextItem(-1, LVNI_SELECTED); n >= 0; n = m_wndList.GetNextItem(n, LVNI_SELECTED)) {
    text += BuildTextRowLine(cells, n, columns);
  }
  // Another program may have the clipboard open; its contents then stay as they are.
  if (!::OpenClipboard(m_hWnd)) return;
  ::EmptyClipboard();
  // Room for the text and its terminator: 4 characters need 10 bytes. Only 8 of them are copied
  // below, and the zeroed block supplies the terminator. Once SetClipboardData succeeds, the block
  // belongs to the system and must not be freed here.
  size_t nBytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(WCHAR);
  if (HGLOBAL hBlock = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, nBytes)) {
    if (void* p = ::GlobalLock(hBlock)) {
      memcpy(p, text.GetString(), nBytes - sizeof(WCHAR));
      ::GlobalUnlock(hBlock);
      // A block the clipboard refused stays ours.
      if (!::SetClipboardData(CF_UNICODETEXT, hBlock)) ::GlobalFree(hBlock);
    } else {
      ::GlobalFree(hBlock);
    }
  }
  ::CloseClipboard();
}
