/*
 * Implements the frame window that holds a view and its control bars, loads its menu, title and
 * accelerators from one resource id, and links the view, its document and the application.
 * LoadFrame creates the window; while that runs, OnCreate makes the view from the creation context
 * and lays out the client area, and InitialUpdateFrame then fills the view and shows the frame.
 * The active view is the shared state behind command routing, focus, the title and closing, so it
 * must be kept current through SetActiveView. Bars take their space from the client area first,
 * and the pane with id AFX_IDW_PANE_FIRST gets what is left.
 */
#include "frame.h"

#include "afxcore.h"
#include "appcore.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_ERASEBKGND()
  ON_WM_INITMENUPOPUP()
  ON_WM_DROPFILES()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
  ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() {
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // LoadFrame passes no class name, so its frames get a class here whose icon comes from
  // m_nIDResource.
  if (!cs.lpszClass) {
    HICON icon = m_nIDResource ? ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDResource)) : nullptr;
    // Win32 takes a system colour index plus one in place of a brush handle; the one is added so
    // that index 0 is not mistaken for no brush.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), icon);
  }
  return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCWSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  HMENU hMenu = nullptr;
  if (lpszMenuName) hMenu = ::LoadMenuW(AfxGetResourceHandle(), lpszMenuName);
  m_hMenuDefault = hMenu;
  if (lpszWindowName) m_strTitle = lpszWindowName;
  // The frame styles live in bits a top-level window does not use; they stay in the style.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, hMenu, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  // Stored before Create, because PreCreateWindow reads it during creation to find the icon.
  m_nIDResource = nIDResource;
  CString full;
  full.LoadString(nIDResource);
  // Only the first part of the string resource becomes the title: "Editor\nDoc\nNew" gives
  // "Editor", and a string without a line break is used whole.
  int nl = full.Find(L'\n');
  m_strTitle = nl < 0 ? full : full.Left(nl);
  // The menu is optional: Create is given a menu name only when the resource exists.
  HRSRC menu = ::FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource), reinterpret_cast<LPCWSTR>(RT_MENU));
  if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd,
              menu ? MAKEINTRESOURCEW(nIDResource) : nullptr, 0, pContext))
    return FALSE;
  m_hAccelTable = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // This is the pContext given to Create, carried through CreateEx; it is null when the caller
  // passed none.
  auto* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  // Returning -1 from WM_CREATE makes the window creation itself fail, so LoadFrame returns FALSE
  // when the view cannot be made.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CObject* p = pContext->m_pNewViewClass->CreateObject();
  auto* pView = DYNAMIC_DOWNCAST(CWnd, p);
  if (!pView) {
    delete p;
    return nullptr;
  }
  // The empty rectangle is enough, since OnCreate calls RecalcLayout once the view exists and that
  // gives it its real size.
  if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
  return pView;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  CView* pView = nullptr;
  if (!GetActiveView()) {
    CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST);
    pView = pane ? DYNAMIC_DOWNCAST(CView, pane) : nullptr;
    // The view becomes active without notice, so that GetActiveView already answers while the
    // initial update runs. It hears OnActivateView only afterwards, when it has its content. If a
    // view was active before, pView stays null and no activation is sent.
    if (pView) SetActiveView(pView, FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
  if (pView) pView->OnActivateView(TRUE, pView, pView);
  (void)pDoc;
  OnUpdateFrameTitle(TRUE);
  if (bMakeVisible) {
    CWinApp* app = AfxGetApp();
    // The main window follows the show command the program was started with; -1 leaves the choice
    // to ActivateFrame.
    ActivateFrame(app && app->m_pMainWnd == this ? app->m_nCmdShow : -1);
    UpdateWindow();
  }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (nCmdShow == -1) nCmdShow = IsIconic() ? SW_RESTORE : (IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL);
  // A frame created with WS_MAXIMIZE would otherwise be brought back to normal size by its first
  // showing.
  if ((GetStyle() & WS_MAXIMIZE) && (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW)) nCmdShow = SW_SHOWMAXIMIZED;
  ShowWindow(nCmdShow);
  RecalcLayout();
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pViewOld = m_pViewActive;
  if (pViewNew == pViewOld) return;
  // While the old view is told, no view is active, so a command or title update raised from its
  // handler does not reach the view being left.
  m_pViewActive = nullptr;
  if (bNotify && pViewOld) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
  m_pViewActive = pViewNew;
  if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::AddControlBar(CWnd* pBar, UINT nSide) {
  // Adding a bar again moves it to the end of the order and to its new side instead of listing it
  // twice.
  RemoveControlBar(pBar);
  m_bars.push_back({pBar, nSide});
  if (m_hWnd) RecalcLayout();
}

void CFrameWnd::RemoveControlBar(CWnd* pBar) {
  for (auto it = m_bars.begin(); it != m_bars.end(); ++it)
    if (it->pWnd == pBar) {
      // Only the entry goes: the bar is neither hidden nor destroyed, and its space is given back
      // at the next RecalcLayout.
      m_bars.erase(it);
      break;
    }
}

BOOL CFrameWnd::IsControlBar(const CWnd* pBar) const {
  for (const Bar& b : m_bars)
    if (b.pWnd == pBar) return TRUE;
  return FALSE;
}

void CFrameWnd::LayoutControlBars(CRect& client) {
  // Bars in the order they were added take their edge; a bar's size across its edge is its
  // current window size. The style bit, not IsWindowVisible, says whether a bar is shown, so
  // a frame lays out the same while it is still hidden.
  for (const Bar& b : m_bars) {
    if (!b.pWnd->m_hWnd || !(b.pWnd->GetStyle() & WS_VISIBLE)) continue;
    CRect r;
    b.pWnd->GetWindowRect(r);
    CRect place = client;
    // Each bar shrinks the area for those after it. In an 800 by 600 client, a top bar 30 high
    // takes 0 to 30 and a bottom bar 20 high then takes 580 to 600; a left bar added next spans
    // only 30 to 580, while one added first would span the full height.
    switch (b.nSide) {
      case AFX_IDW_DOCKBAR_TOP: place.bottom = client.top + r.Height(); client.top = place.bottom; break;
      case AFX_IDW_DOCKBAR_BOTTOM: place.top = client.bottom - r.Height(); client.bottom = place.top; break;
      case AFX_IDW_DOCKBAR_LEFT: place.right = client.left + r.Width(); client.left = place.right; break;
      default: place.left = client.right - r.Width(); client.right = place.left; break;
    }
    b.pWnd->MoveWindow(place);
  }
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(client);
  LayoutControlBars(client);
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(client);
}

// A bar's show/hide command has the bar's window id: the bar is the child with that id.
void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
  CWnd* pBar = GetDlgItem(static_cast<int>(pCmdUI->m_nID));
  if (!pBar) {
    // Without such a child the item is left for another handler to update.
    pCmdUI->ContinueRouting();
    return;
  }
  pCmdUI->SetCheck((pBar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
  CWnd* pBar = GetDlgItem(static_cast<int>(nID));
  // FALSE lets the command go on to other handlers.
  if (!pBar) return FALSE;
  pBar->ShowWindow((pBar->GetStyle() & WS_VISIBLE) ? SW_HIDE : SW_SHOW);
  RecalcLayout();
  return TRUE;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A minimized frame has no useful client area, so bars and view keep their places until it is
  // restored.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
  else CWnd::OnSetFocus(pOldWnd);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC) {
  // The view covers the client area: erasing under it only flickers.
  if (m_pViewActive && m_pViewActive->m_hWnd) return TRUE;
  return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnClose() {
  CDocument* pDoc = GetActiveDocument();
  if (pDoc && !pDoc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // Closing the main window ends the program: every document must agree.
    if (CDocTemplate* t = app->GetFirstDocTemplate()) {
      POSITION pos = t->GetFirstDocPosition();
      while (pos) {
        CDocument* d = t->GetNextDoc(pos);
        // The active document was already asked through CanCloseFrame, so it is skipped here. One
        // refusal keeps the frame open.
        if (d && d != pDoc && !d->SaveModified()) return;
      }
    }
  }
  if (pDoc && pDoc->m_bAutoDelete) {
    // The document closes its frames (this one among them).
    pDoc->OnCloseDocument();
    return;
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // Cleared first, so the application no longer points at a window that is going away; only the
    // main window ends the message loop.
    app->m_pMainWnd = nullptr;
    AfxPostQuitMessage(0);
  }
  CWnd::OnDestroy();
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active view first (it passes on to its document), then the frame, then the application.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A command from a menu or an accelerator is routed only while its update handler allows it.
  if (lParam == 0 && HIWORD(wParam) <= 1) {
    // The probe runs the same update handlers as a menu item but only records the enabled state.
    // An accelerator can arrive without its menu ever having been opened, so the state shown there
    // cannot be relied on.
    struct Probe : CCmdUI {
      BOOL enabled = TRUE;
      void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
      }
      void SetCheck(int) override {}
      void SetText(LPCWSTR) override {}
    } probe;
    probe.m_nID = LOWORD(wParam);
    probe.DoUpdate(this, m_bAutoMenuEnable);
    // TRUE reports the disabled command as handled, which stops it here.
    if (!probe.enabled) return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (m_hAccelTable && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
      ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, pMsg))
    return TRUE;
  return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu) return;
  AfxUpdateMenuCmdUI(pPopupMenu, this, m_bAutoMenuEnable);
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo) {
  ::SetActiveWindow(m_hWnd);
  CWinApp* pApp = AfxGetApp();
  UINT nFiles = ::DragQueryFileW(hDropInfo, 0xFFFFFFFF, nullptr, 0);
  // The application is tested in the loop condition, not by an early return, so DragFinish still
  // frees the drop handle.
  for (UINT i = 0; pApp && i < nFiles; ++i) {
    // With no buffer the call returns the length without the terminator: "C:\a.txt" gives 8, so 9
    // characters are reserved and 8 kept.
    UINT n = ::DragQueryFileW(hDropInfo, i, nullptr, 0);
    CString path;
    n = ::DragQueryFileW(hDropInfo, i, path.GetBuffer(static_cast<int>(n) + 1), n + 1);
    path.ReleaseBuffer(static_cast<int>(n));
    if (!path.IsEmpty()) pApp->OpenDocumentFile(path);
  }
  ::DragFinish(hDropInfo);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  OnUpdateFrameTitle(TRUE);
  return 0;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!m_hWnd) return;
  CString title = m_strTitle;
  CDocument* pDoc = GetActiveDocument();
  // With frame title "Editor" and document "notes", FWS_PREFIXTITLE gives "notes - Editor",
  // otherwise the result is "Editor - notes". Without an active document or a document title,
  // "Editor" stands alone.
  if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && pDoc && !pDoc->GetTitle().IsEmpty()) {
    if (GetStyle() & FWS_PREFIXTITLE) title = pDoc->GetTitle() + L" - " + m_strTitle;
    else title = m_strTitle + L" - " + pDoc->GetTitle();
  }
  CString current;
  GetWindowText(current);
  // This runs on each idle update, so the caption is set only when it differs, which avoids
  // needless repainting.
  if (current != title) SetWindowText(title);
}

void CFrameWnd::SetMessageText(LPCWSTR lpszText) { SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText)); }

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  if (!m_pStatusBar || !m_pStatusBar->m_hWnd) return 0;
  CString text;
  // Text takes precedence over a string id; when both are zero the status bar is cleared.
  if (lParam) text = reinterpret_cast<LPCWSTR>(lParam);
  else if (wParam) text.LoadString(static_cast<UINT>(wParam));
  m_pStatusBar->SetWindowText(text);
  return 0;
}

// Parent frame lookups of any window.
CFrameWnd* CWnd::GetParentFrame() const {
  // The walk starts at the parent, so a frame never finds itself. ::GetParent returns the owner
  // for an owned popup, so a dialog can find the frame that owns it.
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* p = CWnd::FromHandlePermanent(h);
    if (p && p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  // Unlike GetParentFrame, a window that is itself a frame counts, so a top-level frame returns
  // itself. The result is null when no frame is found.
  CFrameWnd* f = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                    : GetParentFrame();
  while (f) {
    CFrameWnd* up = f->GetParentFrame();
    if (!up) break;
    f = up;
  }
  return f;
}
