// Pie of named items whose slices are proportional to their values, with a legend of
// percentages beside it.
#pragma once

#include "graph_nodes.h"
#include "graph_object_base.h"

#include <vector>

class CPieGraphObject : public CGraphObjectBase {
 public:
  CPieGraphObject(int x, int y, int width, int height);
  ~CPieGraphObject() override;

  int AddItem(LPCTSTR name, COLORREF colour, int value) override;
  void RemoveItem(int id) override;
  void RemoveAll() override;
  void Recalculate() override;
  void ClearAll() override;
  UINT GetSlotCount() override;
  void SetSize(const SIZE& size) override;
  BOOL NeedsFullRedraw() override;
  void SetNeedsFullRedraw(BOOL full) override;
  void Draw(CDC* pDC) override;
  void Draw(Gdiplus::Graphics* g) override;
  void DrawLegend(CDC* pDC, BOOL refresh) override;
  void DrawLegend(Gdiplus::Graphics* g) override;

  std::vector<PieItem*> m_items;  // in the order added; nodes belong to the pie item pool
  int m_nTotal = 0;               // sum of the values that were above 0 when added
  RECT m_pieRect = {0, 0, 0, 0};
  BOOL m_bFullRedraw = FALSE;
  BOOL m_bChanged = FALSE;  // the slices must be drawn again

 private:
  void FreeItem(PieItem* item);
  int LegendLeft() const;
  CString LegendText(const PieItem& item, int percent) const;
};
