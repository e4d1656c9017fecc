// The docked "Event Detail" pane: one group of plain lines that the event pages fill with the
// selected event (a severity line, then one line per field).
#pragma once

#include "appfw_controls.h"

class CEventPropertyTaskPane : public CMFCTasksPane {
  DECLARE_DYNAMIC(CEventPropertyTaskPane)

 public:
  CEventPropertyTaskPane() = default;

  // The group the detail lines go in.
  int GetDetailGroup() const { return m_nGroup; }

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()

  int m_nGroup = -1;
};
