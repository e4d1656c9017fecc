// The ribbon: a bar along the top of a frame with an application button and its menu, a
// quick-access bar, category tabs with panels of buttons, and buttons at the right of the tab
// row; the ribbon status bar along the bottom; and the dialog that picks the quick-access
// commands.
//
// A ribbon is loaded from a description kept in the resources as type "RIBBON" (UTF-8 text,
// one statement a line, '#' starts a comment line):
//
//     ribbon 1                                  first statement: the format's version
//     images small=310 large=311                bitmap strips: 16 x 16 and 32 x 32 images side
//                                               by side, magenta (255, 0, 255) is transparent
//     application text="File" image=0 tip="..." the application button (small image)
//     item id=57601 text="&Open..." image=6     an entry of its menu (small image, shown when
//                                               it stands on the quick-access bar);
//     separator                                 a line between menu entries
//     quick id=57601                            a command of the quick-access bar
//     tabbutton id=57669 text="Context" image=4 tip="..."   a button at the right of the tabs
//     category text="Detection"                 a tab; the panels below belong to it
//     panel text="Capture"                      a panel; the buttons below belong to it
//     large id=32779 text="Start" image=0 tip="..."        a large button (large image)
//     small id=57634 text="Copy" image=2 tip="..."         a small button (small image)
//
// Values are decimal numbers or "quoted text" ("" stands for one quote). A description that
// breaks any rule (unknown word, missing or out-of-range value, image beyond its strip, too
// many parts) is refused whole; the ribbon then keeps what it had.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dialog.h"
#include "frame.h"

class CToolTipCtrl;

#define AFX_IDW_RIBBON_BAR 0xE806

class CMFCRibbonBar;

// One command on a ribbon or status bar, with the state its update handler last gave it.
class CMFCRibbonBaseElement {
 public:
  CMFCRibbonBaseElement() = default;
  CMFCRibbonBaseElement(UINT nID, LPCWSTR lpszText) : m_nID(nID), m_strText(lpszText) {}
  virtual ~CMFCRibbonBaseElement() = default;

  UINT GetID() const { return m_nID; }
  CString GetText() const { return m_strText; }
  virtual void SetText(LPCWSTR lpszText);
  CString GetToolTipText() const { return m_strToolTip.IsEmpty() ? m_strText : m_strToolTip; }
  void SetToolTipText(LPCWSTR lpszText) { m_strToolTip = lpszText; }
  // Where the element is, in its bar's client coordinates (empty while not shown).
  CRect GetRect() const { return m_rect; }
  BOOL IsDisabled() const { return !m_bEnabled; }
  BOOL IsChecked() const { return m_nCheck != 0; }
  BOOL IsRadio() const { return m_bRadio; }

 protected:
  friend class CMFCRibbonBar;
  friend class CMFCRibbonStatusBar;
  friend class CRibbonCmdUI;
  UINT m_nID = 0;
  CString m_strText;
  CString m_strToolTip;
  CRect m_rect;
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  BOOL m_bRadio = FALSE;  // the check is a radio mark
  CWnd* m_pParentWnd = nullptr;  // the bar showing it, told when the text changes
};

// A button with an image from the ribbon's small (16 x 16) or large (32 x 32) strip.
class CMFCRibbonButton : public CMFCRibbonBaseElement {
 public:
  CMFCRibbonButton() = default;
  CMFCRibbonButton(UINT nID, LPCWSTR lpszText, int nSmallImageIndex = -1, int nLargeImageIndex = -1)
      : CMFCRibbonBaseElement(nID, lpszText), m_nSmallImageIndex(nSmallImageIndex), m_nLargeImageIndex(nLargeImageIndex) {}
  int GetImageIndex(BOOL bLargeImage) const { return bLargeImage ? m_nLargeImageIndex : m_nSmallImageIndex; }
  BOOL IsLarge() const { return m_nLargeImageIndex >= 0 || m_bLarge; }

 protected:
  friend class CMFCRibbonBar;
  int m_nSmallImageIndex = -1;
  int m_nLargeImageIndex = -1;
  BOOL m_bLarge = FALSE;
};

// The ribbon's main button; a click opens its menu of commands.
class CMFCRibbonApplicationButton : public CMFCRibbonButton {
 public:
  struct MenuItem {
    UINT nID;  // 0: a separator
    CString strText;
    int nImage;  // in the small strip, -1: none
  };
  const std::vector<MenuItem>& GetMenuItems() const { return m_items; }

 protected:
  friend class CMFCRibbonBar;
  std::vector<MenuItem> m_items;
};

class CMFCRibbonPanel {
 public:
  CString GetName() const { return m_strName; }
  int GetCount() const { return static_cast<int>(m_elements.size()); }
  CMFCRibbonButton* GetElement(int i) const;
  CRect GetRect() const { return m_rect; }

 protected:
  friend class CMFCRibbonBar;
  CString m_strName;
  std::vector<std::unique_ptr<CMFCRibbonButton>> m_elements;
  CRect m_rect;
};

class CMFCRibbonCategory {
 public:
  CString GetName() const { return m_strName; }
  int GetPanelCount() const { return static_cast<int>(m_panels.size()); }
  CMFCRibbonPanel* GetPanel(int i) const;
  // The category's tab, in the ribbon's client coordinates.
  CRect GetTabRect() const { return m_rectTab; }

 protected:
  friend class CMFCRibbonBar;
  CString m_strName;
  std::vector<std::unique_ptr<CMFCRibbonPanel>> m_panels;
  CRect m_rectTab;
};

class CMFCRibbonBar : public CWnd {
  DECLARE_DYNAMIC(CMFCRibbonBar)
 public:
  CMFCRibbonBar();
  ~CMFCRibbonBar() override;

  // Creates the bar as a child of the frame, which lays it out along its top.
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_RIBBON_BAR);
  // Replaces the content with the description in resource nID of type "RIBBON". FALSE (the
  // content unchanged, GetLoadError telling why) when it is missing or damaged.
  BOOL LoadFromResource(UINT nID, HINSTANCE hInstance = nullptr);
  CString GetLoadError() const { return m_strLoadError; }

  int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }
  CMFCRibbonCategory* GetCategory(int nIndex) const;
  CMFCRibbonCategory* GetActiveCategory() const { return GetCategory(m_nActiveCategory); }
  BOOL SetActiveCategory(CMFCRibbonCategory* pCategory);
  CMFCRibbonApplicationButton* GetApplicationButton() { return &m_appButton; }
  int GetTabButtonCount() const { return static_cast<int>(m_tabButtons.size()); }
  CMFCRibbonButton* GetTabButton(int i) const;
  // The first element with the command id: in the categories, then the tab row, then the
  // quick-access bar.
  CMFCRibbonBaseElement* FindByID(UINT nID) const;
  // The element shown at a client point, or null.
  CMFCRibbonBaseElement* HitTest(CPoint point) const;

  // Quick-access bar: its command ids in order, and every command the ribbon has (once each,
  // in the order they first appear) that it may hold.
  std::vector<UINT> GetQuickAccessCommands() const;
  void SetQuickAccessCommands(const std::vector<UINT>& ids);
  std::vector<UINT> GetDefaultQuickAccessCommands() const { return m_defaultQuick; }
  std::vector<UINT> GetAllCommands() const;
  int GetQuickAccessCount() const { return static_cast<int>(m_quick.size()); }
  CMFCRibbonButton* GetQuickAccessButton(int i) const;

  // The application button as a tab-like button in the tab row (TRUE) or round at the corner.
  void SetWindows7Look(BOOL bWindows7Look, BOOL bRecalc = TRUE);
  BOOL IsWindows7Look() const { return m_bWindows7Look; }
  // Minimised, only the tab row shows; a double click on a tab switches it.
  void SetMinimized(BOOL bMinimized);
  BOOL IsMinimized() const { return m_bMinimized; }
  void RecalcLayout();

  // The quick-access commands and whether the ribbon is minimised, in the application's
  // profile in the section given; both do nothing (FALSE) until a description is loaded.
  BOOL LoadState(LPCWSTR lpszSection);
  BOOL SaveState(LPCWSTR lpszSection);

 protected:
  struct Strip {
    HBITMAP hNormal = nullptr;
    HBITMAP hDisabled = nullptr;
    int nSize = 0;
    int nCount = 0;
  };
  struct Content;

  BOOL Parse(const char* pText, size_t nBytes, HINSTANCE hInstance, Content& out);
  void Adopt(Content& content);
  void ForEachElement(const std::function<void(CMFCRibbonBaseElement*)>& fn) const;
  CMFCRibbonButton* FindSource(UINT nID) const;
  void UpdateToolTips();
  void Draw(HDC hdc);
  void DrawButton(HDC hdc, const CMFCRibbonButton* pButton, BOOL bLarge, BOOL bShowText);
  void DrawImage(HDC hdc, const Strip& strip, int nIndex, int x, int y, BOOL bEnabled);
  void DrawApplicationButton(HDC hdc);
  void ShowApplicationMenu();
  void FireCommand(UINT nID);
  CWnd* GetCommandTarget() const;
  void InvalidateElement(const CMFCRibbonBaseElement* pElement);

  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  LRESULT OnMouseLeave(WPARAM, LPARAM);
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  void RelayToolTip(UINT message, WPARAM wParam, LPARAM lParam);

  CMFCRibbonApplicationButton m_appButton;
  std::vector<std::unique_ptr<CMFCRibbonCategory>> m_categories;
  std::vector<std::unique_ptr<CMFCRibbonButton>> m_tabButtons;
  std::vector<std::unique_ptr<CMFCRibbonButton>> m_quick;
  std::vector<UINT> m_defaultQuick;
  Strip m_small;
  Strip m_large;
  int m_nActiveCategory = -1;
  BOOL m_bWindows7Look = FALSE;
  BOOL m_bLoaded = FALSE;
  BOOL m_bMinimized = FALSE;
  CString m_strLoadError;
  CToolTipCtrl* m_pToolTip = nullptr;
  HWND m_hToolTip = nullptr;  // m_pToolTip's window
  int m_nToolCount = 0;
  const CMFCRibbonBaseElement* m_pPressed = nullptr;
  const CMFCRibbonBaseElement* m_pHot = nullptr;
  BOOL m_bTrackingLeave = FALSE;
  DECLARE_MESSAGE_MAP()
};

// A text pane of the ribbon status bar; a static one only shows its text.
class CMFCRibbonStatusBarPane : public CMFCRibbonBaseElement {
 public:
  CMFCRibbonStatusBarPane(UINT nCmdID, LPCWSTR lpszText, BOOL bIsStatic = FALSE, HICON hIcon = nullptr,
                          LPCWSTR lpszAlmostLargeText = nullptr);
  BOOL IsStatic() const { return m_bIsStatic; }
  // The text the pane is made wide enough for (the current text when none is set).
  void SetAlmostLargeText(LPCWSTR lpszText);

 protected:
  friend class CMFCRibbonStatusBar;
  BOOL m_bIsStatic;
  HICON m_hIcon;
  CString m_strAlmostLargeText;
};

// The status bar along the bottom of a frame: elements from the left, extended elements from
// the right. It owns the elements added to it. Its window id is the status bar's, so the
// frame's status bar command shows and hides it.
class CMFCRibbonStatusBar : public CWnd {
  DECLARE_DYNAMIC(CMFCRibbonStatusBar)
 public:
  CMFCRibbonStatusBar() = default;
  ~CMFCRibbonStatusBar() override;

  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_STATUS_BAR);
  void AddElement(CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel, BOOL bIsVisible = TRUE);
  void AddExtendedElement(CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel, BOOL bIsVisible = TRUE);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(m_elements.size()); }
  CMFCRibbonBaseElement* GetElement(int nIndex) const;
  int GetExCount() const { return static_cast<int>(m_extended.size()); }
  CMFCRibbonBaseElement* GetExElement(int nIndex) const;
  CMFCRibbonBaseElement* FindByID(UINT nID) const;
  // Sets the text of the pane with the command id; FALSE when there is none.
  BOOL SetPaneText(UINT nID, LPCWSTR lpszText);
  void RecalcLayout();

 protected:
  struct Entry {
    std::unique_ptr<CMFCRibbonBaseElement> pElement;
    CString strLabel;
    BOOL bVisible;
  };
  void Add(std::vector<Entry>& list, CMFCRibbonBaseElement* pElement, LPCWSTR lpszLabel, BOOL bIsVisible);
  void Draw(HDC hdc);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);

  std::vector<Entry> m_elements;
  std::vector<Entry> m_extended;
  DECLARE_MESSAGE_MAP()
};

// Lets the user choose the quick-access commands of a ribbon: every command of the ribbon on
// the left, the quick-access bar on the right. OK gives the bar the chosen commands.
class CMFCRibbonCustomizeDialog : public CDialog {
  DECLARE_DYNAMIC(CMFCRibbonCustomizeDialog)
 public:
  // Control ids of the dialog.
  enum { IDC_COMMANDS = 1001, IDC_QUICK = 1002, IDC_ADD = 1003, IDC_REMOVE = 1004, IDC_RESET = 1005 };

  CMFCRibbonCustomizeDialog(CWnd* pParent, CMFCRibbonBar* pRibbon);
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void FillQuick();
  void OnAdd();
  void OnRemove();
  void OnReset();
  CString CommandText(UINT nID) const;

  CMFCRibbonBar* m_pRibbon;
  std::vector<UINT> m_all;
  std::vector<UINT> m_chosen;
  DECLARE_MESSAGE_MAP()
};
