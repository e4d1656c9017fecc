#include "activity_views.h"

#include "event_property_pane.h"
#include "operation_names.h"
#include "resource.h"
#include "tarvik_doc.h"

namespace {

constexpr COLORREF kFailedText = 0x808080;
constexpr COLORREF kNetworkText = 0xC87636;
constexpr LONGLONG kResultFailure = 1;

struct SeverityLook {
  LONGLONG nSeverity;
  COLORREF crText;
  UINT nNameId;
  int nIcon;
};
const SeverityLook kSeverities[] = {
    {1, 0xC87636, IDS_SEVERITY_INFORMATION, 1},
    {2, 0x3A9865, IDS_SEVERITY_NOTICE, 2},
    {4, 0x1671F2, IDS_SEVERITY_WARNING, 3},
    {8, 0x3831DC, IDS_SEVERITY_CRITICAL, 4},
};

const SeverityLook* FindSeverity(LONGLONG nSeverity) {
  for (const SeverityLook& s : kSeverities) {
    if (s.nSeverity == nSeverity) return &s;
  }
  return nullptr;
}

long LookupIndex(IQznPropertySchema* pSchema, LPCWSTR lpszName) {
  if (!pSchema) return -1;
  BSTR name = ::SysAllocString(lpszName);
  long nIndex = -1;
  if (FAILED(pSchema->GetIndex(name, &nIndex))) nIndex = -1;
  ::SysFreeString(name);
  return nIndex;
}

CString LoadText(UINT nId) {
  CString text;
  text.LoadString(nId);
  return text;
}

}  // namespace

// ---- CVyrQznActivityView ----

IMPLEMENT_DYNCREATE(CVyrQznActivityView, CVyrQznBaseView)

BEGIN_MESSAGE_MAP(CVyrQznActivityView, CVyrQznBaseView)
  ON_COMMAND(ID_HIGHLIGHT_PROCESS_NAME, &CVyrQznActivityView::OnHighlightProcessName)
  ON_COMMAND(ID_HIGHLIGHT_PID, &CVyrQznActivityView::OnHighlightPid)
  ON_COMMAND(ID_HIGHLIGHT_OPERATION, &CVyrQznActivityView::OnHighlightOperation)
  ON_COMMAND(ID_HIGHLIGHT_SELECTED, &CVyrQznActivityView::OnHighlightSelected)
  ON_COMMAND(ID_HIGHLIGHT_RESET, &CVyrQznActivityView::OnHighlightReset)
  ON_MESSAGE(WM_LISTEX_CONTEXTMENU, &CVyrQznActivityView::OnListContextMenu)
END_MESSAGE_MAP()

void CVyrQznActivityView::DropRowCache() {
  m_nCachedRow = -1;
  m_pCachedProcess = nullptr;
  m_nCachedOperation = 0;
}

void CVyrQznActivityView::OnStartCapture() {
  DropRowCache();
  CVyrQznBaseView::OnStartCapture();
}

void CVyrQznActivityView::RefreshItemCount(BOOL bRepaint) {
  // Another filter, another project or a cleared capture may put another record (and process)
  // at the cached row.
  DropRowCache();
  CVyrQznBaseView::RefreshItemCount(bRepaint);
}

void CVyrQznActivityView::LookupPropertyIndexes() {
  m_nPidIndex = LookupIndex(m_pSchema, L"pid");
  m_nOperationIndex = LookupIndex(m_pSchema, L"operation");
  m_nResultIndex = LookupIndex(m_pSchema, L"result");
  m_nPathIndex = LookupIndex(m_pSchema, L"path");
  m_nSeverityIndex = LookupIndex(m_pSchema, L"severity");
  m_nSummaryIndex = LookupIndex(m_pSchema, L"summary");
  m_nTimeIndex = LookupIndex(m_pSchema, L"time");
}

BOOL CVyrQznActivityView::SetupColumns() { return BuildColumns(TRUE); }

void CVyrQznActivityView::GetDispInfo(NMLVDISPINFOW* pDispInfo) {
  LVITEMW& item = pDispInfo->item;
  if (item.iItem != m_nCachedRow) {
    m_nCachedRow = item.iItem;
    CTarvikDoc* pDoc = GetTarvikDoc();
    LONGLONG nPid = ::GetFieldNumber(m_pRecordSet, item.iItem, m_nPidIndex);
    m_pCachedProcess = pDoc && m_pRecordSet ? pDoc->FindProcessByPid(static_cast<DWORD>(nPid)) : nullptr;
    m_nCachedOperation = static_cast<UINT>(::GetFieldNumber(m_pRecordSet, item.iItem, m_nOperationIndex));
  }
  long nProperty = m_columnMap.PropertyOf(item.iSubItem);
  // Only the process column has an image; the others say so, or the list draws image 0.
  if (item.mask & LVIF_IMAGE) item.iImage = I_IMAGENONE;
  if (nProperty == CColumnPropertyMap::kProcessColumn) {
    if (m_pCachedProcess) {
      m_strCellText = m_pCachedProcess->GetImageName();
      if (item.mask & LVIF_IMAGE) item.iImage = m_pCachedProcess->m_nIconIndex >= 0 ? m_pCachedProcess->m_nIconIndex : I_IMAGENONE;
    } else {
      m_strCellText.Empty();
    }
  } else if (nProperty == CColumnPropertyMap::kNoProperty) {
    m_strCellText.Empty();
  } else if (nProperty == m_nResultIndex && item.iSubItem != 0) {
    LONGLONG nResult = ::GetFieldNumber(m_pRecordSet, item.iItem, nProperty);
    m_strCellText = nResult >= 0 && nResult < kResultNameCount ? GetResultName(static_cast<UINT>(nResult)) : CString();
  } else if (nProperty == m_nOperationIndex && item.iSubItem != 0) {
    m_strCellText = GetOperationName(m_nCachedOperation);
  } else if (nProperty == m_nPathIndex && item.iSubItem != 0 && m_nCachedOperation == 1) {
    // A creation record carries the parent's view of the path; the process knows its image.
    m_strCellText = m_pCachedProcess ? m_pCachedProcess->GetImagePath() : CString();
  } else {
    long nUnits = CopyCellText(m_pRecordSet, item.iItem, nProperty, m_pTextBuffer);
    m_strCellText = CString(reinterpret_cast<const WCHAR*>(m_pTextBuffer), static_cast<int>(nUnits));
  }
  if (item.mask & LVIF_TEXT) item.pszText = const_cast<LPWSTR>(m_strCellText.GetString());
}

COLORREF CVyrQznActivityView::OnGetCellTextColor(int nRow, int) {
  if (!m_pRecordSet) return 0;
  LONGLONG nResult = ::GetFieldNumber(m_pRecordSet, nRow, m_nResultIndex);
  LONGLONG nSeverity = ::GetFieldNumber(m_pRecordSet, nRow, m_nSeverityIndex);
  if (nResult == kResultFailure) return kFailedText;
  const SeverityLook* pLook = FindSeverity(nSeverity);
  return pLook ? pLook->crText : 0;
}

BOOL CVyrQznActivityView::BindLogObject(IDispatch* pLogObject) {
  if (!BindSchema(pLogObject)) return FALSE;
  LookupPropertyIndexes();
  OpenRecordSet(L"");
  SetupColumns();
  return TRUE;
}

BOOL CVyrQznActivityView::GetSelectedFieldText(long nProperty, CString& strText) {
  int nRow = m_wndList.m_hWnd ? m_wndList.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (nRow < 0) return FALSE;
  strText = ::GetCellText(m_pRecordSet, nRow, nProperty);
  return TRUE;
}

CString CVyrQznActivityView::GetSummaryText(int nRow) {
  if (!m_pRecordSet) return CString();
  return ::GetCellText(m_pRecordSet, nRow, m_nSummaryIndex);
}

// ---- highlighting ----

int CVyrQznActivityView::GetHotRow() const {
  int nHot = static_cast<int>(m_wndList.SendMessage(LVM_GETHOTITEM));
  return nHot >= 0 ? nHot : m_nMenuRow;
}

LRESULT CVyrQznActivityView::OnListContextMenu(WPARAM, LPARAM) {
  CPoint pt;
  ::GetCursorPos(&pt);
  LVHITTESTINFO hit = {};
  hit.pt = pt;
  m_wndList.ScreenToClient(&hit.pt);
  m_nMenuRow = m_wndList.HitTest(&hit);
  if (CWinAppEx* pApp = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp())) {
    if (CContextMenuManager* pMenus = pApp->GetContextMenuManager())
      pMenus->ShowPopupMenu(IDR_EVENTS_MENU, pt.x, pt.y, this, TRUE);
  }
  return 0;
}

void CVyrQznActivityView::OnHighlightProcessName() {
  if (!m_pRecordSet) return;
  int nHot = GetHotRow();
  int nColumn = m_columnMap.ColumnOf(CColumnPropertyMap::kProcessColumn);
  if (nHot < 0 || nColumn < 0) return;
  CString reference = GetCellText(nHot, nColumn);
  int nCount = m_wndList.GetItemCount();
  for (int nRow = 0; nRow < nCount; ++nRow) {
    if (GetCellText(nRow, nColumn) != reference) continue;
    long nMark = 0;
    m_pRecordSet->GetMark(nRow, &nMark);
    m_pRecordSet->SetMark(nRow, nMark == 1 ? 0 : 1);
  }
  m_wndList.Invalidate(TRUE);
}

void CVyrQznActivityView::MarkRowsWithValue(long nProperty) {
  if (!m_pRecordSet) return;
  int nHot = GetHotRow();
  if (nHot < 0) return;
  auto nValue = static_cast<ULONG>(::GetFieldNumber(m_pRecordSet, nHot, nProperty));
  int nCount = m_wndList.GetItemCount();
  for (int nRow = 0; nRow < nCount; ++nRow) {
    if (static_cast<ULONG>(::GetFieldNumber(m_pRecordSet, nRow, nProperty)) == nValue) m_pRecordSet->SetMark(nRow, 1);
  }
  m_wndList.Invalidate(FALSE);
}

void CVyrQznActivityView::OnHighlightPid() { MarkRowsWithValue(m_nPidIndex); }
void CVyrQznActivityView::OnHighlightOperation() { MarkRowsWithValue(m_nOperationIndex); }

void CVyrQznActivityView::OnHighlightSelected() {
  if (!m_pRecordSet) return;
  for (int nRow = m_wndList.GetNextItem(-1, LVNI_SELECTED); nRow >= 0; nRow = m_wndList.GetNextItem(nRow, LVNI_SELECTED)) {
    long nMark = 0;
    m_pRecordSet->GetMark(nRow, &nMark);
    m_pRecordSet->SetMark(nRow, nMark == 1 ? 0 : 1);
  }
}

void CVyrQznActivityView::OnHighlightReset() {
  if (!m_pRecordSet) return;
  long nCount = 0;
  if (FAILED(m_pRecordSet->GetCount(&nCount))) nCount = 0;
  for (long nRow = 0; nRow < nCount; ++nRow) m_pRecordSet->SetMark(nRow, 0);
  m_wndList.Invalidate(TRUE);
}

// ---- event detail ----

void CVyrQznActivityView::ShowEventDetail() {
  if (!m_bUpdateDetail || !m_wndList.m_hWnd) return;
  int nRow = m_wndList.GetNextItem(-1, LVNI_SELECTED);
  if (nRow < 0) return;
  CActivityPageHost* pHost = GetActivityPageHost();
  CEventPropertyTaskPane* pPane = pHost ? pHost->GetEventPropertyPane() : nullptr;
  if (!pPane || !pPane->m_hWnd || !pPane->IsWindowVisible()) return;

  int nGroup = pPane->GetDetailGroup();
  pPane->RemoveAllTasks(nGroup);
  if (const SeverityLook* pLook = FindSeverity(::GetFieldNumber(m_pRecordSet, nRow, m_nSeverityIndex))) {
    CString line = LoadText(IDS_SEVERITY_LABEL) + L" " + LoadText(pLook->nNameId);
    pPane->AddTask(nGroup, line, pLook->nIcon, 0, 0);
  }
  // Each label shows its own field, wherever the list put its column.
  struct Line {
    UINT nLabelId;
    long nProperty;
  };
  const Line kLines[] = {
      {IDS_COLUMN_NO, 0},
      {IDS_COLUMN_TIME, m_nTimeIndex},
      {IDS_COLUMN_PROCESS_NAME, CColumnPropertyMap::kProcessColumn},
      {IDS_COLUMN_PID, m_nPidIndex},
      {IDS_COLUMN_OPERATION, m_nOperationIndex},
      {IDS_COLUMN_PATH, m_nPathIndex},
      {IDS_COLUMN_RESULT, m_nResultIndex},
      {IDS_COLUMN_SUMMARY, m_nSummaryIndex},
  };
  for (const Line& line : kLines) {
    int nColumn = line.nProperty == CColumnPropertyMap::kNoProperty ? -1 : m_columnMap.ColumnOf(line.nProperty);
    CString text;
    text.Format(L"%s: %s", LoadText(line.nLabelId).GetString(),
                nColumn >= 0 ? GetCellText(nRow, nColumn).GetString() : L"");
    pPane->AddTask(nGroup, text, 0, 0, 0);
  }
  pPane->RecalcLayout(TRUE);
  pPane->Invalidate();
}

// ---- CVyrQznNetworkView ----

IMPLEMENT_DYNCREATE(CVyrQznNetworkView, CVyrQznBaseView)

COLORREF CVyrQznNetworkView::OnGetCellTextColor(int, int) { return kNetworkText; }

BOOL CVyrQznNetworkView::SetupColumns() { return BuildColumns(TRUE); }

BOOL CVyrQznNetworkView::BindLogObject(IDispatch* pLogObject) {
  if (!BindSchema(pLogObject)) return FALSE;
  LookupPropertyIndexes();
  OpenRecordSet(L"");
  SetupColumns();
  return TRUE;
}

void CVyrQznNetworkView::LookupPropertyIndexes() {
  m_nIp1Index = LookupIndex(m_pSchema, L"ip1");
  m_nIp2Index = LookupIndex(m_pSchema, L"ip2");
  m_nPidIndex = LookupIndex(m_pSchema, L"pid");
}
