// The visual manager: one program-wide object that decides the colours the framework's own
// drawn parts (ribbon, status bar, docking panes, tabs, check boxes) paint with. The program picks
// a look by class; every drawn part asks the current manager while painting, so a look change
// shows at the next redraw.
#pragma once

#include "gdi.h"
#include "object.h"

// The colours of one look. Parts read the entry that matches what they draw.
struct AFX_LOOK_COLORS {
  COLORREF clrFrameBack;       // frame background around bars and panes
  COLORREF clrBarFace;         // face of bars: ribbon panel area, status bar, pane body
  COLORREF clrBarText;         // text on bar faces
  COLORREF clrBarBorder;       // outlines of bars, panels and panes
  COLORREF clrBarDark;         // separators and shadows on bar faces
  COLORREF clrCaptionActive;   // caption of the active pane, selected ribbon tab
  COLORREF clrCaptionInactive; // caption of other panes
  COLORREF clrCaptionText;     // text on an active caption
  COLORREF clrCaptionTextInactive;
  COLORREF clrTabBack;         // strip behind tabs (ribbon categories, tabbed panes, tab views)
  COLORREF clrTabActive;       // the selected tab
  COLORREF clrTabText;
  COLORREF clrHighlight;       // a button or item under the mouse
  COLORREF clrHighlightBorder;
  COLORREF clrPressed;         // a pressed or checked button
  COLORREF clrPanelCaption;    // the caption band of a ribbon panel
  COLORREF clrAppButton;       // the ribbon's application button
  COLORREF clrAppButtonText;
  COLORREF clrSplitter;        // splitter bars between panes
  COLORREF clrWindow;          // content background of lists and grids
  COLORREF clrWindowText;
  COLORREF clrBarLight;        // the lit edge of raised borders on bar faces
};

class CMFCVisualManager : public CObject {
  DECLARE_DYNCREATE(CMFCVisualManager)
 public:
  CMFCVisualManager();
  ~CMFCVisualManager() override = default;

  // The current manager; the default one is made on first use.
  static CMFCVisualManager* GetInstance();
  // Makes an object of the class the current manager (null class: the default manager). The
  // class must derive from CMFCVisualManager and be dynamically creatable.
  static void SetDefaultManager(CRuntimeClass* pRTI);

  const AFX_LOOK_COLORS& GetColors() const { return m_colors; }

  // Draws a check box in the look's colours. nState: 0 clear, 1 checked, 2 indeterminate.
  virtual void OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                              BOOL bPressed);

 protected:
  // Fills m_colors; a derived look overrides it. The default look follows the system colours.
  virtual void SetupColors();
  // A flat check box in m_colors, for the looks that do not use the system's own.
  void DrawFlatCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled, BOOL bPressed) const;
  AFX_LOOK_COLORS m_colors{};
};

// The looks a program can pick. Each fills the colours in SetupColors; a look without a scheme of
// its own takes the one of the look it derives from.

class CMFCVisualManagerOfficeXP : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerOfficeXP)
 public:
  void OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled, BOOL bPressed) override;

 protected:
  void SetupColors() override;
};

// The system's own look: system colours, check boxes and (with m_b3DTabsXPTheme) 3D tabs as the
// system's theme draws them.
class CMFCVisualManagerWindows : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows)
 public:
  static BOOL m_b3DTabsXPTheme;
};

class CMFCVisualManagerOffice2003 : public CMFCVisualManagerOfficeXP {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2003)

 protected:
  void SetupColors() override;
};

class CMFCVisualManagerVS2005 : public CMFCVisualManagerOffice2003 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2005)

 protected:
  void SetupColors() override;
};

// Shares the scheme of the 2005 look.
class CMFCVisualManagerVS2008 : public CMFCVisualManagerVS2005 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2008)
};

class CMFCVisualManagerOffice2007 : public CMFCVisualManagerOffice2003 {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2007)
 public:
  enum Style { Office2007_LunaBlue, Office2007_ObsidianBlack, Office2007_Aqua, Office2007_Silver };
  // Picks the scheme of every manager of this look made from now on, and of the current one.
  // An unknown style is refused (FALSE) and changes nothing.
  static BOOL SetStyle(Style style);
  static Style GetStyle() { return m_Style; }

 protected:
  void SetupColors() override;
  static Style m_Style;
};

class CMFCVisualManagerWindows7 : public CMFCVisualManagerWindows {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows7)
 public:
  void OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled, BOOL bPressed) override;

 protected:
  void SetupColors() override;
};
