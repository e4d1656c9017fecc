// Nodes taken from the process-wide pools.
#pragma once

#include "appfw.h"
#include "node_pool.h"

#include <windows.h>
#include <gdiplus.h>

#include "queue_storage.h"

struct SlotNode {
  BOOL bShowLabel;  // the label is drawn under the slot
  CString strLabel;
};

struct ValueNode {
  int nValue;
  int nPixelY;  // y in the plot; meaningful only while the graph's pixel cache is valid
};

struct PieItem {
  int nId;
  int nValue;
  COLORREF colour;
  CString strName;
  double share;  // value / total
  double sweep;  // share * 360 degrees
  Gdiplus::ARGB lightTint;
  Gdiplus::ARGB darkTint;
};

static_assert(sizeof(SlotNode) <= kSlotNodeBytes, "slot nodes must fit the slot pool");
static_assert(sizeof(ValueNode) <= kValueNodeBytes, "value nodes must fit the value pool");
static_assert(sizeof(PieItem) <= kPieItemBytes, "pie items must fit the pie item pool");

struct CGraphSeries {
  ChartQueue<ValueNode*> values;  // one per slot, oldest first; nodes belong to the value pool
  CString strName;
  COLORREF colour;
  int nMaximum;  // never below 0
};
