// The application's side of the web requests, built into the application object's library:
// the online settings read into its members at start-up, and its answers to the web dialogs.
#include "online_settings.h"
#include "site_address.h"
#include "tarvik_app.h"
#include "web_host.h"

namespace {

// The application's member for each key of the online settings, in the keys' order.
CString CTarvikApp::* const kMembers[kOnlineSettingCount] = {
    &CTarvikApp::m_strRegisterServiceUrl, &CTarvikApp::m_strSupportEmail,   &CTarvikApp::m_strSMTPServer,
    &CTarvikApp::m_strSMTPAccount,        &CTarvikApp::m_strSMTPPassword,   &CTarvikApp::m_strCurrentVersion,
    &CTarvikApp::m_strReleaseDate,        &CTarvikApp::m_strHelpUrl,        &CTarvikApp::m_strReleaseNotesUrl,
};

class CAppWebHost : public IWebHost {
 public:
  explicit CAppWebHost(CTarvikApp& app) : m_app(app) {}
  CString GetWebServiceUrl() const override { return m_app.m_strRegisterServiceUrl; }
  CString GetCurrentVersion() const override { return m_app.m_strCurrentVersion; }
  CString GetReleaseNotesUrl() const override { return m_app.m_strReleaseNotesUrl; }
  HICON GetAppIcon() const override { return m_app.m_hAppIcon; }

 private:
  CTarvikApp& m_app;
};

}  // namespace

void CTarvikApp::LoadOnlineSettings() {
  // From here on the feedback and update dialogs ask this application object.
  static CAppWebHost host(*this);
  SetWebHost(&host);

  COnlineSettings values;
  for (int key = 0; key < kOnlineSettingCount; ++key) values.value[key] = this->*kMembers[key];
  // Without the file (no network, no server, the program folder not writable) the built-in
  // values stay, and nobody is told.
  if (!ReadOnlineSettings(GetProgramFolder(), GetOnlineSettingsSite(), GetLanguageSection(), values)) return;
  for (int key = 0; key < kOnlineSettingCount; ++key) this->*kMembers[key] = values.value[key];
}
