// Cost of the HTML view on report-like pages: parsing, styling and laying out 1,000 and 100,000
// items (a table row and a list item each), and painting one screen at the top and in the
// middle of the large page's table. The ratios are the figures to watch: per item, large over small
// (goal at most 1.5), and paint, middle over top (goal at most 1.2).
//   htmlview_bench.exe      (needs a display: run it under tools/wine-run with Xvfb)
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "html_dom.h"
#include "html_layout.h"
#include "html_paint.h"
#include "html_style.h"
#include "../bench_clock.h"

using namespace htmlview;

namespace {

std::wstring Report(int items) {
  std::wstring html =
      L"<html><head><meta http-equiv='Content-Type' content='text/html; charset=utf-8'><title>Report</title>"
      L"<style>body { font-family: Tahoma; font-size: 9pt } h2 { color: #336699; border-bottom: 1px solid #336699 }"
      L"table.grid { border-collapse: collapse } table.grid td { border: 1px solid #cccccc; padding: 2px 4px }"
      L"tr.odd td { background-color: #f4f4f4 } .num { text-align: right } a:link { color: #003399 }</style></head>"
      L"<body><h2>Events</h2><table class=grid width='100%'><tr><th>Time</th><th>Process</th><th>Operation</th>"
      L"<th>Path</th><th>Result</th></tr>";
  for (int i = 0; i < items; ++i)
    html += std::wstring(L"<tr class=") + (i % 2 ? L"odd" : L"even") + L"><td class=num>12:00:" + std::to_wstring(i % 60) +
            L".123</td><td>process" + std::to_wstring(i % 97) + L".exe</td><td>WriteFile</td>"
            L"<td>C:\\Users\\Someone\\Documents\\file" + std::to_wstring(i) + L".txt</td><td>SUCCESS</td></tr>";
  html += L"</table><h2>Processes</h2><ul>";
  for (int i = 0; i < items; ++i)
    html += L"<li><a href='#p" + std::to_wstring(i) + L"'>process" + std::to_wstring(i) + L".exe</a> started by user"
            L" <b>SYSTEM</b></li>";
  return html + L"</ul></body></html>";
}

struct Loaded {
  std::unique_ptr<Node> root;
  std::unique_ptr<Layout> layout;
  double seconds = 0;
  double parse = 0, style = 0, layout_ = 0;
};

Loaded Load(const std::wstring& html, FontCache& fonts) {
  Loaded l;
  double t0 = Now();
  l.root = ParseHtml(html);
  double t1 = Now();
  ComputeStyles(l.root.get(), CollectStyleSheet(l.root.get()));
  double t2 = Now();
  l.layout = std::make_unique<Layout>(l.root.get(), fonts, nullptr, 1024);
  double t3 = Now();
  l.seconds = t3 - t0;
  l.parse = t1 - t0;
  l.style = t2 - t1;
  l.layout_ = t3 - t2;
  return l;
}

double PaintScreen(const Layout& layout, int top, int rounds) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 1024, 768);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT doc = {0, top, 1024, top + 768};
  SetViewportOrgEx(mem, 0, -top, nullptr);
  PaintLayout(mem, layout, doc);  // warm: fonts and brushes
  double t0 = Now();
  for (int i = 0; i < rounds; ++i) PaintLayout(mem, layout, doc);
  double t = (Now() - t0) / rounds;
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return t;
}

}  // namespace

int main() {
  FontCache fonts;
  std::wstring small = Report(1000), large = Report(100000);
  Load(small, fonts);  // warm the font cache
  Loaded s = Load(small, fonts);
  Loaded l = Load(large, fonts);
  double perSmall = s.seconds / 1000, perLarge = l.seconds / 100000;
  printf("load and lay out   1,000 items: %8.1f ms  (%.2f us an item)\n", s.seconds * 1000, perSmall * 1e6);
  printf("load and lay out 100,000 items: %8.1f ms  (%.2f us an item)\n", l.seconds * 1000, perLarge * 1e6);
  printf("  of which parse %.0f ms, style %.0f ms, layout %.0f ms\n", l.parse * 1000, l.style * 1000, l.layout_ * 1000);
  printf("per-item ratio (large / small): %.2f  (goal <= 1.5)\n", perLarge / perSmall);
  const int rounds = 20;
  double top = PaintScreen(*l.layout, 0, rounds);
  Node* table = FindElement(l.root.get(), L"table");
  double middle = PaintScreen(*l.layout, (table->box.top + table->box.bottom) / 2, rounds);
  printf("paint one screen, top:    %.2f ms\n", top * 1000);
  printf("paint one screen, middle: %.2f ms\n", middle * 1000);
  printf("paint ratio (middle / top): %.2f  (goal <= 1.2)\n", middle / top);
  printf("document %ld x %ld px, %zu items\n", l.layout->DocumentSize().cx, l.layout->DocumentSize().cy,
         l.layout->Items().size());
  return 0;
}
