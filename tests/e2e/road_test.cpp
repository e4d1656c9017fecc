// The program as a new user meets it: a fresh program folder and profile, the maker's site on
// the loopback address, Start through the capture settings, the demo trace played by the feed
// into the capture, what the lists, the network page, the dashboard, the event pane and the
// process tree then hold, Stop, a project saved, cleared and opened again, reports of the
// updater and of the installer, the report cover and its link back to the report, the report
// uploaded to a loopback FTP server, the file list exported as HTML and two of its rows copied,
// and a second start. Every step writes a screenshot (with TARVIK_WRITE_DOCS=1 also the README's pictures in
// docs/images) and names itself when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clipboard_text.h"
#include "program_run.h"
#include "resource.h"
#include "servers.h"

#include <commctrl.h>
#include <prsht.h>

namespace {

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

// The answer lines to a question that start with prefix.
std::vector<std::string> AskLines(CProgramRun& run, const std::wstring& question, const std::string& prefix) {
  size_t mark = run->Mark();
  run->Ask(question);
  return run->Since(mark, prefix);
}

std::string LineWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return std::string();
}

// A cell's text as the page's list gives it.
std::string ListCell(CProgramRun& run, const std::string& page, int nRow, int nColumn) {
  const std::string prefix = "list " + page + " cell " + std::to_string(nRow) + " " + std::to_string(nColumn) + " ";
  std::string line = LineWith(AskLines(run, L"list " + std::wstring(page.begin(), page.end()) + L" cell " +
                                                std::to_wstring(nRow) + L" " + std::to_wstring(nColumn),
                                       prefix),
                              prefix);
  // "<image> <text colour> <background colour> <text>"
  int nText = 0;
  if (!line.empty()) std::sscanf(line.c_str() + prefix.size(), "%*d %*X %*X %n", &nText);
  if (nText == 0) return "";
  return line.substr(prefix.size() + static_cast<size_t>(nText));
}

// An event page's list window and the bottom of its header, in the list's client coordinates.
HWND ListWindow(CProgramRun& run, const std::string& page, long* pHeaderBottom) {
  const std::string prefix = "list " + page + " window ";
  const std::wstring question = L"list " + std::wstring(page.begin(), page.end()) + L" window";
  std::string line = LineWith(AskLines(run, question, prefix), prefix);
  void* h = nullptr;
  RECT rc = {};
  if (std::sscanf(line.c_str() + prefix.size(), "%p %ld %ld %ld %ld", &h, &rc.left, &rc.top, &rc.right,
                  &rc.bottom) != 5)
    return nullptr;
  *pHeaderBottom = rc.bottom;
  return static_cast<HWND>(h);
}

// The middle of a row of a list of another process, in the list's client coordinates.
POINT RowPoint(HWND hList, long nHeaderBottom, int nRow) {
  ::SendMessageW(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(nRow), FALSE);
  const int nRowHeight = HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 2, MAKELPARAM(-1, -1))) -
                         HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(-1, -1)));
  const int nTop = static_cast<int>(::SendMessageW(hList, LVM_GETTOPINDEX, 0, 0));
  return {40, nHeaderBottom + (nRow - nTop) * nRowHeight + nRowHeight / 2};
}

// A page shown as a click on its tab shows it.
bool ClickTab(CProgramRun& run, int nTab) {
  ProgramPlace tab = run->Where(L"tab" + std::to_wstring(nTab));
  if (!tab.found) return false;
  ClickAt(tab.hWnd, tab.Center());
  return WaitUntil([&] { return run.StateLine("page ") == "page " + std::to_string(nTab); });
}

// The rows of the network page's list; -1 without an answer.
int NetworkRows(CProgramRun& run) {
  int nRows = -1;
  std::sscanf(LineWith(AskLines(run, L"network source", "network source "), "network source ").c_str(),
              "network source %*u %*d %*d %d", &nRows);
  return nRows;
}

// The network page's task of that name: "<group> <task>", empty when the bar has none.
std::wstring NetworkTask(CProgramRun& run, const std::string& name) {
  for (const std::string& line : AskLines(run, L"network tasks", "network task ")) {
    int g = 0, t = 0, nText = 0;
    if (std::sscanf(line.c_str(), "network task %d %d %*d %*u %*u %*d %n", &g, &t, &nText) == 2 && nText > 0 &&
        line.substr(static_cast<size_t>(nText)) == name)
      return std::to_wstring(g) + L" " + std::to_wstring(t);
  }
  return L"";
}

// The Report page's browser window: the one of the program's windows of that class that shows.
BOOL CALLBACK MatchShownBrowser(HWND hWnd, LPARAM lParam) {
  WCHAR szClass[64] = {};
  ::GetClassNameW(hWnd, szClass, 64);
  if (wcscmp(szClass, L"HtmlViewBrowser") != 0 || !::IsWindowVisible(hWnd)) return TRUE;
  *reinterpret_cast<HWND*>(lParam) = hWnd;
  return FALSE;
}

HWND ReportBrowser(HWND hFrame) {
  HWND hFound = nullptr;
  ::EnumChildWindows(hFrame, MatchShownBrowser, reinterpret_cast<LPARAM>(&hFound));
  return hFound;
}

// A command chosen from the menu of a right click in the middle of a window.
bool ChooseFromContextMenu(CProgramRun& run, HWND hWnd, POINT pt, UINT nID) {
  size_t mark = run->Mark();
  if (!run->Ask(L"popup " + std::to_wstring(nID))) return false;
  ::ClientToScreen(hWnd, &pt);
  ::PostMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
  return run->WaitFor("popup end " + std::to_string(nID), nullptr, mark);
}

POINT Middle(HWND hWnd) {
  RECT rc = {};
  ::GetClientRect(hWnd, &rc);
  return {rc.right / 2, rc.bottom / 2};
}

// A string of the program's own resources.
std::string ProgramString(const std::wstring& exe, UINT nID) {
  HMODULE hModule = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  WCHAR szText[512] = {};
  if (hModule) {
    ::LoadStringW(hModule, nID, szText, 512);
    ::FreeLibrary(hModule);
  }
  return ToUtf8(szText);
}

// The framework tests' loopback FTP server (account "tarvik"/"secret"), seen on drive Z:.
class LoopbackFtp {
 public:
  LoopbackFtp() {
    char dir[128];
    std::snprintf(dir, sizeof dir, "/tmp/road-ftp-%lu-%lu", ::GetCurrentProcessId(), ::GetTickCount());
    m_dir = dir;
    ::CreateDirectoryW(web_test::WinPath(m_dir), nullptr);
    // The interpreter by its drive path, whatever the current drive is.
    std::wstring command = L"Z:\\usr\\bin\\python3 " + std::wstring(LOOPBACK_SERVERS) + L" " +
                           std::wstring(m_dir.begin(), m_dir.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    unsigned http = 0, ftp = 0;
    if (web_test::WaitFor([&] {
          const std::string ports = web_test::ReadFileBytes(web_test::WinPath(m_dir + "/ports"));
          return std::sscanf(ports.c_str(), "%u %u", &http, &ftp) == 2;
        }))
      m_port = ftp;
  }
  ~LoopbackFtp() { web_test::WriteFileBytes(web_test::WinPath(m_dir + "/stop"), ""); }
  unsigned Port() const { return m_port; }
  CString Remote(const char* name) const { return web_test::WinPath(m_dir + "/ftp/" + name); }

 private:
  std::string m_dir;
  unsigned m_port = 0;
};

// Where the Report page's view stands; empty without an answer.
std::string ReportLocation(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"report");
  std::string line;
  if (!run->WaitFor("report location ", &line, mark)) return "";
  return line.substr(16);
}

// A report's table group of that heading up to the end of its table; empty without one.
std::string ReportTable(const std::string& html, const std::string& heading) {
  const size_t at = html.find("<b>" + heading + "</b>");
  if (at == std::string::npos) return "";
  const size_t end = html.find("</table>", at);
  return html.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A table row's cell as the report writes it.
std::string ReportCell(const std::string& text) { return "<td class=\"cell_1\" >" + text + "</td>"; }

struct TreeItem {
  int nDepth;
  HTREEITEM hItem;
  POINT pt;  // 0 0 while a collapsed parent hides it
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
      item.hItem = static_cast<HTREEITEM>(h);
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
  // The main window as it shows, a PNG the program writes; with TARVIK_WRITE_DOCS=1 also the
  // README's picture of the step.
  void Shot(const std::string& step) {
    ::CreateDirectoryW(ROAD_SHOT_DIR, nullptr);
    const std::wstring path = std::wstring(ROAD_SHOT_DIR) + L"\\" + std::wstring(step.begin(), step.end()) + L".png";
    size_t mark = m_run->Program().Mark();
    m_run->Program().Ask(L"shot " + path);
    std::string line;
    EXPECT_TRUE(m_run->Program().WaitFor("shot ", &line, mark) && line.rfind("shot ok", 0) == 0)
        << "no picture of " << step << ": " << line;
    const char* docs = std::getenv("TARVIK_WRITE_DOCS");
    if (docs && std::string(docs) == "1") {
      const std::wstring images = DOCS_IMAGE_DIR;
      ::CreateDirectoryW(images.substr(0, images.find_last_of(L"\\/")).c_str(), nullptr);
      ::CreateDirectoryW(images.c_str(), nullptr);
      const std::wstring picture = images + L"\\" + std::wstring(step.begin(), step.end()) + L".png";
      EXPECT_TRUE(::CopyFileW(path.c_str(), picture.c_str(), FALSE)) << "docs picture of " << step;
    }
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

    // The dashboard, on its own 2-second ticks: the histogram's bars are the document's
    // counters, at least what the feed sent to each list, and the top ten are the processes
    // with the most events, each with its total, the demo's three among them.
    {
      SCOPED_TRACE("step feed: dashboard");
      std::vector<std::string> dashboard;
      std::string problem;
      EXPECT_TRUE(WaitUntil([&] {
        dashboard = AskLines(run, L"dashboard", "dashboard ");
        long p = 0, r = 0, f = 0, n = 0;
        if (std::sscanf(LineWith(dashboard, "dashboard counters ").c_str(), "dashboard counters %ld %ld %ld %ld", &p,
                        &r, &f, &n) != 4)
          return (problem = "no counters"), false;
        char bar[96];
        std::snprintf(bar, sizeof bar, "dashboard bar %ld %ld %ld %ld", p, r, f, n);
        if (LineWith(dashboard, "dashboard bar ") != bar) return (problem = std::string("bars are not ") + bar), false;
        if (p < static_cast<long>(counts["list process"]) || r < static_cast<long>(counts["list registry"]) ||
            f < static_cast<long>(counts["list file"]) || n < static_cast<long>(counts["list conversation"]))
          return (problem = "counters below what the feed sent"), false;
        int pids[10] = {};
        std::sscanf(LineWith(dashboard, "dashboard pids ").c_str(), "dashboard pids %d %d %d %d %d %d %d %d %d %d",
                    &pids[0], &pids[1], &pids[2], &pids[3], &pids[4], &pids[5], &pids[6], &pids[7], &pids[8], &pids[9]);
        std::string names;
        unsigned long previous = ~0ul;
        int nTasks = 0;
        for (const std::string& line : dashboard) {
          int t = -1, nText = 0;
          if (std::sscanf(line.c_str(), "dashboard task 1 %d %*d %*u %n", &t, &nText) != 1 || nText == 0) continue;
          const std::string text = line.substr(static_cast<size_t>(nText));
          const size_t open = text.rfind(" (");
          if (t < 0 || t > 9 || open == std::string::npos) return (problem = "top ten task " + text), false;
          const unsigned long events = std::strtoul(text.c_str() + open + 2, nullptr, 10);
          if (events > previous) return (problem = "top ten out of order at " + text), false;
          previous = events;
          // The demo's processes have ended: their totals no longer move between ticks.
          const std::string name = text.substr(0, open);
          const std::string pid = std::to_string(pids[t]);
          if ((name == "setup.exe" || name == "updater.exe" || name == "indexer.exe") &&
              LineWith(AskLines(run, L"network total " + std::to_wstring(pids[t]), "network total "),
                       "network total ") != "network total " + pid + " " + std::to_string(events))
            return (problem = text + " is not the total of process " + pid), false;
          names += name + " ";
          ++nTasks;
        }
        if (nTasks > 10) return (problem = "more than ten"), false;
        for (const char* name : {"setup.exe ", "updater.exe ", "indexer.exe "})
          if (names.find(name) == std::string::npos) return (problem = std::string(name) + "not in the top ten"), false;
        return true;
      })) << problem << "\n" << Joined(dashboard);
      Shot("04-fed");
    }

    // The network page: each of its logs holds at least what the feed sent to the engine.
    {
      SCOPED_TRACE("step feed: network");
      EXPECT_TRUE(ClickTab(run, 4)) << "the network page did not show";
      const std::pair<const char*, const char*> kLogs[] = {
          {"dns", "DNS Query"}, {"http", "HTTP Request"}, {"mail", "Mail"}, {"conversation", "Conversation"}};
      for (const auto& [kind, task] : kLogs) {
        const unsigned long sent = counts[std::string("list ") + kind];
        EXPECT_GT(sent, 0u) << kind;
        const std::wstring place = NetworkTask(run, task);
        EXPECT_FALSE(place.empty()) << "no task " << task << " on the network page";
        if (place.empty()) continue;
        run->Ask(L"network click " + place);
        EXPECT_TRUE(WaitUntil([&] { return NetworkRows(run) >= static_cast<long>(sent); }))
            << task << ": " << NetworkRows(run) << " rows, the feed sent " << sent;
      }
      EXPECT_TRUE(run->Sync());
      Shot("05-network");
    }

    // A click on one of the installer's rows on the file page: the event pane shows its fields.
    {
      SCOPED_TRACE("step feed: event pane");
      ASSERT_TRUE(ClickTab(run, 3)) << "the file page did not show";
      long nHeader = 0;
      HWND hList = ListWindow(run, "file", &nHeader);
      ASSERT_NE(hList, nullptr);
      int nRow = 0;
      for (int r = 0; r < 400 && r < ListCount(run, "file"); ++r) {
        if (ListCell(run, "file", r, 1) == "setup.exe") {
          nRow = r;
          break;
        }
      }
      ClickAt(hList, RowPoint(hList, nHeader, nRow));
      // The detail's fields in their order, with the columns they come from.
      const int kColumns[] = {0, 2, 1, 3, 4, 5, 6, 7};
      std::vector<std::string> detail;
      std::string problem;
      EXPECT_TRUE(WaitUntil([&] {
        detail = AskLines(run, L"detail", "detail ");
        if (detail.size() != std::size(kColumns) + 2) return (problem = "not a row's detail"), false;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
          const std::string& line = detail[i + 1];
          const std::string cell = ListCell(run, "file", nRow, kColumns[i]);
          if (line.rfind("detail " + std::to_string(i + 1) + " ", 0) != 0 || line.size() < cell.size() + 2 ||
              line.compare(line.size() - cell.size() - 2, std::string::npos, ": " + cell) != 0)
            return (problem = line + " is not the row's \"" + cell + "\""), false;
        }
        return true;
      })) << problem << "\n" << Joined(detail);
      EXPECT_TRUE(run->Sync());
      Shot("06-event-pane");
      EXPECT_TRUE(ClickTab(run, 0)) << "the dashboard did not show again";
    }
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
    Shot("07-stopped");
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
    // The dashboard's totals: the document's counters and the top ten.
    auto totals = [&] {
      std::string out;
      for (const std::string& line : AskLines(run, L"dashboard", "dashboard "))
        if (line.rfind("dashboard counters ", 0) == 0 || line.rfind("dashboard bar ", 0) == 0 ||
            line.rfind("dashboard task 1 ", 0) == 0)
          out += line + "\n";
      return out;
    };
    const std::string savedTotals = totals();
    // The tree's processes, by name and id, wherever they stand.
    auto processes = [&] {
      std::vector<std::string> names;
      for (const TreeItem& item : TreeItems(run))
        if (item.nDepth > 0 || item.text.find(" (") != std::string::npos) names.push_back(item.text);
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> savedProcesses = processes();
    for (const char* name : {"setup.exe (", "updater.exe (", "indexer.exe ("})
      EXPECT_TRUE(std::any_of(savedProcesses.begin(), savedProcesses.end(),
                              [&](const std::string& text) { return text.rfind(name, 0) == 0; }))
          << name << " not in the tree\n" << Joined(savedProcesses);
    EXPECT_NE(savedTotals.find("dashboard task 1 "), std::string::npos) << savedTotals;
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
    Shot("08-cleared");

    mark = run->Mark();
    run->Ask(L"file " + project);
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_FILE_OPEN, 0);
    ASSERT_TRUE(run->WaitFor("modal file ", nullptr, mark)) << Joined(run->Since(mark));
    for (const auto& [page, count] : saved)
      EXPECT_TRUE(WaitUntil([&, page = page, count = count] { return ListCount(run, page) == count; }))
          << page << " list: " << ListCount(run, page) << " rows after Open, " << count << " saved";
    std::string openedTotals;
    EXPECT_TRUE(WaitUntil([&] { return (openedTotals = totals()) == savedTotals; }))
        << "the dashboard after Open:\n" << openedTotals << "saved with:\n" << savedTotals;
    std::vector<std::string> openedProcesses;
    EXPECT_TRUE(WaitUntil([&] { return (openedProcesses = processes()) == savedProcesses; }))
        << "the tree after Open:\n" << Joined(openedProcesses) << "saved with:\n" << Joined(savedProcesses);
    Shot("09-opened");
  }


  // updater.exe clicked in the tree (its parent opened when the reopened tree shows it
  // collapsed), Create Report: its report holds its connections to the trace's hosts, its mail,
  // its download with the finding that goes with it, and the library it loaded.
  {
    SCOPED_TRACE("step Create Report of updater.exe");
    HWND hTree = nullptr;
    std::vector<TreeItem> items = TreeItems(run, &hTree);
    auto updater = [&]() -> const TreeItem* {
      for (const TreeItem& item : items)
        if (item.text.rfind("updater.exe (", 0) == 0) return &item;
      return nullptr;
    };
    const TreeItem* pUpdater = updater();
    ASSERT_TRUE(hTree && pUpdater) << "no updater.exe in the tree";
    if (pUpdater->pt.y <= 0) {
      // Its parent is the item above it one level up: its button opened as a click would.
      HTREEITEM hParent = nullptr;
      for (const TreeItem& item : items) {
        if (&item == pUpdater) break;
        if (item.nDepth == pUpdater->nDepth - 1) hParent = item.hItem;
      }
      ASSERT_NE(hParent, nullptr) << "updater.exe has no parent item";
      ::SendMessageW(hTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hParent));
      EXPECT_TRUE(WaitUntil([&] {
        items = TreeItems(run);
        pUpdater = updater();
        return pUpdater && pUpdater->pt.y > 0;
      })) << "updater.exe stays hidden below its parent";
      ASSERT_TRUE(pUpdater && pUpdater->pt.y > 0);
    }
    ClickAt(hTree, pUpdater->pt);
    // The lists follow the selection: the file page shows the updater's rows only.
    EXPECT_TRUE(WaitUntil([&] { return ListCount(run, "file") > 0 && ListCell(run, "file", 0, 1) == "updater.exe"; }))
        << "the file page's first row is of " << ListCell(run, "file", 0, 1);
    EXPECT_TRUE(run->Sync());
    size_t mark = run->Mark();
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_CREATE_REPORTS_BUTTON, 0);
    const std::wstring report = documents + L"\\tarvik\\updater.htm";
    ASSERT_TRUE(WaitUntil([&] { return ::GetFileAttributesW(report.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "no " << ToUtf8(report) << "\n" << Joined(run->Since(mark));
    EXPECT_TRUE(WaitUntil([&] { return ReportLocation(run).find("updater.htm") != std::string::npos; }))
        << "the Report page shows " << ReportLocation(run);
    const std::string html = web_test::ReadFileBytes(CString(report.c_str()));
    EXPECT_NE(html.find("Downloads/requests other files from Internet."), std::string::npos)
        << "no download finding\n" << html.substr(0, 3000);
    const std::string connections = ReportTable(
        html, "There was registered attempt to establish connection with the remote host. The connection details are:");
    for (const auto& [host, port] : {std::pair<const char*, const char*>{"192.0.2.44", "80"}, {"198.51.100.25", "25"}})
      EXPECT_NE(connections.find(ReportCell(host) + ReportCell(port)), std::string::npos)
          << "no connection to " << host << ":" << port << "\n" << connections;
    const std::string mails = ReportTable(html, "Attempt to send email to the remote host. The details are:");
    EXPECT_NE(mails.find("Tarvik Demo"), std::string::npos) << mails;
    EXPECT_NE(mails.find("updater@example.test"), std::string::npos) << mails;
    EXPECT_NE(mails.find("Update installed"), std::string::npos) << mails;
    const std::string downloads = ReportTable(
        html, "The following Internet download was started (the retrieved bits are saved into the local file):");
    EXPECT_NE(downloads.find("http://update.example.test/files/update.exe</td>"), std::string::npos) << downloads;
    EXPECT_EQ(downloads.find("check?v=1.0"), std::string::npos) << "a text reply counted as a download\n" << downloads;
    EXPECT_NE(html.find("\\TarvikDemo\\helper.dll</td>"), std::string::npos)
        << "helper.dll not among its modules\n" << html.substr(0, 6000);
    EXPECT_TRUE(run->Sync());
    Shot("10-report-updater");
  }

  // setup.exe clicked in the tree, Create Report: its report lands in Documents\tarvik with
  // the files it made and changed, the library it dropped, which updater.exe loaded, and its child.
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
    // The library it dropped and updater.exe loaded: name, path and load address.
    const std::string loaded =
        ReportTable(html, "The following module was loaded into the address space of other process(es)");
    const size_t at = loaded.find(ReportCell("helper.dll"));
    EXPECT_NE(at, std::string::npos) << "no loaded-module row for helper.dll\n" << html;
    if (at != std::string::npos) {
      const std::string rest = loaded.substr(at);
      EXPECT_NE(rest.find("\\TarvikDemo\\helper.dll</td>"), std::string::npos) << loaded;
      EXPECT_NE(rest.find(">0x"), std::string::npos) << "no load address\n" << loaded;
    }
    EXPECT_TRUE(run->Sync());
    Shot("10-report");
  }

  // Go Report Cover from the page's menu: the cover lists setup.htm; a click on its link shows
  // the report again.
  {
    SCOPED_TRACE("step Go Report Cover");
    HWND hBrowser = ReportBrowser(run->Frame());
    ASSERT_NE(hBrowser, nullptr) << "the Report page does not show";
    ASSERT_TRUE(ChooseFromContextMenu(run, hBrowser, Middle(hBrowser), ID_GO_REPORT_COVER))
        << Joined(run->Since(0, "popup "));
    EXPECT_TRUE(WaitUntil([&] { return ReportLocation(run).find("TarvikDefaultReport.htm") != std::string::npos; }))
        << "the Report page shows " << ReportLocation(run);
    HWND hLinkWindow = nullptr;
    POINT pt = {};
    std::vector<std::string> places;
    EXPECT_TRUE(WaitUntil([&] {
      places = AskLines(run, L"report", "report place ");
      for (const std::string& line : places) {
        void* h = nullptr;
        int nHref = 0;
        if (std::sscanf(line.c_str(), "report place %p %ld %ld %n", &h, &pt.x, &pt.y, &nHref) == 3 && nHref > 0 &&
            line.find("setup.htm", static_cast<size_t>(nHref)) != std::string::npos) {
          hLinkWindow = static_cast<HWND>(h);
          return true;
        }
      }
      return false;
    })) << "the cover lists no setup.htm\n" << Joined(places);
    ASSERT_NE(hLinkWindow, nullptr);
    RECT rc = {};
    ::GetClientRect(hLinkWindow, &rc);
    ASSERT_TRUE(::PtInRect(&rc, pt)) << "the link is out of sight at " << pt.x << "," << pt.y;
    EXPECT_TRUE(run->Sync());
    Shot("11-report-cover");
    ClickAt(hLinkWindow, pt);
    EXPECT_TRUE(WaitUntil([&] { return ReportLocation(run).find("setup.htm") != std::string::npos; }))
        << "after the click the Report page shows " << ReportLocation(run);
  }

  // Upload from the page's menu: with no account yet the options ask for one, then the report
  // arrives on the FTP server and the box says so.
  {
    SCOPED_TRACE("step Upload");
    LoopbackFtp ftp;
    ASSERT_NE(ftp.Port(), 0u) << "the loopback FTP server did not start";
    HWND hBrowser = ReportBrowser(run->Frame());
    ASSERT_NE(hBrowser, nullptr) << "the Report page does not show";
    size_t mark = run->Mark();
    ASSERT_TRUE(ChooseFromContextMenu(run, hBrowser, Middle(hBrowser), ID_UPLOAD_REPORT_FTP))
        << Joined(run->Since(mark));
    std::string line;
    ASSERT_TRUE(run->WaitFor("modal dialog ", &line, mark)) << Joined(run->Since(mark));
    EXPECT_NE(line.find(" Options"), std::string::npos) << line;
    HWND hOptions = DialogFromLine(line);
    SetWindowTextOf(::GetDlgItem(hOptions, IDC_FTP_SERVER), (L"127.0.0.1:" + std::to_wstring(ftp.Port())).c_str());
    SetWindowTextOf(::GetDlgItem(hOptions, IDC_FTP_ACCOUNT), L"tarvik");
    SetWindowTextOf(::GetDlgItem(hOptions, IDC_FTP_PASSWORD), L"secret");
    ::PostMessageW(hOptions, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hOptions, IDOK)));
    ASSERT_TRUE(run->WaitFor("msgbox ", &line, mark)) << Joined(run->Since(mark));
    const std::string uploaded = ProgramString(run.ExePath(), IDS_REPORT_UPLOADED);
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), uploaded.size())), uploaded) << Joined(run->Since(mark));
    const std::string local = web_test::ReadFileBytes(CString((documents + L"\\tarvik\\setup.htm").c_str()));
    EXPECT_FALSE(local.empty());
    EXPECT_EQ(web_test::ReadFileBytes(ftp.Remote("setup.htm")), local) << "the report on the FTP server";
    EXPECT_TRUE(run->Sync());
    Shot("12-uploaded");
  }

  // Export from the file page's row menu, worked through the wizard as a person would (HTML, a
  // path, Finish): the file has a row for each of the list's.
  long nFileRows = 0;
  HWND hFileList = nullptr;
  long nHeader = 0;
  {
    SCOPED_TRACE("step Export");
    ASSERT_TRUE(ClickTab(run, 3)) << "the file page did not show";
    hFileList = ListWindow(run, "file", &nHeader);
    ASSERT_NE(hFileList, nullptr);
    nFileRows = ListCount(run, "file");
    ASSERT_GT(nFileRows, 1);
    size_t mark = run->Mark();
    ASSERT_TRUE(ChooseFromContextMenu(run, hFileList, RowPoint(hFileList, nHeader, 0), ID_EXPORT))
        << Joined(run->Since(mark));
    std::string line;
    ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Since(mark));
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), "Export") << line;
    HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
    HWND hFilePage = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND hTypes = ::GetDlgItem(hFilePage, IDC_EXPORT_FILE_TYPE);
    HWND hPath = ::GetDlgItem(hFilePage, IDC_EXPORT_PATH);
    ASSERT_TRUE(hTypes && hPath);
    // The second type is HTML.
    const int nItem = static_cast<int>(::SendMessageW(hTypes, LB_GETITEMHEIGHT, 0, 0));
    ClickAt(hTypes, {10, nItem + nItem / 2});
    EXPECT_TRUE(WaitUntil([&] {
      const std::wstring text = WindowText(hPath);
      return text.size() > 5 && text.compare(text.size() - 5, 5, L".html") == 0;
    })) << ToUtf8(WindowText(hPath));
    const std::wstring path = run.Folder() + L"\\file-list.html";
    SetWindowTextOf(hPath, path.c_str());
    ::PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    EXPECT_TRUE(WaitUntil([&] {
      return reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0)) != hFilePage;
    })) << "Next did not leave the file page";
    mark = run->Mark();
    ::PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(run->WaitFor("modal dialog ", &line, mark)) << Joined(run->Since(mark));
    EXPECT_NE(line.find("Save to File"), std::string::npos) << line;
    HWND hDone = DialogFromLine(line);
    const std::string html = web_test::ReadFileBytes(CString(path.c_str()));
    long nRows = -1;  // the head row is not one of the list's
    for (size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 4)) ++nRows;
    EXPECT_EQ(nRows, nFileRows) << html.substr(0, 2000);
    EXPECT_EQ(ListCount(run, "file"), nFileRows) << "rows came during the export";
    Shot("13-exported");
    ::PostMessageW(hDone, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hDone); })) << "the success box stayed";
  }

  // Two rows selected, Copy from the row menu: the clipboard holds two lines, the two rows.
  {
    SCOPED_TRACE("step Copy");
    ASSERT_NE(hFileList, nullptr);
    ASSERT_GT(nFileRows, 1);
    size_t mark = run->Mark();
    run->Ask(L"list file select 0");
    ASSERT_TRUE(run->WaitFor("list file selected 0", nullptr, mark)) << Joined(run->Since(mark));
    const POINT pt = RowPoint(hFileList, nHeader, 1);
    ::PostMessageW(hFileList, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(pt.x, pt.y));
    ::PostMessageW(hFileList, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(pt.x, pt.y));
    EXPECT_TRUE(WaitUntil([&] { return ::SendMessageW(hFileList, LVM_GETSELECTEDCOUNT, 0, 0) == 2; }))
        << ::SendMessageW(hFileList, LVM_GETSELECTEDCOUNT, 0, 0) << " rows selected";
    ASSERT_TRUE(ChooseFromContextMenu(run, hFileList, pt, ID_EDIT_COPY)) << Joined(run->Since(mark));
    EXPECT_TRUE(run->Sync());
    // A row's line starts with its number; a summary's own line breaks continue it indented.
    const std::string first = ListCell(run, "file", 0, 0), second = ListCell(run, "file", 1, 0);
    std::string text;
    std::vector<std::string> rows;
    EXPECT_TRUE(WaitUntil([&] {
      text = ToUtf8(ClipboardText());
      rows.clear();
      for (size_t at = 0; at < text.size(); at = text.find("\r\n", at) + 2) {
        if (text[at] != ' ') rows.push_back(text.substr(0, text.find("\r\n", at)).substr(at));
        if (text.find("\r\n", at) == std::string::npos) break;
      }
      return rows.size() == 2 && text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    })) << text;
    ASSERT_EQ(rows.size(), 2u) << text;
    EXPECT_EQ(rows[0].rfind(first + " ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind(second + " ", 0), 0u) << rows[1];
    for (int r = 0; r < 2; ++r) {
      const std::string path = ListCell(run, "file", r, 5);
      EXPECT_NE(rows[static_cast<size_t>(r)].find(path), std::string::npos) << "row " << r << " lacks " << path;
    }
    Shot("14-copied");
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
    Shot("15-started-again");
    EXPECT_TRUE(run->Since(0, "msgbox ").empty()) << Joined(run->Since(0, "msgbox "));
    ASSERT_TRUE(run->Close());
    EXPECT_EQ(run->ExitCode(), 0u);
    EXPECT_TRUE(WaitUntil([] { return !ServiceExists(L"VyrFileMonDriver") && !ServiceExists(L"VyrPMDriver"); }));
  }
}

}  // namespace
