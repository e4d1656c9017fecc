// The report's sections about what the process did: files and folders, new processes and
// modules loaded elsewhere, registry keys and values, connections, mails and downloads. The file
// and registry lists are built over row tables read from the pages, so they are tested without
// windows; the network tables read the engine's logs.
#pragma once

#include <windows.h>

#include <functional>
#include <unordered_set>
#include <string>
#include <vector>

#include "appfw.h"

class CTarvikDoc;
class CProcessInfo;

// One row of a page's current record set as the report reads it.
struct CReportRow {
  CString strPath;
  int nOperation = 0;
  CString strSummary;
};
typedef std::vector<CReportRow> CReportRows;

enum class ReportPage { kFileSystem, kRegistry };

// The pages' side, defined by the views: the rows of the document's first page of the kind (its
// current record set, count read once); FALSE and no rows without such a page or record set.
BOOL ReadReportPageRows(CTarvikDoc* pDoc, ReportPage nPage, CReportRows& rows);
// Every report page of the document navigates to the report, each followed by the Report page
// coming to the front.
void ShowReportOnPages(CTarvikDoc* pDoc, LPCWSTR lpszPath);

// The items of one list of a section. A path already in the list (the whole path, letters folded
// as FindNoCase folds them) adds nothing; one set of paths keeps the list linear.
class CReportItemList {
 public:
  // Adds the item unless the path is in the list already; TRUE when it was added.
  BOOL AddUnique(const CString& strPath, const CString& strItem);
  // Adds the item whatever the list holds.
  void Add(const CString& strItem) { m_strItems += strItem; }
  BOOL IsEmpty() const { return m_strItems.IsEmpty(); }
  const CString& GetItems() const { return m_strItems; }
  // "<li><h4>heading</h4><ul>" items "</ul></li>", or empty for an empty list.
  CString MakeGroup(UINT nHeadingId) const;

 private:
  struct FoldHash {
    size_t operator()(const std::wstring& s) const;
  };
  struct FoldEqual {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
  };
  CString m_strItems;
  std::unordered_set<std::wstring, FoldHash, FoldEqual> m_paths;
};

// The file-system lists over rows. onCreateFile runs for every CreateFile row before its item
// (the loaded-module check). Returns the groups in the order created, renamed, modified, deleted.
CString BuildFileSystemLists(const CReportRows& rows, const std::function<void(const CString& strPath)>& onCreateFile);
// The registry lists over rows: created, deleted, set.
CString BuildRegistryLists(const CReportRows& rows);
// The loaded-module row of the memory section's second table.
CString FormatLoadedModuleRow(LPCWSTR lpszBaseName, LPCWSTR lpszPath, DWORD dwLoadAddress);
// The loaded-module check of a created file: a module of the document whose path contains the
// file's, when the process itself has no module of that handle, gives a row in the document's
// report text.
void CheckLoadedModule(CTarvikDoc* pDoc, CProcessInfo* pProcess, const CString& strPath);

// The four sections, each writing into the open report file.
void WriteFileSystemSection(CTarvikDoc* pDoc, HANDLE hFile, CProcessInfo* pProcess);
void WriteMemorySection(CTarvikDoc* pDoc, HANDLE hFile, CProcessInfo* pProcess);
void WriteRegistrySection(CTarvikDoc* pDoc, HANDLE hFile);
void WriteNetworkSection(HANDLE hFile, CProcessInfo* pProcess);
