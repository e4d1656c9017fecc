// The tasks pane: groups of clickable tasks, drawn by us. A group has a caption (empty: no
// caption bar) and tasks with an icon from the pane's strip, a text, a command id and a data
// word. A click on a task whose command has a handler among the pane's parents calls
// OnClickTask, which by default sends the command to the parent. Tasks without a command are
// plain lines of text. The pane is a docking pane: it has a caption and the abilities its pane
// style gives, and scrolls vertically when its tasks do not fit.
#pragma once

#include <vector>

#include "controls.h"

class CMFCTasksPane : public CDockablePane {
  DECLARE_DYNAMIC(CMFCTasksPane)
 public:
  CMFCTasksPane();
  ~CMFCTasksPane() override;

  // Creation as a docking pane (see CDockablePane::Create); without pane style bits the pane
  // has none of the abilities.
  BOOL Create(LPCWSTR lpszCaption, CWnd* pParentWnd, const RECT& rect, BOOL bHasGripper, UINT nID,
              DWORD dwStyle = WS_CHILD | WS_VISIBLE, DWORD dwTabbedStyle = 0, DWORD dwControlBarStyle = 0) override;

  int AddGroup(LPCWSTR lpszGroupName, BOOL bBottomLocation = FALSE, BOOL bSpecial = FALSE, HICON hIcon = nullptr);
  // The pane has one page (0); tasks of other pages are refused.
  int AddGroup(int nPageIdx, LPCWSTR lpszGroupName, BOOL bBottomLocation = FALSE, BOOL bSpecial = FALSE,
               HICON hIcon = nullptr);
  int AddTask(int nGroup, LPCWSTR lpszTaskName, int nTaskIcon = -1, UINT uiCommandID = 0, DWORD_PTR dwUserData = 0);
  BOOL SetTaskName(int nGroup, int nTask, LPCWSTR lpszTaskName);
  BOOL RemoveTask(int nGroup, int nTask, BOOL bRedraw = TRUE);
  void RemoveAllTasks(int nGroup);
  void RemoveAllGroups();
  int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
  int GetTaskCount(int nGroup) const;
  CString GetTaskName(int nGroup, int nTask) const;
  UINT GetTaskCommand(int nGroup, int nTask) const;
  DWORD_PTR GetTaskData(int nGroup, int nTask) const;
  // The task's image in the icons list; -1 for none or no such task.
  int GetTaskIcon(int nGroup, int nTask) const;
  // Where a task is drawn (client coordinates), after the last layout.
  BOOL GetTaskRect(int nGroup, int nTask, CRect& rect) const;

  // Icons: a strip of cx-wide images from a bitmap resource, clrTransparent transparent.
  BOOL SetIconsList(UINT uiImageListResID, int cx, COLORREF clrTransparent = RGB(255, 0, 255));
  // A list the caller keeps; the pane does not destroy it.
  void SetIconsList(HIMAGELIST hIcons);
  void EnableWrapTasks(BOOL bEnable = TRUE) { m_bWrapTasks = bEnable; }
  void EnableWrapLabels(BOOL bEnable = TRUE) { m_bWrapLabels = bEnable; }

  // Lays the groups and tasks out again, for example after tasks were added.
  void RecalcLayout(BOOL bRedraw);
  void RecalcLayout() override { RecalcLayout(TRUE); }
  void Update() { RecalcLayout(TRUE); }
  // Scrolling: the first content line shown (0 at the top) and the height of all groups.
  int GetScrollOffset() const { return m_nScrollPos; }
  int GetContentHeight() const { return m_nContentHeight; }
  void ScrollTo(int nPos);

  virtual void OnClickTask(int nGroupNumber, int nTaskNumber, UINT uiCommandID, DWORD_PTR dwUserData);

 protected:
  // TRUE when a parent window has a handler for the command.
  virtual BOOL IsCommandEnabled(UINT uiCommandID) const;
  // The nearest window above the pane whose command map handles the command, or null.
  HWND FindCommandTarget(UINT uiCommandID) const;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  struct Task {
    CString name;
    int icon;
    UINT command;
    DWORD_PTR data;
    CRect rect;
  };
  struct Group {
    CString name;
    BOOL bottom;
    BOOL special;
    HICON icon;
    CRect caption;
    std::vector<Task> tasks;
  };
  void Draw(HDC hdc);
  void Layout(HDC hdc);
  bool HitTask(CPoint point, int& nGroup, int& nTask) const;
  HFONT Font() const;
  const Task* FindTask(int nGroup, int nTask) const;
  // Shows or hides the scroll bar and keeps the position in range; TRUE when the client area
  // or the position changed, so that the layout must run again.
  BOOL UpdateScrollBar();

  std::vector<Group> m_groups;
  int m_nScrollPos = 0;
  int m_nContentHeight = 0;
  int m_nLineHeight = 16;
  BOOL m_bInLayout = FALSE;
  HIMAGELIST m_hIcons = nullptr;
  CImageList m_ownIcons;
  BOOL m_bWrapTasks = FALSE;
  BOOL m_bWrapLabels = FALSE;
  HFONT m_hFont = nullptr;
  HFONT m_hBold = nullptr;
  CSize m_iconSize = CSize(16, 16);
  int m_pressedGroup = -1;
  int m_pressedTask = -1;
};
