// Installs, starts, stops and deletes a module's kernel-driver service, and loads and unloads
// a minifilter through the filter manager. Every operation reports plain success or failure.
// Used only from the thread that creates and releases the module.
#pragma once

#include <windows.h>

#include <string>

class CNtDriverController {
 public:
  CNtDriverController() = default;
  virtual ~CNtDriverController();
  CNtDriverController(const CNtDriverController&) = delete;
  CNtDriverController& operator=(const CNtDriverController&) = delete;

  void SetServiceName(const wchar_t* pszName) { m_strServiceName = pszName ? pszName : L""; }
  void SetDisplayName(const wchar_t* pszName) { m_strDisplayName = pszName ? pszName : L""; }

  // A kernel-driver service started on demand; one of that name that exists (or is marked for
  // deletion) is opened instead. True when a service handle is held.
  bool Install(const wchar_t* pszImagePath);
  // A file-system-driver service in the minifilter load-order group, with its volatile
  // instance values. They are written also for a service that already existed: being
  // volatile, those of a service left over from before a restart are gone.
  bool InstallMiniFilter(const wchar_t* pszImagePath, const wchar_t* pszAltitude);
  bool Start();
  // Polls until the service reports nState; false when a query fails or, so that a driver
  // stuck in a pending state cannot hang its module's creation, after kStateWaitLimitMs.
  bool WaitForState(DWORD nState);
  // Stops the service and its dependants; always false.
  bool Stop();
  bool StopDependentServices();
  bool Remove();
  // Up to six attempts, 300 ms apart.
  bool LoadFilter();
  bool UnloadFilter();

  static void StopServiceIfRunning(SC_HANDLE hManager, const wchar_t* pszName);
  // Pause between two status queries: a tenth of the wait hint, within 1 to 10 seconds.
  static DWORD PauseForWaitHint(DWORD nWaitHint);
  // Pause while a dependant stops: its wait hint, never past the end of the stop's time
  // budget (a hint of INFINITE would otherwise hang the module's release).
  static DWORD DependantPause(DWORD nWaitHint, DWORD nElapsed);

  static constexpr DWORD kStateWaitLimitMs = 30000;
  static constexpr DWORD kDependantStopLimitMs = 30000;
  static constexpr int kFilterLoadAttempts = 6;
  static constexpr DWORD kFilterLoadPauseMs = 300;

  SC_HANDLE ServiceHandle() const { return m_hService; }

 private:
  bool OpenManager();
  bool WriteInstanceValues(const wchar_t* pszAltitude);

  SC_HANDLE m_hManager = nullptr;
  SC_HANDLE m_hService = nullptr;
  std::wstring m_strServiceName;
  std::wstring m_strDisplayName;
};
