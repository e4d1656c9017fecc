/*
 * Wraps a Win32 file handle for opening, reading, writing, seeking and closing, and turns failed
 * calls into thrown CFileException pointers. Open translates its flag word into CreateFileW
 * arguments and reports failure by its result instead; the constructor that takes a name turns
 * that result back into a throw. The handle belongs to the object unless it was passed in as an
 * existing HANDLE. CStdioFile adds lines of text on top of the same handle and file position, so
 * line calls and plain reads continue from one another.
 */
#include "file.h"

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || !nMaxError) return FALSE;
  // Zero and negative codes, such as the default -1, mean that no system error is known, so the
  // general sentence is used.
  CString text = m_lOsError > 0 ? AfxSystemErrorText(static_cast<DWORD>(m_lOsError)) : CString();
  if (text.IsEmpty()) text = L"An error occurred while accessing the file.";
  if (!m_strFileName.IsEmpty()) text = m_strFileName + L"\r\n" + text;
  // lstrcpynW copies at most nMaxError - 1 characters and adds the terminator, so a long text is
  // cut.
  lstrcpynW(lpszError, text, static_cast<int>(nMaxError));
  return TRUE;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}

static void ThrowLastError(const CString& name) {
  // The code must be read right after the failed call, before another API call can replace it. The
  // exception keeps it beside the cause because several codes share one cause.
  LONG err = static_cast<LONG>(GetLastError());
  AfxThrowFileException(CFileException::OsErrorToException(err), err, name);
}

CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  // During construction the virtual call reaches CFile::Open, not an override, which is why the
  // CStdioFile constructor sets m_bText itself.
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
  // Abort rather than Close, because a destructor must not throw.
  if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // A reused object gives up its old handle first, so that file stays closed even if the new open
  // fails.
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  m_strFileName = lpszFileName;
  DWORD access = 0;
  // The two low bits are a number, not separate flags: modeRead is 0 and cannot be tested with a
  // mask. For example, 0x1041 gives write access here, full sharing in the next switch and
  // CREATE_ALWAYS below.
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD share = 0;
  // Sharing is also a number: shareDenyRead (0x30) is a value of its own, not shareExclusive
  // combined with shareDenyWrite.
  switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;  // exclusive and compatibility mode
  }
  DWORD create = OPEN_EXISTING;
  // CREATE_ALWAYS empties an existing file, while OPEN_ALWAYS keeps its contents. Without
  // modeCreate, modeNoTruncate has no effect and the file must exist.
  if (nOpenFlags & modeCreate) create = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (nOpenFlags & osNoBuffer) flags |= FILE_FLAG_NO_BUFFERING;
  if (nOpenFlags & osWriteThrough) flags |= FILE_FLAG_WRITE_THROUGH;
  if (nOpenFlags & osRandomAccess) flags |= FILE_FLAG_RANDOM_ACCESS;
  if (nOpenFlags & osSequentialScan) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
  HANDLE h = ::CreateFileW(lpszFileName, access, share, &sa, create, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      LONG err = static_cast<LONG>(GetLastError());
      pError->m_lOsError = err;
      pError->m_cause = CFileException::OsErrorToException(err);
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD read = 0;
  if (!::ReadFile(m_hFile, lpBuf, nCount, &read, nullptr)) ThrowLastError(m_strFileName);
  return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD written = 0;
  if (!::WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) ThrowLastError(m_strFileName);
  // A short write that reports no system error is treated as a full disk, with -1 because there is
  // no code to pass on.
  if (written != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = lOff;
  // The SeekPosition values equal FILE_BEGIN, FILE_CURRENT and FILE_END, so nFrom passes through
  // unchanged.
  if (!::SetFilePointerEx(m_hFile, dist, &pos, nFrom)) ThrowLastError(m_strFileName);
  return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER zero = {}, pos;
  if (!::SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT)) ThrowLastError(m_strFileName);
  return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(m_hFile, &size)) ThrowLastError(m_strFileName);
  return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  // SetEndOfFile cuts or extends at the current position, so the position must move first; it
  // stays at the new end afterwards.
  Seek(static_cast<LONGLONG>(dwNewLen), begin);
  if (!::SetEndOfFile(m_hFile)) ThrowLastError(m_strFileName);
}

void CFile::Flush() {
  if (m_hFile != INVALID_HANDLE_VALUE && !::FlushFileBuffers(m_hFile)) ThrowLastError(m_strFileName);
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != INVALID_HANDLE_VALUE) ok = ::CloseHandle(m_hFile);
  // The handle is forgotten before a throw, so the destructor does not try to close it again.
  m_hFile = INVALID_HANDLE_VALUE;
  if (!ok) ThrowLastError(m_strFileName);
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

static void FillStatus(const WIN32_FILE_ATTRIBUTE_DATA& fad, CFileStatus& s) {
  // The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
  // 4294967301.
  s.m_size = (static_cast<ULONGLONG>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
  s.m_attribute = static_cast<BYTE>(fad.dwFileAttributes);
  s.m_ctime = CTime(fad.ftCreationTime);
  s.m_mtime = CTime(fad.ftLastWriteTime);
  s.m_atime = CTime(fad.ftLastAccessTime);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  rStatus = CFileStatus();
  if (m_hFile == INVALID_HANDLE_VALUE) return FALSE;
  // This is the name as given to Open, which may be relative; the static overload stores a full
  // path.
  lstrcpynW(rStatus.m_szFullName, m_strFileName, MAX_PATH);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(m_hFile, &info)) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA fad = {info.dwFileAttributes, info.ftCreationTime, info.ftLastAccessTime,
                                   info.ftLastWriteTime, info.nFileSizeHigh, info.nFileSizeLow};
  FillStatus(fad, rStatus);
  return TRUE;
}

BOOL CFile::GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus) {
  rStatus = CFileStatus();
  if (!lpszFileName || !*lpszFileName) return FALSE;
  WCHAR full[MAX_PATH];
  DWORD n = ::GetFullPathNameW(lpszFileName, MAX_PATH, full, nullptr);
  // When the buffer is too small, the result is the size needed, so a value of MAX_PATH or more
  // means that full was not filled.
  if (n == 0 || n >= MAX_PATH) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA fad;
  if (!::GetFileAttributesExW(lpszFileName, GetFileExInfoStandard, &fad)) return FALSE;
  lstrcpynW(rStatus.m_szFullName, full, MAX_PATH);
  FillStatus(fad, rStatus);
  return TRUE;
}

void CFile::Remove(LPCWSTR lpszFileName) {
  if (!::DeleteFileW(lpszFileName)) ThrowLastError(lpszFileName);
}

void CFile::Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName) {
  if (!::MoveFileW(lpszOldName, lpszNewName)) ThrowLastError(lpszOldName);
}

CString CFile::GetFileName() const {
  int last = m_strFileName.GetLength();
  // Stops on the last separator, or at -1 when there is none, so Mid(last + 1) also works for a
  // bare name. In "C:\logs\a.txt" it stops at 7 and the name starts at 8.
  while (--last >= 0 && m_strFileName[last] != L'\\' && m_strFileName[last] != L'/') {
  }
  return m_strFileName.Mid(last + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  // A dot in first place does not start an extension: ".profile" stays whole, while "a.tar.gz"
  // becomes "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

BOOL CStdioFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_bText = !(nOpenFlags & typeBinary);
  return CFile::Open(lpszFileName, nOpenFlags, pError);
}

BOOL CStdioFile::ReadString(CString& rString) {
  // Bytes are gathered here and converted once at the end, so a multibyte character split between
  // two blocks stays intact.
  CStringA line;
  bool any = false;
  char buf[512];
  for (;;) {
    UINT n = Read(buf, sizeof buf);
    if (n == 0) break;
    // Tells an empty line from the end of the file: both leave line empty, but only the first has
    // read something.
    any = true;
    UINT i = 0;
    while (i < n && buf[i] != '\n') ++i;
    line.Append(buf, static_cast<int>(i));
    // With 512 bytes read and the line end at index 9, the seek is 10 - 512 = -502, which puts the
    // position just after the line end. The file must therefore be seekable.
    if (i < n) {
      // Give back what follows the line end, for the next read.
      Seek(static_cast<LONGLONG>(i + 1) - static_cast<LONGLONG>(n), current);
      break;
    }
  }
  // Done after the loop because CR and LF can fall into different blocks.
  if (line.GetLength() && line[line.GetLength() - 1] == '\r') line.Truncate(line.GetLength() - 1);
  rString = line;
  return any;
}

void CStdioFile::WriteString(LPCWSTR lpsz) {
  CStringA text(lpsz);
  // Callers pass a bare "\n"; a text that already holds "\r\n" would get a second CR. No line end
  // is added on its own.
  if (m_bText) text.Replace("\n", "\r\n");
  Write(text.GetString(), static_cast<UINT>(text.GetLength()));
}
