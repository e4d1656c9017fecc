#include "activity_base_view.h"

#include <algorithm>

#include "resource.h"
#include "tarvik_doc.h"

namespace {

CActivityPageHost* g_pHost = nullptr;

constexpr UINT_PTR kRefreshTimerId = 1;
constexpr UINT kRefreshPeriodMs = 1000;
constexpr int kProcessColumnWidth = 150;

constexpr COLORREF kHighlightBk = 0xF8EEC0;
constexpr COLORREF kPlainBk = 0xFFFFFF;
constexpr COLORREF kNameBoxBlue = 0xFFD4B4;    // look 215
constexpr COLORREF kNameBoxSilver = 0xF3EAE5;  // looks 216 to 218
constexpr COLORREF kCountBox = 0xFFF5F0;

struct Bstr {
  explicit Bstr(LPCWSTR text) : b(text ? ::SysAllocString(text) : nullptr) {}
  ~Bstr() { ::SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b; }
  BSTR b;
};

}  // namespace

void SetActivityPageHost(CActivityPageHost* pHost) { g_pHost = pHost; }
CActivityPageHost* GetActivityPageHost() { return g_pHost; }

// ---- CActivityBaseView ----

IMPLEMENT_DYNCREATE(CActivityBaseView, CDocMessageView)

BEGIN_MESSAGE_MAP(CActivityBaseView, CDocMessageView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_NOTIFY(LVN_GETDISPINFOW, IDC_ACTIVITY_LIST, &CActivityBaseView::OnListGetDispInfo)
  ON_MESSAGE(WM_LISTEX_TEXTCOLOR, &CActivityBaseView::OnListTextColor)
  ON_MESSAGE(WM_LISTEX_BKCOLOR, &CActivityBaseView::OnListBkColor)
  ON_MESSAGE(WM_LISTEX_FONT, &CActivityBaseView::OnListFont)
  ON_COMMAND(ID_AUTO_SCROLL, &CActivityBaseView::OnAutoScroll)
  ON_UPDATE_COMMAND_UI(ID_AUTO_SCROLL, &CActivityBaseView::OnUpdateAutoScroll)
END_MESSAGE_MAP()

int CActivityBaseView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CDocMessageView::OnCreate(lpCreateStruct) == -1) return -1;
  // The list shares the process tree's images and must not destroy them.
  if (m_wndList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHAREIMAGELISTS, CRect(0, 0, 0, 0),
                       this, IDC_ACTIVITY_LIST)) {
    // The process column shows its icon as a sub-item image.
    m_wndList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_wndList.SetFont(&GetGlobalData()->fontRegular);
    if (CHeaderCtrl* pHeader = m_wndList.GetHeaderCtrl()) pHeader->SetFont(&GetGlobalData()->fontBold);
  }
  return 0;
}

BOOL CActivityBaseView::CreatePageToolBar() {
  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, dwStyle, CRect(1, 1, 1, 1), IDC_ACTIVITY_TOOLBAR)) return FALSE;
  if (!m_wndToolBar.LoadToolBar(IDR_ACTIVITY_TOOLBAR)) return FALSE;
  // The page, not the frame, answers its toolbar's commands.
  m_wndToolBar.SetOwner(this);
  m_wndToolBar.SetRouteCommandsViaFrame(FALSE);
  return TRUE;
}

void CActivityBaseView::OnInitialUpdate() {
  CDocMessageView::OnInitialUpdate();
  if (m_wndList.m_hWnd && g_pHost) {
    if (HIMAGELIST hImages = g_pHost->GetProcessImageList())
      m_wndList.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(hImages));
  }
}

void CActivityBaseView::OnDraw(CDC*) { DrawStatus(); }

void CActivityBaseView::OnSize(UINT, int cx, int cy) {
  Default();
  if (!AfxGetMainWnd()) return;
  int cyToolBar = 0;
  if (m_wndToolBar.m_hWnd) {
    CSize size = m_wndToolBar.CalcFixedLayout(FALSE, TRUE);
    m_wndToolBar.MoveWindow(0, 0, size.cx, size.cy);
    cyToolBar = size.cy;
    m_nNameBoxWidth = cx - size.cx;
  }
  if (m_wndList.m_hWnd) m_wndList.MoveWindow(0, cyToolBar, cx + 2, cy - cyToolBar, TRUE);
}

void CActivityBaseView::OnDocMessage(int nCode, int nParam) {
  CDocMessageView::OnDocMessage(nCode, nParam);
  if (nCode == kDocMessageProcessSelected) RefreshItemCount(TRUE);
}

void CActivityBaseView::SetActive(BOOL bActive) {
  CDocMessageView::SetActive(bActive);
  if (bActive) DrawStatus();
}

void CActivityBaseView::RefreshItemCount(BOOL) {
  if (m_bAutoScroll && m_wndList.m_hWnd) {
    int nCount = m_wndList.GetItemCount();
    if (nCount > 0) m_wndList.EnsureVisible(nCount - 1, TRUE);
  }
}

void CActivityBaseView::GetDispInfo(NMLVDISPINFOW*) {}

void CActivityBaseView::DrawStatus() {
  if (!m_bActive || !m_wndToolBar.m_hWnd || !m_wndList.m_hWnd) return;
  CClientDC dc(this);
  HGDIOBJ hOldFont = ::SelectObject(dc.m_hDC, GetGlobalData()->fontRegular.m_hObject);
  HBRUSH hFrame = ::GetSysColorBrush(COLOR_BTNSHADOW);
  CRect rcClient;
  GetClientRect(&rcClient);
  int cyToolBar = m_wndToolBar.CalcFixedLayout(FALSE, TRUE).cy + 1;

  CRect rcName(rcClient.right - m_nNameBoxWidth - rcClient.left, -1, rcClient.right - 100, cyToolBar + 1);
  rcName.DeflateRect(0, 4);
  UINT nLook = g_pHost ? g_pHost->GetApplicationLook() : 0;
  if (nLook == ID_VIEW_APPLOOK_OFF_2007_BLUE) {
    dc.FillSolidRect(&rcName, kNameBoxBlue);
  } else if (nLook >= ID_VIEW_APPLOOK_OFF_2007_BLACK && nLook <= ID_VIEW_APPLOOK_OFF_2007_AQUA) {
    dc.FillSolidRect(&rcName, kNameBoxSilver);
  }
  rcName.right += 2;
  ::FrameRect(dc.m_hDC, &rcName, hFrame);
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (pDoc && pDoc->GetSelectedProcess()) {
    CString name = pDoc->GetSelectedProcess()->GetImageName();
    CRect rcText = rcName;
    rcText.left += 2;
    rcText.top += 4;
    rcText.right -= 5;
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, RGB(0, 0, 0));
    ::DrawTextW(dc.m_hDC, name.GetString(), name.GetLength(), &rcText, DT_RIGHT | DT_VCENTER | DT_WORDBREAK);
  }

  CRect rcCount(rcClient.right - rcClient.left - 101, -1, rcClient.right - 1, cyToolBar + 1);
  rcCount.DeflateRect(1, 4);
  dc.FillSolidRect(&rcCount, kCountBox);
  ::FrameRect(dc.m_hDC, &rcCount, hFrame);
  WCHAR szCount[16];
  wsprintfW(szCount, L"%d", m_wndList.GetItemCount());
  ::SetBkMode(dc.m_hDC, TRANSPARENT);
  ::SetTextColor(dc.m_hDC, RGB(0, 0, 0));
  ::DrawTextW(dc.m_hDC, szCount, -1, &rcCount, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc.m_hDC, hOldFont);
}

COLORREF CActivityBaseView::OnGetCellTextColor(int, int) { return 0; }
COLORREF CActivityBaseView::OnGetCellBkColor(int, int) { return 0; }
HFONT CActivityBaseView::OnGetCellFont(int, int) { return nullptr; }

void CActivityBaseView::OnListGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
  GetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(pNMHDR));
  *pResult = 0;
}

LRESULT CActivityBaseView::OnListTextColor(WPARAM wParam, LPARAM lParam) {
  return OnGetCellTextColor(static_cast<int>(wParam), static_cast<int>(lParam));
}

LRESULT CActivityBaseView::OnListBkColor(WPARAM wParam, LPARAM lParam) {
  return OnGetCellBkColor(static_cast<int>(wParam), static_cast<int>(lParam));
}

LRESULT CActivityBaseView::OnListFont(WPARAM wParam, LPARAM lParam) {
  return reinterpret_cast<LRESULT>(OnGetCellFont(static_cast<int>(wParam), static_cast<int>(lParam)));
}

void CActivityBaseView::OnAutoScroll() { m_bAutoScroll = !m_bAutoScroll; }

void CActivityBaseView::OnUpdateAutoScroll(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bAutoScroll ? 1 : 0); }

// ---- CVyrQznBaseView ----

IMPLEMENT_DYNCREATE(CVyrQznBaseView, CActivityBaseView)

BEGIN_MESSAGE_MAP(CVyrQznBaseView, CActivityBaseView)
  ON_WM_TIMER()
  ON_COMMAND(ID_EDIT_SELECT_ALL, &CVyrQznBaseView::OnSelectAll)
  ON_COMMAND(ID_EDIT_COPY, &CVyrQznBaseView::OnEditCopy)
  ON_COMMAND(ID_REFRESH, &CVyrQznBaseView::OnRefresh)
  ON_COMMAND(ID_EXPORT, &CVyrQznBaseView::OnExport)
END_MESSAGE_MAP()

CVyrQznBaseView::CVyrQznBaseView() : m_pTextBuffer(new BYTE[kCellBufferBytes]) {}

CVyrQznBaseView::~CVyrQznBaseView() {
  delete[] m_pTextBuffer;
  if (m_pRecordSet) m_pRecordSet->Release();
  if (m_pSchema) m_pSchema->Release();
}

void CVyrQznBaseView::OnStartCapture() {
  // Start and Clear have just dropped the document's selection, while the record set still has
  // the filter of the process selected before; the network page's new source keeps the
  // selection. The record set gets the filter of the selection as it stands, so the list shows
  // what the document says and a click on the tree's root, which selects nothing again, has
  // nothing left to undo.
  if (m_pRecordSet) {
    CTarvikDoc* pDoc = GetTarvikDoc();
    const CString filter = CTarvikDoc::GetProcessFilter(pDoc ? pDoc->GetSelectedProcess() : nullptr);
    m_pRecordSet->SetFilter(Bstr(filter.GetString()));
    m_strFilter = filter;
  } else {
    m_strFilter.Empty();
  }
  RefreshItemCount(FALSE);
  m_nTimerId = m_hWnd ? SetTimer(kRefreshTimerId, kRefreshPeriodMs, nullptr) : 0;
}

void CVyrQznBaseView::OnStopCapture() {
  if (m_nTimerId && m_hWnd) KillTimer(m_nTimerId);
  m_nTimerId = 0;
}

void CVyrQznBaseView::OnDataReloaded() {
  SetFilter(L"");
  RefreshItemCount(TRUE);
}

void CVyrQznBaseView::OnTimer(UINT_PTR) {
  RefreshItemCount(FALSE);
  Default();
}

BOOL CVyrQznBaseView::RowsMoved() {
  long nCount = m_wndList.GetItemCount();
  CString first = nCount > 0 ? ::GetCellText(m_pRecordSet, 0, 0) : CString();
  CString last = nCount > 0 ? ::GetCellText(m_pRecordSet, nCount - 1, 0) : CString();
  // Appending changes only the last row; a full log drops its oldest rows and moves the first.
  BOOL bMoved = first != m_strFirstRowKey || (nCount == m_nKeyedCount && last != m_strLastRowKey);
  m_nKeyedCount = nCount;
  m_strFirstRowKey = first;
  m_strLastRowKey = last;
  return bMoved;
}

void CVyrQznBaseView::RefreshItemCount(BOOL bRepaint) {
  if (!m_pRecordSet || !m_wndList.m_hWnd) return;
  long nCount = 0;
  if (FAILED(m_pRecordSet->GetCount(&nCount)) || nCount < 0) nCount = 0;
  BOOL bCountChanged = nCount != m_wndList.GetItemCount();
  if (bCountChanged) m_wndList.SetItemCountEx(static_cast<int>(nCount), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  // A full log keeps its newest records: the count stays while the rows move up.
  BOOL bMoved = RowsMoved();
  if (bRepaint) m_wndList.Invalidate(TRUE);
  DrawStatus();
  CActivityBaseView::RefreshItemCount(bRepaint);
  if (bMoved && !bRepaint && nCount > 0) {
    // Once scrolled: only the rows then in view are drawn again, not the header nor the space
    // below the rows (repainting those costs as much as a third of the rows under Wine).
    int nTop = m_wndList.GetTopIndex();
    m_wndList.RedrawItems(nTop, std::min(nTop + m_wndList.GetCountPerPage(), static_cast<int>(nCount) - 1));
  }
}

void CVyrQznBaseView::SetFilter(LPCWSTR lpszFilter) {
  CString filter = lpszFilter ? lpszFilter : L"";
  if (filter == m_strFilter) return;
  if (m_pRecordSet) {
    m_pRecordSet->SetFilter(Bstr(filter.GetString()));
  } else {
    OpenRecordSet(filter.GetString());
  }
  m_strFilter = filter;
}

HRESULT CVyrQznBaseView::OpenRecordSet(LPCWSTR lpszFilter) {
  if (!m_pSchema) return S_FALSE;
  if (m_pRecordSet) {
    m_pRecordSet->Release();
    m_pRecordSet = nullptr;
  }
  Bstr filter(lpszFilter);
  HRESULT hr = m_pSchema->CreateRecordSet(filter, -1, 1, 1, &m_pRecordSet);
  if (FAILED(hr)) m_pRecordSet = nullptr;
  m_strFilter = lpszFilter ? lpszFilter : L"";
  return hr;
}

int CVyrQznBaseView::InsertPropertyColumn(int nColumn, long nProperty, IQznPropertyInfo* pInfo, int* pnFormat) {
  BSTR bstrName = nullptr;
  long nAlign = 0, nWidth = 0, nFlags = 0;
  if (FAILED(pInfo->get_Name(&bstrName))) return -2;
  if (FAILED(pInfo->get_Align(&nAlign)) || FAILED(pInfo->get_Width(&nWidth)) || FAILED(pInfo->get_Flags(&nFlags))) {
    ::SysFreeString(bstrName);
    return -2;
  }
  // An alignment the list does not know keeps the one of the column before.
  switch (nAlign) {
    case 0: *pnFormat = LVCFMT_LEFT; break;
    case 1: *pnFormat = LVCFMT_CENTER; break;
    case 2: *pnFormat = LVCFMT_RIGHT; break;
    default: break;
  }
  int nIndex = m_wndList.InsertColumn(nColumn, bstrName ? bstrName : L"", *pnFormat, nWidth);
  ::SysFreeString(bstrName);
  if (nIndex < 0) return -1;
  m_columnMap.SetColumn(nIndex, nProperty);
  m_wndList.SetColumnVisible(nIndex, (nFlags & Kordo_FF_VISIBLE) != 0);
  return nIndex;
}

BOOL CVyrQznBaseView::BindSchema(IDispatch* pLogObject) {
  // Bound once: a page keeps the schema of its first initial update.
  if (m_pSchema) return FALSE;
  if (!pLogObject || FAILED(pLogObject->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&m_pSchema)))) {
    m_pSchema = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CVyrQznBaseView::SetupColumns() { return BuildColumns(FALSE); }

BOOL CVyrQznBaseView::BuildColumns(BOOL bProcessColumn) {
  if (!m_wndList.m_hWnd) return TRUE;
  CHeaderCtrl* pHeader = m_wndList.GetHeaderCtrl();
  for (int n = pHeader ? pHeader->GetItemCount() : 0; n > 0; --n) m_wndList.DeleteColumn(0);
  m_columnMap.Clear();
  if (!m_pSchema) return TRUE;
  long nCount = 0;
  if (FAILED(m_pSchema->get_PropertyCount(&nCount))) return TRUE;
  int nFormat = LVCFMT_RIGHT;
  for (long i = 0; i < nCount; ++i) {
    IQznPropertyInfo* pInfo = nullptr;
    if (FAILED(m_pSchema->GetPropertyInfo(i, &pInfo)) || !pInfo) continue;
    long nFlags = 0;
    HRESULT hr = pInfo->get_Flags(&nFlags);
    int nResult = -1;
    if (SUCCEEDED(hr) && !(nFlags & Kordo_FF_EXCLUDED)) {
      int nColumn = static_cast<int>(bProcessColumn && i >= 1 ? i + 1 : i);
      nResult = InsertPropertyColumn(nColumn, i, pInfo, &nFormat);
    }
    pInfo->Release();
    // A failed engine call ends the set-up; the columns made so far stay.
    if (FAILED(hr) || nResult == -2) break;
    if (bProcessColumn && i == 0 && nResult >= 0) {
      CString title;
      title.LoadString(IDS_COLUMN_PROCESS_NAME);
      int nIndex = m_wndList.InsertColumn(1, title, LVCFMT_LEFT, kProcessColumnWidth);
      if (nIndex >= 0) m_columnMap.SetColumn(nIndex, CColumnPropertyMap::kProcessColumn);
    }
  }
  return TRUE;
}

void CVyrQznBaseView::GetDispInfo(NMLVDISPINFOW* pDispInfo) {
  LVITEMW& item = pDispInfo->item;
  if (!(item.mask & LVIF_TEXT) || !m_pTextBuffer) return;
  long nUnits = CopyCellText(m_pRecordSet, item.iItem, m_columnMap.PropertyOf(item.iSubItem), m_pTextBuffer);
  m_strCellText = CString(reinterpret_cast<const WCHAR*>(m_pTextBuffer), static_cast<int>(nUnits));
  item.pszText = const_cast<LPWSTR>(m_strCellText.GetString());
}

CString CVyrQznBaseView::GetCellText(int nRow, int nColumn) {
  WCHAR szText[kCellBufferBytes / 2] = {};
  NMLVDISPINFOW info = {};
  info.hdr.hwndFrom = m_wndList.m_hWnd;
  info.hdr.idFrom = IDC_ACTIVITY_LIST;
  info.hdr.code = LVN_GETDISPINFOW;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = nRow;
  info.item.iSubItem = nColumn;
  info.item.pszText = szText;
  info.item.cchTextMax = kCellBufferBytes / 2;
  GetDispInfo(&info);
  return CString(info.item.pszText ? info.item.pszText : L"");
}

COLORREF CVyrQznBaseView::OnGetCellBkColor(int nRow, int) {
  if (!m_pRecordSet) return kPlainBk;
  long nMark = 0;
  if (FAILED(m_pRecordSet->GetMark(nRow, &nMark))) nMark = 0;
  return nMark == 1 ? kHighlightBk : kPlainBk;
}

void CVyrQznBaseView::OnSelectAll() {
  m_bUpdateDetail = FALSE;
  // One state change for every row: the list answers it as one notification per row anyway.
  m_wndList.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
  m_wndList.SetFocus();
  m_bUpdateDetail = TRUE;
}

void CVyrQznBaseView::OnRefresh() { RefreshItemCount(FALSE); }

// Copy, Export and the writers: export_writers.cpp.
