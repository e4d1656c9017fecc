// Tarvik.exe started as a child process: start-up, the frame, hosting and its failures, the
// optional analysis modules, looks, panes and pages, the command line, the About box and the
// options dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

namespace {

constexpr UINT kIdOk = 1;
constexpr UINT kIdCancel = 2;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Boxes(CProgramRun& run) { return run->Since(0, "msgbox "); }

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring RegString(HKEY root, LPCWSTR key, LPCWSTR value) {
  WCHAR text[512] = {};
  DWORD size = sizeof text - sizeof(WCHAR);
  if (::RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"";
  return text;
}

}  // namespace

// ---- start and close ----

TEST(ProgramStart, ShowsTheFrameWithItsRibbonPanesAndPages) {
  CProgramRun run(L"start");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_TRUE(run->Sync());

  EXPECT_NE(run.StateLine("title ").find("Tarvik Process Activity Monitor"), std::string::npos) << run.StateLine("title ");
  EXPECT_EQ(run.StateLine("zoomed "), "zoomed 1");
  EXPECT_EQ(run.StateLine("menu "), "menu 0") << "no menu bar beside the ribbon";

  const std::vector<std::string> tabs = {
      "tab 0 CDashboardView Dashboard",
      "tab 1 CProcessandThreadActivityView Process && Thread Activity",
      "tab 2 CRegistryActivityView Registry Activity",
      "tab 3 CFileSystemActivityView File System Activity",
      "tab 4 CNetActivityContView Network Activity",
      "tab 5 CAnalysisReportView Report",
  };
  EXPECT_EQ(run.StateLines("tab "), tabs);
  EXPECT_EQ(run.StateLine("page "), "page 0");
  // The Visual Studio 2005 tab shape with the active tab in bold.
  EXPECT_EQ(run.StateLine("tabstyle "), "tabstyle 2 bold 1");

  // Category, panel, command and text of every ribbon element the frame was given.
  auto ribbon = run.StateLines("ribbon ");
  struct Element {
    const char* place;
    UINT id;
    const char* text;
  };
  const Element elements[] = {
      {"Detection|Capture", 32779, "Start"},        {"Detection|Capture", 32778, "Stop"},
      {"Detection|Capture", 32794, "Filters..."},   {"Detection|Capture", 32795, "Clear"},
      {"Detection|Analysis", 32786, "Create Report"}, {"Edit|Edit", 57634, "Copy"},
      {"Edit|Edit", 57642, "Select All"},           {"Tools|Tools", 32813, "Options..."},
      {"View|Windows", 32784, "Process Tree"},      {"View|Windows", 32785, "Event Property"},
      {"View|Windows", 59393, "Status Bar"},        {"View|Windows", 221, "Caption Bar"},
      {"tabs|", 57669, "Context"},                  {"tabs|", 32817, "Velkorin HomePage"},
      {"tabs|", 32818, "Feed Back..."},             {"tabs|", 57664, "About"},
      {"application|", 57601, "&Open..."},          {"application|", 57603, "&Save"},
      {"application|", 57604, "Save &As..."},       {"application|", 57665, "E&xit"},
  };
  for (const Element& e : elements) {
    std::string prefix = std::string("ribbon ") + e.place + "|" + std::to_string(e.id) + "|";
    auto it = std::find_if(ribbon.begin(), ribbon.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(it, ribbon.end()) << prefix << "\n" << Joined(ribbon);
    EXPECT_EQ(it->substr(it->rfind('|') + 1), e.text) << *it;
  }
  EXPECT_TRUE(HasLine(ribbon, "ribbon quick||57601|1|"));
  EXPECT_TRUE(HasLine(ribbon, "ribbon quick||57603|1|"));

  EXPECT_EQ(run.StateLines("status "), (std::vector<std::string>{"status 120 Pane 1", "status 121 Pane 2"}));
  // The process tree docked at the left with its icon, the event detail pane hidden.
  std::string tree = run.StateLine("pane 134 ");
  EXPECT_NE(tree.find("visible 1 docked 1 align 0x1000 icon 1 left 0 caption Process Tree View"), std::string::npos) << tree;
  std::string detail = run.StateLine("pane 377 ");
  EXPECT_NE(detail.find("visible 0"), std::string::npos) << detail;
  EXPECT_NE(detail.find("docked 1 align 0x8000"), std::string::npos) << "docked at the bottom: " << detail;
  EXPECT_NE(detail.find("caption Event Detail"), std::string::npos) << detail;
  EXPECT_EQ(run.StateLine("engine "), "engine 1111111111");
  EXPECT_TRUE(Boxes(run).empty()) << Joined(Boxes(run));

  // The profile is kept under the application's name.
  HKEY hProfile = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velkorin\\Process Activity Monitor - Tarvik\\Workspace", 0,
                            KEY_READ, &hProfile),
            ERROR_SUCCESS);
  if (hProfile) ::RegCloseKey(hProfile);

  // The document type is registered for the shell.
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, L"Software\\Classes\\.ZQM", nullptr), L"Tarvik.Document");

  ::CreateDirectoryW(APP_SHOT_DIR, nullptr);
  ASSERT_TRUE(run->Ask(std::wstring(L"shot ") + APP_SHOT_DIR + L"\\start.png"));
  EXPECT_TRUE(run->WaitFor("shot ok"));
}

TEST(ProgramStart, CloseEndsTheProgramRemovesTheDriverServicesAndWritesTheSettings) {
  CProgramRun run(L"close");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_TRUE(ServiceExists(L"VyrFileMonDriver"));
  EXPECT_TRUE(ServiceExists(L"VyrPMDriver"));
  ASSERT_TRUE(run->Close());
  EXPECT_EQ(run->ExitCode(), 0u);
  EXPECT_TRUE(WaitUntil([] { return !ServiceExists(L"VyrFileMonDriver") && !ServiceExists(L"VyrPMDriver"); }));
  EXPECT_TRUE(FileExists(run.Folder() + L"\\data\\ProjectSettings.data"));
  EXPECT_TRUE(Boxes(run).empty()) << Joined(Boxes(run));
}

TEST(ProgramStart, WithoutDataFolderNothingIsWritten) {
  CProgramRun run(L"nodata", false);
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  ASSERT_TRUE(run->Close());
  EXPECT_EQ(run->ExitCode(), 0u);
  EXPECT_FALSE(FileExists(run.Folder() + L"\\data"));
}

// ---- hosting failures ----

namespace {
struct HostingCase {
  const wchar_t* name;
  const wchar_t* disabledDll;  // a server that cannot be loaded
  const wchar_t* faults;       // TARVIK_ENGINE_FAULTS
  const char* box;             // the one box shown, or null for none
  bool runs;
};

const HostingCase kHostingCases[] = {
    {L"noengine", L"kordoengine", nullptr, "msgbox 0x10 1 Fail to load network analysis engine!", false},
    {L"nofswatch", L"fswatchmdl", nullptr, "msgbox 0x10 1 Fail to the create file monitor object!", false},
    {L"noprocreg", L"procregwatch", nullptr, "msgbox 0x10 1 Fail to the create process & registry monitor object!",
     false},
    {L"initialize", nullptr, L"IQznGraphManager.Initialize=0x80004005",
     "msgbox 0x10 1 Fail to start the network analysis engine! (IQznGraphManager::Initialize, 0x80004005)", false},
    {L"startupflag", nullptr, L"IQznIPModule.SetStartupFlag=0x8007000E",
     "msgbox 0x10 1 Fail to start the network analysis engine! (IQznIPModule::SetStartupFlag, 0x8007000E)", false},
    {L"completesetup", nullptr, L"IQznGraphManager.CompleteSetup=0x80004005",
     "msgbox 0x10 1 Fail to start the network analysis engine! (IQznGraphManager::CompleteSetup, 0x80004005)", false},
    {L"refuseip", nullptr, L"refuse={4A7685BE-2311-4EC3-B7DE-4BCEDB1C60A3}",
     "msgbox 0x10 1 Query the IP interface unsuccessfully!", false},
    {L"refusetcp", nullptr, L"refuse={FD51D057-EA81-4A5C-8B18-B8742988088A}",
     "msgbox 0x10 1 Query the TCP interface unsuccessfully!", false},
    {L"refuselog", nullptr, L"refuse={942DE41E-5497-4023-8E96-A125507BE9FE}",
     "msgbox 0x10 1 Query the IQznLogModule interface unsuccessfully!", false},
    {L"refusestat", nullptr, L"refuse={5EF2F19F-F1C2-440B-A766-1DDB5BF89F74}",
     "msgbox 0x10 1 Query the stat. interface unsuccessfully!", false},
    {L"refusedns", nullptr, L"refuse={4FBC4583-3207-41A0-96ED-47822177FE49}",
     "msgbox 0x10 1 Fail to query the DNS analyzer interface!", false},
    {L"absentdns", nullptr, L"absent={4FBC4583-3207-41A0-96ED-47822177FE49}", nullptr, true},
    {L"absentpackets", nullptr, L"absent={514A011D-46DA-4AA8-86FA-26251FEFCC41}", nullptr, true},
    {L"refusepackets", nullptr, L"refuse={514A011D-46DA-4AA8-86FA-26251FEFCC41}", nullptr, true},
    // A failed shutdown is not shown and does not hold the close up.
    {L"shutdown", nullptr, L"IQznGraphManager.Shutdown=0x80004005", nullptr, true},
};

void CheckHosting(const HostingCase& c) {
  SCOPED_TRACE(testing::Message() << ToUtf8(c.name));
  CProgramRun run(c.name);
  if (c.disabledDll) run.DisableDll(c.disabledDll);
  if (c.faults) run.SetEnvironment(L"TARVIK_ENGINE_FAULTS", c.faults);
  if (c.runs) {
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    EXPECT_TRUE(run->Sync());
  } else {
    ASSERT_TRUE(run->Launch());
    ASSERT_TRUE(run->WaitExit()) << Joined(run->Lines());
    EXPECT_FALSE(run->WaitFor("ready ", nullptr, 0, 0));
  }
  auto boxes = Boxes(run);
  if (c.box) EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << "one box, and no other after it";
  else EXPECT_TRUE(boxes.empty()) << Joined(boxes);
  if (c.runs) {
    ASSERT_TRUE(run->Close());
    EXPECT_EQ(run->ExitCode(), 0u);
    EXPECT_TRUE(Boxes(run).empty()) << Joined(Boxes(run));
  }
  // Whatever was made before the failure is released: no driver service stays behind.
  EXPECT_TRUE(WaitUntil([] { return !ServiceExists(L"VyrFileMonDriver") && !ServiceExists(L"VyrPMDriver"); }));
}
}  // namespace

TEST(ProgramHosting, EachFailureShowsItsBoxAndEndsTheProgram) {
  for (const HostingCase& c : kHostingCases) CheckHosting(c);
}

TEST(ProgramHosting, AnAbsentPartLeavesItsInterfaceEmpty) {
  struct Case {
    const wchar_t* name;
    const wchar_t* faults;
    const char* engine;  // graph manager, packets provider and its control, IP, TCP, log, DNS, monitors, statistics
  };
  const Case cases[] = {
      {L"dnsgone", L"absent={4FBC4583-3207-41A0-96ED-47822177FE49}", "engine 1111110111"},
      {L"packetsgone", L"absent={514A011D-46DA-4AA8-86FA-26251FEFCC41}", "engine 1001111111"},
      {L"packetsrefuse", L"refuse={514A011D-46DA-4AA8-86FA-26251FEFCC41}", "engine 1001111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    CProgramRun run(c.name);
    run.SetEnvironment(L"TARVIK_ENGINE_FAULTS", c.faults);
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    EXPECT_EQ(run.StateLine("engine "), c.engine);
    ASSERT_TRUE(run->Close());
  }
}

// ---- optional analysis modules ----

namespace {
constexpr wchar_t kOptionalKey[] = L"Software\\Velkorin\\Kordo Extend Analysis Modules";
// The engine's one optional module class, and one the machine does not have.
constexpr wchar_t kStandInModule[] = L"{539254cf-49ed-4382-8850-56114b681b35}";
constexpr wchar_t kMissingModule[] = L"{5D68B075-364F-4ECA-9867-FAFD56CF7935}";

struct OptionalEntry {
  const wchar_t* name;
  DWORD type;           // REG_DWORD or REG_SZ for "Enable"; 0: no value
  DWORD value;
  const wchar_t* display;  // "Name", or null
};

void WriteOptionalModules(const std::vector<OptionalEntry>& entries) {
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOptionalKey);
  HKEY hKey = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOptionalKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  for (const OptionalEntry& e : entries) {
    HKEY hSub = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(hKey, e.name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hSub, nullptr), ERROR_SUCCESS);
    if (e.type == REG_DWORD)
      ::RegSetValueExW(hSub, L"Enable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&e.value), sizeof e.value);
    else if (e.type == REG_SZ)
      ::RegSetValueExW(hSub, L"Enable", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 2 * sizeof(WCHAR));
    if (e.display)
      ::RegSetValueExW(hSub, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(e.display),
                       static_cast<DWORD>((wcslen(e.display) + 1) * sizeof(WCHAR)));
    ::RegCloseKey(hSub);
  }
  ::RegCloseKey(hKey);
}
}  // namespace

TEST(ProgramOptionalModules, EnabledKnownModulesAreAddedAndOthersSkipped) {
  struct Case {
    const wchar_t* name;
    std::vector<OptionalEntry> entries;
    std::vector<std::string> log;    // "optional ..." lines
    std::vector<std::string> boxes;
  };
  const std::string standIn = ToUtf8(kStandInModule);
  const Case cases[] = {
      {L"optnone", {}, {}, {}},
      {L"optadded", {{kStandInModule, REG_DWORD, 1, nullptr}}, {"optional added " + standIn}, {}},
      {L"optstring", {{kStandInModule, REG_SZ, 1, nullptr}}, {"optional skipped " + standIn}, {}},
      {L"opttwo", {{kStandInModule, REG_DWORD, 2, nullptr}}, {"optional skipped " + standIn}, {}},
      {L"optunknown", {{L"{00000000-1111-2222-3333-444444444444}", REG_DWORD, 1, nullptr}},
       {"optional skipped {00000000-1111-2222-3333-444444444444}"}, {}},
      {L"optmissing", {{kMissingModule, REG_DWORD, 1, L"X"}}, {}, {"msgbox 0x10 1 Create the X component object unsuccessfully!  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    if (std::wstring(c.name) == L"optnone") ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOptionalKey);
    else WriteOptionalModules(c.entries);
    CProgramRun run(c.name);
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    EXPECT_EQ(run->Since(0, "optional "), c.log);
    EXPECT_EQ(Boxes(run), c.boxes);
    EXPECT_EQ(run.StateLine("engine "), "engine 1111111111");
    ASSERT_TRUE(run->Close());
  }
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOptionalKey);
}

// ---- command line ----

TEST(ProgramCommandLine, AFileThatCannotBeOpenedLeavesTheProgramRunningWithoutABox) {
  CProgramRun run(L"cmdline");
  std::wstring notProject = run.Folder() + L"\\not a project.vzt";
  HANDLE h = ::CreateFileW(notProject.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, "plain text", 10, &written, nullptr);
  ::CloseHandle(h);
  for (const std::wstring& file : {run.Folder() + L"\\missing.vzt", notProject}) {
    SCOPED_TRACE(ToUtf8(file));
    run.Restart();
    ASSERT_TRUE(run->Start(L"\"" + file + L"\"")) << Joined(run->Lines());
    EXPECT_TRUE(run->WaitFor("start open "));
    EXPECT_TRUE(run->Sync());
    EXPECT_TRUE(run->IsRunning());
    EXPECT_TRUE(Boxes(run).empty()) << Joined(Boxes(run));
    ASSERT_TRUE(run->Close());
  }
}

// ---- About box ----

TEST(ProgramAbout, ShowsTheVersionAndTitle) {
  CProgramRun run(L"about");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_APP_ABOUT, 0);
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal dialog ", &line, mark));
  EXPECT_NE(line.find("About Tarvik"), std::string::npos) << line;
  HWND hDialog = DialogFromLine(line);
  EXPECT_EQ(WindowText(::GetDlgItem(hDialog, IDC_ABOUT_VERSION)), L"Version1.00(Build:1.0.0.0)");
  EXPECT_EQ(WindowText(::GetDlgItem(hDialog, IDC_ABOUT_TITLE)), L"Process Activity Monitor - Tarvik");
  ::PostMessageW(hDialog, WM_COMMAND, kIdOk, 0);
  EXPECT_TRUE(run->Sync());
  ASSERT_TRUE(run->Close());
}

// ---- looks ----

namespace {
struct LookCase {
  UINT id;
  const char* manager;
  int style;  // the Office 2007 style, -1: not looked at
};
// Office 2007 styles: 0 blue, 1 black, 2 aqua, 3 silver.
const LookCase kLooks[] = {
    {205, "CMFCVisualManager", -1},          {206, "CMFCVisualManagerOfficeXP", -1},
    {207, "CMFCVisualManagerWindows", -1},   {208, "CMFCVisualManagerOffice2003", -1},
    {209, "CMFCVisualManagerVS2005", -1},    {210, "CMFCVisualManagerVS2008", -1},
    {215, "CMFCVisualManagerOffice2007", 0}, {216, "CMFCVisualManagerOffice2007", 1},
    {217, "CMFCVisualManagerOffice2007", 3}, {218, "CMFCVisualManagerOffice2007", 2},
    {212, "CMFCVisualManagerOffice2007", 2},  // another id keeps the style it has
    {219, "CMFCVisualManagerWindows7", -1},
};
}  // namespace

TEST(ProgramLooks, EachLookCommandPicksItsManagerAndIsStoredForTheNextStart) {
  CProgramRun run(L"looks");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_NE(run.StateLine("look ").find("look 215 CMFCVisualManagerOffice2007 docking 128 win7 0 style 0"), std::string::npos)
      << run.StateLine("look ");
  for (const LookCase& c : kLooks) {
    SCOPED_TRACE(testing::Message() << "look " << c.id);
    run->Command(c.id);
    ASSERT_TRUE(run->Sync());
    std::string look = run.StateLine("look ");
    std::string expected = "look " + std::to_string(c.id) + " " + c.manager + " docking 128 win7 " + (c.id == 219 ? "1" : "0");
    EXPECT_EQ(look.rfind(expected, 0), 0u) << look;
    if (c.style >= 0) {
      EXPECT_NE(look.find(" style " + std::to_string(c.style)), std::string::npos) << look;
    }
    EXPECT_EQ(run.StateLine("stored look "), "stored look " + std::to_string(c.id));
    EXPECT_EQ(run.StateLine("lookmark"), "lookmark " + std::to_string(c.id)) << "the radio mark on the current look";
  }
  ASSERT_TRUE(run->Close());
  run.Restart();
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(run.StateLine("look ").rfind("look 219 CMFCVisualManagerWindows7 docking 128 win7 1", 0), 0u)
      << run.StateLine("look ");
  ASSERT_TRUE(run->Close());
}

// ---- the event detail pane on the pages ----

namespace {
std::string PaneVisible(CProgramRun& run, int id) {
  std::string line = run.StateLine("pane " + std::to_string(id) + " ");
  size_t at = line.find("visible ");
  return at == std::string::npos ? "?" : line.substr(at + 8, 1);
}
bool RibbonEnabled(CProgramRun& run, UINT id, bool enabled) {
  std::string prefix = "ribbon View|Windows|" + std::to_string(id) + "|" + (enabled ? "1" : "0") + "|";
  return WaitUntil([&] {
    auto lines = run.StateLines(prefix);
    return !lines.empty();
  });
}
void ShowPage(CProgramRun& run, int page) {
  run->Ask(L"page " + std::to_wstring(page));
  run->Sync();
}
}  // namespace

TEST(ProgramPanes, TheEventDetailPaneFollowsThePageAndWhatTheUserWants) {
  CProgramRun run(L"panes");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0") << "not on the Dashboard";
  EXPECT_EQ(run.StateLine("wanted "), "wanted 1");
  EXPECT_TRUE(RibbonEnabled(run, ID_SHOWEVENTPROPERTYWINDOW_BUTTON, false)) << "the Dashboard has no events to show";

  ShowPage(run, 3);  // File System Activity
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");
  EXPECT_TRUE(RibbonEnabled(run, ID_SHOWEVENTPROPERTYWINDOW_BUTTON, true));

  run->Command(ID_SHOWEVENTPROPERTYWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0");
  EXPECT_EQ(run.StateLine("wanted "), "wanted 0");

  ShowPage(run, 0);
  ShowPage(run, 2);  // Registry Activity: still not wanted
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0");

  run->Command(ID_SHOWEVENTPROPERTYWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");
  EXPECT_EQ(run.StateLine("wanted "), "wanted 1");
  ShowPage(run, 5);  // Report
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0");
  ShowPage(run, 1);  // Process & Thread Activity
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");

  // The process tree's close button hides it and tells the frame, which keeps the event pane's
  // wish; the tree's command brings it back. (The event pane has no close button.)
  ProgramPlace close = run->Where(L"close" + std::to_wstring(IDC_PROCESS_TREE_PANE));
  ASSERT_TRUE(close.found);
  RECT paneRect = {};
  ::GetWindowRect(close.hWnd, &paneRect);
  POINT screen = {paneRect.left + close.Center().x, paneRect.top + close.Center().y};
  POINT client = screen;
  ::ScreenToClient(close.hWnd, &client);
  size_t mark = run->Mark();
  ::PostMessageW(close.hWnd, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(screen.x, screen.y));
  ::PostMessageW(close.hWnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(run->Since(mark, "pane close"), std::vector<std::string>{"pane close 134"});
  EXPECT_EQ(PaneVisible(run, IDC_PROCESS_TREE_PANE), "0");
  EXPECT_EQ(run.StateLine("wanted "), "wanted 1");
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");
  run->Command(ID_SHOWPROCESSTREEWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(PaneVisible(run, IDC_PROCESS_TREE_PANE), "1");
  run->Command(ID_SHOWPROCESSTREEWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(PaneVisible(run, IDC_PROCESS_TREE_PANE), "0");
  run->Command(ID_SHOWPROCESSTREEWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(PaneVisible(run, IDC_PROCESS_TREE_PANE), "1");

  // Switched off on one event page, the pane stays off on the others.
  run->Command(ID_SHOWEVENTPROPERTYWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  ShowPage(run, 3);
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0");

  // Saved visible on an event page, the pane still stays off the Dashboard at the next start.
  run->Command(ID_SHOWEVENTPROPERTYWINDOW_BUTTON);
  ASSERT_TRUE(run->Sync());
  ASSERT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");
  ASSERT_TRUE(run->Close());
  run.Restart();
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(run.StateLine("page "), "page 0");
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "0");
  ShowPage(run, 3);
  EXPECT_EQ(PaneVisible(run, IDC_EVENT_DETAIL_PANE), "1");
  ASSERT_TRUE(run->Close());
}

// ---- options dialog ----

namespace {
HWND OpenOptions(CProgramRun& run) {
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_TOOLS_PROJECT_OPTIONS, 0);
  std::string line;
  if (!run->WaitFor("modal dialog ", &line, mark)) return nullptr;
  return line.find(" Options") != std::string::npos ? DialogFromLine(line) : nullptr;
}
void Press(HWND hDialog, int id) {
  ::PostMessageW(hDialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, id)));
}
HWND FocusOf(HWND hWnd) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(hWnd, nullptr), &info);
  return info.hwndFocus;
}
}  // namespace

TEST(ProgramOptions, TheDialogStoresTheTemplateChoiceAndTheAccount) {
  CProgramRun run(L"options");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(run.StateLine("settings "), "settings mode 0 template  server  account  password empty directory ");

  // A custom template needs its file: refused with the warning, the dialog stays, the path edit
  // has the focus.
  HWND hDialog = OpenOptions(run);
  ASSERT_NE(hDialog, nullptr);
  HWND hPath = ::GetDlgItem(hDialog, IDC_TEMPLATE_PATH);
  EXPECT_FALSE(::IsWindowEnabled(hPath)) << "the default template needs no path";
  ::SendMessageW(::GetDlgItem(hDialog, IDC_CUSTOM_TEMPLATE), BM_CLICK, 0, 0);
  EXPECT_TRUE(::IsWindowEnabled(hPath));
  size_t mark = run->Mark();
  Press(hDialog, kIdOk);
  ASSERT_TRUE(run->WaitFor("msgbox ", nullptr, mark));
  ASSERT_TRUE(run->Sync());
  EXPECT_EQ(run->Since(mark, "msgbox "), std::vector<std::string>{"msgbox 0x30 1 Enter the template file!"});
  EXPECT_TRUE(::IsWindow(hDialog));
  EXPECT_EQ(FocusOf(hDialog), hPath);
  SetWindowTextOf(hPath, L"C:\\templates\\mine.html");
  Press(hDialog, kIdOk);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(hDialog); }));
  EXPECT_EQ(run.StateLine("settings "), "settings mode 1 template C:\\templates\\mine.html server  account  password empty directory ");

  // Back to the default template: the custom path is kept; the account is stored.
  hDialog = OpenOptions(run);
  ASSERT_NE(hDialog, nullptr);
  EXPECT_EQ(WindowText(::GetDlgItem(hDialog, IDC_TEMPLATE_PATH)), L"C:\\templates\\mine.html");
  ::SendMessageW(::GetDlgItem(hDialog, IDC_DEFAULT_TEMPLATE), BM_CLICK, 0, 0);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDialog, IDC_TEMPLATE_PATH)));
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_TEMPLATE_PATH), L"C:\\other.html");
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FTP_SERVER), L"127.0.0.1:2121");
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FTP_ACCOUNT), L"tarvik");
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FTP_PASSWORD), L"secret");
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FTP_DIRECTORY), L"reports");
  Press(hDialog, kIdOk);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(hDialog); }));
  EXPECT_EQ(run.StateLine("settings "),
            "settings mode 0 template C:\\templates\\mine.html server 127.0.0.1:2121 account tarvik password set directory reports");

  // Cancel changes nothing.
  hDialog = OpenOptions(run);
  ASSERT_NE(hDialog, nullptr);
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FTP_SERVER), L"elsewhere");
  ::SendMessageW(::GetDlgItem(hDialog, IDC_CUSTOM_TEMPLATE), BM_CLICK, 0, 0);
  Press(hDialog, kIdCancel);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(hDialog); }));
  EXPECT_EQ(run.StateLine("settings "),
            "settings mode 0 template C:\\templates\\mine.html server 127.0.0.1:2121 account tarvik password set directory reports");
  ASSERT_TRUE(run->Close());
}

// ---- the maker's pages ----

TEST(ProgramHelp, HomePageAndHelpOpenTheSitesPagesThroughTheShell) {
  CProgramRun run(L"help");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  struct Case {
    UINT id;
    const char* line;
  };
  const Case cases[] = {
      {ID_HOME_PAGE, "shell open http://127.0.0.1:1/tarvik/index.htm"},
      {ID_CONTEXT_HELP, "shell open http://127.0.0.1:1/tarvik/help/index.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    size_t mark = run->Mark();
    run->Command(c.id);
    ASSERT_TRUE(run->Sync());
    EXPECT_EQ(run->Since(mark, "shell "), std::vector<std::string>{c.line});
  }
  ASSERT_TRUE(run->Close());
}

TEST(ProgramLooks, AStoredLookTheProgramDoesNotKnowGivesOffice2007) {
  CProgramRun run(L"unknownlook");
  HKEY hKey = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velkorin\\Process Activity Monitor - Tarvik\\Workspace", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  DWORD look = 999;
  ::RegSetValueExW(hKey, L"ApplicationLook", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&look), sizeof look);
  ::RegCloseKey(hKey);
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(run.StateLine("look ").rfind("look 999 CMFCVisualManagerOffice2007 docking 128 win7 0", 0), 0u)
      << run.StateLine("look ");
  EXPECT_EQ(run.StateLine("lookmark"), "lookmark") << "no look command is marked";
  ASSERT_TRUE(run->Close());
}
