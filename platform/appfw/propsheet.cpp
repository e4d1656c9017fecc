/*
 * Runs the system's property sheet modally and ties its windows to C++ objects. DoModal gives the
 * control one PROPSHEETPAGEW per added page, with the page object's address in lParam; the page
 * procedure subclasses a page's window through that address, and SheetCallback finds the sheet
 * through a thread-local pointer. From then on the control's PSN_ notifications reach the page's
 * virtual methods through OnNotify, and EndDialog works by pressing the control's own buttons. The
 * sheet holds plain pointers to its pages and does not delete them, so they must outlive DoModal.
 */
#include "propsheet.h"

#include "afxcore.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {
constexpr UINT kModalSeamMessage = 0x0370;
// The sheet whose DoModal is running but whose window is not yet tied to it. SheetCallback is
// given no object of ours, so it takes the sheet from here; one pointer per thread keeps sheets on
// two threads apart.
thread_local CPropertySheet* t_pSheetInit = nullptr;
}  // namespace

void AfxRunModalDialogHook(CWnd* pWnd);
bool AfxHasModalDialogHook();

// Answers WM_INITDIALOG alone, where lParam is the page's PROPSHEETPAGEW. An exception from
// OnInitDialog is reported here because it must not pass through the system's code that called
// this procedure; r is then still TRUE.
INT_PTR CALLBACK AfxPropPageDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  auto* pPage = reinterpret_cast<CPropertyPage*>(psp->lParam);
  if (!pPage->m_hWnd) pPage->SubclassWindow(hWnd);
  BOOL r = TRUE;
  try {
    r = pPage->OnInitDialog();
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
  }
  return r;
}

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
  m_psp = {};
  m_psp.dwSize = sizeof m_psp;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEW(nIDTemplate);
  m_psp.pfnDlgProc = AfxPropPageDlgProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  if (nIDCaption) {
    m_strCaption.LoadString(nIDCaption);
    m_psp.dwFlags |= PSP_USETITLE;
    // The title points into m_strCaption's buffer, so that string must stay unchanged until the
    // control has made the page.
    m_psp.pszTitle = m_strCaption;
  }
}

CPropertySheet* CPropertyPage::GetSheet() const {
  return DYNAMIC_DOWNCAST(CPropertySheet, CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

void CPropertyPage::SetModified(BOOL bChanged) {
  HWND hSheet = ::GetParent(m_hWnd);
  ::SendMessageW(hSheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// The control's answers often run opposite to the virtual methods: for PSN_KILLACTIVE,
// PSN_QUERYCANCEL and PSN_WIZFINISH nonzero refuses. When UpdateData fails in OnKillActive, FALSE
// becomes TRUE here and the page stays.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  switch (hdr->code) {
    case PSN_SETACTIVE: *pResult = OnSetActive() ? 0 : -1; return TRUE;
    case PSN_KILLACTIVE: *pResult = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_APPLY: *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
    case PSN_RESET: OnReset(); *pResult = 0; return TRUE;
    case PSN_QUERYCANCEL: *pResult = OnQueryCancel() ? FALSE : TRUE; return TRUE;
    case PSN_WIZBACK: *pResult = OnWizardBack(); return TRUE;
    case PSN_WIZNEXT: *pResult = OnWizardNext(); return TRUE;
    case PSN_WIZFINISH: {
      BOOL bFinish = OnWizardFinish();
      if (CPropertySheet* pSheet = bFinish ? GetSheet() : nullptr) pSheet->m_bFinished = TRUE;
      *pResult = bFinish ? FALSE : TRUE;
      return TRUE;
    }
    default: return CDialog::OnNotify(wParam, lParam, pResult);
  }
}

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_MESSAGE(kModalSeamMessage, &CPropertySheet::OnModalSeam)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage) {
  m_strCaption.LoadString(nIDCaption);
}

CPropertySheet::CPropertySheet(LPCWSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage) {}

int CALLBACK CPropertySheet::SheetCallback(HWND hWnd, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && t_pSheetInit) {
    CPropertySheet* sheet = t_pSheetInit;
    // Cleared before OnInitDialog runs, so that a second sheet opened from there can use the
    // pointer for itself.
    t_pSheetInit = nullptr;
    sheet->SubclassWindow(hWnd);
    sheet->OnInitDialog();
    // Posted, not called, because the sheet is still being made at this point; the hook runs once
    // messages are handled.
    if (AfxHasModalDialogHook()) ::PostMessageW(hWnd, kModalSeamMessage, 0, 0);
  }
  return 0;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

INT_PTR CPropertySheet::DoModal() {
  std::vector<HPROPSHEETPAGE> pages;
  for (CPropertyPage* p : m_pages) pages.push_back(::CreatePropertySheetPageW(&p->m_psp));
  m_psh.dwSize = sizeof m_psh;
  m_psh.dwFlags |= PSH_USECALLBACK | PSH_NOAPPLYNOW;
  m_psh.hwndParent = AfxGetSafeOwner(m_pParentWnd);
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.pszCaption = m_strCaption;
  m_psh.nPages = static_cast<UINT>(pages.size());
  m_psh.nStartPage = m_nStartPage;
  m_psh.phpage = pages.data();
  m_psh.pfnCallback = SheetCallback;
  t_pSheetInit = this;
  m_bFinished = FALSE;
  INT_PTR r = ::PropertySheetW(&m_psh);
  t_pSheetInit = nullptr;
  // The sheet's window is gone; the pages' windows went with it.
  if (m_hWnd) Detach();
  // A page whose tab was not visited may have no window. The others drop their dead handles, so a
  // second DoModal can subclass new windows.
  for (CPropertyPage* p : m_pages)
    if (p->m_hWnd) p->Detach();
  if (m_psh.hwndParent) ::SetActiveWindow(m_psh.hwndParent);
  // The control answers with the button that ended it: a positive value for OK or Finish.
  if (r <= 0) return IDCANCEL;
  return (m_psh.dwFlags & PSH_WIZARD) && m_bFinished ? ID_WIZFINISH : IDOK;
}

int CPropertySheet::GetActiveIndex() const {
  HWND hPage = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i]->m_hWnd == hPage) return static_cast<int>(i);
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  int i = GetActiveIndex();
  return i < 0 ? nullptr : m_pages[static_cast<size_t>(i)];
}

BOOL CPropertySheet::SetActivePage(int nPage) {
  // Before the sheet has a window the choice is stored, and DoModal passes it on as the start
  // page.
  if (!m_hWnd) {
    m_nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags) { ::SendMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags)); }

void CPropertySheet::PressButton(int nButton) { ::SendMessageW(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0); }

// An id other than IDOK and ID_WIZFINISH presses Cancel.
void CPropertySheet::EndDialog(int nEndID) {
  PressButton(nEndID == IDOK ? PSBTN_OK : nEndID == ID_WIZFINISH ? PSBTN_FINISH : PSBTN_CANCEL);
}

LRESULT CPropertySheet::OnModalSeam(WPARAM, LPARAM) {
  AfxRunModalDialogHook(this);
  return 0;
}
