// Tarvik.exe's dashboard while a capture runs: what the process driver reports reaches the
// charts, the grids and the top ten on the page's own 2-second ticks, and a click on a top-ten
// task selects that process in the process tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

#include <commctrl.h>
#include <drivers/procmon_record.h>

#include "standin_client.h"

namespace {

std::vector<std::string> AskDashboard(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"dashboard");
  run->Sync();
  return run->Since(mark, "dashboard ");
}

std::string LineWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return l;
  return std::string();
}

}  // namespace

TEST(ProgramDashboard, ReportedEventsReachChartsGridsAndTopTenAndATaskClickSelectsTheProcess) {
  CProgramRun run(L"dashboard");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  size_t mark = run->Mark();
  ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());

  // A process started by this test, reported by the process driver.
  wchar_t szNotepad[MAX_PATH] = {};
  ::GetSystemDirectoryW(szNotepad, MAX_PATH);
  wcscat_s(szNotepad, L"\\notepad.exe");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring command = std::wstring(L"\"") + szNotepad + L"\"";
  ASSERT_TRUE(::CreateProcessW(szNotepad, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::WaitForInputIdle(pi.hProcess, 10000);
  static const int16_t kTime[8] = {2027, 1, 6, 2, 6, 30, 0, 0};
  std::vector<uint8_t> record(PM_PROC_SIZE);
  PmBuildProcessRecord(record.data(), record.size(), 1, 1, pi.dwProcessId, ::GetCurrentProcessId(), 1, kTime);
  standin::Feed feed(PROCMON_FEED_DEVICE);
  ASSERT_TRUE(feed.open());
  StandinFeedReply reply = {};
  EXPECT_TRUE(feed.Send(standin::Frames(PROCMON_QUEUE_PROCESS, {record}), &reply));

  // Two ticks after the event was counted: the bar shows the document's counters and the fed
  // process is among the top ten.
  const std::string task = "notepad.exe (";
  std::vector<std::string> answer;
  EXPECT_TRUE(WaitUntil([&] {
    answer = AskDashboard(run);
    std::string counters = LineWith(answer, "dashboard counters ");
    long p = 0, r = 0, f = 0, n = 0;
    if (std::sscanf(counters.c_str(), "dashboard counters %ld %ld %ld %ld", &p, &r, &f, &n) != 4 || p < 1) return false;
    int points = 0;
    std::sscanf(LineWith(answer, "dashboard line ").c_str(), "dashboard line %d", &points);
    char bar[96];
    std::snprintf(bar, sizeof bar, "dashboard bar %ld %ld %ld %ld", p, r, f, n);
    bool listed = false;
    for (const std::string& l : answer) listed = listed || (l.rfind("dashboard task 1 ", 0) == 0 && l.find(task) != std::string::npos);
    return points >= 2 && LineWith(answer, "dashboard bar ") == bar && listed;
  })) << Joined(answer);
  // The process grid names the module's counters and counts the creation.
  std::string created = LineWith(answer, "dashboard grid 1 0 |");
  EXPECT_NE(created, "dashboard grid 1 0 |||") << Joined(answer);
  int nCount = 0;
  size_t bar = created.find('|', created.find('|') + 1);
  if (bar != std::string::npos) nCount = std::atoi(created.c_str() + bar + 1);
  EXPECT_GE(nCount, 1) << created;
  mark = run->Mark();
  ::CreateDirectoryW(APP_SHOT_DIR, nullptr);
  ASSERT_TRUE(run->Ask(L"shot " + std::wstring(APP_SHOT_DIR) + L"\\dashboard.png"));
  EXPECT_TRUE(run->WaitFor("shot ok", nullptr, mark)) << Joined(run->Since(mark));

  // A click on the process's task selects its item in the tree.
  int nSlot = -1;
  for (const std::string& l : answer) {
    int t = -1;
    if (l.find(task) != std::string::npos && std::sscanf(l.c_str(), "dashboard task 1 %d", &t) == 1) nSlot = t;
  }
  ASSERT_GE(nSlot, 0);
  void* hPane = nullptr;
  std::sscanf(LineWith(answer, "dashboard pane ").c_str(), "dashboard pane %p", &hPane);
  POINT pt = {};
  const std::string place = "dashboard place 1 " + std::to_string(nSlot) + " ";
  ASSERT_EQ(std::sscanf(LineWith(answer, place).c_str() + place.size(), "%ld %ld", &pt.x, &pt.y), 2) << Joined(answer);
  size_t at = run->Mark();
  run->Ask(L"tree");
  HWND hTree = nullptr;
  for (const std::string& l : run->Since(at, "tree window ")) {
    void* h = nullptr;
    if (std::sscanf(l.c_str(), "tree window %p", &h) == 1) hTree = static_cast<HWND>(h);
  }
  ASSERT_NE(hTree, nullptr);
  ClickAt(static_cast<HWND>(hPane), pt);
  const std::string notepad = "notepad.exe (" + std::to_string(pi.dwProcessId) + ")";
  EXPECT_TRUE(WaitUntil([&] {
    HTREEITEM hSel = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!hSel) return false;
    size_t m = run->Mark();
    run->Ask(L"tree");
    for (const std::string& l : run->Since(m, "tree item ")) {
      int nDepth = 0;
      void* hItem = nullptr;
      if (std::sscanf(l.c_str(), "tree item %d %p", &nDepth, &hItem) == 2 && hItem == static_cast<void*>(hSel) &&
          l.find(notepad) != std::string::npos)
        return true;
    }
    return false;
  })) << Joined(run->Since(mark));
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
}
