/*
 * Holds the program's single visual manager and the colour tables it hands to drawn parts.
 * SetDefaultManager creates the manager from a runtime class, has it fill m_colors through the
 * virtual SetupColors and stores it in CurrentManager, replacing the one before; GetInstance
 * creates the plain one when none exists yet. A derived look replaces the system colours with a
 * constant table, and the looks that draw their own check boxes pass them to DrawFlatCheckBox,
 * which reads m_colors. The 2007 look also has a static style that selects one of four tables and
 * can recolour the living manager.
 */
#include "visualmanager.h"

#include <memory>

// These macros supply the runtime class data that SetDefaultManager uses: IsDerivedFrom walks the
// base class named second, and CreateObject calls the default constructor. The second name must
// therefore match the real C++ base.
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOfficeXP, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2003, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2005, CMFCVisualManagerOffice2003)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2008, CMFCVisualManagerVS2005)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManagerOffice2003)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows7, CMFCVisualManagerWindows)

BOOL CMFCVisualManagerWindows::m_b3DTabsXPTheme = FALSE;
// Shared by all objects of this look, so a style set before the manager exists still takes effect
// when SetupColors runs.
CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::m_Style = CMFCVisualManagerOffice2007::Office2007_LunaBlue;

namespace {
// Owns the manager. Being a local static, it is constructed on first call, so code running during
// static initialisation can already use it, and the last manager is deleted at program exit.
std::unique_ptr<CMFCVisualManager>& CurrentManager() {
  static std::unique_ptr<CMFCVisualManager> current;
  return current;
}
}  // namespace

// A virtual call here would not reach a derived look anyway, so the base version is named
// outright. It leaves m_colors filled even for an object that is constructed directly.
CMFCVisualManager::CMFCVisualManager() { CMFCVisualManager::SetupColors(); }

// The result is not null, but it stays owned by CurrentManager and dies at the next
// SetDefaultManager. Ask again at each use rather than keep the pointer.
CMFCVisualManager* CMFCVisualManager::GetInstance() {
  std::unique_ptr<CMFCVisualManager>& current = CurrentManager();
  if (!current) SetDefaultManager(nullptr);
  return current.get();
}

// A null class, a class outside this family and a class that cannot create an object all end in
// the plain manager, so the caller gets no error but the system-coloured look.
void CMFCVisualManager::SetDefaultManager(CRuntimeClass* pRTI) {
  CMFCVisualManager* pNew = nullptr;
  // This check is what makes the static_cast from CObject valid.
  if (pRTI != nullptr && pRTI->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) {
    pNew = static_cast<CMFCVisualManager*>(pRTI->CreateObject());
  }
  if (pNew == nullptr) pNew = new CMFCVisualManager;
  // The constructor runs before the derived part exists, so the look's colours are set here.
  pNew->SetupColors();
  // The new manager is complete before the old one is deleted here. References obtained earlier
  // from GetColors dangle after this line.
  CurrentManager().reset(pNew);
}

// Takes a snapshot: a later change of the system colours shows only after this runs again. Several
// entries share one system colour, such as bar face, tab strip and splitter, which all use
// COLOR_BTNFACE.
void CMFCVisualManager::SetupColors() {
  AFX_LOOK_COLORS& c = m_colors;
  c.clrFrameBack = ::GetSysColor(COLOR_APPWORKSPACE);
  c.clrBarFace = ::GetSysColor(COLOR_BTNFACE);
  c.clrBarText = ::GetSysColor(COLOR_BTNTEXT);
  c.clrBarBorder = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrBarDark = ::GetSysColor(COLOR_3DDKSHADOW);
  c.clrCaptionActive = ::GetSysColor(COLOR_ACTIVECAPTION);
  c.clrCaptionInactive = ::GetSysColor(COLOR_INACTIVECAPTION);
  c.clrCaptionText = ::GetSysColor(COLOR_CAPTIONTEXT);
  c.clrCaptionTextInactive = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  c.clrTabBack = ::GetSysColor(COLOR_BTNFACE);
  c.clrTabActive = ::GetSysColor(COLOR_WINDOW);
  c.clrTabText = ::GetSysColor(COLOR_BTNTEXT);
  c.clrHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  c.clrHighlightBorder = ::GetSysColor(COLOR_HIGHLIGHT);
  c.clrPressed = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrPanelCaption = ::GetSysColor(COLOR_BTNSHADOW);
  c.clrAppButton = ::GetSysColor(COLOR_HIGHLIGHT);
  c.clrAppButtonText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  c.clrSplitter = ::GetSysColor(COLOR_BTNFACE);
  c.clrWindow = ::GetSysColor(COLOR_WINDOW);
  c.clrWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
  c.clrBarLight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
}

void CMFCVisualManager::OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                                       BOOL bPressed) {
  // The flags add up independently. A disabled indeterminate box gets DFCS_BUTTON3STATE,
  // DFCS_CHECKED and DFCS_INACTIVE, 0x8 + 0x400 + 0x100 = 0x508. Any nState other than 1 or 2
  // draws a clear box.
  UINT uState = DFCS_BUTTONCHECK;
  if (nState == 1) uState |= DFCS_CHECKED;
  if (nState == 2) uState |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (!bEnabled) uState |= DFCS_INACTIVE;
  if (bPressed) uState |= DFCS_PUSHED;
  if (bHighlighted) uState |= DFCS_HOT;
  ::DrawFrameControl(pDC->GetSafeHdc(), &rect, DFC_BUTTON, uState);
}

void CMFCVisualManager::DrawFlatCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                                         BOOL bPressed) const {
  if (!pDC || rect.IsRectEmpty()) return;
  const AFX_LOOK_COLORS& c = m_colors;
  COLORREF face = c.clrWindow, border = c.clrBarBorder, mark = c.clrWindowText;
  // One state wins, in the order disabled, pressed, highlighted: a disabled box under the mouse
  // stays grey, and a pressed one does not show the highlight face. With none of them the window
  // colours above remain.
  if (!bEnabled) {
    face = c.clrBarFace;
    border = mark = c.clrBarDark;
  } else if (bPressed) {
    face = c.clrPressed;
    border = c.clrHighlightBorder;
  } else if (bHighlighted) {
    face = c.clrHighlight;
    border = c.clrHighlightBorder;
  }
  pDC->FillSolidRect(rect, face);
  pDC->Draw3dRect(rect, border, border);
  CRect inner = rect;
  // Leaves a gap between border and mark. A 13 by 13 box keeps a 7 by 7 inside; an 8 by 8 box
  // would keep 2 by 2, too little for a mark, so only face and border are drawn.
  inner.DeflateRect(3, 3);
  if (inner.Width() < 3 || inner.Height() < 3) return;
  if (nState == 2) {
    // Indeterminate: a filled square in the mark's colour.
    inner.DeflateRect(1, 1);
    pDC->FillSolidRect(inner, mark);
  } else if (nState == 1) {
    // A tick of two strokes, two pixels thick, scaled to the box.
    CPen pen(PS_SOLID, 1, mark);
    CPen* old = pDC->SelectObject(&pen);
    int w = inner.Width(), h = inner.Height();
    // The tick runs from the left edge at half height, down to a third of the width, then up to
    // the top right. With a 7 by 7 inside at (0,0) the points are (0,3), (2,5) and (6,0). The
    // second pass moves them one pixel down, so the low point reaches row 6, the last one inside.
    CPoint a(inner.left, inner.top + h / 2), b(inner.left + w / 3, inner.bottom - 2), e(inner.right - 1, inner.top);
    for (int d = 0; d < 2; ++d) {
      pDC->MoveTo(a.x, a.y + d);
      pDC->LineTo(b.x, b.y + d);
      pDC->LineTo(e.x, e.y + d);
    }
    // The pen must leave the device context before its destructor deletes it at the end of this
    // block.
    pDC->SelectObject(old);
  }
}

// ---- the looks' schemes ----

namespace {

// Designated initialisers have to follow the member order of AFX_LOOK_COLORS, and a member left
// out would become 0, which is black. A new colour in the struct therefore needs an entry in each
// table here.
const AFX_LOOK_COLORS kOfficeXP = {
    .clrFrameBack = RGB(219, 216, 209), .clrBarFace = RGB(239, 237, 232), .clrBarText = RGB(0, 0, 0),
    .clrBarBorder = RGB(128, 128, 128), .clrBarDark = RGB(166, 166, 166), .clrCaptionActive = RGB(10, 36, 106),
    .clrCaptionInactive = RGB(128, 128, 128), .clrCaptionText = RGB(255, 255, 255),
    .clrCaptionTextInactive = RGB(212, 208, 200), .clrTabBack = RGB(228, 226, 220), .clrTabActive = RGB(252, 252, 249),
    .clrTabText = RGB(0, 0, 0), .clrHighlight = RGB(182, 189, 210), .clrHighlightBorder = RGB(10, 36, 106),
    .clrPressed = RGB(133, 146, 181), .clrPanelCaption = RGB(200, 197, 188), .clrAppButton = RGB(10, 36, 106),
    .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(219, 216, 209), .clrWindow = RGB(255, 255, 255),
    .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)};

// RGB puts red in the lowest byte, so the border RGB(59, 97, 156) is stored as 0x009C613B.
const AFX_LOOK_COLORS kOffice2003 = {
    .clrFrameBack = RGB(171, 199, 236), .clrBarFace = RGB(216, 231, 252), .clrBarText = RGB(0, 0, 0),
    .clrBarBorder = RGB(59, 97, 156), .clrBarDark = RGB(106, 140, 203), .clrCaptionActive = RGB(59, 97, 156),
    .clrCaptionInactive = RGB(142, 170, 212), .clrCaptionText = RGB(255, 255, 255),
    .clrCaptionTextInactive = RGB(232, 240, 252), .clrTabBack = RGB(196, 218, 250), .clrTabActive = RGB(252, 253, 254),
    .clrTabText = RGB(0, 21, 110), .clrHighlight = RGB(255, 238, 194), .clrHighlightBorder = RGB(0, 0, 128),
    .clrPressed = RGB(254, 128, 62), .clrPanelCaption = RGB(142, 179, 231), .clrAppButton = RGB(59, 97, 156),
    .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(171, 199, 236), .clrWindow = RGB(255, 255, 255),
    .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)};

// Also serves the VS2008 look, which inherits SetupColors unchanged.
const AFX_LOOK_COLORS kVS2005 = {
    .clrFrameBack = RGB(236, 233, 216), .clrBarFace = RGB(244, 242, 232), .clrBarText = RGB(0, 0, 0),
    .clrBarBorder = RGB(172, 168, 153), .clrBarDark = RGB(197, 194, 184), .clrCaptionActive = RGB(49, 106, 197),
    .clrCaptionInactive = RGB(204, 199, 186), .clrCaptionText = RGB(255, 255, 255),
    .clrCaptionTextInactive = RGB(0, 0, 0), .clrTabBack = RGB(228, 226, 213), .clrTabActive = RGB(255, 255, 255),
    .clrTabText = RGB(0, 0, 0), .clrHighlight = RGB(193, 210, 238), .clrHighlightBorder = RGB(49, 106, 197),
    .clrPressed = RGB(152, 181, 226), .clrPanelCaption = RGB(214, 211, 198), .clrAppButton = RGB(49, 106, 197),
    .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(236, 233, 216), .clrWindow = RGB(255, 255, 255),
    .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)};

// The four styles of the 2007 look, indexed by CMFCVisualManagerOffice2007::Style.
const AFX_LOOK_COLORS kOffice2007[] = {
    // blue
    {.clrFrameBack = RGB(191, 219, 255), .clrBarFace = RGB(213, 228, 242), .clrBarText = RGB(21, 66, 139),
     .clrBarBorder = RGB(141, 178, 227), .clrBarDark = RGB(154, 191, 237), .clrCaptionActive = RGB(101, 147, 207),
     .clrCaptionInactive = RGB(191, 219, 255), .clrCaptionText = RGB(255, 255, 255),
     .clrCaptionTextInactive = RGB(21, 66, 139), .clrTabBack = RGB(191, 219, 255), .clrTabActive = RGB(255, 255, 255),
     .clrTabText = RGB(21, 66, 139), .clrHighlight = RGB(255, 231, 162), .clrHighlightBorder = RGB(255, 189, 105),
     .clrPressed = RGB(251, 140, 60), .clrPanelCaption = RGB(194, 216, 241), .clrAppButton = RGB(58, 109, 180),
     .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(191, 219, 255), .clrWindow = RGB(255, 255, 255),
     .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)},
    // black
    {.clrFrameBack = RGB(83, 83, 83), .clrBarFace = RGB(222, 222, 222), .clrBarText = RGB(0, 0, 0),
     .clrBarBorder = RGB(145, 145, 145), .clrBarDark = RGB(118, 118, 118), .clrCaptionActive = RGB(60, 60, 60),
     .clrCaptionInactive = RGB(120, 120, 120), .clrCaptionText = RGB(255, 255, 255),
     .clrCaptionTextInactive = RGB(220, 220, 220), .clrTabBack = RGB(83, 83, 83), .clrTabActive = RGB(255, 255, 255),
     .clrTabText = RGB(0, 0, 0), .clrHighlight = RGB(255, 231, 162), .clrHighlightBorder = RGB(255, 189, 105),
     .clrPressed = RGB(251, 140, 60), .clrPanelCaption = RGB(190, 190, 190), .clrAppButton = RGB(40, 40, 40),
     .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(83, 83, 83), .clrWindow = RGB(255, 255, 255),
     .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(245, 245, 245)},
    // aqua
    {.clrFrameBack = RGB(201, 213, 224), .clrBarFace = RGB(229, 236, 243), .clrBarText = RGB(40, 56, 76),
     .clrBarBorder = RGB(136, 160, 184), .clrBarDark = RGB(160, 182, 204), .clrCaptionActive = RGB(102, 142, 175),
     .clrCaptionInactive = RGB(201, 213, 224), .clrCaptionText = RGB(255, 255, 255),
     .clrCaptionTextInactive = RGB(40, 56, 76), .clrTabBack = RGB(201, 213, 224), .clrTabActive = RGB(255, 255, 255),
     .clrTabText = RGB(40, 56, 76), .clrHighlight = RGB(200, 228, 247), .clrHighlightBorder = RGB(120, 170, 205),
     .clrPressed = RGB(150, 200, 230), .clrPanelCaption = RGB(190, 207, 222), .clrAppButton = RGB(70, 120, 160),
     .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(201, 213, 224), .clrWindow = RGB(255, 255, 255),
     .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)},
    // silver
    {.clrFrameBack = RGB(208, 212, 221), .clrBarFace = RGB(235, 238, 242), .clrBarText = RGB(76, 83, 92),
     .clrBarBorder = RGB(164, 171, 182), .clrBarDark = RGB(182, 188, 198), .clrCaptionActive = RGB(126, 134, 149),
     .clrCaptionInactive = RGB(208, 212, 221), .clrCaptionText = RGB(255, 255, 255),
     .clrCaptionTextInactive = RGB(76, 83, 92), .clrTabBack = RGB(208, 212, 221), .clrTabActive = RGB(255, 255, 255),
     .clrTabText = RGB(76, 83, 92), .clrHighlight = RGB(255, 231, 162), .clrHighlightBorder = RGB(255, 189, 105),
     .clrPressed = RGB(251, 140, 60), .clrPanelCaption = RGB(200, 205, 214), .clrAppButton = RGB(110, 118, 132),
     .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(208, 212, 221), .clrWindow = RGB(255, 255, 255),
     .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)},
};

// The active caption is pale here, so its text is dark, unlike the white caption text of the other
// tables.
const AFX_LOOK_COLORS kWindows7 = {
    .clrFrameBack = RGB(220, 230, 244), .clrBarFace = RGB(245, 246, 247), .clrBarText = RGB(30, 57, 91),
    .clrBarBorder = RGB(185, 201, 220), .clrBarDark = RGB(160, 175, 195), .clrCaptionActive = RGB(196, 215, 241),
    .clrCaptionInactive = RGB(230, 236, 245), .clrCaptionText = RGB(30, 57, 91),
    .clrCaptionTextInactive = RGB(100, 115, 135), .clrTabBack = RGB(220, 230, 244), .clrTabActive = RGB(255, 255, 255),
    .clrTabText = RGB(30, 57, 91), .clrHighlight = RGB(205, 230, 247), .clrHighlightBorder = RGB(125, 162, 206),
    .clrPressed = RGB(184, 211, 240), .clrPanelCaption = RGB(225, 233, 243), .clrAppButton = RGB(25, 88, 180),
    .clrAppButtonText = RGB(255, 255, 255), .clrSplitter = RGB(220, 230, 244), .clrWindow = RGB(255, 255, 255),
    .clrWindowText = RGB(0, 0, 0), .clrBarLight = RGB(255, 255, 255)};

}  // namespace

// Copies the whole table, so nothing of the system colours set by the base constructor remains.
void CMFCVisualManagerOfficeXP::SetupColors() { m_colors = kOfficeXP; }

// Inherited by the 2003, VS2005, VS2008 and 2007 looks; each gets its own colours because the
// drawing reads m_colors.
void CMFCVisualManagerOfficeXP::OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                                               BOOL bPressed) {
  DrawFlatCheckBox(pDC, rect, bHighlighted, nState, bEnabled, bPressed);
}

void CMFCVisualManagerOffice2003::SetupColors() { m_colors = kOffice2003; }

void CMFCVisualManagerVS2005::SetupColors() { m_colors = kVS2005; }

// The array order must match the Style enumerators: 0 blue, 1 black, 2 aqua, 3 silver. There is no
// bounds check here; SetStyle refuses values outside that range.
void CMFCVisualManagerOffice2007::SetupColors() { m_colors = kOffice2007[m_Style]; }

BOOL CMFCVisualManagerOffice2007::SetStyle(Style style) {
  // An enum parameter can still carry a cast integer, such as 4, which would index past the table.
  if (style < Office2007_LunaBlue || style > Office2007_Silver) return FALSE;
  m_Style = style;
  // The current manager of this look changes at once; parts show it at their next paint.
  std::unique_ptr<CMFCVisualManager>& current = CurrentManager();
  // IsKindOf also accepts classes derived from this look. With another look current, or none yet,
  // only m_Style changes, and it is read when such a manager is next set up.
  if (current && current->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerOffice2007)))
    static_cast<CMFCVisualManagerOffice2007*>(current.get())->SetupColors();
  return TRUE;
}

void CMFCVisualManagerWindows7::SetupColors() { m_colors = kWindows7; }

// The Windows look this derives from keeps the system-drawn check box, so the flat one has to be
// chosen here again.
void CMFCVisualManagerWindows7::OnDrawCheckBox(CDC* pDC, CRect rect, BOOL bHighlighted, int nState, BOOL bEnabled,
                                               BOOL bPressed) {
  DrawFlatCheckBox(pDC, rect, bHighlighted, nState, bEnabled, bPressed);
}
