#include "process_property_sheet.h"

#include <climits>

#include "operation_names.h"
#include "process_detail_rows.h"
#include "resource.h"

namespace {

constexpr int kNavigationWidth = 100;

CString LoadText(UINT nId) {
  CString text;
  if (!text.LoadString(nId)) text.Empty();
  return text;
}

const CProcessInfo* SheetProcess(const CPropertyPage* pPage) {
  const auto* pSheet = dynamic_cast<const CProcessPropertySheet*>(pPage->GetSheet());
  return pSheet ? pSheet->m_pProcess : nullptr;
}

// The Events page's groups: caption and operation codes in order.
struct EventGroup {
  UINT nCaption;
  UINT nFirst;
  UINT nLast;
};
constexpr EventGroup kEventGroups[] = {
    {IDS_REGISTRY_EVENTS_GROUP, 7, 16},
    {IDS_FILE_EVENTS_GROUP, 17, 28},
    {IDS_PROCESS_EVENTS_GROUP, 1, 6},
};

constexpr int kModuleColumnWidths[kModuleColumnCount] = {50, 120, 200, 80, 80, 80, 100, 80, 120, 200};

}  // namespace

// ---- CBoundedNumberSubProp ----

IMPLEMENT_DYNAMIC(CBoundedNumberSubProp, CMFCPropertyGridProperty)

BOOL CBoundedNumberSubProp::s_bShowingRefusal = FALSE;

CBoundedNumberSubProp::CBoundedNumberSubProp(const CString& strName, long nValue, int nMinValue, int nMaxValue)
    : CMFCPropertyGridProperty(strName, COleVariant(nValue, VT_I4), nullptr, 0),
      m_nMinValue(nMinValue),
      m_nMaxValue(nMaxValue) {}

BOOL CBoundedNumberSubProp::OnUpdateValue() {
  if (!m_pWndInPlace) return TRUE;
  CString text;
  m_pWndInPlace->GetWindowText(text);
  if (text == FormatProperty()) return TRUE;
  const long long nValue = _wtoi64(text);
  if (nValue >= m_nMinValue && nValue <= m_nMaxValue) return CMFCPropertyGridProperty::OnUpdateValue();
  if (s_bShowingRefusal) return TRUE;
  CString message;
  message.Format(LoadText(IDS_VALUE_OUT_OF_RANGE), m_nMinValue, m_nMaxValue);
  s_bShowingRefusal = TRUE;
  AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  s_bShowingRefusal = FALSE;
  return FALSE;
}

// ---- CProcessBaseInfoPage ----

IMPLEMENT_DYNAMIC(CProcessBaseInfoPage, CMFCPropertyPage)

CProcessBaseInfoPage::CProcessBaseInfoPage() : CMFCPropertyPage(IDD_PROCESS_GENERAL) {}

BOOL CProcessBaseInfoPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  m_wndTree.SubclassDlgItem(IDC_PROCESS_DETAIL_TREE, this);
  m_wndTree.SetFont(&GetGlobalData()->fontRegular);
  FillProcessDetails(m_wndTree, SheetProcess(this));
  return TRUE;
}

void CProcessBaseInfoPage::FillProcessDetails(CTreeCtrl& tree, const CProcessInfo* pProcess) {
  tree.DeleteAllItems();
  if (!pProcess) return;
  HTREEITEM hGroup = nullptr;
  BOOL bGroupMissing = FALSE;
  auto closeGroup = [&] {
    if (hGroup) tree.Expand(hGroup, TVE_EXPAND);
    hGroup = nullptr;
  };
  for (const CProcessDetailRow& row : BuildProcessDetailRows(*pProcess)) {
    switch (row.nLevel) {
      case kDetailTop:
        closeGroup();
        bGroupMissing = FALSE;
        tree.InsertItem(row.strText, TVI_ROOT, TVI_LAST);
        break;
      case kDetailGroup:
        closeGroup();
        hGroup = tree.InsertItem(row.strText, TVI_ROOT, TVI_LAST);
        bGroupMissing = hGroup == nullptr;
        if (hGroup) tree.SetItemState(hGroup, TVIS_BOLD, TVIS_BOLD);
        break;
      case kDetailGroupRow:
        if (!bGroupMissing) tree.InsertItem(row.strText, hGroup ? hGroup : TVI_ROOT, TVI_LAST);
        break;
    }
  }
  closeGroup();
}

// ---- CProcessEventsStatisticsPage ----

IMPLEMENT_DYNAMIC(CProcessEventsStatisticsPage, CMFCPropertyPage)

CProcessEventsStatisticsPage::CProcessEventsStatisticsPage() : CMFCPropertyPage(IDD_PROCESS_EVENTS) {}

BOOL CProcessEventsStatisticsPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  CRect rect;
  if (CWnd* pPlace = GetDlgItem(IDC_PROCESS_EVENT_GRID)) {
    pPlace->GetWindowRect(rect);
    ScreenToClient(rect);
  }
  m_wndPropList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, this, IDC_PROCESS_EVENT_GRID);
  m_wndPropList.SetFont(&GetGlobalData()->fontRegular);
  m_wndPropList.EnableHeaderCtrl(FALSE);
  m_wndPropList.EnableDescriptionArea();
  m_wndPropList.SetVSDotNetLook();
  m_wndPropList.MarkModifiedProperties();
  m_wndPropList.SetAlphabeticMode(FALSE);

  const CProcessInfo* pProcess = SheetProcess(this);
  for (const EventGroup& group : kEventGroups) {
    auto* pGroup = new CMFCPropertyGridProperty(LoadText(group.nCaption));
    for (UINT nOp = group.nFirst; nOp <= group.nLast; ++nOp) {
      const DWORD dwCount = pProcess ? pProcess->GetOperationCount(nOp) : 0;
      // Counts are what was captured: shown, never edited.
      auto* pItem = new CBoundedNumberSubProp(GetOperationName(nOp), static_cast<long>(dwCount), 0, INT_MAX);
      pItem->AllowEdit(FALSE);
      pGroup->AddSubItem(pItem);
    }
    m_wndPropList.AddProperty(pGroup);
  }
  return TRUE;
}

// ---- CProcessModuleListPage ----

IMPLEMENT_DYNAMIC(CProcessModuleListPage, CMFCPropertyPage)

CProcessModuleListPage::CProcessModuleListPage() : CMFCPropertyPage(IDD_PROCESS_MODULES) {}

BOOL CProcessModuleListPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  m_wndList.SubclassDlgItem(IDC_PROCESS_MODULE_LIST, this);
  m_wndList.SetFont(&GetGlobalData()->fontRegular);
  for (int i = 0; i < kModuleColumnCount; ++i)
    m_wndList.InsertColumn(i, LoadText(kModuleColumnTitles[i]), LVCFMT_LEFT, kModuleColumnWidths[i]);
  if (const CProcessInfo* pProcess = SheetProcess(this)) {
    m_wndList.DeleteAllItems();
    const CModuleList modules = pProcess->GetModules();
    int nRow = 0;
    for (const CModuleInfo* pModule : modules) {
      if (!pModule) continue;
      const CModuleCells cells = BuildModuleCells(nRow, *pModule);
      const int nItem = m_wndList.InsertItem(nRow, cells[0]);
      if (nItem < 0) continue;
      for (int nColumn = 1; nColumn < kModuleColumnCount; ++nColumn) m_wndList.SetItemText(nItem, nColumn, cells[nColumn]);
      ++nRow;
    }
  }
  return TRUE;
}

// ---- CProcessPropertySheet ----

IMPLEMENT_DYNAMIC(CProcessPropertySheet, CMFCPropertySheet)

CProcessPropertySheet::CProcessPropertySheet(CWnd* pParentWnd)
    : CMFCPropertySheet(IDS_PROCESS_PROPERTY_TITLE, pParentWnd) {
  SetLook(PropSheetLook_OneNoteTabs, kNavigationWidth);
  AddPage(&m_pageGeneral);
  AddPage(&m_pageEvents);
  AddPage(&m_pageModules);
}

BOOL CProcessPropertySheet::OnInitDialog() {
  BOOL bResult = CMFCPropertySheet::OnInitDialog();
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  if (m_pProcess) {
    CString title;
    title.Format(LoadText(IDS_PROCESS_PROPERTY_TITLE), m_pProcess->GetImageName().GetString());
    SetWindowText(title);
  }
  return bResult;
}
