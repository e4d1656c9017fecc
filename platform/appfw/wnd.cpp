#include "wnd.h"

#include <shellapi.h>

#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "afxcore.h"
#include "crt_format.h"
#include "dialog.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

void AfxDeleteTempGdiMaps();

namespace {

// Windows attached to objects of ours. Any thread may look a window up (a worker's
// SendMessage runs on the window's thread, but FromHandle may be called anywhere).
std::mutex g_mapLock;
// Holds only attached objects and does not own them. Temporary wrappers live in ThreadState, so
// each thread has its own and they need no lock.
std::unordered_map<HWND, CWnd*> g_permanent;

// Per-thread because messages, hooks and window creation all belong to one thread. Its destructor
// frees the wrappers when the thread ends.
struct ThreadState {
  MSG lastMsg = {};        // the message being handled, for Default()
  CWnd* pWndInit = nullptr;  // the window CreateEx is making
  HHOOK hHookCbt = nullptr;
  UINT nCurrentCommand = 0;  // the command whose handler runs, for AfxGetCurrentCommandID
  std::map<HWND, CWnd*> temps;  // FromHandle wrappers of windows that are not ours
  ~ThreadState() { DeleteTemps(); }
  void DeleteTemps() {
    for (auto& e : temps) {
      // Clearing the handle first keeps the CWnd destructor away from the window, which belongs to
      // someone else.
      e.second->m_hWnd = nullptr;
      delete e.second;
    }
    temps.clear();
  }
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  ThreadState& st = State();
  // Room for seven characters is enough: a longer class name is cut but cannot then equal the
  // three-letter "IME".
  WCHAR cls[8] = {};
  // The system's input-method windows may be made on the way: they are not ours.
  if (code == HCBT_CREATEWND && st.pWndInit &&
      !(GetClassNameW(reinterpret_cast<HWND>(wParam), cls, 8) && lstrcmpiW(cls, L"IME") == 0)) {
    CWnd* pWnd = st.pWndInit;
    // Cleared before anything else so that a window created from within the calls below is not
    // taken for this object.
    st.pWndInit = nullptr;
    HWND hWnd = reinterpret_cast<HWND>(wParam);
    // HCBT_CREATEWND comes before WM_NCCREATE and WM_CREATE, so attaching here lets the object's
    // handlers see both.
    pWnd->Attach(hWnd);
    pWnd->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // The former procedure becomes the target of DefWindowProc. Storing AfxWndProc itself there
    // would make default handling call itself without end.
    if (old != &AfxWndProc) *pWnd->GetSuperWndProcAddr() = old;
  }
  return CallNextHookEx(st.hHookCbt, code, wParam, lParam);
}

}  // namespace

// Must be paired with AfxUnhookWindowCreate on the same thread. A hook already recorded is reused,
// and only the next window created is claimed for pWnd.
void AfxHookWindowCreate(CWnd* pWnd) {
  ThreadState& st = State();
  if (!st.hHookCbt) st.hHookCbt = SetWindowsHookExW(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
  st.pWndInit = pWnd;
}

BOOL AfxUnhookWindowCreate() {
  ThreadState& st = State();
  if (st.hHookCbt) {
    UnhookWindowsHookEx(st.hHookCbt);
    st.hHookCbt = nullptr;
  }
  // Still set means that the hook saw no window for the object, so creation failed before
  // attachment. FALSE tells the caller that no WM_NCDESTROY will arrive to clean up.
  if (st.pWndInit) {
    st.pWndInit = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Pointers that FromHandle returned for foreign windows on this thread are invalid after this
// call.
void AfxDeleteTempMaps() {
  State().DeleteTemps();
  AfxDeleteTempGdiMaps();
}

LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  // The name encodes all the arguments, so equal arguments find the class already registered. The
  // buffer belongs to the thread and is overwritten by its next call; copy the name to keep it
  // longer.
  thread_local WCHAR name[96];
  CrtFormatW(name, 96, L"Afx:%p:%x:%p:%p:%p", AfxGetInstanceHandle(), nClassStyle, hCursor, hbrBackground, hIcon);
  WNDCLASSW wc = {};
  if (GetClassInfoW(AfxGetInstanceHandle(), name, &wc)) return name;
  wc.style = nClassStyle;
  // Windows of this class start with the plain default procedure; AfxWndProc is put in per window
  // by the creation hook.
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.hIcon = hIcon;
  wc.lpszClassName = name;
  if (!RegisterClassW(&wc)) AfxThrowResourceException();
  return name;
}

static void RegisterDefaultClass() {
  WNDCLASSW wc = {};
  if (GetClassInfoW(AfxGetInstanceHandle(), AFX_WND_CLASS, &wc)) return;
  // Without CS_DBLCLKS the window would receive no double-click messages. No background brush is
  // set, so default erasing paints nothing.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = AFX_WND_CLASS;
  RegisterClassW(&wc);
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // Covers messages that arrive after the object has let go of its window.
  if (!pWnd) return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

namespace {
AfxWindowMessageHook g_windowMessageHook;
}  // namespace

void AfxSetWindowMessageHook(AfxWindowMessageHook hook) { g_windowMessageHook = std::move(hook); }

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lHooked = 0;
  if (g_windowMessageHook && g_windowMessageHook(pWnd, nMsg, wParam, lParam, &lHooked)) return lHooked;
  ThreadState& st = State();
  MSG saved = st.lastMsg;
  st.lastMsg.hwnd = hWnd;
  st.lastMsg.message = nMsg;
  st.lastMsg.wParam = wParam;
  st.lastMsg.lParam = lParam;
  LRESULT lResult = 0;
  // No exception may leave a window procedure: the system's frames are below us.
  try {
    lResult = pWnd->WindowProc(nMsg, wParam, lParam);
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
    lResult = nMsg == WM_CREATE ? -1 : 0;
  } catch (const std::exception& e) {
    AfxMessageBox(CString(e.what()), MB_ICONERROR);
    lResult = nMsg == WM_CREATE ? -1 : 0;
  }
  // A window whose WM_NCDESTROY handler did not reach CWnd::OnNcDestroy is let go here.
  if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) {
    pWnd->Detach();
    pWnd->PostNcDestroy();
  }
  st.lastMsg = saved;
  return lResult;
}

// ---- CCmdTarget ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      // The number of a registered message is known only at run time, so the entry points to the
      // variable holding it.
      UINT msg = e->pnRegisteredMessage ? *e->pnRegisteredMessage : e->nMessage;
      // The first match wins. The walk begins at the most derived class, so its entry hides one
      // for the same message in a base.
      if (msg == nMessage && e->nCode == nCode && e->nID <= nID && nID <= e->nLastID) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT nMsg = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  if (code != CN_UPDATE_COMMAND_UI) {
    // OnNotify packs both values into nCode. NM_CLICK, 0xFFFFFFFE, is cut to 0xFFFE and arrives as
    // 0x004EFFFE: the high word 0x4E is WM_NOTIFY and the low word is the code.
    // CN_UPDATE_COMMAND_UI is tested before the split and stays whole.
    if (HIWORD(code) == WM_NOTIFY) nMsg = WM_NOTIFY;
    code = LOWORD(code);
  }
  // Every map entry of the class chain whose id range holds nID is a candidate; an _EX handler
  // that answers FALSE passes the command on to the next one.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != nMsg || e->nCode != code || nID < e->nID || nID > e->nLastID) continue;
      // With pHandlerInfo the call is only a question: it names the target that has a handler and
      // runs nothing.
      if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
      }
      AFX_MSGCALL call = {nMsg, 0, 0, nID, code, pExtra, 0};
      // A handler shared by several commands asks which one runs; nested commands restore it.
      struct CommandScope {
        UINT& current;
        UINT saved;
        ~CommandScope() { current = saved; }
      } scope{State().nCurrentCommand, State().nCurrentCommand};
      if (nMsg == WM_COMMAND && code == CN_COMMAND) scope.current = nID;
      if (e->pfn(this, call)) return TRUE;
    }
  }
  return FALSE;
}

UINT AfxGetCurrentCommandID() { return State().nCurrentCommand; }

// ---- CWnd: attachment ----

CWnd::~CWnd() {
  // The derived part is already gone, so messages sent during this destruction reach CWnd's own
  // handlers and PostNcDestroy. Derived owners that need their handlers must destroy the window
  // earlier.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto it = g_permanent.find(hWnd);
  return it == g_permanent.end() ? nullptr : it->second;
}

// Returns the attached object if there is one, otherwise a wrapper made once per window and
// thread. Wrappers last until AfxDeleteTempMaps, so do not store the result for a foreign window.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd)) return p;
  auto& temps = State().temps;
  auto it = temps.find(hWnd);
  if (it != temps.end()) return it->second;
  CWnd* p = new CWnd;
  p->m_hWnd = hWnd;
  temps[hWnd] = p;
  return p;
}

BOOL CWnd::Attach(HWND hWndNew) {
  // An object holds one window at a time. The map entry is written without a look at its former
  // owner, which is why SubclassWindow checks that first.
  if (!hWndNew || m_hWnd) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_permanent[hWndNew] = this;
  }
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = g_permanent.find(h);
    // A wrapper can hold a window that another object owns; the comparison keeps that owner's
    // entry in place.
    if (it != g_permanent.end() && it->second == this) g_permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// For a window that already exists, so its WM_CREATE is past; set-up work belongs in
// PreSubclassWindow, which runs attached but before the procedure is exchanged.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!::IsWindow(hWnd) || FromHandlePermanent(hWnd) || !Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND hCtl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return hCtl ? SubclassWindow(hCtl) : FALSE;
}

// The window lives on with its former procedure. PostNcDestroy is not called, so the object stays
// with the caller.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- CWnd: creation ----

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    RegisterDefaultClass();
    cs.lpszClass = AFX_WND_CLASS;
  }
  return TRUE;
}

// Adds WS_CHILD whatever the style says and turns the rectangle's corners into a size: left 10,
// right 110 gives a width of 100. For child windows Win32 takes the control id in the menu
// argument, hence the cast.
BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd) return FALSE;  // one window per object
  CREATESTRUCTW cs = {};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = dwStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  // A refusal also calls PostNcDestroy, so an object that deletes itself there is gone when FALSE
  // comes back.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  ThreadState& st = State();
  // A window may be created while another creation is under way. Hiding the outer hook makes
  // AfxHookWindowCreate install a fresh one, and the unhook below then removes just that one.
  CWnd* outerInit = st.pWndInit;
  HHOOK outerHook = st.hHookCbt;
  st.hHookCbt = nullptr;
  AfxHookWindowCreate(this);
  HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  BOOL taken = AfxUnhookWindowCreate();
  st.pWndInit = outerInit;
  st.hHookCbt = outerHook;
  // If the hook did take the window and creation failed later, WM_NCDESTROY has already led to
  // PostNcDestroy; a second call could hit a deleted object. Only locals are used from here on.
  if (!taken) PostNcDestroy();  // the window never came into being: nothing else will clean up
  return hWnd != nullptr;
}

BOOL CWnd::DestroyWindow() {
  HWND h = m_hWnd;
  if (!h) return FALSE;
  // Must be worked out before the window goes, because WM_NCDESTROY removes the map entry. A
  // wrapper receives no such message and so has its handle cleared by hand.
  bool permanent = FromHandlePermanent(h) == this;
  // PostNcDestroy may delete this object: touch no member after the call for our own windows.
  BOOL result = ::DestroyWindow(h);
  if (!permanent) m_hWnd = nullptr;
  return result;
}

// ---- CWnd: message handling ----

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived: changes a handler made to its unpacked parameters have no
// effect.
LRESULT CWnd::Default() {
  const MSG& m = State().lastMsg;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT lResult = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (pResult) *pResult = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!OnNotify(wParam, lParam, &lResult)) return FALSE;
    if (pResult) *pResult = lResult;
    return TRUE;
  }

  UINT lookup = message;
  UINT nCode = 0;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    lookup = WM_CTLCOLOR;
    // The seven colour messages share one map entry, and the handler gets the control type as an
    // offset: WM_CTLCOLORSTATIC, 0x138, minus 0x132 gives 6.
    nCode = message - WM_CTLCOLORMSGBOX;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(lookup, 0, 0);
  if (!e) {
    // A parent without a handler of its own lets the control that asked draw itself.
    HWND hChild = nullptr;
    if (lookup == WM_CTLCOLOR) hChild = reinterpret_cast<HWND>(lParam);
    else if ((message == WM_DRAWITEM || message == WM_MEASUREITEM) && wParam != 0)
      hChild = ::GetDlgItem(m_hWnd, static_cast<int>(wParam));
    if (hChild && ReflectMsgToChild(hChild, message, wParam, lParam, pResult)) return TRUE;
    return FALSE;
  }
  AFX_MSGCALL call = {message, wParam, lParam, 0, nCode, nullptr, 0};
  // A handler answering FALSE counts as not having handled the message, so WindowProc goes on to
  // the default.
  if (!e->pfn(this, call)) return FALSE;
  if (pResult) *pResult = call.lResult;
  return TRUE;
}

BOOL CWnd::ReflectMsgToChild(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only attached objects can have handlers of interest, so no wrapper is made for a foreign
  // control.
  CWnd* pChild = FromHandlePermanent(hWndChild);
  return pChild ? pChild->OnChildNotify(message, wParam, lParam, pResult) : FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The offset keeps a message sent back by the parent apart from the same message addressed to
  // the control itself, so both can have entries in one map.
  UINT reflected = WM_REFLECT_BASE + message;
  UINT nCode = 0;
  void* pExtra = nullptr;
  AFX_NOTIFY notify = {pResult, nullptr};
  switch (message) {
    case WM_COMMAND:
      nCode = HIWORD(wParam);
      break;
    case WM_NOTIFY:
      notify.pNMHDR = reinterpret_cast<NMHDR*>(lParam);
      // Cut to 16 bits to match the code that OnCmdMsg compares with, as in OnNotify.
      nCode = static_cast<WORD>(notify.pNMHDR->code);
      pExtra = &notify;
      break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
      if (!e) return FALSE;
      AFX_MSGCALL call = {message, wParam, lParam, 0, message - WM_CTLCOLORMSGBOX, nullptr, 0};
      if (!e->pfn(this, call)) return FALSE;
      if (pResult) *pResult = call.lResult;
      return TRUE;
    }
    default:
      break;
  }
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(reflected, nCode, 0);
  if (!e) return FALSE;
  AFX_MSGCALL call = {reflected, wParam, lParam, 0, nCode, pExtra, 0};
  if (!e->pfn(this, call)) return FALSE;
  // A notification handler writes its result through notify.pResult; copying call.lResult here
  // would overwrite it.
  if (pResult && message != WM_NOTIFY) *pResult = call.lResult;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  if (hWndCtrl) {
    // The control may handle its own notification; when it does, the parent's command handlers do
    // not see it.
    if (ReflectMsgToChild(hWndCtrl, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  } else {
    nCode = CN_COMMAND;  // menu (0) and accelerator (1) commands route alike
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  if (!pNMHDR) return FALSE;
  if (pNMHDR->hwndFrom && ReflectMsgToChild(pNMHDR->hwndFrom, WM_NOTIFY, 0, lParam, pResult)) return TRUE;
  AFX_NOTIFY notify = {pResult, pNMHDR};
  UINT nID = static_cast<UINT>(pNMHDR->idFrom);
  // The control's id serves as the command id, so notifications use the same id ranges as
  // commands.
  return OnCmdMsg(nID, static_cast<int>(MAKELONG(static_cast<WORD>(pNMHDR->code), WM_NOTIFY)), &notify, nullptr);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (HWND h = ::GetTopWindow(m_hWnd); h; h = ::GetNextWindow(h, GW_HWNDNEXT)) {
    ::SendMessageW(h, message, wParam, lParam);
    // Each window gets the message before its own children. FromHandle may create wrappers for
    // foreign windows on the way.
    if (bDeep && ::GetTopWindow(h)) CWnd::FromHandle(h)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

// ---- CWnd: helpers ----

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return FromHandle(h);
}

static BOOL ModifyStyleImpl(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD dwStyle = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, nIndex));
  // Removal comes first, so a bit named in both stays set. Style 5 with remove 1 and add 2 gives 4
  // + 2 = 6. FALSE means that nothing had to change.
  DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
  if (dwStyle == dwNewStyle) return FALSE;
  ::SetWindowLongPtrW(hWnd, nIndex, static_cast<LONG_PTR>(dwNewStyle));
  // Frame changes need SWP_FRAMECHANGED in nFlags, since the system caches frame data until
  // SetWindowPos is told to refresh it.
  if (nFlags) ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleImpl(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleImpl(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::GetWindowText(CString& rString) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  ::GetWindowTextW(m_hWnd, rString.GetBuffer(n), n + 1);
  rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first so that a missing control yields an empty string and length 0.
  rString.Empty();
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (h) CWnd::FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

// A RECT is laid out as two POINTs, so adding 1 to the pointer reaches the bottom right corner.
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  RECT rcWnd, rcArea;
  ::GetWindowRect(m_hWnd, &rcWnd);
  HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  // A child is centred in its parent whatever alternate owner was given. A hidden, minimised or
  // absent centre window falls back to the work area.
  if (GetStyle() & WS_CHILD) hCenter = ::GetParent(m_hWnd);
  if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
    ::GetWindowRect(hCenter, &rcArea);
    // SetWindowPos positions a child in its parent's client coordinates, so the screen rectangle
    // has to be converted.
    if (GetStyle() & WS_CHILD) ::MapWindowPoints(nullptr, hCenter, reinterpret_cast<LPPOINT>(&rcArea), 2);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcArea, 0);
  }
  int w = rcWnd.right - rcWnd.left, h = rcWnd.bottom - rcWnd.top;
  // An area from 100 to 900 and a window 300 wide give (100 + 900 - 300) / 2 = 350, leaving 250 on
  // both sides.
  int x = (rcArea.left + rcArea.right - w) / 2;
  int y = (rcArea.top + rcArea.bottom - h) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Grows a client rectangle to the window rectangle for the current styles, with no menu allowed
// for.
void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT) {
  ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

void CWnd::DragAcceptFiles(BOOL bAccept) { ::DragAcceptFiles(m_hWnd, bAccept); }

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
  // The hook can answer in place of the user; -1 means that it did not, and the real box is shown.
  int answer = AfxCallMessageBoxHook(lpszText, nType);
  if (answer != -1) return answer;
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// ---- CWnd: default handlers ----

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  // Default handling comes first because it needs the handle and the former procedure, which may
  // free its own data now. Detaching here also keeps AfxCallWndProc from calling PostNcDestroy
  // again.
  Default();
  // The window is gone: let go of it; PostNcDestroy may delete this object.
  if (FromHandlePermanent(m_hWnd) == this) {
    Detach();
    PostNcDestroy();
  }
}
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
  const MSG& m = State().lastMsg;
  LRESULT lResult = 0;
  // The reflection is a direct call and leaves lastMsg on the parent's message, so Default below
  // still passes on the right one.
  if (pWnd && ReflectMsgToChild(pWnd->m_hWnd, m.message, m.wParam, m.lParam, &lResult))
    return reinterpret_cast<HBRUSH>(lResult);
  return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT) {
  const MSG& m = State().lastMsg;
  // Id 0 stands for a menu, which has no control to reflect to and goes straight to Default.
  HWND hCtl = nIDCtl ? ::GetDlgItem(m_hWnd, nIDCtl) : nullptr;
  if (!hCtl || !ReflectMsgToChild(hCtl, m.message, m.wParam, m.lParam, nullptr)) Default();
}
void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT) {
  const MSG& m = State().lastMsg;
  HWND hCtl = nIDCtl ? ::GetDlgItem(m_hWnd, nIDCtl) : nullptr;
  if (!hCtl || !ReflectMsgToChild(hCtl, m.message, m.wParam, m.lParam, nullptr)) Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }

// CWnd itself maps only WM_NCDESTROY. The other handlers above run when a derived class maps the
// message or calls them as its base version.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()
