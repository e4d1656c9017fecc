/*
 * Builds the main window around the capture engine and turns the user's commands into calls on the
 * capture object. Creation first installs the hosts that pages and reports look up, prepares path
 * and privileges, creates the modules and hands their interfaces to the capture object, and then
 * makes the ribbon, status bar and panes. Destruction runs the other way: the capture is stopped
 * and the engine shut down before the base class goes on. Alongside this, a test mode asks
 * questions by text and gets its answers as lines in the test log.
 */
#include "main_frame.h"

#include <comdef.h>

#include <string>
#include <vector>

#include "activity_probe.h"
#include "capture_settings_sheet.h"
#include "com_error.h"
#include "download.h"
#include "feedback.h"
#include "frame_page_host.h"
#include "options_dlg.h"
#include "program_report_host.h"
#include "resource.h"
#include "site_address.h"
#include "tarvik_app.h"
#include "tarvik_doc.h"
#include "tarvik_view.h"
#include "testmode.h"

namespace {

constexpr LPCWSTR kApplicationLook = L"ApplicationLook";
// Used at the first start, when no look has been stored yet.
constexpr UINT kDefaultLook = ID_VIEW_APPLOOK_OFF_2007_BLUE;
// The frame is created with the maximised bit, which OnCreate takes off again. FWS_ADDTOTITLE lets
// the framework add the document's title to the caption.
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                              WS_MAXIMIZEBOX | WS_MAXIMIZE | FWS_ADDTOTITLE;

// Below this key in HKEY_LOCAL_MACHINE there is one subkey per module, named by its class id in
// braces. CreateModules reads the values Enable and Name from it.
constexpr WCHAR kOptionalModulesKey[] = L"Software\\Velkorin\\Kordo Extend Analysis Modules";
// Buffers are declared one character larger, for the terminating zero.
constexpr DWORD kMaxSubkeyChars = 256;
// The optional analysis modules the program knows; the third is also the engine's DNS analyser.
constexpr LPCWSTR kOptionalModules[] = {
    L"{539254CF-49ED-4382-8850-56114B681B35}",
    L"{5D68B075-364F-4ECA-9867-FAFD56CF7935}",
    L"{4FBC4583-3207-41A0-96ED-47822177FE49}",
    L"{03797D0F-0780-4952-A083-1030283D4B98}",
};

// Names are looked up one by one in EnableAllPrivileges, so an entry unknown to the running system
// costs nothing and the order has no meaning.
constexpr LPCWSTR kPrivileges[] = {
    L"SeCreateTokenPrivilege", L"SeAssignPrimaryTokenPrivilege", L"SeLockMemoryPrivilege",
    L"SeIncreaseQuotaPrivilege", L"SeUnsolicitedInputPrivilege", L"SeMachineAccountPrivilege",
    L"SeTcbPrivilege", L"SeSecurityPrivilege", L"SeTakeOwnershipPrivilege",
    L"SeLoadDriverPrivilege", L"SeSystemProfilePrivilege", L"SeSystemtimePrivilege",
    L"SeProfileSingleProcessPrivilege", L"SeIncreaseBasePriorityPrivilege", L"SeCreatePagefilePrivilege",
    L"SeCreatePermanentPrivilege", L"SeBackupPrivilege", L"SeRestorePrivilege",
    L"SeShutdownPrivilege", L"SeDebugPrivilege", L"SeAuditPrivilege",
    L"SeSystemEnvironmentPrivilege", L"SeChangeNotifyPrivilege", L"SeRemoteShutdownPrivilege",
    L"SeUndockPrivilege", L"SeSyncAgentPrivilege", L"SeEnableDelegationPrivilege",
    L"SeManageVolumePrivilege", L"SeImpersonatePrivilege", L"SeCreateGlobalPrivilege",
};

void HostingBox(LPCWSTR lpszText) { AfxMessageBox(lpszText, MB_OK | MB_ICONERROR); }

// A tested engine call that failed during hosting: which call, and what it returned.
void EngineCallBox(LPCWSTR lpszCall, HRESULT hr) {
  CString text;
  text.Format(L"Fail to start the network analysis engine! (%s, 0x%08X)", lpszCall, static_cast<unsigned>(hr));
  HostingBox(text);
}

// The text with braces has 38 characters, so it fits into 40 together with its zero.
CString GuidText(REFGUID guid) {
  WCHAR text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace

namespace {
// What a command's update handler makes of its mark, for the test mode's answer.
class CCommandMark : public CCmdUI {
 public:
  // Empty, like SetText, because there is no menu item or control behind this object that the base
  // class could change.
  void Enable(BOOL) override {}
  // The looks' update handler calls SetRadio, which arrives here as a check of 1 or 0.
  void SetCheck(int nCheck) override { m_nMark = nCheck; }
  void SetText(LPCWSTR) override {}
  int m_nMark = 0;
};
}  // namespace

// Gives null while there is no main window or when it is of another class, so callers have to test
// the result.
CMainFrame* GetMainFrame() { return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd()); }

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWndEx)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_COMMAND_RANGE(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_WINDOWS_7, &CMainFrame::OnApplicationLook)
  ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_WINDOWS_7, &CMainFrame::OnUpdateApplicationLook)
  ON_COMMAND(ID_TOOLS_OPTIONS, &CMainFrame::OnRibbonOptions)
  ON_COMMAND(ID_FILE_PRINT, &CMainFrame::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, &CMainFrame::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CMainFrame::OnFilePrintPreview)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CMainFrame::OnUpdateFilePrintPreview)
  ON_COMMAND(ID_SHOWPROCESSTREEWINDOW_BUTTON, &CMainFrame::OnShowProcessTreeWindow)
  ON_COMMAND(ID_SHOWEVENTPROPERTYWINDOW_BUTTON, &CMainFrame::OnShowEventPropertyWindow)
  ON_UPDATE_COMMAND_UI(ID_SHOWEVENTPROPERTYWINDOW_BUTTON, &CMainFrame::OnUpdateShowEventPropertyWindow)
  ON_REGISTERED_MESSAGE(AFX_WM_ON_PRESS_CLOSE_BUTTON, &CMainFrame::OnPressPaneCloseButton)
  ON_COMMAND(ID_TOOLS_PROJECT_OPTIONS, &CMainFrame::OnToolsProjectOptions)
  ON_COMMAND(ID_PRODUCT_FEEDBACK, &CMainFrame::OnProductFeedback)
  ON_COMMAND(ID_HOME_PAGE, &CMainFrame::OnHomePage)
  ON_COMMAND(ID_CONTEXT_HELP, &CMainFrame::OnContextHelp)
  ON_COMMAND(ID_START_CAPTUE_BUTTON, &CMainFrame::OnStartCapture)
  ON_UPDATE_COMMAND_UI(ID_START_CAPTUE_BUTTON, &CMainFrame::OnUpdateStartCapture)
  ON_COMMAND(ID_STOP_CAPTURE_BUTTON, &CMainFrame::OnStopCapture)
  ON_UPDATE_COMMAND_UI(ID_STOP_CAPTURE_BUTTON, &CMainFrame::OnUpdateStopCapture)
  ON_COMMAND(ID_CLEAR_DATA_BUTTON, &CMainFrame::OnClearData)
  ON_COMMAND(ID_FILTER_SETTINGS_BUTTON, &CMainFrame::OnFilterSettings)
  ON_COMMAND(ID_CREATE_REPORTS_BUTTON, &CMainFrame::OnCreateReport)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_capture(m_bCapturing, GetTarvikApp()->GetSettings()) {
  // Read in the constructor so that OnCreate finds the look to apply; OnApplicationLook writes it
  // back.
  GetTarvikApp()->m_nAppLook = GetTarvikApp()->GetInt(kApplicationLook, kDefaultLook);
}

// Both hosts were pointed at this frame in OnCreate. Clearing them here keeps later lookups from
// reaching a destroyed object.
CMainFrame::~CMainFrame() {
  // The pages unsubscribe from the monitors while their windows go, before this.
  InstallFramePageHost(nullptr);
  InstallProgramReportHost(nullptr);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWndEx::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  // Replaces the whole style instead of adding to what the base class chose.
  cs.style = kFrameStyle;
  // Static because the structure keeps a pointer to the text, which is read after this method has
  // returned. A local string would already be gone by then.
  static CString title;
  title.LoadString(IDS_MAINFRAME_TITLE);
  cs.lpszName = title;
  SetTitle(title);
  return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWndEx::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // The first page became active before the panes existed, and the stored layout has just been
  // applied: a pane saved visible must still stay off the pages it does not belong to.
  UpdateEventPropertyPane();
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  // A result of -1 from here or further down makes the framework give up the window. The checks
  // below use it for what the program cannot do without: modules, status bar and panes.
  if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
  // The ribbon stands in for the menu bar.
  ::SetMenu(m_hWnd, nullptr);
  // Created with the maximised style but at the default size: without the style the window is
  // really maximised when it is first shown so.
  ModifyStyle(WS_MAXIMIZE, 0);
  AfxAddTestQuestion([this](const std::wstring& question) { return AnswerTestQuestion(question); });
  // The activity pages find the monitors and the event pane here from their initial update on.
  InstallFramePageHost(this);
  AddActivityTestQuestions();
  // Reports find the settings and the engine's logs here.
  InstallProgramReportHost(this);

  // Path and privileges belong to the whole process and have to be in place before CreateModules
  // creates the first object.
  AppendDriversToPath();
  EnableAllPrivileges();
  if (!CreateModules()) {
    AfxTestLog(L"hosting failed");
    return -1;
  }
  AfxTestLog(L"hosting done");
  // Comes after CreateModules succeeded, because the capture object stores plain copies of the
  // pointers. The packets provider may still be null here.
  m_capture.SetInterfaces(m_pGraphManager, m_pPacketsProvider, m_pFileMonitor, m_pProcessRegMonitor);

  CTarvikApp* app = GetTarvikApp();
  // Applied while ribbon and panes do not exist yet; the method tests their window handles for
  // this reason. The ribbon therefore gets its Windows 7 setting separately once it is loaded.
  OnApplicationLook(app->m_nAppLook);

  m_wndRibbonBar.Create(this);
  // A ribbon that cannot be loaded is logged and does not stop the creation of the window.
  if (!m_wndRibbonBar.LoadFromResource(IDR_RIBBON)) AfxTestLog(L"ribbon failed %s", m_wndRibbonBar.GetLoadError().GetString());
  m_wndRibbonBar.SetWindows7Look(app->m_nAppLook == ID_VIEW_APPLOOK_WINDOWS_7);

  if (!m_wndStatusBar.Create(this)) return -1;
  CString pane1, pane2;
  pane1.LoadString(IDS_STATUS_PANE1);
  pane2.LoadString(IDS_STATUS_PANE2);
  m_wndStatusBar.AddElement(new CMFCRibbonStatusBarPane(ID_STATUSBAR_PANE1, pane1, TRUE), pane1);
  m_wndStatusBar.AddExtendedElement(new CMFCRibbonStatusBarPane(ID_STATUSBAR_PANE2, pane2, TRUE), pane2);

  CDockingManager::SetDockingMode(DT_SMART);
  EnableAutoHidePanes(CBRS_ALIGN_ANY);
  CMFCToolBar::AddToolBarForImageCollection(IDR_MENU_IMAGES, app->m_bHiColorIcons ? IDB_MENU_IMAGES_24 : 0);

  if (!CreatePanes()) return -1;
  m_wndProcessTree.EnableDocking(CBRS_ALIGN_ANY);
  m_wndEventProperty.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockPane(&m_wndProcessTree);
  DockPane(&m_wndEventProperty);
  // Starts hidden. UpdateEventPropertyPane shows it when a page it belongs to is current and the
  // user wants it.
  m_wndEventProperty.ShowPane(FALSE, FALSE, FALSE);

  // What the report page shows when there is no report yet; without it the page does without.
  DownloadUrlToFile(GetReportCoverAddress(), CTarvikApp::GetDataFolder() + L"/TempReportCover.htm");
  return 0;
}

// ---- hosting ----

void CMainFrame::AppendDriversToPath() {
  // The path is read whole, however long: a cut path would lose the entries beyond the cut.
  std::vector<WCHAR> path(1);
  // The call returns the length without the zero when the text fits, and the needed size with the
  // zero when it does not. For a path of 4 characters the first round returns 5 and the buffer
  // grows to 6; the second returns 4, which is less than 6 and ends the loop. A missing variable
  // returns 0 and ends it at once.
  DWORD n = 0;
  for (;;) {
    n = ::GetEnvironmentVariableW(L"path", path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) break;
    path.resize(n + 1);
  }
  WCHAR root[MAX_PATH] = {};
  DWORD nRoot = ::GetEnvironmentVariableW(L"systemroot", root, MAX_PATH);
  // A result this large means the text did not fit and the buffer's content cannot be relied on,
  // so the root counts as empty.
  if (nRoot >= MAX_PATH) root[0] = L'\0';
  CString value(path.data(), static_cast<int>(n));
  // With C:\Windows as the root this appends ";C:\Windows\System32\Drivers\". The change applies
  // to this process and what it starts, not to the system's stored path.
  value.AppendFormat(L";%s\\System32\\Drivers\\", root);
  ::SetEnvironmentVariableW(L"path", value);
}

// Tries to enable the listed privileges in the token of this process. It can only switch on what
// the token already holds, and a failure is not reported to the caller: hosting goes on with
// whatever was granted.
void CMainFrame::EnableAllPrivileges() {
  HANDLE hToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &hToken)) return;
  int enabled = 0;
  for (LPCWSTR name : kPrivileges) {
    // One privilege per call, so that one the token lacks has no effect on the others.
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // A privilege this system does not know, or the token does not hold, is passed over.
    if (!::LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid)) continue;
    // The call also succeeds when the token does not hold the privilege, and tells so through the
    // last error. Both have to be tested for the count to be right.
    if (::AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr) && ::GetLastError() == ERROR_SUCCESS) ++enabled;
  }
  ::CloseHandle(hToken);
  AfxTestLog(L"privileges %d", enabled);
}

// Creates the engine, adds the optional modules, fetches the built-in parts, adds the two monitor
// modules and completes the setup, in this order. FALSE makes OnCreate fail. Tested calls throw
// through ComCheck into the one catch block at the end, whose box names the call from pszCall, so
// that variable must be set before a new tested call is added.
BOOL CMainFrame::CreateModules() {
  HRESULT hr = ::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                  reinterpret_cast<void**>(&m_pGraphManager));
  // The pointer decides, not the result code, which is only logged.
  if (!m_pGraphManager) {
    AfxTestLog(L"hosting engine 0x%08X", static_cast<unsigned>(hr));
    CString text;
    text.LoadString(IDS_ENGINE_LOAD_FAILED);
    HostingBox(text);
    return FALSE;
  }

  LPCWSTR pszCall = L"IQznGraphManager::SetApplicationType";
  try {
    m_pGraphManager->SetApplicationType(2);
    pszCall = L"IQznGraphManager::Initialize";
    ComCheck(m_pGraphManager->Initialize());

    // Optional analysis modules listed (and enabled) under the machine key.
    HKEY hKey = nullptr;
    // A key that cannot be opened simply means no optional modules, and hosting goes on without a
    // message.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOptionalModulesKey, 0, KEY_READ | KEY_WRITE, &hKey) == ERROR_SUCCESS) {
      for (DWORD index = 0;; ++index) {
        WCHAR name[kMaxSubkeyChars + 1] = {};
        // Holds the buffer size going in and the name's length coming out, so it has to be set
        // afresh in each round. Otherwise a short name would leave too little room for the next,
        // longer one.
        DWORD nName = kMaxSubkeyChars + 1;
        // The end of the list and an error both end the loop.
        if (::RegEnumKeyExW(hKey, index, name, &nName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        CString subPath;
        subPath.Format(L"%s\\%s", kOptionalModulesKey, name);
        HKEY hSub = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subPath, 0, KEY_READ | KEY_WRITE, &hSub) != ERROR_SUCCESS) continue;
        // The name must be on the built-in list, compared without regard to case. A class id that
        // is merely present in the registry is not loaded.
        BOOL known = FALSE;
        for (LPCWSTR clsid : kOptionalModules)
          if (_wcsicmp(name, clsid) == 0) known = TRUE;
        DWORD type = 0, enable = 0, nEnable = sizeof enable;
        // Enable is read only for a known module, and counts only as a DWORD with the value 1. A
        // text "1" or a DWORD 2 leaves the module out.
        BOOL enabled = known && ::RegQueryValueExW(hSub, L"Enable", nullptr, &type, reinterpret_cast<BYTE*>(&enable),
                                                   &nEnable) == ERROR_SUCCESS &&
                       type == REG_DWORD && nEnable == sizeof enable && enable == 1;
        CLSID clsid = {};
        if (!enabled || FAILED(::CLSIDFromString(name, &clsid))) {
          AfxTestLog(L"optional skipped %s", name);
          ::RegCloseKey(hSub);
          continue;
        }
        // Declared inside the loop, so this reference is released at the end of each round.
        CComPtr<IQznBaseModule> pModule;
        ::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQznBaseModule, reinterpret_cast<void**>(&pModule));
        if (pModule) {
          pszCall = L"IQznGraphManager::AddModule";
          ComCheck(m_pGraphManager->AddModule(pModule));
          AfxTestLog(L"optional added %s", name);
        } else {
          WCHAR display[kMaxSubkeyChars + 1] = {};
          // Given in bytes and one character short of the buffer: 257 characters are 514 bytes, so
          // at most 512 are filled. A registry string need not end with a zero, and the last
          // character stays free for one.
          DWORD nDisplay = sizeof display - sizeof(WCHAR);
          if (::RegQueryValueExW(hSub, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(display), &nDisplay) != ERROR_SUCCESS ||
              (type != REG_SZ && type != REG_EXPAND_SZ))
            display[0] = L'\0';
          display[kMaxSubkeyChars] = L'\0';
          CString text;
          // A listed module that cannot be created is told to the user, but the loop goes on:
          // optional modules do not end hosting. One that the engine refuses in AddModule does,
          // through the catch block.
          text.Format(L"Create the %s component object unsuccessfully!\r\n", display);
          HostingBox(text);
        }
        ::RegCloseKey(hSub);
      }
      ::RegCloseKey(hKey);
    }

    // The engine's built-in parts; an absent one is left out without a word.
    auto find = [&](REFCLSID clsid, CComPtr<IDispatch>& part) {
      pszCall = L"IQznGraphManager::FindModule";
      // The same smart pointer is used for one part after another. It has to be emptied before its
      // address is passed out, or the earlier interface would be overwritten without being
      // released.
      part = nullptr;
      ComCheck(m_pGraphManager->FindModule(CComBSTR(GuidText(clsid)), &part));
      // FALSE here means that the call succeeded but the engine has no such part; a failed call
      // has thrown already.
      return part != nullptr;
    };
    // Asks for success and a non-null pointer, so a part that reports success without an interface
    // counts as refused.
    auto query = [](IDispatch* part, REFIID iid, void** pp) { return SUCCEEDED(part->QueryInterface(iid, pp)) && *pp; };
    CComPtr<IDispatch> part;
    if (find(CLSID_QznPacketsProvider, part)) {
      // The packets provider's answers are not looked at: without it there are no adapters.
      query(part, IID_IQznPacketsProvider, reinterpret_cast<void**>(&m_pPacketsProvider));
      query(part, IID_IQznModuleControl, reinterpret_cast<void**>(&m_pPacketsProviderControl));
    }
    // One row per built-in part: what to find, which interface to ask for, which member receives
    // it, and the text of the box when the part exists but refuses the interface.
    struct Part {
      REFCLSID clsid;
      REFIID iid;
      void** pp;
      LPCWSTR refused;
    };
    const Part parts[] = {
        {CLSID_QznIPModule, IID_IQznIPModule, reinterpret_cast<void**>(&m_pIPModule), L"Query the IP interface unsuccessfully!"},
        {CLSID_QznTCPModule, IID_IQznTCPModule, reinterpret_cast<void**>(&m_pTCPModule), L"Query the TCP interface unsuccessfully!"},
        {CLSID_QznLogModule, IID_IQznLogModule, reinterpret_cast<void**>(&m_pLogModule),
         L"Query the IQznLogModule interface unsuccessfully!"},
        {CLSID_QznStatObject, IID_IQznStatObject, reinterpret_cast<void**>(&m_pStatObject), L"Query the stat. interface unsuccessfully!"},
        {CLSID_QznDNSAnalyzer, IID_IQznDNSAnalyzer, reinterpret_cast<void**>(&m_pDNSAnalyzer),
         L"Fail to query the DNS analyzer interface!"},
    };
    for (const Part& p : parts) {
      // An absent part leaves its member null, so users of these members have to test them. A part
      // that is there but lacks its interface ends hosting instead.
      if (!find(p.clsid, part)) {
        AfxTestLog(L"part absent %s", GuidText(p.clsid).GetString());
        continue;
      }
      if (!query(part, p.iid, p.pp)) {
        HostingBox(p.refused);
        return FALSE;
      }
      // Recognises the row of the IP module by the address of its member. Its startup flag is set
      // as soon as the interface is there, well before CompleteSetup.
      if (p.pp == reinterpret_cast<void**>(&m_pIPModule)) {
        pszCall = L"IQznIPModule::SetStartupFlag";
        ComCheck(m_pIPModule->SetStartupFlag(1));
      }
    }

    // The two monitor modules. One that cannot reach its driver cannot be created.
    ::CoCreateInstance(CLSID_FileMonitorObject, nullptr, CLSCTX_ALL, IID_IQznFileMonitorObject,
                       reinterpret_cast<void**>(&m_pFileMonitor));
    // Unlike the optional modules and the built-in parts, both monitor modules are required:
    // without one of them the window is not created.
    if (!m_pFileMonitor) {
      HostingBox(L"Fail to the create file monitor object!");
      return FALSE;
    }
    {
      // The engine takes modules by their base interface, while the member keeps the specific one.
      // The braces release this extra reference right after AddModule.
      CComPtr<IQznBaseModule> pBase;
      if (FAILED(m_pFileMonitor->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&pBase))) || !pBase)
        return FALSE;
      pszCall = L"IQznGraphManager::AddModule";
      ComCheck(m_pGraphManager->AddModule(pBase));
    }
    ::CoCreateInstance(CLSID_ProcessRegMonitorObject, nullptr, CLSCTX_ALL, IID_IQznProcessRegMonitorObject,
                       reinterpret_cast<void**>(&m_pProcessRegMonitor));
    if (!m_pProcessRegMonitor) {
      HostingBox(L"Fail to the create process & registry monitor object!");
      return FALSE;
    }
    {
      CComPtr<IQznBaseModule> pBase;
      if (FAILED(m_pProcessRegMonitor->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&pBase))) || !pBase)
        return FALSE;
      pszCall = L"IQznGraphManager::AddModule";
      ComCheck(m_pGraphManager->AddModule(pBase));
    }

    // Called after the last module has been added and the parts have been queried.
    pszCall = L"IQznGraphManager::CompleteSetup";
    ComCheck(m_pGraphManager->CompleteSetup());
    m_pGraphManager->SetGraphOption(0);
  } catch (const _com_error& e) {
    AfxTestLog(L"hosting call %s 0x%08X", pszCall, static_cast<unsigned>(e.Error()));
    EngineCallBox(pszCall, e.Error());
    return FALSE;
  }
  return TRUE;
}

// The rectangles are starting sizes. The control ids matter beyond creation: the close button
// handler and the test questions tell the panes apart by them.
BOOL CMainFrame::CreatePanes() {
  CString caption;
  caption.LoadString(IDS_PROCESS_TREE_CAPTION);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
  if (!m_wndProcessTree.Create(caption, this, CRect(0, 0, 300, 200), TRUE, IDC_PROCESS_TREE_PANE, style | CBRS_LEFT,
                               AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE))
    return FALSE;
  caption.LoadString(IDS_EVENT_DETAIL_CAPTION);
  if (!m_wndEventProperty.Create(caption, this, CRect(0, 0, 200, 200), TRUE, IDC_EVENT_DETAIL_PANE, style | CBRS_BOTTOM,
                                 AFX_CBRS_REGULAR_TABS, AFX_CBRS_RESIZE))
    return FALSE;
  SetPaneIcons(GetTarvikApp()->m_bHiColorIcons);
  return TRUE;
}

// Loads the icon at the system's small icon size, in the variant that fits the colour setting, and
// gives it to the process tree pane.
void CMainFrame::SetPaneIcons(BOOL bHiColorIcons) {
  auto hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(),
                                               MAKEINTRESOURCEW(bHiColorIcons ? IDI_PROCESS_TREE_HC : IDI_PROCESS_TREE),
                                               IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  m_wndProcessTree.SetIcon(hIcon, FALSE);
}

void CMainFrame::OnDestroy() {
  // StopCapture is not used here: on a failure it would show a box and leave the capture on, while
  // closing has to go on. The failure is only logged and the flag cleared in any case.
  if (m_bCapturing) {
    if (m_pDocument) m_pDocument->NotifyViews(kDocMessageCaptureStopped);
    // The close goes on whatever the engine answers.
    try {
      if (m_pGraphManager) ComCheck(m_pGraphManager->Stop());
    } catch (const _com_error& e) {
      AfxTestLog(L"shutdown call IQznGraphManager::Stop 0x%08X", static_cast<unsigned>(e.Error()));
    }
    m_bCapturing = FALSE;
  }
  // Also needed without a running capture. It comes after Stop, and before the base class and the
  // destruction of the child windows, whose pages still unsubscribe from the monitors.
  if (m_pGraphManager) {
    try {
      ComCheck(m_pGraphManager->Shutdown());
    } catch (const _com_error& e) {
      AfxTestLog(L"shutdown call IQznGraphManager::Shutdown 0x%08X", static_cast<unsigned>(e.Error()));
    }
  }
  CFrameWndEx::OnDestroy();
}

// ---- looks ----

void CMainFrame::OnApplicationLook(UINT id) {
  CWaitCursor wait;
  CTarvikApp* app = GetTarvikApp();
  // Set first, because the update handler compares the command ids with this value to mark the
  // current look.
  app->m_nAppLook = id;
  // The three oldest looks switch this off, which means that they leave the docking mode as it is;
  // they do not set another one.
  BOOL bSmartDocking = TRUE;
  switch (id) {
    case ID_VIEW_APPLOOK_WIN_2000:
      CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
      bSmartDocking = FALSE;
      break;
    case ID_VIEW_APPLOOK_OFF_XP:
      CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOfficeXP));
      bSmartDocking = FALSE;
      break;
    case ID_VIEW_APPLOOK_WIN_XP:
      CMFCVisualManagerWindows::m_b3DTabsXPTheme = TRUE;
      CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
      bSmartDocking = FALSE;
      break;
    case ID_VIEW_APPLOOK_OFF_2003: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2003)); break;
    case ID_VIEW_APPLOOK_VS_2005: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2005)); break;
    case ID_VIEW_APPLOOK_VS_2008: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2008)); break;
    case ID_VIEW_APPLOOK_WINDOWS_7: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows7)); break;
    // Covers the four Office 2007 looks and any id the switch does not know, for example from a
    // stored value. The style has to be chosen by id because these looks share one manager class.
    default:
      switch (id) {
        case ID_VIEW_APPLOOK_OFF_2007_BLUE: CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_LunaBlue); break;
        case ID_VIEW_APPLOOK_OFF_2007_BLACK: CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack); break;
        case ID_VIEW_APPLOOK_OFF_2007_SILVER: CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_Silver); break;
        case ID_VIEW_APPLOOK_OFF_2007_AQUA: CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_Aqua); break;
        default: break;  // the style it has
      }
      CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
      break;
  }
  if (bSmartDocking) CDockingManager::SetDockingMode(DT_SMART);
  // The window tests here and below are needed because OnCreate calls this before ribbon and panes
  // have been created.
  if (m_wndRibbonBar.m_hWnd) m_wndRibbonBar.SetWindows7Look(id == ID_VIEW_APPLOOK_WINDOWS_7);
  RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME | RDW_ERASE);
  // Stored at once, so the choice survives even if the program does not end normally.
  app->WriteInt(kApplicationLook, static_cast<int>(id));
  if (m_wndEventProperty.m_hWnd) m_wndEventProperty.RecalcLayout();
  AfxTestLog(L"look %u %hs", id, CMFCVisualManager::GetInstance()->GetRuntimeClass()->m_lpszClassName);
}

void CMainFrame::OnUpdateApplicationLook(CCmdUI* pCmdUI) { pCmdUI->SetRadio(GetTarvikApp()->m_nAppLook == pCmdUI->m_nID); }

void CMainFrame::OnRibbonOptions() {
  CMFCRibbonCustomizeDialog dlg(this, &m_wndRibbonBar);
  dlg.DoModal();
}

// While the print preview is shown it is the active view; its own commands print and close it.
void CMainFrame::OnFilePrint() {
  // Posted, so the preview gets the command after this handler has returned. Without a preview on
  // screen the command does nothing.
  if (IsPrintPreview()) PostMessage(WM_COMMAND, AFX_ID_PREVIEW_PRINT);
}

void CMainFrame::OnFilePrintPreview() {
  if (IsPrintPreview()) PostMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
}

void CMainFrame::OnUpdateFilePrintPreview(CCmdUI* pCmdUI) { pCmdUI->SetCheck(IsPrintPreview() ? 1 : 0); }

// ---- panes ----

BOOL CMainFrame::IsEventPage(const CView* pView) {
  // A null view gives FALSE, which lets callers pass the current view before one is set.
  return pView && (pView->IsKindOf(RUNTIME_CLASS(CFileSystemActivityView)) ||
                   pView->IsKindOf(RUNTIME_CLASS(CRegistryActivityView)) ||
                   pView->IsKindOf(RUNTIME_CLASS(CProcessandThreadActivityView)));
}

void CMainFrame::OnShowProcessTreeWindow() {
  m_wndProcessTree.ShowPane(!m_wndProcessTree.IsVisible(), FALSE, TRUE);
  RecalcLayout();
}

void CMainFrame::OnShowEventPropertyWindow() {
  // The user's wish is kept apart from what is visible, because UpdateEventPropertyPane hides the
  // pane on other pages without changing the wish.
  m_bShowEventPane = !m_wndEventProperty.IsVisible();
  m_wndEventProperty.ShowPane(m_bShowEventPane, FALSE, TRUE);
  RecalcLayout();
}

void CMainFrame::OnUpdateShowEventPropertyWindow(CCmdUI* pCmdUI) {
  // Before a page is current the command's state is left alone.
  if (!m_pCurrentView) return;
  pCmdUI->Enable(IsEventPage(m_pCurrentView));
}

void CMainFrame::UpdateEventPropertyPane() {
  // The first page activates while the frame is created, before the panes exist.
  if (!m_wndEventProperty.m_hWnd) return;
  // If the user opened the pane on the registry page and moves to a page without events, it is
  // hidden while the wish stays TRUE, so coming back shows it again. After a toggle to off it
  // stays hidden on both.
  BOOL bShow = IsEventPage(m_pCurrentView) && m_bShowEventPane;
  // Compared first, so that switching between two event pages does not touch the layout.
  if (bShow != m_wndEventProperty.IsVisible()) m_wndEventProperty.ShowPane(bShow, FALSE, FALSE);
}

LRESULT CMainFrame::OnPressPaneCloseButton(WPARAM, LPARAM lParam) {
  auto* pPane = reinterpret_cast<CDockablePane*>(lParam);
  // Closing the pane by its own button counts as the user's wish, just like the toggle command;
  // otherwise the next event page would bring it back. The process tree has no such stored wish.
  if (pPane && pPane->GetDlgCtrlID() == IDC_EVENT_DETAIL_PANE) m_bShowEventPane = FALSE;
  AfxTestLog(L"pane close %d", pPane ? pPane->GetDlgCtrlID() : 0);
  return 1;
}

// ---- commands ----

void CMainFrame::OnToolsProjectOptions() { ShowProjectOptions(this, GetTarvikApp()->GetSettings()); }

CProjectSettings& CMainFrame::GetUploadSettings() { return GetTarvikApp()->GetSettings(); }

// The project options dialog edits the same settings that GetUploadSettings returns, so the upload
// sees a new account as soon as the dialog closes.
void CMainFrame::AskForUploadAccount() { OnToolsProjectOptions(); }

void CMainFrame::OnProductFeedback() {
  CFeedBackDlg dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnHomePage() { AfxShellExecute(m_hWnd, L"open", GetHomePageAddress(), nullptr, nullptr, SW_SHOWNORMAL); }

void CMainFrame::OnContextHelp() {
  // The help address comes with the online settings, unsigned and over plain HTTP: only a web
  // address is handed to the shell, anything else gives way to the built-in help page.
  CString address = GetTarvikApp()->m_strHelpUrl;
  if (!IsWebAddress(address)) address = GetHelpAddress();
  AfxShellExecute(m_hWnd, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- test mode ----

BOOL CMainFrame::AnswerTestQuestion(const std::wstring& question) {
  // TRUE means that the question was recognised, even if the answer is "none"; FALSE means it was
  // not one of the frame's.
  if (question == L"state") {
    AnswerState();
    return TRUE;
  }
  // A search from the back limited to position 0 is a test for a prefix. The number passed to
  // substr is the length of that prefix, here 6 for "where ", and must change along with it.
  if (question.rfind(L"where ", 0) == 0) {
    AnswerWhere(question.substr(6));
    return TRUE;
  }
  if (AnswerCaptureQuestion(question)) return TRUE;
  if (question.rfind(L"page ", 0) == 0) {
    // Makes a page current as a click on its tab would.
    auto* pView = DYNAMIC_DOWNCAST(CTarvikView, GetActiveView());
    // The page number follows the five characters of "page ". Text that is not a number reads as
    // 0, the first page.
    if (pView) pView->SetActiveView(_wtoi(question.c_str() + 5));
    return TRUE;
  }
  return FALSE;
}

// Writes the state of the window as lines beginning with "state", closed by "state end" so that a
// reader knows when the answer is complete.
void CMainFrame::AnswerState() {
  CTarvikApp* app = GetTarvikApp();
  CString title;
  GetWindowText(title);
  AfxTestLog(L"state title %s", title.GetString());
  AfxTestLog(L"state zoomed %d", ::IsZoomed(m_hWnd) ? 1 : 0);
  auto* pView = DYNAMIC_DOWNCAST(CTarvikView, GetActiveView());
  // Another kind of active view, such as the print preview, leaves out the lines about tabs.
  if (pView) {
    CMFCTabCtrl& tabs = pView->GetTabControl();
    for (int i = 0; i < tabs.GetTabsNum(); ++i) {
      CString label;
      tabs.GetTabLabel(i, label);
      CWnd* pPage = tabs.GetTabWnd(i);
      AfxTestLog(L"state tab %d %hs %s", i, pPage ? pPage->GetRuntimeClass()->m_lpszClassName : "-", label.GetString());
    }
    AfxTestLog(L"state page %d", tabs.GetActiveTab());
    AfxTestLog(L"state tabstyle %d bold %d", static_cast<int>(tabs.GetTabStyle()), tabs.IsActiveTabBoldFont() ? 1 : 0);
  }
  AfxTestLog(L"state current %hs", m_pCurrentView ? m_pCurrentView->GetRuntimeClass()->m_lpszClassName : "-");
  for (CDockablePane* pPane : {static_cast<CDockablePane*>(&m_wndProcessTree), static_cast<CDockablePane*>(&m_wndEventProperty)}) {
    if (!pPane->m_hWnd) continue;
    CRect rc;
    pPane->GetWindowRect(rc);
    // Turns screen coordinates into the frame's own, so the logged left edge does not depend on
    // where the window stands.
    ScreenToClient(rc);
    AfxTestLog(L"state pane %d visible %d docked %d align 0x%X icon %d left %d caption %s", pPane->GetDlgCtrlID(),
               pPane->IsVisible(), pPane->IsDocked(), pPane->GetCurrentAlignment(), pPane->GetPaneIcon() ? 1 : 0, rc.left,
               pPane->GetCaption().GetString());
  }
  AfxTestLog(L"state wanted %d", m_bShowEventPane);
  AfxTestLog(L"state look %u %hs docking %d win7 %d style %d", app->m_nAppLook,
             CMFCVisualManager::GetInstance()->GetRuntimeClass()->m_lpszClassName,
             static_cast<int>(CDockingManager::GetDockingMode()), m_wndRibbonBar.IsWindows7Look(),
             static_cast<int>(CMFCVisualManagerOffice2007::GetStyle()));
  AfxTestLog(L"state stored look %d", app->GetInt(kApplicationLook, -1));
  CString marked;
  // Sends each look id through the frame's real update handlers and collects the marked ones, so
  // the line shows what a menu would show rather than the stored value. The ids must be
  // consecutive for this loop, as for the ranges in the message map.
  for (UINT id = ID_VIEW_APPLOOK_WIN_2000; id <= ID_VIEW_APPLOOK_WINDOWS_7; ++id) {
    CCommandMark mark;
    mark.m_nID = id;
    mark.DoUpdate(this, FALSE);
    if (mark.m_nMark) marked.AppendFormat(L" %u", id);
  }
  AfxTestLog(L"state lookmark%s", marked.GetString());
  AfxTestLog(L"state menu %d", ::GetMenu(m_hWnd) ? 1 : 0);
  for (int i = 0; i < m_wndRibbonBar.GetCategoryCount(); ++i) {
    CMFCRibbonCategory* pCategory = m_wndRibbonBar.GetCategory(i);
    for (int j = 0; j < pCategory->GetPanelCount(); ++j) {
      CMFCRibbonPanel* pPanel = pCategory->GetPanel(j);
      for (int k = 0; k < pPanel->GetCount(); ++k) {
        // The fields are category, panel, id, enabled as 1 or 0, and text. The lines further down
        // keep the same five fields and leave empty what does not apply.
        CMFCRibbonButton* pButton = pPanel->GetElement(k);
        AfxTestLog(L"state ribbon %s|%s|%u|%d|%s", pCategory->GetName().GetString(), pPanel->GetName().GetString(),
                   pButton->GetID(), pButton->IsDisabled() ? 0 : 1, pButton->GetText().GetString());
      }
    }
  }
  for (int i = 0; i < m_wndRibbonBar.GetTabButtonCount(); ++i) {
    CMFCRibbonButton* pButton = m_wndRibbonBar.GetTabButton(i);
    AfxTestLog(L"state ribbon tabs||%u|%d|%s", pButton->GetID(), pButton->IsDisabled() ? 0 : 1, pButton->GetText().GetString());
  }
  // Entries without a command id are left out.
  for (const auto& item : m_wndRibbonBar.GetApplicationButton()->GetMenuItems())
    if (item.nID) AfxTestLog(L"state ribbon application||%u|1|%s", item.nID, item.strText.GetString());
  for (UINT nID : m_wndRibbonBar.GetQuickAccessCommands()) AfxTestLog(L"state ribbon quick||%u|1|", nID);
  for (int i = 0; i < m_wndStatusBar.GetCount(); ++i)
    AfxTestLog(L"state status %u %s", m_wndStatusBar.GetElement(i)->GetID(), m_wndStatusBar.GetElement(i)->GetText().GetString());
  for (int i = 0; i < m_wndStatusBar.GetExCount(); ++i)
    AfxTestLog(L"state status %u %s", m_wndStatusBar.GetExElement(i)->GetID(), m_wndStatusBar.GetExElement(i)->GetText().GetString());
  const CProjectSettings& s = app->GetSettings();
  // The password itself is not written to the log, only whether one is set.
  AfxTestLog(L"state settings mode %u template %s server %s account %s password %s directory %s", s.m_nTemplateMode,
             s.m_strTemplatePath.GetString(), s.m_strFtpServer.GetString(), s.m_strFtpAccount.GetString(),
             s.m_strFtpPassword.IsEmpty() ? L"empty" : L"set", s.m_strFtpRemoteDirectory.GetString());
  // Ten digits in a fixed order, one per interface. With everything present except the packets
  // provider and its control interface the line reads 1001111111.
  AfxTestLog(L"state engine %d%d%d%d%d%d%d%d%d%d", m_pGraphManager != nullptr, m_pPacketsProvider != nullptr,
             m_pPacketsProviderControl != nullptr, m_pIPModule != nullptr, m_pTCPModule != nullptr, m_pLogModule != nullptr,
             m_pDNSAnalyzer != nullptr, m_pFileMonitor != nullptr, m_pProcessRegMonitor != nullptr, m_pStatObject != nullptr);
  AfxTestLog(L"state end");
}

// Tells where an element can be clicked: the handle of the window it lies in and its rectangle
// there. The name is a kind followed directly by a number, such as "tab2" for the third tab.
// Whatever cannot be found falls through to the "none" line.
void CMainFrame::AnswerWhere(const std::wstring& name) {
  auto log = [&](HWND hWnd, const RECT& rc) {
    AfxTestLog(L"where %s %p %d %d %d %d", name.c_str(), hWnd, rc.left, rc.top, rc.right, rc.bottom);
  };
  auto* pView = DYNAMIC_DOWNCAST(CTarvikView, GetActiveView());
  if (name.rfind(L"tab", 0) == 0 && pView) {
    CRect rc;
    int index = _wtoi(name.c_str() + 3);
    // The index comes from text, so its range is checked before the control is asked.
    if (index >= 0 && index < pView->GetTabControl().GetItemCount() && pView->GetTabControl().GetItemRect(index, rc)) {
      log(pView->GetTabControl().m_hWnd, rc);
      return;
    }
  } else if (name.rfind(L"ribbon", 0) == 0) {
    if (CMFCRibbonBaseElement* pElement = m_wndRibbonBar.FindByID(static_cast<UINT>(_wtoi(name.c_str() + 6)))) {
      log(m_wndRibbonBar.m_hWnd, pElement->GetRect());
      return;
    }
  } else if (name.rfind(L"close", 0) == 0) {
    UINT id = static_cast<UINT>(_wtoi(name.c_str() + 5));
    CDockablePane* pPane = id == IDC_EVENT_DETAIL_PANE ? static_cast<CDockablePane*>(&m_wndEventProperty)
                           : id == IDC_PROCESS_TREE_PANE ? static_cast<CDockablePane*>(&m_wndProcessTree)
                                                         : nullptr;
    if (pPane && pPane->HasCloseButton()) {
      log(pPane->m_hWnd, pPane->GetCloseButtonRect());
      return;
    }
  }
  AfxTestLog(L"where %s none", name.c_str());
}

// ---- capture ----

void CMainFrame::OnStartCapture() {
  // Tested before the sheet opens, so the user is not asked for settings that could not be used.
  if (!m_capture.CanStart()) return;
  CProjectSettings& settings = GetTarvikApp()->GetSettings();
  CCaptureSettingsPropSheet sheet(settings, TRUE, this);
  if (sheet.DoModal() != IDOK) return;
  // Handed over again before each command that uses it, so the capture object works with the
  // frame's present document.
  m_capture.SetDocument(m_pDocument);
  m_capture.StartCapture(
      sheet.m_pageGeneral.m_arrSelection, settings.m_nLogBufferSize, [this] { m_wndProcessTree.SnapshotProcesses(); },
      [this] { m_wndProcessTree.ForgetSelection(); });
}

void CMainFrame::OnUpdateStartCapture(CCmdUI* pCmdUI) { pCmdUI->Enable(m_capture.CanStart()); }

void CMainFrame::OnStopCapture() {
  // No test here: StopCapture returns without doing anything when no capture is running.
  m_capture.SetDocument(m_pDocument);
  m_capture.StopCapture();
}

void CMainFrame::OnUpdateStopCapture(CCmdUI* pCmdUI) { pCmdUI->Enable(m_capture.CanStop()); }

void CMainFrame::OnClearData() {
  // Any answer but Yes, including closing the box, leaves the data untouched.
  if (AfxMessageBox(IDS_CLEAR_DATA_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_capture.SetDocument(m_pDocument);
  m_capture.ClearCapturedData();
}

void CMainFrame::OnFilterSettings() {
  CCaptureSettingsPropSheet sheet(GetTarvikApp()->GetSettings(), FALSE, this);
  // The sheet works on the settings themselves. ApplyFilterSettings then carries them into a
  // running capture and does nothing without one.
  if (sheet.DoModal() != IDOK) return;
  m_capture.SetDocument(m_pDocument);
  m_capture.ApplyFilterSettings();
}

BOOL CMainFrame::ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter) {
  return m_capture.ApplyFilterToProcess(pProcess, pFilter);
}

namespace {

// What the update handlers make of one command.
class CCommandState : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    m_bEnabled = bOn;
    // Tells DoUpdate that a handler has decided. Without it, DoUpdate would afterwards enable or
    // disable the command by whether a handler exists and overwrite the answer.
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetText(LPCWSTR) override {}
  // Starts as TRUE, the state of a command whose handlers do not call Enable.
  BOOL m_bEnabled = TRUE;
};

// The first window below hParent, at any depth, with the control id.
HWND FindDescendant(HWND hParent, int nID) {
  // Goes depth first: the descendants of a window are searched before its next sibling, so the
  // match returned is not necessarily the one nearest to the parent.
  for (HWND h = ::GetWindow(hParent, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(h) == nID) return h;
    if (HWND hFound = FindDescendant(h, nID)) return hFound;
  }
  return nullptr;
}

}  // namespace

// "capture": the running flag and the adapters handed to the engine, one line each.
// "command <id>": whether the command's update rule enables it now ("command <id> 1").
// "checklist <id>": the lines of the check list with that id in the window in front of the
// frame (a modal sheet or dialog): "checklist <id> <index> <check> <data> <text>", then
// "checklist <id> end"; "checklist <id> none" without such a list.
BOOL CMainFrame::AnswerCaptureQuestion(const std::wstring& question) {
  if (question.rfind(L"checklist ", 0) == 0) {
    const int nID = _wtoi(question.c_str() + 10);
    // Returns the frame itself when no dialog is open, which the next line treats as "no list".
    HWND hFront = ::GetLastActivePopup(m_hWnd);
    HWND hList = hFront && hFront != m_hWnd ? FindDescendant(hFront, nID) : nullptr;
    // Looks only among windows that already have a framework object. A temporary wrapper would
    // have the plain window class, and the cast to the check list would fail.
    auto* pList = hList ? DYNAMIC_DOWNCAST(CCheckListBox, CWnd::FromHandlePermanent(hList)) : nullptr;
    if (!pList) {
      AfxTestLog(L"checklist %d none", nID);
      return TRUE;
    }
    for (int i = 0; i < pList->GetCount(); ++i) {
      CString text;
      pList->GetText(i, text);
      AfxTestLog(L"checklist %d %d %d %u %s", nID, i, pList->GetCheck(i), static_cast<unsigned>(pList->GetItemData(i)),
                 text.GetString());
    }
    AfxTestLog(L"checklist %d end", nID);
    return TRUE;
  }
  if (question.rfind(L"command ", 0) == 0) {
    CCommandState state;
    state.m_nID = static_cast<UINT>(_wtoi(question.c_str() + 8));
    // TRUE asks for a command without any handler to be reported as disabled.
    state.DoUpdate(this, TRUE);
    AfxTestLog(L"command %u %d", state.m_nID, state.m_bEnabled ? 1 : 0);
    return TRUE;
  }
  if (question != L"capture") return FALSE;
  AfxTestLog(L"capture capturing %d adapters %d", m_capture.IsCapturing() ? 1 : 0,
             static_cast<int>(m_capture.GetAdapters().size()));
  for (const CaptureAdapterEntry& entry : m_capture.GetAdapters()) {
    // Bounded by the field like the conversion for the engine, so a name without a zero is not
    // read past its end.
    CString name(CStringA(entry.szName, static_cast<int>(strnlen(entry.szName, sizeof entry.szName))));
    AfxTestLog(L"capture adapter %u %u %u %s", static_cast<unsigned>(entry.dwId), static_cast<unsigned>(entry.bEnable),
               static_cast<unsigned>(entry.dwFlag), name.GetString());
  }
  return TRUE;
}

void CMainFrame::OnCreateReport() {
  // The process last selected in the process tree pane with the mouse.
  CTarvikDoc::CreateReport(m_pDocument, m_wndProcessTree.GetSelectedProcess());
}
