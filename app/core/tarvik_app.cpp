#include "tarvik_app.h"

#include <cstdlib>

#include "CrashRpt.h"
#include "main_frame.h"
#include "module_util.h"
#include "new_version_dlg.h"
#include "online_settings.h"
#include "resource.h"
#include "settings_file.h"
#include "site_address.h"
#include "tarvik_doc.h"
#include "tarvik_view.h"
#include "testmode.h"

namespace {
constexpr LPCWSTR kSettingsSection = L"Settings";
constexpr LPCWSTR kUpgradeTips = L"UpgradeTips";
constexpr UINT kRecentFiles = 4;
constexpr int kTooltipDescriptionWidth = 200;
constexpr double kProgramVersion = 1.0;

// The single-document template. The first document's frame hosts the engine and the modules;
// when that fails the hosting step has told the user already, so no second box follows.
class CTarvikDocTemplate : public CSingleDocTemplate {
 public:
  using CSingleDocTemplate::CSingleDocTemplate;
  CDocument* OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible = TRUE) override {
    if (!m_pOnlyDoc) {
      CDocument* pDoc = CreateNewDocument();
      if (!pDoc) return nullptr;
      BOOL bAutoDelete = pDoc->m_bAutoDelete;
      pDoc->m_bAutoDelete = FALSE;
      CFrameWnd* pFrame = CreateNewFrame(pDoc, nullptr);
      pDoc->m_bAutoDelete = bAutoDelete;
      if (!pFrame) {
        delete pDoc;
        return nullptr;
      }
      // The main window is known before the document's first operation runs.
      CWinApp* app = AfxGetApp();
      if (app && !app->m_pMainWnd) app->m_pMainWnd = pFrame;
    }
    return CSingleDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
  }
};

CStringA ToAnsi(const CString& text) {
  int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
  CStringA out;
  if (n > 0) {
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, text.GetLength(), out.GetBuffer(n), n, nullptr, nullptr);
    out.ReleaseBuffer(n);
  }
  return out;
}
}  // namespace

BEGIN_MESSAGE_MAP(CTarvikApp, CWinAppEx)
  ON_COMMAND(ID_APP_ABOUT, &CTarvikApp::OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, &CWinApp::OnOpenRecentFile)
  ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CTarvikApp::CTarvikApp()
    : m_strCompanyName(L"Velkorin"),
      m_strRegisterServiceUrl(GetWebServiceAddress()),
      m_strSupportEmail(L"support@velkorin.example"),
      m_strSMTPServer(L"mail.velkorin.example"),
      m_strSMTPAccount(L"crashreport@velkorin.example"),
      m_strCurrentVersion(L"1.0"),
      m_strReleaseDate(L"0000-00-00"),
      m_strHelpUrl(GetHelpAddress()),
      m_strReleaseNotesUrl(GetReleaseNotesAddress()) {
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS;
  SetAppID(L"Tarvik.AppID.NoVersion");
}

CString CTarvikApp::GetProgramFolder() { return GetModuleDirectory(nullptr); }
CString CTarvikApp::GetDataFolder() { return GetProgramFolder() + L"data"; }
CString CTarvikApp::GetSettingsFilePath() { return GetProgramFolder() + L"data\\ProjectSettings.data"; }

BOOL CTarvikApp::InitInstance() {
  AfxEnableTestMode(L"TARVIK_TEST_LOG");
  // The application's name is its title string, not the program file's name: it names the
  // profile key and is the agent of the program's internet sessions.
  if (m_strAppTitle.LoadString(AFX_IDS_APP_TITLE)) {
    m_pszAppName = m_strAppTitle;
    AfxGetModuleState()->m_lpszCurrentAppName = m_pszAppName;
  }
  RecreateInterfaceFonts();
  LoadOnlineSettings();
  InstallCrashReporter();

  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES};
  icc.dwICC = 0xFF;
  ::InitCommonControlsEx(&icc);
  CWinAppEx::InitInstance();

  if (!AfxOleInit()) {
    AfxMessageBox(IDP_OLE_INIT_FAILED);
    return FALSE;
  }

  AfxEnableControlContainer();
  EnableTaskbarInteraction(FALSE);
  SetRegistryKey(m_strCompanyName);
  LoadStdProfileSettings(kRecentFiles);
  InitContextMenuManager();
  InitKeyboardManager();
  InitTooltipManager();
  CMFCToolTipInfo ttParams;
  ttParams.m_bVislManagerTheme = TRUE;
  ttParams.m_nMaxDescrWidth = kTooltipDescriptionWidth;
  GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &ttParams);

  auto* pTemplate = new CTarvikDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTarvikDoc), RUNTIME_CLASS(CMainFrame),
                                           RUNTIME_CLASS(CTarvikView));
  AddDocTemplate(pTemplate);

  if (!ProcessCommandLine()) return FALSE;
  return TRUE;
}

BOOL CTarvikApp::ProcessCommandLine() {
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  // A file named on the command line (or opened from the shell) opens once the program stands;
  // the frame is made with a fresh document first.
  CString strOpenFile;
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
    strOpenFile = cmdInfo.m_strFileName;
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
  }
  if (!ProcessShellCommand(cmdInfo)) return FALSE;

  LoadApplicationSettings();

  m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->DragAcceptFiles();

  // A file that cannot be opened leaves the empty program running; the document says why.
  if (!strOpenFile.IsEmpty()) {
    CDocument* pDoc = OpenDocumentFile(strOpenFile);
    AfxTestLog(L"start open %s %d", strOpenFile.GetString(), pDoc ? 1 : 0);
  }

  m_hAppIcon = LoadIcon(IDR_MAINFRAME);
  OfferUpdate();
  return TRUE;
}

void CTarvikApp::RecreateInterfaceFonts() {
  AFX_GLOBAL_DATA* pData = GetGlobalData();
  for (CFont* pFont : {&pData->fontRegular, &pData->fontBold, &pData->fontTooltip}) {
    LOGFONTW lf = {};
    if (!pFont->GetSafeHandle() || !pFont->GetLogFont(&lf)) continue;
    pFont->DeleteObject();
    lf.lfQuality = CLEARTYPE_QUALITY;
    pFont->CreateFontIndirect(&lf);
  }
}

void CTarvikApp::InstallCrashReporter() {
  CString subject;
  subject.Format(L"Tarvik's Crash Report(%s)", GetModuleVersionString(nullptr).GetString());
  // Only the call's return matters; its result is kept and not looked at.
  m_pCrashReporter = Install(nullptr, ToAnsi(m_strSupportEmail), ToAnsi(subject), ToAnsi(m_strSMTPServer),
                             ToAnsi(m_strSMTPAccount), ToAnsi(m_strSMTPPassword));
}

void CTarvikApp::OfferUpdate() {
  if (GetProfileInt(kSettingsSection, kUpgradeTips, 0) != 0) return;
  // A version that is not a number reads as 0 and offers nothing.
  if (!IsNewerVersion(m_strCurrentVersion)) return;
  CNewVersionAvailabilityDlg dlg(m_pMainWnd);
  if (dlg.DoModal() != IDOK) return;
  if (dlg.m_bDoNotAskAgain) WriteProfileInt(kSettingsSection, kUpgradeTips, 1);
  if (!dlg.m_bLater)
    AfxShellExecute(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, L"open", GetInstallerAddress(), nullptr, nullptr,
                    SW_SHOWNORMAL);
}

int CTarvikApp::ExitInstance() {
  SaveStdProfileSettings();
  AfxOleTerm(FALSE);
  return CWinAppEx::ExitInstance();
}

void CTarvikApp::PreLoadState() {
  CContextMenuManager* pMenus = GetContextMenuManager();
  if (!pMenus) return;
  // A view that shows one of these adds its menu resource; until then the name stays unknown.
  pMenus->AddMenu(IDS_PROCESS_TREE_MENU, IDR_PROCESS_TREE_MENU);
  pMenus->AddMenu(IDS_EVENTS_MENU, IDR_EVENTS_MENU);
  pMenus->AddMenu(IDS_REPORTS_MENU, IDR_REPORTS_MENU);
  pMenus->AddMenu(IDS_NETWORK_LABEL, IDR_NETWORK_MENU);
}

void CTarvikApp::LoadApplicationSettings() {
  auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, m_pMainWnd);
  LoadSettingsFile(GetSettingsFilePath(), m_ProjectSettings, pFrame ? static_cast<IQznGraphManager*>(pFrame->m_pGraphManager) : nullptr);
}

void CTarvikApp::SaveCustomState() {
  auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, m_pMainWnd);
  BOOL saved = SaveSettingsFile(GetSettingsFilePath(), m_ProjectSettings, pFrame ? static_cast<IQznGraphManager*>(pFrame->m_pGraphManager) : nullptr);
  AfxTestLog(L"settings saved %d", saved);
}

void CTarvikApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

// ---- About box ----

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CString format, version, title;
  format.LoadString(IDS_ABOUT_VERSION);
  version.Format(format, kProgramVersion, GetModuleVersionString(nullptr).GetString());
  title.LoadString(AFX_IDS_APP_TITLE);
  CFont* pBold = &GetGlobalData()->fontBold;
  if (CWnd* pVersion = GetDlgItem(IDC_ABOUT_VERSION)) {
    pVersion->SetWindowText(version);
    pVersion->SetFont(pBold);
  }
  if (CWnd* pTitle = GetDlgItem(IDC_ABOUT_TITLE)) {
    pTitle->SetWindowText(title);
    pTitle->SetFont(pBold);
  }
  return TRUE;
}
