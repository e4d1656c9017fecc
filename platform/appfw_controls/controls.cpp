/*
 * Holds the out-of-line parts of the control wrappers: a call is packed into the structure its
 * window message expects, sent to the control, and the reply unpacked. Apart from the image list,
 * which owns a handle, the wrappers keep no state here; text, item data and selection live in the
 * system control, so the window must exist before these calls. Text readers size a buffer first or
 * grow it until the text fits. The message maps route reflected owner-draw messages back to the
 * control's own virtual methods.
 */
#include "controls.h"

IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

// ---- CImageList ----

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  // Drops the list held so far, so calling Create again doesn't leak it; if creation then fails,
  // the object is left empty.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
  return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  DeleteImageList();
  // LR_CREATEDIBSECTION loads the bitmap as a DIB section, without mapping its colours to the
  // display.
  HBITMAP hbm = static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nBitmapID), IMAGE_BITMAP,
                                                  0, 0, LR_CREATEDIBSECTION));
  if (!hbm) return FALSE;
  BITMAP bm = {};
  ::GetObjectW(hbm, sizeof bm, &bm);
  // Rejects a zero or negative cx before the division below, and a bitmap too narrow to hold one
  // image.
  if (cx <= 0 || bm.bmWidth < cx) {
    ::DeleteObject(hbm);
    return FALSE;
  }
  // The image count comes from the strip's width: 64 pixels at cx 16 reserve 4 images, each as
  // high as the bitmap.
  m_hImageList = ImageList_Create(cx, bm.bmHeight, ILC_COLOR32 | ILC_MASK, bm.bmWidth / cx, nGrow);
  // AddMasked returns -1 on failure; the empty list is then destroyed so that the handle is null
  // and Create reports FALSE. The list copies the pixels, so the bitmap can be deleted either way.
  if (m_hImageList && ImageList_AddMasked(m_hImageList, hbm, crMask) < 0) DeleteImageList();
  ::DeleteObject(hbm);
  return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  // Refuses to replace a list already held, which would otherwise leak; call Detach or
  // DeleteImageList first.
  if (m_hImageList || !hImageList) return FALSE;
  m_hImageList = hImageList;
  return TRUE;
}

// Ownership passes to the caller, who must destroy the list; the destructor then finds a null
// handle and does nothing.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  m_hImageList = nullptr;
  return h;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}

// ---- CButton, CListBox ----

BEGIN_MESSAGE_MAP(CButton, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CListBox, CWnd)
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

void CListBox::GetText(int nIndex, CString& rString) const {
  // The length excludes the terminator, hence n + 1 below. The reported length can exceed the real
  // one, so the string is cut to the count LB_GETTEXT returns.
  int n = GetTextLen(nIndex);
  if (n == LB_ERR) {
    rString.Empty();
    return;
  }
  LPWSTR p = rString.GetBuffer(n + 1);
  int got = static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(p)));
  rString.ReleaseBuffer(got == LB_ERR ? 0 : got);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  // Same two steps as CListBox::GetText, with the combo box's messages and error value.
  const int n = GetLBTextLen(nIndex);
  if (n == CB_ERR) {
    rString.Empty();
    return;
  }
  LPWSTR p = rString.GetBuffer(n + 1);
  const int got = static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(p)));
  rString.ReleaseBuffer(got == CB_ERR ? 0 : got);
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  // One reply carries both results: the item index in the low word, the outside flag in the high
  // word.
  DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
  bOutside = HIWORD(r);
  return LOWORD(r);
}

// ---- CProgressCtrl ----

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  PBRANGE range = {};
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}

// ---- CListCtrl ----

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  // Null when the control has no header window, so callers must check the result.
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  return h ? static_cast<CHeaderCtrl*>(CWnd::FromHandle(h)) : nullptr;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
              reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr));
  // Returns the list just passed in, not the one it replaced.
  return pImageList;
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNW col = {};
  col.mask = LVCF_TEXT | LVCF_FMT;
  col.pszText = const_cast<LPWSTR>(lpszColumnHeading);
  col.fmt = nFormat;
  // -1 stands for "not given": the mask bit stays clear and the control ignores the field. The
  // same holds for nSubItem.
  if (nWidth != -1) {
    col.mask |= LVCF_WIDTH;
    col.cx = nWidth;
  }
  if (nSubItem != -1) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = nSubItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&col)));
}

// Returns the index the row really got, or -1; a sorting list may place it elsewhere than nItem,
// so use the result for later calls.
int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPWSTR>(lpszItem);
  if (nImage != -1) {
    item.mask |= LVIF_IMAGE;
    item.iImage = nImage;
  }
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText) {
  LVITEMW item = {};
  // This message takes the row in wParam, so the structure needs just the column and the text,
  // with no mask.
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // The control copies at most the buffer's size; grow until the text fits.
  CString s;
  for (int cap = 256;; cap *= 2) {
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.cchTextMax = cap;
    item.pszText = s.GetBuffer(cap);
    int n = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    s.ReleaseBuffer(n < 0 ? 0 : n);
    // A count of cap - 1 may mean truncated text, so it is read again with twice the room. A text
    // of 300 characters gives 255 at cap 256, then 300 at 512 and returns. The limit of 1 << 20
    // ends the loop for huge texts, which come back cut.
    if (n < cap - 1 || cap >= (1 << 20)) return s;
  }
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  item.lParam = static_cast<LPARAM>(dwData);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  // A failed read gives 0, which looks the same as a stored 0.
  if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return static_cast<DWORD_PTR>(item.lParam);
}

// Changes the bits set in nMask and leaves the others alone. Row -1 applies the change to all
// rows.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMW item = {};
  item.state = nState;
  item.stateMask = nMask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  // The message reads the wanted part (an LVIR_ code) from left, then overwrites the whole
  // rectangle with the result.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  // On input top carries the column and left the LVIR_ code; both are replaced by coordinates.
  ref.top = iSubItem;
  ref.left = nArea;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&ref)));
}

// ---- CTreeCtrl ----

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // The tree doesn't take ownership, so the image list must outlive its use by the tree.
  SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
              reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr));
  return pImageList;
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCTW tvis = {};
  tvis.hParent = hParent;
  tvis.hInsertAfter = hInsertAfter;
  // The mask decides which fields the tree reads, so the shorter overloads can pass 0 for the
  // rest.
  tvis.item.mask = nMask;
  tvis.item.pszText = const_cast<LPWSTR>(lpszItem);
  tvis.item.iImage = nImage;
  tvis.item.iSelectedImage = nSelectedImage;
  tvis.item.state = nState;
  tvis.item.stateMask = nStateMask;
  tvis.item.lParam = lParam;
  return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                    hInsertAfter);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  CString s;
  for (int cap = 256;; cap *= 2) {
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.cchTextMax = cap;
    item.pszText = s.GetBuffer(cap);
    if (!GetItem(&item)) {
      s.ReleaseBuffer(0);
      return s;
    }
    // TVM_GETITEM reports success but no length, unlike the list view's message, so the length is
    // measured from the terminator. A filled buffer leads to another, larger try.
    s.ReleaseBuffer();
    if (s.GetLength() < cap - 1 || cap >= (1 << 20)) return s;
  }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCWSTR lpszItem) {
  TVITEMW item = {};
  item.mask = TVIF_TEXT;
  item.hItem = hItem;
  item.pszText = const_cast<LPWSTR>(lpszItem);
  return SetItem(&item);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEMW item = {};
  item.mask = TVIF_PARAM;
  item.hItem = hItem;
  // As in the list view, 0 means either a failed read or a stored 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TVITEMW item = {};
  item.mask = TVIF_PARAM;
  item.hItem = hItem;
  item.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&item);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEMW item = {};
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = hItem;
  // On failure both output parameters keep their former values.
  if (!GetItem(&item)) return FALSE;
  nImage = item.iImage;
  nSelectedImage = item.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  TVITEMW item = {};
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = hItem;
  item.iImage = nImage;
  item.iSelectedImage = nSelectedImage;
  return SetItem(&item);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  TVITEMW item = {};
  item.mask = TVIF_STATE;
  item.hItem = hItem;
  item.state = nState;
  item.stateMask = nStateMask;
  return SetItem(&item);
}

// The message takes the item handle from the start of the rectangle's own memory and then writes
// the result over it. FALSE means the item isn't visible, for example under a collapsed parent,
// and the rectangle then holds no coordinates.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, bTextOnly, reinterpret_cast<LPARAM>(lpRect)));
}

// The point is in client coordinates. The flags are stored even when no item is hit and the result
// is null; they tell which part of an item or which side of the window the point met.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO info = {};
  info.pt = pt;
  HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (pFlags) *pFlags = info.flags;
  return h;
}
