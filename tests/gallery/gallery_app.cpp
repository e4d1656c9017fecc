// The application object, the document and the main frame of the gallery.
#include "gallery.h"
#include "gallery_dialogs.h"

namespace {
constexpr LPCWSTR kCompany = L"Tarvik";
constexpr LPCWSTR kSettings = L"Settings";
// Value names under the Settings section. InitInstance, OnSettings and AnswerState read the same
// pair with the same defaults, so a changed name or default has to reach all three.
constexpr LPCWSTR kInterval = L"Interval";
constexpr LPCWSTR kLabel = L"Label";
constexpr int kDefaultInterval = 5;
constexpr LPCWSTR kLook = L"Look";
constexpr int kRecentFiles = 4;
// Most bytes OnOpenDocument reads from a file, 65,536. A first line longer than that is cut at
// this point.
constexpr DWORD kMaxDocumentBytes = 64 * 1024;
}  // namespace

// The framework needs one application object that exists before the entry point runs; AfxGetApp()
// in the frame returns this one.
CGalleryApp theApp;

// ---- application ----

BEGIN_MESSAGE_MAP(CGalleryApp, CWinAppEx)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CGalleryApp::OnOpenRecent)
  ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
  ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
  ON_COMMAND_EX(ID_ROUTE_ALL, &CGalleryApp::OnRouteAll)
  ON_COMMAND_RANGE(ID_ROUTE_VIEW, ID_ROUTE_APP, &CGalleryApp::OnRouteCommand)
END_MESSAGE_MAP()

CGalleryApp::CGalleryApp() = default;

BOOL CGalleryApp::InitInstance() {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);
  CWinAppEx::InitInstance();
  AfxEnableTestMode(L"TARVIK_GALLERY_LOG");
  AfxAddTestQuestion([](const std::wstring& question) {
    auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    return pFrame && pFrame->AnswerQuestion(question);
  });

  InitContextMenuManager();
  SetRegistryKey(kCompany);
  LoadStdProfileSettings(kRecentFiles);
  AfxTestLog(L"start profile %d %s", GetProfileInt(kSettings, kInterval, kDefaultInterval),
      GetProfileString(kSettings, kLabel, L"").GetString());
  for (int i = 0; m_pRecentFileList && i < m_pRecentFileList->GetSize(); ++i)
    if (!(*m_pRecentFileList)[i].IsEmpty()) AfxTestLog(L"start mru %d %s", i + 1, (*m_pRecentFileList)[i].GetString());

  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CGalleryDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CGalleryTabView)));
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (!ProcessShellCommand(cmdInfo)) {
    AfxTestLog(L"start failed");
    return FALSE;
  }
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

int CGalleryApp::ExitInstance() {
  SaveStdProfileSettings();
  return CWinAppEx::ExitInstance();
}

BOOL CGalleryApp::OnRouteAll(UINT nID) {
  AfxTestLog(L"route app %u", nID);
  return FALSE;
}

void CGalleryApp::OnRouteCommand(UINT nID) { AfxTestLog(L"route app %u", nID); }

void CGalleryApp::OnOpenRecent(UINT nID) {
  if (!OnOpenRecentFile(nID)) AfxTestLog(L"mru none %u", nID - ID_FILE_MRU_FILE1 + 1);
}

// ---- document ----

IMPLEMENT_DYNCREATE(CGalleryDoc, CDocument)

BEGIN_MESSAGE_MAP(CGalleryDoc, CDocument)
  ON_COMMAND_EX(ID_ROUTE_ALL, &CGalleryDoc::OnRouteAll)
  ON_COMMAND_RANGE(ID_ROUTE_VIEW, ID_ROUTE_DOC, &CGalleryDoc::OnRouteCommand)
  ON_COMMAND(ID_EDIT_TOUCH, &CGalleryDoc::OnEditTouch)
END_MESSAGE_MAP()

BOOL CGalleryDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  m_strText.Empty();
  AfxTestLog(L"doc new");
  return TRUE;
}

BOOL CGalleryDoc::OnOpenDocument(LPCWSTR lpszPathName) {
  HANDLE h = ::CreateFileW(lpszPathName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    CString text;
    text.Format(L"Cannot open %s.", lpszPathName);
    AfxMessageBox(text, MB_ICONERROR);
    return FALSE;
  }
  std::string bytes(kMaxDocumentBytes, '\0');
  DWORD read = 0;
  BOOL ok = ::ReadFile(h, bytes.data(), kMaxDocumentBytes, &read, nullptr);
  ::CloseHandle(h);
  if (!ok) {
    AfxMessageBox(L"The file could not be read.", MB_ICONERROR);
    return FALSE;
  }
  if (!CDocument::OnOpenDocument(lpszPathName)) return FALSE;
  bytes.resize(read);
  bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
  int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  m_strText.Empty();
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), m_strText.GetBuffer(n), n);
    m_strText.ReleaseBuffer(n);
  }
  AfxTestLog(L"doc open %s", lpszPathName);
  UpdateAllViews(nullptr);
  return TRUE;
}

BOOL CGalleryDoc::OnSaveDocument(LPCWSTR lpszPathName) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, m_strText, m_strText.GetLength(), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, m_strText, m_strText.GetLength(), bytes.data(), n, nullptr, nullptr);
  bytes += "\r\n";
  HANDLE h = ::CreateFileW(lpszPathName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  BOOL ok = h != INVALID_HANDLE_VALUE && ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  if (!ok) {
    AfxMessageBox(L"The file could not be written.", MB_ICONERROR);
    return FALSE;
  }
  AfxTestLog(L"doc save %s", lpszPathName);
  return CDocument::OnSaveDocument(lpszPathName);
}

BOOL CGalleryDoc::OnRouteAll(UINT nID) {
  AfxTestLog(L"route doc %u", nID);
  return FALSE;
}

void CGalleryDoc::OnRouteCommand(UINT nID) { AfxTestLog(L"route doc %u", nID); }

void CGalleryDoc::OnEditTouch() {
  SetModifiedFlag(TRUE);
  AfxTestLog(L"doc modified");
}

// ---- main frame ----

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWndEx)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWndEx)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_COMMAND_EX(ID_ROUTE_ALL, &CMainFrame::OnRouteAll)
  ON_COMMAND_RANGE(ID_ROUTE_VIEW, ID_ROUTE_FRAME, &CMainFrame::OnRouteCommand)
  ON_COMMAND(ID_LOCKED_COMMAND, &CMainFrame::OnLockedCommand)
  ON_UPDATE_COMMAND_UI(ID_LOCKED_COMMAND, &CMainFrame::OnUpdateLockedCommand)
  ON_COMMAND(ID_TOGGLE_LOCK, &CMainFrame::OnToggleLock)
  ON_UPDATE_COMMAND_UI(ID_TOGGLE_LOCK, &CMainFrame::OnUpdateToggleLock)
  ON_COMMAND(ID_SETTINGS, &CMainFrame::OnSettings)
  ON_COMMAND(ID_WIZARD, &CMainFrame::OnWizard)
  ON_COMMAND_RANGE(ID_SHOW_PAGE_FIRST, ID_SHOW_PAGE_LAST, &CMainFrame::OnShowPage)
  ON_COMMAND_RANGE(ID_LOOK_WINDOWS, ID_LOOK_VS2008, &CMainFrame::OnLook)
  ON_UPDATE_COMMAND_UI_RANGE(ID_LOOK_WINDOWS, ID_LOOK_VS2008, &CMainFrame::OnUpdateLook)
  ON_COMMAND_RANGE(ID_VIEW_OUTLINE_PANE, ID_VIEW_OUTPUT_PANE, &CMainFrame::OnViewPane)
  ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_OUTLINE_PANE, ID_VIEW_OUTPUT_PANE, &CMainFrame::OnUpdateViewPane)
  ON_REGISTERED_MESSAGE(AFX_WM_ON_PRESS_CLOSE_BUTTON, &CMainFrame::OnPressPaneCloseButton)
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The base class fills in cs first, so the position and size set below are not overwritten by
  // it.
  if (!CFrameWndEx::PreCreateWindow(cs)) return FALSE;
  // A size that shows every page's parts; a placement kept from the last run replaces it.
  cs.x = 20;
  cs.y = 20;
  cs.cx = 1000;
  cs.cy = 720;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
  // The look kept from the last run, before anything is drawn; an unknown one is the system's.
  UINT nLook = AfxGetApp()->GetProfileInt(kSettings, kLook, ID_LOOK_WINDOWS);
  ApplyLook(nLook >= ID_LOOK_WINDOWS && nLook <= ID_LOOK_VS2008 ? nLook : ID_LOOK_WINDOWS);
  if (!m_wndRibbonBar.Create(this)) return -1;
  if (!m_wndRibbonBar.LoadFromResource(IDR_RIBBON)) {
    AfxTestLog(L"ribbon failed %s", m_wndRibbonBar.GetLoadError().GetString());
    return -1;
  }
  if (!m_wndStatusBar.Create(this)) return -1;
  CString ready, page;
  ready.LoadString(IDS_IDLE_MESSAGE);
  page.LoadString(IDS_PAGE_INDICATOR);
  m_wndStatusBar.AddElement(new CMFCRibbonStatusBarPane(ID_STATUS_IDLE, ready, TRUE), ready);
  m_wndStatusBar.AddExtendedElement(new CMFCRibbonStatusBarPane(ID_STATUS_PAGE, page, TRUE, nullptr, L"Page 00"), page);

  EnableDocking(CBRS_ALIGN_ANY);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
  if (!m_wndOutline.Create(L"Outline", this, CRect(0, 0, 200, 200), TRUE, IDC_OUTLINE_PANE, style | CBRS_LEFT) ||
      !m_wndOutput.Create(L"Output", this, CRect(0, 0, 200, 120), TRUE, IDC_OUTPUT_PANE, style | CBRS_BOTTOM))
    return -1;
  for (LPCWSTR line : {L"Commands", L"Splitter", L"Controls"}) m_wndOutline.m_wndList.AddString(line);
  m_wndOutput.m_wndList.AddString(L"Commands, clicks and keys are logged when the tests drive the gallery.");
  m_wndOutline.EnableDocking(CBRS_ALIGN_ANY);
  m_wndOutput.EnableDocking(CBRS_ALIGN_ANY);
  DockPane(&m_wndOutline);
  DockPane(&m_wndOutput);
  return 0;
}

// Used both at startup and by OnLook. It does not touch the profile; OnLook stores the choice. An
// id without a case of its own gets the Windows manager, while m_nLook still keeps the id passed
// in, so callers should pass one from the look range.
void CMainFrame::ApplyLook(UINT nLook) {
  switch (nLook) {
    case ID_LOOK_OFFICE2007_BLUE:
    case ID_LOOK_OFFICE2007_BLACK:
      // The style is set before the manager is made current, so that the manager comes up in the
      // right colours. Both Office 2007 looks share one manager class and differ only in this
      // style.
      CMFCVisualManagerOffice2007::SetStyle(nLook == ID_LOOK_OFFICE2007_BLUE
                                                ? CMFCVisualManagerOffice2007::Office2007_LunaBlue
                                                : CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
      CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
      break;
    case ID_LOOK_VS2008: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerVS2008)); break;
    default: CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows)); break;
  }
  m_nLook = nLook;
  // Repaints children and window borders too and does so before returning, so no part stays in the
  // old look. Skipped while the frame has no window.
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME | RDW_ERASE);
}

void CMainFrame::OnLook(UINT nID) {
  ApplyLook(nID);
  AfxGetApp()->WriteProfileInt(kSettings, kLook, static_cast<int>(nID));
  AfxTestLog(L"look %u %hs", nID, CMFCVisualManager::GetInstance()->GetRuntimeClass()->m_lpszClassName);
}

// Called once for each look id in the range; only the one equal to m_nLook gets the radio mark.
void CMainFrame::OnUpdateLook(CCmdUI* pCmdUI) { pCmdUI->SetRadio(pCmdUI->m_nID == m_nLook); }

void CMainFrame::SetStatusText(UINT nPaneID, LPCWSTR lpszText) {
  // Text set before the status bar has a window is dropped, not kept for later.
  if (m_wndStatusBar.m_hWnd) m_wndStatusBar.SetPaneText(nPaneID, lpszText);
}

// Gives null for any other id. AnswerWhere uses that to reject a "close" question for a pane that
// does not exist.
CGalleryPane* CMainFrame::PaneFromID(UINT nID) {
  return nID == IDC_OUTLINE_PANE ? &m_wndOutline : nID == IDC_OUTPUT_PANE ? &m_wndOutput : nullptr;
}

void CMainFrame::OnViewPane(UINT nID) {
  CGalleryPane* pPane = PaneFromID(nID);
  pPane->ShowPane(!pPane->IsVisible(), FALSE, TRUE);
  RecalcLayout();
  AfxTestLog(L"pane show %u %d", nID, pPane->IsVisible());
}

void CMainFrame::OnUpdateViewPane(CCmdUI* pCmdUI) { pCmdUI->SetCheck(PaneFromID(pCmdUI->m_nID)->IsVisible() ? 1 : 0); }

LRESULT CMainFrame::OnPressPaneCloseButton(WPARAM, LPARAM lParam) {
  auto* pPane = reinterpret_cast<CDockablePane*>(lParam);
  AfxTestLog(L"pane close %d %s", pPane ? pPane->GetDlgCtrlID() : 0, pPane ? pPane->GetCaption().GetString() : L"");
  return 0;  // the pane hides as usual
}

// ---- docking panes ----

BEGIN_MESSAGE_MAP(CGalleryPane, CDockablePane)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

int CGalleryPane::OnCreate(LPCREATESTRUCT lpcs) {
  if (CDockablePane::OnCreate(lpcs) == -1) return -1;
  // Created with an empty rectangle, since OnSize gives the list its size. LBS_NOINTEGRALHEIGHT
  // lets it fill the pane exactly instead of shrinking to whole rows.
  if (!m_wndList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, CRect(0, 0, 0, 0), this, 1))
    return -1;
  m_wndList.SetFont(&GetGlobalData()->fontRegular);
  return 0;
}

void CGalleryPane::OnSize(UINT nType, int cx, int cy) {
  CDockablePane::OnSize(nType, cx, cy);
  // Guards against a size message that arrives while the list has no window.
  if (m_wndList.m_hWnd) m_wndList.MoveWindow(0, 0, cx, cy);
}

void CMainFrame::OnDestroy() {
  AfxTestLog(L"frame destroy");
  CFrameWndEx::OnDestroy();
}

// Null when there is no active view or it is not the tab view; callers have to check.
CGalleryTabView* CMainFrame::GetTabView() const { return DYNAMIC_DOWNCAST(CGalleryTabView, GetActiveView()); }

BOOL CMainFrame::OnRouteAll(UINT nID) {
  AfxTestLog(L"route frame %u", nID);
  return FALSE;
}

void CMainFrame::OnRouteCommand(UINT nID) { AfxTestLog(L"route frame %u", nID); }

void CMainFrame::OnLockedCommand() { AfxTestLog(L"route frame %u", static_cast<UINT>(ID_LOCKED_COMMAND)); }

// This is the only place the lock takes effect: OnLockedCommand does not look at m_bLocked itself.
void CMainFrame::OnUpdateLockedCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_bLocked); }

void CMainFrame::OnToggleLock() {
  m_bLocked = !m_bLocked;
  AfxTestLog(L"lock %d", m_bLocked);
  if (CGalleryTabView* pTabs = GetTabView())
    if (CGalleryPage* pPage = pTabs->GetPage(0)) pPage->Invalidate();
}

void CMainFrame::OnUpdateToggleLock(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bLocked ? 1 : 0); }

void CMainFrame::OnSettings() {
  CWinApp* app = AfxGetApp();
  CSettingsDlg dlg(this);
  dlg.m_nInterval = static_cast<int>(app->GetProfileInt(kSettings, kInterval, kDefaultInterval));
  dlg.m_strLabel = app->GetProfileString(kSettings, kLabel, L"");
  if (dlg.DoModal() != IDOK) {
    AfxTestLog(L"settings cancel");
    return;
  }
  app->WriteProfileInt(kSettings, kInterval, dlg.m_nInterval);
  app->WriteProfileString(kSettings, kLabel, dlg.m_strLabel);
  AfxTestLog(L"settings ok %d %s", dlg.m_nInterval, dlg.m_strLabel.GetString());
}

void CMainFrame::OnWizard() {
  CWizardPage welcome(IDD_WIZARD_WELCOME, 0, PSWIZB_NEXT);
  CWizardNamePage name;
  CWizardPage done(IDD_WIZARD_DONE, 2, PSWIZB_BACK | PSWIZB_FINISH);
  CPropertySheet sheet(IDS_WIZARD_TITLE, this);
  sheet.AddPage(&welcome);
  sheet.AddPage(&name);
  sheet.AddPage(&done);
  sheet.SetWizardMode();
  INT_PTR result = sheet.DoModal();
  AfxTestLog(L"wizard done %s %s", result == ID_WIZFINISH ? L"finish" : result == IDOK ? L"ok" : L"cancel",
             name.m_strName.GetString());
}

void CMainFrame::OnShowPage(UINT nID) {
  // Turns the command id into a page index counted from 0: ID_SHOW_PAGE_FIRST + 2 activates page
  // 2.
  if (CGalleryTabView* pTabs = GetTabView()) pTabs->SetActiveView(static_cast<int>(nID - ID_SHOW_PAGE_FIRST));
}

// ---- questions of the log's reader ----

BOOL CMainFrame::AnswerQuestion(const std::wstring& question) {
  if (question.rfind(L"shellopen ", 0) == 0) {
    // A shell request as a link or help command makes it: "shelldone <ShellExecute's result>".
    INT_PTR result = reinterpret_cast<INT_PTR>(AfxShellExecute(m_hWnd, L"open", question.c_str() + 10));
    AfxTestLog(L"shelldone %d", static_cast<int>(result));
    return TRUE;
  }
  if (question.rfind(L"where ", 0) == 0) {
    AnswerWhere(question.substr(6));
    return TRUE;
  }
  if (question == L"state") {
    AnswerState();
    return TRUE;
  }
  return FALSE;
}

namespace {
// "where <name> <window> <left> <top> <right> <bottom>", the rectangle in the window's client
// coordinates, for the test to click into.
void LogWhere(const std::wstring& name, HWND hWnd, const RECT& rc) {
  AfxTestLog(L"where %s %p %d %d %d %d", name.c_str(), hWnd, rc.left, rc.top, rc.right, rc.bottom);
}
void LogWhereClient(const std::wstring& name, CWnd* pWnd) {
  CRect rc;
  pWnd->GetClientRect(rc);
  LogWhere(name, pWnd->m_hWnd, rc);
}
}  // namespace

void CMainFrame::AnswerWhere(const std::wstring& name) {
  CGalleryTabView* pTabs = GetTabView();
  auto* pSplit = pTabs ? DYNAMIC_DOWNCAST(CSplitterPage, pTabs->GetPage(1)) : nullptr;
  auto* pControls = pTabs ? DYNAMIC_DOWNCAST(CControlsPage, pTabs->GetPage(2)) : nullptr;
  int index = name.size() > 3 ? _wtoi(name.c_str() + 3) : -1;
  if (pTabs && name.rfind(L"tab", 0) == 0 && index >= 0 && index < pTabs->GetTabControl().GetItemCount()) {
    CRect rc;
    pTabs->GetTabControl().GetItemRect(index, rc);
    LogWhere(name, pTabs->GetTabControl().m_hWnd, rc);
  } else if (pTabs && name.rfind(L"page", 0) == 0 && name.size() > 4 && pTabs->GetPage(_wtoi(name.c_str() + 4))) {
    LogWhereClient(name, pTabs->GetPage(_wtoi(name.c_str() + 4)));
  } else if (pSplit && (name == L"splitleft" || name == L"splitright" || name == L"splitbar")) {
    CWnd* pLeft = pSplit->m_wndSplitter.GetPane(0, 0);
    CWnd* pRight = pSplit->m_wndSplitter.GetPane(0, 1);
    CRect left, right;
    pLeft->GetWindowRect(left);
    pRight->GetWindowRect(right);
    pSplit->m_wndSplitter.ScreenToClient(left);
    pSplit->m_wndSplitter.ScreenToClient(right);
    if (name == L"splitleft") LogWhere(name, pLeft->m_hWnd, left);
    else if (name == L"splitright") LogWhere(name, pRight->m_hWnd, right);
    else LogWhere(name, pSplit->m_wndSplitter.m_hWnd, CRect(left.right, left.top, right.left, left.bottom));
  } else if (pControls && name.rfind(L"check", 0) == 0 && name.size() > 5) {
    CRect rc;
    if (pControls->m_wndChecks.GetItemRect(_wtoi(name.c_str() + 5), rc) == LB_ERR) rc.SetRectEmpty();
    LogWhere(name, pControls->m_wndChecks.m_hWnd, rc);
  } else if (pControls && name.rfind(L"task", 0) == 0 && name.size() > 4) {
    // "task<group>.<task>"
    int group = _wtoi(name.c_str() + 4);
    size_t dot = name.find(L'.');
    int task = dot == std::wstring::npos ? 0 : _wtoi(name.c_str() + dot + 1);
    CRect rc;
    if (!pControls->m_wndTasks.GetTaskRect(group, task, rc)) rc.SetRectEmpty();
    LogWhere(name, pControls->m_wndTasks.m_hWnd, rc);
  } else if (name.rfind(L"ribbon", 0) == 0 && name.size() > 6) {
    // A ribbon element by command id.
    CMFCRibbonBaseElement* pElement = m_wndRibbonBar.FindByID(static_cast<UINT>(_wtoi(name.c_str() + 6)));
    if (pElement) LogWhere(name, m_wndRibbonBar.m_hWnd, pElement->GetRect());
    else AfxTestLog(L"where %s none", name.c_str());
  } else if (name.rfind(L"close", 0) == 0 && name.size() > 5 && PaneFromID(static_cast<UINT>(_wtoi(name.c_str() + 5)))) {
    // A pane's close button, in the pane's window coordinates (it lies in the caption).
    CGalleryPane* pPane = PaneFromID(static_cast<UINT>(_wtoi(name.c_str() + 5)));
    LogWhere(name, pPane->m_hWnd, pPane->HasCloseButton() ? pPane->GetCloseButtonRect() : CRect());
  } else {
    AfxTestLog(L"where %s none", name.c_str());
  }
}

void CMainFrame::AnswerState() {
  CWinApp* app = AfxGetApp();
  CGalleryTabView* pTabs = GetTabView();
  CString title;
  GetWindowText(title);
  AfxTestLog(L"state title %s", title.GetString());
  AfxTestLog(L"state page %d", pTabs ? pTabs->GetTabControl().GetActiveTab() : -1);
  CDocument* pDoc = GetActiveDocument();
  AfxTestLog(L"state doc %d %s", pDoc && pDoc->IsModified() ? 1 : 0, pDoc ? pDoc->GetPathName().GetString() : L"");
  AfxTestLog(L"state locked %d", m_bLocked);
  AfxTestLog(L"state look %u %hs", m_nLook, CMFCVisualManager::GetInstance()->GetRuntimeClass()->m_lpszClassName);
  AfxTestLog(L"state profile %d %s", app->GetProfileInt(kSettings, kInterval, kDefaultInterval),
      app->GetProfileString(kSettings, kLabel, L"").GetString());
  for (int i = 0; app->m_pRecentFileList && i < app->m_pRecentFileList->GetSize(); ++i)
    if (!(*app->m_pRecentFileList)[i].IsEmpty()) AfxTestLog(L"state mru %d %s", i + 1, (*app->m_pRecentFileList)[i].GetString());
  CMFCRibbonBaseElement* pIdle = m_wndStatusBar.FindByID(ID_STATUS_IDLE);
  CMFCRibbonBaseElement* pPage = m_wndStatusBar.FindByID(ID_STATUS_PAGE);
  AfxTestLog(L"state status %s|%s", pIdle ? pIdle->GetText().GetString() : L"", pPage ? pPage->GetText().GetString() : L"");
  // Every ribbon command as its update handler last left it: "ribbon <id> <enabled> <checked>".
  for (UINT nID : m_wndRibbonBar.GetAllCommands())
    if (CMFCRibbonBaseElement* pElement = m_wndRibbonBar.FindByID(nID))
      AfxTestLog(L"state ribbon %u %d %d", nID, pElement->IsDisabled() ? 0 : 1, pElement->IsChecked() ? 1 : 0);
  for (CGalleryPane* pPane : {&m_wndOutline, &m_wndOutput})
    AfxTestLog(L"state pane %d %d %d", pPane->GetDlgCtrlID(), pPane->IsVisible(), pPane->IsDocked());
  if (auto* pControls = pTabs ? DYNAMIC_DOWNCAST(CControlsPage, pTabs->GetPage(2)) : nullptr) {
    AfxTestLog(L"state controls rows %d tree %u checks %d properties %d groups %d", pControls->m_wndList.GetItemCount(),
        pControls->m_wndTree.GetCount(), pControls->m_wndChecks.GetCount(), pControls->m_wndGrid.GetPropertyCount(),
        pControls->m_wndTasks.GetGroupCount());
    AfxTestLog(L"state checks %s", pControls->CheckStates().c_str());
  }
  AfxTestLog(L"state end");
}
