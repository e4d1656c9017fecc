// What the feedback and update dialogs need of the application: its online-settings values and
// its icon. The program's application object answers; tests set a host of their own.
#pragma once

#include "appfw.h"

class IWebHost {
 public:
  virtual CString GetWebServiceUrl() const = 0;   // online setting RegisterServirceUrl
  virtual CString GetCurrentVersion() const = 0;  // online setting CurrentTarvikVersion
  virtual CString GetReleaseNotesUrl() const = 0;  // online setting ReleaseNotes
  virtual HICON GetAppIcon() const = 0;

 protected:
  ~IWebHost() = default;
};

// The host the dialogs ask; null until the application (or a test) sets one.
void SetWebHost(IWebHost* pHost);
IWebHost* GetWebHost();
