// Program-wide services of the application classes: OLE for the interface thread, numbers in
// the workspace profile, the tooltip manager behind ribbon and toolbar tips, files dropped on a
// frame, the bold active tab, kept context menus and popup menus.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <thread>
#include <vector>

#include "appfw.h"
#include "message_pump.h"
#include "resource.h"
#include "window_shot.h"

namespace {

// An extended application object for the length of a test, with its own profile key; the
// program's own object is current again afterwards.
class ScopedApp {
 public:
  // The current application and its name are saved in the initializer list, before the new object
  // is constructed and can take their place.
  ScopedApp() : m_previous(AfxGetModuleState()->m_pCurrentWinApp), m_name(AfxGetModuleState()->m_lpszCurrentAppName) {
    m_app = new CWinAppEx;
    // The registry key comes first, then the deletion of whatever an interrupted earlier run left
    // below it, so each test begins with an empty profile.
    m_app->SetRegistryKey(L"Tarvik Tests");
    ::SHDeleteKeyW(HKEY_CURRENT_USER, Key().c_str());
  }
  // The order matters: the main window goes while its application still exists, the pumped
  // messages let its destruction finish, and the profile key is deleted before the object because
  // Key() reads the name from it. Last, the saved application becomes current again.
  ~ScopedApp() {
    // Tests without a main window leave the pointer null, and a window already destroyed has a
    // null handle; both skip this step.
    if (m_app->m_pMainWnd && m_app->m_pMainWnd->m_hWnd) m_app->m_pMainWnd->DestroyWindow();
    PumpMessages(5);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, Key().c_str());
    delete m_app;
    AfxGetModuleState()->m_pCurrentWinApp = m_previous;
    AfxGetModuleState()->m_lpszCurrentAppName = m_name;
  }
  CWinAppEx* operator->() const { return m_app; }
  std::wstring Key() const { return std::wstring(L"Software\\Tarvik Tests\\") + m_app->m_pszProfileName; }

 private:
  CWinApp* m_previous;
  LPCWSTR m_name;
  CWinAppEx* m_app;
};

// Runs fn on a thread of its own (OLE state belongs to a thread) and waits for it.
template <typename Fn>
void OnOwnThread(Fn fn) {
  // The join keeps the caller's locals alive for as long as fn runs, so a lambda may capture them
  // by reference and its results can be read right afterwards.
  std::thread t(fn);
  t.join();
}

}  // namespace

TEST(ProgramServices, OleInitOnceAndTermEndsWhatItBegan) {
  struct Case {
    const char* before;
    DWORD coinit;  // 0: nothing before AfxOleInit
    BOOL expected;
  };
  const Case kCases[] = {
      {"fresh thread", 0, TRUE},
      {"apartment thread", COINIT_APARTMENTTHREADED, TRUE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    // -1 is neither TRUE nor FALSE, so a result that was never written can't pass for either.
    BOOL result = -1, again = -1;
    HRESULT afterTerm = E_FAIL;
    OnOwnThread([&] {
      if (c.coinit) ::CoInitializeEx(nullptr, c.coinit);
      result = AfxOleInit();
      again = AfxOleInit();  // a second call changes nothing
      AfxOleTerm(FALSE);
      // After AfxOleTerm the thread may choose any model again, unless it had one before.
      afterTerm = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      // Each successful initialization needs one matching uninitialize. On the thread that began
      // as an apartment the multithreaded request fails, since the first model is still in force,
      // and a failed call must not be balanced; the line below then releases the thread's own
      // initialization.
      if (SUCCEEDED(afterTerm)) ::CoUninitialize();
      if (c.coinit) ::CoUninitialize();
    });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(again, c.expected);
    // S_OK means COM was not initialized on the thread any more; S_FALSE would show that an
    // initialization was left over. The apartment thread still holds its own, so this check does
    // not apply to it.
    if (!c.coinit) {
      EXPECT_EQ(afterTerm, S_OK) << "AfxOleTerm ended what AfxOleInit began";
    }
  }
}

TEST(ProgramServices, NumbersLiveInTheWorkspaceSection) {
  ScopedApp app;
  EXPECT_EQ(app->GetInt(L"ApplicationLook", 219), 219) << "nothing stored: the default";
  EXPECT_TRUE(app->WriteInt(L"ApplicationLook", 212));
  EXPECT_EQ(app->GetInt(L"ApplicationLook", 219), 212);
  DWORD value = 0, size = sizeof value;
  // Read past the application object, so the test fixes where the number is stored and not merely
  // that WriteInt and GetInt agree with each other.
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, (app.Key() + L"\\Workspace").c_str(), L"ApplicationLook", RRF_RT_REG_DWORD,
                           nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 212u);
  EXPECT_EQ(app->GetProfileInt(L"Workspace", L"ApplicationLook", 0), 212u);
}

// ---- tooltips ----

namespace {
struct TipSearch {
  HWND owner;
  std::vector<HWND> tips;
};
BOOL CALLBACK CollectTip(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TipSearch*>(lp);
  WCHAR cls[64] = {};
  ::GetClassNameW(h, cls, 64);
  // Window class names ignore case, hence the comparison. The owner test leaves out tooltips that
  // belong to other windows of the thread.
  if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && ::GetWindow(h, GW_OWNER) == s->owner) s->tips.push_back(h);
  return TRUE;
}
// The tooltip windows of this thread that the window owns.
std::vector<HWND> TipsOf(HWND hOwner) {
  TipSearch search = {hOwner, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectTip, reinterpret_cast<LPARAM>(&search));
  return search.tips;
}
}  // namespace

TEST(ProgramServices, TooltipManagerSetsTheWidthOfRibbonAndToolbarTips) {
  struct Case {
    const char* setting;
    bool manager;
    UINT types;
    int ribbonWidth;
    int toolbarWidth;
  };
  // 300 is the ribbon's own width and stays wherever the manager's settings don't cover ribbons,
  // as in the last case. -1 is the tooltip control's answer when no maximum width was set.
  const Case kCases[] = {
      {"no manager", false, 0, 300, -1},
      {"all kinds", true, AFX_TOOLTIP_TYPE_ALL, 200, 200},
      {"toolbars only", true, AFX_TOOLTIP_TYPE_TOOLBAR, 300, 200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setting);
    ScopedApp app;
    // The parameters are set before the bars are created, because their tips are checked straight
    // after creation.
    if (c.manager) {
      app->InitTooltipManager();
      ASSERT_NE(app->GetTooltipManager(), nullptr);
      CMFCToolTipInfo params;
      params.m_bVislManagerTheme = TRUE;
      params.m_nMaxDescrWidth = 200;
      app->GetTooltipManager()->SetTooltipParams(c.types, RUNTIME_CLASS(CMFCToolTipCtrl), &params);
    }
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CRect(10, 10, 610, 410), nullptr, 0));
    CMFCRibbonBar ribbon;
    ASSERT_TRUE(ribbon.Create(&host));
    // A popup's owner is the top-level window above the parent it was given.
    std::vector<HWND> tips = TipsOf(host.m_hWnd);
    // Searched before the toolbar exists, so the single tip found can only be the ribbon's.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(::SendMessageW(tips[0], TTM_GETMAXTIPWIDTH, 0, 0), c.ribbonWidth);

    CMFCToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&host, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS));
    // The toolbar names its own tip, so no search by owner is needed to tell it from the ribbon's.
    HWND hBarTip = reinterpret_cast<HWND>(bar.SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(hBarTip, nullptr);
    EXPECT_EQ(::SendMessageW(hBarTip, TTM_GETMAXTIPWIDTH, 0, 0), c.toolbarWidth);
    // The ribbon is destroyed while the host still lives. Windows destroys owned windows together
    // with their owner, so after host.DestroyWindow() the tip would be gone in any case and the
    // check would prove nothing.
    ribbon.DestroyWindow();
    EXPECT_FALSE(::IsWindow(tips[0])) << "the ribbon's tip goes with it";
    host.DestroyWindow();
  }
}

// ---- files dropped on the frame ----

namespace {
// Global because the framework creates the documents from their runtime class and the test has no
// object to ask. The test clears it before use.
std::vector<std::wstring> g_opened;

class CDropDoc : public CDocument {
  DECLARE_DYNCREATE(CDropDoc)
 public:
  // Records the path and reports success without touching the disk, so the dropped files need not
  // exist.
  BOOL OnOpenDocument(LPCWSTR lpszPathName) override {
    g_opened.push_back(lpszPathName);
    return TRUE;
  }
};
IMPLEMENT_DYNCREATE(CDropDoc, CDocument)

class CDropView : public CView {
  DECLARE_DYNCREATE(CDropView)
 public:
  // CView leaves OnDraw pure virtual; without this empty body the class could not be created
  // dynamically.
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CDropView, CView)

// What the shell hands a window for a drop of these files.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
  // Each path takes its length plus a null, and one more null ends the list. For the two paths of
  // the test, 21 and 48 characters long, that is 1 + 22 + 49 = 72 characters.
  size_t chars = 1;
  for (const std::wstring& f : files) chars += f.size() + 1;
  // GHND zeroes the block, and that supplies the final empty string which ends the list; the copy
  // loop does not write it.
  HGLOBAL h = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(h));
  // An offset from the start of the block, not a pointer: the names begin right behind the header.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& f : files) {
    wcscpy(p, f.c_str());
    p += f.size() + 1;
  }
  ::GlobalUnlock(h);
  // An HDROP is the memory handle itself. It goes to the window that gets WM_DROPFILES, whose
  // handler is the one to release it, so the test does not free it.
  return static_cast<HDROP>(h);
}
}  // namespace

TEST(ProgramServices, FilesDroppedOnTheFrameOpenThroughTheApplication) {
  ScopedApp app;
  g_opened.clear();
  auto* pTemplate = new CSingleDocTemplate(IDR_GALLERY, RUNTIME_CLASS(CDropDoc), RUNTIME_CLASS(CFrameWnd),
                                           RUNTIME_CLASS(CDropView));
  app->AddDocTemplate(pTemplate);
  // Set before the first document is opened, since that is when the frame is created and shown;
  // the test then puts no window on the screen.
  app->m_nCmdShow = SW_HIDE;
  // A null path makes a new, empty document with its frame and does not pass through
  // OnOpenDocument, so g_opened still holds nothing before the drop.
  ASSERT_NE(pTemplate->OpenDocumentFile(nullptr), nullptr);
  auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, app->m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  pFrame->DragAcceptFiles();

  const std::vector<std::wstring> files = {L"C:\\projects\\first.vzt", L"C:\\projects\\a much longer folder name\\second.vzt"};
  // Sent, not posted: all files have been opened by the time the call returns.
  pFrame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)));
  EXPECT_EQ(g_opened, files) << "each file in the order dropped";
  ASSERT_NE(pFrame->GetActiveDocument(), nullptr);
  // A single-document template reuses its one document, so after two files it carries the path of
  // the last.
  EXPECT_EQ(pFrame->GetActiveDocument()->GetPathName(), CString(files.back().c_str()));
}

// ---- the bold active tab ----

namespace {
// Pixels of the label colour inside the tab's rectangle.
int InkIn(const CWindowShot& shot, const CRect& r, COLORREF ink) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF p = shot.Pixel(x, y);
      int d = std::abs(GetRValue(p) - GetRValue(ink)) + std::abs(GetGValue(p) - GetGValue(ink)) +
              std::abs(GetBValue(p) - GetBValue(ink));
      // The three channel differences are added up, so blended edge pixels near the ink count as
      // well. Against black ink a pixel of (39, 39, 39) gives 117 and counts, while (40, 40, 40)
      // gives 120 and does not.
      if (d < 120) ++n;
    }
  return n;
}
}  // namespace

TEST(ProgramServices, ActiveTabLabelIsDrawnBoldInEveryLook) {
  struct Case {
    const char* look;
    CRuntimeClass* manager;
  };
  const Case kCases[] = {
      {"system", RUNTIME_CLASS(CMFCVisualManagerWindows)},
      {"Office 2007", RUNTIME_CLASS(CMFCVisualManagerOffice2007)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.look);
    // Chosen before the tab control is created, so the control is built and drawn in this look
    // from the start.
    CMFCVisualManager::SetDefaultManager(c.manager);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_CLIPCHILDREN, CRect(0, 0, 400, 200),
                              nullptr, 0));
    CMFCTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(CMFCTabCtrl::STYLE_3D, CRect(0, 0, 400, 200), &host, 1, CMFCTabCtrl::LOCATION_TOP));
    tabs.SetFont(&GetGlobalData()->fontRegular);
    CWnd pages[2];
    for (CWnd& page : pages)
      ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, CRect(0, 0, 10, 10), &host, 0));
    tabs.AddTab(&pages[0], L"Dashboard");
    tabs.AddTab(&pages[1], L"Dashboard");  // the same label, so the two tabs compare
    tabs.SetActiveTab(0);
    EXPECT_FALSE(tabs.IsActiveTabBoldFont());
    tabs.SetActiveTabBoldFont(TRUE);
    EXPECT_TRUE(tabs.IsActiveTabBoldFont());
    CRect active, other;
    // The rectangles and the shot are taken after the bold font is set, because a wider label may
    // move the tabs.
    ASSERT_TRUE(tabs.GetItemRect(0, active));
    ASSERT_TRUE(tabs.GetItemRect(1, other));
    CWindowShot shot(tabs.m_hWnd);
    COLORREF ink = CMFCVisualManager::GetInstance()->GetColors().clrTabText;
    int bold = InkIn(shot, active, ink), plain = InkIn(shot, other, ink);
    // Without any plain ink the comparison below would mean little: the ink colour or the
    // rectangle would be wrong, not the weight.
    EXPECT_GT(plain, 0);
    // Bold must exceed plain by more than a fifth: with 100 plain pixels, 120 still fails and 121
    // passes.
    EXPECT_GT(bold, plain * 6 / 5) << "the active label carries clearly more ink: " << bold << " against " << plain;
    host.DestroyWindow();
  }
  CMFCVisualManager::SetDefaultManager(nullptr);
}

// ---- context menus ----

namespace {
// Collects the commands in order of arrival, each prefixed with the receiving window's name, so a
// test sees both who got a command and how often.
std::vector<std::string> g_menuCalls;

// Stands for a view: handles a command of the menu and disables another.
class CMenuOwner : public CWnd {
 public:
  explicit CMenuOwner(const char* name) : m_name(name) {}
  void OnViewFirst() { g_menuCalls.push_back(m_name + ":command"); }
  // The grayed state appears in the menu only if the update handlers were routed to this window
  // before the popup was shown.
  void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
  std::string m_name;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuOwner, CWnd)
  ON_COMMAND(ID_CMD_VIEW_FIRST, &CMenuOwner::OnViewFirst)
  ON_UPDATE_COMMAND_UI(ID_CMD_DISABLED, &CMenuOwner::OnUpdateDisabled)
END_MESSAGE_MAP()

// The popup seam for the length of a test: records each menu as it would show, chooses nCmd.
struct SeenItem {
  UINT id;
  std::wstring text;
  bool enabled;
};
class ScopedPopupAnswer {
 public:
  explicit ScopedPopupAnswer(UINT nCmd) {
    // The hook keeps a pointer to this object, so the object must stay in place while menus may
    // open; the destructor takes the hook out again.
    AfxSetPopupMenuHook([this, nCmd](HMENU hPopup, HWND) {
      std::vector<SeenItem> items;
      for (int i = 0; i < ::GetMenuItemCount(hPopup); ++i) {
        WCHAR text[128] = {};
        ::GetMenuStringW(hPopup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        UINT state = ::GetMenuState(hPopup, static_cast<UINT>(i), MF_BYPOSITION);
        items.push_back({::GetMenuItemID(hPopup, i), text, !(state & (MF_GRAYED | MF_DISABLED))});
      }
      // Stored once per popup, so the index into shown is the number of the showing, counted from
      // 0.
      shown.push_back(items);
      return nCmd;
    });
  }
  ~ScopedPopupAnswer() { AfxSetPopupMenuHook(nullptr); }
  // A showing that did not happen throws through at(), while an id missing from the menu gives
  // null; callers check for null before reading the item.
  const SeenItem* Item(size_t show, UINT id) const {
    for (const SeenItem& item : shown.at(show))
      if (item.id == id) return &item;
    return nullptr;
  }
  std::vector<std::vector<SeenItem>> shown;
};

bool CreateOwner(CWnd& wnd, const wchar_t* title) {
  return wnd.CreateEx(0, AfxRegisterWndClass(0), title, WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0) != FALSE;
}
}  // namespace

TEST(ProgramServices, RegisteredContextMenuIsKeptSoItsChangesShowEveryTime) {
  ScopedApp app;
  app->InitContextMenuManager();
  CContextMenuManager* pMenus = app->GetContextMenuManager();
  ASSERT_NE(pMenus, nullptr);
  EXPECT_FALSE(pMenus->AddMenu(L"Missing", 4321)) << "no such menu resource";
  EXPECT_EQ(pMenus->GetMenuById(4321), nullptr);
  ASSERT_TRUE(pMenus->AddMenu(L"Gallery", IDR_GALLERY));
  HMENU hKept = pMenus->GetMenuById(IDR_GALLERY);
  ASSERT_NE(hKept, nullptr);
  UINT id = 0;
  EXPECT_EQ(pMenus->GetMenuByName(L"Gallery", &id), hKept) << "one copy, whichever way it is asked for";
  EXPECT_EQ(id, static_cast<UINT>(IDR_GALLERY));
  ::ModifyMenuW(::GetSubMenu(hKept, 0), ID_CMD_VIEW_FIRST, MF_BYCOMMAND | MF_STRING, ID_CMD_VIEW_FIRST, L"Renamed");

  CMenuOwner owner("owner");
  ASSERT_TRUE(CreateOwner(owner, L"owner"));
  g_menuCalls.clear();
  ScopedPopupAnswer answer(ID_CMD_VIEW_FIRST);
  // The second round is the point of the test: a menu loaded afresh from the resource would have
  // lost the text "Renamed", and one destroyed after its first use could not be shown again.
  for (int show = 0; show < 2; ++show) {
    SCOPED_TRACE(show);
    EXPECT_EQ(pMenus->ShowPopupMenu(IDR_GALLERY, 10, 10, &owner, TRUE), static_cast<UINT>(ID_CMD_VIEW_FIRST));
    ASSERT_EQ(answer.shown.size(), static_cast<size_t>(show + 1));
    ASSERT_NE(answer.Item(show, ID_CMD_VIEW_FIRST), nullptr);
    EXPECT_EQ(answer.Item(show, ID_CMD_VIEW_FIRST)->text, L"Renamed");
    ASSERT_NE(answer.Item(show, ID_CMD_DISABLED), nullptr);
    EXPECT_FALSE(answer.Item(show, ID_CMD_DISABLED)->enabled) << "the owner's update handler ran first";
  }
  // The chosen command reached the owner once per showing, besides being returned by
  // ShowPopupMenu.
  EXPECT_EQ(g_menuCalls, (std::vector<std::string>{"owner:command", "owner:command"}));
  EXPECT_TRUE(::IsMenu(hKept)) << "showing does not use up the kept menu";
  owner.DestroyWindow();
}

TEST(ProgramServices, PopupMenuSendsItsCommandToTheOwnerOrTheMainWindow) {
  struct Case {
    BOOL bOwnMessage;
    std::vector<std::string> calls;
  };
  // The flag decides who receives the command, the parent given to Create or the application's
  // main window. The disabled item must show in both cases.
  const Case kCases[] = {
      {TRUE, {"parent:command"}},
      {FALSE, {"main:command"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bOwnMessage);
    ScopedApp app;
    CMenuOwner parent("parent");
    auto* pMain = new CMenuOwner("main");
    ASSERT_TRUE(CreateOwner(parent, L"parent"));
    ASSERT_TRUE(CreateOwner(*pMain, L"main"));
    app->m_pMainWnd = pMain;
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_GALLERY));
    g_menuCalls.clear();
    ScopedPopupAnswer answer(ID_CMD_VIEW_FIRST);
    auto* pPopup = new CMFCPopupMenu;
    // The hook answers while Create runs, so the menu has been shown and its command delivered
    // when the call returns, and the checks need no message pump.
    EXPECT_TRUE(pPopup->Create(&parent, 20, 20, menu.GetSubMenu(0)->GetSafeHmenu(), FALSE, c.bOwnMessage));
    ASSERT_EQ(answer.shown.size(), 1u);
    ASSERT_NE(answer.Item(0, ID_CMD_DISABLED), nullptr);
    EXPECT_FALSE(answer.Item(0, ID_CMD_DISABLED)->enabled) << "the update handlers ran first";
    EXPECT_EQ(g_menuCalls, c.calls);
    EXPECT_TRUE(::IsMenu(menu.GetSafeHmenu())) << "the caller's menu stays the caller's";
    parent.DestroyWindow();
    pMain->DestroyWindow();
    // Cleared before the delete, because the destructor of ScopedApp looks at the main window
    // through this pointer when the loop body ends.
    app->m_pMainWnd = nullptr;
    delete pMain;
  }
}
