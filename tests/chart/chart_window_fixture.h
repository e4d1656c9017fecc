// Real chart windows on a visible top-level host, painted through window messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appfw.h"
#include "chart_object.h"
#include "chart_test_env.h"
#include "segment_graph.h"

class ChartWindowTest : public testing::Test {
 protected:
  // One host for the whole program: making and destroying a top-level window costs seconds.
  static CWnd& Host() {
    static CWnd host;
    if (!host.GetSafeHwnd())
      host.CreateEx(0, nullptr, L"chart test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 700,
                    600, nullptr, nullptr);
    return host;
  }
  void SetUp() override { ASSERT_NE(m_host.GetSafeHwnd(), nullptr); }
  void TearDown() override { m_charts.clear(); }

  // A chart window of the given client size; the dashboard's charts are 240 x 440.
  CChartObject* MakeChart(BOOL gdi, int type, int w = 240, int h = 440) {
    auto chart = std::make_unique<CChartObject>();
    RECT r = {0, 0, w, h};
    EXPECT_TRUE(chart->Create(nullptr, nullptr, 0, r, &m_host, 100 + UINT(m_charts.size()), nullptr, gdi));
    EXPECT_NE(chart->CreateGraph(type), nullptr);
    m_charts.push_back(std::move(chart));
    return m_charts.back().get();
  }

  static CSegmentGraphObject* Segment(CChartObject* chart) {
    return static_cast<CSegmentGraphObject*>(chart->GetGraph());
  }

  // As the dashboard does: plot ratio 0.75, then the window gets its size.
  static void UseDashboardRatio(CChartObject* chart) {
    Segment(chart)->m_fPlotRatio = 0.75f;
    Resend(chart);
  }

  static void Resend(CChartObject* chart) {
    RECT r;
    ::GetClientRect(chart->GetSafeHwnd(), &r);
    ::SendMessageW(chart->GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  }

  static void Paint(CWnd* wnd) {
    ::RedrawWindow(wnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }

  static COLORREF BackPixel(CChartObject* chart, int x, int y) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, chart->m_backBuffer.GetSafeHandle());
    COLORREF c = ::GetPixel(mem, x, y);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return c;
  }

  // Paints a square straight into the back buffer, as a mark that only a full redraw removes.
  static void MarkBackBuffer(CChartObject* chart, int x, int y, COLORREF colour) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, chart->m_backBuffer.GetSafeHandle());
    RECT r = {x, y, x + 4, y + 4};
    HBRUSH b = ::CreateSolidBrush(colour);
    ::FillRect(mem, &r, b);
    ::DeleteObject(b);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }

  static COLORREF FramePixel(CChartObject* chart, int x, int y) {
    Gdiplus::Color c;
    if (!chart->m_pFrameBitmap || chart->m_pFrameBitmap->GetPixel(x, y, &c) != Gdiplus::Ok) return CLR_INVALID;
    return RGB(c.GetR(), c.GetG(), c.GetB());
  }

  CWnd& m_host = Host();
  std::vector<std::unique_ptr<CChartObject>> m_charts;
};

// Records the legend rows the graphs hand to the paint manager.
class LegendRecorder : public CQvCharOffice2007Theme {
 public:
  using CQvCharOffice2007Theme::CQvCharOffice2007Theme;
  struct Row {
    std::wstring text;
    int x, y;
  };
  void DrawLegendItem(CDC*, int x, int y, int, int, const CString& name, COLORREF, BOOL) override {
    gdi.push_back({std::wstring(name), x, y});
  }
  void DrawLegendItem(Gdiplus::Graphics*, int x, int y, float, const CString& name, float,
                      Gdiplus::ARGB) override {
    gdiPlus.push_back({std::wstring(name), x, y});
  }
  void DrawLegendBox(CDC* pDC, int x, int y, int width, int height, COLORREF fill) override {
    boxes.push_back({x, y, x + width, y + height});
    CQvCharOffice2007Theme::DrawLegendBox(pDC, x, y, width, height, fill);
  }
  std::vector<Row> gdi, gdiPlus;
  std::vector<RECT> boxes;
};

// The body colour of the chart background.
constexpr COLORREF kBody = 0xFFF9F5;
