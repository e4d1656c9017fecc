/*
 * Shows the capture settings sheet and runs its general page, which edits the log buffer size and
 * picks the adapters to capture on. The page creates the packet driver when its dialog starts,
 * fills the list from the driver's records and keeps each adapter's identifier as its line's item
 * data. The buffer size reaches the project settings on OK, while the check states are gathered
 * into m_arrSelection when the window is destroyed. That selection outlives the window and sets
 * the checks the next time the page is shown.
 */
#include "capture_settings_sheet.h"

#include <cstring>

#include "resource.h"

// ---- CGeneralCaptSettingsPropPage ----

IMPLEMENT_DYNAMIC(CGeneralCaptSettingsPropPage, CMFCPropertyPage)

BEGIN_MESSAGE_MAP(CGeneralCaptSettingsPropPage, CMFCPropertyPage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CGeneralCaptSettingsPropPage::CGeneralCaptSettingsPropPage(CProjectSettings& settings)
    : CMFCPropertyPage(IDD_GENERAL_CAPTURE_SETTINGS), m_settings(settings) {}

CGeneralCaptSettingsPropPage::~CGeneralCaptSettingsPropPage() {
  // A page whose window never went (its sheet failed to show) still lets go of the library.
  CZovPacketDriver::DestroyPacketDriver(m_pPacketDriver);
}

void CGeneralCaptSettingsPropPage::DoDataExchange(CDataExchange* pDX) {
  CMFCPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_LOG_BUFFER_SIZE, m_nBufferSize);
  DDV_MinMaxInt(pDX, m_nBufferSize, 1, 100);
  DDX_Control(pDX, IDC_ADAPTER_LIST, m_wndAdapterList);
}

BOOL CGeneralCaptSettingsPropPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  // The base call has already run the data exchange, so the list control is attached and can be
  // filled.
  m_pPacketDriver = CZovPacketDriver::CreatePacketDriver();
  FillAdapterList();

  // The older memory query stops at 2 GB; this one gives the real figure.
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  // Bytes to megabytes: 8589934592 free bytes give 8192. A failed query shows 0.
  const ULONGLONG nAvailMB = ::GlobalMemoryStatusEx(&status) ? status.ullAvailPhys / 1048576 : 0;
  CString format, label;
  format.LoadString(IDS_LOG_BUFFER_LABEL);
  label.Format(format, static_cast<int>(nAvailMB));
  SetDlgItemText(IDC_LOG_BUFFER_LABEL, label);

  m_nBufferSize = static_cast<int>(m_settings.m_nLogBufferSize);
  UpdateData(FALSE);
  return TRUE;
}

void CGeneralCaptSettingsPropPage::FillAdapterList() {
  if (!m_pPacketDriver) return;
  m_pPacketDriver->RefreshAdapterList();
  for (const ZovAdapterRecord* pRecord = m_pPacketDriver->GetFirstAdapter(); pRecord;
       pRecord = m_pPacketDriver->GetNextAdapter()) {
    // The description may fill its field without a closing zero, so its length is bounded by the
    // field size.
    const int n = static_cast<int>(strnlen(pRecord->szDescription, sizeof pRecord->szDescription));
    CString description;
    if (n) {
      const int wide = ::MultiByteToWideChar(CP_THREAD_ACP, 0, pRecord->szDescription, n, nullptr, 0);
      LPWSTR buffer = description.GetBuffer(wide);
      ::MultiByteToWideChar(CP_THREAD_ACP, 0, pRecord->szDescription, n, buffer, wide);
      description.ReleaseBuffer(wide);
    }
    const int nLine = m_wndAdapterList.AddString(description);
    if (nLine < 0 || !pRecord->pAddressBlock) continue;
    const DWORD dwId = pRecord->pAddressBlock->dwAdapterId;
    m_wndAdapterList.SetItemData(nLine, dwId);
    m_wndAdapterList.SetCheck(nLine, IsAdapterChecked(dwId) ? 1 : 0);
  }
}

BOOL CGeneralCaptSettingsPropPage::IsAdapterChecked(DWORD dwId) const {
  // An empty selection means nothing has been collected yet, so every adapter starts checked. Once
  // there are entries, only those enabled count: with 3 on and 5 off, adapters 5 and 7 both come
  // up unchecked.
  if (m_arrSelection.empty()) return TRUE;
  for (const CaptureAdapterEntry& entry : m_arrSelection)
    if (entry.dwId == dwId && entry.bEnable) return TRUE;
  return FALSE;
}

BOOL CGeneralCaptSettingsPropPage::FindAdapterRecord(CaptureAdapterEntry& entry, DWORD dwId) const {
  if (!m_pPacketDriver) return FALSE;
  for (const ZovAdapterRecord* pRecord = m_pPacketDriver->GetFirstAdapter(); pRecord;
       pRecord = m_pPacketDriver->GetNextAdapter()) {
    if (!pRecord->pAddressBlock || pRecord->pAddressBlock->dwAdapterId != dwId) continue;
    // The record's name need not end within its field: at most 268 characters and a zero.
    const size_t n = strnlen(pRecord->szName, sizeof entry.szName - 1);
    memcpy(entry.szName, pRecord->szName, n);
    entry.szName[n] = '\0';
    entry.dwFlag = pRecord->dwFlag;
    return TRUE;
  }
  return FALSE;
}

void CGeneralCaptSettingsPropPage::CollectCheckedAdapters() {
  m_arrSelection.clear();
  // Unchecked lines are stored too, so clearing every check leaves a non-empty selection and
  // IsAdapterChecked does not fall back to checking all.
  for (int i = 0; i < m_wndAdapterList.GetCount(); ++i) {
    CaptureAdapterEntry entry = {};
    const DWORD dwId = static_cast<DWORD>(m_wndAdapterList.GetItemData(i));
    FindAdapterRecord(entry, dwId);
    entry.dwId = dwId;
    entry.bEnable = m_wndAdapterList.GetCheck(i) ? 1 : 0;
    m_arrSelection.push_back(entry);
  }
}

void CGeneralCaptSettingsPropPage::OnOK() {
  // A size outside 1 to 100 fails the exchange, which leaves the settings unchanged and the base
  // OnOK uncalled.
  if (!UpdateData(TRUE)) return;
  m_settings.m_nLogBufferSize = static_cast<DWORD>(m_nBufferSize);
  CMFCPropertyPage::OnOK();
}

void CGeneralCaptSettingsPropPage::OnDestroy() {
  CMFCPropertyPage::OnDestroy();
  if (!m_pPacketDriver) return;
  // Must come before the driver is released, because each line's name and flag are looked up in
  // its records. Closing by Cancel passes here as well.
  CollectCheckedAdapters();
  CZovPacketDriver::DestroyPacketDriver(m_pPacketDriver);
  m_pPacketDriver = nullptr;
}

// ---- CCaptureSettingsPropSheet ----

IMPLEMENT_DYNAMIC(CCaptureSettingsPropSheet, CMFCPropertySheet)

CCaptureSettingsPropSheet::CCaptureSettingsPropSheet(CProjectSettings& settings, BOOL bWithGeneralPage,
                                                     CWnd* pParentWnd)
    : CMFCPropertySheet(IDS_CAPTURE_SETTINGS_CAPTION, pParentWnd), m_pageGeneral(settings), m_pageFilter(settings) {
  SetLook(PropSheetLook_OneNoteTabs, 100);
  if (bWithGeneralPage) AddPage(&m_pageGeneral);
  AddPage(&m_pageFilter);
}

BOOL CCaptureSettingsPropSheet::OnInitDialog() {
  BOOL bResult = CMFCPropertySheet::OnInitDialog();
  if (HICON hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  return bResult;
}
