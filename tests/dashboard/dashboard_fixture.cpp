/*
 * Builds the surroundings that a dashboard view needs in a test: COM, an application object and a
 * top-level frame for the whole run, and for each test a host window, a hidden process tree, a
 * document and a statistics engine. A test calls UseGroups if it wants its own counters, then
 * MakeView, then StartCapture; after that it changes engine counters, document counts or processes
 * and calls Tick to make the view handle its timer message. Tasks, Icons, Cell and Values read
 * back what the view's panes, grids and graphs hold. Tasks, Icons, Cell and StartCapture use
 * m_pView without a check, so MakeView must have succeeded first.
 */
#include "dashboard_fixture.h"

#include <commctrl.h>

#include "engine_feed.h"
#include "message_pump.h"

namespace {

// COM and the application object, once for the whole run, under one shared top-level frame (the
// X11 driver waits for a window manager when a top-level window goes away, so it stays).
class DashboardEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Registers the tree-view window class, without which creating the tree in
    // DashboardTest::SetUp would fail.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    m_app = new CWinAppEx;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"DashboardTestFrame";
    ::RegisterClassW(&wc);
    // Slightly larger than the 1285 x 995 host that each test places inside it.
    s_hFrame = ::CreateWindowExW(0, wc.lpszClassName, L"Dashboard", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, 0,
                                 1290, 1000, nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(s_hFrame, SW_SHOW);
    m_frame.Attach(s_hFrame);
    m_app->m_pMainWnd = &m_frame;
    GetGlobalData()->UpdateFonts();
  }
  void TearDown() override {
    m_app->m_pMainWnd = nullptr;
    // Only separates the wrapper from the handle; the window itself lives on.
    m_frame.Detach();
  }
  // Static so that DashboardTest::SetUp can reach it without the environment object. It is null
  // until the environment's SetUp has run.
  static HWND s_hFrame;

 private:
  CWinAppEx* m_app = nullptr;
  CWnd m_frame;
};
HWND DashboardEnvironment::s_hFrame = nullptr;

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DashboardEnvironment);

}  // namespace

// The order of the children matters, because SetCounter addresses them by position: in
// tarvik.file, index 4 is tarvik.file.read.
std::vector<StatGroup> ModuleStatGroups() {
  return {
      {L"tarvik.file",
       {L"tarvik.file.created", L"tarvik.file.opened", L"tarvik.file.foldercreated", L"tarvik.file.folderopened",
        L"tarvik.file.read", L"tarvik.file.written", L"tarvik.file.closed", L"tarvik.file.deleted",
        L"tarvik.file.folderdeleted", L"tarvik.file.renamed", L"tarvik.file.folderrenamed", L"tarvik.file.queried"}},
      {L"tarvik.process",
       {L"tarvik.process.processcreated", L"tarvik.process.processexit", L"tarvik.process.threadcreated",
        L"tarvik.process.threadexit", L"tarvik.process.loadimage"}},
      {L"tarvik.registry",
       {L"tarvik.registry.keycreated", L"tarvik.registry.keyopened", L"tarvik.registry.keydeleted",
        L"tarvik.registry.keyvaldeleted", L"tarvik.registry.keyvalsetted", L"tarvik.registry.keysenumerate",
        L"tarvik.registry.keysvalenumerate", L"tarvik.registry.keysqueried", L"tarvik.registry.keysvalqueried",
        L"tarvik.registry.keyhandleclosed"}},
  };
}

// Keeps what follows the last dot: "tarvik.file.read" gives "read". An id without a dot is its own
// caption.
std::wstring CaptionOf(const std::wstring& id) {
  size_t dot = id.rfind(L'.');
  return dot == std::wstring::npos ? id : id.substr(dot + 1);
}

// ---- engine ----

CStatEngine::~CStatEngine() {
  // Releases from the inside out: counters, their group, the statistics object, then the graph
  // manager. The null checks cover a Create that stopped early or was never called.
  for (Group& g : m_groups) {
    for (IQznStatCounter* c : g.children) c->Release();
    if (g.pGroup) g.pGroup->Release();
  }
  if (m_pStatObject) m_pStatObject->Release();
  if (m_pGraph) m_pGraph->Release();
}

bool CStatEngine::Create(const std::vector<StatGroup>& groups) {
  if (FAILED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                reinterpret_cast<void**>(&m_pGraph))))
    return false;
  m_pGraph->SetApplicationType(2);
  m_pGraph->Initialize();
  // FindModule is given the class id as text. In braces that takes 38 characters and a terminator,
  // so 40 is enough.
  wchar_t clsid[40] = {};
  ::StringFromGUID2(CLSID_QznStatObject, clsid, 40);
  IDispatch* pPart = nullptr;
  CComBSTR partId(clsid);
  if (FAILED(m_pGraph->FindModule(partId, &pPart)) || !pPart) return false;
  HRESULT hr = pPart->QueryInterface(IID_IQznStatObject, reinterpret_cast<void**>(&m_pStatObject));
  // Released before hr is looked at, so the reference is dropped whether or not the query
  // succeeded.
  pPart->Release();
  if (FAILED(hr)) return false;
  // Each module asks for the statistics by name, then registers its groups and their counters.
  for (const StatGroup& sg : groups) {
    IQznStatistics* pStatistics = nullptr;
    CComBSTR name(L"tarvik"), description(L"");
    if (FAILED(m_pStatObject->CreateStatistics(name, description, &pStatistics)) || !pStatistics) return false;
    Group g;
    g.id = sg.id;
    CComBSTR groupId(sg.id.c_str()), caption(L"");
    hr = pStatistics->RegisterStatCounterGroup(groupId, caption, 0, &g.pGroup);
    pStatistics->Release();
    if (FAILED(hr) || !g.pGroup) return false;
    g.pGroup->put_Data(0);
    for (const std::wstring& child : sg.children) {
      IQznStatCounter* pCounter = nullptr;
      CComBSTR childId(child.c_str()), childCaption(CaptionOf(child).c_str());
      if (FAILED(g.pGroup->CreateChildCounter(childId, childCaption, 0, &pCounter)) || !pCounter) return false;
      pCounter->put_Data(0);
      g.children.push_back(pCounter);
    }
    // The copy in m_groups takes over the references held by g; the destructor gives each of them
    // back once.
    m_groups.push_back(g);
  }
  return true;
}

// An unknown group or an index past its last child is ignored without any sign, so a misspelt id
// shows up only as a value that did not change.
void CStatEngine::SetCounter(const std::wstring& groupId, size_t nChild, LONGLONG nValue) {
  for (Group& g : m_groups) {
    if (g.id == groupId && nChild < g.children.size()) m_pStatObject->SetStatCounter(g.children[nChild], nValue, 0);
  }
}

// Makes the engine answer the named method with hr, through a feed interface asked of the graph
// manager. Without an engine, or if the interface isn't offered, nothing happens.
void CStatEngine::FailMethod(LPCWSTR lpszMethod, HRESULT hr) {
  IQznEngineFeed* pFeed = nullptr;
  if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&pFeed)))) {
    CComBSTR method(lpszMethod);
    pFeed->FailMethod(method, hr);
    pFeed->Release();
  }
}

void CStatEngine::ClearFailures() {
  IQznEngineFeed* pFeed = nullptr;
  if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&pFeed)))) {
    pFeed->ClearFailures();
    pFeed->Release();
  }
}

// ---- fixture ----

void DashboardTest::SetUp() {
  LPCWSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_WINDOW));
  ASSERT_TRUE(m_host.CreateEx(0, cls, L"Host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1285, 995,
                              DashboardEnvironment::s_hFrame, nullptr));
  // Has no WS_VISIBLE: it is there to hold the items that AddProcess inserts, not to be painted.
  m_hTree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | TVS_HASLINES | TVS_SHOWSELALWAYS, 0, 0, 200, 200,
                              m_host.GetSafeHwnd(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(m_hTree, nullptr);
  m_dashHost.m_hTree = m_hTree;
  m_pDoc = new CTarvikDoc;
  // An MFC document normally deletes itself when its last view goes. TearDown deletes this one, so
  // leaving the flag on would delete it twice.
  m_pDoc->m_bAutoDelete = FALSE;
}

void DashboardTest::TearDown() {
  // The view goes first, while the document and host it was created with still exist. IsWindow
  // covers tests that made no view or have already destroyed it.
  if (::IsWindow(m_hView)) ::DestroyWindow(m_hView);
  PumpMessages();
  delete m_pDoc;
  if (m_host.GetSafeHwnd()) m_host.DestroyWindow();
}

bool DashboardTest::UseGroups(const std::vector<StatGroup>& groups) {
  if (!m_engine.Create(groups)) return false;
  m_dashHost.m_pStatObject = m_engine.m_pStatObject;
  return true;
}

CDashboardView* DashboardTest::MakeView(int cx, int cy, LPCWSTR lpszSystemKey, bool bDocument) {
  // Falls back to the module groups only if no engine exists yet, so a test with its own groups
  // must call UseGroups before this.
  if (!m_engine.m_pStatObject && !UseGroups(ModuleStatGroups())) return nullptr;
  auto* pView = new CDashboardView;
  pView->SetHost(&m_dashHost);
  if (lpszSystemKey) pView->SetSystemKeyPath(lpszSystemKey);
  CCreateContext context;
  context.m_pCurrentDoc = bDocument ? m_pDoc : nullptr;
  if (!pView->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &m_host, AFX_IDW_PANE_FIRST, &context))
    return nullptr;
  m_pView = pView;
  m_hView = pView->m_hWnd;
  // Normally an MFC frame sends this after creating its views; no frame does so here, so it is
  // sent by hand.
  pView->SendMessage(WM_INITIALUPDATE);
  pView->SetActive(TRUE);
  return pView;
}

void DashboardTest::StartCapture() {
  m_pDoc->NotifyViews(kDocMessageCaptureStarted);
  // Stops the real timer, so that the view advances only through Tick and results don't depend on
  // how long a test takes.
  if (m_pView->m_nTimerId) ::KillTimer(m_hView, m_pView->m_nTimerId);
}

void DashboardTest::Tick(int nTimes) {
  // SendMessageW returns only after the view has handled the message, so a test can check results
  // straight after Tick.
  for (int i = 0; i < nTimes; ++i) ::SendMessageW(m_hView, WM_TIMER, 1, 0);
}

void DashboardTest::SetDocCounters(LONG nProcess, LONG nRegistry, LONG nFile, LONG nNetwork) {
  m_pDoc->m_nProcessEventCount = nProcess;
  m_pDoc->m_nRegistryEventCount = nRegistry;
  m_pDoc->m_nFileEventCount = nFile;
  m_pDoc->m_nNetworkConversationCount = nNetwork;
}

CProcessInfo* DashboardTest::AddProcess(DWORD dwPid, LPCWSTR lpszName, LONG nEvents) {
  auto* p = new CProcessInfo(dwPid, m_pDoc);
  p->m_strImageName = lpszName;
  m_pDoc->AddRootProcess(p);
  TVINSERTSTRUCTW insert = {};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPWSTR>(lpszName);
  // The inserted item's handle comes back as the message result. It is stored before SetEvents, so
  // the process is complete when UpdateTopProcesses gets it.
  p->m_hTreeItem = reinterpret_cast<HTREEITEM>(
      ::SendMessageW(m_hTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  SetEvents(p, nEvents);
  return p;
}

void DashboardTest::SetEvents(CProcessInfo* pProcess, LONG nEvents) {
  // Set before the update, which would otherwise be handed a process with its old count.
  pProcess->m_nTotalEvents = nEvents;
  m_pDoc->UpdateTopProcesses(pProcess);
}

std::vector<std::wstring> DashboardTest::Tasks(int nGroup) {
  std::vector<std::wstring> texts;
  for (int t = 0; t < m_pView->m_wndTasksPane.GetTaskCount(nGroup); ++t)
    texts.push_back(m_pView->m_wndTasksPane.GetTaskName(nGroup, t).GetString());
  return texts;
}

std::vector<int> DashboardTest::Icons(int nGroup) {
  std::vector<int> icons;
  for (int t = 0; t < m_pView->m_wndTasksPane.GetTaskCount(nGroup); ++t)
    icons.push_back(m_pView->m_wndTasksPane.GetTaskIcon(nGroup, t));
  return icons;
}

std::wstring DashboardTest::Cell(int nGrid, unsigned nColumn, unsigned nRow) {
  // Grids count from 1, columns and rows from 0: Cell(1, 0, 0) is the first cell of m_wndGrid[0].
  // Only the column is range-checked here.
  const CGridGraph& grid = m_pView->m_wndGrid[nGrid - 1];
  if (nColumn >= grid.m_columns.size()) return L"<no column>";
  return grid.GetCellText(grid.m_columns[nColumn], nRow).GetString();
}

std::vector<int> DashboardTest::Values(CSegmentGraphObject* pGraph, size_t nSlot) {
  std::vector<int> values;
  for (CGraphSeries* pSeries : pGraph->m_series)
    values.push_back(nSlot < pSeries->values.size() ? pSeries->values[nSlot]->nValue : -1);
  return values;
}
