// The flat toolbar of views and panes: a row of image buttons loaded from a TOOLBAR resource and
// its bitmap strip, built on the common-controls toolbar. Clicks go to the owner as WM_COMMAND;
// at idle time the owner's update handlers enable and check the buttons.
#pragma once

#include <memory>
#include <vector>

#include "frame.h"
#include "menu.h"
#include "wnd.h"

// One button as a caller describes it for ReplaceButton.
class CMFCToolBarButton : public CObject {
  DECLARE_DYNCREATE(CMFCToolBarButton)
 public:
  CMFCToolBarButton() = default;
  CMFCToolBarButton(UINT uiID, int iImage, LPCWSTR lpszText = nullptr);
  CMFCToolBarButton(const CMFCToolBarButton& src) : CObject(), m_nID(src.m_nID), m_iImage(src.m_iImage), m_strText(src.m_strText) {}
  CMFCToolBarButton& operator=(const CMFCToolBarButton&) = delete;
  ~CMFCToolBarButton() override = default;

  // A copy of the same class, for the bar to keep.
  virtual std::unique_ptr<CMFCToolBarButton> Clone() const { return std::make_unique<CMFCToolBarButton>(*this); }

  UINT m_nID = 0;
  int m_iImage = -1;
  CString m_strText;
};

// A button that drops down a popup menu; the chosen item's command goes where the bar's commands
// go. The bar keeps a copy of the menu, so the caller's menu may be destroyed afterwards.
class CMFCToolBarMenuButton : public CMFCToolBarButton {
  DECLARE_DYNCREATE(CMFCToolBarMenuButton)
 public:
  CMFCToolBarMenuButton() = default;
  CMFCToolBarMenuButton(UINT uiID, HMENU hMenu, int iImage, LPCWSTR lpszText = nullptr);
  CMFCToolBarMenuButton(const CMFCToolBarMenuButton& src);
  CMFCToolBarMenuButton& operator=(const CMFCToolBarMenuButton&) = delete;
  ~CMFCToolBarMenuButton() override;

  std::unique_ptr<CMFCToolBarButton> Clone() const override { return std::make_unique<CMFCToolBarMenuButton>(*this); }
  HMENU GetMenu() const { return m_hMenu; }

 protected:
  HMENU m_hMenu = nullptr;  // owned copy
};

class CMFCToolBar : public CWnd {
  DECLARE_DYNAMIC(CMFCToolBar)
 public:
  CMFCToolBar() = default;
  ~CMFCToolBar() override;

  using CWnd::CreateEx;
  // dwCtrlStyle: TBSTYLE_* of the control (TBSTYLE_FLAT); dwStyle: WS_* and CBRS_* bits;
  // rcBorders: the space kept free around the buttons.
  virtual BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                        CRect rcBorders = CRect(1, 1, 1, 1), UINT nID = AFX_IDW_TOOLBAR);
  // Buttons from the TOOLBAR resource nIDResource and images from the bitmap of the same id.
  // A missing or malformed resource leaves the bar without buttons and returns FALSE.
  virtual BOOL LoadToolBar(UINT nIDResource);
  // The size the bar needs for its buttons; bStretch: as wide (horizontal) or tall as its parent.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);

  // Offers the images of a toolbar resource to menus, which would draw them beside their items;
  // the framework's menus draw no images, so this only checks that the toolbar and its strip
  // (uiBmpResID, or the toolbar's own id when 0) can be read.
  static BOOL AddToolBarForImageCollection(UINT uiResID, UINT uiBmpResID = 0);

  void SetOwner(CWnd* pOwnerWnd) { m_pOwner = pOwnerWnd; }
  // TRUE (the default): commands and updates go to the parent frame; FALSE: to the owner.
  void SetRouteCommandsViaFrame(BOOL bValue) { m_bRouteCommandsViaFrame = bValue; }
  // The window that gets the bar's commands and answers its updates.
  CWnd* GetCommandTarget() const;

  int GetCount() const;
  UINT GetItemID(int nIndex) const;  // 0 for a separator
  int CommandToIndex(UINT nIDFind) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  // Replaces every button of command uiCmd by a copy of button (image, text, kind); returns how many.
  int ReplaceButton(UINT uiCmd, const CMFCToolBarButton& button);
  // The kept description of a replaced button, or null.
  CMFCToolBarButton* GetButton(int nIndex) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  void DropDown(int nIndex);
  void ResetButtons();

  CWnd* m_pOwner = nullptr;
  BOOL m_bRouteCommandsViaFrame = TRUE;
  CRect m_rcBorders{1, 1, 1, 1};
  HIMAGELIST m_hImages = nullptr;
  std::vector<std::unique_ptr<CMFCToolBarButton>> m_replaced;  // by button index; mostly null
  CString m_strTip;  // the text handed to the tooltip control

  DECLARE_MESSAGE_MAP()
};
