// An edit control with a browse button at its right end (in the non-client area, so the text
// never runs under it). A press on the button opens the file dialog with the edit's text as
// the file name, the default extension and the filter given; the chosen path replaces the text.
#pragma once

#include "controls.h"

#include <commdlg.h>

class CMFCEditBrowseCtrl : public CEdit {
  DECLARE_DYNAMIC(CMFCEditBrowseCtrl)
 public:
  CMFCEditBrowseCtrl() = default;

  // lpszFilter in the "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||" form; lpszDefExt with
  // or without its dot. Calling it again replaces both.
  void EnableFileBrowseButton(LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFilter = nullptr,
                              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  // No button: a plain edit again.
  void EnableBrowseButton(BOOL bEnable = TRUE);
  BOOL HasBrowseButton() const { return m_bBrowse; }

  virtual void OnBrowse();
  // After a browse changed the text.
  virtual void OnAfterUpdate() {}

  // Where the button is, in screen coordinates (empty without one).
  CRect GetButtonRect() const;

 protected:
  // Runs the dialog; TRUE when the user chose a file (ofn.lpstrFile then holds it).
  virtual BOOL DoFileDialog(OPENFILENAMEW& ofn);
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcPaintMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcHitTestMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void PreSubclassWindow() override;

  DECLARE_MESSAGE_MAP()

 private:
  int ButtonWidth() const;
  void FrameChanged();

  BOOL m_bBrowse = FALSE;
  CString m_strDefExt;
  CString m_strFilter;
  DWORD m_dwFlags = 0;
};
