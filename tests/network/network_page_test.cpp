// The network page over the real engine in-process: the type bar's tasks from the engine's logs,
// switching sources with its failure states, the cells (process, host names), conversations
// counted from another thread, Browser's choice of what reaches the shell, and the flat
// splitter's layout and border.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dispatch_sink.h"
#include "engine_feed.h"
#include "net_activity_view.h"
#include "test_app_environment.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "view_host.h"
#include "window_shot.h"

namespace {

// Wraps a wide string as a BSTR for a COM call. A temporary lives until the end of the full
// expression, so the string outlasts the call it is passed to and is freed right after it. Copying
// is deleted because two owners would free the same BSTR twice.
struct Bstr {
  explicit Bstr(const std::wstring& text) : b(::SysAllocString(text.c_str())) {}
  ~Bstr() { ::SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b; }
  BSTR b;
};

// Network byte order, as the conversation log keeps addresses.
ULONG Address(unsigned a, unsigned b, unsigned c, unsigned d) { return a | (b << 8) | (c << 16) | (d << 24); }

// The process's engine with the parts the frame would hand the page.
struct Engine {
  IQznGraphManager* pGraph = nullptr;
  IQznIPModule* pIP = nullptr;
  IQznLogModule* pLogs = nullptr;
  IQznDNSAnalyzer* pDns = nullptr;
  IQznEngineFeed* pFeed = nullptr;

  // Built on the first call and shared by every test of the process, so logs, rows and injected
  // failures carry over from one test to the next unless the fixture clears them.
  static Engine& Get() {
    static Engine engine;
    return engine;
  }
  // Looks a module up by its CLSID in text form and asks it for the wanted interface. When either
  // step fails, *pp keeps the null it was initialised with.
  template <class T>
  void Part(const CLSID& clsid, REFIID iid, T** pp) {
    // The braced text of a CLSID has 38 characters, 39 with the terminator, so 40 is enough.
    wchar_t text[40] = {};
    ::StringFromGUID2(clsid, text, 40);
    IDispatch* pPart = nullptr;
    if (SUCCEEDED(pGraph->FindModule(Bstr(text), &pPart)) && pPart) {
      pPart->QueryInterface(iid, reinterpret_cast<void**>(pp));
      // QueryInterface took a reference of its own, so the one from FindModule is given back here.
      pPart->Release();
    }
  }
  void Fail(LPCWSTR lpszMethod, HRESULT hr) { pFeed->FailMethod(Bstr(lpszMethod), hr); }
  // Log ids are given out by the engine at run time, so tests look them up by log type instead of
  // writing them down. The result is -1 when the engine has no log of the type.
  long LogId(long nType) {
    IQznLogObject* pLog = nullptr;
    long nId = -1;
    if (SUCCEEDED(pLogs->GetLogObjectByType(nType, &pLog)) && pLog) {
      pLog->get_ID(&nId);
      pLog->Release();
    }
    return nId;
  }

 private:
  // If the graph manager cannot be created, every pointer stays null, and the fixture's SetUp
  // stops the test at its first two assertions.
  Engine() {
    if (FAILED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                  reinterpret_cast<void**>(&pGraph))))
      return;
    pGraph->SetApplicationType(2);
    pGraph->Initialize();
    Part(CLSID_QznIPModule, IID_IQznIPModule, &pIP);
    Part(CLSID_QznLogModule, IID_IQznLogModule, &pLogs);
    Part(CLSID_QznDNSAnalyzer, IID_IQznDNSAnalyzer, &pDns);
    pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&pFeed));
  }
};

class CTestNetworkHost : public CNetworkPageHost {
 public:
  // With m_bNoIP set the page is given no IP module. The flag has to be set before MakePage, since
  // the list is checked right after the page is made.
  IQznIPModule* GetIPModule() override { return m_bNoIP ? nullptr : Engine::Get().pIP; }
  IQznLogModule* GetLogModule() override { return Engine::Get().pLogs; }
  IQznDNSAnalyzer* GetDNSAnalyzer() override { return Engine::Get().pDns; }
  // Read at each call, so a test can flip m_bResolve between two cell reads without making a new
  // page.
  BOOL ResolveHostNames() override { return m_bResolve; }
  BOOL m_bResolve = TRUE;
  BOOL m_bNoIP = FALSE;
};

// The process images are the only real thing this host supplies. The monitors, the property pane
// and the process tree are answered with null, zero or FALSE, so the page has to work without
// them.
class CTestActivityHost : public CActivityPageHost {
 public:
  HIMAGELIST m_hImages = nullptr;
  IQznFileMonitorObject* GetFileMonitor() override { return nullptr; }
  IQznProcessRegMonitorObject* GetProcessRegMonitor() override { return nullptr; }
  HIMAGELIST GetProcessImageList() override { return m_hImages; }
  CEventPropertyTaskPane* GetEventPropertyPane() override { return nullptr; }
  UINT GetApplicationLook() override { return 0; }
  BOOL HasProcessTree() override { return FALSE; }
  CProcessInfo* OnProcessTreeEvent(long, long) override { return nullptr; }
  void ApplyFilterForProcessEvent(CProcessInfo*, BOOL) override {}
};

// Runs during static initialisation, before main, so the environment is registered by the time the
// tests start. GoogleTest takes ownership of the object, so nothing here deletes it.
testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new CTestAppEnvironment(SharedTestFrame));

// The order matters beyond the titles: tests read cells by these indexes, 1 for the process, 2 and
// 4 for the two addresses, 3 for the local port.
const std::vector<std::wstring> kConversationColumns = {L"Time",        L"Process Name", L"Local Address", L"Local Port",
                                                        L"Remote Address", L"Remote Port", L"Protocol",   L"PID"};
// Index 4 is the requested URL, which the source switching test reads by number.
const std::vector<std::wstring> kHttpColumns = {L"Time", L"Process Name", L"PID", L"Host", L"Requested URL",
                                                L"Content Type"};

class NetworkPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion in SetUp skips the test body, so the tests can use the engine's pointers
    // without checking them again.
    ASSERT_NE(Engine::Get().pIP, nullptr);
    ASSERT_NE(Engine::Get().pFeed, nullptr);
    ASSERT_TRUE(m_host.CreateHost(760, 460));
    m_pDoc = new CTarvikDoc;
    // An MFC document deletes itself when its last view goes, unless this is off. TearDown
    // destroys the page first and then deletes the document itself, which would otherwise be a
    // second delete.
    m_pDoc->m_bAutoDelete = FALSE;
    m_activityHost.m_hImages = ::ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
    SetActivityPageHost(&m_activityHost);
    SetNetworkPageHost(&m_networkHost);
    // Drops the rows that earlier tests left in the shared engine, because the tests count rows
    // exactly. It runs before a test feeds its own data.
    Engine::Get().pGraph->ClearData();
  }
  void TearDown() override {
    // The page goes first because it is still attached to the document and may still ask the two
    // hosts, which are unset and deleted only below.
    if (m_pPage && ::IsWindow(m_pPage->m_hWnd)) m_pPage->DestroyWindow();
    PumpMessages();
    SetNetworkPageHost(nullptr);
    SetActivityPageHost(nullptr);
    delete m_pDoc;
    ::ImageList_Destroy(m_activityHost.m_hImages);
    // An injected failure sits in the shared engine and would otherwise hit the next test.
    Engine::Get().pFeed->ClearFailures();
    // The hooks set by the browser tests hold references to local vectors of the test body, so
    // none may stay in place for a later test.
    AfxSetShellRequestHook(nullptr);
  }

  // The page as the tab view makes it: created on the document, then the initial update of it
  // and of everything inside it.
  CNetActivityContView* MakePage(int cx = 700, int cy = 400) {
    // m_pPage is set only once the window exists, so a failed Create leaves it null for TearDown.
    // Tests therefore assert the result before they call List().
    auto* pPage = new CNetActivityContView;
    CCreateContext context;
    // The document in the create context is what attaches the new view to it. Without it the page
    // would have no document to take processes and broadcasts from.
    context.m_pCurrentDoc = m_pDoc;
    if (!pPage->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &m_host, AFX_IDW_PANE_FIRST, &context))
      return nullptr;
    m_pPage = pPage;
    pPage->SendMessage(WM_INITIALUPDATE);
    pPage->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    pPage->SetActive(TRUE);
    PumpMessages();
    return pPage;
  }
  CNetworkActivityView* List() { return m_pPage->GetNetworkView(); }
  CProcessInfo* AddProcess(DWORD dwPid, LPCWSTR lpszName, int nIcon) {
    auto* p = new CProcessInfo(dwPid, m_pDoc);
    p->m_strImageName = lpszName;
    p->m_nIconIndex = nIcon;
    m_pDoc->AddRootProcess(p);
    return p;
  }
  // The task of the application layer with the text, or -1.
  int FindTask(LPCWSTR lpszText) {
    CNetAcivityTypeBar& bar = m_pPage->GetTypeBar();
    // Group 1 holds the application layer and group 0 only the conversation task. Searching by
    // text keeps tests independent of a task's position.
    for (int t = 0; t < bar.GetTaskCount(1); ++t) {
      if (bar.GetTaskName(1, t) == lpszText) return t;
    }
    return -1;
  }
  // Calls the bar's handler directly with the task's own command and data, so no mouse input is
  // needed. The assertion returns from this helper only; the calling test goes on after a disabled
  // task.
  void Click(int nGroup, int nTask) {
    CNetAcivityTypeBar& bar = m_pPage->GetTypeBar();
    ASSERT_TRUE(bar.IsTaskEnabled(nGroup, nTask));
    bar.OnClickTask(nGroup, nTask, bar.GetTaskCommand(nGroup, nTask), bar.GetTaskData(nGroup, nTask));
  }
  // Has the list read its row count now, so a test does not depend on a timer tick.
  void Refresh() {
    List()->RefreshItemCount(TRUE);
    PumpMessages();
  }

  CListHost m_host;
  CTarvikDoc* m_pDoc = nullptr;
  CTestActivityHost m_activityHost;
  CTestNetworkHost m_networkHost;
  CNetActivityContView* m_pPage = nullptr;
};

TEST_F(NetworkPageTest, TypeBarOffersConversationAndTheApplicationLayerLogs) {
  // Logs of the monitor modules' types are never offered.
  std::vector<IQznLogObject*> modules;
  // The logs are made before the page, so they are already in the engine's list when the type bar
  // is filled.
  for (long nType : {8L, 9L, 10L}) {
    IQznLogObject* pLog = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        Engine::Get().pLogs->CreateLogObject(Bstr(L"Module log " + std::to_wstring(nType)), 65536, nType, 1, 256, &pLog));
    modules.push_back(pLog);
  }
  ASSERT_NE(MakePage(), nullptr);
  CNetAcivityTypeBar& bar = m_pPage->GetTypeBar();
  ASSERT_EQ(bar.GetGroupCount(), 2);
  ASSERT_EQ(bar.GetTaskCount(0), 1);
  EXPECT_EQ(bar.GetTaskName(0, 0), L"Conversation");
  EXPECT_EQ(bar.GetTaskIcon(0, 0), 0);
  // For conversations the command and the data are the same number, 334, and the list reports that
  // number as its source too. The other tasks carry a log id as data instead.
  EXPECT_EQ(bar.GetTaskCommand(0, 0), 334u);
  EXPECT_EQ(bar.GetTaskData(0, 0), 334u);
  EXPECT_TRUE(bar.IsTaskEnabled(0, 0));

  // The engine lists conversation (3), HTTP (2), mail (1), DNS (4), detection (11), then the
  // modules' logs.
  struct Case { LPCWSTR text; int icon; UINT command; long type; };
  // The order is the engine's, not that of the type numbers: 3 and 11 are left out of the list 3,
  // 2, 1, 4, 11, which leaves 2, 1, 4. Icon and command rise together, 1 with 0xE02 up to 3 with
  // 0xE04.
  const Case kTasks[] = {{L"HTTP Request", 1, 0xE02, 2}, {L"Mail", 2, 0xE03, 1}, {L"DNS Query", 3, 0xE04, 4}};
  ASSERT_EQ(bar.GetTaskCount(1), 3);
  for (int t = 0; t < 3; ++t) {
    const Case& c = kTasks[t];
    SCOPED_TRACE(testing::Message() << "task " << t);
    EXPECT_EQ(bar.GetTaskName(1, t), c.text);
    EXPECT_EQ(bar.GetTaskIcon(1, t), c.icon);
    EXPECT_EQ(bar.GetTaskCommand(1, t), c.command);
    EXPECT_EQ(static_cast<long>(bar.GetTaskData(1, t)), Engine::Get().LogId(c.type));
    EXPECT_TRUE(bar.IsTaskEnabled(1, t));
  }
  EXPECT_EQ(bar.GetNetworkView(), List());
  // The list takes the document's broadcasts itself, once.
  int nSeen = 0;
  // GetNextView moves pos on and sets it to null after the last view, which ends the loop. A list
  // attached twice would get each broadcast twice, hence the exact count of one.
  for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;) nSeen += m_pDoc->GetNextView(pos) == List() ? 1 : 0;
  EXPECT_EQ(nSeen, 1);
  // Broadcast 2 must start the list's timer and broadcast 3 must stop it, which shows that the
  // list itself receives them.
  m_pDoc->NotifyViews(2);
  EXPECT_NE(List()->GetTimerId(), 0u);
  m_pDoc->NotifyViews(3);
  EXPECT_EQ(List()->GetTimerId(), 0u);
  for (IQznLogObject* p : modules) p->Release();
}

TEST_F(NetworkPageTest, LogListFailingLeavesOnlyConversation) {
  // Set before the page is made, because the bar asks for the logs while it is being built. The
  // application layer group must still be there, only without tasks.
  Engine::Get().Fail(L"IQznLogModule.GetLogObjects", E_FAIL);
  ASSERT_NE(MakePage(), nullptr);
  CNetAcivityTypeBar& bar = m_pPage->GetTypeBar();
  ASSERT_EQ(bar.GetGroupCount(), 2);
  ASSERT_EQ(bar.GetTaskCount(0), 1);
  EXPECT_EQ(bar.GetTaskName(0, 0), L"Conversation");
  EXPECT_EQ(bar.GetTaskCount(1), 0);
}

TEST_F(NetworkPageTest, WithoutAnIPModuleTheListStaysEmptyAndTheTasksStay) {
  m_networkHost.m_bNoIP = TRUE;
  ASSERT_NE(MakePage(), nullptr);
  CNetworkActivityView* pList = List();
  EXPECT_EQ(pList->GetSchema(), nullptr);
  // A zero cookie means the list is not connected to the engine's conversation events; the
  // threading test checks for a nonzero one before it feeds any.
  EXPECT_EQ(pList->GetCookie(), 0u);
  EXPECT_EQ(pList->GetListCtrl().GetHeaderCtrl()->GetItemCount(), 0);
  EXPECT_EQ(m_pPage->GetTypeBar().GetTaskCount(0), 1);
  // A lower bound, since the engine is shared and may hold further application layer logs from
  // another test.
  EXPECT_GE(m_pPage->GetTypeBar().GetTaskCount(1), 3);
  // An application-layer source still shows.
  int nHttp = FindTask(L"HTTP Request");
  ASSERT_GE(nHttp, 0);
  Click(1, nHttp);
  EXPECT_EQ(ColumnTitles(pList->GetListCtrl()), kHttpColumns);
}

TEST_F(NetworkPageTest, SwitchingSourcesShowsTheirColumnsAndRows) {
  IQznEngineFeed* pFeed = Engine::Get().pFeed;
  pFeed->AddConversation(10, Address(10, 0, 0, 1), 1025, Address(10, 0, 0, 2), 80, Bstr(L"TCP"));
  pFeed->AddHttpRequest(10, Bstr(L"a.test"), Bstr(L"http://a.test/1"), Bstr(L"text/html"));
  pFeed->AddHttpRequest(10, Bstr(L"a.test"), Bstr(L"http://a.test/2"), Bstr(L"text/html"));
  ASSERT_NE(MakePage(), nullptr);
  CNetworkActivityView* pList = List();
  CMFCListCtrlEx& list = pList->GetListCtrl();
  Refresh();
  EXPECT_EQ(pList->GetSource(), 334u);
  EXPECT_EQ(ColumnTitles(list), kConversationColumns);
  EXPECT_EQ(list.GetItemCount(), 1);

  int nHttp = FindTask(L"HTTP Request");
  ASSERT_GE(nHttp, 0);
  Click(1, nHttp);
  // After the click the source is the log's id, taken from the task's data, and no longer 334.
  EXPECT_EQ(static_cast<long>(pList->GetSource()), Engine::Get().LogId(2));
  EXPECT_EQ(ColumnTitles(list), kHttpColumns);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_NE(pList->GetTimerId(), 0u);  // shown live whether or not a capture runs
  EXPECT_EQ(pList->GetCellText(1, 4), L"http://a.test/2");

  // The chosen task again: no engine call (a failing lookup would stop the timer).
  Engine::Get().Fail(L"IQznLogModule.GetLogObjectByID", E_FAIL);
  // Compared as a pointer below: the same record set object shows that the second click did not
  // open the source anew.
  IQznRecordSet* pBefore = pList->GetRecordSet();
  Click(1, nHttp);
  EXPECT_NE(pList->GetTimerId(), 0u);
  EXPECT_EQ(pList->GetRecordSet(), pBefore);
  // Lifted before the switch back, so that only the repeated click runs under the failing lookup.
  pFeed->ClearFailures();

  Click(0, 0);
  EXPECT_EQ(pList->GetSource(), 334u);
  EXPECT_EQ(ColumnTitles(list), kConversationColumns);
  EXPECT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(pList->GetCellText(0, 2), L"10.0.0.1");
}

TEST_F(NetworkPageTest, UnknownSourceStopsTheTimerAndKeepsTheOldRows) {
  Engine::Get().pFeed->AddConversation(10, Address(10, 0, 0, 1), 1025, Address(10, 0, 0, 2), 80, Bstr(L"TCP"));
  ASSERT_NE(MakePage(), nullptr);
  CNetworkActivityView* pList = List();
  // Gives the list a running timer first; otherwise the zero checked below could just mean that it
  // never started.
  pList->OnStartCapture();
  ASSERT_NE(pList->GetTimerId(), 0u);
  IQznRecordSet* pBefore = pList->GetRecordSet();
  pList->OnNetworkTypeClicked(987654);
  EXPECT_EQ(pList->GetTimerId(), 0u);
  EXPECT_EQ(pList->GetRecordSet(), pBefore);
  // The source number must change only when the new log is found. Otherwise it would no longer
  // match the columns and rows still on show.
  EXPECT_EQ(pList->GetSource(), 334u);
  EXPECT_EQ(ColumnTitles(pList->GetListCtrl()), kConversationColumns);
  EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 1);
}

TEST_F(NetworkPageTest, AddressCellsShowHostNamesWhenAsked) {
  IQznEngineFeed* pFeed = Engine::Get().pFeed;
  // The engine is told a name for the first address only, so one row covers both a lookup that
  // finds a name and one that does not.
  const ULONG kNamed = Address(192, 168, 7, 1), kUnnamed = Address(192, 168, 7, 2);
  pFeed->SetHostName(kNamed, Bstr(L"router.test"));
  pFeed->AddConversation(0, kNamed, 1030, kUnnamed, 443, Bstr(L"TCP"));
  ASSERT_NE(MakePage(), nullptr);
  Refresh();
  CNetworkActivityView* pList = List();
  ASSERT_EQ(pList->GetListCtrl().GetItemCount(), 1);
  struct Case { BOOL resolve; HRESULT lookup; LPCWSTR local; LPCWSTR remote; };
  const Case kCases[] = {
      {TRUE, S_OK, L"router.test", L"192.168.7.2"},      // a name it learned; one it did not (S_FALSE)
      {FALSE, S_OK, L"192.168.7.1", L"192.168.7.2"},     // flag off: no lookup
      {TRUE, E_FAIL, L"192.168.7.1", L"192.168.7.2"},    // lookup failing
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "resolve " << c.resolve << " lookup 0x" << std::hex << c.lookup);
    m_networkHost.m_bResolve = c.resolve;
    // S_OK stands for no failure and also undoes the E_FAIL of an earlier case. The cells are read
    // again without a refresh, so the text must be worked out at each read; a name kept from the
    // first case would fail the second.
    Engine::Get().Fail(L"IQznDNSAnalyzer.LookupHostName", c.lookup);
    EXPECT_EQ(pList->GetCellText(0, 2), c.local);
    EXPECT_EQ(pList->GetCellText(0, 4), c.remote);
    EXPECT_EQ(pList->GetCellText(0, 3), L"1030");  // the port is no address
  }
}

TEST_F(NetworkPageTest, ProcessColumnShowsKnownProcessesWithTheirIcon) {
  AddProcess(4321, L"browser.exe", 3);
  IQznEngineFeed* pFeed = Engine::Get().pFeed;
  // One process the document knows, then PID 0 and a PID it has never seen. The last two must give
  // an empty name and no image.
  for (ULONG nPid : {4321UL, 0UL, 999UL})
    pFeed->AddConversation(nPid, Address(10, 0, 0, 1), 1025, Address(10, 0, 0, 2), 80, Bstr(L"UDP"));
  ASSERT_NE(MakePage(), nullptr);
  Refresh();
  CNetworkActivityView* pList = List();
  ASSERT_EQ(pList->GetListCtrl().GetItemCount(), 3);
  struct Case { int row; LPCWSTR name; int image; };
  const Case kCases[] = {{0, L"browser.exe", 3}, {1, L"", I_IMAGENONE}, {2, L"", I_IMAGENONE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row);
    WCHAR sz[64] = {};
    NMLVDISPINFOW info = {};
    info.item.mask = LVIF_TEXT | LVIF_IMAGE;
    info.item.iItem = c.row;
    info.item.iSubItem = 1;
    info.item.pszText = sz;
    info.item.cchTextMax = 64;
    // A marker that is neither a valid answer here nor I_IMAGENONE, so a match proves that
    // GetDispInfo wrote the field.
    info.item.iImage = 12345;
    pList->GetDispInfo(&info);
    // Compared through the item and not through sz, because a display handler may point pszText at
    // its own text instead of filling the buffer.
    EXPECT_STREQ(info.item.pszText, c.name);
    EXPECT_EQ(info.item.iImage, c.image);
    // The other columns have no image.
    info.item.iSubItem = 0;
    info.item.iImage = 12345;
    pList->GetDispInfo(&info);
    EXPECT_EQ(info.item.iImage, I_IMAGENONE);
  }
}

TEST_F(NetworkPageTest, ConversationsFromAnotherThreadAreCounted) {
  CProcessInfo* pKnown = AddProcess(77, L"mailer.exe", 1);
  ASSERT_NE(MakePage(), nullptr);
  ASSERT_NE(List()->GetCookie(), 0u);
  // The engine fires on the thread that feeds it.
  std::thread feeder([] {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IQznEngineFeed* pFeed = Engine::Get().pFeed;
    pFeed->AddConversation(0, Address(10, 0, 0, 1), 1, Address(10, 0, 0, 2), 2, Bstr(L"TCP"));
    pFeed->AddConversation(77, Address(10, 0, 0, 1), 1, Address(10, 0, 0, 2), 2, Bstr(L"TCP"));
    pFeed->AddConversation(77, Address(10, 0, 0, 1), 1, Address(10, 0, 0, 2), 2, Bstr(L"TCP"));
    pFeed->AddConversation(5555, Address(10, 0, 0, 1), 1, Address(10, 0, 0, 2), 2, Bstr(L"TCP"));
    ::CoUninitialize();
  });
  // This thread handles no messages while it waits. Counting must therefore be finished inside the
  // engine's call, and a SendMessage to a window of this thread would never return.
  feeder.join();
  // All four count for the document, whatever their PID: 0, 77, 77 and 5555. Only the two with PID
  // 77 count for the known process.
  EXPECT_EQ(m_pDoc->m_nNetworkConversationCount, 4);
  EXPECT_EQ(pKnown->GetTotalEventCount(), 2u);
  // A conversation raises a process's total but belongs to none of the operations, so the counts
  // per operation stay at zero.
  for (UINT op = 0; op < kOperationCount; ++op) EXPECT_EQ(pKnown->GetOperationCount(op), 0u);
  std::vector<CProcessInfo*> top = m_pDoc->GetTopProcesses();
  // The raised total alone must be enough to bring the process among the top ones.
  EXPECT_NE(std::find(top.begin(), top.end(), pKnown), top.end());

  // A dispatch object that is not a conversation is counted for the document only.
  CDispatchSink* pStranger = CDispatchSink::Create(IID_IDispatch, {});
  // The test keeps its own reference until the thread has been joined, so the object outlives the
  // call on the other thread.
  std::thread other([this, pStranger] { List()->OnNewConversation(pStranger); });
  other.join();
  pStranger->Release();
  List()->OnNewConversation(nullptr);
  // The four from before, one for the unknown object and one for the null pointer.
  EXPECT_EQ(m_pDoc->m_nNetworkConversationCount, 6);
  EXPECT_EQ(pKnown->GetTotalEventCount(), 2u);

  // Gone with the page: later conversations reach nobody.
  m_pPage->DestroyWindow();
  // TearDown reads m_hWnd through this pointer, so it must not outlive the destroyed page.
  m_pPage = nullptr;
  PumpMessages();
  Engine::Get().pFeed->AddConversation(77, Address(10, 0, 0, 1), 1, Address(10, 0, 0, 2), 2, Bstr(L"TCP"));
  EXPECT_EQ(m_pDoc->m_nNetworkConversationCount, 6);
}

TEST_F(NetworkPageTest, BrowserOpensOnlyWebAddressesOfTheFirstSelectedRow) {
  // The upper-case HTTPS entry checks that the scheme is matched without regard to case. The
  // others are a file address, a share, a bare program name, a script and an empty text, none of
  // which may reach the shell.
  struct Case { LPCSTR url; bool opened; };
  const Case kCases[] = {
      {"http://127.0.0.1:8080/a", true},
      {"HTTPS://x/", true},
      {"file:///C:/windows/notepad.exe", false},
      {"\\\\host\\share\\x.exe", false},
      {"notepad.exe", false},
      {"javascript:x", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    // Widens byte by byte, which is right only while the addresses in the table are plain ASCII.
    std::wstring url(c.url, c.url + strlen(c.url));
    Engine::Get().pFeed->AddHttpRequest(1, Bstr(L"h"), Bstr(url), Bstr(L"text/html"));
  }
  ASSERT_NE(MakePage(), nullptr);
  CNetworkActivityView* pList = List();
  int nHttp = FindTask(L"HTTP Request");
  ASSERT_GE(nHttp, 0);
  Click(1, nHttp);
  CMFCListCtrlEx& list = pList->GetListCtrl();
  // One row for each case, in the order they were fed, so the case index below serves as the row
  // index.
  ASSERT_EQ(list.GetItemCount(), static_cast<int>(std::size(kCases)));

  std::vector<std::wstring> requests;
  AfxSetShellRequestHook([&](LPCWSTR verb, LPCWSTR file, LPCWSTR) {
    // Null arguments become empty text, since a std::wstring must not be built from a null
    // pointer.
    requests.push_back(std::wstring(verb ? verb : L"") + L" " + (file ? file : L""));
    return TRUE;
  });
  // Enable is overridden to record the answer, as there is no menu item or button behind this
  // command. DoUpdate with FALSE does not disable by itself when no handler exists, so enabled
  // changes only if the list's own handler answers.
  struct Probe : CCmdUI {
    BOOL enabled = FALSE;
    void Enable(BOOL bOn) override { enabled = bOn; }
  } probe;
  probe.m_nID = ID_BROWSER;
  // Rows and no selection: enabled, and nothing happens.
  probe.DoUpdate(pList, FALSE);
  EXPECT_TRUE(probe.enabled);
  pList->SendMessage(WM_COMMAND, ID_BROWSER);
  EXPECT_TRUE(requests.empty());

  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(testing::Message() << "url " << kCases[i].url);
    requests.clear();
    // Index -1 addresses all items, which clears the selection of the previous case.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    list.SetItemState(static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
    pList->SendMessage(WM_COMMAND, ID_BROWSER);
    if (kCases[i].opened) {
      std::string url = kCases[i].url;
      ASSERT_EQ(requests.size(), 1u);
      // The address must arrive unchanged, including the upper-case scheme.
      EXPECT_EQ(requests[0], L"open " + std::wstring(url.begin(), url.end()));
    } else {
      EXPECT_TRUE(requests.empty());
    }
  }
  // Three rows selected: the first of them counts.
  requests.clear();
  list.SetItemState(-1, 0, LVIS_SELECTED);
  // Row 0 is selected last on purpose: the first row in list order counts, not the first one
  // selected. Going by the order of selection would pick row 4, notepad.exe, and open nothing.
  for (int nRow : {4, 1, 0}) list.SetItemState(nRow, LVIS_SELECTED, LVIS_SELECTED);
  pList->SendMessage(WM_COMMAND, ID_BROWSER);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], L"open http://127.0.0.1:8080/a");

  // An empty list disables the command.
  Engine::Get().pGraph->ClearData();
  // The list keeps its old row count until it reads the engine again. The probe still holds TRUE
  // from before, so the handler has to call Enable(FALSE) for the check to pass.
  Refresh();
  probe.DoUpdate(pList, FALSE);
  EXPECT_FALSE(probe.enabled);
}

TEST_F(NetworkPageTest, BrowserUsesOnlyTheFirstOpenableFieldEvenWhenEmpty) {
  // An application-layer log of our own with two openable fields.
  IQznLogObject* pLog = nullptr;
  // Type 2 is also the type of the HTTP log, so this one counts as application layer.
  ASSERT_HRESULT_SUCCEEDED(Engine::Get().pLogs->CreateLogObject(Bstr(L"Two links"), 65536, 2, 1, 256, &pLog));
  pLog->put_FieldsCount(2);
  // Both fields get the same settings, so only their order and their content can decide which one
  // the command uses.
  pLog->SetField(0, Bstr(L"first"), Bstr(L"First"), 8, 100, 3, 0, 0x10);
  pLog->SetField(1, Bstr(L"second"), Bstr(L"Second"), 8, 100, 3, 0, 0x10);
  // Two texts: an empty one, then the address.
  const char kRecord[] = {4, 0, 5, 0, 0, 'h', 't', 't', 'p', ':', '/', '/', 's', '/', 0};
  ASSERT_HRESULT_SUCCEEDED(pLog->AppendLog(reinterpret_cast<const BYTE*>(kRecord), sizeof(kRecord)));
  long nId = 0;
  pLog->get_ID(&nId);
  ASSERT_NE(MakePage(), nullptr);
  CNetworkActivityView* pList = List();
  pList->OnNetworkTypeClicked(static_cast<DWORD_PTR>(nId));
  ASSERT_EQ(pList->GetListCtrl().GetItemCount(), 1);
  // The second field does hold a web address. That no request follows therefore comes from the
  // empty first field, and the command must not fall through to the next one.
  EXPECT_EQ(pList->GetCellText(0, 2), L"http://s/");
  std::vector<std::wstring> requests;
  AfxSetShellRequestHook([&](LPCWSTR, LPCWSTR file, LPCWSTR) {
    requests.push_back(file ? file : L"");
    return TRUE;
  });
  pList->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  pList->SendMessage(WM_COMMAND, ID_BROWSER);
  EXPECT_TRUE(requests.empty());
  // Moves the list back to conversations before the test gives up its reference to the log.
  pList->OnNetworkTypeClicked(334);
  pLog->Release();
}

TEST_F(NetworkPageTest, FlatSplitterLaysOutThinBarsInASunkenBorder) {
  ASSERT_NE(MakePage(700, 400), nullptr);
  CFlatSplitterWnd& splitter = m_pPage->GetSplitter();
  EXPECT_EQ(splitter.GetSplitterGap(), 5);
  EXPECT_EQ(splitter.GetBorderWidth(), 1);
  int cxCur = 0, cxMin = 0;
  splitter.GetColumnInfo(0, cxCur, cxMin);
  // The first column is 200 wide and may not shrink below 50; the expected rectangles below build
  // on this width.
  EXPECT_EQ(cxCur, 200);
  EXPECT_EQ(cxMin, 50);
  struct Case { CWnd* pane; CRect expected; };
  // Worked out from a 700 by 400 page: border 1, bar from 1 to 201, gap of 5 to 206, list to 699,
  // one short of the right edge for the border. Both run from 1 to 399 in height for the same
  // reason.
  const Case kCases[] = {{&m_pPage->GetTypeBar(), CRect(1, 1, 201, 399)}, {List(), CRect(206, 1, 699, 399)}};
  for (const Case& c : kCases) {
    CRect rc;
    c.pane->GetWindowRect(&rc);
    splitter.ScreenToClient(&rc);
    EXPECT_EQ(rc, c.expected);
  }
  // The page as it shows on the screen (the splitter paints only in WM_PAINT).
  m_pPage->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages();
  CWindowShot page(m_pPage->m_hWnd);
  page.SavePng(NETWORK_SHOT_DIR, L"network_page");
  HDC hdc = ::GetDC(splitter.m_hWnd);
  // Asked from the system instead of written as fixed values, so the check holds under any colour
  // scheme.
  const COLORREF kShadow = ::GetSysColor(COLOR_BTNSHADOW), kLight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Pixel { int x; int y; COLORREF colour; };
  // Sunken means shadow along the top and left and highlight along the right and bottom. With a
  // client area of 700 by 400 the last pixel is 699, 399, and that corner belongs to the
  // highlight.
  const Pixel kPixels[] = {{0, 0, kShadow}, {0, 200, kShadow}, {350, 0, kShadow},
                           {699, 200, kLight}, {350, 399, kLight}, {699, 399, kLight}};
  for (const Pixel& p : kPixels) {
    SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
    EXPECT_EQ(::GetPixel(hdc, p.x, p.y), p.colour);
  }
  ::ReleaseDC(splitter.m_hWnd, hdc);
}

}  // namespace
