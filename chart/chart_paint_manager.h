// What a chart window draws besides the data: background, frame, title, legend, axes, labels.
#pragma once

#include "appfw.h"

#include <windows.h>
#include <gdiplus.h>

class CChartObject;
class CSegmentGraphObject;

class CQvChartPaintManager {
 public:
  explicit CQvChartPaintManager(CChartObject* owner);
  virtual ~CQvChartPaintManager();

  virtual void DrawBackground(CDC* pDC);
  virtual void DrawBackground(Gdiplus::Graphics* g);
  virtual void DrawTitle(CDC* pDC);
  virtual void DrawTitle(Gdiplus::Graphics* g);
  virtual void DrawLegendItem(CDC* pDC, int x, int y, int width, int height, const CString& name,
                              COLORREF colour, BOOL refresh);
  virtual void DrawLegendItem(Gdiplus::Graphics* g, int x, int y, float rowHeight,
                              const CString& name, float fontSize, Gdiplus::ARGB colour);
  virtual void DrawLegendBox(CDC* pDC, int x, int y, int width, int height, COLORREF fill);
  virtual void DrawAxes(CDC* pDC, CSegmentGraphObject* graph);
  virtual void DrawAxes(Gdiplus::Graphics* g, CSegmentGraphObject* graph);
  virtual void DrawLabel(CDC* pDC, const CString& text, int x, int y);

  CChartObject* m_pOwner;  // not owned
  COLORREF m_colour1 = 0;  // title, legend text and labels
  COLORREF m_colour2 = 0;  // end of the title gradient
  COLORREF m_colour3 = 0;  // start of the title gradient
  COLORREF m_colour4 = 0;  // body of the background
  COLORREF m_colour5 = 0;  // frame

 protected:
  // The client rectangle that GDI+ drawing works in: one pixel inside a frame.
  Gdiplus::RectF GdiPlusArea() const;
  void FillBodyAndFrame(Gdiplus::Graphics* g, const Gdiplus::RectF& area, float bandHeight,
                        float radius);
};

class CQvCharOffice2007Theme : public CQvChartPaintManager {
 public:
  explicit CQvCharOffice2007Theme(CChartObject* owner);
  void DrawBackground(CDC* pDC) override;
  void DrawBackground(Gdiplus::Graphics* g) override;
};

// A memory DC compatible with another DC with a bitmap selected into it; the bitmap it
// replaced goes back when the DC is destroyed.
class CQvCompatibleDC : public CDC {
 public:
  CQvCompatibleDC(CDC* pDC, CBitmap* pBitmap);
  ~CQvCompatibleDC() override;

 private:
  HGDIOBJ m_hOldBitmap = nullptr;
};
