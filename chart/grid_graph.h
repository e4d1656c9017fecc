// Table chart: a title, a header band of column names and rows of cell texts; a percentage
// column also shows each cell's value as a gradient bar. Painted with GDI+ into a back buffer
// that is rendered again only when the table changed. GDI+ must be running while a grid
// window exists.
#pragma once

#include "appfw.h"

#include <windows.h>
#include <gdiplus.h>

#include <vector>

struct CGridColumn {
  CString strName;
  int nWidth;       // also the step to the next column
  BOOL bBar;        // percentage column
  int nAlignment;   // bit 0 set: text aligned near (left), else far
  std::vector<CString> cells;
};

class CGridGraph;

class CQvGridChartPaintManager {
 public:
  explicit CQvGridChartPaintManager(CGridGraph* owner);
  virtual ~CQvGridChartPaintManager();

  virtual void DrawBackground(Gdiplus::Graphics* g);
  virtual void DrawTitle(Gdiplus::Graphics* g);
  virtual void DrawGridLine(Gdiplus::Graphics* g, float x1, float y1, float x2, float y2);
  virtual void DrawCell(Gdiplus::Graphics* g, const CString& text, Gdiplus::RectF& box,
                        CGridColumn* column);

  CGridGraph* m_pOwner;  // not owned
  Gdiplus::ARGB m_colours[7];

 protected:
  // The client rectangle, one pixel inside when the frame flag is set.
  Gdiplus::RectF Area() const;
  void DrawColumnNames(Gdiplus::Graphics* g, float top, float height, float inset,
                       bool alignByColumn);
};

class CQvGridCharOffice2007Theme : public CQvGridChartPaintManager {
 public:
  explicit CQvGridCharOffice2007Theme(CGridGraph* owner) : CQvGridChartPaintManager(owner) {}
  void DrawBackground(Gdiplus::Graphics* g) override;
};

class CQvGridCharSimpleTheme : public CQvGridChartPaintManager {
 public:
  explicit CQvGridCharSimpleTheme(CGridGraph* owner) : CQvGridChartPaintManager(owner) {}
  void DrawBackground(Gdiplus::Graphics* g) override;
};

class CGridGraph : public CWnd {
  DECLARE_DYNAMIC(CGridGraph)

 public:
  enum { kOffice2007Theme = 1, kSimpleTheme = 2 };
  static constexpr int kRowHeight = 18;

  CGridGraph();
  ~CGridGraph() override;

  // Only the rectangle, parent and id are used: the grid is always a visible child.
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, CCreateContext* context) override;
  void AddColumn(LPCTSTR name, int width, int alignment, BOOL bar);
  void SetRowCount(unsigned n);
  void SetCellText(unsigned column, unsigned row, LPCTSTR text);
  CString GetCellText(const CGridColumn* column, unsigned row) const;
  void SetBarColor(COLORREF colour);
  void SetTheme(int id);
  CString GetTitle() const;

  Gdiplus::Bitmap* m_pBackBuffer = nullptr;
  BOOL m_bDirty = TRUE;
  CString m_strTitle;
  std::vector<CGridColumn*> m_columns;
  unsigned m_nRowCount = 0;
  CQvGridChartPaintManager* m_pPaintManager = nullptr;
  int m_nThemeId = 0;
  BOOL m_bFrame = TRUE;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void MakeBackBuffer(int cx, int cy);
  void DrawRows(Gdiplus::Graphics* g);
};
