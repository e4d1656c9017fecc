/*
 * Shows a tree of named, typed values in two columns and lets the user edit them in place. The
 * grid owns the top-level properties and each property owns its sub-items; AdjustLayout flattens
 * the tree into m_rows and gives rows on view their rectangles, which drawing, hit testing and
 * editing rely on. Whatever changes the tree, fonts, size or scroll position must therefore end in
 * AdjustLayout. An edit runs from EditItem through OnEdit to a child edit control and returns
 * through EndEditItem, where OnUpdateValue converts the text and notifies the parent before
 * OnEndEdit destroys the control.
 */
#include "propertygrid.h"

#include <algorithm>

#include "crt_format.h"

IMPLEMENT_DYNAMIC(CMFCPropertyGridProperty, CObject)
IMPLEMENT_DYNAMIC(CMFCPropertyGridCtrl, CWnd)

const UINT AFX_WM_PROPERTY_CHANGED = ::RegisterWindowMessageW(L"AFX_WM_PROPERTY_CHANGED");

// ---- COleVariant ----

COleVariant::COleVariant(long lSrc, VARTYPE vtSrc) {
  ::VariantInit(this);
  vt = VT_I4;
  lVal = lSrc;
  // The number is stored as VT_I4 first and then converted in place, so COleVariant(1, VT_BOOL)
  // ends up holding VARIANT_TRUE, which is -1.
  if (vtSrc != VT_I4) ::VariantChangeType(this, this, 0, vtSrc);
}

COleVariant::COleVariant(LPCWSTR lpszSrc) {
  ::VariantInit(this);
  vt = VT_BSTR;
  bstrVal = ::SysAllocString(lpszSrc ? lpszSrc : L"");
}

COleVariant& COleVariant::operator=(const VARIANT& v) {
  if (&v != this) ::VariantCopy(this, const_cast<VARIANT*>(&v));
  return *this;
}

bool COleVariant::operator==(const VARIANT& v) const {
  // Different types are unequal even when the numbers agree: VT_I2 5 is not VT_I4 5.
  if (vt != v.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return ::VarBstrCmp(bstrVal, v.bstrVal, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
    default:
      return ::VarCmp(const_cast<COleVariant*>(this), const_cast<VARIANT*>(&v), LOCALE_USER_DEFAULT, 0) ==
             static_cast<HRESULT>(VARCMP_EQ);
  }
}

void COleVariant::ChangeType(VARTYPE vartype, LPVARIANT pSrc) {
  ::VariantChangeType(this, pSrc ? pSrc : this, 0, vartype);
}

// ---- the in-place editor ----

namespace {

// The edit control laid over a value cell. It is created with new and deletes itself in
// PostNcDestroy, so DestroyWindow also ends the object; m_pGrid is used to report how the edit
// ended and is not owned.
class CPropertyGridEdit : public CEdit {
 public:
  explicit CPropertyGridEdit(CMFCPropertyGridCtrl* pGrid) : m_pGrid(pGrid) {}
  void PostNcDestroy() override { delete this; }

 protected:
  // In a dialog, Enter and Escape would otherwise go to the default and cancel buttons instead of
  // reaching OnKeyDown.
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT nChar, UINT, UINT) {
    CMFCPropertyGridCtrl* grid = m_pGrid;
    if (nChar == VK_RETURN) {
      grid->EndEditItem(TRUE);  // may destroy this editor: touch nothing after it
      return;
    }
    if (nChar == VK_ESCAPE) {
      grid->EndEditItem(FALSE);
      return;
    }
    Default();
  }
  void OnChar(UINT nChar, UINT, UINT) {
    if (nChar == VK_RETURN || nChar == VK_ESCAPE) return;  // no beep for the keys handled above
    Default();
  }
  void OnKillFocus(CWnd* pNewWnd) {
    // Focus going to the grid itself does not end the edit, because the grid's OnSetFocus hands it
    // straight back to the editor.
    Default();
    // Focus moving to another window of the program (another control, a message box) ends
    // the edit as Enter would, and a refused value keeps the editor open. Switching to another
    // program (no new window here) leaves the edit as it is.
    if (pNewWnd && pNewWnd->m_hWnd != m_pGrid->m_hWnd) m_pGrid->EndEditItem(TRUE);
  }

 private:
  CMFCPropertyGridCtrl* m_pGrid;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPropertyGridEdit, CEdit)
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

constexpr int kTextPad = 3;

}  // namespace

// ---- CMFCPropertyGridProperty ----

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& strGroupName, DWORD_PTR dwData, BOOL bIsValueList)
    : m_strName(strGroupName), m_dwData(dwData), m_bGroup(TRUE), m_bIsValueList(bIsValueList) {}

// The value is kept twice: m_varValue changes with edits, m_varValueOrig is what
// ResetOriginalValue goes back to.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& strName, const COleVariant& varValue,
                                                   LPCWSTR lpszDescr, DWORD_PTR dwData)
    : m_strName(strName),
      m_strDescr(lpszDescr ? lpszDescr : L""),
      m_varValue(varValue),
      m_varValueOrig(varValue),
      m_dwData(dwData) {}

// Sub-items are deleted with their parent, so they must come from new and sit under one parent.
CMFCPropertyGridProperty::~CMFCPropertyGridProperty() {
  for (auto* p : m_lstSubItems) delete p;
}

BOOL CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* pProp) {
  if (!pProp || pProp == this) return FALSE;
  pProp->m_pParent = this;
  // A whole subtree may be built before it joins a grid; SetOwnerList passes the grid down to all
  // its levels when the top item is added. No layout runs here, so a grid already on screen needs
  // AdjustLayout before the new item gets a row.
  pProp->SetOwnerList(m_pWndList);
  m_lstSubItems.push_back(pProp);
  return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetSubItemsCount()) return nullptr;
  return m_lstSubItems[nIndex];
}

void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl* pWndList) {
  m_pWndList = pWndList;
  for (auto* p : m_lstSubItems) p->SetOwnerList(pWndList);
}

void CMFCPropertyGridProperty::SetName(LPCWSTR lpszName, BOOL bRedraw) {
  m_strName = lpszName ? lpszName : L"";
  if (bRedraw) Redraw();
}

void CMFCPropertyGridProperty::SetValue(const COleVariant& varValue) {
  // The parent gets no message for a value set by code; OnPropertyChanged is called when an edit
  // is stored.
  m_varValue = varValue;
  Redraw();
}

void CMFCPropertyGridProperty::ResetOriginalValue() {
  m_varValue = m_varValueOrig;
  Redraw();
}

void CMFCPropertyGridProperty::Expand(BOOL bExpand) {
  m_bExpanded = bExpand;
  if (m_pWndList && m_pWndList->m_hWnd) m_pWndList->AdjustLayout();
}

BOOL CMFCPropertyGridProperty::IsSelected() const { return m_pWndList && m_pWndList->GetCurSel() == this; }

void CMFCPropertyGridProperty::Redraw() {
  // An empty rectangle means the item has no row on view, as under a collapsed parent or scrolled
  // out.
  if (m_pWndList && m_pWndList->m_hWnd && !m_Rect.IsRectEmpty()) m_pWndList->InvalidateRect(&m_Rect, FALSE);
}

// Gives the text for the cell and for the editor. OnUpdateValue compares the editor's text with
// this result to detect a change, so it must return the same text as long as the value is
// unchanged.
CString CMFCPropertyGridProperty::FormatProperty() {
  if (m_varValue.vt == VT_BSTR) return CString(m_varValue.bstrVal ? m_varValue.bstrVal : L"");
  if (m_varValue.vt == VT_EMPTY) return CString();
  if (m_varValue.vt == VT_I4) return CString(CrtFormatStringW(L"%d", static_cast<int>(m_varValue.lVal)).c_str());
  COleVariant text;
  if (FAILED(::VariantChangeType(&text, const_cast<COleVariant*>(&m_varValue), 0, VT_BSTR))) return CString();
  return CString(text.bstrVal ? text.bstrVal : L"");
}

void CMFCPropertyGridProperty::OnDrawName(CDC* pDC, CRect rect) {
  rect.left += kTextPad;
  ::DrawTextW(*pDC, m_strName, m_strName.GetLength(), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CMFCPropertyGridProperty::OnDrawValue(CDC* pDC, CRect rect) {
  CString text = FormatProperty();
  HGDIOBJ old = nullptr;
  if (IsModified() && m_pWndList && m_pWndList->IsMarkModifiedProperties())
    old = ::SelectObject(*pDC, m_pWndList->GetBoldFont());
  rect.left += kTextPad;
  ::DrawTextW(*pDC, text, text.GetLength(), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old) ::SelectObject(*pDC, old);
}

void CMFCPropertyGridProperty::OnDrawButton(CDC* pDC, CRect rectButton) {
  ::DrawFrameControl(*pDC, &rectButton, DFC_BUTTON, DFCS_BUTTONPUSH);
  ::DrawTextW(*pDC, L"...", 3, &rectButton, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CMFCPropertyGridProperty::OnDrawExpandBox(CDC* pDC, CRect rect, BOOL bExpanded) {
  // In a 17 pixel square, 17 / 2 = 8 or-ed with 1 gives 9, so the box starts 4 pixels in and its
  // centre line leaves 4 pixels on both sides.
  int size = std::min(rect.Width(), rect.Height()) / 2 | 1;  // odd: the sign sits in the middle
  CRect box(rect.left + (rect.Width() - size) / 2, rect.top + (rect.Height() - size) / 2, 0, 0);
  box.right = box.left + size;
  box.bottom = box.top + size;
  ::FrameRect(*pDC, &box, ::GetSysColorBrush(COLOR_BTNSHADOW));
  int cy = box.top + size / 2, cx = box.left + size / 2;
  HGDIOBJ oldPen = ::SelectObject(*pDC, ::GetStockObject(BLACK_PEN));
  ::MoveToEx(*pDC, box.left + 2, cy, nullptr);
  ::LineTo(*pDC, box.right - 2, cy);
  if (!bExpanded) {
    ::MoveToEx(*pDC, cx, box.top + 2, nullptr);
    ::LineTo(*pDC, cx, box.bottom - 2);
  }
  ::SelectObject(*pDC, oldPen);
}

void CMFCPropertyGridProperty::OnDrawDescription(CDC* pDC, CRect rect) {
  rect.DeflateRect(kTextPad, kTextPad);
  HGDIOBJ old = ::SelectObject(*pDC, m_pWndList->GetBoldFont());
  CRect rcName = rect;
  // DrawTextW returns the height of the name, which places the description below it: with 13
  // pixels the text starts 13 + 3 = 16 lower.
  int h = ::DrawTextW(*pDC, m_strName, m_strName.GetLength(), &rcName, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(*pDC, old);
  rect.top += h + kTextPad;
  ::DrawTextW(*pDC, m_strDescr, m_strDescr.GetLength(), &rect, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Makes the editor for OnEdit, or returns null to refuse the edit. bDefaultFormat set to TRUE asks
// OnEdit to fill the control with FormatProperty's text; left FALSE, the control keeps the text it
// was created with.
CWnd* CMFCPropertyGridProperty::CreateInPlaceEdit(CRect rectEdit, BOOL& bDefaultFormat) {
  auto* edit = new CPropertyGridEdit(m_pWndList);
  if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rectEdit, m_pWndList, 0xFFF0)) {
    delete edit;
    return nullptr;
  }
  bDefaultFormat = TRUE;
  return edit;
}

BOOL CMFCPropertyGridProperty::OnEdit(LPPOINT) {
  if (m_bGroup || !m_bEnabled || !m_bAllowEdit || !m_pWndList) return FALSE;
  CRect rc = m_Rect;
  // The editor covers the value cell right of the separator. With a row of 0 to 200 by 34 to 51, a
  // left column of 100 and a 17 pixel button it becomes 101 to 183, and 104 to 180 by 35 to 50
  // after the deflation. AdjustLayout repeats this sum and must stay in step.
  rc.left = m_pWndList->m_nLeftColumnWidth + 1;
  if (HasButton()) rc.right = m_rectButton.left;
  rc.DeflateRect(kTextPad, 1);
  BOOL bDefaultFormat = FALSE;
  m_pWndInPlace = CreateInPlaceEdit(rc, bDefaultFormat);
  if (!m_pWndInPlace) return FALSE;
  m_pWndInPlace->SetFont(CFont::FromHandle(m_pWndList->m_hFont ? m_pWndList->m_hFont
                                                               : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  if (bDefaultFormat) m_pWndInPlace->SetWindowText(FormatProperty());
  m_pWndInPlace->SendMessage(EM_SETSEL, 0, -1);
  // From here EndEditItem, AdjustLayout and Draw treat the item as being edited; the flag is set
  // before SetFocus, whose messages can already lead into them.
  m_bInPlaceEdit = TRUE;
  m_pWndInPlace->SetFocus();
  return TRUE;
}

// Takes the editor's text into the value; FALSE means refused and keeps the editor open. Text
// equal to the formatted value counts as unchanged, so no message goes to the parent.
BOOL CMFCPropertyGridProperty::OnUpdateValue() {
  if (!m_pWndInPlace) return TRUE;
  CString text;
  m_pWndInPlace->GetWindowText(text);
  if (text == FormatProperty()) return TRUE;
  COleVariant parsed(static_cast<LPCWSTR>(text));
  // A string or empty value accepts any text and becomes VT_BSTR; for a VT_I4 value "12" turns
  // into the number 12, while "abc" fails to convert and is refused.
  if (m_varValue.vt != VT_BSTR && m_varValue.vt != VT_EMPTY) {
    // Same type as before; a text that is no such value is refused.
    if (FAILED(::VariantChangeType(&parsed, &parsed, 0, m_varValue.vt))) return FALSE;
  }
  m_varValue = parsed;
  if (m_pWndList) m_pWndList->OnPropertyChanged(this);
  return TRUE;
}

BOOL CMFCPropertyGridProperty::OnEndEdit() {
  // State is cleared before DestroyWindow, because losing the focus can make the editor call
  // EndEditItem again, which must find no edit to end. The editor deletes itself, so the pointer
  // is not used after the call.
  m_bInPlaceEdit = FALSE;
  CWnd* edit = m_pWndInPlace;
  m_pWndInPlace = nullptr;
  if (edit) edit->DestroyWindow();
  Redraw();
  return TRUE;
}

void CMFCPropertyGridProperty::OnClickName(CPoint) {}
BOOL CMFCPropertyGridProperty::OnClickValue(UINT, CPoint) { return FALSE; }
void CMFCPropertyGridProperty::OnClickButton(CPoint) {}
BOOL CMFCPropertyGridProperty::OnDblClk(CPoint) { return FALSE; }

BOOL CMFCPropertyGridProperty::PushChar(UINT nChar) {
  if (nChar < L' ' || !m_pWndList) return FALSE;
  if (!m_bInPlaceEdit && !m_pWndList->EditItem(this)) return FALSE;
  if (m_pWndInPlace) {
    // The first typed character replaces the whole value: the editor is emptied and the character
    // sent on to it as if typed there.
    m_pWndInPlace->SetWindowText(L"");
    m_pWndInPlace->SendMessage(WM_CHAR, nChar, 1);
  }
  return TRUE;
}

void CMFCPropertyGridProperty::OnSetSelection(CMFCPropertyGridProperty*) {}
void CMFCPropertyGridProperty::OnKillSelection(CMFCPropertyGridProperty*) {}

// ---- CMFCPropertyGridCtrl ----

BEGIN_MESSAGE_MAP(CMFCPropertyGridCtrl, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_GETDLGCODE()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_SETFOCUS()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PRINTCLIENT, &CMFCPropertyGridCtrl::OnPrintClient)
  ON_MESSAGE(WM_SETFONT, &CMFCPropertyGridCtrl::OnSetFont)
  ON_MESSAGE(WM_GETFONT, &CMFCPropertyGridCtrl::OnGetFont)
END_MESSAGE_MAP()

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl() = default;

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
  for (auto* p : m_lstProps) delete p;
  if (m_hBoldFont) ::DeleteObject(m_hBoldFont);
}

BOOL CMFCPropertyGridCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
  if (!CWnd::CreateEx(0, cls, nullptr, dwStyle | WS_CHILD | WS_VSCROLL, rect, pParentWnd, nID)) return FALSE;
  UpdateFonts();
  AdjustLayout();
  return TRUE;
}

void CMFCPropertyGridCtrl::OnDestroy() {
  // The edit is dropped without storing its text or moving the focus, while the editor's window
  // still exists; child windows are destroyed after their parent gets WM_DESTROY.
  if (m_pSel && m_pSel->m_bInPlaceEdit) m_pSel->OnEndEdit();
  Default();
}

// Takes ownership and returns the item's index, or -1 for null. Many items can be added with
// bAdjustLayout FALSE, but they get no rows until AdjustLayout runs.
int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* pProp, BOOL bRedraw, BOOL bAdjustLayout) {
  if (!pProp) return -1;
  pProp->SetOwnerList(this);
  m_lstProps.push_back(pProp);
  if (bAdjustLayout && m_hWnd) AdjustLayout();
  if (bRedraw && m_hWnd) Invalidate(FALSE);
  return static_cast<int>(m_lstProps.size()) - 1;
}

void CMFCPropertyGridCtrl::RemoveAll() {
  // Order matters: the editor is closed through m_pSel, then m_pSel and m_rows let go of the
  // items, and the deletes follow.
  EndEditItem(FALSE);
  m_pSel = nullptr;
  m_rows.clear();
  for (auto* p : m_lstProps) delete p;
  m_lstProps.clear();
  m_nFirstVisible = 0;
  if (m_hWnd) AdjustLayout();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetPropertyCount()) return nullptr;
  return m_lstProps[nIndex];
}

namespace {
CMFCPropertyGridProperty* FindByData(CMFCPropertyGridProperty* p, DWORD_PTR dwData, BOOL bSub) {
  if (p->GetData() == dwData) return p;
  if (!bSub) return nullptr;
  for (int i = 0; i < p->GetSubItemsCount(); ++i)
    if (auto* f = FindByData(p->GetSubItem(i), dwData, bSub)) return f;
  return nullptr;
}
}  // namespace

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByData(DWORD_PTR dwData, BOOL bSearchSubItems) const {
  for (auto* p : m_lstProps)
    if (auto* f = FindByData(p, dwData, bSearchSubItems)) return f;
  return nullptr;
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(BOOL bEnable, LPCWSTR lpszLeftColumn, LPCWSTR lpszRightColumn) {
  m_bHeader = bEnable;
  m_strLeftColumn = lpszLeftColumn ? lpszLeftColumn : L"";
  m_strRightColumn = lpszRightColumn ? lpszRightColumn : L"";
  AdjustLayout();
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(BOOL bEnable) {
  m_bDescription = bEnable;
  AdjustLayout();
}

void CMFCPropertyGridCtrl::SetVSDotNetLook(BOOL bSet) {
  m_bVSDotNetLook = bSet;
  if (m_hWnd) Invalidate(FALSE);
}

void CMFCPropertyGridCtrl::MarkModifiedProperties(BOOL bMark, BOOL bRedraw) {
  m_bMarkModifiedProperties = bMark;
  if (bRedraw && m_hWnd) Invalidate(FALSE);
}

void CMFCPropertyGridCtrl::SetAlphabeticMode(BOOL bSet) {
  EndEditItem(FALSE);
  m_bAlphabeticMode = bSet;
  m_nFirstVisible = 0;
  AdjustLayout();
}

LRESULT CMFCPropertyGridCtrl::OnSetFont(WPARAM wParam, LPARAM lParam) {
  // The font stays the caller's: the handle is stored without a copy and must outlive its use
  // here, while the bold version made from it belongs to the grid.
  m_hFont = reinterpret_cast<HFONT>(wParam);
  UpdateFonts();
  AdjustLayout();
  if (LOWORD(lParam)) Invalidate(FALSE);
  return 0;
}

LRESULT CMFCPropertyGridCtrl::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hFont); }

void CMFCPropertyGridCtrl::UpdateFonts() {
  HFONT font = m_hFont ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf = {};
  ::GetObjectW(font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  if (m_hBoldFont) ::DeleteObject(m_hBoldFont);
  m_hBoldFont = ::CreateFontIndirectW(&lf);
  if (!m_hWnd) return;
  HDC hdc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(hdc, font);
  TEXTMETRICW tm = {};
  ::GetTextMetricsW(hdc, &tm);
  ::SelectObject(hdc, old);
  ::ReleaseDC(m_hWnd, hdc);
  // Text height 13 gives rows of 17 pixels and a description area of 3 * 13 + 12 = 51.
  m_nRowHeight = tm.tmHeight + 4;
  m_nDescrHeight = 3 * tm.tmHeight + 12;
}

void CMFCPropertyGridCtrl::BuildRows(std::vector<Row>& rows) const {
  rows.clear();
  if (m_bAlphabeticMode) {
    // Every item that is no group, sorted by name, without the groups over them.
    std::vector<CMFCPropertyGridProperty*> stack(m_lstProps.rbegin(), m_lstProps.rend());
    // Groups are replaced by their sub-items, pushed last to first so that they are taken in tree
    // order: a group with b and a, followed by c, yields b, a, c before sorting. Sub-items of an
    // item that is no group are left out.
    while (!stack.empty()) {
      auto* p = stack.back();
      stack.pop_back();
      if (p->IsGroup()) {
        for (int i = p->GetSubItemsCount() - 1; i >= 0; --i) stack.push_back(p->GetSubItem(i));
      } else {
        rows.push_back({p, 0});
      }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return lstrcmpiW(a.prop->GetName(), b.prop->GetName()) < 0; });
    return;
  }
  struct Walk {
    static void Add(std::vector<Row>& out, CMFCPropertyGridProperty* p, int depth) {
      out.push_back({p, depth});
      if (!p->IsExpanded()) return;
      for (int i = 0; i < p->GetSubItemsCount(); ++i) Add(out, p->GetSubItem(i), depth + 1);
    }
  };
  for (auto* p : m_lstProps) Walk::Add(rows, p, 0);
}

CRect CMFCPropertyGridCtrl::RowsArea() const {
  CRect rc;
  GetClientRect(&rc);
  if (m_bHeader) rc.top += m_nRowHeight;
  if (m_bDescription) rc.bottom -= m_nDescrHeight;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

CRect CMFCPropertyGridCtrl::ExpandBoxRect(const CMFCPropertyGridProperty* p, int depth) const {
  CRect rc = p->m_Rect;
  // Each level is indented by one row height: with 17 pixels, depth 2 has its box from 34 to 51.
  rc.left = depth * m_nRowHeight;
  rc.right = rc.left + m_nRowHeight;
  return rc;
}

void CMFCPropertyGridCtrl::AdjustLayout() {
  if (!m_hWnd) return;
  // Rows of collapsed or removed items keep no rectangle.
  struct Clear {
    static void Run(CMFCPropertyGridProperty* p) {
      p->m_Rect.SetRectEmpty();
      for (int i = 0; i < p->GetSubItemsCount(); ++i) Run(p->GetSubItem(i));
    }
  };
  for (auto* p : m_lstProps) Clear::Run(p);
  BuildRows(m_rows);
  CRect area = RowsArea();
  int perPage = m_nRowHeight > 0 ? area.Height() / m_nRowHeight : 0;
  int maxFirst = std::max(0, static_cast<int>(m_rows.size()) - perPage);
  // Scrolling code may set m_nFirstVisible out of range and leaves it to this line to correct it.
  // With 12 rows and an area of 100 pixels, 17 each, 5 rows fit and the first row can be 7 at
  // most.
  m_nFirstVisible = std::min(std::max(m_nFirstVisible, 0), maxFirst);
  for (size_t i = m_nFirstVisible; i < m_rows.size(); ++i) {
    int top = area.top + static_cast<int>(i - m_nFirstVisible) * m_nRowHeight;
    if (top >= area.bottom) break;
    auto* p = m_rows[i].prop;
    p->m_Rect = CRect(area.left, top, area.right, top + m_nRowHeight);
    p->m_rectButton = CRect(area.right - m_nRowHeight, top, area.right, top + m_nRowHeight);
  }
  // Showing or hiding the bar can change the client width, and OnSize then runs this method again
  // and rebuilds m_rows; hence the call comes after the loop.
  UpdateScrollBar(static_cast<int>(m_rows.size()));
  if (m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
    // An edited row that was scrolled off or collapsed away has no place for its editor, so the
    // text is discarded.
    if (m_pSel->m_Rect.IsRectEmpty()) {
      EndEditItem(FALSE);
    } else {
      CRect rc = m_pSel->m_Rect;
      rc.left = m_nLeftColumnWidth + 1;
      if (m_pSel->HasButton()) rc.right = m_pSel->m_rectButton.left;
      rc.DeflateRect(kTextPad, 1);
      m_pSel->m_pWndInPlace->MoveWindow(&rc);
    }
  }
  Invalidate(FALSE);
}

void CMFCPropertyGridCtrl::UpdateScrollBar(int nRows) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // Windows stops the thumb at nMax - nPage + 1: 12 rows with 5 on a page give 11 - 5 + 1 = 7, the
  // same limit as in AdjustLayout.
  si.nMax = nRows > 0 ? nRows - 1 : 0;
  CRect area = RowsArea();
  si.nPage = m_nRowHeight > 0 ? static_cast<UINT>(area.Height() / m_nRowHeight) : 0;
  si.nPos = m_nFirstVisible;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CMFCPropertyGridCtrl::OnVScroll(UINT nSBCode, UINT, CScrollBar*) {
  CRect area = RowsArea();
  int page = std::max(1, area.Height() / std::max(1, m_nRowHeight));
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  // The position carried in WM_VSCROLL has just 16 bits; the track position read here has all 32.
  si.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(m_hWnd, SB_VERT, &si);
  switch (nSBCode) {
    case SB_LINEUP: --m_nFirstVisible; break;
    case SB_LINEDOWN: ++m_nFirstVisible; break;
    case SB_PAGEUP: m_nFirstVisible -= page; break;
    case SB_PAGEDOWN: m_nFirstVisible += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: m_nFirstVisible = si.nTrackPos; break;
    case SB_TOP: m_nFirstVisible = 0; break;
    case SB_BOTTOM: m_nFirstVisible = static_cast<int>(m_rows.size()); break;
    default: return;
  }
  AdjustLayout();
}

BOOL CMFCPropertyGridCtrl::OnMouseWheel(UINT, short zDelta, CPoint) {
  m_nFirstVisible -= zDelta / WHEEL_DELTA * 3;
  AdjustLayout();
  return TRUE;
}

void CMFCPropertyGridCtrl::OnSize(UINT, int, int) {
  Default();
  AdjustLayout();
}

void CMFCPropertyGridCtrl::OnSetFocus(CWnd*) {
  Default();
  // The editor keeps the focus as long as it is open, even after a click into the grid.
  if (m_pSel && m_pSel->m_pWndInPlace) m_pSel->m_pWndInPlace->SetFocus();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::HitTest(CPoint pt) const {
  for (const Row& r : m_rows)
    if (r.prop->m_Rect.PtInRect(pt)) return r.prop;
  return nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* pProp, BOOL bRedraw) {
  if (pProp == m_pSel) return;
  if (m_pSel && m_pSel->m_bInPlaceEdit && !EndEditItem(TRUE)) return;  // a refused value keeps its row
  CMFCPropertyGridProperty* old = m_pSel;
  // The old item hears of the change while it is still selected, the new one once it is.
  if (old) old->OnKillSelection(pProp);
  m_pSel = pProp;
  if (pProp) pProp->OnSetSelection(old);
  if (bRedraw && m_hWnd) Invalidate(FALSE);
}

BOOL CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* pProp, LPPOINT lptClick) {
  // An item without a row on view cannot be edited, because OnEdit takes the editor's place from
  // its rectangle.
  if (!pProp || pProp->IsGroup() || !pProp->IsEnabled() || pProp->m_Rect.IsRectEmpty()) return FALSE;
  if (m_pSel != pProp) SetCurSel(pProp);
  if (m_pSel != pProp) return FALSE;
  if (pProp->m_bInPlaceEdit) return TRUE;
  return pProp->OnEdit(lptClick);
}

// Returns TRUE when no edit is left open, and FALSE when the text was refused or an end is already
// in progress.
BOOL CMFCPropertyGridCtrl::EndEditItem(BOOL bUpdateData) {
  if (!m_pSel || !m_pSel->m_bInPlaceEdit) return TRUE;
  // The parent's handler, called from OnUpdateValue, may show a message box; the editor then loses
  // the focus and calls in here a second time.
  if (m_bEnding) return FALSE;
  m_bEnding = TRUE;
  CMFCPropertyGridProperty* p = m_pSel;
  if (bUpdateData && !p->OnUpdateValue()) {
    m_bEnding = FALSE;
    if (p->m_pWndInPlace && ::IsWindow(p->m_pWndInPlace->m_hWnd)) p->m_pWndInPlace->SetFocus();
    return FALSE;
  }
  // Asked before the editor is destroyed; the grid takes the focus back just when the editor had
  // it, so focus that moved to another control stays there.
  BOOL hadFocus = p->m_pWndInPlace && ::GetFocus() == p->m_pWndInPlace->m_hWnd;
  p->OnEndEdit();
  m_bEnding = FALSE;
  if (hadFocus) SetFocus();
  Invalidate(FALSE);
  return TRUE;
}

void CMFCPropertyGridCtrl::ExpandAll(BOOL bExpand) {
  struct Walk {
    static void Run(CMFCPropertyGridProperty* p, BOOL b) {
      if (p->GetSubItemsCount()) p->m_bExpanded = b;
      for (int i = 0; i < p->GetSubItemsCount(); ++i) Run(p->GetSubItem(i), b);
    }
  };
  for (auto* p : m_lstProps) Walk::Run(p, bExpand);
  AdjustLayout();
}

void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty* pProp) const {
  pProp->Redraw();
  // SendMessageW returns after the parent has handled the change, so after an edit this runs
  // inside OnUpdateValue with the editor still open; the parent gets the control's id and the
  // property.
  HWND owner = ::GetParent(m_hWnd);
  if (owner) ::SendMessageW(owner, AFX_WM_PROPERTY_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(pProp));
}

void CMFCPropertyGridCtrl::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  auto* p = HitTest(point);
  if (!p) return;
  int depth = 0;
  for (const Row& r : m_rows)
    if (r.prop == p) depth = r.depth;
  if (p->GetSubItemsCount() && !m_bAlphabeticMode && ExpandBoxRect(p, depth).PtInRect(point)) {
    // Selecting the item first stores an open edit among its sub-items, which collapsing would
    // discard.
    SetCurSel(p);
    p->Expand(!p->IsExpanded());
    return;
  }
  SetCurSel(p);
  // The selection stays elsewhere when the open editor refused its text, and the click then has no
  // further effect.
  if (m_pSel != p || p->IsGroup()) return;
  if (point.x < m_nLeftColumnWidth) {
    p->OnClickName(point);
    return;
  }
  if (p->HasButton() && p->m_rectButton.PtInRect(point)) {
    p->OnClickButton(point);
    return;
  }
  if (p->OnClickValue(WM_LBUTTONDOWN, point)) return;
  EditItem(p, &point);
}

// The second press of a quick pair arrives here and not in OnLButtonDown, so two fast clicks on a
// group's expand box toggle it twice.
void CMFCPropertyGridCtrl::OnLButtonDblClk(UINT, CPoint point) {
  auto* p = HitTest(point);
  if (!p) return;
  if (p->GetSubItemsCount() && (p->IsGroup() || point.x < m_nLeftColumnWidth)) {
    if (!p->OnDblClk(point)) p->Expand(!p->IsExpanded());
    return;
  }
  if (p->OnDblClk(point)) return;
  EditItem(p, &point);
}

void CMFCPropertyGridCtrl::MoveSelection(int delta) {
  if (m_rows.empty()) return;
  // A selection hidden under a collapsed item matches no row, so the move starts over at row 0.
  int n = 0;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].prop == m_pSel) n = static_cast<int>(i) + delta;
  if (!m_pSel) n = 0;
  n = std::min(std::max(n, 0), static_cast<int>(m_rows.size()) - 1);
  SetCurSel(m_rows[n].prop);
  CRect area = RowsArea();
  int perPage = std::max(1, area.Height() / std::max(1, m_nRowHeight));
  if (n < m_nFirstVisible) m_nFirstVisible = n;
  // With 5 rows to a page, moving down to row 9 makes row 5 the first and row 9 the last full one.
  if (n >= m_nFirstVisible + perPage) m_nFirstVisible = n - perPage + 1;
  AdjustLayout();
}

void CMFCPropertyGridCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
  switch (nChar) {
    case VK_UP: MoveSelection(-1); return;
    case VK_DOWN: MoveSelection(1); return;
    case VK_PRIOR: MoveSelection(-std::max(1, RowsArea().Height() / std::max(1, m_nRowHeight))); return;
    case VK_NEXT: MoveSelection(std::max(1, RowsArea().Height() / std::max(1, m_nRowHeight))); return;
    case VK_LEFT:
    case VK_SUBTRACT:
      if (m_pSel && m_pSel->GetSubItemsCount() && m_pSel->IsExpanded()) m_pSel->Expand(FALSE);
      return;
    case VK_RIGHT:
    case VK_ADD:
      if (m_pSel && m_pSel->GetSubItemsCount() && !m_pSel->IsExpanded()) m_pSel->Expand(TRUE);
      return;
    case VK_F2:
    case VK_RETURN:
      if (m_pSel && m_pSel->IsGroup()) m_pSel->Expand(!m_pSel->IsExpanded());
      else if (m_pSel) EditItem(m_pSel);
      return;
    default:
      Default();
  }
}

void CMFCPropertyGridCtrl::OnChar(UINT nChar, UINT, UINT) {
  if (m_pSel && !m_pSel->IsGroup() && m_pSel->IsEnabled()) m_pSel->PushChar(nChar);
}

void CMFCPropertyGridCtrl::Draw(HDC hdc) {
  CRect client;
  GetClientRect(&client);
  CDC* pDC = CDC::FromHandle(hdc);
  HFONT font = m_hFont ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = ::SelectObject(hdc, font);
  ::SetBkMode(hdc, TRANSPARENT);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  const COLORREF line = ::GetSysColor(m_bVSDotNetLook ? COLOR_BTNFACE : COLOR_BTNSHADOW);
  HBRUSH brWindow = ::CreateSolidBrush(window);
  HBRUSH brFace = ::CreateSolidBrush(face);
  HBRUSH brLine = ::CreateSolidBrush(line);
  ::FillRect(hdc, &client, brWindow);

  if (m_bHeader) {
    CRect h(client.left, client.top, client.right, client.top + m_nRowHeight);
    CRect left = h, right = h;
    left.right = m_nLeftColumnWidth;
    right.left = m_nLeftColumnWidth;
    ::DrawFrameControl(hdc, &left, DFC_BUTTON, DFCS_BUTTONPUSH);
    ::DrawFrameControl(hdc, &right, DFC_BUTTON, DFCS_BUTTONPUSH);
    ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
    left.left += kTextPad;
    right.left += kTextPad;
    ::DrawTextW(hdc, m_strLeftColumn, m_strLeftColumn.GetLength(), &left, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::DrawTextW(hdc, m_strRightColumn, m_strRightColumn.GetLength(), &right, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }

  CRect area = RowsArea();
  // Saves the clip region along with the font and colours, so that a row cut off at the bottom
  // cannot paint into the description area, which is drawn after RestoreDC.
  int saved = ::SaveDC(hdc);
  ::IntersectClipRect(hdc, area.left, area.top, area.right, area.bottom);
  for (const Row& r : m_rows) {
    auto* p = r.prop;
    if (p->m_Rect.IsRectEmpty()) continue;
    CRect row = p->m_Rect;
    bool selected = p == m_pSel;
    // One more step than the depth leaves room for the item's own expand box: at 17 pixels, depth
    // 1 has its box at 17 to 34 and its name from 34.
    int indent = (r.depth + 1) * m_nRowHeight;
    // The margin on the left holds the expand boxes.
    CRect margin(row.left, row.top, indent, row.bottom);
    ::FillRect(hdc, &margin, brFace);
    if (p->IsGroup()) {
      CRect g(indent, row.top, row.right, row.bottom);
      ::FillRect(hdc, &g, brFace);
      if (selected) {
        CRect sel = g;
        sel.right = sel.left + std::min(g.Width(), m_nLeftColumnWidth);
        ::FillRect(hdc, &sel, ::GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      ::SelectObject(hdc, m_hBoldFont);
      ::SetTextColor(hdc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
      p->OnDrawName(pDC, g);
      ::SelectObject(hdc, font);
    } else {
      CRect name(indent, row.top, m_nLeftColumnWidth, row.bottom);
      CRect value(m_nLeftColumnWidth + 1, row.top, row.right, row.bottom);
      if (selected) ::FillRect(hdc, &name, ::GetSysColorBrush(COLOR_HIGHLIGHT));
      ::SetTextColor(hdc, ::GetSysColor(!p->IsEnabled() ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      p->OnDrawName(pDC, name);
      ::SetTextColor(hdc, ::GetSysColor(p->IsEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      if (p->HasButton()) {
        value.right = p->m_rectButton.left;
        p->OnDrawButton(pDC, p->m_rectButton);
      }
      // The value is skipped while the editor lies over the cell, since the text being typed may
      // differ from the stored value.
      if (!p->m_bInPlaceEdit) p->OnDrawValue(pDC, value);
      CRect sep(m_nLeftColumnWidth, row.top, m_nLeftColumnWidth + 1, row.bottom);
      ::FillRect(hdc, &sep, brLine);
    }
    CRect under(indent, row.bottom - 1, row.right, row.bottom);
    ::FillRect(hdc, &under, brLine);
    if (p->GetSubItemsCount() && !m_bAlphabeticMode) p->OnDrawExpandBox(pDC, ExpandBoxRect(p, r.depth), p->IsExpanded());
  }
  ::RestoreDC(hdc, saved);

  if (m_bDescription) {
    CRect d(client.left, client.bottom - m_nDescrHeight, client.right, client.bottom);
    ::FillRect(hdc, &d, brFace);
    d.DeflateRect(2, 3);
    ::DrawEdge(hdc, &d, BDR_SUNKENOUTER, BF_RECT);
    ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
    if (m_pSel) m_pSel->OnDrawDescription(pDC, d);
  }
  ::SelectObject(hdc, oldFont);
  ::DeleteObject(brWindow);
  ::DeleteObject(brFace);
  ::DeleteObject(brLine);
}

void CMFCPropertyGridCtrl::OnPaint() {
  AfxPaintOffScreen(m_hWnd, [this](HDC hdc) { Draw(hdc); });
}

LRESULT CMFCPropertyGridCtrl::OnPrintClient(WPARAM wParam, LPARAM) {
  // The caller's DC is painted directly, with the same Draw as on screen.
  Draw(reinterpret_cast<HDC>(wParam));
  return 0;
}
