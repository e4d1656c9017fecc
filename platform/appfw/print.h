// Printing of views: the print dialog, what one print job knows (CPrintInfo), and the command ids
// of the print preview. The steps a view takes part in are CView's: OnPreparePrinting,
// OnBeginPrinting, OnPrepareDC and OnPrint per page, OnEndPrinting.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "dialog.h"

// Commands of the print preview's toolbar; a frame may post them while the preview shows.
#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306

// The system's print dialog. While the test seam's modal-dialog hook is set, DoModal and
// GetDefaults call the hook instead (with this dialog; GetDefaults has PD_RETURNDEFAULT in
// m_pd.Flags): it may put a device context of its own into m_pd.hDC and end with EndDialog(IDOK).
// The dialog owns m_pd.hDC, m_pd.hDevMode and m_pd.hDevNames and frees them when it goes.
class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                        CWnd* pParentWnd = nullptr);
  ~CPrintDialog() override;

  // IDOK; IDCANCEL when cancelled or when the system has told the user there is no printer;
  // -1 when the dialog failed otherwise.
  INT_PTR DoModal() override;
  // The default printer without asking; FALSE when there is none.
  BOOL GetDefaults();
  // A device context for the chosen printer when the dialog did not return one.
  HDC CreatePrinterDC();
  HDC GetPrinterDC() const { return m_pd.hDC; }

  BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
  // The extended error of the last failed system dialog (CommDlgExtendedError), or 0.
  DWORD GetExtendedError() const { return m_dwError; }

  PRINTDLGW m_pd;

 protected:
  BOOL RunSystemDialog();
  DWORD m_dwError = 0;
};

// One print job or preview, handed to each of the view's printing steps.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  // Page numbers are 1-based; a maximum of 0xFFFF means the view does not know its length and
  // decides page by page in OnPrepareDC (m_bContinuePrinting).
  void SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
  void SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage > 0xFFFF ? 0xFFFF : nMaxPage); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  // The range the user chose, or every page.
  UINT GetFromPage() const;
  UINT GetToPage() const;

  CPrintDialog* m_pPD;        // owned
  BOOL m_bDirect = FALSE;     // no dialog: the default printer
  BOOL m_bPreview = FALSE;    // pages go to the print preview
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;           // the printable area of the page, in logical units
  CString m_strPageDesc = L"Page %u";
};

// The framework's texts for printing failures, shown with AfxMessageBox.
inline constexpr wchar_t kAfxNoPrinterText[] = L"No printer is available. Install a printer, then try again.";
inline constexpr wchar_t kAfxPrintFailedText[] = L"The document could not be printed.";
