#include "export_wizard.h"

#include "export_writers.h"
#include "module_util.h"
#include "resource.h"

// ---- CExportFileSettingPage ----

IMPLEMENT_DYNAMIC(CExportFileSettingPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CExportFileSettingPage, CPropertyPage)
ON_CONTROL(LBN_SELCHANGE, IDC_EXPORT_FILE_TYPE, &CExportFileSettingPage::OnTypeSelChange)
END_MESSAGE_MAP()

CExportFileSettingPage::CExportFileSettingPage() : CPropertyPage(IDD_EXPORT_FILE_SETTING) {
  m_strPath = GetModuleDirectory(nullptr) + L"OnExportRecorders" + FindExportFileType(kExportText)->lpszExtension;
}

void CExportFileSettingPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EXPORT_FILE_TYPE, m_wndTypeList);
  DDX_Control(pDX, IDC_EXPORT_PATH, m_wndPath);
  DDX_Text(pDX, IDC_EXPORT_PATH, m_strPath);
}

BOOL CExportFileSettingPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const ExportFileTypeInfo& info : ExportFileTypes()) {
    int nIndex = m_wndTypeList.AddString(info.lpszName);
    if (nIndex >= 0) m_wndTypeList.SetItemData(nIndex, static_cast<DWORD_PTR>(info.nType));
  }
  m_wndTypeList.SetCurSel(0);
  const ExportFileTypeInfo* pText = FindExportFileType(kExportText);
  m_wndPath.EnableFileBrowseButton(pText->lpszExtension, pText->lpszFilter);
  return TRUE;
}

BOOL CExportFileSettingPage::OnSetActive() {
  if (CPropertySheet* pSheet = GetSheet()) pSheet->SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CExportFileSettingPage::OnTypeSelChange() {
  int nIndex = m_wndTypeList.GetCurSel();
  if (nIndex < 0) return;
  const ExportFileTypeInfo* pType = FindExportFileType(static_cast<int>(m_wndTypeList.GetItemData(nIndex)));
  if (!pType) return;
  CString path;
  m_wndPath.GetWindowText(path);
  m_wndPath.EnableFileBrowseButton(pType->lpszExtension, pType->lpszFilter);
  m_wndPath.SetWindowText(SwapExportExtension(path, pType->nType));
}

void CExportFileSettingPage::TakeChoice() {
  if (!m_hWnd) return;
  UpdateData(TRUE);
  int nIndex = m_wndTypeList.GetCurSel();
  if (nIndex >= 0) m_nFileType = static_cast<int>(m_wndTypeList.GetItemData(nIndex));
}

BOOL CExportFileSettingPage::OnWizardFinish() {
  TakeChoice();
  return CPropertyPage::OnWizardFinish();
}

// ---- CExportRecorderSettingPage ----

IMPLEMENT_DYNAMIC(CExportRecorderSettingPage, CPropertyPage)

CExportRecorderSettingPage::CExportRecorderSettingPage() : CPropertyPage(IDD_EXPORT_RECORDER_SETTING) {}

void CExportRecorderSettingPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EXPORT_COLUMNS, m_wndColumns);
  DDX_Radio(pDX, IDC_EXPORT_SELECTED_RECORDS, m_nRecordChoice);
}

BOOL CExportRecorderSettingPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CHeaderCtrl* pHeader = m_pList && m_pList->m_hWnd ? m_pList->GetHeaderCtrl() : nullptr;
  int nCount = pHeader ? pHeader->GetItemCount() : 0;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szText[256] = {};
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_ORDER;
    item.pszText = szText;
    item.cchTextMax = 255;
    if (!pHeader->GetItem(i, &item)) continue;
    int nLine = m_wndColumns.AddString(szText);
    if (nLine < 0) continue;
    m_wndColumns.SetItemData(nLine, static_cast<DWORD_PTR>(item.iOrder));
    m_wndColumns.SetCheck(nLine, item.cxy >= 1 ? 1 : 0);
  }
  return TRUE;
}

BOOL CExportRecorderSettingPage::OnSetActive() {
  if (CPropertySheet* pSheet = GetSheet()) pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

BOOL CExportRecorderSettingPage::OnWizardFinish() {
  if (auto* pSheet = dynamic_cast<CExportRecordersSheet*>(GetSheet())) pSheet->m_pageFile.TakeChoice();
  UpdateData(TRUE);
  m_arrColumns.clear();
  for (int i = 0, n = m_wndColumns.GetCount(); i < n; ++i) {
    if (m_wndColumns.GetCheck(i) == 1) m_arrColumns.push_back(static_cast<int>(m_wndColumns.GetItemData(i)));
  }
  return CPropertyPage::OnWizardFinish();
}

// ---- CExportRecordersSheet ----

IMPLEMENT_DYNAMIC(CExportRecordersSheet, CPropertySheet)

CExportRecordersSheet::CExportRecordersSheet(CWnd* pParentWnd) : CPropertySheet(IDS_EXPORT_RECORDERS, pParentWnd) {
  AddPage(&m_pageFile);
  AddPage(&m_pageRecorder);
  SetWizardMode();
}

BOOL CExportRecordersSheet::OnInitDialog() {
  BOOL bResult = CPropertySheet::OnInitDialog();
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  return bResult;
}
