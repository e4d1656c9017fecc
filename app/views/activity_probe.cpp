#include "activity_probe.h"

#include <cwchar>
#include <string>

#include "activity_base_view.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "tarvik_doc.h"
#include "testmode.h"

namespace {

CVyrQznActivityView* FindPage(const std::wstring& name) {
  CRuntimeClass* pClass = name == L"file"       ? RUNTIME_CLASS(CFileSystemActivityView)
                          : name == L"registry" ? RUNTIME_CLASS(CRegistryActivityView)
                          : name == L"process"  ? RUNTIME_CLASS(CProcessandThreadActivityView)
                                                : nullptr;
  auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
  auto* pDoc = pFrame ? DYNAMIC_DOWNCAST(CTarvikDoc, pFrame->GetActiveDocument()) : nullptr;
  if (!pClass || !pDoc) return nullptr;
  return DYNAMIC_DOWNCAST(CVyrQznActivityView, pDoc->GetFirstViewOfClass(pClass));
}

void AnswerCell(const std::wstring& name, CVyrQznActivityView* pPage, int nRow, int nColumn) {
  WCHAR szText[kCellBufferBytes / 2] = {};
  NMLVDISPINFOW info = {};
  info.item.mask = LVIF_TEXT | LVIF_IMAGE;
  info.item.iItem = nRow;
  info.item.iSubItem = nColumn;
  info.item.pszText = szText;
  info.item.cchTextMax = kCellBufferBytes / 2;
  info.item.iImage = I_IMAGENONE;
  pPage->GetDispInfo(&info);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  AfxTestLog(L"list %s cell %d %d %d %06X %06X %s", name.c_str(), nRow, nColumn, info.item.iImage,
             list.OnGetCellTextColor(nRow, nColumn), list.OnGetCellBkColor(nRow, nColumn),
             info.item.pszText ? info.item.pszText : L"");
}

BOOL AnswerList(const std::wstring& question) {
  WCHAR szPage[32] = {}, szVerb[32] = {};
  int nRow = 0, nColumn = 0;
  int nFields = swscanf(question.c_str(), L"list %31ls %31ls %d %d", szPage, szVerb, &nRow, &nColumn);
  if (nFields < 2) return FALSE;
  std::wstring name = szPage, verb = szVerb;
  CVyrQznActivityView* pPage = FindPage(name);
  if (!pPage || !pPage->GetListCtrl().m_hWnd) {
    AfxTestLog(L"list %s none", name.c_str());
    return TRUE;
  }
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  if (verb == L"count") {
    AfxTestLog(L"list %s count %d", name.c_str(), list.GetItemCount());
  } else if (verb == L"columns") {
    LogListColumns(pPage->GetListCtrl(), L"list " + name);
  } else if (verb == L"cell" && nFields == 4) {
    AnswerCell(name, pPage, nRow, nColumn);
  } else if (verb == L"window") {
    CRect rcHeader;
    if (CHeaderCtrl* pHeader = list.GetHeaderCtrl()) pHeader->GetWindowRect(&rcHeader);
    list.ScreenToClient(&rcHeader);
    AfxTestLog(L"list %s window %p %d %d %d %d", name.c_str(), list.m_hWnd, rcHeader.left, rcHeader.top, rcHeader.right,
               rcHeader.bottom);
  } else if (verb == L"select" && nFields >= 3) {
    list.SetItemState(-1, 0, LVIS_SELECTED);
    list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.EnsureVisible(nRow, FALSE);
    AfxTestLog(L"list %s selected %d", name.c_str(), list.GetNextItem(-1, LVNI_SELECTED));
  } else {
    return FALSE;
  }
  return TRUE;
}

void AnswerDetail() {
  CActivityPageHost* pHost = GetActivityPageHost();
  CEventPropertyTaskPane* pPane = pHost ? pHost->GetEventPropertyPane() : nullptr;
  int nGroup = pPane ? pPane->GetDetailGroup() : -1;
  if (nGroup >= 0) {
    for (int i = 0; i < pPane->GetTaskCount(nGroup); ++i) AfxTestLog(L"detail %d %s", i, pPane->GetTaskName(nGroup, i).GetString());
  }
  AfxTestLog(L"detail end");
}

}  // namespace

void LogListColumns(CMFCListCtrlEx& list, const std::wstring& prefix) {
  int nCount = list.GetHeaderCtrl() ? list.GetHeaderCtrl()->GetItemCount() : 0;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szTitle[256] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = szTitle;
    col.cchTextMax = 256;
    list.GetColumn(i, &col);
    AfxTestLog(L"%s column %d %d %d %s", prefix.c_str(), i, list.GetColumnWidth(i), list.IsColumnVisible(i) ? 1 : 0,
               szTitle);
  }
  AfxTestLog(L"%s columns end", prefix.c_str());
}

void AddActivityTestQuestions() {
  AfxAddTestQuestion([](const std::wstring& question) -> BOOL {
    if (question.rfind(L"list ", 0) == 0) return AnswerList(question);
    if (question == L"detail") {
      AnswerDetail();
      return TRUE;
    }
    return FALSE;
  });
}
