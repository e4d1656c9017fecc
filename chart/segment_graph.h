// Axis graph of time slots and integer series: the storage, bounded history and plot layout
// that the bar and line graphs share.
#pragma once

#include "graph_nodes.h"
#include "graph_object_base.h"

#include <deque>
#include <vector>

class CSegmentGraphObject : public CGraphObjectBase {
 public:
  CSegmentGraphObject(int x, int y, int width, int height);
  ~CSegmentGraphObject() override;

  int AddPoint(LPCTSTR label, BOOL showLabel) override;
  void RemoveAll() override;
  void ClearAll() override;
  UINT GetSlotCount() override;
  void SetSize(const SIZE& size) override;
  void SetCapacity(UINT capacity) override;
  void SetDrawMode(int mode) override;
  BOOL NeedsFullRedraw() override;
  void SetUnitText(LPCTSTR text) override;
  void DrawLegend(CDC* pDC, BOOL refresh) override;
  void DrawLegend(Gdiplus::Graphics* g) override;
  void DrawUnitText(CDC* pDC) override;
  virtual void RemovePoint(UINT index);

  int AddSeries(CString name, COLORREF colour);
  void SetValue(int series, UINT slot, int value);
  // Keeps the newest slots when more than kTrimSlots are held, dropping the oldest kTrimSlots.
  void TrimHistory();
  void DrawAxisLabels(CDC* pDC);
  void DrawAxisLabels(Gdiplus::Graphics* g);

  static constexpr UINT kTrimSlots = 75;

  Gdiplus::ARGB m_textColor = 0xFF6B6B6B;
  ChartQueue<SlotNode*> m_slots;         // oldest first; nodes belong to the slot pool
  std::vector<CGraphSeries*> m_series;    // owned
  int m_nMaximum = 0;                     // largest series maximum, never below 0
  BOOL m_bPixelCacheValid = FALSE;
  int m_nPlotWidth = 0;
  int m_nPlotHeight = 0;
  int m_nPlotLeft = 0;
  int m_nPlotBottom = 0;
  BOOL m_bLineGraph = FALSE;  // the axes get grid lines
  float m_fPlotRatio = 0.8f;  // share of the width for the plot; the legend starts there
  Gdiplus::SolidBrush* m_pTextBrush = nullptr;
  Gdiplus::Font* m_pAxisFont = nullptr;  // may be null
  Gdiplus::Pen* m_pAxisPen = nullptr;
  UINT m_nCapacity = 128;
  int m_nDrawMode = 1;
  UINT m_nDrawnSlot = 0;  // 0: nothing drawn since the last reset, so a full redraw is due
  CString m_strUnitText;

 protected:
  void RecalcLayout();
  HFONT OwnerNormalFont() const;

 private:
  void ShiftPoints(LPCTSTR label, BOOL showLabel);
  void FreeSlot(SlotNode* slot);
  static void FreeValue(ValueNode* value);
  static ValueNode* NewValue();
  static int SeriesMaximum(const CGraphSeries& series);
};
