// The HTML analysis report of one process: the template copied into a temporary report with its
// nine sections, then copied with its images into the user's documents folder, entered in the
// report history and shown on the Report page. Runs on the user-interface thread.
//
// Every text inserted into the page is escaped (& < > "): command lines, version strings, paths,
// registry values, mail fields and addresses are chosen by monitored programs and remote peers.
// Inserted texts are written in the system ANSI code page, the template's bytes as they are.
#pragma once

#include <windows.h>

#include "activity_sections.h"
#include "appfw.h"
#include "qzn_engine.h"

class CProjectSettings;
class CTarvikDoc;
class CProcessInfo;

// What report creation needs of the program around it. The program's main frame sets one that
// answers from the application and the engine; a test sets its own. Pointers are the host's (no
// reference is handed over).
class CReportHost {
 public:
  virtual ~CReportHost() = default;
  // Template mode and path, report history; null: the default template and no history.
  virtual CProjectSettings* GetSettings() { return nullptr; }
  // With its trailing separator; the default is the running program's folder.
  virtual CString GetProgramFolder();
  virtual IQznLogModule* GetLogModule() { return nullptr; }
  // The engine's IP module (its conversations), or null.
  virtual IUnknown* GetIPModule() { return nullptr; }
  // The pages' rows and the pages that show the report (the views' by default).
  virtual BOOL ReadPageRows(CTarvikDoc* pDoc, ReportPage nPage, CReportRows& rows) {
    return ReadReportPageRows(pDoc, nPage, rows);
  }
  virtual void ShowReport(CTarvikDoc* pDoc, LPCWSTR lpszPath) { ShowReportOnPages(pDoc, lpszPath); }
};
// User-interface thread; null puts the default host back.
void SetReportHost(CReportHost* pHost);
CReportHost& GetReportHost();

// Writing text: converted to the ANSI code page, all converted bytes, no terminator.
void WriteAnsiText(HANDLE hFile, LPCWSTR lpszText);
void WriteListItem(HANDLE hFile, LPCWSTR lpszText);

// Copies the report and the five images of sourceFolder\image\ (missing ones are passed over);
// folders end with a separator. FALSE when the report or the images folder cannot be made.
BOOL CopyReportWithImages(LPCWSTR lpszSourceFolder, LPCWSTR lpszSourceName, LPCWSTR lpszTargetFolder,
                          LPCWSTR lpszTargetName);
// Adds the download finding when the process's HTTP requests fetched a file.
void CheckDownloadFinding(CProcessInfo* pProcess);

void WriteFindingsSection(CProcessInfo* pProcess, HANDLE hFile);
void WriteGeneralSection(HANDLE hFile, CProcessInfo* pProcess);
void WriteEventStatisticsSection(CProcessInfo* pProcess, HANDLE hFile);
void WriteModulesSection(HANDLE hFile, CProcessInfo* pProcess);

// Pieces the sections are made of.
// "Image/Info.gif" and the others by severity; any other value shows the information image.
LPCWSTR GetSeverityImage(LONGLONG nSeverity);
// The image name up to its first "." with ".htm": notepad.exe gives notepad.htm.
CString GetReportFileName(const CString& strImageName);
// A row cell class by row number: even "cell_1", odd "cell_2".
inline LPCWSTR CellClass(size_t nRow) { return nRow % 2 ? L"cell_2" : L"cell_1"; }
// The row format's "cell_1" form turned into the row's class.
CString WithCellClass(LPCWSTR lpszFormat, size_t nRow);
// A string-table format filled with one value.
CString FormatResString(UINT nId, ...);
