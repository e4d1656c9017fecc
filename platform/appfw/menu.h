// Menus and the objects that carry a command's enabled/checked state to whatever shows it.
#pragma once

#include <windows.h>

#include <functional>

#include "wnd.h"

class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)
 public:
  HMENU m_hMenu = nullptr;

  CMenu() = default;
  ~CMenu() override { DestroyMenu(); }
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  static CMenu* FromHandle(HMENU hMenu);
  BOOL Attach(HMENU hMenu);
  HMENU Detach();

  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT nIDResource);
  BOOL DestroyMenu();

  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
  CMenu* GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr) {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr) {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr) {
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
  BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable) { return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable); }
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck); }
  UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
  // Shows the menu; commands go to pWnd as WM_COMMAND (TPM_RETURNCMD: returned instead).
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// The user-interface side of one command: a menu item, a button, a toolbar button, ... Update
// handlers (ON_UPDATE_COMMAND_UI) receive one and say what the command's state is.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;           // position in the menu or bar
  CMenu* m_pMenu = nullptr;    // for menu items
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;    // for windows (buttons, bars)
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE) { SetCheck(bOn ? 1 : 0); }
  virtual void SetText(LPCWSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks pTarget's update handlers; without one, and when asked to, the command is enabled
  // exactly when some handler would take it.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

// Private framework messages.
#define WM_IDLEUPDATECMDUI 0x0363  // wParam: disable commands without a handler
#define WM_INITIALUPDATE 0x0364    // sent to the views of a new frame
#define WM_SETMESSAGESTRING 0x0362

// Every popup menu the framework shows opens here, after the owner's update handlers ran: the
// chosen command, 0 when the menu was dismissed (TPM_RETURNCMD is implied; the caller sends the
// command on). Unless nFlags has TPM_NONOTIFY the owner gets WM_INITMENUPOPUP first, as the
// system's own menu loop sends it. While a popup-menu hook is set (test seam) the hook answers in
// place of a person and no menu shows.
UINT AfxTrackPopupMenu(HMENU hPopup, UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect = nullptr);
typedef std::function<UINT(HMENU hPopup, HWND hOwner)> AfxPopupMenuHook;
void AfxSetPopupMenuHook(AfxPopupMenuHook hook);

// Brings a popup menu's items up to date before it opens (frames do this on WM_INITMENUPOPUP).
void AfxUpdateMenuCmdUI(CMenu* pPopup, CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

#define ON_WM_INITMENUPOPUP()                                                                    \
  AFX_MSG_ENTRY(WM_INITMENUPOPUP, p->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(c.wParam)), \
                                                     LOWORD(c.lParam), HIWORD(c.lParam)))
