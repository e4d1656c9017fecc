#include "menu.h"

#include <map>

#include "afxcore.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {
// Temporary wrappers per thread; they never destroy their menus.
struct MenuTemps {
  std::map<HMENU, CMenu*> map;
  ~MenuTemps() { Clear(); }
  void Clear() {
    for (auto& e : map) {
      e.second->Detach();
      delete e.second;
    }
    map.clear();
  }
};
MenuTemps& Temps() {
  thread_local MenuTemps t;
  return t;
}
}  // namespace

// Pointers that FromHandle gave out on this thread are dead after this call, so callers must not
// keep them.
void AfxDeleteTempMenuMap() { Temps().Clear(); }

CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  auto& m = Temps().map;
  auto it = m.find(hMenu);
  if (it != m.end()) return it->second;
  CMenu* p = new CMenu;
  p->m_hMenu = hMenu;
  m[hMenu] = p;
  return p;
}

BOOL CMenu::Attach(HMENU hMenu) {
  if (!hMenu) return FALSE;
  // The menu held so far is destroyed, but only once the new handle is known not to be null; a
  // failed LoadMenu therefore leaves the old menu in place.
  DestroyMenu();
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
  return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource)));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach clears the member first, so a second call finds no menu and returns FALSE.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // With no buffer the call returns the length without the terminator: "Open" gives 4, so the
  // second call gets room for 5 characters.
  int n = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
  n = ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBuffer(n + 1), n + 1, nFlags);
  rString.ReleaseBuffer(n > 0 ? n : 0);
  return n;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  HWND hWnd = pWnd ? pWnd->m_hWnd : nullptr;
  UINT nCmd = AfxTrackPopupMenu(m_hMenu, nFlags, x, y, hWnd, lpRect);
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(nCmd);
  if (nCmd && hWnd) ::PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
  return TRUE;
}

namespace {
AfxPopupMenuHook g_popupMenuHook;
}  // namespace

void AfxSetPopupMenuHook(AfxPopupMenuHook hook) { g_popupMenuHook = std::move(hook); }

UINT AfxTrackPopupMenu(HMENU hPopup, UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect) {
  if (!hPopup) return 0;
  if (g_popupMenuHook) {
    if (hOwner && !(nFlags & TPM_NONOTIFY))
      ::SendMessageW(hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(0, FALSE));
    return g_popupMenuHook(hPopup, hOwner);
  }
  // An owner that is not in the foreground would leave the menu open after a click elsewhere.
  if (hOwner) ::SetForegroundWindow(::GetAncestor(hOwner, GA_ROOT));
  UINT nCmd = static_cast<UINT>(::TrackPopupMenu(hPopup, nFlags | TPM_RETURNCMD, x, y, 0, hOwner, lpRect));
  if (hOwner) ::PostMessageW(hOwner, WM_NULL, 0, 0);
  return nCmd;
}

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    if (m_pSubMenu) return;  // popups carry no command
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A window that loses its focus while being disabled would leave the dialog without one.
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(bOn);
  }
  // Tells DoUpdate that the handler has decided the state itself, even when it enabled the item.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
  }
}

void CCmdUI::SetText(LPCWSTR lpszText) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // ModifyMenu replaces the item's flags along with its text, so the grayed and checked state is
    // read first and passed back in.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
  } else if (m_pOther) {
    m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and popups
  m_bEnableChanged = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    // Given an info structure, OnCmdMsg only looks for a command handler and doesn't run it, so an
    // item without one is grayed.
    AFX_CMDHANDLERINFO info = {nullptr};
    BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(bHandler);
    bResult = TRUE;
  }
  return bResult;
}

void AfxUpdateMenuCmdUI(CMenu* pPopup, CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  state.m_pMenu = pPopup;
  state.m_nIndexMax = pPopup->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = pPopup->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;
    if (state.m_nID == static_cast<UINT>(-1)) continue;  // a submenu: updated when it opens
    state.m_pSubMenu = nullptr;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}
