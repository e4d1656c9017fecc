// Writing a list's rows to a file (fixed-width text, an HTML table, tab-separated text with the
// extension ".xls") and the selected rows to the clipboard. The lines are built from a cell
// source and a column list, so what lands in the file does not depend on any window; the view
// hands its own cells (as GetDispInfo gives them) to the same builders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "appfw.h"

// The export's file types, in the order the wizard lists them; the value is the type.
enum ExportFileType { kExportText = 1, kExportHtml = 2, kExportTabSeparated = 3 };

struct ExportFileTypeInfo {
  int nType;
  LPCWSTR lpszName;       // as the wizard lists it
  LPCWSTR lpszExtension;  // with its dot
  LPCWSTR lpszFilter;     // the browse button's filter
};
// The three types in list order.
const std::vector<ExportFileTypeInfo>& ExportFileTypes();
// The type's entry, or null for a value that is none of the three.
const ExportFileTypeInfo* FindExportFileType(int nType);

// One column as the writers see it: where the cells come from, the header text and the width
// in pixels (the fixed-width field is width / 5 characters).
struct ExportColumn {
  int nColumn = 0;
  CString strTitle;
  int nWidth = 0;
};
// The text of a cell.
typedef std::function<CString(int nRow, int nColumn)> ExportCellSource;

// The path with the type's extension: a known extension at its end (exact, case-sensitive, in
// list order) gives way to it, any other ending keeps and gets it appended.
CString SwapExportExtension(LPCWSTR lpszPath, int nType);
// What "Open containing folder" opens: the path up to and including its last backslash, else up
// to and including its last colon, else nothing.
CString ExportFolderOf(LPCWSTR lpszPath);

// Fixed-width text: each field left-justified to width / 5 characters; longer texts are not cut.
CString BuildTextHeaderLine(const std::vector<ExportColumn>& columns);
CString BuildTextRowLine(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns);

// The HTML table in three kinds of pieces: the head up to the table's start, one row each, the
// foot (which has no line end after its last line). Texts go in with & < > " as references.
CString BuildHtmlHead(LPCWSTR lpszTitle, LPCWSTR lpszGenerator, LPCWSTR lpszCharset);
CString BuildHtmlHeaderRow(const std::vector<ExportColumn>& columns);
CString BuildHtmlRow(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns);
CString BuildHtmlFoot();

// Tab-separated text: each field followed by a tab, the trailing tabs of the line removed; an
// empty cell gives "-".
CString BuildTabHeaderLine(const std::vector<ExportColumn>& columns);
CString BuildTabRowLine(const ExportCellSource& cells, int nRow, const std::vector<ExportColumn>& columns);

// The character set name an HTML page declares for text in the code page.
CString HtmlCharsetOfCodePage(UINT nCodePage);
// The ANSI code page of the current thread (what CP_THREAD_ACP converts with).
UINT ThreadAnsiCodePage();
// The text converted with CP_THREAD_ACP: the bytes written to an export file, no terminator.
std::string ToThreadAnsi(const CString& text);
