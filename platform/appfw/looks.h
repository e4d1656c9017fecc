// The framework's extended window classes as the program names them, and the shared interface
// fonts every window of the program draws with.
#pragma once

#include "dialog.h"
#include "dockpane.h"
#include "frame.h"
#include "propsheet.h"

// The regular, bold and tooltip fonts of the user interface, made from the system's message and
// status fonts on first use. A program may delete and re-create them (for example with
// another quality); windows pick them up when they next set their font.
struct AFX_GLOBAL_DATA {
  CFont fontRegular;
  CFont fontBold;
  CFont fontTooltip;
  // Makes the three fonts again from the system's settings.
  void UpdateFonts();
};
AFX_GLOBAL_DATA* GetGlobalData();

// A dialog that can paint its background in a colour of its own, or (with the visual manager's
// style) in the current look's bar colour.
class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  CDialogEx() = default;
  explicit CDialogEx(UINT nIDTemplate, CWnd* pParent = nullptr) : CDialog(nIDTemplate, pParent) {}
  void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE);
  void EnableVisualManagerStyle(BOOL bEnable = TRUE, BOOL = FALSE);

 protected:
  BOOL OnEraseBkgnd(CDC* pDC);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  // The background's brush: the dialog's own colour, else the look's (asked each time, the look
  // may have changed), else null for the system's.
  CBrush* BackgroundBrush();
  CBrush m_brBack;
  BOOL m_bVisualManagerStyle = FALSE;
  CBrush m_brLook;
  DECLARE_MESSAGE_MAP()
};

// The main frame of the extended application: the frame with docking panes, and with its
// layout (window placement, panes) kept through the application's state hooks.
class CFrameWndEx : public CFrameWnd {
  DECLARE_DYNCREATE(CFrameWndEx)
 public:
  CFrameWndEx() : m_dockManager(this) {}
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;

  // Sides (CBRS_ALIGN_*) on which dragged panes may be docked.
  BOOL EnableDocking(DWORD dwDockStyle) {
    m_dockManager.EnableDocking(dwDockStyle);
    return TRUE;
  }
  // Sides on which panes may be pinned away to a tab strip.
  BOOL EnableAutoHidePanes(DWORD dwDockStyle) {
    m_dockManager.EnableAutoHidePanes(dwDockStyle);
    return TRUE;
  }
  // Docks the pane on the side its style names, or on nDockBarID (AFX_IDW_DOCKBAR_*).
  void DockPane(CBasePane* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  CDockingManager* GetDockingManager() { return &m_dockManager; }
  // Bars (ribbon, status bar) first, then pinned-away strips and docked panes; the view gets
  // the rest.
  void RecalcLayout(BOOL bNotify = TRUE) override;

 protected:
  void OnClose();
  void OnDestroy();
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  CDockingManager m_dockManager;
  DECLARE_MESSAGE_MAP()
};

class CMFCPropertyPage : public CPropertyPage {
  DECLARE_DYNAMIC(CMFCPropertyPage)
 public:
  using CPropertyPage::CPropertyPage;
};

// A property sheet whose page list may be shown in other looks; here every look shows tabs.
class CMFCPropertySheet : public CPropertySheet {
  DECLARE_DYNAMIC(CMFCPropertySheet)
 public:
  enum PropSheetLook { PropSheetLook_Tabs, PropSheetLook_OutlookBar, PropSheetLook_Tree, PropSheetLook_OneNoteTabs,
                       PropSheetLook_List };
  using CPropertySheet::CPropertySheet;
  void SetLook(PropSheetLook look, int nNavControlWidth = 100) {
    m_look = look;
    m_nNavControlWidth = nNavControlWidth;
  }
  PropSheetLook GetLook() const { return m_look; }
  int GetNavBarWidth() const { return m_nNavControlWidth; }

 protected:
  PropSheetLook m_look = PropSheetLook_Tabs;
  int m_nNavControlWidth = 100;
};
