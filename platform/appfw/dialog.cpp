/*
 * Runs modal and modeless dialogs from dialog resources, moves values between their controls and
 * members, and wraps the system's file dialogs. Once the window exists, AfxDlgProc finds its
 * CDialog and calls OnInitDialog, which fills the controls through UpdateData(FALSE); OnOK reads
 * them back through UpdateData(TRUE) and closes only if that succeeds. A refused value travels as
 * an exception: the DDX or DDV function shows a message, CDataExchange::Fail throws, and
 * UpdateData returns FALSE. m_bModal must match how the window was created, since closing and key
 * handling depend on it.
 */
#include "dialog.h"

#include <cwchar>

#include "afxcore.h"
#include "appcore.h"
#include "crt_format.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {
// Posted to a modal dialog once it has initialised, so the test hook runs inside its loop.
constexpr UINT kModalSeamMessage = 0x0370;
// Both hooks are global to the program and empty until set. Setting a hook replaces the one before
// it, and setting an empty one restores normal behaviour.
AfxMessageBoxHook g_messageBoxHook;
AfxModalDialogHook g_modalDialogHook;
}  // namespace

void AfxSetMessageBoxHook(AfxMessageBoxHook hook) { g_messageBoxHook = std::move(hook); }
void AfxSetModalDialogHook(AfxModalDialogHook hook) { g_modalDialogHook = std::move(hook); }
void AfxRunModalDialogHook(CWnd* pWnd) {
  if (g_modalDialogHook) g_modalDialogHook(pWnd);
}
bool AfxHasModalDialogHook() { return static_cast<bool>(g_modalDialogHook); }
// Returns -1 when no hook is set, so a hook should not use -1 as its own answer.
int AfxCallMessageBoxHook(LPCWSTR lpszText, UINT nType) {
  return g_messageBoxHook ? g_messageBoxHook(lpszText, nType) : -1;
}

// Falls back to the main window when the parent is missing or has no window yet. The result is
// null if there is no main window either.
HWND AfxGetSafeOwner(CWnd* pParent) {
  HWND h = pParent ? pParent->m_hWnd : nullptr;
  if (!h) {
    CWnd* pMain = AfxGetMainWnd();
    h = pMain ? pMain->m_hWnd : nullptr;
  }
  // The owner of a modal window is a top-level window.
  while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return h;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
  ON_MESSAGE(kModalSeamMessage, &CDialog::OnModalSeam)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_pParentWnd(pParentWnd) {
  // The help ID follows the template number; the constructor that takes a name has no number to
  // use.
  m_nIDHelp = nIDTemplate;
}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

// The result points into the loaded module's resource, so it is not to be freed. Null means that
// the module has no such template.
static LPCDLGTEMPLATEW FindTemplate(LPCWSTR name) {
  HINSTANCE h = AfxGetResourceHandle();
  HRSRC res = ::FindResourceW(h, name, reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (!res) return nullptr;
  return static_cast<LPCDLGTEMPLATEW>(::LockResource(::LoadResource(h, res)));
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATEW tmpl = FindTemplate(m_lpszTemplateName);
  // -1 reports a missing template; no window was created and the members are unchanged.
  if (!tmpl) return -1;
  HWND hParent = AfxGetSafeOwner(m_pParentWnd);
  // Has to be set before the window is created, because OnInitDialog and AfxDlgProc already run
  // inside the call below and EndDialog acts on this flag.
  m_bModal = TRUE;
  m_nModalResult = -1;
  // No object pointer is passed to AfxDlgProc, which finds the dialog by its window handle; the
  // hook is set just around the creating call to connect the two.
  AfxHookWindowCreate(this);
  INT_PTR r = ::DialogBoxIndirectParamW(AfxGetResourceHandle(), tmpl, hParent, AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  m_bModal = FALSE;
  if (hParent) ::SetActiveWindow(hParent);
  return r;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_lpszTemplateName = MAKEINTRESOURCEW(nIDTemplate);
  m_pParentWnd = pParentWnd;
  LPCDLGTEMPLATEW tmpl = FindTemplate(m_lpszTemplateName);
  // A missing template gives FALSE, the same result as a failed creation.
  return tmpl ? CreateIndirect(tmpl, pParentWnd) : FALSE;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd) {
  m_bModal = FALSE;
  AfxHookWindowCreate(this);
  // A given parent is used as it is, even if it is a child window, while DoModal goes up to a
  // top-level owner. Without a parent the main window's top-level window is used.
  HWND h = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), lpDialogTemplate,
                                        pParentWnd ? pParentWnd->m_hWnd : AfxGetSafeOwner(nullptr), AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  return h != nullptr;
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  // FALSE leaves the message to the dialog manager's default handling.
  if (message != WM_INITDIALOG) return FALSE;
  auto* pDlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
  if (!pDlg) return TRUE;
  BOOL r = TRUE;
  try {
    r = pDlg->OnInitDialog();
  } catch (CException* e) {
    // Exceptions end here so that they do not pass through the system's dialog code. The dialog
    // still opens, with r left at TRUE.
    e->ReportError();
    e->Delete();
  }
  if (pDlg->m_bModal && g_modalDialogHook) ::PostMessageW(hWnd, kModalSeamMessage, 0, 0);
  return r;
}

LRESULT CDialog::OnModalSeam(WPARAM, LPARAM) {
  // Tested again because the hook may have been removed between posting the message and its
  // arrival.
  if (g_modalDialogHook) g_modalDialogHook(this);
  return 0;
}

BOOL CDialog::OnInitDialog() {
  // Runs the first data exchange, which also attaches the CWnd members named in DDX_Control; an
  // override can use those members only after calling this. TRUE lets the system set the initial
  // focus.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // After a refused value the dialog stays open, with the focus already set by Fail.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) {
  // Stored before the window test, because a file dialog answered by the modal hook has no window:
  // this value is then what CFileDialog::DoModal returns.
  m_nModalResult = nResult;
  if (!m_hWnd) return;
  // The system's EndDialog works only for dialogs run modally. A modeless one is just hidden, and
  // its window continues to exist.
  if (m_bModal) ::EndDialog(m_hWnd, nResult);
  else ShowWindow(SW_HIDE);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    // The exchange runs in the order of the override and writes members as it goes, so when a
    // later control fails, the members before it already hold their new values.
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    // The user has been told what is wrong; the dialog stays as it is.
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  // TRUE says that the first argument is a window handle. Unlike a plain SetFocus, this message
  // also keeps the default button up to date.
  if (pWndCtrl) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // A modal dialog gets Tab, Enter and Esc from the system's own dialog loop; a modeless one
  // depends on this call. A TRUE result means that the message is used up and must not be
  // dispatched again.
  if (!m_bModal && m_hWnd && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    return ::IsDialogMessageW(m_hWnd, pMsg);
  return FALSE;
}

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  if (!h) AfxThrowInvalidArgException();  // the dialog resource lacks the control
  // Remembered so that Fail can return the focus here. This is why a DDV call has to come straight
  // after the DDX call for the same control.
  m_idLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  // Set after PrepareCtrl, which clears the flag. It allows Fail to select the text and
  // DDV_MaxChars to set a limit.
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_idLastControl) {
    ::SetFocus(m_idLastControl);
    if (m_bEditLastControl) ::SendMessageW(m_idLastControl, EM_SETSEL, 0, -1);
  }
  // Does not return, so code after a call to Fail runs only for accepted values. The message to
  // the user has to be shown before calling it.
  AfxThrowUserException();
}

static CString ControlText(HWND h) {
  CString s;
  // The length does not count the terminating zero, so the copy is given n + 1. It may also be
  // larger than the real text, and ReleaseBuffer sets the length from what was copied.
  int n = ::GetWindowTextLengthW(h);
  ::GetWindowTextW(h, s.GetBuffer(n), n + 1);
  s.ReleaseBuffer();
  return s;
}

// A whole number written in decimal, surrounded by blanks at most.
static bool ParseInteger(const CString& text, bool allowSign, long long& value) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty()) return false;
  const wchar_t* p = t;
  bool negative = false;
  if (*p == L'+' || *p == L'-') {
    // A plus sign is accepted for unsigned fields too; only the minus sign is refused.
    if (!allowSign && *p == L'-') return false;
    negative = *p == L'-';
    ++p;
  }
  if (!*p) return false;
  long long v = 0;
  for (; *p; ++p) {
    if (*p < L'0' || *p > L'9') return false;
    v = v * 10 + (*p - L'0');
    // Checked after each digit, so v cannot overflow however long the text is. The limit covers
    // all 32-bit types, and the caller applies the narrower range: 4294967296 is refused here,
    // 3000000000 for an int only there.
    if (v > 0xFFFFFFFFLL) return false;
  }
  value = negative ? -v : v;
  return true;
}

static void TextToNumber(CDataExchange* pDX, int nIDC, long long lo, long long hi, bool allowSign, long long& out,
                         long long current) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    WCHAR buf[32];
    CrtFormatW(buf, 32, allowSign ? L"%I64d" : L"%I64u", current);
    ::SetWindowTextW(h, buf);
    return;
  }
  long long v = 0;
  if (!ParseInteger(ControlText(h), allowSign, v) || v < lo || v > hi) {
    AfxMessageBox(allowSign ? L"Please enter an integer." : L"Please enter a positive integer.", MB_ICONEXCLAMATION);
    pDX->Fail();
  }
  // Reached only with a number in range, because Fail throws; out is untouched otherwise.
  out = v;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) value = ControlText(h);
  else ::SetWindowTextW(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  long long v = 0;
  TextToNumber(pDX, nIDC, INT_MIN, INT_MAX, true, v, value);
  // When the control is being filled, v is still 0, and copying it would wipe out the member.
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  long long v = 0;
  TextToNumber(pDX, nIDC, LONG_MIN, LONG_MAX, true, v, value);
  if (pDX->m_bSaveAndValidate) value = static_cast<long>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  long long v = 0;
  TextToNumber(pDX, nIDC, 0, UINT_MAX, false, v, value);
  if (pDX->m_bSaveAndValidate) value = static_cast<UINT>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value) {
  long long v = 0;
  // UINT_MAX also fits DWORD, since both have 32 bits on Windows.
  TextToNumber(pDX, nIDC, 0, UINT_MAX, false, v, value);
  if (pDX->m_bSaveAndValidate) value = static_cast<DWORD>(v);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // The button state is passed through unchanged, so a three-state box can also give 2
  // (BST_INDETERMINATE).
  if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // Stays -1 when no button of the group is checked; in the other direction, -1 unchecks them all.
  if (pDX->m_bSaveAndValidate) value = -1;
  // The group: this button and the following siblings up to the next WS_GROUP.
  int index = 0;
  for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT), ++index) {
    // The first button normally carries WS_GROUP itself, so only a later one ends the group.
    if (b != h && (::GetWindowLongPtrW(b, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessageW(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageW(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = ControlText(h);
    return;
  }
  // Searches from the start for an item that begins with the value, ignoring case. Only when there
  // is none is the value set as the text, which suits a combo box with an edit field.
  if (::SendMessageW(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
      CB_ERR)
    ::SetWindowTextW(h, value);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  // No selection is -1 in both directions: CB_ERR when reading, and an index that clears the
  // selection when writing.
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange runs again at each UpdateData, so a control attached by an earlier run is left
  // alone.
  if (rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

// The limits are widened to 64 bits to match %I64d, so a UINT limit such as 4294967295 prints as a
// positive number.
static void RangeFail(CDataExchange* pDX, LPCWSTR fmt, long long lo, long long hi) {
  CString text;
  text.Format(fmt, lo, hi);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Checks only while saving. By then the DDX call has already stored the refused value in the
  // member.
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    RangeFail(pDX, L"Please enter an integer between %I64d and %I64d.", minVal, maxVal);
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    RangeFail(pDX, L"Please enter an integer between %I64d and %I64d.", minVal, maxVal);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    RangeFail(pDX, L"Please enter a positive integer between %I64d and %I64d.", minVal, maxVal);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate) {
    // Needed besides the limit set below, because EM_LIMITTEXT restricts typing but not text that
    // the program sets itself.
    if (value.GetLength() > nChars) {
      CString text;
      text.Format(L"Please enter no more than %d characters.", nChars);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      pDX->Fail();
    }
  } else if (pDX->m_idLastControl && pDX->m_bEditLastControl) {
    ::SendMessageW(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

// ---- file dialog ----

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog), m_strFilter(lpszFilter), m_strDefExt(lpszDefExt) {
  m_pParentWnd = pParentWnd;
  m_szFileName[0] = 0;
  // Cuts a name that is too long for the buffer and still terminates it.
  if (lpszFileName) lstrcpynW(m_szFileName, lpszFileName, static_cast<int>(std::size(m_szFileName)));
  // The dialog wants the filter's parts separated by zero characters.
  m_strFilter.Replace(L'|', L'\0');
  m_ofn = {};
  m_ofn.lStructSize = sizeof m_ofn;
  // Points into this object, as the filter and extension pointers below do, so the object must
  // stay where it is and both strings unchanged while m_ofn is in use.
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = static_cast<DWORD>(std::size(m_szFileName));
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
  m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal() {
  // The test seam answers in place of the system's dialog: it may fill m_ofn.lpstrFile.
  if (g_modalDialogHook) {
    // The answer is cancel unless the hook calls EndDialog with another result.
    m_nModalResult = IDCANCEL;
    g_modalDialogHook(this);
    return m_nModalResult;
  }
  m_ofn.hwndOwner = AfxGetSafeOwner(m_pParentWnd);
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  // A failure of the system's dialog also comes back as IDCANCEL.
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
  CString path(m_szFileName);
  // Without a backslash ReverseFind gives -1, so Mid starts at 0 and returns the whole text.
  return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  // Searches only the file name, so a dot in a folder name does not count. For "C:\v1.2\a.b.txt"
  // the extension is "txt" and the title "a.b"; for "C:\v1.2\notes" they are empty and "notes".
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}
