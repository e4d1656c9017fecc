// Tarvik.exe's process tree as a person meets it: Start shows the progress dialog and fills the
// tree with the running processes, the program's own among them; a click on its item and a
// double click bring up its property sheet; a process the driver reports gets its item; a
// process clicked filters the file list by it, and the list loses that filter with the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

#include <commctrl.h>
#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

#include "standin_client.h"

namespace {

struct TreeItem {
  int nDepth;
  void* hItem;
  POINT pt;
  std::string text;
};

// The answer to "tree": the tree window and its items in tree order.
HWND AskTree(CProgramRun& run, std::vector<TreeItem>* pItems) {
  size_t mark = run->Mark();
  run->Ask(L"tree");
  pItems->clear();
  HWND hTree = nullptr;
  for (const std::string& line : run->Since(mark, "tree ")) {
    void* h = nullptr;
    TreeItem item = {};
    int nText = 0;
    if (std::sscanf(line.c_str(), "tree window %p", &h) == 1) hTree = static_cast<HWND>(h);
    if (std::sscanf(line.c_str(), "tree item %d %p %ld %ld %n", &item.nDepth, &item.hItem, &item.pt.x, &item.pt.y,
                    &nText) == 4) {
      item.text = line.substr(static_cast<size_t>(nText));
      pItems->push_back(item);
    }
  }
  return hTree;
}

const TreeItem* FindItem(const std::vector<TreeItem>& items, const std::string& text) {
  for (const TreeItem& item : items)
    if (item.text == text) return &item;
  return nullptr;
}

// A process-created record of the process driver for a live process.
std::vector<uint8_t> ProcessCreatedRecord(uint64_t nSequence, DWORD dwPid, DWORD dwParent) {
  static const int16_t kTime[8] = {2027, 1, 6, 2, 6, 30, 0, 0};
  std::vector<uint8_t> record(PM_PROC_SIZE);
  PmBuildProcessRecord(record.data(), record.size(), nSequence, 1, dwPid, dwParent, 1, kTime);
  return record;
}

}  // namespace

TEST(ProgramTree, StartFillsTheTreeADoubleClickOpensTheSheetAndAReportedProcessGetsItsItem) {
  CProgramRun run(L"tree");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(run->Frame(), &dwPid);

  size_t mark = run->Mark();
  ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());
  std::string line;
  EXPECT_FALSE(run->Since(mark, "tree progress shown 1").empty()) << Joined(run->Since(mark));

  // Other tests' processes come and go in the prefix: the program's own item is looked for.
  std::vector<TreeItem> items;
  HWND hTree = AskTree(run, &items);
  ASSERT_NE(hTree, nullptr);
  ASSERT_GE(items.size(), 3u) << Joined(run->Since(mark));
  EXPECT_EQ(items[0].text, "Activity Processes");
  const std::string self = "Tarvik.exe (" + std::to_string(dwPid) + ")";
  auto findSelf = [&]() -> const TreeItem* {
    for (const TreeItem& item : items)
      if (item.text == self) return &item;
    return nullptr;
  };
  const TreeItem* pSelf = findSelf();
  ASSERT_NE(pSelf, nullptr) << Joined(run->Since(mark));
  EXPECT_GE(pSelf->nDepth, 1);
  EXPECT_EQ(items.back().text, "Inactivity Processes") << "the finished root comes last while nothing ended";
  // Below a collapsed parent (only the running root is expanded): brought into view, which
  // selects nothing.
  ::SendMessageW(hTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(pSelf->hItem));
  AskTree(run, &items);
  pSelf = findSelf();
  ASSERT_NE(pSelf, nullptr);
  ASSERT_GT(pSelf->pt.y, 0) << Joined(run->Since(mark));
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"shot " + std::wstring(APP_SHOT_DIR) + L"\\process_tree.png"));
  EXPECT_TRUE(run->WaitFor("shot ok", nullptr, mark)) << Joined(run->Since(mark));

  // The mouse selects the item; its double click opens the sheet of the program itself.
  mark = run->Mark();
  ClickAt(hTree, pSelf->pt);
  EXPECT_TRUE(WaitUntil([&] {
    size_t at = run->Mark();
    run->Ask(L"tree");
    return !run->Since(at, "tree window ").empty() && run->Since(at, "tree window ")[0].find("selected 1") != std::string::npos;
  })) << Joined(run->Since(mark));
  ::PostMessageW(hTree, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pSelf->pt.x, pSelf->pt.y));
  ::PostMessageW(hTree, WM_LBUTTONUP, 0, MAKELPARAM(pSelf->pt.x, pSelf->pt.y));
  ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Since(mark));
  EXPECT_NE(line.find("\"Tarvik.exe\" Process Property"), std::string::npos) << line;
  HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
  ::PostMessageW(hSheet, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(run->Sync());

  // A process the driver reports during the capture gets its item below its parent, this test.
  wchar_t szNotepad[MAX_PATH] = {};
  ::GetSystemDirectoryW(szNotepad, MAX_PATH);
  wcscat_s(szNotepad, L"\\notepad.exe");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring command = std::wstring(L"\"") + szNotepad + L"\"";
  ASSERT_TRUE(::CreateProcessW(szNotepad, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::WaitForInputIdle(pi.hProcess, 10000);
  standin::Feed feed(PROCMON_FEED_DEVICE);
  ASSERT_TRUE(feed.open());
  StandinFeedReply reply = {};
  EXPECT_TRUE(feed.Send(standin::Frames(PROCMON_QUEUE_PROCESS,
                                        {ProcessCreatedRecord(1, pi.dwProcessId, ::GetCurrentProcessId())}),
                        &reply));
  const std::string notepad = "notepad.exe (" + std::to_string(pi.dwProcessId) + ")";
  const std::string tester = "program_tests.exe (" + std::to_string(::GetCurrentProcessId()) + ")";
  EXPECT_TRUE(WaitUntil([&] {
    AskTree(run, &items);
    const TreeItem* pNotepad = FindItem(items, notepad);
    const TreeItem* pTester = FindItem(items, tester);
    return pNotepad && pTester && pNotepad->nDepth == pTester->nDepth + 1;
  })) << Joined(run->Since(mark));
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
}

namespace {

// A read of a file by the process, as the file-system stand-in driver reports it.
std::vector<uint8_t> FileReadRecord(uint64_t nSequence, DWORD dwPid, const std::wstring& path) {
  FsRecordSpec fields = {};
  fields.sequence = nSequence;
  fields.major = FS_MAJOR_READ;
  fields.pid = dwPid;
  const int16_t kTime[8] = {2027, 1, 2, 6, 30, 15, static_cast<int16_t>(nSequence % 1000), 6};
  std::copy(std::begin(kTime), std::end(kTime), fields.time);
  std::vector<uint8_t> record(FS_REC_FIXED + path.size() * 2);
  record.resize(FsBuildPathRecord(record.data(), record.size(), &fields, path.c_str(), static_cast<uint32_t>(path.size())));
  return record;
}

long FileRowCount(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"list file count");
  std::vector<std::string> lines = run->Since(mark, "list file count ");
  return lines.empty() ? -1 : std::atol(lines[0].c_str() + 16);
}

bool StopCapture(CProgramRun& run) {
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_STOP_CAPTURE_BUTTON, 0);
  return run->WaitFor("capture stopped", nullptr, mark);
}

// Clear, its question answered Yes.
bool ClearCapture(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"answer 6");
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_CLEAR_DATA_BUTTON, 0);
  return run->WaitFor("capture cleared", nullptr, mark);
}

// Save As or Open with the file dialog answered by the path.
bool ProjectCommand(CProgramRun& run, UINT nCommand, const std::wstring& path) {
  size_t mark = run->Mark();
  run->Ask(L"file " + path);
  ::PostMessageW(run->Frame(), WM_COMMAND, nCommand, 0);
  return run->WaitFor("modal file ", nullptr, mark) && run->Sync();
}

}  // namespace

// A process clicked in the tree filters the lists by it; Clear, a new capture and an opened
// project drop that selection, and the lists must drop its filter with it: every row shows, and
// a later click on the root (as on any page, the Report page here) keeps them all.
TEST(ProgramTree, DroppedSelectionShowsEveryRowAndTheRootKeepsThemAll) {
  enum class Drop { kClear, kNewCapture, kClearThenOpen };
  const struct {
    Drop drop;
    const char* name;
  } kCases[] = {{Drop::kClear, "Clear"}, {Drop::kNewCapture, "Stop and Start"}, {Drop::kClearThenOpen, "Save As, Clear, Open"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CProgramRun run(L"tree_drop");
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    DWORD dwProgram = 0;
    ::GetWindowThreadProcessId(run->Frame(), &dwProgram);
    ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());
    standin::Feed feed(FSFILTER_FEED_DEVICE);
    ASSERT_TRUE(feed.open());
    // Two reads of this test and one of the program: three rows, two of them this test's.
    uint64_t nSequence = 0;
    const std::wstring folder = L"C:\\tarvik-tree-drop-" + std::to_wstring(::GetTickCount()) + L"\\";
    auto feedRows = [&] {
      StandinFeedReply reply = {};
      return feed.Send(standin::Frames(0, {FileReadRecord(++nSequence, ::GetCurrentProcessId(), folder + L"a.txt"),
                                           FileReadRecord(++nSequence, dwProgram, folder + L"b.txt"),
                                           FileReadRecord(++nSequence, ::GetCurrentProcessId(), folder + L"c.txt")}),
                       &reply);
    };
    ASSERT_TRUE(feedRows());
    ASSERT_TRUE(WaitUntil([&] { return FileRowCount(run) == 3; })) << FileRowCount(run);

    const std::string tester = "program_tests.exe (" + std::to_string(::GetCurrentProcessId()) + ")";
    std::vector<TreeItem> items;
    HWND hTree = nullptr;
    // The tree's point of an item, brought into view first; (0, 0) when there is none.
    auto pointOf = [&](const std::string& text) {
      hTree = AskTree(run, &items);
      const TreeItem* pItem = FindItem(items, text);
      if (!hTree || !pItem) return POINT{0, 0};
      ::SendMessageW(hTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(pItem->hItem));
      AskTree(run, &items);
      pItem = FindItem(items, text);
      return pItem ? pItem->pt : POINT{0, 0};
    };
    POINT ptTester = pointOf(tester);
    ASSERT_GT(ptTester.y, 0) << tester << " not in the tree";
    ClickAt(hTree, ptTester);
    ASSERT_TRUE(WaitUntil([&] { return FileRowCount(run) == 2; })) << FileRowCount(run) << " rows with " << tester;

    switch (c.drop) {
      case Drop::kClear:
        ASSERT_TRUE(ClearCapture(run)) << Joined(run->Lines());
        ASSERT_TRUE(WaitUntil([&] { return FileRowCount(run) == 0; })) << FileRowCount(run);
        ASSERT_TRUE(feedRows());
        break;
      case Drop::kNewCapture:
        ASSERT_TRUE(StopCapture(run)) << Joined(run->Lines());
        ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());
        ASSERT_TRUE(WaitUntil([&] { return FileRowCount(run) == 0; })) << FileRowCount(run);
        ASSERT_TRUE(feedRows());
        break;
      case Drop::kClearThenOpen: {
        // The project holds all three rows, whatever the list showed when it was saved.
        const std::wstring project = run.Folder() + L"\\drop.tpj";
        ASSERT_TRUE(StopCapture(run)) << Joined(run->Lines());
        ASSERT_TRUE(ProjectCommand(run, ID_FILE_SAVE_AS, project)) << Joined(run->Lines());
        ASSERT_TRUE(WaitUntil([&] { return ::GetFileAttributesW(project.c_str()) != INVALID_FILE_ATTRIBUTES; }));
        ASSERT_TRUE(ClearCapture(run)) << Joined(run->Lines());
        ASSERT_TRUE(WaitUntil([&] { return FileRowCount(run) == 0; })) << FileRowCount(run);
        ASSERT_TRUE(ProjectCommand(run, ID_FILE_OPEN, project)) << Joined(run->Lines());
        break;
      }
    }
    // Nothing is selected any more: all rows, the program's too.
    EXPECT_TRUE(WaitUntil([&] { return FileRowCount(run) == 3; })) << FileRowCount(run) << " of 3 rows";

    ASSERT_TRUE(run->Ask(L"page 5"));
    POINT ptRoot = pointOf("Activity Processes");
    ASSERT_GT(ptRoot.y, 0);
    ClickAt(hTree, ptRoot);
    EXPECT_TRUE(run->Sync());
    EXPECT_TRUE(WaitUntil([&] { return FileRowCount(run) == 3; })) << FileRowCount(run) << " of 3 rows with the root";

    // The tree still filters by a click, and the root still undoes it.
    ptTester = pointOf(tester);
    ASSERT_GT(ptTester.y, 0) << tester << " not in the tree";
    ClickAt(hTree, ptTester);
    EXPECT_TRUE(WaitUntil([&] { return FileRowCount(run) == 2; })) << FileRowCount(run) << " rows with " << tester;
    ptRoot = pointOf("Activity Processes");
    ClickAt(hTree, ptRoot);
    EXPECT_TRUE(WaitUntil([&] { return FileRowCount(run) == 3; })) << FileRowCount(run) << " of 3 rows with the root";
  }
}
