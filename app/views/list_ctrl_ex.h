// The report list of every activity page. On top of the framework's report list it keeps a
// state record per column so that columns can be hidden (width 0) and shown again at their
// old width, offers a header menu that toggles them, sizes columns to their contents, and
// hands the colour and font of each cell, context menus, double clicks and selection
// changes to its parent by private messages. It holds no rows: the parent supplies them.
#pragma once

#include <vector>

#include "listctrl.h"

// Private messages from the list to its parent window. An unhandled one answers 0, which for
// the colour and font questions means "the list's own".
constexpr UINT WM_LISTEX_CONTEXTMENU = WM_USER + 9;  // right click outside the header; (0, 0)
constexpr UINT WM_LISTEX_DBLCLK = WM_USER + 10;      // double click; (0, 0)
constexpr UINT WM_LISTEX_TEXTCOLOR = WM_USER + 11;   // (row, column) -> COLORREF, 0 = default
constexpr UINT WM_LISTEX_BKCOLOR = WM_USER + 12;     // (row, column) -> COLORREF, 0 = default
constexpr UINT WM_LISTEX_FONT = WM_USER + 13;        // (row, column) -> HFONT, 0 = default
constexpr UINT WM_LISTEX_SELCHANGE = WM_USER + 14;   // button up, and every item change; (0, 0)

// Commands of the header menu: the first 101 columns can be toggled from it.
constexpr UINT ID_LISTEX_COLUMN_FIRST = 60000;
constexpr UINT ID_LISTEX_COLUMN_LAST = 60100;

class CMFCListCtrlEx : public CMFCListCtrl {
  DECLARE_DYNAMIC(CMFCListCtrlEx)
 public:
  // One record per column inserted while attached, in column order.
  struct ColumnState {
    bool bVisible;        // false: the column is hidden and its width is 0
    int nSavedWidth;      // the width to restore when the column is shown again
    int nInsertionIndex;  // where the column was inserted
  };

  CMFCListCtrlEx() = default;

  // Shows or hides a column; FALSE (nothing changed) when the column has no record.
  BOOL SetColumnVisible(int nColumn, BOOL bShow);
  // Sizes one column (-1: every column) to its contents, with bUseHeader also to its title.
  BOOL AutoSizeColumn(int nColumn = -1, BOOL bUseHeader = FALSE);

  int GetColumnStateCount() const { return static_cast<int>(m_columns.size()); }
  // nullptr when the column has no record.
  const ColumnState* GetColumnState(int nColumn) const;
  BOOL IsColumnVisible(int nColumn) const;

  // The header menu: one item per column record, checked when visible. The caller owns it.
  HMENU BuildColumnMenu() const;

  COLORREF OnGetCellTextColor(int nRow, int nColumn) override;
  COLORREF OnGetCellBkColor(int nRow, int nColumn) override;
  HFONT OnGetCellFont(int nRow, int nColumn, DWORD dwData = 0) override;

 protected:
  void PreSubclassWindow() override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // Shows the header menu at a screen point; its commands come back to this list.
  virtual void ShowColumnMenu(HMENU hMenu, CPoint ptScreen);

  LRESULT OnInsertColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeleteColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetColumnWidth(WPARAM wParam, LPARAM lParam);
  void OnBeginTrack(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEndDrag(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDividerDblClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnColumnCommand(UINT nID);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()

 private:
  LRESULT AskParent(UINT message, WPARAM wParam, LPARAM lParam) const;
  // An owner-data list would ask every row for its automatic width: fit the rows on the page.
  int MeasureVisibleRows(int nColumn, BOOL bUseHeader);
  void ApplyAttachStyles();
  void SetExplorerTheme();

  bool m_bAttachStylesPending = false;

  std::vector<ColumnState> m_columns;
};
