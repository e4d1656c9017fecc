// Renders every graph type through GDI and GDI+ into PNG files for a person to look at.
//   chart_demo.exe [output folder]      (default: the current folder)
#include <windows.h>
#include <gdiplus.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "appfw.h"
#include "chart_object.h"
#include "crt_format.h"
#include "grid_graph.h"
#include "pie_graph.h"
#include "segment_graph.h"

namespace {

// COLORREF keeps red in the lowest byte, so 0x3F64EE is red EE, green 64, blue 3F.
const COLORREF kColours[4] = {0x3F64EE, 0x2DA02C, 0xB4771F, 0x0E7FFF};
const wchar_t* const kNames[4] = {L"File", L"Registry", L"Process", L"Network"};

// Looks the encoder up by MIME type. GDI+ wants one block of the reported byte size, which is more
// than count times the struct size because the strings the entries point to lie in the same block.
// The CLSID is copied out before the buffer goes.
bool PngEncoder(CLSID* clsid) {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  if (!bytes) return false;
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

// The tests run left to right, so a null bitmap or a missing encoder ends in the "could not write"
// message and png is never read unset.
void Save(Gdiplus::Bitmap* bitmap, const std::wstring& path) {
  CLSID png;
  if (bitmap && PngEncoder(&png) && bitmap->Save(path.c_str(), &png, nullptr) == Gdiplus::Ok)
    wprintf(L"wrote %ls\n", path.c_str());
  else
    wprintf(L"could not write %ls\n", path.c_str());
}

// RDW_UPDATENOW has WM_PAINT handled before the call returns, so the picture is finished when the
// caller goes on to save it.
void Paint(CWnd* wnd) {
  ::RedrawWindow(wnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The owner moving the window to its place: the graph is laid out again.
void Resize(CWnd* wnd) {
  RECT r;
  ::GetClientRect(wnd->GetSafeHwnd(), &r);
  ::SendMessageW(wnd->GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
}

// The picture comes from whichever buffer the chart renders into. FromHBITMAP makes a new Bitmap
// that must be deleted here, while m_pFrameBitmap stays with the chart.
void SaveChart(CChartObject& chart, const std::wstring& path) {
  if (chart.m_bRenderGdi) {
    std::unique_ptr<Gdiplus::Bitmap> copy(
        Gdiplus::Bitmap::FromHBITMAP(HBITMAP(chart.m_backBuffer.GetSafeHandle()), nullptr));
    Save(copy.get(), path);
  } else {
    Save(chart.m_pFrameBitmap, path);
  }
}

void BarChart(CWnd& host, BOOL gdi, const std::wstring& path) {
  CChartObject chart;
  RECT r = {0, 0, 240, 440};
  chart.Create(nullptr, nullptr, 0, r, &host, 1, nullptr, gdi);
  chart.m_strTitle = L"Events";
  // The cast relies on CreateGraph returning a CSegmentGraphObject for this graph type.
  auto* g = static_cast<CSegmentGraphObject*>(chart.CreateGraph(CChartObject::kBarGraph));
  g->m_fPlotRatio = 0.75f;
  for (int s = 0; s < 4; ++s) g->AddSeries(kNames[s], kColours[s]);
  // A slot holds one value per series, so the four bars need a single point and four SetValue
  // calls on its index.
  int slot = g->AddPoint(L"Total", TRUE);
  const int values[4] = {1240, 385, 72, 960};
  for (int s = 0; s < 4; ++s) g->SetValue(s, UINT(slot), values[s]);
  Resize(&chart);
  Paint(&chart);
  SaveChart(chart, path);
}

void LineChart(CWnd& host, BOOL gdi, const std::wstring& path) {
  CChartObject chart;
  RECT r = {0, 0, 240, 440};
  chart.Create(nullptr, nullptr, 0, r, &host, 2, nullptr, gdi);
  chart.m_strTitle = L"Events per tick";
  chart.m_backgroundColor = 0xF3EFEB;
  auto* g = static_cast<CSegmentGraphObject*>(chart.CreateGraph(CChartObject::kLineGraph));
  g->m_fPlotRatio = 0.75f;
  // The loop adds 120 points, which stays under this capacity.
  g->SetCapacity(150);
  for (int s = 0; s < 4; ++s) g->AddSeries(kNames[s], kColours[s]);
  // The layout comes before the points here, because the loop already paints while it adds them.
  Resize(&chart);
  for (int i = 0; i < 120; ++i) {
    wchar_t label[16] = L"";
    // Points 0, 30, 60 and 90 get the labels 0, 60, 120 and 180; the others keep an empty text and
    // hide it.
    if (i % 30 == 0) CrtFormatW(label, 16, L"%d", i * 2);
    int slot = g->AddPoint(label, i % 30 == 0);
    for (int s = 0; s < 4; ++s) {
      // Series 0 swings between 5 and 45 and series 3 between 35 and 75, each later series more
      // slowly.
      double wave = std::sin(i / (7.0 + 3 * s)) * 20 + 25 + 10 * s;
      // The first ten of every 40 points are doubled and the rest only rounded down to an even
      // number: 45 gives 90 in a burst and 45 / 2 * 2 = 44 outside it.
      g->SetValue(s, UINT(slot), int(wave) / (i % 40 < 10 ? 1 : 2) * 2);
    }
    // Paint as the dashboard's timer does, so the incremental path draws most of the curve.
    if (i % 10 == 9) {
      chart.GetGraph();
      Paint(&chart);
    }
  }
  chart.GetGraph();
  Paint(&chart);
  SaveChart(chart, path);
}

void PieChart(CWnd& host, BOOL gdi, const std::wstring& path) {
  CChartObject chart;
  RECT r = {0, 0, 360, 300};
  chart.Create(nullptr, nullptr, 0, r, &host, 3, nullptr, gdi);
  chart.m_strTitle = L"Share of events";
  CGraphObjectBase* g = chart.CreateGraph(CChartObject::kPieGraph);
  // The values add up to 100, so each one is also its percentage: 45 is a share of 0.45, or a
  // sweep of 162 degrees.
  const int values[4] = {45, 25, 20, 10};
  for (int s = 0; s < 4; ++s) g->AddItem(kNames[s], kColours[s], values[s]);
  Resize(&chart);
  Paint(&chart);
  SaveChart(chart, path);
}

// Columns must be added before SetRowCount, which sizes the cells of the columns present at that
// moment; SetCellText ignores a cell that does not exist yet.
void GridChart(CWnd& host, int theme, const std::wstring& path) {
  CGridGraph grid;
  RECT r = {0, 0, 360, 260};
  grid.Create(nullptr, nullptr, 0, r, &host, 4, nullptr);
  grid.SetTheme(theme);
  grid.m_strTitle = L"Top ten processes";
  // Alignment 1 has bit 0 set and puts text at the left, 2 puts it at the right. The widths add up
  // to 340, which fits the 360 pixel window from the start at x = 5.
  grid.AddColumn(L"Process", 120, 1, FALSE);
  grid.AddColumn(L"Events", 80, 2, FALSE);
  grid.AddColumn(L"Share", 140, 2, TRUE);
  grid.SetRowCount(10);
  const int events[10] = {5120, 3300, 2048, 990, 640, 300, 128, 64, 12, 1};
  const wchar_t* names[10] = {L"explorer.exe", L"svchost.exe", L"chrome.exe", L"lsass.exe",
                              L"services.exe", L"winlogon.exe", L"csrss.exe", L"smss.exe",
                              L"spoolsv.exe", L"notepad.exe"};
  int total = 0;
  for (int e : events) total += e;
  for (unsigned i = 0; i < 10; ++i) {
    wchar_t text[32];
    grid.SetCellText(0, i, names[i]);
    CrtFormatW(text, 32, L"%d", events[i]);
    grid.SetCellText(1, i, text);
    // The total is 12603, so the first row reads 40.63%. The bar is worked out from this text, as
    // the grid stores no number beside it.
    CrtFormatW(text, 32, L"%.2f%%", events[i] * 100.0 / total);
    grid.SetCellText(2, i, text);
  }
  Paint(&grid);
  Save(grid.m_pBackBuffer, path);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring folder = argc > 1 ? argv[1] : L".";
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  // An existing folder makes this fail, which does no harm, so the result is ignored. A folder
  // that could not be made shows up later in the messages of Save.
  CreateDirectoryW(folder.c_str(), nullptr);

  // The grid needs GDI+ running; chart windows start their own.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    // The block ends the life of the host window before GDI+ is shut down.
    CWnd host;
    // The host must be visible, since children of a hidden window get no WM_PAINT and their
    // buffers would stay unpainted. 400 by 460 holds the tallest chart (440) and the widest (360).
    if (!host.CreateEx(0, nullptr, L"chart demo", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                       400, 460, nullptr, nullptr)) {
      wprintf(L"no window could be made (is there a display?)\n");
      return 1;
    }
    BarChart(host, TRUE, folder + L"bar_gdi.png");
    BarChart(host, FALSE, folder + L"bar_gdiplus.png");
    LineChart(host, TRUE, folder + L"line_gdi.png");
    LineChart(host, FALSE, folder + L"line_gdiplus.png");
    PieChart(host, TRUE, folder + L"pie_gdi.png");
    PieChart(host, FALSE, folder + L"pie_gdiplus.png");
    GridChart(host, CGridGraph::kOffice2007Theme, folder + L"grid_office2007.png");
    GridChart(host, CGridGraph::kSimpleTheme, folder + L"grid_simple.png");
    host.DestroyWindow();
  }
  Gdiplus::GdiplusShutdown(token);
  // The exit code does not reflect images that failed; Save only prints those.
  return 0;
}
