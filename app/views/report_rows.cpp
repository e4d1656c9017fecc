// The report's view of the pages: the rows of the file-system and registry pages' current record
// sets, and the Report page showing a new report.
#include "activity_sections.h"
#include "event_views.h"
#include "htmlview.h"
#include "list_cells.h"
#include "analysis_report_view.h"
#include "dashboard_view.h"
#include "doc_message_view.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "net_activity_view.h"
#include "process_tree_view.h"
#include "tarvik_doc.h"

namespace {
// The operations whose rows the report shows with their summary.
constexpr int kSetValueKey = 11;
constexpr int kRenameFile = 27;
constexpr int kRenameFolder = 28;
}  // namespace

BOOL ReadReportPageRows(CTarvikDoc* pDoc, ReportPage nPage, CReportRows& rows) {
  rows.clear();
  if (!pDoc) return FALSE;
  CRuntimeClass* pClass = nPage == ReportPage::kFileSystem ? RUNTIME_CLASS(CFileSystemActivityView)
                                                           : RUNTIME_CLASS(CRegistryActivityView);
  auto* pView = DYNAMIC_DOWNCAST(CVyrQznActivityView, pDoc->GetFirstViewOfClass(pClass));
  IQznRecordSet* pRecordSet = pView ? pView->GetRecordSet() : nullptr;
  if (!pRecordSet) return FALSE;
  // The count read now: a running capture may append while the report is written.
  long nCount = 0;
  pRecordSet->GetCount(&nCount);
  const long nPath = pView->GetPathIndex(), nOperation = pView->GetOperationIndex();
  rows.reserve(static_cast<size_t>(nCount > 0 ? nCount : 0));
  for (long i = 0; i < nCount; ++i) {
    CReportRow row;
    row.strPath = ::GetCellText(pRecordSet, i, nPath);
    row.nOperation = static_cast<int>(::GetFieldNumber(pRecordSet, i, nOperation));
    const int nOp = row.nOperation;
    // Only renames and value writes show their summary.
    if (nOp == kSetValueKey || nOp == kRenameFile || nOp == kRenameFolder) row.strSummary = pView->GetSummaryText(static_cast<int>(i));
    rows.push_back(row);
  }
  return TRUE;
}

void ShowReportOnPages(CTarvikDoc* pDoc, LPCWSTR lpszPath) {
  if (!pDoc) return;
  POSITION pos = pDoc->GetFirstViewPosition();
  while (pos) {
    CView* pView = pDoc->GetNextView(pos);
    if (!pView || !pView->IsKindOf(RUNTIME_CLASS(CAnalysisReportView))) continue;
    if (auto* pHtml = DYNAMIC_DOWNCAST(CHtmlView, pView)) pHtml->Navigate2(lpszPath);
    pDoc->ShowReportPage();
  }
}
