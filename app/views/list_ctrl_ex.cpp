/*
 * Extends the MFC list with columns that can be hidden, autosizing for virtual lists, and cell
 * colours and fonts asked of the parent window. A hidden column stays in the list at width 0,
 * while m_columns records its visibility and last width; the insert and delete handlers keep these
 * records in step with the list. Width messages pass through OnSetColumnWidth, which refuses
 * hidden columns, so AutoSizeColumn and the divider handler need no test of their own. The parent
 * hears of clicks and selection through WM_LISTEX messages.
 */
#include "list_ctrl_ex.h"

#include <algorithm>

#include <uxtheme.h>

IMPLEMENT_DYNAMIC(CMFCListCtrlEx, CMFCListCtrl)

BEGIN_MESSAGE_MAP(CMFCListCtrlEx, CMFCListCtrl)
  ON_WM_CREATE()
  ON_MESSAGE(LVM_INSERTCOLUMNW, &CMFCListCtrlEx::OnInsertColumn)
  ON_MESSAGE(LVM_DELETECOLUMN, &CMFCListCtrlEx::OnDeleteColumn)
  ON_MESSAGE(LVM_SETCOLUMNWIDTH, &CMFCListCtrlEx::OnSetColumnWidth)
  ON_NOTIFY(HDN_BEGINTRACKA, 0, &CMFCListCtrlEx::OnBeginTrack)
  ON_NOTIFY(HDN_BEGINTRACKW, 0, &CMFCListCtrlEx::OnBeginTrack)
  ON_NOTIFY(HDN_ENDDRAG, 0, &CMFCListCtrlEx::OnEndDrag)
  ON_NOTIFY(HDN_DIVIDERDBLCLICKA, 0, &CMFCListCtrlEx::OnDividerDblClick)
  ON_NOTIFY(HDN_DIVIDERDBLCLICKW, 0, &CMFCListCtrlEx::OnDividerDblClick)
  ON_WM_CONTEXTMENU()
  ON_COMMAND_RANGE(ID_LISTEX_COLUMN_FIRST, ID_LISTEX_COLUMN_LAST, &CMFCListCtrlEx::OnColumnCommand)
  ON_WM_KEYDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &CMFCListCtrlEx::OnItemChanged)
END_MESSAGE_MAP()

namespace {

// Room the list view leaves around a label, and around a header title.
constexpr int kLabelPadding = 12;
constexpr int kHeaderPadding = 12;
constexpr int kColumnTitleChars = 511;

}  // namespace

// ---- attaching ----

void CMFCListCtrlEx::PreSubclassWindow() {
  CMFCListCtrl::PreSubclassWindow();
  // A list being created is attached before it has answered WM_CREATE and would drop the
  // styles; it gets them in OnCreate. A list subclassed later (a dialog's) gets them now.
  if (SendMessage(LVM_GETHEADER)) {
    m_bAttachStylesPending = false;
    ApplyAttachStyles();
  } else {
    m_bAttachStylesPending = true;
  }
}

int CMFCListCtrlEx::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CMFCListCtrl::OnCreate(lpCreateStruct) == -1) return -1;
  if (m_bAttachStylesPending) {
    m_bAttachStylesPending = false;
    ApplyAttachStyles();
  }
  return 0;
}

void CMFCListCtrlEx::ApplyAttachStyles() {
  // Each style is added to those already set, so styles chosen elsewhere are kept.
  for (DWORD dwStyle : {LVS_EX_DOUBLEBUFFER, LVS_EX_FULLROWSELECT, LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES})
    SetExtendedStyle(GetExtendedStyle() | dwStyle);
  SetExplorerTheme();
}

void CMFCListCtrlEx::SetExplorerTheme() {
  using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
  using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
  using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  // Loaded once and kept: its functions are used for the program's lifetime.
  static HMODULE hTheme = ::LoadLibraryW(L"UxTheme.dll");
  if (!hTheme) return;
  auto pOpen = reinterpret_cast<OpenThemeDataFn>(reinterpret_cast<void*>(::GetProcAddress(hTheme, "OpenThemeData")));
  auto pClose = reinterpret_cast<CloseThemeDataFn>(reinterpret_cast<void*>(::GetProcAddress(hTheme, "CloseThemeData")));
  auto pSet = reinterpret_cast<SetWindowThemeFn>(reinterpret_cast<void*>(::GetProcAddress(hTheme, "SetWindowTheme")));
  if (!pOpen || !pClose || !pSet) return;
  // The theme is opened only to find out whether visual styles are active for this window. Without
  // them the handle is null and the list keeps its classic look.
  HTHEME h = pOpen(m_hWnd, L"ListView");
  if (!h) return;
  pClose(h);
  pSet(m_hWnd, L"Explorer", nullptr);
}

// ---- column state ----

const CMFCListCtrlEx::ColumnState* CMFCListCtrlEx::GetColumnState(int nColumn) const {
  if (nColumn < 0 || nColumn >= static_cast<int>(m_columns.size())) return nullptr;
  return &m_columns[static_cast<size_t>(nColumn)];
}

BOOL CMFCListCtrlEx::IsColumnVisible(int nColumn) const {
  const ColumnState* p = GetColumnState(nColumn);
  return p && p->bVisible;
}

LRESULT CMFCListCtrlEx::OnInsertColumn(WPARAM, LPARAM lParam) {
  LRESULT lIndex = Default();
  if (lIndex == -1) return -1;
  CHeaderCtrl* pHeader = GetHeaderCtrl();
  int nItems = pHeader ? pHeader->GetItemCount() : 0;
  // A record is added only while there are fewer records than header columns, so one column cannot
  // get two.
  if (static_cast<int>(m_columns.size()) < nItems) {
    int nIndex = static_cast<int>(lIndex);
    const auto* pColumn = reinterpret_cast<const LVCOLUMNW*>(lParam);
    // The caller may leave the width out, in which case the list is asked for the one it used. A
    // column inserted with width 0 starts out hidden.
    int nWidth = (pColumn && (pColumn->mask & LVCF_WIDTH)) ? pColumn->cx : GetColumnWidth(nIndex);
    // Columns made before the list was attached have no record: keep the records in order.
    size_t pos = std::min(static_cast<size_t>(std::max(nIndex, 0)), m_columns.size());
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(pos), ColumnState{nWidth >= 1, nWidth, nIndex});
  }
  return lIndex;
}

LRESULT CMFCListCtrlEx::OnDeleteColumn(WPARAM wParam, LPARAM) {
  LRESULT lResult = Default();
  int nColumn = static_cast<int>(wParam);
  // The record goes only if the list really deleted the column. The later records then move down
  // by one, just as the list's column numbers do.
  if (lResult && GetColumnState(nColumn)) m_columns.erase(m_columns.begin() + nColumn);
  return lResult;
}

LRESULT CMFCListCtrlEx::OnSetColumnWidth(WPARAM wParam, LPARAM lParam) {
  int nColumn = static_cast<int>(wParam);
  // A hidden column, or one without a record, keeps its width whoever sends the message.
  // SetColumnVisible therefore has to mark a column as visible before it can widen it.
  if (!IsColumnVisible(nColumn)) return 0;
  // The width travels in the low 16 bits. The cast to short brings back the negative autosize
  // codes: -1 arrives as 65535 and becomes -1 again.
  int cx = static_cast<short>(LOWORD(lParam));
  if ((cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) && (GetStyle() & LVS_OWNERDATA)) {
    cx = MeasureVisibleRows(nColumn, cx == LVSCW_AUTOSIZE_USEHEADER);
    // The measured width goes straight to the control's own procedure. Default() would repeat the
    // message with its original autosize code.
    return DefWindowProc(LVM_SETCOLUMNWIDTH, wParam, MAKELPARAM(cx, 0));
  }
  return Default();
}

// Finds a width from the rows now on screen, so the cost does not grow with the number of records;
// a longer text further down is not considered. For example, a widest text of 80 pixels and a
// 16-pixel icon give 80 + 12 + 16 + 2 = 110. With bUseHeader, a title of 110 pixels raises that to
// 122.
int CMFCListCtrlEx::MeasureVisibleRows(int nColumn, BOOL bUseHeader) {
  int nWidest = 0;
  int nCount = GetItemCount();
  int nFirst = std::max(GetTopIndex(), 0);
  // GetCountPerPage counts only rows that fit completely, and the extra one covers a row cut off
  // at the bottom. With row 100 on top and 20 per page, rows 100 to 120 are measured.
  int nLast = std::min(nCount, nFirst + GetCountPerPage() + 1);
  for (int nRow = nFirst; nRow < nLast; ++nRow) {
    CString text = GetItemText(nRow, nColumn);
    nWidest = std::max(nWidest, static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.GetString()))));
  }
  int cx = nWidest + kLabelPadding;
  HIMAGELIST hSmall = GetImageList(LVSIL_SMALL);
  // Column 0 can show the small icon in any case, the others only with the subitem image style.
  if (hSmall && (nColumn == 0 || (GetExtendedStyle() & LVS_EX_SUBITEMIMAGES))) {
    int cxIcon = 0, cyIcon = 0;
    ::ImageList_GetIconSize(hSmall, &cxIcon, &cyIcon);
    cx += cxIcon + 2;
  }
  if (bUseHeader) {
    WCHAR szTitle[kColumnTitleChars + 1] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = szTitle;
    col.cchTextMax = kColumnTitleChars;
    if (GetColumn(nColumn, &col)) {
      CClientDC dc(GetHeaderCtrl());
      // The header may use another font than the list, so the title is measured with the header's
      // own. The previous font is put back before the device context is released.
      HFONT hFont = reinterpret_cast<HFONT>(GetHeaderCtrl()->SendMessage(WM_GETFONT));
      HGDIOBJ hOld = hFont ? ::SelectObject(dc.m_hDC, hFont) : nullptr;
      SIZE size = {};
      ::GetTextExtentPoint32W(dc.m_hDC, szTitle, lstrlenW(szTitle), &size);
      if (hOld) ::SelectObject(dc.m_hDC, hOld);
      cx = std::max(cx, static_cast<int>(size.cx) + kHeaderPadding);
    }
  }
  return cx;
}

BOOL CMFCListCtrlEx::SetColumnVisible(int nColumn, BOOL bShow) {
  SetRedraw(FALSE);
  // Redraw has to be turned on again on this path too, or the list would stay frozen.
  if (!GetColumnState(nColumn)) {
    SetRedraw(TRUE);
    return FALSE;
  }
  ColumnState& state = m_columns[static_cast<size_t>(nColumn)];
  if (bShow) {
    // Marked first: the width message refuses hidden columns.
    state.bVisible = true;
    // A column that never had a width (a field hidden from the start) would stay invisible at
    // its saved 0: it gets the width of its title and contents instead.
    int cx = state.nSavedWidth >= 1 ? static_cast<int>(LOWORD(state.nSavedWidth)) : LVSCW_AUTOSIZE_USEHEADER;
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nColumn), MAKELPARAM(cx, 0));
  } else {
    // The width is read before the column shrinks to 0. The message goes out while the column is
    // still marked visible, since OnSetColumnWidth would refuse it afterwards.
    int nWidth = GetColumnWidth(nColumn);
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nColumn), MAKELPARAM(0, 0));
    // Only a shown column's width is worth keeping: hiding twice must not lose it.
    if (state.bVisible) state.nSavedWidth = nWidth;
    state.bVisible = false;
  }
  SetRedraw(TRUE);
  Invalidate(FALSE);
  return TRUE;
}

BOOL CMFCListCtrlEx::AutoSizeColumn(int nColumn, BOOL bUseHeader) {
  int cx = bUseHeader ? LVSCW_AUTOSIZE_USEHEADER : LVSCW_AUTOSIZE;
  if (nColumn == -1) {
    CHeaderCtrl* pHeader = GetHeaderCtrl();
    int nItems = pHeader ? pHeader->GetItemCount() : 0;
    // Goes over all columns, hidden ones included; OnSetColumnWidth leaves those at 0.
    for (int i = 0; i < nItems; ++i) SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(cx, 0));
  } else {
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nColumn), MAKELPARAM(cx, 0));
  }
  return TRUE;
}

// ---- header ----

void CMFCListCtrlEx::OnBeginTrack(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pHeader = reinterpret_cast<NMHEADERW*>(pNMHDR);
  // The divider of a hidden column can still be caught with the mouse. The result 1 stops the
  // drag, which would otherwise widen a column that is marked as hidden.
  if (!IsColumnVisible(pHeader->iItem)) {
    *pResult = 1;
    return;
  }
  *pResult = Default();
}

void CMFCListCtrlEx::OnEndDrag(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pHeader = reinterpret_cast<NMHEADERW*>(pNMHDR);
  HDITEMW* pItem = pHeader->pitem;
  CHeaderCtrl* pHeaderCtrl = GetHeaderCtrl();
  int nItems = pHeaderCtrl ? pHeaderCtrl->GetItemCount() : 0;
  if (!pItem || !(pItem->mask & HDI_ORDER) || nItems <= 0) {
    *pResult = Default();
    return;
  }
  std::vector<int> order(static_cast<size_t>(nItems));
  // The array gives the column number at each position from left to right, so order[0] is the
  // leftmost column.
  GetColumnOrderArray(order.data(), nItems);
  int nFirstVisible = -1;
  for (int pos = 0; pos < nItems; ++pos) {
    if (IsColumnVisible(order[static_cast<size_t>(pos)])) {
      nFirstVisible = pos;
      break;
    }
  }
  // A drop at or behind the first visible column needs no correction and is left to the header.
  if (nFirstVisible < 0 || pItem->iOrder >= nFirstVisible) {
    *pResult = Default();
    return;
  }
  // Nothing may be dropped in front of the hidden columns at the start.
  pItem->iOrder = nFirstVisible;
  // The header drops the item where it was released, whatever the notification says: move it
  // here and tell the header to leave the order alone.
  auto it = std::find(order.begin(), order.end(), pHeader->iItem);
  if (it == order.end()) {
    *pResult = 1;
    return;
  }
  order.erase(it);
  // Say columns 0 and 2 are hidden, the order is 0, 2, 1, 3 and column 3 is dropped at position 0.
  // The first visible position is 2, so taking 3 out and putting it back there gives 0, 2, 3, 1.
  order.insert(order.begin() + nFirstVisible, pHeader->iItem);
  SetColumnOrderArray(nItems, order.data());
  Invalidate();
  *pResult = 1;
}

void CMFCListCtrlEx::OnDividerDblClick(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pHeader = reinterpret_cast<NMHEADERW*>(pNMHDR);
  if (pHeader->iItem == -1)
    AutoSizeColumn(-1, FALSE);
  else
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(pHeader->iItem), MAKELPARAM(LVSCW_AUTOSIZE, 0));
  // Taken here: the list's own autosize would size a hidden column.
  *pResult = 0;
}

HMENU CMFCListCtrlEx::BuildColumnMenu() const {
  HMENU hMenu = ::CreatePopupMenu();
  if (!hMenu) return nullptr;
  // Each entry is inserted at the top, so going from the last column to the first leaves the menu
  // in column order. The command number carries the column: the first ID plus 3 stands for column
  // 3.
  for (int i = static_cast<int>(m_columns.size()) - 1; i >= 0; --i) {
    WCHAR szTitle[kColumnTitleChars + 1] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = szTitle;
    col.cchTextMax = kColumnTitleChars;
    GetColumn(i, &col);
    UINT flags = MF_BYPOSITION | MF_STRING | (m_columns[static_cast<size_t>(i)].bVisible ? MF_CHECKED : MF_UNCHECKED);
    ::InsertMenuW(hMenu, 0, flags, ID_LISTEX_COLUMN_FIRST + static_cast<UINT>(i), szTitle);
  }
  return hMenu;
}

void CMFCListCtrlEx::OnContextMenu(CWnd*, CPoint point) {
  // The point (-1, -1) means the menu was asked for by keyboard, which is not answered here.
  if (point.x == -1 && point.y == -1) return;
  CPoint ptClient = point;
  ScreenToClient(&ptClient);
  CHeaderCtrl* pHeader = GetHeaderCtrl();
  CRect rcHeader;
  if (pHeader && pHeader->m_hWnd) pHeader->GetClientRect(&rcHeader);
  if (!rcHeader.PtInRect(ptClient)) {
    // The message carries no position, so a parent that opens a menu has to find the pointer
    // itself.
    AskParent(WM_LISTEX_CONTEXTMENU, 0, 0);
    return;
  }
  HMENU hMenu = BuildColumnMenu();
  if (!hMenu) return;
  ShowColumnMenu(hMenu, point);
  ::DestroyMenu(hMenu);
}

void CMFCListCtrlEx::OnColumnCommand(UINT nID) {
  int nColumn = static_cast<int>(nID - ID_LISTEX_COLUMN_FIRST);
  // Picking an entry flips the column's state. A command number beyond the last column finds no
  // record and does nothing.
  if (const ColumnState* p = GetColumnState(nColumn)) SetColumnVisible(nColumn, !p->bVisible);
}

// ---- mouse and keys ----

void CMFCListCtrlEx::OnKeyDown(UINT nChar, UINT, UINT) {
  // Ctrl and the plus key of the number pad is the list view's own shortcut for sizing all
  // columns. It is handled here so that hidden columns stay hidden.
  if (nChar == VK_ADD && ::GetKeyState(VK_CONTROL) < 0) {
    AutoSizeColumn(-1, FALSE);
    return;
  }
  Default();
}

void CMFCListCtrlEx::OnLButtonDblClk(UINT, CPoint) {
  // The parent is told before the control has processed the click, and SendMessage waits until the
  // parent is done.
  AskParent(WM_LISTEX_DBLCLK, 0, 0);
  Default();
}

void CMFCListCtrlEx::OnLButtonUp(UINT, CPoint) {
  AskParent(WM_LISTEX_SELCHANGE, 0, 0);
  Default();
}

void CMFCListCtrlEx::OnItemChanged(NMHDR*, LRESULT* pResult) {
  // This is sent for item changes, while OnLButtonUp sends the same message when the button is
  // released. One click can thus reach the parent more than once, and its handler has to bear
  // repeats.
  AskParent(WM_LISTEX_SELCHANGE, 0, 0);
  *pResult = 0;
}

// ---- cells ----

LRESULT CMFCListCtrlEx::AskParent(UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND hParent = ::GetParent(m_hWnd);
  return hParent ? ::SendMessageW(hParent, message, wParam, lParam) : 0;
}

COLORREF CMFCListCtrlEx::OnGetCellTextColor(int nRow, int nColumn) {
  auto cr = static_cast<COLORREF>(AskParent(WM_LISTEX_TEXTCOLOR, static_cast<WPARAM>(nRow), nColumn));
  // An answer of 0 means the parent has no colour for the cell. Black is also 0, so a parent
  // cannot ask for pure black this way and gets the list's own colour; the background below works
  // alike.
  return cr ? cr : GetTextColor();
}

COLORREF CMFCListCtrlEx::OnGetCellBkColor(int nRow, int nColumn) {
  auto cr = static_cast<COLORREF>(AskParent(WM_LISTEX_BKCOLOR, static_cast<WPARAM>(nRow), nColumn));
  return cr ? cr : GetBkColor();
}

HFONT CMFCListCtrlEx::OnGetCellFont(int nRow, int nColumn, DWORD) {
  return reinterpret_cast<HFONT>(AskParent(WM_LISTEX_FONT, static_cast<WPARAM>(nRow), nColumn));
}

void CMFCListCtrlEx::ShowColumnMenu(HMENU hMenu, CPoint ptScreen) {
  // The popup menu object deletes itself; the chosen command comes back to this list.
  auto* pPopup = new CMFCPopupMenu;
  pPopup->Create(this, ptScreen.x, ptScreen.y, hMenu, FALSE, TRUE);
}
