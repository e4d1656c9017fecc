// The program as a new user meets it: a fresh program folder and profile, the maker's site on
// the loopback address, Start through the capture settings, the demo trace played by the feed
// into the capture, what the lists and the process tree then hold, Stop, a project saved,
// cleared and opened again, a report of the installer, and a second start. Every step writes a
// screenshot and names itself when it fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"
#include "servers.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// "command <id> <0|1>" as the frame's update rules answer it; -1 without an answer.
int CommandEnabled(CProgramRun& run, UINT nID) {
  size_t mark = run->Mark();
  run->Ask(L"command " + std::to_wstring(nID));
  std::string line;
  if (!run->WaitFor("command " + std::to_string(nID) + " ", &line, mark)) return -1;
  return line.back() == '1' ? 1 : 0;
}

// The rows of an event page's list; -1 when the page does not answer.
long ListCount(CProgramRun& run, const std::string& page) {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" count");
  std::string line;
  if (!run->WaitFor("list " + page + " ", &line, mark)) return -1;
  long n = -1;
  std::sscanf(line.c_str() + page.size() + 5, " count %ld", &n);
  return n;
}

// Where the Report page's view stands; empty without an answer.
std::string ReportLocation(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"report");
  std::string line;
  if (!run->WaitFor("report location ", &line, mark)) return "";
  return line.substr(16);
}

struct TreeItem {
  int nDepth;
  POINT pt;
  std::string text;
};

std::vector<TreeItem> TreeItems(CProgramRun& run, HWND* phTree = nullptr) {
  size_t mark = run->Mark();
  run->Ask(L"tree");
  std::vector<TreeItem> items;
  for (const std::string& line : run->Since(mark, "tree ")) {
    TreeItem item = {};
    void* h = nullptr;
    int nText = 0;
    if (phTree && std::sscanf(line.c_str(), "tree window %p", &h) == 1) *phTree = static_cast<HWND>(h);
    if (std::sscanf(line.c_str(), "tree item %d %p %ld %ld %n", &item.nDepth, &h, &item.pt.x, &item.pt.y, &nText) ==
        4) {
      item.text = line.substr(static_cast<size_t>(nText));
      items.push_back(item);
    }
  }
  return items;
}

// Whether an item named child sits directly below an item named parent.
bool ChildBelow(const std::vector<TreeItem>& items, const std::string& parent, const std::string& child) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].text.rfind(parent, 0) != 0) continue;
    for (size_t j = i + 1; j < items.size() && items[j].nDepth > items[i].nDepth; ++j)
      if (items[j].nDepth == items[i].nDepth + 1 && items[j].text.rfind(child, 0) == 0) return true;
  }
  return false;
}

// A folder with everything below it, as the program's installation carries it.
void CopyTree(const std::wstring& from, const std::wstring& to) {
  ::CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((from + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyTree(from + L"\\" + name, to + L"\\" + name);
    else
      ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
}

// Reports go to Documents\tarvik: the test's own folder stands in for Documents meanwhile.
class DocumentsRedirect {
 public:
  explicit DocumentsRedirect(const std::wstring& folder) {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &m_hKey, nullptr) !=
        ERROR_SUCCESS)
      return;
    WCHAR szOld[MAX_PATH] = {};
    DWORD cb = sizeof szOld;
    m_bHadValue = ::RegQueryValueExW(m_hKey, L"Personal", nullptr, nullptr, reinterpret_cast<BYTE*>(szOld), &cb) ==
                  ERROR_SUCCESS;
    if (m_bHadValue) m_old = szOld;
    ::RegSetValueExW(m_hKey, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR)));
  }
  ~DocumentsRedirect() {
    if (!m_hKey) return;
    if (m_bHadValue)
      ::RegSetValueExW(m_hKey, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(m_old.c_str()),
                       static_cast<DWORD>((m_old.size() + 1) * sizeof(WCHAR)));
    else
      ::RegDeleteValueW(m_hKey, L"Personal");
    ::RegCloseKey(m_hKey);
  }

 private:
  static constexpr WCHAR kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY m_hKey = nullptr;
  bool m_bHadValue = false;
  std::wstring m_old;
};

// The feed's report: "key value" lines.
std::map<std::string, unsigned long> ReadReport(const std::wstring& path) {
  std::map<std::string, unsigned long> counts;
  std::istringstream in(web_test::ReadFileBytes(CString(path.c_str())));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t space = line.find_last_of(' ');
    if (space == std::string::npos) continue;
    counts[line.substr(0, space)] = std::strtoul(line.c_str() + space + 1, nullptr, 10);
  }
  return counts;
}

// The feed as the test's child: the demo trace once, four times as fast, into this program.
class FeedChild {
 public:
  FeedChild(DWORD dwTarvikPid, const std::wstring& report) {
    std::wstring command = L"\"" + std::wstring(TARVIK_FEED_EXE) + L"\" --once --speed 4 --wait 300 --tarvik-pid " +
                           std::to_wstring(dwTarvikPid) + L" --report \"" + report + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    m_bStarted = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &si, &m_pi) != FALSE;
  }
  ~FeedChild() {
    if (!m_bStarted) return;
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(m_pi.hProcess, 1);
      ::WaitForSingleObject(m_pi.hProcess, 10000);
    }
    ::CloseHandle(m_pi.hThread);
    ::CloseHandle(m_pi.hProcess);
  }
  bool Started() const { return m_bStarted; }
  // The exit code once it ended within the deadline; -1 when it did not.
  long Wait(DWORD dwMs) const {
    if (::WaitForSingleObject(m_pi.hProcess, dwMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION m_pi = {};
  bool m_bStarted = false;
};

class RoadTest : public ::testing::Test {
 protected:
  void Shot(const std::string& step) {
    ::CreateDirectoryW(ROAD_SHOT_DIR, nullptr);
    m_run->Program().Ask(L"shot " + std::wstring(ROAD_SHOT_DIR) + L"\\" + std::wstring(step.begin(), step.end()) +
                         L".png");
  }
  std::unique_ptr<CProgramRun> m_run;
};

TEST_F(RoadTest, StartFeedTreeAndStop) {
  web_test::PythonServer site("road-site", SITE_SERVER);
  ASSERT_NE(site.Port(), 0u) << "step start: the site stand-in did not start";
  m_run = std::make_unique<CProgramRun>(L"road");
  CProgramRun& run = *m_run;
  const std::wstring documents = run.Folder() + L"\\Documents";
  ::CreateDirectoryW(documents.c_str(), nullptr);
  DocumentsRedirect redirect(documents);
  // The report templates travel with the program.
  const std::wstring exe = TARVIK_EXE;
  CopyTree(exe.substr(0, exe.find_last_of(L"\\/")) + L"\\ReportTemplates", run.Folder() + L"\\ReportTemplates");
  run.SetEnvironment(L"TARVIK_SITE", std::wstring(site.Url(L"/tarvik").GetString()));
  run.SetEnvironment(L"TARVIK_ENGINE_FEED", L"1");

  // start: the title, the Dashboard first, no box.
  {
    SCOPED_TRACE("step start");
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    EXPECT_NE(run.StateLine("title ").find("Tarvik Process Activity Monitor"), std::string::npos)
        << run.StateLine("title ");
    EXPECT_EQ(run.StateLine("page "), "page 0");
    EXPECT_TRUE(run->Since(0, "msgbox ").empty()) << Joined(run->Since(0, "msgbox "));
    // The Report page's cover comes from the site.
    const std::wstring cover = run.Folder() + L"\\data\\TempReportCover.htm";
    EXPECT_TRUE(WaitUntil([&] { return !web_test::ReadFileBytes(CString(cover.c_str())).empty(); }))
        << "no report cover from the site";
    EXPECT_TRUE(WaitUntil([&] { return ReportLocation(run).find("TarvikDefaultReport.htm") != std::string::npos; }))
        << "the Report page shows " << ReportLocation(run);
    Shot("01-start");
  }

  // Start, sheet OK: Start off, Stop on.
  {
    SCOPED_TRACE("step Start");
    size_t mark = run->Mark();
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
    std::string line;
    ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Since(mark));
    EXPECT_NE(line.find("Capture Settings"), std::string::npos) << line;
    HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
    ::PostMessageW(hSheet, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(run->WaitFor("capture started", nullptr, mark)) << Joined(run->Since(mark));
    EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 0);
    EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 1);
    Shot("02-capture-started");
  }

  // feed: while it plays the tree shows the installer's child below it (ended processes go
  // to the other root, without their parents); it ends with 0 and the lists hold at least what
  // it sent to each (other processes of the prefix add their own rows).
  {
    SCOPED_TRACE("step feed");
    DWORD dwPid = 0;
    ::GetWindowThreadProcessId(run->Frame(), &dwPid);
    const std::wstring report = run.Folder() + L"\\feed-report.txt";
    FeedChild feed(dwPid, report);
    ASSERT_TRUE(feed.Started()) << "the feed could not be started";
    bool bChildSeen = false;
    while (!bChildSeen && feed.Wait(0) == -1) {
      bChildSeen = ChildBelow(TreeItems(run), "setup.exe", "updater.exe");
      if (bChildSeen) Shot("03-tree");
      ::Sleep(100);
    }
    EXPECT_TRUE(bChildSeen) << "step tree: updater.exe never showed below setup.exe";
    EXPECT_EQ(feed.Wait(300000), 0) << web_test::ReadFileBytes(CString(report.c_str()));
    std::map<std::string, unsigned long> counts = ReadReport(report);
    ASSERT_GT(counts["sent"], 0u) << web_test::ReadFileBytes(CString(report.c_str()));
    EXPECT_EQ(counts["idle"], 0u);
    for (const char* page : {"file", "registry", "process"}) {
      unsigned long sent = counts[std::string("list ") + page];
      EXPECT_GT(sent, 0u) << page;
      EXPECT_TRUE(WaitUntil([&] { return ListCount(run, page) >= static_cast<long>(sent); }))
          << page << " list: " << ListCount(run, page) << " rows, the feed sent " << sent;
    }
    Shot("04-fed");
  }

  // Stop: the counts stay where they are.
  {
    SCOPED_TRACE("step Stop");
    size_t mark = run->Mark();
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_STOP_CAPTURE_BUTTON, 0);
    ASSERT_TRUE(run->WaitFor("capture stopped", nullptr, mark)) << Joined(run->Since(mark));
    EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 1);
    EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 0);
    long before = ListCount(run, "file");
    EXPECT_TRUE(run->Sync());
    EXPECT_EQ(ListCount(run, "file"), before);
    Shot("05-stopped");
  }

  // setup.exe clicked in the tree, then its root: the lists show its rows only, then all.
  {
    SCOPED_TRACE("step tree selection");
    HWND hTree = nullptr;
    std::vector<TreeItem> items = TreeItems(run, &hTree);
    const TreeItem* pSetup = nullptr;
    const TreeItem* pRoot = nullptr;
    for (const TreeItem& item : items) {
      if (item.nDepth == 0 && !pSetup) pRoot = &item;
      if (item.text.rfind("setup.exe (", 0) == 0 && item.pt.y > 0) pSetup = &item;
    }
    ASSERT_TRUE(hTree && pSetup && pRoot) << "no visible setup.exe in the tree";
    const long all = ListCount(run, "file");
    ClickAt(hTree, pSetup->pt);
    EXPECT_TRUE(WaitUntil([&] {
      long n = ListCount(run, "file");
      return n > 0 && n < all;
    })) << ListCount(run, "file") << " of " << all << " rows with setup.exe selected";
    ClickAt(hTree, pRoot->pt);
    EXPECT_TRUE(WaitUntil([&] { return ListCount(run, "file") == all; }))
        << ListCount(run, "file") << " of " << all << " rows with the root selected";
  }


  // Save As, Clear (Yes), Open: the project brings back the rows it was saved with.
  {
    SCOPED_TRACE("step Save As, Clear, Open");
    std::map<std::string, long> saved;
    for (const char* page : {"file", "registry", "process"}) saved[page] = ListCount(run, page);
    const std::wstring project = run.Folder() + L"\\road.tpj";
    size_t mark = run->Mark();
    run->Ask(L"file " + project);
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_FILE_SAVE_AS, 0);
    ASSERT_TRUE(run->WaitFor("modal file ", nullptr, mark)) << Joined(run->Since(mark));
    ASSERT_TRUE(WaitUntil([&] { return ::GetFileAttributesW(project.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "Save As wrote no project: " << Joined(run->Since(mark));
    EXPECT_TRUE(run->Sync());

    mark = run->Mark();
    run->Ask(L"answer 6");  // IDYES
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_CLEAR_DATA_BUTTON, 0);
    ASSERT_TRUE(run->WaitFor("capture cleared", nullptr, mark)) << Joined(run->Since(mark));
    EXPECT_TRUE(WaitUntil([&] { return ListCount(run, "file") < saved["file"]; })) << "Clear kept the rows";
    Shot("06-cleared");

    mark = run->Mark();
    run->Ask(L"file " + project);
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_FILE_OPEN, 0);
    ASSERT_TRUE(run->WaitFor("modal file ", nullptr, mark)) << Joined(run->Since(mark));
    for (const auto& [page, count] : saved)
      EXPECT_TRUE(WaitUntil([&, page = page, count = count] { return ListCount(run, page) == count; }))
          << page << " list: " << ListCount(run, page) << " rows after Open, " << count << " saved";
    Shot("07-opened");
  }


  // setup.exe clicked in the tree, Create Report: its report lands in Documents\tarvik with
  // the files it made and changed, the library it dropped and its child.
  {
    SCOPED_TRACE("step Create Report");
    HWND hTree = nullptr;
    std::vector<TreeItem> items = TreeItems(run, &hTree);
    const TreeItem* pSetup = nullptr;
    for (const TreeItem& item : items)
      if (item.text.rfind("setup.exe (", 0) == 0 && item.pt.y > 0) pSetup = &item;
    ASSERT_TRUE(hTree && pSetup) << "no visible setup.exe in the tree";
    ClickAt(hTree, pSetup->pt);
    EXPECT_TRUE(run->Sync());
    size_t mark = run->Mark();
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_CREATE_REPORTS_BUTTON, 0);
    const std::wstring report = documents + L"\\tarvik\\setup.htm";
    ASSERT_TRUE(WaitUntil([&] { return ::GetFileAttributesW(report.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "no " << std::string(report.begin(), report.end()) << "\n" << Joined(run->Since(mark));
    std::string html;
    EXPECT_TRUE(WaitUntil([&] {
      html = web_test::ReadFileBytes(CString(report.c_str()));
      for (const char* text : {"setup.exe", "autorun.inf", "win.ini", "helper.dll", "updater.exe"})
        if (html.find(text) == std::string::npos) return false;
      return true;
    })) << html.substr(0, 2000);
    EXPECT_TRUE(WaitUntil([&] { return ReportLocation(run).find("setup.htm") != std::string::npos; }))
        << "the Report page shows " << ReportLocation(run);
    EXPECT_TRUE(run->Sync());
    Shot("08-report");
  }

  // close, start again, close: no error box on the way, and the driver services leave with the
  // program.
  {
    SCOPED_TRACE("step close and start again");
    EXPECT_TRUE(run->Since(0, "msgbox 0x10").empty()) << Joined(run->Since(0, "msgbox "));
    ASSERT_TRUE(run->Close());
    EXPECT_EQ(run->ExitCode(), 0u);
    run.Restart();
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    // The history kept in the settings file lists the report on the Report page's start page.
    const std::wstring start = run.Folder() + L"\\data\\TarvikDefaultReport.htm";
    EXPECT_TRUE(WaitUntil([&] {
      return web_test::ReadFileBytes(CString(start.c_str())).find("setup.htm") != std::string::npos;
    })) << web_test::ReadFileBytes(CString(start.c_str()));
    Shot("09-started-again");
    EXPECT_TRUE(run->Since(0, "msgbox ").empty()) << Joined(run->Since(0, "msgbox "));
    ASSERT_TRUE(run->Close());
    EXPECT_EQ(run->ExitCode(), 0u);
    EXPECT_TRUE(WaitUntil([] { return !ServiceExists(L"VyrFileMonDriver") && !ServiceExists(L"VyrPMDriver"); }));
  }
}

}  // namespace
