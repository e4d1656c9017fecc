// "Save to File": after a file was written, offers to open it or the folder it is in. The
// caller reads the choice after IDOK and does the opening.
#pragma once

#include "appfw_controls.h"

class CExportSuccessfullyDlg : public CDialog {
  DECLARE_DYNAMIC(CExportSuccessfullyDlg)
 public:
  static constexpr int kChoiceNone = 110;
  static constexpr int kChoiceOpenFile = 111;
  static constexpr int kChoiceOpenFolder = 112;

  explicit CExportSuccessfullyDlg(CWnd* pParentWnd = nullptr);

  CString m_strFilePath;
  int m_nChoice = kChoiceNone;

 protected:
  BOOL OnInitDialog() override;
  void OnOpenFile();
  void OnOpenFolder();
  DECLARE_MESSAGE_MAP()
};

// What the dialog's choice asks of the shell: "open" on the file, or on its folder (a path
// without a folder opens nothing).
void OpenExportChoice(HWND hWndOwner, int nChoice, LPCWSTR lpszPath);
