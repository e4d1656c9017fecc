#include "appcore.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "afxcore.h"
#include "docview.h"
#include "dialog.h"
#include "looks.h"
#include "ribbon.h"
#include "testmode.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)
IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

void AfxDeleteTempMenuMap();

void AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

// ---- message loop ----

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  // From the window the message is for up to its top-level window, each may take it (for
  // example a dialog's keyboard navigation, a frame's accelerators).
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    // Windows without a permanent CWnd are passed over, but the walk still continues to their
    // parents.
    CWnd* pWnd = CWnd::FromHandlePermanent(h);
    if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
    // GetParent returns the owner for a window that is not a child. Stopping at the first
    // non-child keeps a dialog's messages from being offered to the frame that owns it.
    if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}

BOOL CWinThread::PumpMessage() {
  // GetMessageW returns 0 for WM_QUIT. That message stays in m_msgCur, and ExitInstance later
  // reads the exit code from its wParam.
  if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

// Idle work comes in two steps: count 0 refreshes command states, count 1 drops temporary objects.
// The result is TRUE only while lCount is below 1, so Run calls this twice after ordinary input
// and then waits.
BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    CWnd* pMain = m_pMainWnd;
    // A hidden main window has no visible commands to refresh, so the update is skipped for it and
    // its descendants.
    if (pMain && pMain->m_hWnd && ::IsWindowVisible(pMain->m_hWnd)) {
      pMain->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
      pMain->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
  } else if (lCount == 1) {
    // Temporary wrappers for window and menu handles end here, so code must not keep such a
    // pointer across a return to the message loop.
    AfxDeleteTempMaps();
    AfxDeleteTempMenuMap();
  }
  return lCount < 1;
}

// Alternates idle work and message handling until WM_QUIT. After a key press the counter is 0:
// OnIdle(0) returns TRUE, OnIdle(1) returns FALSE, and the counter stands at 2. If a mouse move
// follows, the counter is not reset, so the next idle call is OnIdle(2), which does nothing.
int CWinThread::Run() {
  LONG lIdleCount = 0;
  for (;;) {
    MSG peek;
    // PM_NOREMOVE leaves the message queued for PumpMessage. The peek is repeated before each idle
    // step, so new input interrupts idle work.
    while (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(lIdleCount++)) break;
    }
    do {
      // When idle work has finished and the queue is still empty, GetMessageW inside PumpMessage
      // blocks here, so the loop uses no processor time while waiting.
      if (!PumpMessage()) return ExitInstance();
      // Mouse moves and timers are no reason to update commands again.
      if (m_msgCur.message != WM_MOUSEMOVE && m_msgCur.message != WM_NCMOUSEMOVE && m_msgCur.message != WM_TIMER &&
          m_msgCur.message != WM_PAINT && m_msgCur.message != 0x0118 /* caret blink */)
        lIdleCount = 0;
    } while (::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

// ---- application ----

CWinApp::CWinApp(LPCWSTR lpszAppName) {
  AFX_MODULE_STATE* st = AfxGetModuleState();
  // The object registers itself on construction, which is why it must exist before AfxWinMain asks
  // for it.
  st->m_pCurrentWinApp = this;
  m_hInstance = st->m_hCurrentInstanceHandle;
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  CString file(path);
  // For "C:\Tools\Editor.exe" this leaves "Editor.exe". Without a backslash ReverseFind gives -1,
  // so Mid(0) keeps the whole text.
  file = file.Mid(file.ReverseFind(L'\\') + 1);
  int dot = file.ReverseFind(L'.');
  // "Editor.exe" has its dot at 6 and becomes "Editor". Testing for more than 0 keeps a name that
  // merely starts with a dot from becoming empty.
  m_strExeName = dot > 0 ? file.Left(dot) : file;
  // The m_psz pointers refer to the buffers of the matching CString members. Changing such a
  // string later means setting its pointer again.
  m_pszExeName = m_strExeName;
  m_strAppName = lpszAppName ? CString(lpszAppName) : m_strExeName;
  m_pszAppName = m_strAppName;
  st->m_lpszCurrentAppName = m_pszAppName;
}

CWinApp::~CWinApp() {
  // The application owns the templates given to AddDocTemplate, so callers must not delete them or
  // add the same one twice.
  for (CDocTemplate* t : m_templates) delete t;
  delete m_pRecentFileList;
  AFX_MODULE_STATE* st = AfxGetModuleState();
  // The module state is cleared only if it still points to this object, so a different current
  // application stays registered.
  if (st->m_pCurrentWinApp == this) {
    st->m_pCurrentWinApp = nullptr;
    st->m_lpszCurrentAppName = nullptr;
  }
}

BOOL CWinApp::InitInstance() {
  if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) ::RegisterApplicationRestart(nullptr, 0);
  if (m_pszAppID) ::SetCurrentProcessExplicitAppUserModelID(m_pszAppID);
  return TRUE;
}

void CWinApp::SetAppID(LPCWSTR lpszAppID) {
  m_strAppID = lpszAppID ? lpszAppID : L"";
  m_pszAppID = m_strAppID.IsEmpty() ? nullptr : m_strAppID.GetString();
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

// Sets the two names that form the settings path. The profile name is copied from the application
// name at this moment, so a later change of the application name does not move the settings.
void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey;
  m_strProfileName = m_pszAppName;
  m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  SetRegistryKey(key);
}

// Opens or creates HKEY_CURRENT_USER\Software\<registry key>\<profile name>. The caller closes the
// handle. While either name is null the result is null, which makes profile reads return their
// defaults and writes return FALSE.
HKEY CWinApp::GetAppRegistryKey() {
  if (!m_pszRegistryKey || !m_pszProfileName) return nullptr;
  CString path;
  path.Format(L"Software\\%s\\%s", m_pszRegistryKey, m_pszProfileName);
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return hKey;
}

// Creates the section if it is missing, even when the caller only wants to read. The section
// handle stays valid after the application key is closed, and the caller must close it.
HKEY CWinApp::GetSectionKey(LPCWSTR lpszSection) {
  HKEY hApp = GetAppRegistryKey();
  if (!hApp) return nullptr;
  HKEY hSection = nullptr;
  RegCreateKeyExW(hApp, lpszSection, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hSection, nullptr);
  RegCloseKey(hApp);
  return hSection;
}

UINT CWinApp::GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault) {
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return static_cast<UINT>(nDefault);
  DWORD value = 0, type = 0, size = sizeof value;
  LONG r = RegQueryValueExW(h, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(h);
  // A value of another type or length counts as missing. A negative default comes back as its
  // unsigned pattern, so -1 is returned as 0xFFFFFFFF.
  return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : static_cast<UINT>(nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue) {
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return FALSE;
  DWORD value = static_cast<DWORD>(nValue);
  LONG r = RegSetValueExW(h, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// Asks for the type and byte size first, then reads into a buffer of that size. A missing value, a
// type other than REG_SZ or a failed read gives the default.
CString CWinApp::GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault) {
  CString def(lpszDefault);
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return def;
  DWORD type = 0, size = 0;
  CString value;
  LONG r = RegQueryValueExW(h, lpszEntry, nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS && type == REG_SZ) {
    // Registry strings may be stored without a terminator, so one extra character is reserved.
    // "abc" stored with its terminator is 8 bytes, which gives 5 characters of room.
    DWORD chars = size / sizeof(WCHAR) + 1;
    r = RegQueryValueExW(h, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(value.GetBuffer(static_cast<int>(chars))),
                         &size);
    // Puts a terminator after the data so that ReleaseBuffer can find the length. If the value
    // grew between the two queries, size may exceed the buffer, and the index is held to chars -
    // 1.
    value.GetBuffer()[size / sizeof(WCHAR) < chars ? size / sizeof(WCHAR) : chars - 1] = 0;
    value.ReleaseBuffer();
  }
  RegCloseKey(h);
  return r == ERROR_SUCCESS && type == REG_SZ ? value : def;
}

// A null entry deletes the whole section, and a null value deletes that one entry. Deleting an
// entry that does not exist returns FALSE.
BOOL CWinApp::WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue) {
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return FALSE;
  LONG r;
  if (!lpszEntry) {
    // The section's own handle is closed first, since the deletion works from the application key.
    // GetSectionKey has just created the section if it was missing, so deleting one that never
    // existed still succeeds.
    RegCloseKey(h);
    HKEY hApp = GetAppRegistryKey();
    r = hApp ? RegDeleteTreeW(hApp, lpszSection) : ERROR_INVALID_HANDLE;
    if (hApp) RegCloseKey(hApp);
    return r == ERROR_SUCCESS;
  }
  if (!lpszValue) {
    r = RegDeleteValueW(h, lpszEntry);
  } else {
    // The size is in bytes and includes the terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
    r = RegSetValueExW(h, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                       static_cast<DWORD>((wcslen(lpszValue) + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// On success the caller owns *ppData and must free it with delete[]. On failure the outputs are
// null and 0. An empty value succeeds with a non-null pointer and 0 bytes, because at least one
// byte is allocated.
BOOL CWinApp::GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE* ppData, UINT* pBytes) {
  *ppData = nullptr;
  *pBytes = 0;
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return FALSE;
  DWORD type = 0, size = 0;
  BOOL ok = FALSE;
  if (RegQueryValueExW(h, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
    *ppData = new BYTE[size ? size : 1];
    ok = RegQueryValueExW(h, lpszEntry, nullptr, &type, *ppData, &size) == ERROR_SUCCESS;
    if (ok) {
      *pBytes = size;
    } else {
      delete[] *ppData;
      *ppData = nullptr;
    }
  }
  RegCloseKey(h);
  return ok;
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes) {
  HKEY h = GetSectionKey(lpszSection);
  if (!h) return FALSE;
  LONG r = RegSetValueExW(h, lpszEntry, 0, REG_BINARY, pData, nBytes);
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// Replaces any earlier list with the stored one. A maximum of 0 turns the feature off, and the
// other recent-file methods then see a null list.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (nMaxMRU) {
    m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList();
  }
}

// The destructor deletes the list without calling this, so it has to run earlier for changes to be
// kept.
void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCWSTR lpszPathName) {
  if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) { m_templates.push_back(pTemplate); }

CDocument* CWinApp::OpenDocumentFile(LPCWSTR lpszFileName) {
  CDocTemplate* t = GetFirstDocTemplate();
  return t ? t->OpenDocumentFile(lpszFileName) : nullptr;
}

// Flags are compared without regard to case, and unknown ones are ignored. Only the first plain
// argument becomes the file name.
void CCommandLineInfo::ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL) {
  if (bFlag) {
    if (lstrcmpiW(pszParam, L"Embedding") == 0) m_bRunEmbedded = TRUE;
    else if (lstrcmpiW(pszParam, L"Automation") == 0) m_bRunAutomated = TRUE;
    else if (lstrcmpiW(pszParam, L"p") == 0) m_nShellCommand = FilePrint;
    else if (lstrcmpiW(pszParam, L"nologo") == 0) m_bShowSplash = FALSE;
    return;
  }
  if (m_strFileName.IsEmpty()) {
    m_strFileName = pszParam;
    // The command changes only while it is still FileNew, so a print flag survives in either
    // order: both "/p a.txt" and "a.txt /p" end as FilePrint with a.txt.
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Starts at 1 because argv[0] is the program itself. The strings all go away with LocalFree, so
  // ParseParam has to copy what it keeps.
  for (int i = 1; argv && i < argc; ++i) {
    LPCWSTR p = argv[i];
    BOOL bFlag = (*p == L'-' || *p == L'/');
    if (bFlag) ++p;
    rCmdInfo.ParseParam(p, bFlag, i == argc - 1);
  }
  if (argv) LocalFree(argv);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // Opening the document is expected to have set the main window. Without one the command
      // counts as failed, since the program would have nothing to show.
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      if (!OpenDocumentFile(rCmdInfo.m_strFileName)) return FALSE;
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      return TRUE;
  }
}

// Links the template's extension to this executable for the current user. Nothing is written
// unless the template supplies both an extension and a type id.
void CWinApp::RegisterShellFileTypes(BOOL) {
  CDocTemplate* t = GetFirstDocTemplate();
  if (!t) return;
  CString ext, typeId, typeName;
  if (!t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty()) return;
  if (!t->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty()) return;
  t->GetDocString(typeName, CDocTemplate::regFileTypeName);
  WCHAR exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  CString openCmd;
  // The doubled percent sign leaves a literal "%1", which the shell replaces with the file path.
  // The quotes keep paths with spaces together, as in "C:\My Apps\Editor.exe" "%1".
  openCmd.Format(L"\"%s\" \"%%1\"", exe);
  auto setValue = [](LPCWSTR key, LPCWSTR value) {
    HKEY h;
    // Per-user classes: registering needs no administrator rights.
    CString path;
    path.Format(L"Software\\Classes\\%s", key);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) == ERROR_SUCCESS) {
      // The null value name writes the key's default value, which is where the shell looks for the
      // type name, the open command and the type id of an extension.
      RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR)));
      RegCloseKey(h);
    }
  };
  setValue(typeId, typeName);
  setValue(typeId + L"\\shell\\open\\command", openCmd);
  // The extension is linked last, after the type it refers to has its name and command.
  setValue(ext, typeId);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
  CString filter, ext, title;
  if (pTemplate) {
    CString name;
    pTemplate->GetDocString(name, CDocTemplate::filterName);
    pTemplate->GetDocString(ext, CDocTemplate::filterExt);
    // The filter is made of pairs of label and pattern. Name "Notes" with extension ".abc" gives
    // "Notes|*.abc|", and the All Files pair with its double bar ends the list.
    if (!name.IsEmpty() && !ext.IsEmpty()) filter = name + L"|*" + ext + L"|";
  }
  filter += L"All Files (*.*)|*.*||";
  if (nIDSTitle) title.LoadString(nIDSTitle);
  CFileDialog dlg(bOpenFileDialog, ext.IsEmpty() ? nullptr : ext.Mid(1).GetString(), fileName,
                  lFlags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, m_pMainWnd);
  // The dialog structure holds only a pointer, so title must live until DoModal returns.
  if (!title.IsEmpty()) dlg.m_ofn.lpstrTitle = title;
  if (dlg.DoModal() != IDOK) return FALSE;
  fileName = dlg.GetPathName();
  return TRUE;
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
  return ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

// Calls may be nested, and only the outermost pair touches the cursor. With two nested calls the
// count goes 0, 1, 2, 1, 0: the old cursor is saved at the first step and put back at the last.
void CWinApp::BeginWaitCursor() {
  if (m_nWaitCursorCount++ == 0) m_hcurWaitCursorRestore = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CWinApp::EndWaitCursor() {
  if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0) ::SetCursor(m_hcurWaitCursorRestore);
}

CWaitCursor::CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}
CWaitCursor::~CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}
// Shows the wait cursor again after something else has changed it, such as a message box. The
// count is left alone, so this needs no matching end call.
void CWaitCursor::Restore() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }

void CWinApp::OnFileNew() {
  CDocTemplate* t = GetFirstDocTemplate();
  if (t) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CString name;
  if (!DoPromptFileName(name, 0, OFN_FILEMUSTEXIST, TRUE, GetFirstDocTemplate())) return;
  OpenDocumentFile(name);
}

void CWinApp::OnFilePrintSetup() {
  PRINTDLGW pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  pd.Flags = PD_PRINTSETUP;
  if (::PrintDlgW(&pd)) {
    // The dialog allocates these two memory blocks for its caller, who has to free them.
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
  }
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  // Menu ids run upwards from ID_FILE_MRU_FILE1, so the third item gives index 2.
  int index = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
  if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty()) return FALSE;
  CString path = (*m_pRecentFileList)[index];
  // An entry that fails to open is removed from the list. The command still counts as handled, so
  // TRUE is returned.
  if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
  return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (m_pRecentFileList) m_pRecentFileList->UpdateMenu(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CWinApp::OnAppExit() {
  // Exit takes the same route as closing the window, so the window's WM_CLOSE handling can still
  // refuse.
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// ---- recent files ----

CRecentFileList::CRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize)
    : m_nSize(nSize), m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat),
      m_arrNames(static_cast<size_t>(nSize)) {}

// Moves a path to the front, keeping at most m_nSize names. With [A, B, C, D], adding C gives [C,
// A, B, D], while adding E gives [E, A, B, C] and drops D. Paths are made absolute and compared
// without regard to case, so a file is not listed twice under relative and full names.
void CRecentFileList::Add(LPCWSTR lpszPathName) {
  if (!lpszPathName || !*lpszPathName || m_nSize <= 0) return;
  WCHAR full[MAX_PATH];
  CString path = GetFullPathNameW(lpszPathName, MAX_PATH, full, nullptr) ? CString(full) : CString(lpszPathName);
  int at = m_nSize - 1;
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i].CompareNoCase(path) == 0) {
      at = i;
      break;
    }
  }
  for (int i = at; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nSize) return;
  // Closing the gap matters because WriteList and UpdateMenu both stop at the first empty name.
  for (int i = nIndex; i < m_nSize - 1; ++i) m_arrNames[i] = m_arrNames[i + 1];
  m_arrNames[m_nSize - 1].Empty();
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    // Stored names count from 1, so with the format "File%d" slot 0 is read from "File1". A
    // missing entry becomes an empty slot.
    entry.Format(m_strEntryFormat, i + 1);
    m_arrNames[i] = app->GetProfileString(m_strSectionName, entry, L"");
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  app->WriteProfileString(m_strSectionName, nullptr, nullptr);  // drop entries that are gone
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i].IsEmpty()) break;
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    app->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
  }
}

// Rebuilds the recent-file items in place each time the menu is updated. The ids from m_nID up to
// m_nID + m_nSize - 1 must belong to this list alone, since any items carrying them are deleted
// first.
void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  CMenu* pMenu = pCmdUI->m_pMenu;
  // Without a menu, the command is shown by something else, such as a button, and there is only an
  // enabled state to set.
  if (!pMenu) {
    pCmdUI->Enable(!m_arrNames.empty() && !m_arrNames[0].IsEmpty());
    return;
  }
  for (int i = 0; i < m_nSize; ++i) pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
  int n = 0;
  for (int i = 0; i < m_nSize && !m_arrNames[i].IsEmpty(); ++i, ++n) {
    CString text;
    text.Format(L"&%d %s", i + 1, PathFindFileNameW(m_arrNames[i]));
    pMenu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(i), MF_STRING | MF_BYPOSITION,
                      pCmdUI->m_nID + static_cast<UINT>(i), text);
  }
  if (n == 0) {
    // The greyed placeholder takes the first id, so the next update finds and deletes it and there
    // is still an item to trigger that update.
    pMenu->InsertMenu(pCmdUI->m_nIndex, MF_STRING | MF_BYPOSITION | MF_GRAYED, pCmdUI->m_nID, L"Recent File");
    n = 1;
  }
  // Leaves the index on the last inserted item, so that the caller's walk goes on behind the
  // group. Three items from position 5 give 5 + 3 - 1 = 7.
  pCmdUI->m_nIndex += static_cast<UINT>(n) - 1;
  pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
  // Reports the enabled state as settled, so the menu update does not apply its own default to it.
  pCmdUI->m_bEnableChanged = TRUE;
}

// ---- context menus ----

CContextMenuManager::~CContextMenuManager() {
  for (Entry& e : m_menus) ::DestroyMenu(e.hMenu);
}

BOOL CContextMenuManager::AddMenu(LPCWSTR lpszName, UINT uiMenuResId) {
  HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(uiMenuResId));
  if (!hMenu) return FALSE;
  for (Entry& e : m_menus)
    if (e.name == lpszName) {
      ::DestroyMenu(e.hMenu);
      e.id = uiMenuResId;
      e.hMenu = hMenu;
      return TRUE;
    }
  m_menus.push_back({lpszName, uiMenuResId, hMenu});
  return TRUE;
}

BOOL CContextMenuManager::AddMenu(UINT uiMenuNameResId, UINT uiMenuResId) {
  CString name;
  name.LoadString(uiMenuNameResId);
  return AddMenu(name, uiMenuResId);
}

HMENU CContextMenuManager::GetMenuByName(LPCWSTR lpszName, UINT* puiOrigResID) const {
  for (const Entry& e : m_menus)
    if (e.name == lpszName) {
      if (puiOrigResID) *puiOrigResID = e.id;
      return e.hMenu;
    }
  return nullptr;
}

HMENU CContextMenuManager::GetMenuById(UINT nMenuResId) const {
  for (const Entry& e : m_menus)
    if (e.id == nMenuResId) return e.hMenu;
  return nullptr;
}

UINT CContextMenuManager::TrackPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bRightAlign) {
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  return AfxTrackPopupMenu(hmenuPopup, flags, x, y, pWndOwner ? pWndOwner->m_hWnd : nullptr);
}

UINT CContextMenuManager::ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage,
                                        BOOL bRightAlign) {
  HMENU hKept = GetMenuById(uiMenuResId);
  HMENU hMenu = hKept ? hKept : ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(uiMenuResId));
  if (!hMenu) return 0;
  HMENU hPopup = ::GetSubMenu(hMenu, 0);
  UINT result = 0;
  if (hPopup) {
    HWND hOwner = pWndOwner ? pWndOwner->m_hWnd : nullptr;
    // The owner's update handlers say which items are enabled.
    if (pWndOwner) AfxUpdateMenuCmdUI(CMenu::FromHandle(hPopup), pWndOwner, FALSE);
    UINT cmd = TrackPopupMenu(hPopup, x, y, pWndOwner, bRightAlign);
    if (cmd && bOwnMessage && hOwner) ::SendMessageW(hOwner, WM_COMMAND, cmd, 0);
    else if (cmd && hOwner && !bOwnMessage) ::PostMessageW(hOwner, WM_COMMAND, cmd, 0);
    result = cmd;
  }
  if (!hKept) ::DestroyMenu(hMenu);
  return result;
}

BOOL CMFCPopupMenu::Create(CWnd* pWndParent, int x, int y, HMENU hMenu, BOOL, BOOL bOwnMessage) {
  CWnd* pTarget = bOwnMessage ? pWndParent : AfxGetMainWnd();
  if (!pTarget) pTarget = pWndParent;
  HWND hTarget = pTarget ? pTarget->m_hWnd : nullptr;
  // The object goes first: the command's handler may show another popup menu.
  delete this;
  if (!hMenu || !::IsMenu(hMenu)) return FALSE;
  if (pTarget) AfxUpdateMenuCmdUI(CMenu::FromHandle(hMenu), pTarget, FALSE);
  UINT cmd = AfxTrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, hTarget);
  if (cmd && hTarget) ::SendMessageW(hTarget, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  return TRUE;
}

// ---- extended application ----

CWinAppEx::CWinAppEx(BOOL) : CWinApp(nullptr) {}

CWinAppEx::~CWinAppEx() {
  delete m_pContextMenuManager;
  delete m_pTooltipManager;
}

BOOL CWinAppEx::InitTooltipManager() {
  if (!m_pTooltipManager) m_pTooltipManager = new CTooltipManager;
  return TRUE;
}

int CWinAppEx::GetInt(LPCWSTR lpszEntry, int nDefault) {
  return static_cast<int>(GetProfileInt(GetRegSectionPath(), lpszEntry, nDefault));
}

BOOL CWinAppEx::WriteInt(LPCWSTR lpszEntry, int nValue) { return WriteProfileInt(GetRegSectionPath(), lpszEntry, nValue); }

BOOL CWinAppEx::InitContextMenuManager() {
  if (!m_pContextMenuManager) m_pContextMenuManager = new CContextMenuManager;
  return TRUE;
}

CString CWinAppEx::GetRegSectionPath(LPCWSTR szSectionAdd) {
  CString s = GetRegistryBase();
  if (szSectionAdd && *szSectionAdd) s += CString(L"\\") + szSectionAdd;
  return s;
}

// The ribbons of the main frame keep their quick-access commands in the workspace too.
static void ForEachRibbon(CWnd* pFrame, const std::function<void(CMFCRibbonBar*)>& fn) {
  // Looks only at direct children of the frame, so a ribbon nested deeper is not visited.
  for (HWND h = ::GetWindow(pFrame->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (auto* pRibbon = DYNAMIC_DOWNCAST(CMFCRibbonBar, CWnd::FromHandlePermanent(h))) fn(pRibbon);
}

// The main window's placement is the state the framework keeps itself; a program keeps its own
// through the custom-state hooks.
BOOL CWinAppEx::LoadState(CWnd* pFrame, LPCWSTR lpszSectionName) {
  // The custom hooks come before the frame check, so a program's own state is loaded even when
  // there is no window yet.
  PreLoadState();
  LoadCustomState();
  if (!pFrame || !pFrame->m_hWnd) return TRUE;
  ForEachRibbon(pFrame, [this](CMFCRibbonBar* p) { p->LoadState(GetRegSectionPath(L"Ribbon")); });
  // A given section name holds the placement directly and the panes under "\Panes", while the
  // ribbon uses the standard path either way. SaveState must build the same paths.
  CString section = lpszSectionName ? CString(lpszSectionName) : GetRegSectionPath(L"WindowPlacement");
  LPBYTE data = nullptr;
  UINT size = 0;
  // Data of another size is ignored and the window keeps its current placement. The buffer is
  // freed below in either case; after a failed read it is null, which delete[] accepts.
  if (GetProfileBinary(section, L"MainWindowRect", &data, &size) && size == sizeof(WINDOWPLACEMENT)) {
    WINDOWPLACEMENT wp;
    memcpy(&wp, data, sizeof wp);
    wp.length = sizeof wp;
    ::SetWindowPlacement(pFrame->m_hWnd, &wp);
  }
  delete[] data;
  if (auto* frame = DYNAMIC_DOWNCAST(CFrameWndEx, pFrame))
    frame->GetDockingManager()->LoadState(lpszSectionName ? CString(lpszSectionName) + L"\\Panes" : GetRegSectionPath(L"Panes"));
  return TRUE;
}

BOOL CWinAppEx::SaveState(CWnd* pFrame, LPCWSTR lpszSectionName) {
  SaveCustomState();
  // Placement, ribbon and panes can only be saved while the window exists, so this must be called
  // before the frame is destroyed.
  if (!pFrame || !pFrame->m_hWnd) return TRUE;
  ForEachRibbon(pFrame, [this](CMFCRibbonBar* p) { p->SaveState(GetRegSectionPath(L"Ribbon")); });
  CString section = lpszSectionName ? CString(lpszSectionName) : GetRegSectionPath(L"WindowPlacement");
  WINDOWPLACEMENT wp = {};
  // GetWindowPlacement requires the length to be filled in beforehand.
  wp.length = sizeof wp;
  if (::GetWindowPlacement(pFrame->m_hWnd, &wp))
    WriteProfileBinary(section, L"MainWindowRect", reinterpret_cast<LPBYTE>(&wp), sizeof wp);
  if (auto* frame = DYNAMIC_DOWNCAST(CFrameWndEx, pFrame))
    frame->GetDockingManager()->SaveState(lpszSectionName ? CString(lpszSectionName) + L"\\Panes" : GetRegSectionPath(L"Panes"));
  return TRUE;
}

int CWinAppEx::ExitInstance() { return CWinApp::ExitInstance(); }

// ---- OLE ----

namespace {
// Whether AfxOleInit initialised OLE on this thread, for AfxOleTerm.
thread_local bool t_bOleInitialized = false;
}  // namespace

BOOL AfxOleInit() {
  if (t_bOleInitialized) return TRUE;
  if (FAILED(::OleInitialize(nullptr))) return FALSE;
  t_bOleInitialized = true;
  return TRUE;
}

void AfxOleTerm(BOOL bJustRevoke) {
  if (bJustRevoke || !t_bOleInitialized) return;
  t_bOleInitialized = false;
  ::OleUninitialize();
}

void AfxEnableControlContainer() {}

// ---- shell requests ----

namespace {
AfxShellRequestHook g_shellRequestHook;
// What ShellExecute returns for a request it carried out (any value above 32).
const HINSTANCE kShellDone = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}  // namespace

void AfxSetShellRequestHook(AfxShellRequestHook hook) { g_shellRequestHook = std::move(hook); }

HINSTANCE AfxShellExecute(HWND hWnd, LPCWSTR lpszVerb, LPCWSTR lpszFile, LPCWSTR lpszParameters, LPCWSTR lpszDirectory,
                          int nShowCmd) {
  if (g_shellRequestHook && g_shellRequestHook(lpszVerb, lpszFile, lpszParameters)) return kShellDone;
  return ::ShellExecuteW(hWnd, lpszVerb, lpszFile, lpszParameters, lpszDirectory, nShowCmd);
}

// ---- entry ----

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = hInstance;
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  int code = -1;
  if (app->InitInstance()) {
    AfxTestLog(L"ready %p", app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr);
    code = app->Run();
  } else {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  }
  AfxTestLog(L"exit %d", code);
  return code;
}
