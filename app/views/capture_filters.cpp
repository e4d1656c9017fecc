#include "capture_filters.h"

#include <algorithm>

#include "operation_names.h"
#include "resource.h"

namespace {

// The dialog's grid groups, in the order they are added.
struct CFilterGroup {
  UINT nNameId;
  UINT nFirstOperation;
  UINT nLastOperation;
};
const CFilterGroup kFilterGroups[] = {
    {IDS_REGISTRY_ACTIVITY_FILTERS, 7, 16},
    {IDS_FILE_ACTIVITY_FILTERS, 17, 28},
    {IDS_PROCESS_ACTIVITY_FILTERS, 1, 6},
};

void SetAppIcon(CWnd* pWnd) {
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    pWnd->SetIcon(hIcon, TRUE);
    pWnd->SetIcon(hIcon, FALSE);
  }
}

}  // namespace

// ---- CCheckBoxProp ----

IMPLEMENT_DYNAMIC(CCheckBoxProp, CMFCPropertyGridProperty)

CCheckBoxProp::CCheckBoxProp(const CString& strName, BOOL bCheck, LPCWSTR lpszDescr, DWORD_PTR dwData)
    : CMFCPropertyGridProperty(strName, COleVariant(bCheck ? 1L : 0L, VT_I4), lpszDescr, dwData) {}

BOOL CCheckBoxProp::IsChecked() const {
  COleVariant value(GetValue());
  if (value.vt != VT_I4) value.ChangeType(VT_I4);
  return value.vt == VT_I4 && (value.lVal & 0xFFFF) != 0;
}

void CCheckBoxProp::Toggle() {
  SetValue(COleVariant(IsChecked() ? 0L : 1L, VT_I4));
  Redraw();
}

void CCheckBoxProp::OnDrawName(CDC* pDC, CRect rect) {
  m_rectCheck = rect;
  m_rectCheck.DeflateRect(1, 1);
  m_rectCheck.right = m_rectCheck.left + m_rectCheck.Height();
  rect.left = m_rectCheck.right + 1;
  CMFCPropertyGridProperty::OnDrawName(pDC, rect);
  const COLORREF crText = pDC->GetTextColor();
  OnDrawCheckBox(pDC, m_rectCheck, IsChecked());
  pDC->SetTextColor(crText);
}

void CCheckBoxProp::OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bChecked) {
  CMFCVisualManager::GetInstance()->OnDrawCheckBox(pDC, rect, FALSE, bChecked ? 1 : 0, IsEnabled(), FALSE);
}

void CCheckBoxProp::OnClickName(CPoint point) {
  if (IsEnabled() && m_rectCheck.PtInRect(point)) Toggle();
}

BOOL CCheckBoxProp::OnDblClk(CPoint point) {
  if (IsEnabled() && !m_rectCheck.PtInRect(point)) Toggle();
  return TRUE;
}

BOOL CCheckBoxProp::PushChar(UINT nChar) {
  // Any other character would open an editor that this item does not have.
  if (nChar == L' ') OnDblClk(CPoint(-1, -1));
  return TRUE;
}

// ---- CProcessFilterSettingsDlg ----

IMPLEMENT_DYNAMIC(CProcessFilterSettingsDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CProcessFilterSettingsDlg, CDialogEx)
  ON_BN_CLICKED(IDOK, &CProcessFilterSettingsDlg::OnBnClickedOk)
END_MESSAGE_MAP()

CProcessFilterSettingsDlg::CProcessFilterSettingsDlg(CFilterManagerPage* pOwnerPage, CWnd* pParent)
    : CDialogEx(IDD_PROCESS_FILTER_SETTINGS, pParent), m_pOwnerPage(pOwnerPage) {}

void CProcessFilterSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_FILTER_ENABLE, m_bEnable);
  DDX_Text(pDX, IDC_FILTER_PROCESS_NAME, m_strProcessName);
}

BOOL CProcessFilterSettingsDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetAppIcon(this);

  CRect rect;
  if (CWnd* pPlace = GetDlgItem(IDC_FILTER_GRID_PLACE)) {
    pPlace->GetWindowRect(&rect);
    ScreenToClient(&rect);
  }
  m_wndPropList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, this, IDC_FILTER_GRID);
  m_wndPropList.EnableHeaderCtrl(FALSE);
  m_wndPropList.EnableDescriptionArea(FALSE);
  m_wndPropList.SetVSDotNetLook(TRUE);
  m_wndPropList.SetAlphabeticMode(FALSE);

  const DWORD masks[] = {m_dwRegistryMask, m_dwFileMask, m_dwProcessMask};
  for (size_t g = 0; g < std::size(kFilterGroups); ++g) {
    const CFilterGroup& group = kFilterGroups[g];
    CString strGroup;
    strGroup.LoadString(group.nNameId);
    strGroup.Replace(L"&&", L"&");  // the grid draws names as they are, not as menu texts
    auto* pGroup = new CMFCPropertyGridProperty(strGroup);
    for (UINT op = group.nFirstOperation; op <= group.nLastOperation; ++op) {
      const DWORD dwBit = 1u << (op - group.nFirstOperation);
      pGroup->AddSubItem(new CCheckBoxProp(GetOperationName(op), (masks[g] & dwBit) != 0, nullptr, dwBit));
    }
    m_wndPropList.AddProperty(pGroup);
  }

  UpdateData(FALSE);
  return TRUE;
}

void CProcessFilterSettingsDlg::OnBnClickedOk() {
  if (!UpdateData(TRUE)) return;
  if (m_strProcessName.IsEmpty()) {
    AfxMessageBox(IDS_ENTER_PROCESS_NAME, MB_OK | MB_ICONERROR);
    return;
  }
  if (m_pOwnerPage) {
    const int nLine = m_pOwnerPage->FindFilterLine(m_strProcessName);
    if (nLine >= 0 && nLine != m_nOwnIndex) {
      AfxMessageBox(IDS_FILTER_EXISTS, MB_OK | MB_ICONERROR);
      return;
    }
  }
  DWORD* const targets[] = {&m_dwRegistryMask, &m_dwFileMask, &m_dwProcessMask};
  for (int g = 0; g < static_cast<int>(std::size(targets)) && g < m_wndPropList.GetPropertyCount(); ++g) {
    CMFCPropertyGridProperty* pGroup = m_wndPropList.GetProperty(g);
    DWORD dwMask = 0;
    for (int i = 0; i < pGroup->GetSubItemsCount(); ++i) {
      auto* pItem = DYNAMIC_DOWNCAST(CCheckBoxProp, pGroup->GetSubItem(i));
      if (pItem && pItem->IsChecked()) dwMask |= static_cast<DWORD>(pItem->GetData());
    }
    *targets[g] = dwMask;
  }
  CDialogEx::OnOK();
}

// ---- CFilterManagerPage ----

IMPLEMENT_DYNAMIC(CFilterManagerPage, CMFCPropertyPage)

BEGIN_MESSAGE_MAP(CFilterManagerPage, CMFCPropertyPage)
  ON_BN_CLICKED(IDC_FILTER_NEW, &CFilterManagerPage::OnBnClickedNew)
  ON_BN_CLICKED(IDC_FILTER_EDIT, &CFilterManagerPage::OnBnClickedEdit)
  ON_BN_CLICKED(IDC_FILTER_REMOVE, &CFilterManagerPage::OnBnClickedRemove)
  ON_LBN_DBLCLK(IDC_FILTER_LIST, &CFilterManagerPage::OnLbnDblclkFilterList)
  ON_CONTROL(CLBN_CHKCHANGE, IDC_FILTER_LIST, &CFilterManagerPage::OnClbnChkchangeFilterList)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CFilterManagerPage::CFilterManagerPage(CProjectSettings& settings)
    : CMFCPropertyPage(IDD_FILTER_MANAGER), m_settings(settings) {}

CFilterManagerPage::~CFilterManagerPage() { DeleteFilterList(m_lstSnapshot); }

void CFilterManagerPage::DoDataExchange(CDataExchange* pDX) {
  CMFCPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FILTER_LIST, m_wndFilterList);
}

BOOL CFilterManagerPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  CScopedLock hold(m_settings.GetFilterLock());
  DeleteFilterList(m_lstSnapshot);
  m_settings.CopyFiltersTo(m_lstSnapshot);
  m_bInitialized = TRUE;
  for (CFilterSettings* pRecord : m_settings.m_lstFilters) {
    const int nLine = m_wndFilterList.AddString(pRecord->m_strProcessName);
    if (nLine < 0) continue;
    m_wndFilterList.SetCheck(nLine, pRecord->m_bEnable ? 1 : 0);
    m_wndFilterList.SetItemData(nLine, reinterpret_cast<DWORD_PTR>(pRecord));
  }
  return TRUE;
}

int CFilterManagerPage::FindFilterLine(LPCWSTR lpszName) const {
  if (!m_wndFilterList.m_hWnd) return -1;
  for (int i = 0; i < m_wndFilterList.GetCount(); ++i) {
    CString text;
    m_wndFilterList.GetText(i, text);
    if (text.CompareNoCase(lpszName ? lpszName : L"") == 0) return i;
  }
  return -1;
}

void CFilterManagerPage::OnBnClickedNew() {
  CProcessFilterSettingsDlg dlg(this, this);
  if (dlg.DoModal() != IDOK) return;
  const int nLine = m_wndFilterList.AddString(dlg.m_strProcessName);
  if (nLine < 0) return;
  CFilterSettings* pRecord = nullptr;
  {
    CScopedLock hold(m_settings.GetFilterLock());
    pRecord = m_settings.AddFilter(dlg.m_bEnable, dlg.m_strProcessName);
    if (pRecord) {
      pRecord->m_dwProcessMask = dlg.m_dwProcessMask;
      pRecord->m_dwRegistryMask = dlg.m_dwRegistryMask;
      pRecord->m_dwFileMask = dlg.m_dwFileMask;
    }
  }
  if (!pRecord) {  // no memory for the record: no line without one
    m_wndFilterList.DeleteString(static_cast<UINT>(nLine));
    return;
  }
  m_wndFilterList.SetItemData(nLine, reinterpret_cast<DWORD_PTR>(pRecord));
  m_wndFilterList.SetCheck(nLine, dlg.m_bEnable ? 1 : 0);
}

void CFilterManagerPage::OnBnClickedEdit() {
  const int nSel = m_wndFilterList.GetCurSel();
  if (nSel < 0) return;
  auto* pRecord = reinterpret_cast<CFilterSettings*>(m_wndFilterList.GetItemData(nSel));
  if (!pRecord) return;
  CProcessFilterSettingsDlg dlg(this, this);
  dlg.m_nOwnIndex = nSel;
  {
    CScopedLock hold(m_settings.GetFilterLock());
    dlg.m_bEnable = pRecord->m_bEnable ? 1 : 0;
    dlg.m_strProcessName = pRecord->m_strProcessName;
    dlg.m_dwProcessMask = pRecord->m_dwProcessMask;
    dlg.m_dwRegistryMask = pRecord->m_dwRegistryMask;
    dlg.m_dwFileMask = pRecord->m_dwFileMask;
  }
  if (dlg.DoModal() != IDOK) return;
  {
    CScopedLock hold(m_settings.GetFilterLock());
    pRecord->m_dwProcessMask = dlg.m_dwProcessMask;
    pRecord->m_dwRegistryMask = dlg.m_dwRegistryMask;
    pRecord->m_dwFileMask = dlg.m_dwFileMask;
  }
  CString strLine;
  m_wndFilterList.GetText(nSel, strLine);
  const BOOL bChecked = m_wndFilterList.GetCheck(nSel) ? TRUE : FALSE;
  const BOOL bEnable = dlg.m_bEnable ? TRUE : FALSE;
  if (bEnable == bChecked && dlg.m_strProcessName == strLine) return;
  m_wndFilterList.DeleteString(static_cast<UINT>(nSel));
  const int nLine = m_wndFilterList.InsertString(nSel, dlg.m_strProcessName);
  if (nLine < 0) return;
  m_wndFilterList.SetItemData(nLine, reinterpret_cast<DWORD_PTR>(pRecord));
  {
    CScopedLock hold(m_settings.GetFilterLock());
    pRecord->m_bEnable = bEnable;
    pRecord->m_strProcessName = dlg.m_strProcessName;
  }
  m_wndFilterList.SetCheck(nLine, bEnable ? 1 : 0);
  m_wndFilterList.SetCurSel(nLine);
}

// The line's own record goes: a name alone could pick another record of the same name (the
// process tree adds filters without the duplicate check) and leave this line's data dangling.
void CFilterManagerPage::OnBnClickedRemove() {
  const int nSel = m_wndFilterList.GetCurSel();
  if (nSel < 0) return;
  auto* pRecord = reinterpret_cast<CFilterSettings*>(m_wndFilterList.GetItemData(nSel));
  {
    CScopedLock hold(m_settings.GetFilterLock());
    CFilterList& list = m_settings.m_lstFilters;
    auto it = std::find(list.begin(), list.end(), pRecord);
    if (it != list.end()) {
      list.erase(it);
      delete pRecord;
    } else {
      CString strLine;
      m_wndFilterList.GetText(nSel, strLine);
      m_settings.RemoveFilter(strLine);
    }
  }
  m_wndFilterList.DeleteString(static_cast<UINT>(nSel));
}

void CFilterManagerPage::OnClbnChkchangeFilterList() {
  // The list tells that a check changed, not which: every line's record follows its line.
  CScopedLock hold(m_settings.GetFilterLock());
  for (int i = 0; i < m_wndFilterList.GetCount(); ++i) {
    if (auto* pRecord = reinterpret_cast<CFilterSettings*>(m_wndFilterList.GetItemData(i)))
      pRecord->m_bEnable = m_wndFilterList.GetCheck(i) ? TRUE : FALSE;
  }
}

void CFilterManagerPage::OnOK() {
  DeleteFilterList(m_lstSnapshot);
  m_bConfirmed = TRUE;
  CMFCPropertyPage::OnOK();
}

void CFilterManagerPage::OnDestroy() {
  CMFCPropertyPage::OnDestroy();
  if (m_bInitialized && !m_bConfirmed) {
    // One hold: the worker never sees the list empty half way through the restore.
    CScopedLock hold(m_settings.GetFilterLock());
    m_settings.ClearFilters();
    m_settings.CopyFiltersFrom(m_lstSnapshot);
  }
  DeleteFilterList(m_lstSnapshot);
}
