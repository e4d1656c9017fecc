// A list box with a check box on each line. The control is owner-drawn with strings
// (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS); the check states live beside the lines, so each
// line's item data stays the caller's. A click on the box or the space key toggles the check
// of the line and tells the parent with WM_COMMAND CLBN_CHKCHANGE; double clicks on the text
// reach the parent as LBN_DBLCLK (with LBS_NOTIFY).
#pragma once

#include <vector>

#include "controls.h"

#define CLBN_CHKCHANGE 40

class CCheckListBox : public CListBox {
  DECLARE_DYNAMIC(CCheckListBox)
 public:
  CCheckListBox() = default;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;

  // BS_CHECKBOX / BS_AUTOCHECKBOX (two states) or BS_3STATE / BS_AUTO3STATE (three).
  void SetCheckStyle(UINT nStyle) { m_nStyle = nStyle; }
  UINT GetCheckStyle() const { return m_nStyle; }
  void SetCheck(int nIndex, int nCheck);
  int GetCheck(int nIndex) const;
  void Enable(int nIndex, BOOL bEnabled = TRUE);
  BOOL IsEnabled(int nIndex) const;

  // The box of a line, in client coordinates, within the line's rectangle.
  virtual CRect OnGetCheckPosition(CRect rectItem, CRect rectCheckBox);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

  DECLARE_MESSAGE_MAP()

 private:
  struct LineState {
    int nCheck = 0;
    bool bEnabled = true;
  };
  int CheckBoxSize() const;
  CRect CheckRect(int nIndex) const;
  // Index of the line whose box holds the point, or -1.
  int HitCheckBox(CPoint point) const;
  void Toggle(int nIndex);

  UINT m_nStyle = BS_AUTOCHECKBOX;
  std::vector<LineState> m_lines;
};
