// The application object: one global CWinApp-derived object per program. It runs the message
// loop (with idle-time command-state updates), keeps the profile under
// HKEY_CURRENT_USER\Software\<company>\<application>, the recent-file list and the document
// templates, and takes the commands no window took.
#pragma once

#include <functional>
#include <vector>

#include "menu.h"
#include "tooltip.h"
#include "wnd.h"

class CDocTemplate;
class CDocument;
class CRecentFileList;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread() = default;
  CWnd* m_pMainWnd = nullptr;  // the thread's main window (for the application: the program's)
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance();
  // The message loop: ends when WM_QUIT arrives, then ExitInstance.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Idle work after the queue ran empty; TRUE asks for more idle calls (lCount counts them).
  virtual BOOL OnIdle(LONG lCount);
  virtual BOOL PumpMessage();

 protected:
  MSG m_msgCur = {};
};

// Parsed command line: for a program that opens one document type, a file name or nothing.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
  int m_nShellCommand = FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName;
  // One argument at a time, as CWinApp::ParseCommandLine hands them over.
  virtual void ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast);
};

class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, LPCWSTR lpszSection, LPCWSTR lpszEntryFormat, int nSize);
  int GetSize() const { return m_nSize; }
  const CString& operator[](int nIndex) const { return m_arrNames[nIndex]; }
  // Moves (or puts) the path to the front; the oldest falls off the end.
  void Add(LPCWSTR lpszPathName);
  void Remove(int nIndex);
  void ReadList();
  void WriteList();
  void UpdateMenu(CCmdUI* pCmdUI);

 private:
  int m_nSize;
  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;
  std::vector<CString> m_arrNames;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Becomes the process's application object; the name defaults to the program's file name
  // (or string AFX_IDS_APP_TITLE when the resources have it).
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;

  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_pszRegistryKey = nullptr;
  LPCWSTR m_pszProfileName = nullptr;
  LPCWSTR m_pszExeName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CRecentFileList* m_pRecentFileList = nullptr;

  // Registers the program for a restart by the system when m_dwRestartManagerSupportFlags has
  // the restart aspect, and gives the process the application id set with SetAppID.
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnIdle(LONG lCount) override;

  // Restart-manager aspects (AFX_RESTART_MANAGER_*). Only the restart itself is carried out here
  // (the program starts again without arguments); recovery, autosave and reopening files are not.
  DWORD m_dwRestartManagerSupportFlags = 0;
  // The taskbar's application id of the process (grouping of its windows), set by InitInstance.
  void SetAppID(LPCWSTR lpszAppID);
  LPCWSTR m_pszAppID = nullptr;

  // Profile under HKEY_CURRENT_USER\Software\<company>\<profile name>\<section>.
  void SetRegistryKey(LPCWSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCWSTR lpszSection);
  UINT GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue);
  CString GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault = nullptr);
  BOOL WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue);
  BOOL GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);  // delete[] *ppData
  BOOL WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes);

  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(LPCWSTR lpszPathName);

  void AddDocTemplate(CDocTemplate* pTemplate);
  CDocTemplate* GetFirstDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front(); }
  virtual CDocument* OpenDocumentFile(LPCWSTR lpszFileName);
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
  void EnableShellOpen() { m_bShellOpen = TRUE; }
  // Registers the first template's document type for the shell (file type, open command).
  void RegisterShellFileTypes(BOOL bCompat = FALSE);
  // File dialog of the document type; TRUE with the chosen path.
  BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate);

  HCURSOR LoadCursor(UINT nIDResource) const;
  HCURSOR LoadStandardCursor(LPCWSTR lpszCursorName) const { return ::LoadCursorW(nullptr, lpszCursorName); }
  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadStandardIcon(LPCWSTR lpszIconName) const { return ::LoadIconW(nullptr, lpszIconName); }
  void BeginWaitCursor();
  void EndWaitCursor();

  // Standard command handlers a program maps in its own message map.
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  BOOL OnOpenRecentFile(UINT nID);
  void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
  void OnAppExit();

 protected:
  BOOL m_bShellOpen = FALSE;
  std::vector<CDocTemplate*> m_templates;
  int m_nWaitCursorCount = 0;
  HCURSOR m_hcurWaitCursorRestore = nullptr;

 private:
  CString m_strAppName;
  CString m_strAppID;
  CString m_strRegistryKey;
  CString m_strProfileName;
  CString m_strExeName;
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore();
};

// Context menus registered by name from menu resources, shown at a screen point. Each menu
// registered is loaded once and kept: a program may change its items (GetMenuById) and every
// later show has the change.
class CContextMenuManager {
 public:
  CContextMenuManager() = default;
  ~CContextMenuManager();
  CContextMenuManager(const CContextMenuManager&) = delete;
  CContextMenuManager& operator=(const CContextMenuManager&) = delete;

  // FALSE when the menu resource cannot be loaded. A name registered again takes the new menu.
  BOOL AddMenu(LPCWSTR lpszName, UINT uiMenuResId);
  BOOL AddMenu(UINT uiMenuNameResId, UINT uiMenuResId);
  // The kept menu (its first popup is what shows); owned by the manager. Null when none.
  HMENU GetMenuByName(LPCWSTR lpszName, UINT* puiOrigResID = nullptr) const;
  HMENU GetMenuById(UINT nMenuResId) const;
  // The first popup of the menu, the kept copy when it was registered, else loaded for this show;
  // the owner's update handlers run first. The command chosen goes to pWndOwner as WM_COMMAND,
  // sent before this returns when bOwnMessage is TRUE, posted otherwise; it is also returned.
  UINT ShowPopupMenu(UINT uiMenuResId, int x, int y, CWnd* pWndOwner, BOOL bOwnMessage = FALSE,
                     BOOL bRightAlign = FALSE);
  UINT TrackPopupMenu(HMENU hmenuPopup, int x, int y, CWnd* pWndOwner, BOOL bRightAlign = FALSE);

 private:
  struct Entry {
    CString name;
    UINT id;
    HMENU hMenu;
  };
  std::vector<Entry> m_menus;
};

// A popup menu shown at a screen point with the commands of the menu given (the menu is left to
// the caller). Made with new, as programs write it: Create shows the menu through the
// framework's popup seam and sends the chosen command, to pWndParent when bOwnMessage is TRUE,
// else to the main window, and then deletes the object. bLocked (no customising) changes
// nothing here: these menus are never customised.
class CMFCPopupMenu {
 public:
  CMFCPopupMenu() = default;
  virtual ~CMFCPopupMenu() = default;
  BOOL Create(CWnd* pWndParent, int x, int y, HMENU hMenu, BOOL bLocked = FALSE, BOOL bOwnMessage = FALSE);
};

// The application class with the program-wide services: context menus, keyboard and tooltip
// managers, and the window state kept in the profile around the main window's life.
class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)
 public:
  explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);
  ~CWinAppEx() override;

  BOOL InitContextMenuManager();
  BOOL InitKeyboardManager() { return TRUE; }
  BOOL InitTooltipManager();
  CTooltipManager* GetTooltipManager() { return m_pTooltipManager; }
  BOOL InitShellManager() { return TRUE; }
  CContextMenuManager* GetContextMenuManager() { return m_pContextMenuManager; }
  void EnableTaskbarInteraction(BOOL bEnable = TRUE) { m_bTaskbarInteraction = bEnable; }

  // Hooks around the main window: LoadState (PreLoadState, LoadCustomState, placement) when the
  // main frame is made, SaveState (SaveCustomState, placement) when it starts closing.
  virtual void PreLoadState() {}
  virtual void LoadCustomState() {}
  virtual void SaveCustomState() {}
  virtual BOOL LoadState(CWnd* pFrame, LPCWSTR lpszSectionName = nullptr);
  virtual BOOL SaveState(CWnd* pFrame, LPCWSTR lpszSectionName = nullptr);
  CString GetRegSectionPath(LPCWSTR szSectionAdd = L"");
  LPCWSTR GetRegistryBase() const { return L"Workspace"; }
  // A number kept in the workspace section of the profile (GetRegSectionPath()).
  int GetInt(LPCWSTR lpszEntry, int nDefault = 0);
  BOOL WriteInt(LPCWSTR lpszEntry, int nValue);

  int ExitInstance() override;

 protected:
  CContextMenuManager* m_pContextMenuManager = nullptr;
  CTooltipManager* m_pTooltipManager = nullptr;
  BOOL m_bTaskbarInteraction = TRUE;
};

// Every shell request of the framework and the program (open a document or an address with
// the program the system associates with it) goes through here: ShellExecuteW's result. While a
// shell-request hook is set (test seam) it sees each request first and returns TRUE when it
// took it in place of the system; the request then counts as done.
HINSTANCE AfxShellExecute(HWND hWnd, LPCWSTR lpszVerb, LPCWSTR lpszFile, LPCWSTR lpszParameters = nullptr,
                          LPCWSTR lpszDirectory = nullptr, int nShowCmd = SW_SHOWNORMAL);
typedef std::function<BOOL(LPCWSTR lpszVerb, LPCWSTR lpszFile, LPCWSTR lpszParameters)> AfxShellRequestHook;
void AfxSetShellRequestHook(AfxShellRequestHook hook);

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01
#define AFX_RESTART_MANAGER_SUPPORT_RECOVERY 0x02
#define AFX_RESTART_MANAGER_AUTOSAVE_AT_RESTART 0x04
#define AFX_RESTART_MANAGER_AUTOSAVE_AT_INTERVAL 0x08
#define AFX_RESTART_MANAGER_REOPEN_PREVIOUS_FILES 0x10
#define AFX_RESTART_MANAGER_RESTORE_AUTOSAVED_FILES 0x20
#define AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS 0x3F

// OLE for the calling (user-interface) thread: AfxOleInit initialises it, FALSE when it cannot
// (the thread already runs another apartment model); AfxOleTerm ends what AfxOleInit began
// (with bJustRevoke nothing: this framework registers no class objects of its own).
BOOL AfxOleInit();
void AfxOleTerm(BOOL bJustRevoke = FALSE);
// Dialogs may hold controls of outside servers; here a program states it, nothing more is
// needed (such controls are made by the windows that host them).
void AfxEnableControlContainer();

// Program entry, called by WinMain of the appfw_main library.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
void AfxPostQuitMessage(int nExitCode);
// Standard string resources of the framework (a program may give its own texts).
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
