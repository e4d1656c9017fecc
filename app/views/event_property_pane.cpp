#include "event_property_pane.h"

#include "resource.h"

namespace {
constexpr int kIconWidth = 16;
}  // namespace

IMPLEMENT_DYNAMIC(CEventPropertyTaskPane, CMFCTasksPane)

BEGIN_MESSAGE_MAP(CEventPropertyTaskPane, CMFCTasksPane)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CEventPropertyTaskPane::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CMFCTasksPane::OnCreate(lpCreateStruct) == -1) return -1;
  // Icon 0 marks the field lines, 1 to 4 the severities.
  SetIconsList(IDB_EVENT_ICONS, kIconWidth, RGB(0, 0, 0));
  EnableWrapTasks(TRUE);
  EnableWrapLabels(TRUE);
  m_nGroup = AddGroup(L"", FALSE, TRUE);
  return 0;
}
