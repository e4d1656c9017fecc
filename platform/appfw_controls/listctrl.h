// The framework's report list: a list view whose cells take their text colour, background and
// font from virtual callbacks while the list draws them, so that a derived list (or, through
// it, the parent) decides each cell without holding any data. Works with owner data (the
// parent answers LVN_GETDISPINFO), so the row count costs nothing until rows are drawn.
//
// Column messages (LVM_INSERTCOLUMN, LVM_DELETECOLUMN, LVM_SETCOLUMNWIDTH) and the header's
// notifications pass through this object's message map, so a derived class intercepts them
// with ON_MESSAGE / ON_NOTIFY entries and calls Default() to let the list act.
#pragma once

#include "controls.h"

class CMFCListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CMFCListCtrl)
 public:
  CMFCListCtrl() = default;

  // The list's own header, attached as a framework window once the list has one.
  CHeaderCtrl* GetHeaderCtrl() const override;

  // Cell callbacks, asked for every cell the list draws. The defaults are the list's colours
  // and its font (nullptr = keep the list's font).
  virtual COLORREF OnGetCellTextColor(int nRow, int nColumn);
  virtual COLORREF OnGetCellBkColor(int nRow, int nColumn);
  virtual HFONT OnGetCellFont(int nRow, int nColumn, DWORD dwData = 0);

 protected:
  void PreSubclassWindow() override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  BOOL OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()

 private:
  void AttachHeader();
  mutable CHeaderCtrl m_wndHeader;
};
