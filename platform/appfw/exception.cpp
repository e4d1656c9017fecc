/*
 * Supplies the message texts of the framework exceptions, the helpers that throw them and the
 * lookup of system error texts. ReportError asks the virtual GetErrorMessage for a text and falls
 * back to a string resource, then to a fixed sentence. The throw helpers allocate with new, so the
 * catcher must call Delete().
 */
#include "exception.h"

#include "afxcore.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

namespace {
BOOL CopyMessage(LPCWSTR text, LPWSTR lpszError, UINT nMaxError) {
  if (!lpszError || nMaxError == 0) return FALSE;
  // Copies at most nMaxError - 1 characters and adds the terminator, so a long text is cut to fit
  // and still counts as success.
  lstrcpynW(lpszError, text, static_cast<int>(nMaxError));
  return TRUE;
}
}  // namespace

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  // Leaves an empty string, so a caller that ignores the FALSE result does not read an
  // uninitialised buffer.
  if (lpszError && nMaxError) *lpszError = 0;
  return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) const {
  WCHAR text[512];
  if (GetErrorMessage(text, 512)) return AfxMessageBox(text, nType);
  if (nMessageID) return AfxMessageBox(nMessageID, nType);
  return AfxMessageBox(L"An unsupported operation was attempted.", nType);
}

BOOL CMemoryException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const {
  if (h) *h = 0;
  return CopyMessage(L"Out of memory.", e, n);
}
BOOL CNotSupportedException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const {
  if (h) *h = 0;
  return CopyMessage(L"An unsupported operation was attempted.", e, n);
}
BOOL CInvalidArgException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const {
  if (h) *h = 0;
  return CopyMessage(L"Encountered an improper argument.", e, n);
}
BOOL CResourceException::GetErrorMessage(LPWSTR e, UINT n, PUINT h) const {
  if (h) *h = 0;
  return CopyMessage(L"A required resource was unavailable.", e, n);
}

void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowUserException() { throw new CUserException; }

CString AfxSystemErrorText(DWORD dwError, HMODULE hSource) {
  LPWSTR buf = nullptr;
  // Inserts such as %1 stay as they are, since no arguments are passed to fill them.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (hSource ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in buf, hence the cast of
  // its address; that buffer must be released with LocalFree.
  DWORD n = FormatMessageW(flags, hSource, dwError, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  CString text;
  if (n && buf) {
    text = buf;
    text.TrimRight(L"\r\n");
  }
  if (buf) LocalFree(buf);
  return text;
}
