// Dialogs from dialog resources, with data exchange and validation; the common file dialog; and
// the seam through which tests answer message boxes and modal dialogs.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>

#include "wnd.h"

class CDialog;

// Moves values between a dialog's controls and its members (DoDataExchange).
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls -> members
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Validation failed (the user was told): focus the control and end the exchange.
  [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

  virtual INT_PTR DoModal();
  // Modeless: the dialog runs in the program's message loop until DestroyWindow.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL PreTranslateMessage(MSG* pMsg) override;

  UINT m_nIDHelp = 0;

 protected:
  LPCWSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;
  BOOL m_bModal = FALSE;
  INT_PTR m_nModalResult = -1;
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnModalSeam(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The framework's dialogs that a program shows over its own windows: a disabled owner for the
// modal loop.
HWND AfxGetSafeOwner(CWnd* pParent);

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // Filters written "Name|*.ext|Other|*.*||".
  CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  INT_PTR DoModal() override;
  CString GetPathName() const { return m_szFileName; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  OPENFILENAMEW m_ofn;

 protected:
  BOOL m_bOpenFileDialog;
  WCHAR m_szFileName[MAX_PATH * 4];
  CString m_strFilter;
  CString m_strDefExt;
};

// Test seam. While a message-box hook is set every framework message box (AfxMessageBox,
// CWnd::MessageBox) is answered by it instead of a person: it gets the text and type and
// returns the button. While a modal-dialog hook is set it runs once each modal dialog has
// initialised (from within the dialog's loop), with the dialog, property sheet or file dialog;
// it may work the controls and end the dialog.
typedef std::function<int(LPCWSTR lpszText, UINT nType)> AfxMessageBoxHook;
typedef std::function<void(CWnd* pDialog)> AfxModalDialogHook;
void AfxSetMessageBoxHook(AfxMessageBoxHook hook);
void AfxSetModalDialogHook(AfxModalDialogHook hook);
// Used by the framework's message boxes: the hook's answer, or -1 when none is set.
int AfxCallMessageBoxHook(LPCWSTR lpszText, UINT nType);
