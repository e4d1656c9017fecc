// Command targets and windows with message maps.
//
// A message travels: AfxWndProc (the window procedure of every window we own) -> CWnd::WindowProc
// -> CWnd::OnWndMsg, which looks the message up in the class's message map and then in each base
// class's map, calling the first handler found; without one it goes to DefWindowProc (the
// window's original procedure). WM_COMMAND and WM_NOTIFY are first offered to the control that
// sent them ("reflection", ON_..._REFLECT entries in the control's map) and then routed as
// commands through OnCmdMsg, which frames override to pass commands on to views and documents.
//
// A map is written as
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//       ON_WM_PAINT()
//       ON_COMMAND(ID_EDIT_COPY, &CMyWnd::OnEditCopy)
//       ON_NOTIFY(NM_DBLCLK, IDC_LIST, &CMyWnd::OnDblClkList)
//     END_MESSAGE_MAP()
// Each entry is a small function (a lambda) that unpacks the message and calls the handler.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "afxstr.h"
#include "exception.h"
#include "gdi.h"
#include "geometry.h"
#include "object.h"

// Forward declarations are enough because this header uses these classes by pointer alone.
// CCmdTarget and CWnd are defined further down; the others stay incomplete here, so their members
// can't be used and a static_cast from CWnd* to CScrollBar* would not compile.
class CCmdTarget;
class CCmdUI;
class CWnd;
class CScrollBar;
class CMenu;
class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;

// One message (or command) as a handler entry sees it.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // The id that was really sent, not the first id of the matching entry. Range entries hand it to
  // their handler, which needs it to tell the commands apart.
  UINT nID;      // command or control id
  UINT nCode;    // notification code; colour type for WM_CTLCOLOR
  // Carried as void* and cast back by the entry's function without a check, so whoever fills it
  // must supply exactly the type that the entry kind expects.
  void* pExtra;  // CCmdUI* for update entries, AFX_NOTIFY* for notifications
  // Written only by entries whose message has a meaningful return value. Entries such as
  // ON_WM_SIZE leave it as the caller set it, so it has to be initialised before the dispatch.
  LRESULT lResult;
};

// Packs the two arguments of a notification handler into the single pExtra of OnCmdMsg. The
// matching code travels in nCode as MAKELONG(code, WM_NOTIFY): NM_DBLCLK cut to 0xFFFD, with
// WM_NOTIFY 0x004E above it, gives 0x004EFFFD. pResult is a pointer, so a handler writes straight
// into the sender's result.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Given to OnCmdMsg to ask only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
};

// A plain function pointer, so the lambdas in a map can't capture anything; all they need comes
// through pTarget and call. TRUE means the message was taken; the _EX and some _REFLECT entries
// can answer FALSE to let the search for a handler go on elsewhere.
typedef BOOL (*AFX_PMSGTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

// The ON_... macros fill this aggregate by position, so adding or reordering a field means
// changing each of them. ON_COMMAND(0xE122, f), for example, becomes {WM_COMMAND, 0, 0xE122,
// 0xE122, lambda, nullptr}.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message, WM_COMMAND, WM_NOTIFY, or WM_REFLECT_BASE + one of those
  // The macros cut control codes to a WORD, because WM_COMMAND carries only 16 bits of code.
  // NM_DBLCLK, which is 0xFFFFFFFD, is stored as 0xFFFD. CN_UPDATE_COMMAND_UI stays 0xFFFFFFFF, so
  // no 16-bit code can be mistaken for it.
  UINT nCode;     // control notification code (16 bits), CN_UPDATE_COMMAND_UI, or 0
  UINT nID;       // first command id
  // Equal to nID for an entry that serves one command; 0, like nID, where ids play no part, as for
  // plain window messages and reflected ones.
  UINT nLastID;   // last command id
  AFX_PMSGTHUNK pfn;
  // A registered message gets its number at run time, so the table stores the variable's address
  // and the number can be read when a message is looked up. Null for the other entries.
  const UINT* pnRegisteredMessage;  // ON_REGISTERED_MESSAGE: the variable holding the message
};

struct AFX_MSGMAP {
  // A function rather than a pointer to the base map: the base map is a static local of that
  // function and is built on its first call, so no order of initialisation between source files
  // matters.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Codes of the command route.
#define CN_COMMAND 0
// OnCmdMsg takes its code as int, so this value passes through as -1 and becomes 0xFFFFFFFF again
// when converted to UINT for the comparison with an entry.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))
// Reflected messages: the message a parent got, offered to the child that caused it.
#define WM_REFLECT_BASE 0xBC00
// WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC all arrive at ON_WM_CTLCOLOR as this one message.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// Standard command ids of the framework.
#define ID_FILE_NEW 0xE100
// Command ids must fit in 16 bits, since WM_COMMAND carries them in the low word of wParam. These
// lie above 0x7FFF, so they have to be handled as unsigned: held in a short, 0xE101 would turn
// negative and match nothing.
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_MRU_FILE1 0xE110
// The sixteen ids from ID_FILE_MRU_FILE1 to here are consecutive, so one range entry can cover
// them and a subtraction gives the index: 0xE113 - 0xE110 = 3.
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900

// Holds the part of message maps that needs no window, so that an object without an HWND can take
// commands too. Window messages are added by CWnd.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;

  // Routes a command (nCode CN_COMMAND or a control notification; MAKELONG(code, WM_NOTIFY) for
  // notifications; CN_UPDATE_COMMAND_UI with a CCmdUI*) to this object's handler. TRUE when a
  // handler took it (or, with pHandlerInfo, when one exists).
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

 protected:
  // Names the map of one particular class. A derived class's map refers to it as its base map,
  // which the virtual GetMessageMap could not serve for, because that one answers for the object's
  // real class.
  static const AFX_MSGMAP* GetThisMessageMap();
  // Gives the map of the object's most derived class that declares one, which is where a search
  // starts before it follows pfnGetBaseMap upwards.
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // First entry of this object's maps (derived first) that matches, or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
  // pEntry must not be null and must come from this object's own maps, as FindMessageEntry returns
  // it: the entry's function casts `this` to the class that wrote the map without checking.
  BOOL DispatchEntry(const AFX_MSGMAP_ENTRY* pEntry, AFX_MSGCALL& call) { return pEntry->pfn(this, call); }

  // CWnd derives from this class, but protected access would only let it reach these members
  // through a CWnd. Friendship lets it use them on any CCmdTarget.
  friend class CWnd;
};

// The id of the command whose handler runs on this thread (0 outside one): a handler that serves
// several commands tells them apart by it.
UINT AfxGetCurrentCommandID();

// Leaves the access at protected, so members declared after it in a class are protected unless
// another access label follows. The class then needs exactly one BEGIN_MESSAGE_MAP, in a source
// file and not in a header, because the functions it defines are not inline.
#define DECLARE_MESSAGE_MAP()                         \
 protected:                                           \
  static const AFX_MSGMAP* GetThisMessageMap();       \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function and an array that END_MESSAGE_MAP closes. The entries' lambdas sit inside a
// static member function of theClass, so they may call its protected and private handlers.
// baseClass should be the direct base: naming a more distant one leaves the entries of the classes
// between out of the search.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }        \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                        \
    typedef theClass ThisClass;                                                            \
    typedef baseClass TheBaseClass;                                                        \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The all-zero entry with its null function ends the list, as the array's length is not stored. It
// also makes a map without entries valid; a search in that map just moves on to the base class.
#define END_MESSAGE_MAP()                                                                  \
  {0, 0, 0, 0, nullptr, nullptr}};                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                      \
  }

// The function of one entry: `p` is the object (of the map's class), `c` the call.
#define AFX_MSG_THUNK(body)                                                \
  [](CCmdTarget* pTarget, AFX_MSGCALL& c) -> BOOL {                        \
    ThisClass* p = static_cast<ThisClass*>(pTarget);                       \
    (void)p;                                                               \
    (void)c;                                                               \
    body;                                                                  \
    return TRUE;                                                           \
  }
// Brings its own trailing comma, so entries are written without separators. The body may hold
// several statements, but a comma outside parentheses would split the macro argument. The
// resulting function returns TRUE, so default processing happens only if the handler itself calls
// for it, for example through the CWnd handler of the same name.
#define AFX_MSG_ENTRY(msg, body) {msg, 0, 0, 0, AFX_MSG_THUNK(body), nullptr},
// The casts to short keep the sign, as points left of or above the origin are normal with several
// monitors or a captured mouse. An lParam of 0x0014FFF6 gives (-10, 20); without the casts x would
// be 65526.
#define AFX_PT_LPARAM(lp) CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))
#define AFX_WND_WPARAM(wp) CWnd::FromHandle(reinterpret_cast<HWND>(wp))
#define AFX_WND_LPARAM(lp) CWnd::FromHandle(reinterpret_cast<HWND>(lp))

// Commands and control notifications. Handlers are named as &CClass::Handler.
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), AFX_MSG_THUNK((p->*(memberFxn))()), nullptr},
// Returns the handler's own BOOL, where ON_COMMAND reports TRUE regardless. A handler that answers
// FALSE leaves the command to be offered further along the route.
#define ON_COMMAND_EX(id, memberFxn)                                                           \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id),                       \
   [](CCmdTarget* pTarget, AFX_MSGCALL& c) -> BOOL {                                          \
     return (static_cast<ThisClass*>(pTarget)->*(memberFxn))(c.nID);                          \
   }, nullptr},
// Both ends belong to the range. With ID_FILE_MRU_FILE1 and ID_FILE_MRU_FILE16 as limits, id
// 0xE112 reaches the handler as its argument, and 0xE112 - 0xE110 = 2 is the index.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                               \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast),                  \
   AFX_MSG_THUNK((p->*(memberFxn))(c.nID)), nullptr},
// Shares WM_COMMAND with ON_COMMAND and differs in the code alone, so one id can have both a
// command entry and an update entry in the same map.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                   \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id),            \
   AFX_MSG_THUNK((p->*(memberFxn))(static_cast<CCmdUI*>(c.pExtra))), nullptr},
// Unlike ON_COMMAND_RANGE, this doesn't pass the id as an argument; the handler gets just the
// CCmdUI*.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                     \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(idLast),        \
   AFX_MSG_THUNK((p->*(memberFxn))(static_cast<CCmdUI*>(c.pExtra))), nullptr},
// The handler learns neither the id nor the code. If one handler serves several controls,
// ON_CONTROL_RANGE passes the id along.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                \
  {WM_COMMAND, static_cast<WORD>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id),  \
   AFX_MSG_THUNK((p->*(memberFxn))()), nullptr},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                  \
  {WM_COMMAND, static_cast<WORD>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast), \
   AFX_MSG_THUNK((p->*(memberFxn))(c.nID)), nullptr},
// BN_CLICKED is 0, the same as CN_COMMAND, so this produces the same keys as ON_COMMAND for that
// id. Having both in one map is pointless: the first one that matches is used. The same goes for
// STN_CLICKED.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// WM_NOTIFY: handler (NMHDR*, LRESULT*).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                 \
  {WM_NOTIFY, static_cast<WORD>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id),   \
   AFX_MSG_THUNK((p->*(memberFxn))(static_cast<AFX_NOTIFY*>(c.pExtra)->pNMHDR,                \
                                   static_cast<AFX_NOTIFY*>(c.pExtra)->pResult)), nullptr},
// Handler (UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                   \
  {WM_NOTIFY, static_cast<WORD>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast), \
   AFX_MSG_THUNK((p->*(memberFxn))(c.nID, static_cast<AFX_NOTIFY*>(c.pExtra)->pNMHDR,         \
                                   static_cast<AFX_NOTIFY*>(c.pExtra)->pResult)), nullptr},
// Handler BOOL (UINT id, NMHDR*, LRESULT*): FALSE routes the notification on.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                              \
  {WM_NOTIFY, static_cast<WORD>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id),   \
   [](CCmdTarget* pTarget, AFX_MSGCALL& c) -> BOOL {                                          \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                            \
     return (static_cast<ThisClass*>(pTarget)->*(memberFxn))(c.nID, n->pNMHDR, n->pResult);   \
   }, nullptr},

// Reflected to the control that sent them. Handler (NMHDR*, LRESULT*) / ().
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                             \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0,                         \
   AFX_MSG_THUNK((p->*(memberFxn))(static_cast<AFX_NOTIFY*>(c.pExtra)->pNMHDR,                \
                                   static_cast<AFX_NOTIFY*>(c.pExtra)->pResult)), nullptr},
// Handler BOOL (NMHDR*, LRESULT*): FALSE lets the parent handle it too.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                          \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0,                         \
   [](CCmdTarget* pTarget, AFX_MSGCALL& c) -> BOOL {                                          \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                            \
     return (static_cast<ThisClass*>(pTarget)->*(memberFxn))(n->pNMHDR, n->pResult);          \
   }, nullptr},
// The ids are 0 because the control receives its own notification, which leaves only the code to
// tell entries apart.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                            \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0,                        \
   AFX_MSG_THUNK((p->*(memberFxn))()), nullptr},
// The handler's FALSE is passed back so that the parent still gets the notification;
// ON_CONTROL_REFLECT always claims it.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                         \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0,                        \
   [](CCmdTarget* pTarget, AFX_MSGCALL&) -> BOOL {                                            \
     return (static_cast<ThisClass*>(pTarget)->*(memberFxn))();                               \
   }, nullptr},
// Handler HBRUSH CtlColor(CDC*, UINT nCtlColor); a null brush leaves it to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                              \
  {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                    \
   [](CCmdTarget* pTarget, AFX_MSGCALL& c) -> BOOL {                                          \
     HBRUSH h = static_cast<ThisClass*>(pTarget)->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)), c.nCode); \
     c.lResult = reinterpret_cast<LRESULT>(h);                                                \
     return h != nullptr;                                                                     \
   }, nullptr},
// Calls DrawItem on the control itself, without a control id, and reports TRUE to the sender as
// the sign that the message was processed.
#define ON_WM_DRAWITEM_REFLECT() \
  AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, p->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); c.lResult = TRUE)
// Windows can send WM_MEASUREITEM while an owner-drawn control is still being created, so a
// control that is attached to its object only afterwards may never see it.
#define ON_WM_MEASUREITEM_REFLECT() \
  AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, p->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); c.lResult = TRUE)

// Any message: handler LRESULT (WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  AFX_MSG_ENTRY(static_cast<UINT>(message), c.lResult = (p->*(memberFxn))(c.wParam, c.lParam))
// 0xFFFFFFFF is just a filler, since no real message has that number; the number to compare lies
// behind the pointer. The argument must be a UINT variable that lives as long as the map, not a
// call to RegisterWindowMessage, because its address is kept.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                    \
  {0xFFFFFFFF, 0, 0, 0, AFX_MSG_THUNK(c.lResult = (p->*(memberFxn))(c.wParam, c.lParam)), &(nMessageVariable)},

// Window messages, unpacked into the handlers CWnd declares.
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, c.lResult = p->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, p->OnDestroy())
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, p->OnNcDestroy())
// A handler that doesn't pass the message on keeps the window open, as it is the default
// processing of WM_CLOSE that destroys it.
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, p->OnClose())
// The handler must validate the update region, by BeginPaint and EndPaint or by default
// processing. Otherwise Windows keeps generating WM_PAINT for the same area.
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, p->OnPaint())
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, p->OnNcPaint())
// A nonzero result tells Windows that the background is done; with 0 it stays marked for erasing
// and BeginPaint reports that in fErase.
#define ON_WM_ERASEBKGND() \
  AFX_MSG_ENTRY(WM_ERASEBKGND, c.lResult = p->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam))))
// The sizes are taken unsigned, as a client area can't be negative, whereas ON_WM_MOVE below needs
// signed words: a window at x = -20 arrives as 0xFFEC.
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, p->OnSize(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_MOVE() \
  AFX_MSG_ENTRY(WM_MOVE, p->OnMove(static_cast<short>(LOWORD(c.lParam)), static_cast<short>(HIWORD(c.lParam))))
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, p->OnTimer(static_cast<UINT_PTR>(c.wParam)))
#define ON_WM_SHOWWINDOW() \
  AFX_MSG_ENTRY(WM_SHOWWINDOW, p->OnShowWindow(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam)))
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, p->OnSetFocus(AFX_WND_WPARAM(c.wParam)))
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, p->OnKillFocus(AFX_WND_WPARAM(c.wParam)))
// The point is in screen coordinates. When the menu is asked for from the keyboard lParam is -1,
// which unpacks to (-1, -1), and the handler has to choose a place itself.
#define ON_WM_CONTEXTMENU() AFX_MSG_ENTRY(WM_CONTEXTMENU, p->OnContextMenu(AFX_WND_WPARAM(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_LBUTTONDOWN() AFX_MSG_ENTRY(WM_LBUTTONDOWN, p->OnLButtonDown(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_LBUTTONUP() AFX_MSG_ENTRY(WM_LBUTTONUP, p->OnLButtonUp(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_LBUTTONDBLCLK() \
  AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, p->OnLButtonDblClk(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_RBUTTONDOWN() AFX_MSG_ENTRY(WM_RBUTTONDOWN, p->OnRButtonDown(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_RBUTTONUP() AFX_MSG_ENTRY(WM_RBUTTONUP, p->OnRButtonUp(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_MOUSEMOVE() AFX_MSG_ENTRY(WM_MOUSEMOVE, p->OnMouseMove(static_cast<UINT>(c.wParam), AFX_PT_LPARAM(c.lParam)))
// The delta is signed: a notch towards the user is -120, and fine wheels send smaller steps.
// Unlike the points of the button and move messages, this one is in screen coordinates and needs
// ScreenToClient before it is compared with client positions.
#define ON_WM_MOUSEWHEEL()                                                                    \
  AFX_MSG_ENTRY(WM_MOUSEWHEEL, c.lResult = p->OnMouseWheel(GET_KEYSTATE_WPARAM(c.wParam),     \
                                                           GET_WHEEL_DELTA_WPARAM(c.wParam), AFX_PT_LPARAM(c.lParam)))
#define ON_WM_MOUSEACTIVATE()                                                                 \
  AFX_MSG_ENTRY(WM_MOUSEACTIVATE, c.lResult = p->OnMouseActivate(AFX_WND_WPARAM(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
// A result of TRUE ends the processing of the cursor, so a handler that has set one must return
// TRUE or a default cursor may replace it.
#define ON_WM_SETCURSOR() \
  AFX_MSG_ENTRY(WM_SETCURSOR, c.lResult = p->OnSetCursor(AFX_WND_WPARAM(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
// nFlags is the high word of lParam, so the system's bit numbers drop by 16: the "was already
// down" flag, bit 30, is tested as 0x4000 (KF_REPEAT).
#define ON_WM_KEYDOWN() \
  AFX_MSG_ENTRY(WM_KEYDOWN, p->OnKeyDown(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, p->OnKeyUp(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, p->OnChar(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, c.lResult = p->OnGetDlgCode())
// The position travels in 16 bits and goes through short to keep its sign: 0xFFFB becomes -5,
// which the UINT parameter holds as 0xFFFFFFFB and a cast to int turns back into -5. Larger ranges
// need GetScrollInfo. lParam is 0 when the bar is part of the window itself. The cast is a
// reinterpret_cast because CScrollBar is only declared here.
#define ON_WM_HSCROLL()                                                                       \
  AFX_MSG_ENTRY(WM_HSCROLL, p->OnHScroll(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)), \
                                         reinterpret_cast<CScrollBar*>(AFX_WND_LPARAM(c.lParam))))
#define ON_WM_VSCROLL()                                                                       \
  AFX_MSG_ENTRY(WM_VSCROLL, p->OnVScroll(LOWORD(c.wParam), static_cast<short>(HIWORD(c.wParam)), \
                                         reinterpret_cast<CScrollBar*>(AFX_WND_LPARAM(c.lParam))))
// The brush is returned as the message result and Windows doesn't free it, so it must outlive the
// call and still has an owner who deletes it.
#define ON_WM_CTLCOLOR()                                                                      \
  AFX_MSG_ENTRY(WM_CTLCOLOR, c.lResult = reinterpret_cast<LRESULT>(p->OnCtlColor(             \
                                 CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)), AFX_WND_LPARAM(c.lParam), c.nCode)))
#define ON_WM_DRAWITEM() \
  AFX_MSG_ENTRY(WM_DRAWITEM, p->OnDrawItem(static_cast<int>(c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); c.lResult = TRUE)
#define ON_WM_MEASUREITEM() \
  AFX_MSG_ENTRY(WM_MEASUREITEM, p->OnMeasureItem(static_cast<int>(c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); c.lResult = TRUE)
// Windows fills the structure with its defaults before sending it, so a handler changes only the
// limits it cares about. For a window with a sizing frame it can arrive before WM_CREATE, when
// members set up in OnCreate are not ready yet.
#define ON_WM_GETMINMAXINFO() AFX_MSG_ENTRY(WM_GETMINMAXINFO, p->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c.lParam)))
#define ON_WM_ACTIVATE() \
  AFX_MSG_ENTRY(WM_ACTIVATE, p->OnActivate(LOWORD(c.wParam), AFX_WND_LPARAM(c.lParam), HIWORD(c.wParam)))
// The id is passed unmasked, and Windows uses its low four bits internally. Compare (nID &
// 0xFFF0): dragging by the caption can arrive as 0xF012, which masks to SC_MOVE, 0xF010.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, p->OnSysCommand(static_cast<UINT>(c.wParam), c.lParam))
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY(WM_NCHITTEST, c.lResult = p->OnNcHitTest(AFX_PT_LPARAM(c.lParam)))
#define ON_WM_DROPFILES() AFX_MSG_ENTRY(WM_DROPFILES, p->OnDropFiles(reinterpret_cast<HDROP>(c.wParam)))
#define ON_WM_SETTINGCHANGE() \
  AFX_MSG_ENTRY(WM_SETTINGCHANGE, p->OnSettingChange(static_cast<UINT>(c.wParam), reinterpret_cast<LPCWSTR>(c.lParam)))
// It is the default processing of this message that sends WM_SIZE and WM_MOVE. A handler that
// doesn't pass it on also silences OnSize and OnMove.
#define ON_WM_WINDOWPOSCHANGED() AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED, p->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(c.lParam)))
// Arrives before the change takes effect, so a handler can still alter the position, size or flags
// in the structure.
#define ON_WM_WINDOWPOSCHANGING() \
  AFX_MSG_ENTRY(WM_WINDOWPOSCHANGING, p->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(c.lParam)))
// The data belongs to the sender and is valid only during the call; a handler that needs it later
// must copy it.
#define ON_WM_COPYDATA() \
  AFX_MSG_ENTRY(WM_COPYDATA, c.lResult = p->OnCopyData(AFX_WND_WPARAM(c.wParam), reinterpret_cast<COPYDATASTRUCT*>(c.lParam)))

// What the framework passes to a window it creates for a document or view.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// Window class of framework windows without one of their own.
#define AFX_WND_CLASS L"AfxWnd"
// Registers (once) a window class with these properties and gives its name; the name stays
// valid until the next call on this thread.
LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// Pairs a C++ object with an HWND, though the two have separate lifetimes: m_hWnd is null until a
// window is created or attached. The inline wrappers pass m_hWnd on without testing it, and some
// Windows functions give null a meaning of its own, so call them only while a window is attached.
class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  HWND m_hWnd = nullptr;

  CWnd() = default;
  ~CWnd() override;

  operator HWND() const { return m_hWnd; }
  // Reads the member directly, so a CWnd pointer that may be null has to be tested before the
  // call.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Compares handles, not objects: a temporary object and the permanent one for the same window
  // are equal, and so are two objects without a window.
  bool operator==(const CWnd& wnd) const { return wnd.m_hWnd == m_hWnd; }
  bool operator!=(const CWnd& wnd) const { return wnd.m_hWnd != m_hWnd; }

  // The object attached to a window: its own for windows of ours, otherwise a temporary one.
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Routes the messages of an existing window through this object's message map.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
  // The last but one parameter does double duty, as in CreateWindowEx: for a child window it is
  // the control id cast to HMENU, otherwise the menu.
  BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();

  // Hooks.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PreSubclassWindow() {}
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Does nothing here, so the object stays with whoever created it. A class whose objects live on
  // the heap and own themselves overrides it to delete the object.
  virtual void PostNcDestroy() {}
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the message was handled and what it returned are reported separately, because 0 is a
  // valid result for many messages. *pResult is meaningful only when TRUE is returned.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The low word of wParam is the id and the high word the notification code. lParam is the
  // control's handle, or 0 for a menu item or accelerator.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A message the parent got because of this control; TRUE when this control took it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Offers a message from hWndChild to that child first (reflection).
  static BOOL ReflectMsgToChild(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The current message to the window's original procedure.
  LRESULT Default();
  // Gives the address of this object's own member, so each object keeps its own original procedure
  // and writing through the pointer replaces it for this window alone.
  WNDPROC* GetSuperWndProcAddr() { return &m_pfnSuper; }

  // Messages.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  // Returns before the message is handled, so anything wParam or lParam points to must still exist
  // when the receiver gets to it; SendMessage above waits for the answer.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

  // Family.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // Returns the previous parent. Null makes the desktop the parent. Windows doesn't adjust
  // WS_CHILD and WS_POPUP to suit, so the caller changes those styles.
  CWnd* SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr)); }
  // Gives the owner only and finds none for a child window, while GetParent returns the parent of
  // a child and the owner of a popup.
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const;
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID)); }
  // pWnd is dereferenced at once, so it must not be null, unlike the arguments of SetParent and
  // SetWindowPos, which may be.
  BOOL IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, pWnd->m_hWnd); }
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  // The active window of the calling thread only; GetForegroundWindow below looks at the whole
  // desktop and may find a window of another program.
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* FindWindow(LPCWSTR lpszClassName, LPCWSTR lpszWindowName) {
    return FromHandle(::FindWindowW(lpszClassName, lpszWindowName));
  }

  // State and style.
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  // The result is the former state, not success: nonzero means the window was disabled before.
  // ShowWindow likewise returns whether the window was visible.
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  void SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
  // nMaxCount includes the terminating null, while GetWindowTextLength leaves it out: a
  // five-character title needs a buffer and a count of 6.
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount); }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  // The window keeps only the handle and neither copies nor frees the font, so the CFont must live
  // as long as the window uses it.
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(AfxGdiHandle(pFont)), bRedraw);
  }
  CFont* GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }
  HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(BOOL bBigIcon) const { return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL)); }
  HMENU GetMenuHandle() const { return ::GetMenu(m_hWnd); }
  // Turning drawing back on doesn't repaint what changed meanwhile; follow SetRedraw(TRUE) with
  // Invalidate.
  void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw); }
  void SetDlgItemText(int nID, LPCWSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
  // Returns 0 both for the text "0" and when the text is no number; only lpTrans tells these
  // apart. A negative value comes back in the UINT, "-5" as 0xFFFFFFFB, and needs a cast to int.
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  // Not a plain yes or no: a three-state button can also give BST_INDETERMINATE, which is 2, so
  // compare with BST_CHECKED.
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) { ::CheckRadioButton(m_hWnd, nIDFirst, nIDLast, nIDCheck); }
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;

  // Geometry.
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
  void ScreenToClient(LPRECT lpRect) const;
  void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
  }
  // A RECT is laid out like two POINTs, top left and bottom right, hence the count of 2. With
  // exactly two points MapWindowPoints also treats them as a rectangle and keeps left and right in
  // order between mirrored windows.
  void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const { MapWindowPoints(pwndTo, reinterpret_cast<LPPOINT>(lpRect), 2); }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    // Turns edges into a size: {10, 20, 110, 70} moves the window to (10, 20) with width 100 and
    // height 50.
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
  }
  // A null pWndInsertAfter is the same value as HWND_TOP, so the window goes to the top of the Z
  // order unless nFlags contains SWP_NOZORDER.
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
  }
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);

  // Painting and timers.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  // A null lpRect marks the whole client area. The window must exist: with a null handle Windows
  // invalidates all windows instead.
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  // Sends WM_PAINT directly when there is something to paint, so OnPaint runs before this returns
  // and the state it draws must already be consistent.
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, static_cast<HRGN>(AfxGdiHandle(prgnUpdate)), flags);
  }
  BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
  // Each GetDC or GetWindowDC needs a ReleaseDC on the same window and thread. Without an attached
  // window it would give the DC of the whole screen.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, AfxDcHandle(pDC)); }
  // For use while handling WM_PAINT, and always paired with EndPaint on the same structure; it
  // validates the update region and hides the caret until then.
  CDC* BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
  void EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }
  // Without lpfnTimer the ticks arrive as WM_TIMER and so at OnTimer. Setting an id that is
  // already running on this window replaces that timer rather than adding a second.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  BOOL ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { return ::ShowScrollBar(m_hWnd, nBar, bShow); }
  void DragAcceptFiles(BOOL bAccept = TRUE);

  int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK);

 protected:
  WNDPROC m_pfnSuper = nullptr;  // the window's procedure before we subclassed it

  // Handlers of the standard messages; each passes the message on to the default processing.
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // These handlers are not virtual. A derived class declares one with the same name, and the entry
  // in its own map calls it through ThisClass*; without that entry the new function is never
  // reached by a message. An entry without a function of its own falls back to the one here.
  void OnDestroy();
  void OnNcDestroy();
  void OnClose();
  void OnPaint();
  void OnNcPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnSize(UINT nType, int cx, int cy);
  void OnMove(int x, int y);
  void OnTimer(UINT_PTR nIDEvent);
  void OnShowWindow(BOOL bShow, UINT nStatus);
  void OnSetFocus(CWnd* pOldWnd);
  void OnKillFocus(CWnd* pNewWnd);
  void OnContextMenu(CWnd* pWnd, CPoint pos);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRButtonDown(UINT nFlags, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  UINT OnGetDlgCode();
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  void OnSysCommand(UINT nID, LPARAM lParam);
  LRESULT OnNcHitTest(CPoint point);
  void OnDropFiles(HDROP hDropInfo);
  void OnSettingChange(UINT uFlags, LPCWSTR lpszSection);
  void OnWindowPosChanged(WINDOWPOS* lpwndpos);
  void OnWindowPosChanging(WINDOWPOS* lpwndpos);
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

  DECLARE_MESSAGE_MAP()

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Test seam: while set, every message to a window of ours is offered to the hook first; TRUE
// when the hook took it (its result in *pResult).
typedef std::function<BOOL(CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)> AfxWindowMessageHook;
// The hook may capture state, and whatever it captures by reference must stay alive until the hook
// is replaced.
void AfxSetWindowMessageHook(AfxWindowMessageHook hook);

// Makes the next window this thread creates belong to pWnd (attached and subclassed before its
// first message). Undone by AfxUnhookWindowCreate, which says whether the window was taken.
void AfxHookWindowCreate(CWnd* pWnd);
// Call this after the creation attempt even if it failed; a hook left pending would claim the next
// window this thread creates, whatever that is.
BOOL AfxUnhookWindowCreate();
