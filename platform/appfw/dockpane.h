// Docking panes: windows with a caption that live along an edge of the main frame, between its
// bars and its view. A pane can be resized with the divider beside it, closed with its caption's
// close button, dragged (or double-clicked) out into a small floating frame of its own and
// dropped back on an edge, or pinned away to a tab strip on its edge from which it slides out on
// demand. Each ability is switched on per pane by its pane style (AFX_CBRS_*). A pane whose
// parent is not a docking frame (a splitter pane, a view) is a plain child with a caption.
//
// Coordinates: the caption lives in the non-client area, so a derived pane lays its controls
// out in its client area (OnSize) as in any window.
#pragma once

#include <memory>
#include <vector>

#include "frame.h"

// Abilities of a docking pane (its pane style).
#define AFX_CBRS_FLOAT 0x1
#define AFX_CBRS_AUTOHIDE 0x2
#define AFX_CBRS_RESIZE 0x4
#define AFX_CBRS_CLOSE 0x8
#define AFX_CBRS_AUTO_ROLLUP 0x10
#define AFX_CBRS_REGULAR_TABS 0x20
#define AFX_CBRS_OUTLOOK_TABS 0x40
#define AFX_DEFAULT_DOCKING_PANE_STYLE (AFX_CBRS_FLOAT | AFX_CBRS_CLOSE | AFX_CBRS_RESIZE | AFX_CBRS_AUTOHIDE)

// Sent to the main frame when a pane's close button is pressed, lParam the pane
// (CDockablePane*), before the pane hides. A non-zero answer says the frame took note; the
// pane hides either way unless the handler already hid, floated, re-docked or destroyed it.
extern const UINT AFX_WM_ON_PRESS_CLOSE_BUTTON;

enum AFX_DOCK_TYPE { DT_UNDEFINED = 0, DT_IMMEDIATE = 1, DT_STANDARD = 2, DT_SMART = 0x80 };

class CFrameWndEx;
class CDockablePane;
class CPaneFrameWnd;

// What every pane has: its control-bar style, its abilities and whether it is shown.
class CBasePane : public CWnd {
  DECLARE_DYNAMIC(CBasePane)
 public:
  DWORD GetPaneStyle() const { return m_dwStyle; }
  void SetPaneStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
  DWORD GetControlBarStyle() const { return m_dwControlBarStyle; }
  void SetControlBarStyle(DWORD dwNewStyle) { m_dwControlBarStyle = dwNewStyle; }
  // The frame edges (CBRS_ALIGN_*) the pane may be docked on.
  virtual void EnableDocking(DWORD dwAlignment) { m_dwEnabledAlignment = dwAlignment & CBRS_ALIGN_ANY; }
  DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }
  DWORD GetCurrentAlignment() const { return m_dwStyle & CBRS_ALIGN_ANY; }
  virtual BOOL CanFloat() const { return (m_dwControlBarStyle & AFX_CBRS_FLOAT) != 0; }
  virtual BOOL CanAutoHide() const { return (m_dwControlBarStyle & AFX_CBRS_AUTOHIDE) != 0; }
  virtual BOOL CanBeClosed() const { return (m_dwControlBarStyle & AFX_CBRS_CLOSE) != 0; }
  virtual BOOL CanBeResized() const { return (m_dwControlBarStyle & AFX_CBRS_RESIZE) != 0; }

  // Whether the pane is part of the program's layout: docked and shown, floating and shown, or
  // pinned away with its tab on the strip.
  virtual BOOL IsVisible() const { return m_bVisible; }
  virtual void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate);
  // Lays the pane out again (and the frame around it, when docked).
  virtual void RecalcLayout();

 protected:
  DWORD m_dwStyle = 0;               // CBRS_* bits
  DWORD m_dwControlBarStyle = 0;     // AFX_CBRS_* bits
  DWORD m_dwEnabledAlignment = 0;
  BOOL m_bVisible = FALSE;
};

// The bar between a docked pane and the rest of the frame; dragging it resizes the pane.
class CPaneDivider : public CWnd {
  DECLARE_DYNAMIC(CPaneDivider)
 public:
  explicit CPaneDivider(CDockablePane* pPane) : m_pPane(pPane) {}
  BOOL Create(CWnd* pParent, BOOL bVertical);
  BOOL IsVertical() const { return m_bVertical; }
  void SetVertical(BOOL bVertical) { m_bVertical = bVertical; }

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  LRESULT OnCaptureChanged(WPARAM, LPARAM);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  CDockablePane* m_pPane;
  BOOL m_bVertical = TRUE;  // a vertical bar resizes a left or right pane
  BOOL m_bDragging = FALSE;
  CPoint m_ptStart;         // screen point of the press
  int m_nStartSize = 0;
};

// The strip on a frame edge that holds the tabs of the panes pinned away on that edge.
class CMFCAutoHideBar : public CWnd {
  DECLARE_DYNAMIC(CMFCAutoHideBar)
 public:
  CMFCAutoHideBar(CFrameWndEx* pFrame, DWORD dwAlignment) : m_pFrame(pFrame), m_dwAlignment(dwAlignment) {}
  BOOL Create();
  DWORD GetAlignment() const { return m_dwAlignment; }
  // The tabs, one per pane in the order they were pinned, in client coordinates.
  std::vector<std::pair<CDockablePane*, CRect>> GetTabs() const;
  static int Thickness();

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  void Draw(HDC hdc);
  CDockablePane* PaneAt(CPoint point) const;
  DECLARE_MESSAGE_MAP()

 private:
  CFrameWndEx* m_pFrame;
  DWORD m_dwAlignment;
  CDockablePane* m_pHover = nullptr;
};

// The docking state of a frame: which panes are docked in what order, the sides that accept
// them and the strips of pinned-away panes. Owned by the frame.
class CDockingManager {
 public:
  explicit CDockingManager(CFrameWndEx* pFrame) : m_pFrame(pFrame) {}
  ~CDockingManager();
  CDockingManager(const CDockingManager&) = delete;
  CDockingManager& operator=(const CDockingManager&) = delete;

  // How panes dragged over the frame find their place; kept for the program, every mode docks
  // on the edge band under the cursor.
  static void SetDockingMode(AFX_DOCK_TYPE dockMode) { s_dockMode = dockMode; }
  static AFX_DOCK_TYPE GetDockingMode() { return s_dockMode; }

  void EnableDocking(DWORD dwAlignment) { m_dwDockAlignment = dwAlignment & CBRS_ALIGN_ANY; }
  DWORD GetEnabledAlignment() const { return m_dwDockAlignment; }
  void EnableAutoHidePanes(DWORD dwAlignment) { m_dwAutoHideAlignment = dwAlignment & CBRS_ALIGN_ANY; }
  DWORD GetAutoHideAlignment() const { return m_dwAutoHideAlignment; }

  // Docks the pane on the side (one CBRS_ALIGN_* bit) after the panes docked before it.
  BOOL DockPane(CDockablePane* pPane, DWORD dwAlignment);
  // Moves the pane into a floating frame at the screen rectangle.
  BOOL FloatPane(CDockablePane* pPane, const CRect& rectScreen);
  // Pins the pane away to the strip of its side, or back into its place.
  BOOL SetAutoHideMode(CDockablePane* pPane, BOOL bAutoHide);
  void RemovePane(CDockablePane* pPane);
  // The frame window is going: every pane lets go of it.
  void OnFrameDestroy();

  // Docked panes, in the order they take their edges.
  const std::vector<CDockablePane*>& GetDockedPanes() const { return m_docked; }
  const std::vector<CDockablePane*>& GetPanes() const { return m_panes; }
  CMFCAutoHideBar* GetAutoHideBar(DWORD dwAlignment) const;
  // The part of the client area the panes and the view share (after the bars), frame client
  // coordinates; valid after the last layout.
  CRect GetDockArea() const { return m_rectDockArea; }

  friend class CDockablePane;
  // Lays out strips and docked panes inside client (frame client coordinates), which shrinks
  // to what the view gets.
  void AdjustDockingLayout(CRect& client);
  // The side whose drop band is under the screen point and accepts the pane, or 0.
  DWORD HitDropTarget(CDockablePane* pPane, CPoint ptScreen) const;
  // While a pane is dragged: marks where it would dock if dropped at the point (or nowhere).
  void ShowDropTarget(CDockablePane* pPane, CPoint ptScreen);
  void HideDropTarget();
  // The marker window, shown while a drop would dock; null before the first drag.
  CWnd* GetDropMarker() const { return m_dropMarker.get(); }
  // Shows a slid-out pane next to its strip, over the view.
  void SlideOut(CDockablePane* pPane);
  void SlideIn(CDockablePane* pPane);
  CDockablePane* GetSlidOutPane() const { return m_pSlidOut; }
  // Slides the slid-out pane back once the mouse, having been over it, left it and its strip
  // (and the focus is not inside it).
  void OnSlideTimer();
  // Repaints the captions when the pane holding the focus changed.
  void UpdateActiveCaption();
  // Room for the pane across its edge: its size now plus what the view has.
  int GetMaxDockedSize(const CDockablePane* pPane) const;

  // Pane layout in the profile section: one value per pane with a control id.
  void SaveState(LPCWSTR lpszSection);
  void LoadState(LPCWSTR lpszSection);

 private:
  void Register(CDockablePane* pPane);
  void Unplace(CDockablePane* pPane);
  CFrameWndEx* m_pFrame;
  DWORD m_dwDockAlignment = 0;
  DWORD m_dwAutoHideAlignment = 0;
  std::vector<CDockablePane*> m_panes;   // every pane the frame manages
  std::vector<CDockablePane*> m_docked;  // docked panes, in docking order
  std::unique_ptr<CMFCAutoHideBar> m_strips[4];
  std::unique_ptr<CWnd> m_dropMarker;
  CDockablePane* m_pSlidOut = nullptr;
  CDockablePane* m_pActive = nullptr;
  CRect m_rectDockArea;
  CRect m_rectRest;          // what the view got
  BOOL m_bSlideSeen = FALSE;  // the mouse was over the slid-out pane or its strip
  int m_nSlideOutside = 0;    // timer ticks since it left
  static AFX_DOCK_TYPE s_dockMode;
};

class CDockablePane : public CBasePane {
  DECLARE_DYNAMIC(CDockablePane)
 public:
  CDockablePane();
  ~CDockablePane() override;

  // dwStyle: window style bits with the CBRS_* bits in its low word (WS_CAPTION, like a
  // gripper, asks for the caption); dwTabbedStyle: AFX_CBRS_REGULAR_TABS or
  // AFX_CBRS_OUTLOOK_TABS; dwControlBarStyle: the pane's abilities. The rectangle's width is
  // the pane's size when docked left or right, its height when docked at the top or bottom.
  virtual BOOL Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
                      DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_HIDE_INPLACE | WS_CAPTION,
                      DWORD dwTabbedStyle = AFX_CBRS_REGULAR_TABS,
                      DWORD dwControlBarStyle = AFX_DEFAULT_DOCKING_PANE_STYLE);

  void ShowPane(BOOL bShow, BOOL bDelay, BOOL bActivate) override;
  void RecalcLayout() override;

  enum Place { placeChild, placeDocked, placeFloating, placeAutoHide };
  Place GetPlace() const { return m_place; }
  BOOL IsDocked() const { return m_place == placeDocked; }
  BOOL IsFloating() const { return m_place == placeFloating; }
  BOOL IsAutoHideMode() const { return m_place == placeAutoHide; }
  // Docks the pane back on its last side (or floats it) in its frame.
  virtual BOOL FloatPane(const CRect& rectScreen);
  virtual BOOL DockToFrame(DWORD dwAlignment);
  virtual BOOL SetAutoHideMode(BOOL bMode);
  CPaneFrameWnd* GetParentMiniFrame() const { return m_pMiniFrame; }
  // The pane's size across its edge when docked on a side of that orientation.
  int GetDockedSize(BOOL bVertical) const { return bVertical ? m_sizeDocked.cx : m_sizeDocked.cy; }
  void SetDockedSize(BOOL bVertical, int nSize);
  CRect GetFloatRect() const { return m_rectFloat; }
  CString GetCaption() const { return m_strCaption; }
  HICON GetPaneIcon() const { return m_hIcon; }
  BOOL HasCaption() const { return m_bCaption; }

  // Caption parts in window coordinates (empty when the pane has no such part).
  CRect GetCaptionRect() const;
  CRect GetCloseButtonRect() const;
  CRect GetPinButtonRect() const;
  BOOL HasCloseButton() const;
  BOOL HasPinButton() const;
  static int CaptionHeight();

  // Called by the close button: tells the frame, then hides unless the frame handled it.
  virtual void OnPressCloseButton();

 protected:
  void DrawCaption(HDC hdc);
  CFrameWndEx* GetDockSite() const { return m_pDockSite; }

  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  void OnNcPaint();
  LRESULT OnNcHitTestMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcLButtonDblClk(WPARAM wParam, LPARAM lParam);
  // Mouse messages of a caption press or drag are taken before the map, so that a derived
  // pane's own mouse handlers see only its client's.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void TrackCaptionMove(UINT nFlags, CPoint point);
  void EndCaptionPress(CPoint point);
  LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetIconMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetIconMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetTextMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnPrint(WPARAM wParam, LPARAM lParam);
  void OnSetFocus(CWnd* pOldWnd);
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  friend class CDockingManager;
  friend class CPaneDivider;
  friend class CMFCAutoHideBar;
  friend class CPaneFrameWnd;
  enum Button { buttonNone, buttonClose, buttonPin };
  void RedrawCaption();
  void EndDrag();

  CString m_strCaption;
  BOOL m_bCaption = FALSE;
  HICON m_hIcon = nullptr;
  Place m_place = placeChild;
  CFrameWndEx* m_pDockSite = nullptr;   // the docking frame, when the parent is one
  CPaneFrameWnd* m_pMiniFrame = nullptr;
  std::unique_ptr<CPaneDivider> m_divider;
  DWORD m_dwLastAlignment = CBRS_ALIGN_LEFT;  // side it was last docked on
  CSize m_sizeDocked = CSize(200, 200);
  int m_nDockIndex = -1;                       // place in the docking order it last had
  CRect m_rectFloat;                           // screen rectangle when floating
  // Caption interaction.
  Button m_pressed = buttonNone;
  BOOL m_bDragArmed = FALSE;
  BOOL m_bDragging = FALSE;
  CPoint m_ptDrag;  // screen point where the drag last was
};

// The small frame a floating pane lives in; it closes when the pane docks again.
class CPaneFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CPaneFrameWnd)
 public:
  CPaneFrameWnd() = default;
  virtual BOOL Create(CFrameWndEx* pOwner, CDockablePane* pPane, const CRect& rectScreen);
  CDockablePane* GetPane() const { return m_pPane; }
  void SetPane(CDockablePane* pPane) { m_pPane = pPane; }
  void PostNcDestroy() override { delete this; }
  // Commands from the pane (a task clicked, a control's notification) go on to the main frame
  // when no handler here takes them, as they would from a docked pane.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL m_bClosing = FALSE;  // its window is being destroyed

 protected:
  void OnDestroy();
  void OnMove(int x, int y);
  void OnSize(UINT nType, int cx, int cy);
  void OnClose();
  void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  DECLARE_MESSAGE_MAP()

 private:
  CDockablePane* m_pPane = nullptr;
};

// The floating frame of panes created with CBRS_FLOAT_MULTI; it holds its one pane like the
// plain floating frame.
class CMultiPaneFrameWnd : public CPaneFrameWnd {
  DECLARE_DYNAMIC(CMultiPaneFrameWnd)
 public:
  CMultiPaneFrameWnd() = default;
};
