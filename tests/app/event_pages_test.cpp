// The three event pages of Tarvik.exe started as a child: their columns from the monitors' logs,
// the header menu that shows a hidden column, and the row menu's Browser without a selection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::vector<std::string> Columns(CProgramRun& run, const std::string& page) {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" columns");
  return run->Since(mark, "list " + page + " column ");
}

// The page's list window and a point inside its header, in screen coordinates.
bool ListAndHeader(CProgramRun& run, const std::string& page, HWND* phList, POINT* pHeader) {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" window");
  std::vector<std::string> lines = run->Since(mark, "list " + page + " window ");
  if (lines.empty()) return false;
  void* hList = nullptr;
  RECT rc = {};
  std::string format = "list " + page + " window %p %ld %ld %ld %ld";
  if (std::sscanf(lines[0].c_str(), format.c_str(), &hList, &rc.left, &rc.top, &rc.right, &rc.bottom) != 5) return false;
  *phList = static_cast<HWND>(hList);
  pHeader->x = rc.left + 10;
  pHeader->y = (rc.top + rc.bottom) / 2;
  ::ClientToScreen(*phList, pHeader);
  return true;
}

TEST(ProgramEventPages, ShowTheLogsColumnsAndShowHiddenOnesFromTheHeaderMenu) {
  CProgramRun run(L"event_pages");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  ASSERT_TRUE(run->Sync());
  const std::vector<std::string> kShown = {"0 50 1 No.",   "1 150 1 Process Name", "2 100 1 Time",   "3 80 1 PID",
                                           "4 100 1 Operation", "5 300 1 Path",     "6 120 1 Result", "7 300 1 Summary"};
  struct Page {
    const char* name;
    size_t columns;  // the log's fields and the process column
  };
  const Page kPages[] = {{"file", 19}, {"registry", 9}, {"process", 10}};
  for (const Page& p : kPages) {
    std::vector<std::string> columns = Columns(run, p.name);
    ASSERT_EQ(columns.size(), p.columns) << p.name << "\n" << Joined(columns);
    for (size_t i = 0; i < kShown.size(); ++i)
      EXPECT_EQ(columns[i], std::string("list ") + p.name + " column " + kShown[i]) << p.name;
    EXPECT_EQ(columns[8].find(std::string("list ") + p.name + " column 8 0 0 "), 0u) << columns[8];
  }

  // The file page's header menu: one checked item per shown column; "flags" (column 8) chosen.
  HWND hList = nullptr;
  POINT pt = {};
  ASSERT_TRUE(ListAndHeader(run, "file", &hList, &pt));
  size_t mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup 60008"));
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(pt.x, pt.y));
  ASSERT_TRUE(run->WaitFor("popup end 60008", nullptr, mark)) << Joined(run->Since(mark));
  std::vector<std::string> items = run->Since(mark, "popup item ");
  ASSERT_EQ(items.size(), 19u) << Joined(items);
  EXPECT_EQ(items[0], "popup item 0 60000 1 1 No.");
  EXPECT_EQ(items[8], "popup item 8 60008 1 0 flags");
  std::vector<std::string> columns = Columns(run, "file");
  ASSERT_GT(columns.size(), 8u);
  int index = -1, width = -1, shown = -1;
  ASSERT_EQ(std::sscanf(columns[8].c_str(), "list file column %d %d %d", &index, &width, &shown), 3) << columns[8];
  EXPECT_EQ(shown, 1);
  EXPECT_GT(width, 0) << "a column hidden from the start gets a width when shown";

  // A right click on the rows opens the row menu; Browser is disabled without a selection.
  RECT rcList = {};
  ::GetClientRect(hList, &rcList);
  POINT rows = {20, rcList.bottom - 20};
  ::ClientToScreen(hList, &rows);
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup 0"));
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(rows.x, rows.y));
  ASSERT_TRUE(run->WaitFor("popup end 0", nullptr, mark)) << Joined(run->Since(mark));
  std::vector<std::string> menu = run->Since(mark, "popup item ");
  bool found = false;
  for (const std::string& line : menu) {
    if (line.find(" 32789 ") != std::string::npos) {
      found = true;
      EXPECT_EQ(line, "popup item 5 32789 0 0 Browser");
    }
  }
  EXPECT_TRUE(found) << Joined(menu);
}

}  // namespace
