// Base of every graph a chart window can show.
#pragma once

#include "appfw.h"

#include <windows.h>
#include <gdiplus.h>

class CChartObject;

class CGraphObjectBase {
 public:
  CGraphObjectBase(int x, int y, int width, int height);
  // Virtual, so deleting a graph through a base pointer also runs the derived destructor.
  virtual ~CGraphObjectBase();

  virtual int AddItem(LPCTSTR name, COLORREF colour, int value);
  virtual int AddPoint(LPCTSTR label, BOOL showLabel);
  virtual void RemoveItem(int id);
  virtual void RemoveAll();
  virtual void Recalculate();
  virtual void ClearAll();
  virtual UINT GetSlotCount();
  virtual void SetSize(const SIZE& size);
  virtual void SetCapacity(UINT capacity);
  virtual void SetDrawMode(int mode);
  virtual BOOL NeedsFullRedraw();
  virtual void SetNeedsFullRedraw(BOOL full);
  virtual void SetUnitText(LPCTSTR text);
  // Drawing comes in pairs, one overload for GDI and one for GDI+. A derived class that declares
  // only one of them hides the other for calls through its own type, though not through the base.
  virtual void Draw(CDC* pDC);
  virtual void Draw(Gdiplus::Graphics* g);
  virtual void DrawLegend(CDC* pDC, BOOL refresh);
  virtual void DrawLegend(Gdiplus::Graphics* g);
  virtual void DrawUnitText(CDC* pDC);

  int m_nWidth;
  int m_nHeight;
  int m_nX;
  int m_nY;
  // Starts at 1, so it cannot meet the -1 of a refused AddItem.
  int m_nNextItemId = 1;
  CChartObject* m_pOwner = nullptr;  // the window showing the graph; not owned
};
