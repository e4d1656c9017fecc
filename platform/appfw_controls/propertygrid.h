// The property grid, drawn by us: rows of name and value, groups that expand and collapse, an
// in-place editor for values, a description area under the rows, and modified values in bold.
// A property's drawing, editing, clicks, characters and value update are virtual, so derived
// properties (a check box, a bounded number) change one step and keep the rest.
#pragma once

#include <vector>

#include "controls.h"

// A VARIANT that cleans up after itself.
class COleVariant : public tagVARIANT {
 public:
  COleVariant() { ::VariantInit(this); }
  COleVariant(const VARIANT& v) {
    ::VariantInit(this);
    ::VariantCopy(this, const_cast<VARIANT*>(&v));
  }
  COleVariant(const COleVariant& v) : COleVariant(static_cast<const VARIANT&>(v)) {}
  COleVariant(long lSrc, VARTYPE vtSrc = VT_I4);
  COleVariant(LPCWSTR lpszSrc);
  ~COleVariant() { ::VariantClear(this); }
  COleVariant& operator=(const VARIANT& v);
  COleVariant& operator=(const COleVariant& v) { return *this = static_cast<const VARIANT&>(v); }
  bool operator==(const VARIANT& v) const;
  bool operator!=(const VARIANT& v) const { return !(*this == v); }
  void Clear() { ::VariantClear(this); }
  void ChangeType(VARTYPE vartype, LPVARIANT pSrc = nullptr);
};

class CMFCPropertyGridCtrl;

class CMFCPropertyGridProperty : public CObject {
  DECLARE_DYNAMIC(CMFCPropertyGridProperty)
  friend class CMFCPropertyGridCtrl;

 public:
  // A group: a caption row over its sub-items.
  explicit CMFCPropertyGridProperty(const CString& strGroupName, DWORD_PTR dwData = 0, BOOL bIsValueList = FALSE);
  // An item with a value.
  CMFCPropertyGridProperty(const CString& strName, const COleVariant& varValue, LPCWSTR lpszDescr = nullptr,
                           DWORD_PTR dwData = 0);
  ~CMFCPropertyGridProperty() override;
  CMFCPropertyGridProperty(const CMFCPropertyGridProperty&) = delete;
  CMFCPropertyGridProperty& operator=(const CMFCPropertyGridProperty&) = delete;

  // Takes ownership of pProp.
  BOOL AddSubItem(CMFCPropertyGridProperty* pProp);
  int GetSubItemsCount() const { return static_cast<int>(m_lstSubItems.size()); }
  CMFCPropertyGridProperty* GetSubItem(int nIndex) const;
  CMFCPropertyGridProperty* GetParent() const { return m_pParent; }
  BOOL IsGroup() const { return m_bGroup; }

  LPCWSTR GetName() const { return m_strName; }
  void SetName(LPCWSTR lpszName, BOOL bRedraw = TRUE);
  LPCWSTR GetDescription() const { return m_strDescr; }
  void SetDescription(const CString& strDescr) { m_strDescr = strDescr; }
  DWORD_PTR GetData() const { return m_dwData; }
  void SetData(DWORD_PTR dwData) { m_dwData = dwData; }

  const COleVariant& GetValue() const { return m_varValue; }
  virtual void SetValue(const COleVariant& varValue);
  const COleVariant& GetOriginalValue() const { return m_varValueOrig; }
  void SetOriginalValue(const COleVariant& varValue) { m_varValueOrig = varValue; }
  void ResetOriginalValue();
  virtual BOOL IsModified() const { return !m_bGroup && m_varValue != m_varValueOrig; }

  BOOL IsExpanded() const { return m_bExpanded; }
  void Expand(BOOL bExpand = TRUE);
  BOOL IsEnabled() const { return m_bEnabled; }
  void Enable(BOOL bEnable = TRUE) { m_bEnabled = bEnable; }
  BOOL IsAllowEdit() const { return m_bAllowEdit; }
  void AllowEdit(BOOL bAllow = TRUE) { m_bAllowEdit = bAllow; }
  BOOL IsSelected() const;
  BOOL IsInPlaceEditing() const { return m_bInPlaceEdit; }
  CRect GetRect() const { return m_Rect; }
  void Redraw();

  // The value as text, for drawing and for the editor.
  virtual CString FormatProperty();

  // Drawing: the name cell, the value cell and (with HasButton) the button at its right end.
  virtual void OnDrawName(CDC* pDC, CRect rect);
  virtual void OnDrawValue(CDC* pDC, CRect rect);
  virtual void OnDrawButton(CDC* pDC, CRect rectButton);
  virtual void OnDrawExpandBox(CDC* pDC, CRect rectExpand, BOOL bExpanded);
  virtual void OnDrawDescription(CDC* pDC, CRect rect);
  virtual BOOL HasButton() const { return FALSE; }

  // Editing: OnEdit opens the in-place editor (FALSE: none opens); OnUpdateValue takes the
  // editor's text as the value (FALSE: refused, the editor stays open); OnEndEdit closes it.
  virtual BOOL OnEdit(LPPOINT lptClick);
  virtual BOOL OnUpdateValue();
  virtual BOOL OnEndEdit();
  virtual CWnd* CreateInPlaceEdit(CRect rectEdit, BOOL& bDefaultFormat);

  // Mouse and keys. TRUE from OnDblClk, OnClickValue and PushChar means handled.
  virtual void OnClickName(CPoint point);
  virtual BOOL OnClickValue(UINT uiMsg, CPoint point);
  virtual void OnClickButton(CPoint point);
  virtual BOOL OnDblClk(CPoint point);
  virtual BOOL PushChar(UINT nChar);
  virtual void OnSetSelection(CMFCPropertyGridProperty* pOldSel);
  virtual void OnKillSelection(CMFCPropertyGridProperty* pNewSel);

 protected:
  CString m_strName;
  CString m_strDescr;
  COleVariant m_varValue;
  COleVariant m_varValueOrig;
  DWORD_PTR m_dwData = 0;
  BOOL m_bGroup = FALSE;
  BOOL m_bIsValueList = FALSE;
  BOOL m_bExpanded = TRUE;
  BOOL m_bEnabled = TRUE;
  BOOL m_bAllowEdit = TRUE;
  BOOL m_bInPlaceEdit = FALSE;
  CRect m_Rect;         // the whole row, client coordinates of the grid (empty when not shown)
  CRect m_rectButton;   // the button, when HasButton
  CWnd* m_pWndInPlace = nullptr;
  CMFCPropertyGridCtrl* m_pWndList = nullptr;
  CMFCPropertyGridProperty* m_pParent = nullptr;
  std::vector<CMFCPropertyGridProperty*> m_lstSubItems;

 private:
  void SetOwnerList(CMFCPropertyGridCtrl* pWndList);
};

// Sent to the grid's owner when a property's value changed through the grid:
// wParam = the grid's control id, lParam = the CMFCPropertyGridProperty*.
extern const UINT AFX_WM_PROPERTY_CHANGED;

class CMFCPropertyGridCtrl : public CWnd {
  DECLARE_DYNAMIC(CMFCPropertyGridCtrl)
  friend class CMFCPropertyGridProperty;

 public:
  CMFCPropertyGridCtrl();
  ~CMFCPropertyGridCtrl() override;

  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Takes ownership of pProp (a group or an item).
  int AddProperty(CMFCPropertyGridProperty* pProp, BOOL bRedraw = TRUE, BOOL bAdjustLayout = TRUE);
  void RemoveAll();
  int GetPropertyCount() const { return static_cast<int>(m_lstProps.size()); }
  CMFCPropertyGridProperty* GetProperty(int nIndex) const;
  CMFCPropertyGridProperty* FindItemByData(DWORD_PTR dwData, BOOL bSearchSubItems = TRUE) const;

  void EnableHeaderCtrl(BOOL bEnable = TRUE, LPCWSTR lpszLeftColumn = L"Property", LPCWSTR lpszRightColumn = L"Value");
  void EnableDescriptionArea(BOOL bEnable = TRUE);
  void SetVSDotNetLook(BOOL bSet = TRUE);
  void MarkModifiedProperties(BOOL bMark = TRUE, BOOL bRedraw = TRUE);
  void SetAlphabeticMode(BOOL bSet = TRUE);
  BOOL IsAlphabeticMode() const { return m_bAlphabeticMode; }
  BOOL IsMarkModifiedProperties() const { return m_bMarkModifiedProperties; }
  int GetLeftColumnWidth() const { return m_nLeftColumnWidth; }
  void SetLeftColumnWidth(int cx) { m_nLeftColumnWidth = cx; AdjustLayout(); }
  int GetRowHeight() const { return m_nRowHeight; }
  HFONT GetBoldFont() const { return m_hBoldFont; }

  void SetCurSel(CMFCPropertyGridProperty* pProp, BOOL bRedraw = TRUE);
  CMFCPropertyGridProperty* GetCurSel() const { return m_pSel; }
  BOOL EditItem(CMFCPropertyGridProperty* pProp, LPPOINT lptClick = nullptr);
  // Closes the editor; with bUpdateData the value is taken first and a refusal keeps it open.
  BOOL EndEditItem(BOOL bUpdateData = TRUE);
  CMFCPropertyGridProperty* HitTest(CPoint pt) const;
  void ExpandAll(BOOL bExpand = TRUE);
  void AdjustLayout();

  virtual void OnPropertyChanged(CMFCPropertyGridProperty* pProp) const;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  UINT OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void OnSetFocus(CWnd* pOldWnd);
  void OnDestroy();
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  struct Row {
    CMFCPropertyGridProperty* prop;
    int depth;
  };
  void BuildRows(std::vector<Row>& rows) const;
  void Draw(HDC hdc);
  void UpdateFonts();
  void UpdateScrollBar(int nRows);
  CRect RowsArea() const;
  CRect ExpandBoxRect(const CMFCPropertyGridProperty* pProp, int depth) const;
  void MoveSelection(int delta);

  std::vector<CMFCPropertyGridProperty*> m_lstProps;
  std::vector<Row> m_rows;  // what the last layout shows, scrolled rows included
  CMFCPropertyGridProperty* m_pSel = nullptr;
  BOOL m_bHeader = TRUE;
  CString m_strLeftColumn = L"Property";
  CString m_strRightColumn = L"Value";
  BOOL m_bDescription = TRUE;
  BOOL m_bVSDotNetLook = FALSE;
  BOOL m_bMarkModifiedProperties = FALSE;
  BOOL m_bAlphabeticMode = FALSE;
  BOOL m_bEnding = FALSE;  // EndEditItem running: a focus change it causes must not end again
  int m_nLeftColumnWidth = 150;
  int m_nRowHeight = 18;
  int m_nDescrHeight = 48;
  int m_nFirstVisible = 0;
  HFONT m_hFont = nullptr;
  HFONT m_hBoldFont = nullptr;
};
