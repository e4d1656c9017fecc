/*
 * Carries printing from the choice of a printer to the pages a view draws. OnFilePrint makes a
 * CPrintInfo, whose CPrintDialog holds the printer DC and the page range, and OnPreparePrinting
 * fills it, by default through DoPreparePrinting. Then come OnBeginPrinting, OnPrepareDC and
 * OnPrint for each page, and OnEndPrinting. The dialog owns the DC until its destructor, so
 * OnFilePrint detaches its CDC before the CPrintInfo goes.
 */
#include "print.h"

#include "afxcore.h"
#include "docview.h"
#include "frame.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

// The modal-dialog seam of dialog.cpp.
void AfxRunModalDialogHook(CWnd* pWnd);
bool AfxHasModalDialogHook();

// ---- print dialog ----

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_pd = {};
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
  m_pd.nFromPage = 1;
  m_pd.nToPage = 0xFFFF;
  m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
}

BOOL CPrintDialog::RunSystemDialog() {
  m_pd.hwndOwner = AfxGetSafeOwner(m_pParentWnd);
  BOOL ok = ::PrintDlgW(&m_pd);
  m_dwError = ok ? 0 : ::CommDlgExtendedError();
  return ok;
}

INT_PTR CPrintDialog::DoModal() {
  if (AfxHasModalDialogHook()) {
    // Preset, so that a hook which sets no result counts as a cancelled dialog.
    m_nModalResult = IDCANCEL;
    AfxRunModalDialogHook(this);
    return m_nModalResult;
  }
  if (RunSystemDialog()) return IDOK;
  // Without any printer the system's dialog says so itself before it gives up.
  return m_dwError == 0 || m_dwError == PDERR_NODEFAULTPRN ? IDCANCEL : -1;
}

BOOL CPrintDialog::GetDefaults() {
  // The system wants no device of ours when it is asked for its default.
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
  m_pd.hDC = nullptr;
  m_pd.hDevMode = m_pd.hDevNames = nullptr;
  // Restored whole after the call, so PD_RETURNDEFAULT does not linger and turn a later DoModal
  // into a silent query. Flags the system wrote back are dropped with it.
  DWORD flags = m_pd.Flags;
  m_pd.Flags |= PD_RETURNDEFAULT | PD_RETURNDC;
  BOOL ok;
  if (AfxHasModalDialogHook()) {
    m_nModalResult = IDCANCEL;
    AfxRunModalDialogHook(this);
    ok = m_nModalResult == IDOK;
  } else {
    ok = RunSystemDialog();
  }
  m_pd.Flags = flags;
  return ok;
}

HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames) return nullptr;
  auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
  if (!names) return nullptr;
  // The offsets in DEVNAMES count characters from the start of the structure, not bytes, so they
  // are added to a wide-character pointer.
  auto* base = reinterpret_cast<LPCWSTR>(names);
  auto* mode = m_pd.hDevMode ? static_cast<DEVMODEW*>(::GlobalLock(m_pd.hDevMode)) : nullptr;
  HDC hdc = ::CreateDCW(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode);
  if (mode) ::GlobalUnlock(m_pd.hDevMode);
  ::GlobalUnlock(m_pd.hDevNames);
  // The old DC is replaced only when a new one was made; after a failure it stays in place.
  if (hdc) {
    if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = hdc;
  }
  return hdc;
}

// ---- print info ----

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE)) {}

CPrintInfo::~CPrintInfo() { delete m_pPD; }

UINT CPrintInfo::GetFromPage() const {
  return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
  return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage();
}

// ---- the view's printing ----

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo) {
  // By default a view that gives no maximum page has one page: page 1 passes, page 2 clears the
  // flag and ends the run.
  if (pInfo && pInfo->GetMaxPage() == 0xFFFF && pInfo->m_nCurPage > 1) pInfo->m_bContinuePrinting = FALSE;
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  PRINTDLGW& pd = pInfo->m_pPD->m_pd;
  if (pd.nMinPage == 0) pd.nMinPage = 1;
  if (pd.nMaxPage < pd.nMinPage) pd.nMaxPage = pd.nMinPage;
  pd.nFromPage = pd.nMinPage;
  pd.nToPage = pd.nMaxPage;
  // A range can be asked for only when the view knows how many pages it has.
  if (pd.nMaxPage != 0xFFFF) pd.Flags &= ~PD_NOPAGENUMS;
  BOOL ok;
  if (pInfo->m_bDirect || pInfo->m_bPreview) {
    ok = pInfo->m_pPD->GetDefaults();
  } else {
    INT_PTR result = pInfo->m_pPD->DoModal();
    // Cancelling ends quietly; a dialog that failed returns -1 and falls through to the message
    // below.
    if (result == IDCANCEL) return FALSE;
    ok = result == IDOK;
  }
  if (ok && !pd.hDC) pInfo->m_pPD->CreatePrinterDC();
  if (!ok || !pd.hDC) {
    AfxMessageBox(kAfxNoPrinterText, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // A range outside the document prints what lies inside it.
  if (pInfo->m_pPD->PrintRange()) {
    if (pd.nFromPage < pd.nMinPage) pd.nFromPage = pd.nMinPage;
    if (pd.nToPage > pd.nMaxPage) pd.nToPage = pd.nMaxPage;
  }
  return TRUE;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView*) { OnEndPrinting(pDC, pInfo); }

void CView::OnFilePrint() {
  CPrintInfo info;
  info.m_bDirect = AfxGetCurrentCommandID() == ID_FILE_PRINT_DIRECT;
  if (!OnPreparePrinting(&info)) return;
  CDC dc;
  dc.Attach(info.m_pPD->m_pd.hDC);  // the dialog keeps it
  // Only a printer takes documents and pages; any other device (a picture of the page, a
  // metafile) is drawn on as it is.
  int technology = dc.GetDeviceCaps(TECHNOLOGY);
  bool spooled = technology == DT_RASPRINTER || technology == DT_PLOTTER;
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  if (title.IsEmpty()) title = AfxGetAppName();
  DOCINFOW doc = {};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title;
  // When StartDocW fails, OnBeginPrinting and OnEndPrinting are both skipped, so the view sees
  // either the pair or neither.
  bool failed = spooled && ::StartDocW(dc, &doc) <= 0;
  if (!failed) {
    OnBeginPrinting(&dc, &info);
    for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
      // Each page starts from the device's own state, whatever the last one left.
      int saved = dc.SaveDC();
      OnPrepareDC(&dc, &info);
      // Read before StartPage, so that the page on which the view says it is finished does not
      // come out as a blank sheet.
      bool more = info.m_bContinuePrinting;
      if (more && spooled && ::StartPage(dc) <= 0) failed = true;
      if (more && !failed) {
        // Whole device area in pixels, turned into logical units by the mapping OnPrepareDC has
        // set; it must therefore follow that call.
        info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        dc.DPtoLP(reinterpret_cast<LPPOINT>(&info.m_rectDraw), 2);
        OnPrint(&dc, &info);
        if (spooled && ::EndPage(dc) <= 0) failed = true;
      }
      dc.RestoreDC(saved);
      if (!more || failed) break;
    }
    // Also reached after a failed page, so the view can release what OnBeginPrinting made.
    OnEndPrinting(&dc, &info);
    if (spooled) {
      if (failed) ::AbortDoc(dc);
      else if (::EndDoc(dc) <= 0) failed = true;
    }
  }
  dc.Detach();
  if (failed) AfxMessageBox(kAfxPrintFailedText, MB_ICONEXCLAMATION);
}
