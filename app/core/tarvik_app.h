// The application object: the settings record and the online-settings values, the crash
// reporter, the single-document template (document, main frame, tab view) and the start-up
// order that hosts the engine and the monitor modules; the About box.
#pragma once

#include "appfw.h"
#include "project_settings.h"

class CMainFrame;

class CTarvikApp : public CWinAppEx {
 public:
  CTarvikApp();

  UINT m_nAppLook = 0;           // look command last chosen; the frame's constructor reads it
  BOOL m_bHiColorIcons = TRUE;   // high-colour menu images and pane icon
  CProjectSettings m_ProjectSettings;
  CString m_strCompanyName;
  HICON m_hAppIcon = nullptr;    // icon 128, from step 11 of start-up on
  // Values of the online settings file, built-in defaults until it is read.
  CString m_strRegisterServiceUrl;
  CString m_strSupportEmail;
  CString m_strSMTPServer;
  CString m_strSMTPAccount;
  CString m_strSMTPPassword;     // no built-in password; handed to the crash reporter only
  CString m_strCurrentVersion;
  CString m_strReleaseDate;      // read and kept, used nowhere
  CString m_strHelpUrl;
  CString m_strReleaseNotesUrl;
  void* m_pCrashReporter = nullptr;  // what the crash reporter's Install returned
  CString m_strAppTitle;         // string 57344: the application's name

  BOOL InitInstance() override;
  int ExitInstance() override;
  void PreLoadState() override;
  // Writes the settings file while the main frame saves its state on closing.
  void SaveCustomState() override;
  void LoadApplicationSettings();
  void LoadOnlineSettings();

  CProjectSettings& GetSettings() { return m_ProjectSettings; }
  // The program folder, ending with '\'; the settings file "data\ProjectSettings.data" in it.
  static CString GetProgramFolder();
  static CString GetDataFolder();
  static CString GetSettingsFilePath();

  void OnAppAbout();

 protected:
  void RecreateInterfaceFonts();
  void InstallCrashReporter();
  void OfferUpdate();
  // Step 8 of start-up: a fresh document, then the file the command line names, if any.
  BOOL ProcessCommandLine();
  DECLARE_MESSAGE_MAP()
};

inline CTarvikApp* GetTarvikApp() { return static_cast<CTarvikApp*>(AfxGetApp()); }

// The About box (dialog 100).
class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();
  BOOL OnInitDialog() override;
};
