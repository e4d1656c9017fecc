// Child window showing one graph, painted double-buffered through GDI or GDI+.
#pragma once

#include "appfw.h"
#include "chart_paint_manager.h"
#include "graph_object_base.h"

#include <windows.h>
#include <gdiplus.h>

class CChartObject : public CWnd {
 public:
  enum GraphType { kBarGraph = 1, kPieGraph = 2, kLineGraph = 3 };

  CChartObject();
  ~CChartObject() override;

  // renderFlag non-zero paints through GDI, 0 through GDI+. Only the rectangle, parent and id
  // are used: the window is always a visible child.
  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, CCreateContext* context, BOOL renderFlag);
  CGraphObjectBase* CreateGraph(int type);
  // Every access marks the picture for redrawing, so changes made through it are painted.
  CGraphObjectBase* GetGraph();
  CString GetTitle() const;
  void CreatePaintManager();

  int m_nLegendMode = 1;  // 2: the legend is also drawn on every incremental paint
  Gdiplus::Bitmap* m_pFrameBitmap = nullptr;
  Gdiplus::Bitmap* m_pStaticBitmap = nullptr;
  BOOL m_bRedraw = FALSE;
  CString m_strTitle;
  int m_nGraphType = 0;
  CGraphObjectBase* m_pGraph = nullptr;
  ULONG_PTR m_gdiplusToken = 0;
  CQvChartPaintManager* m_pPaintManager = nullptr;
  BOOL m_bFrame = TRUE;
  int m_nThemeId = 0;
  BOOL m_bRenderGdi = TRUE;
  CFont* m_pBoldFont = nullptr;
  CBitmap m_backBuffer;
  COLORREF m_backgroundColor = 0xFFFFFF;
  CFont* m_pNormalFont = nullptr;

 protected:
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void Resize(int cx, int cy);
  void RenderStaticLayer();
  void MakeStaticLayer(int cx, int cy);
  void MakeFonts();
  void PaintGdi();
  void PaintGdiPlus();
};
