// The network page of Tarvik.exe started as a child, fed through the engine's pipe as another
// process would: conversations appear with their process and a host name once it is known, they
// are counted for the document and the process, the HTTP task shows the requests, and Browser
// hands only web addresses to the shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

namespace {

// One request to the program's engine feed pipe.
std::wstring AskPipe(DWORD dwPid, const std::wstring& request) {
  const std::wstring name = L"\\\\.\\pipe\\KordoEngineFeed-" + std::to_wstring(dwPid);
  std::vector<wchar_t> reply(1 << 16);
  DWORD got = 0;
  if (!::CallNamedPipeW(name.c_str(), const_cast<wchar_t*>(request.data()), DWORD(request.size() * sizeof(wchar_t)),
                        reply.data(), DWORD(reply.size() * sizeof(wchar_t)), &got, 10000))
    return L"failed " + std::to_wstring(::GetLastError());
  return std::wstring(reply.data(), got / sizeof(wchar_t));
}

// The one answer line to a network question.
std::string AskNetwork(CProgramRun& run, const std::wstring& question, const std::string& prefix) {
  size_t mark = run->Mark();
  run->Ask(L"network " + question);
  std::string line;
  return run->WaitFor(prefix, &line, mark) ? line : std::string();
}

int SourceRows(CProgramRun& run) {
  unsigned source = 0;
  int schema = 0, timer = 0, rows = -1;
  std::string line = AskNetwork(run, L"source", "network source ");
  std::sscanf(line.c_str(), "network source %u %d %d %d", &source, &schema, &timer, &rows);
  return rows;
}

}  // namespace

TEST(ProgramNetworkPage, FedConversationsShowWithTheirProcessAndHostName) {
  CProgramRun run(L"network_page");
  run.SetEnvironment(L"TARVIK_ENGINE_FEED", L"1");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(run->Frame(), &dwPid);
  // The capture's snapshot lets the document know the program's own process.
  ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());
  const std::wstring pid = std::to_wstring(dwPid);
  ASSERT_EQ(AskPipe(dwPid, L"conversation " + pid + L" 10.1.1.1 1025 10.2.2.2 80 TCP"), L"ok");
  ASSERT_EQ(AskPipe(dwPid, L"conversation 0 10.1.1.1 1026 10.2.2.3 53 UDP"), L"ok");
  ASSERT_EQ(AskPipe(dwPid, L"conversation " + pid + L" 10.1.1.1 1027 10.2.2.2 443 TCP"), L"ok");
  ASSERT_TRUE(WaitUntil([&] { return SourceRows(run) == 3; })) << AskNetwork(run, L"source", "network source ");

  // The process column: the program's image with an icon; none for pid 0 (no image, -2).
  std::string cell = AskNetwork(run, L"cell 0 1", "network cell 0 1 ");
  int image = -1;
  char name[64] = {};
  ASSERT_EQ(std::sscanf(cell.c_str(), "network cell 0 1 %d %63s", &image, name), 2) << cell;
  EXPECT_GE(image, 0) << cell;
  EXPECT_STRCASEEQ(name, "Tarvik.exe");
  EXPECT_EQ(AskNetwork(run, L"cell 1 1", "network cell 1 1 "), "network cell 1 1 -2 ");
  // The remote address, then its name once the analyser learned it.
  EXPECT_EQ(AskNetwork(run, L"cell 0 4", "network cell 0 4 "), "network cell 0 4 -2 10.2.2.2");
  ASSERT_EQ(AskPipe(dwPid, L"hostname 10.2.2.2 web.example.test"), L"ok");
  EXPECT_EQ(AskNetwork(run, L"cell 0 4", "network cell 0 4 "), "network cell 0 4 -2 web.example.test");
  EXPECT_EQ(AskNetwork(run, L"cell 2 4", "network cell 2 4 "), "network cell 2 4 -2 web.example.test");

  // Counted: every conversation for the document, the program's two for its process.
  EXPECT_EQ(AskNetwork(run, L"counter", "network counter "), "network counter 3");
  std::string total = AskNetwork(run, L"total " + pid, "network total " + std::string(pid.begin(), pid.end()) + " ");
  unsigned long nTotal = 0;
  ASSERT_EQ(std::sscanf(total.c_str() + 14 + pid.size(), "%lu", &nTotal), 1) << total;
  EXPECT_GE(nTotal, 2u);  // its own file and process events count too

  ::CreateDirectoryW(APP_SHOT_DIR, nullptr);
  run->Ask(L"page 4");
  run->Sync();
  size_t mark = run->Mark();
  run->Ask(L"shot " + std::wstring(APP_SHOT_DIR) + L"\\network_page.png");
  EXPECT_TRUE(run->WaitFor("shot ok", nullptr, mark)) << Joined(run->Since(mark));
  run->Close();
}

TEST(ProgramNetworkPage, TheHttpTaskShowsTheRequestsAndBrowserOpensOnlyWebAddresses) {
  CProgramRun run(L"network_http");
  run.SetEnvironment(L"TARVIK_ENGINE_FEED", L"1");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(run->Frame(), &dwPid);
  ASSERT_EQ(AskPipe(dwPid, L"http 0 a.test http://a.test/index.html text/html"), L"ok");
  ASSERT_EQ(AskPipe(dwPid, L"http 0 b.test file:///C:/windows/notepad.exe text/html"), L"ok");

  size_t mark = run->Mark();
  run->Ask(L"network tasks");
  ASSERT_TRUE(run->WaitFor("network tasks end", nullptr, mark));
  std::vector<std::string> tasks = run->Since(mark, "network task ");
  int nHttp = -1;
  for (const std::string& t : tasks) {
    int g = 0, i = 0;
    if (t.size() > 13 && t.compare(t.size() - 13, 13, " HTTP Request") == 0 && std::sscanf(t.c_str(), "network task %d %d", &g, &i) == 2 && g == 1)
      nHttp = i;
  }
  ASSERT_GE(nHttp, 0) << Joined(tasks);
  EXPECT_EQ(tasks[0], "network task 0 0 0 334 334 1 Conversation");

  run->Ask(L"network click 1 " + std::to_wstring(nHttp));
  ASSERT_TRUE(WaitUntil([&] { return SourceRows(run) == 2; })) << AskNetwork(run, L"source", "network source ");
  mark = run->Mark();
  run->Ask(L"network columns");
  ASSERT_TRUE(run->WaitFor("network columns end", nullptr, mark));
  std::vector<std::string> columns = run->Since(mark, "network column ");
  ASSERT_EQ(columns.size(), 6u) << Joined(columns);
  EXPECT_NE(columns[4].find("Requested URL"), std::string::npos) << columns[4];

  for (int nRow : {1, 0}) {
    AskNetwork(run, L"select " + std::to_wstring(nRow), "network selected ");
    AskNetwork(run, L"command " + std::to_wstring(ID_BROWSER), "network commanded ");
  }
  std::vector<std::string> shells = run->Since(0, "shell ");
  ASSERT_EQ(shells.size(), 1u) << Joined(shells);
  EXPECT_EQ(shells[0], "shell open http://a.test/index.html");

  // The row menu on a right click, in its order; its Browser opens the selected row's address.
  void* pList = nullptr;
  ASSERT_EQ(std::sscanf(AskNetwork(run, L"window", "network window ").c_str(), "network window %p", &pList), 1);
  HWND hList = static_cast<HWND>(pList);
  RECT rcList = {};
  ::GetClientRect(hList, &rcList);
  POINT pt = {20, rcList.bottom - 20};
  ::ClientToScreen(hList, &pt);
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup " + std::to_wstring(ID_BROWSER)));
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(pt.x, pt.y));
  ASSERT_TRUE(run->WaitFor("popup end " + std::to_string(ID_BROWSER), nullptr, mark)) << Joined(run->Since(mark));
  const std::vector<std::string> kMenu = {
      "popup item 0 57642 1 0 Select All", "popup item 1 57634 1 0 Copy",     "popup item 2 32799 1 0 Export",
      "popup item 3 0 0 0 ",               "popup item 4 0 1 0 HighLight",    "popup item 4.0 32805 1 0 Selected",
      "popup item 4.1 0 0 0 ",             "popup item 4.2 32809 1 0 Reset",  "popup item 5 32789 1 0 Browser",
      "popup item 6 0 0 0 ",               "popup item 7 32798 1 0 Refresh"};
  EXPECT_EQ(run->Since(mark, "popup item "), kMenu) << Joined(run->Since(mark));
  ASSERT_TRUE(WaitUntil([&] { return run->Since(0, "shell ").size() == 2; })) << Joined(run->Since(mark));
  EXPECT_EQ(run->Since(0, "shell ")[1], "shell open http://a.test/index.html");
  run->Close();
}
