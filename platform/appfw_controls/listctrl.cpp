/*
 * Lets virtual callbacks choose the colours and font of each cell while a list view paints itself,
 * and wraps the list's header in a framework object. OnCustomDraw asks for item and then sub-item
 * notifications, and queries the callbacks in the last of these stages. AttachHeader can run from
 * subclassing, creation or GetHeaderCtrl, whichever first finds a header.
 */
#include "listctrl.h"

IMPLEMENT_DYNAMIC(CMFCListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CMFCListCtrl, CListCtrl)
  ON_WM_CREATE()
  ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, &CMFCListCtrl::OnCustomDraw)
END_MESSAGE_MAP()

void CMFCListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  // A list subclassed after creation (a dialog's control) has its header already; one being
  // created gets it in WM_CREATE.
  AttachHeader();
}

int CMFCListCtrl::OnCreate(LPCREATESTRUCT) {
  // The default handling creates the list's inner parts, so the header is looked for after it.
  if (Default() == -1) return -1;
  AttachHeader();
  return 0;
}

void CMFCListCtrl::AttachHeader() {
  if (m_wndHeader.m_hWnd) return;
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  // A header that already belongs to another framework object is left to it; GetHeaderCtrl then
  // falls back to the base class.
  if (h && !CWnd::FromHandlePermanent(h)) m_wndHeader.SubclassWindow(h);
}

CHeaderCtrl* CMFCListCtrl::GetHeaderCtrl() const {
  if (!m_wndHeader.m_hWnd) const_cast<CMFCListCtrl*>(this)->AttachHeader();
  return m_wndHeader.m_hWnd ? &m_wndHeader : CListCtrl::GetHeaderCtrl();
}

COLORREF CMFCListCtrl::OnGetCellTextColor(int, int) { return GetTextColor(); }
COLORREF CMFCListCtrl::OnGetCellBkColor(int, int) { return GetBkColor(); }
HFONT CMFCListCtrl::OnGetCellFont(int, int, DWORD) { return nullptr; }

BOOL CMFCListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *pResult = CDRF_NOTIFYITEMDRAW;
      return TRUE;
    case CDDS_ITEMPREPAINT:
      *pResult = CDRF_NOTIFYSUBITEMDRAW;
      return TRUE;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      int nRow = static_cast<int>(cd->nmcd.dwItemSpec);
      int nColumn = cd->iSubItem;
      cd->clrText = OnGetCellTextColor(nRow, nColumn);
      cd->clrTextBk = OnGetCellBkColor(nRow, nColumn);
      HFONT hFont = OnGetCellFont(nRow, nColumn, static_cast<DWORD>(cd->nmcd.lItemlParam));
      // Every cell selects its font: one cell's font must not carry over to the next.
      if (!hFont) hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
      if (hFont) ::SelectObject(cd->nmcd.hdc, hFont);
      *pResult = CDRF_NEWFONT;
      return TRUE;
    }
    default:
      *pResult = CDRF_DODEFAULT;
      return TRUE;
  }
}
