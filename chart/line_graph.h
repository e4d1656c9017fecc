// Segment graph drawn as one polyline per series; normally only the segments added since the
// last paint are drawn, on top of the picture the chart window keeps.
#pragma once

#include "segment_graph.h"

class CLineGraphObject : public CSegmentGraphObject {
 public:
  CLineGraphObject(int x, int y, int width, int height);
  ~CLineGraphObject() override;

  void SetCapacity(UINT capacity) override;
  void Draw(CDC* pDC) override;
  void Draw(Gdiplus::Graphics* g) override;

  Gdiplus::PointF* m_pPoints = nullptr;  // corner points of one series; may be null
  UINT m_nPointCapacity = 0;

 private:
  // Slot geometry of one paint.
  struct Span {
    UINT first;   // first slot drawn
    double step;  // pixels per slot
  };
  bool Prepare(Span& span);
  int SlotX(const Span& span, UINT i) const;
  int ValueY(ValueNode* node, bool cacheValid);
  // Corner points of one series after merging flat runs; returns how many were written.
  template <typename Sink>
  void Corners(CGraphSeries& series, const Span& span, bool cacheValid, Sink sink);
  void Finish();
  void ReservePoints(UINT count);
};
