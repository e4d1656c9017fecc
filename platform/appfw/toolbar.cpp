#include "toolbar.h"

#include <algorithm>

#include "afxcore.h"
#include "appcore.h"

IMPLEMENT_DYNCREATE(CMFCToolBarButton, CObject)
IMPLEMENT_DYNCREATE(CMFCToolBarMenuButton, CMFCToolBarButton)
IMPLEMENT_DYNAMIC(CMFCToolBar, CWnd)

namespace {

// A TOOLBAR resource as the resource compiler writes it.
#pragma pack(push, 2)
struct ToolBarResource {
  WORD wVersion;    // 1
  WORD wWidth;      // of one image in the bitmap strip
  WORD wHeight;
  WORD wItemCount;  // followed by wItemCount command ids; 0 is a separator
};
#pragma pack(pop)
constexpr WORD kToolBarResourceVersion = 1;
// The limit also keeps either side within a WORD, so the narrowing casts in the parser lose
// nothing.
constexpr WORD kMaxImageSide = 256;  // larger images are taken for a damaged resource
constexpr WORD kMaxItems = 1024;
constexpr COLORREF kImageBackground = RGB(192, 192, 192);  // strips are drawn on this grey

// The resource compiler in use writes the record with 32-bit fields and no version:
// width, height, count, then count ids, each a DWORD.
struct ToolBarResource32 {
  DWORD dwWidth;
  DWORD dwHeight;
  DWORD dwItemCount;
};

// Zero is refused along with oversized values, since an image list needs a real width and height.
bool SaneImageSize(DWORD width, DWORD height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Reads either layout; false for anything that is neither, or claims more than it holds.
bool ParseToolBarResource(const void* data, DWORD size, WORD& width, WORD& height, std::vector<UINT>& ids) {
  ids.clear();
  // The 32-bit layout is tried first and must match the size exactly: 3 items take 12 + 3 * 4 = 24
  // bytes. A 16-bit record cannot pass as one, because its version and width read together as one
  // DWORD: version 1 and width 16 give 0x00100001, far above the side limit.
  if (size >= sizeof(ToolBarResource32)) {
    const auto* r = static_cast<const ToolBarResource32*>(data);
    // The count is bounded before it is multiplied, so the size computation cannot overflow.
    if (r->dwItemCount <= kMaxItems && size == sizeof(ToolBarResource32) + r->dwItemCount * sizeof(DWORD) &&
        SaneImageSize(r->dwWidth, r->dwHeight)) {
      const auto* p = reinterpret_cast<const DWORD*>(r + 1);
      for (DWORD i = 0; i < r->dwItemCount; ++i) {
        // The ids read so far stay in the vector on this path, so a caller may use ids only after
        // a true result.
        if (p[i] > 0xFFFF) return false;  // command ids are 16-bit
        ids.push_back(p[i]);
      }
      width = static_cast<WORD>(r->dwWidth);
      height = static_cast<WORD>(r->dwHeight);
      return true;
    }
  }
  if (size < sizeof(ToolBarResource)) return false;
  const auto* r = static_cast<const ToolBarResource*>(data);
  // Here the size is only a lower bound, so trailing padding is accepted: 3 items need 8 + 3 * 2 =
  // 14 bytes, and 16 also pass.
  if (r->wVersion != kToolBarResourceVersion || !SaneImageSize(r->wWidth, r->wHeight) || r->wItemCount > kMaxItems ||
      size < sizeof(ToolBarResource) + r->wItemCount * sizeof(WORD))
    return false;
  const auto* p = reinterpret_cast<const WORD*>(r + 1);
  ids.assign(p, p + r->wItemCount);
  width = r->wWidth;
  height = r->wHeight;
  return true;
}

// The bitmap strip nID when it holds nImages images of width x height; null otherwise. Every
// button needs its image: a short strip is as damaged as a missing one.
HBITMAP LoadImageStrip(HINSTANCE hInst, UINT nID, int nImages, WORD width, WORD height) {
  // Zero sizes without LR_DEFAULTSIZE load the bitmap at its own size, which the check below
  // relies on. The caller owns the handle returned and must delete it.
  HBITMAP hBitmap = static_cast<HBITMAP>(::LoadImageW(hInst, MAKEINTRESOURCEW(nID), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!hBitmap) return nullptr;
  BITMAP bm = {};
  // Five images 16 pixels wide need a strip at least 80 pixels wide; a wider or taller strip is
  // accepted.
  if (!::GetObjectW(hBitmap, sizeof(bm), &bm) || bm.bmWidth < nImages * width || bm.bmHeight < height) {
    ::DeleteObject(hBitmap);
    return nullptr;
  }
  return hBitmap;
}

// The ids of toolbar resource nID, or false when it is missing or damaged.
bool ReadToolBarResource(HINSTANCE hInst, UINT nID, WORD& width, WORD& height, std::vector<UINT>& ids) {
  HRSRC hRes = ::FindResourceW(hInst, MAKEINTRESOURCEW(nID), MAKEINTRESOURCEW(241));  // RT_TOOLBAR
  if (!hRes) return false;
  HGLOBAL hData = ::LoadResource(hInst, hRes);
  // The pointer refers to the loaded module's own resource data, so it is neither freed nor
  // written to.
  const void* data = hData ? ::LockResource(hData) : nullptr;
  return data && ParseToolBarResource(data, ::SizeofResource(hInst, hRes), width, height, ids);
}

// Separators have no image in the strip, so ids 101, 0, 102 need two images.
int CountImages(const std::vector<UINT>& ids) {
  int n = 0;
  for (UINT id : ids)
    if (id != 0) ++n;
  return n;
}

// A deep copy of a popup menu, so that a button's menu outlives the one the caller built.
HMENU CopyPopupMenu(HMENU hSource, int depth = 0) {
  // The depth limit ends the recursion on menus nested too deeply. A submenu refused here comes
  // back null, and its item is then inserted without a popup.
  if (!hSource || !::IsMenu(hSource) || depth > 16) return nullptr;
  HMENU hCopy = ::CreatePopupMenu();
  if (!hCopy) return nullptr;
  int n = ::GetMenuItemCount(hSource);
  for (int i = 0; i < n; ++i) {
    // Item text beyond 255 characters is cut off by this buffer.
    WCHAR text[256] = {};
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = ARRAYSIZE(text);
    if (!::GetMenuItemInfoW(hSource, static_cast<UINT>(i), TRUE, &mii)) continue;
    // The submenu is copied as well, because a menu handle belongs to one parent. Once inserted it
    // belongs to hCopy, and destroying the top menu destroys the whole tree.
    if (mii.hSubMenu) mii.hSubMenu = CopyPopupMenu(mii.hSubMenu, depth + 1);
    mii.dwTypeData = text;
    ::InsertMenuItemW(hCopy, static_cast<UINT>(i), TRUE, &mii);
  }
  return hCopy;
}

// Carries an update handler's answer to the button of the command.
class CToolCmdUI : public CCmdUI {
 public:
  // Must be set before DoUpdate runs, since the overrides below send their messages to it.
  HWND m_hBar = nullptr;
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    // The present state is read first and a message sent only on a difference, so repeated idle
    // updates don't redraw unchanged buttons.
    BOOL now = ::SendMessageW(m_hBar, TB_ISBUTTONENABLED, m_nID, 0) != 0;
    if (now != (bOn != FALSE)) ::SendMessageW(m_hBar, TB_ENABLEBUTTON, m_nID, MAKELONG(bOn ? TRUE : FALSE, 0));
  }
  // 0 clears the button, 1 checks it and 2 makes it indeterminate. The two states are separate
  // bits in the control, so each is compared and changed on its own: going from 1 to 2 first
  // clears the check, then sets indeterminate.
  void SetCheck(int nCheck) override {
    BOOL checked = ::SendMessageW(m_hBar, TB_ISBUTTONCHECKED, m_nID, 0) != 0;
    BOOL indeterminate = ::SendMessageW(m_hBar, TB_ISBUTTONINDETERMINATE, m_nID, 0) != 0;
    if (checked != (nCheck == 1)) ::SendMessageW(m_hBar, TB_CHECKBUTTON, m_nID, MAKELONG(nCheck == 1, 0));
    if (indeterminate != (nCheck == 2)) ::SendMessageW(m_hBar, TB_INDETERMINATE, m_nID, MAKELONG(nCheck == 2, 0));
  }
  void SetText(LPCWSTR) override {}  // image buttons show no text
};

}  // namespace

// ---- buttons ----

CMFCToolBarButton::CMFCToolBarButton(UINT uiID, int iImage, LPCWSTR lpszText) : m_nID(uiID), m_iImage(iImage) {
  if (lpszText) m_strText = lpszText;
}

// The caller keeps ownership of hMenu. If it is null or no menu, m_hMenu is null and DropDown does
// nothing for this button.
CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCWSTR lpszText)
    : CMFCToolBarButton(uiID, iImage, lpszText), m_hMenu(CopyPopupMenu(hMenu)) {}

// Clone comes through here. The menu must be copied and not shared, because each object destroys
// its own in the destructor.
CMFCToolBarMenuButton::CMFCToolBarMenuButton(const CMFCToolBarMenuButton& src)
    : CMFCToolBarButton(src), m_hMenu(CopyPopupMenu(src.m_hMenu)) {}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton() {
  if (m_hMenu) ::DestroyMenu(m_hMenu);
}

// ---- the bar ----

BEGIN_MESSAGE_MAP(CMFCToolBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, &CMFCToolBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CMFCToolBar::~CMFCToolBar() {
  // The window goes first, while the image list it draws from still exists; the control does not
  // free that list itself.
  if (m_hWnd) DestroyWindow();
  if (m_hImages) ::ImageList_Destroy(m_hImages);
}

BOOL CMFCToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  m_rcBorders = rcBorders;
  // The low word of dwStyle holds bar bits that mean other things to the control; the owner
  // places the bar, so the control neither sizes nor aligns itself.
  DWORD style = (dwStyle & 0xFFFF0000 & ~static_cast<DWORD>(CBRS_GRIPPER)) | WS_CHILD | WS_CLIPSIBLINGS |
                CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | (dwCtrlStyle & 0xFFFF);
  if (dwStyle & CBRS_TOOLTIPS) style |= TBSTYLE_TOOLTIPS;
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, pParentWnd->m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr))
    return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // The control's commands and notifications come back to the bar itself, which sends them on to
  // the command target that may change after creation.
  SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(m_hWnd), 0);
  CTooltipManager::ApplyToControlTip(reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)), AFX_TOOLTIP_TYPE_TOOLBAR);
  if (!m_pOwner) m_pOwner = pParentWnd;
  return TRUE;
}

// Safe to call with or without a window. The control lets go of the image list before the list is
// destroyed, and the kept descriptions are dropped because their indexes refer to the deleted
// buttons.
void CMFCToolBar::ResetButtons() {
  if (m_hWnd) {
    while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0, 0);
    SendMessage(TB_SETIMAGELIST, 0, 0);
  }
  m_replaced.clear();
  if (m_hImages) ::ImageList_Destroy(m_hImages);
  m_hImages = nullptr;
}

BOOL CMFCToolBar::AddToolBarForImageCollection(UINT uiResID, UINT uiBmpResID) {
  HINSTANCE hInst = AfxGetResourceHandle();
  std::vector<UINT> ids;
  WORD width = 0, height = 0;
  if (!ReadToolBarResource(hInst, uiResID, width, height, ids)) return FALSE;
  int nImages = CountImages(ids);
  // A toolbar of separators alone needs no strip, so it counts as readable.
  if (nImages == 0) return TRUE;
  // The strip is loaded only to test it and is deleted at once; no image is kept.
  HBITMAP hBitmap = LoadImageStrip(hInst, uiBmpResID ? uiBmpResID : uiResID, nImages, width, height);
  if (!hBitmap) return FALSE;
  ::DeleteObject(hBitmap);
  return TRUE;
}

BOOL CMFCToolBar::LoadToolBar(UINT nIDResource) {
  if (!m_hWnd) return FALSE;
  // The old buttons go before anything is read, so each later failure leaves an empty bar and not
  // the previous one.
  ResetButtons();
  HINSTANCE hInst = AfxGetResourceHandle();
  std::vector<UINT> ids;
  WORD width = 0, height = 0;
  if (!ReadToolBarResource(hInst, nIDResource, width, height, ids)) return FALSE;
  int nImages = CountImages(ids);

  if (nImages > 0) {
    HBITMAP hBitmap = LoadImageStrip(hInst, nIDResource, nImages, width, height);
    if (!hBitmap) return FALSE;
    // Grey pixels of the strip become transparent through the mask. The list copies the images, so
    // the bitmap can be deleted whether or not the list was created.
    m_hImages = ::ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, nImages, 0);
    if (m_hImages) ::ImageList_AddMasked(m_hImages, hBitmap, kImageBackground);
    ::DeleteObject(hBitmap);
    if (!m_hImages) return FALSE;
  }

  // The image size has to reach the control before the buttons do, as it determines their size.
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(width, height));
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hImages));
  std::vector<TBBUTTON> buttons(ids.size());
  int iImage = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    TBBUTTON& b = buttons[i];
    b.idCommand = static_cast<int>(ids[i]);
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = ids[i] ? BTNS_BUTTON : BTNS_SEP;
    // The image index advances only on real buttons: ids 101, 0, 102 get images 0 and 1 around the
    // separator. For a separator this field is a width, and 0 leaves that to the control.
    b.iBitmap = ids[i] ? iImage++ : 0;
    b.iString = -1;
  }
  if (!buttons.empty() &&
      !SendMessage(TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()))) {
    ResetButtons();
    return FALSE;
  }
  // One empty slot per button, separators included, so that slots and control indexes agree.
  m_replaced.resize(buttons.size());
  return TRUE;
}

// Adds up the items along the bar and takes the largest across it, then adds the borders. Three
// buttons of 23 x 22 with borders of 1 give 71 x 24 horizontally.
CSize CMFCToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  if (!m_hWnd) return CSize(0, 0);
  int along = 0, across = 0;
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    CRect r;
    GetItemRect(i, r);
    along += bHorz ? r.Width() : r.Height();
    across = std::max(across, static_cast<int>(bHorz ? r.Height() : r.Width()));
  }
  // An empty bar still reserves the thickness of one button.
  if (n == 0) {
    DWORD button = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
    across = bHorz ? HIWORD(button) : LOWORD(button);
  }
  CSize size = bHorz ? CSize(along, across) : CSize(across, along);
  size.cx += m_rcBorders.left + m_rcBorders.right;
  size.cy += m_rcBorders.top + m_rcBorders.bottom;
  if (bStretch && GetParent()) {
    CRect parent;
    GetParent()->GetClientRect(parent);
    // Stretching only enlarges: a bar longer than its parent keeps its own length.
    if (bHorz) size.cx = std::max(size.cx, static_cast<LONG>(parent.Width()));
    else size.cy = std::max(size.cy, static_cast<LONG>(parent.Height()));
  }
  return size;
}

// The target is looked up at each use, so a changed owner or routing takes effect at once. Without
// a parent frame, routing falls back to the owner and then to the parent window.
CWnd* CMFCToolBar::GetCommandTarget() const {
  if (m_bRouteCommandsViaFrame) {
    if (CFrameWnd* pFrame = GetParentFrame()) return pFrame;
  }
  return m_pOwner ? m_pOwner : GetParent();
}

int CMFCToolBar::GetCount() const {
  return m_hWnd ? static_cast<int>(::SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0)) : 0;
}

// An index out of range also gives 0, because the control then refuses TB_GETBUTTON.
UINT CMFCToolBar::GetItemID(int nIndex) const {
  TBBUTTON b = {};
  if (!m_hWnd || !::SendMessageW(m_hWnd, TB_GETBUTTON, nIndex, reinterpret_cast<LPARAM>(&b))) return 0;
  return (b.fsStyle & BTNS_SEP) ? 0 : static_cast<UINT>(b.idCommand);
}

int CMFCToolBar::CommandToIndex(UINT nIDFind) const {
  return m_hWnd ? static_cast<int>(::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, nIDFind, 0)) : -1;
}

void CMFCToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  ::SetRectEmpty(lpRect);
  if (m_hWnd) ::SendMessageW(m_hWnd, TB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect));
}

// Null also for a valid index whose button was never replaced.
CMFCToolBarButton* CMFCToolBar::GetButton(int nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_replaced.size()) return nullptr;
  return m_replaced[nIndex].get();
}

int CMFCToolBar::ReplaceButton(UINT uiCmd, const CMFCToolBarButton& button) {
  int replaced = 0;
  int n = GetCount();
  m_replaced.resize(n);
  for (int i = 0; i < n; ++i) {
    // 0 is what GetItemID reports for separators, so a request for command 0 must match nothing.
    if (uiCmd == 0 || GetItemID(i) != uiCmd) continue;
    m_replaced[i] = button.Clone();
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    // The present style is fetched first, so the bits other than the drop-down ones survive the
    // replacement.
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE;
    ::SendMessageW(m_hWnd, TB_GETBUTTONINFOW, i, reinterpret_cast<LPARAM>(&info));
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE;
    info.idCommand = static_cast<int>(button.m_nID);
    // The drop-down bits are cleared before being set, so a plain button can also take the place
    // of a menu button.
    info.fsStyle = static_cast<BYTE>((info.fsStyle & ~(BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) |
                                     (button.IsKindOf(RUNTIME_CLASS(CMFCToolBarMenuButton)) ? BTNS_WHOLEDROPDOWN : 0));
    // A negative image index leaves the button's present image in place.
    if (button.m_iImage >= 0) {
      info.dwMask |= TBIF_IMAGE;
      info.iImage = button.m_iImage;
    }
    ::SendMessageW(m_hWnd, TB_SETBUTTONINFOW, i, reinterpret_cast<LPARAM>(&info));
    ++replaced;
  }
  return replaced;
}

void CMFCToolBar::DropDown(int nIndex) {
  auto* pButton = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, GetButton(nIndex));
  CWnd* pTarget = GetCommandTarget();
  if (!pButton || !pButton->GetMenu() || !pTarget) return;
  CRect r;
  GetItemRect(nIndex, r);
  ClientToScreen(r);
  AfxUpdateMenuCmdUI(CMenu::FromHandle(pButton->GetMenu()), pTarget, TRUE);
  // The command is sent on only after the menu has closed, so the handler may open other windows.
  UINT nCmd = AfxTrackPopupMenu(pButton->GetMenu(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                r.left, r.bottom, m_hWnd);
  if (nCmd != 0) pTarget->SendMessage(WM_COMMAND, MAKEWPARAM(nCmd, 0), 0);
}

LRESULT CMFCToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The low word alone is passed on, with no control handle, which is the form a menu command has.
  // Commands from other child controls fail this test and go to the base class.
  if (message == WM_COMMAND && (reinterpret_cast<HWND>(lParam) == m_hWnd || lParam == 0)) {
    // A button's click: on to the command target, as if chosen from a menu.
    if (CWnd* pTarget = GetCommandTarget()) pTarget->SendMessage(WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
    return 0;
  }
  if (message == WM_NOTIFY && lParam) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Tested before the sender check, because this request comes from the tooltip window and not
    // from the bar.
    if (hdr->code == TTN_GETDISPINFOW) {
      auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      CString full;
      m_strTip.Empty();
      if (hdr->idFrom != 0 && full.LoadString(static_cast<UINT>(hdr->idFrom))) {
        // The tip is the part after the line break: "Save the file\nSave" shows "Save". A string
        // without a break, or none at all, leaves the tip empty.
        int nl = full.Find(L'\n');
        if (nl >= 0) m_strTip = full.Mid(nl + 1);
      }
      // The tooltip reads the text through this pointer after the call returns, so it must point
      // into a member and not a local. The null hinst marks it as text and not a resource id.
      tip->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_strTip));
      tip->szText[0] = 0;
      tip->hinst = nullptr;
      return 0;
    }
    if (hdr->hwndFrom == m_hWnd) {
      if (hdr->code == TBN_DROPDOWN) {
        auto* nm = reinterpret_cast<NMTOOLBARW*>(lParam);
        // iItem is the command id, while DropDown works by button index.
        DropDown(CommandToIndex(static_cast<UINT>(nm->iItem)));
        return TBDDRET_DEFAULT;
      }
      return 0;  // the control's own notifications to itself: default drawing and behaviour
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CMFCToolBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  CWnd* pTarget = GetCommandTarget();
  // Tests the bar's own visible style only, so a bar inside a hidden parent is still updated.
  if (!pTarget || !(GetStyle() & WS_VISIBLE)) return 0;
  CToolCmdUI state;
  state.m_hBar = m_hWnd;
  state.m_pOther = this;
  int n = GetCount();
  state.m_nIndexMax = static_cast<UINT>(n);
  // Separators are skipped but still counted, so m_nIndex is the button's true position in the
  // bar.
  for (int i = 0; i < n; ++i) {
    UINT id = GetItemID(i);
    if (id == 0) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = id;
    state.DoUpdate(pTarget, static_cast<BOOL>(wParam));
  }
  return 0;
}
