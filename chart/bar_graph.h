// Segment graph drawn as one bar per series and slot, each with its value above it.
#pragma once

#include "segment_graph.h"

class CBarGraphObject : public CSegmentGraphObject {
 public:
  CBarGraphObject(int x, int y, int width, int height);
  ~CBarGraphObject() override;

  void SetSize(const SIZE& size) override;
  BOOL NeedsFullRedraw() override;
  void SetNeedsFullRedraw(BOOL full) override;
  void Draw(CDC* pDC) override;
  void Draw(Gdiplus::Graphics* g) override;

  BOOL m_bFullRedraw = FALSE;
};
