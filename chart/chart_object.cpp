/*
 * Owns one graph, its theme and the bitmaps behind the window, and paints by the route that the
 * flag given to Create selects. The GDI route draws into a back buffer; the GDI+ route draws into
 * a frame bitmap cloned from a static layer that holds the background, the axes and, in legend
 * mode 1, the legend. While m_bRedraw is clear, a stored picture is copied to the window without
 * drawing the graph again. Create supplies the theme and CreateGraph the graph, and drawing needs
 * both.
 */
#include "chart_object.h"

#include <algorithm>
#include <cwchar>

#include "bar_graph.h"
#include "chart_layout.h"
#include "line_graph.h"
#include "pie_graph.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

CFont* MakeGdiFont(LONG weight) {
  LOGFONTW lf = {};
  // A negative height is the character height itself, without internal leading.
  lf.lfHeight = -11;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  wcscpy(lf.lfFaceName, L"Tahoma");
  CFont* font = new CFont;
  font->CreateFontIndirect(&lf);
  return font;
}

}  // namespace

BEGIN_MESSAGE_MAP(CChartObject, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CChartObject::CChartObject() = default;

CChartObject::~CChartObject() {
  if (m_pGraph) {
    m_pGraph->RemoveAll();
    delete m_pGraph;
  }
  delete m_pFrameBitmap;
  delete m_pStaticBitmap;
  delete m_pPaintManager;
  delete m_pBoldFont;
  delete m_pNormalFont;
  // Runs after the graph, the bitmaps and the theme are deleted, because GDI+ objects must not
  // outlive the shutdown. A token of 0 means that GDI+ is not running for this window.
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CChartObject::Create(LPCTSTR, LPCTSTR, DWORD, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext*, BOOL renderFlag) {
  m_bRenderGdi = renderFlag;
  // The flag and the theme are set before the window exists: creation sends WM_SIZE, and Resize
  // picks fonts or static layer by the flag, the latter needing the theme.
  CreatePaintManager();
  return CWnd::Create(nullptr, nullptr, kChildStyle, rect, parent, id, nullptr);
}

void CChartObject::CreatePaintManager() {
  if (m_nThemeId == 1 && m_pPaintManager) return;
  delete m_pPaintManager;
  m_pPaintManager = new CQvCharOffice2007Theme(this);
  m_nThemeId = 1;
  RenderStaticLayer();
}

CGraphObjectBase* CChartObject::CreateGraph(int type) {
  // A window keeps its first graph: later calls return it whatever type they ask for. The
  // destructor deletes it, so the caller must not.
  if (m_pGraph) return m_pGraph;
  if (!m_gdiplusToken) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok)
      m_gdiplusToken = 0;
  }
  RECT rc = {0, 0, 0, 0};
  ::GetClientRect(GetSafeHwnd(), &rc);
  int w = rc.right - rc.left;
  int h = rc.bottom - rc.top;
  chartlayout::GraphPlacement p = chartlayout::PlaceGraph(w, h);
  switch (type) {
    case kBarGraph:
      m_pGraph = new CBarGraphObject(p.x, p.y, p.cx, p.cy);
      break;
    case kPieGraph:
      m_pGraph = new CPieGraphObject(p.x, p.y, p.cx, p.cy);
      break;
    case kLineGraph: {
      auto* line = new CLineGraphObject(p.x, p.y, p.cx, p.cy);
      line->m_bLineGraph = TRUE;
      m_pGraph = line;
      break;
    }
    default:
      return nullptr;
  }
  m_nGraphType = type;
  m_pGraph->m_pOwner = this;
  // Comes after m_pGraph and m_nGraphType are set, since the static layer takes its legend and
  // axes from them.
  if (!m_bRenderGdi) MakeStaticLayer(w, h);
  m_bRedraw = TRUE;
  ::InvalidateRect(GetSafeHwnd(), nullptr, FALSE);
  return m_pGraph;
}

CGraphObjectBase* CChartObject::GetGraph() {
  // Marks the picture but does not invalidate the window, so the change appears with the next
  // WM_PAINT. The result is null until CreateGraph has succeeded.
  m_bRedraw = TRUE;
  return m_pGraph;
}

CString CChartObject::GetTitle() const { return m_strTitle; }

void CChartObject::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Resize(cx, cy);
}

void CChartObject::Resize(int cx, int cy) {
  // A smaller window is laid out as 100 by 100 and shows part of that picture. This also avoids
  // asking GDI+ for a bitmap of size 0.
  cx = std::max(cx, chartlayout::kMinChartSide);
  cy = std::max(cy, chartlayout::kMinChartSide);
  // The graph takes its new size before the static layer is rebuilt, as the axes in that layer are
  // drawn from the graph's plot fields.
  if (m_pGraph) {
    chartlayout::GraphPlacement p = chartlayout::PlaceGraph(cx, cy);
    m_pGraph->m_nX = p.x;
    m_pGraph->m_nY = p.y;
    SIZE size = {p.cx, p.cy};
    m_pGraph->SetSize(size);
  }
  m_bRedraw = TRUE;
  if (m_bRenderGdi)
    MakeFonts();
  else
    MakeStaticLayer(cx, cy);
}

void CChartObject::MakeFonts() {
  delete m_pBoldFont;
  delete m_pNormalFont;
  m_pBoldFont = MakeGdiFont(FW_BOLD);
  m_pNormalFont = MakeGdiFont(FW_NORMAL);
}

void CChartObject::MakeStaticLayer(int cx, int cy) {
  delete m_pStaticBitmap;
  m_pStaticBitmap = new Gdiplus::Bitmap(cx, cy, PixelFormat32bppARGB);
  if (m_pStaticBitmap && m_pStaticBitmap->GetLastStatus() != Gdiplus::Ok) {
    delete m_pStaticBitmap;
    m_pStaticBitmap = nullptr;
  }
  RenderStaticLayer();
}

void CChartObject::RenderStaticLayer() {
  // Null after a failed allocation in MakeStaticLayer or before the first size is known; the layer
  // is then rendered by a later call. The title is not part of it: PaintGdiPlus adds that to a
  // fresh frame.
  if (!m_pStaticBitmap || !m_pPaintManager) return;
  Gdiplus::Graphics g(m_pStaticBitmap);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
  g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  m_pPaintManager->DrawBackground(&g);
  if (m_pGraph) {
    if (m_nLegendMode == 1) m_pGraph->DrawLegend(&g);
    // The type test keeps a pie away from both the axes and the cast.
    if (m_nGraphType != kPieGraph)
      m_pPaintManager->DrawAxes(&g, static_cast<CSegmentGraphObject*>(m_pGraph));
  }
}

void CChartObject::OnPaint() {
  if (m_bRenderGdi)
    PaintGdi();
  else
    PaintGdiPlus();
}

void CChartObject::PaintGdi() {
  // Constructed before any early return, because it validates the update region; otherwise Windows
  // would keep sending WM_PAINT.
  CPaintDC paint(this);
  RECT rc = {0, 0, 0, 0};
  ::GetClientRect(GetSafeHwnd(), &rc);
  int w = rc.right - rc.left;
  int h = rc.bottom - rc.top;
  if (m_backBuffer.GetSafeHandle()) {
    BITMAP bm = {};
    ::GetObjectW(m_backBuffer.GetSafeHandle(), sizeof bm, &bm);
    // A buffer of another size is dropped, which leads to a new one below and so to a full
    // repaint.
    if (bm.bmWidth != w || bm.bmHeight != h) m_backBuffer.DeleteObject();
  }
  if (!m_bRedraw && m_backBuffer.GetSafeHandle()) {
    CQvCompatibleDC mem(&paint, &m_backBuffer);
    ::BitBlt(paint.GetSafeHdc(), 0, 0, w, h, mem.GetSafeHdc(), 0, 0, SRCCOPY);
    return;
  }
  if (!m_pPaintManager || !m_pGraph) {
    m_bRedraw = FALSE;
    return;
  }
  bool newBuffer = false;
  if (!m_backBuffer.GetSafeHandle()) {
    m_backBuffer.Attach(::CreateCompatibleBitmap(paint.GetSafeHdc(), w, h));
    newBuffer = true;
  }
  {
    // The memory DC lives for this block. Its destructor selects the old bitmap back, which leaves
    // m_backBuffer free to be deleted or selected at the next paint.
    CQvCompatibleDC mem(&paint, &m_backBuffer);
    HDC dc = mem.GetSafeHdc();
    if (newBuffer) {
      HBRUSH background = ::CreateSolidBrush(m_backgroundColor);
      ::FillRect(dc, &rc, background);
      ::DeleteObject(background);
    }
    ::SetTextColor(dc, m_pPaintManager->m_colour1);
    // Bar graphs take the full branch at every redraw. Line and pie graphs take it for a new
    // buffer or on request, and otherwise draw over the picture already in the buffer.
    if (m_pGraph->NeedsFullRedraw() || newBuffer || m_nGraphType == kBarGraph) {
      m_pPaintManager->DrawBackground(&mem);
      m_pPaintManager->DrawTitle(&mem);
      m_pGraph->DrawLegend(&mem, FALSE);
      if (m_nGraphType != kPieGraph) {
        m_pPaintManager->DrawAxes(&mem, static_cast<CSegmentGraphObject*>(m_pGraph));
        m_pGraph->DrawUnitText(&mem);
      }
      // Cleared before Draw, so a request raised during Draw lasts until the next paint.
      m_pGraph->SetNeedsFullRedraw(FALSE);
    } else {
      if (m_nGraphType != kPieGraph) m_pGraph->DrawUnitText(&mem);
      if (m_nLegendMode == 2) m_pGraph->DrawLegend(&mem, TRUE);
    }
    m_pGraph->Draw(&mem);
    ::BitBlt(paint.GetSafeHdc(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
  }
  m_bRedraw = FALSE;
}

void CChartObject::PaintGdiPlus() {
  CPaintDC paint(this);
  HWND hwnd = GetSafeHwnd();
  // The paint DC above serves to validate the window. Drawing goes through this DC, which is not
  // clipped to the update region, so the entire frame is shown.
  HDC windowDC = ::GetDC(hwnd);
  RECT rc = {0, 0, 0, 0};
  ::GetClientRect(hwnd, &rc);
  if (m_bRedraw && m_pPaintManager && m_pGraph) {
    // A line graph without a pending request draws onto the frame left by the previous paint.
    bool full = m_nGraphType != kLineGraph || m_pGraph->NeedsFullRedraw();
    if (full) {
      delete m_pFrameBitmap;
      m_pFrameBitmap = nullptr;
      if (m_pStaticBitmap) {
        // Cloning leaves the static layer untouched, so the next frame can start from it without
        // drawing background and axes again.
        m_pFrameBitmap = m_pStaticBitmap->Clone(0, 0, INT(m_pStaticBitmap->GetWidth()),
                                                INT(m_pStaticBitmap->GetHeight()),
                                                PixelFormat32bppARGB);
      }
      // A pie draws its slices only when they changed; a frame rebuilt from the static layer
      // has none yet.
      if (m_nGraphType == kPieGraph) static_cast<CPieGraphObject*>(m_pGraph)->m_bChanged = TRUE;
    }
    if (m_pFrameBitmap) {
      Gdiplus::Graphics g(m_pFrameBitmap);
      g.SetInterpolationMode(Gdiplus::InterpolationModeLowQuality);
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
      g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      if (full) m_pPaintManager->DrawTitle(&g);
      if (m_nLegendMode == 2) m_pGraph->DrawLegend(&g);
      m_pGraph->Draw(&g);
      // Cleared once a frame has been drawn; without a frame bitmap the flag stays set and the
      // next paint tries again.
      m_bRedraw = FALSE;
    }
  }
  if (m_pFrameBitmap && windowDC) {
    Gdiplus::Graphics screen(windowDC);
    Gdiplus::CachedBitmap cached(m_pFrameBitmap, &screen);
    screen.DrawCachedBitmap(&cached, rc.left, rc.top);
  }
  // The Graphics made on this DC went out of scope with the block above, as it must before the
  // release.
  if (windowDC) ::ReleaseDC(hwnd, windowDC);
}
