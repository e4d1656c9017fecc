// Tooltip controls and the program-wide choice of which control class shows the tips of each
// kind of window, with what parameters. The ribbon and the toolbars make their tips through the
// manager. Honoured here: the maximum description width (tips wrap at it) and balloon tips; the
// drawing options (icon, bold label, colours, the visual manager's theme) are accepted, and the
// tips draw in the system's tooltip colours.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "wnd.h"

// Kinds of windows that show tips.
#define AFX_TOOLTIP_TYPE_DEFAULT 0x0001
#define AFX_TOOLTIP_TYPE_TOOLBAR 0x0002
#define AFX_TOOLTIP_TYPE_TAB 0x0004
#define AFX_TOOLTIP_TYPE_MINIFRAME 0x0008
#define AFX_TOOLTIP_TYPE_DOCKBAR 0x0010
#define AFX_TOOLTIP_TYPE_EDIT 0x0020
#define AFX_TOOLTIP_TYPE_BUTTON 0x0040
#define AFX_TOOLTIP_TYPE_TOOLBOX 0x0080
#define AFX_TOOLTIP_TYPE_PLANNER 0x0100
#define AFX_TOOLTIP_TYPE_RIBBON 0x0200
#define AFX_TOOLTIP_TYPE_CAPTIONBAR 0x0400
#define AFX_TOOLTIP_TYPE_ALL 0xFFFF

class CToolTipCtrl : public CWnd {
  DECLARE_DYNCREATE(CToolTipCtrl)
 public:
  // A popup tooltip window owned by pParentWnd (TTS_ALWAYSTIP | TTS_NOPREFIX added).
  virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  int GetMaxTipWidth() const { return static_cast<int>(SendMessage(TTM_GETMAXTIPWIDTH)); }
};

struct CMFCToolTipInfo {
  BOOL m_bBalloonTooltip = FALSE;
  BOOL m_bDrawIcon = TRUE;
  BOOL m_bDrawDescription = TRUE;
  BOOL m_bBoldLabel = TRUE;
  BOOL m_bVislManagerTheme = FALSE;
  int m_nMaxDescrWidth = 200;  // pixels; a tip's text wraps at this width
};

class CMFCToolTipCtrl : public CToolTipCtrl {
  DECLARE_DYNCREATE(CMFCToolTipCtrl)
 public:
  explicit CMFCToolTipCtrl(const CMFCToolTipInfo* pParams = nullptr);
  // Parameters for the control; those in use once it is created.
  void SetParams(const CMFCToolTipInfo* pParams);
  const CMFCToolTipInfo& GetParams() const { return m_Params; }
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0) override;

 protected:
  CMFCToolTipInfo m_Params;
};

class CTooltipManager {
 public:
  // The control class (derived from CToolTipCtrl; null: the plain one) and parameters for the
  // tips of every kind in nTypes, from now on.
  void SetTooltipParams(UINT nTypes, CRuntimeClass* pRTC = nullptr, CMFCToolTipInfo* pParams = nullptr);
  // A tooltip control for a window of the kind, as the program's manager says (without a
  // manager or a setting for the kind: the plain control); deleted with DeleteToolTip.
  static BOOL CreateToolTip(CToolTipCtrl*& pToolTip, CWnd* pWndParent, UINT nType);
  static void DeleteToolTip(CToolTipCtrl*& pToolTip);
  // The setting for a tooltip window a control made itself (a toolbar's): its width.
  static void ApplyToControlTip(HWND hToolTip, UINT nType);

 private:
  struct Entry {
    UINT nTypes;
    CRuntimeClass* pRTC;
    CMFCToolTipInfo params;
    BOOL bHasParams;
  };
  const Entry* Find(UINT nType) const;
  std::vector<Entry> m_entries;
};
