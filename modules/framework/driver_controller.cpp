/*
 * Drives a kernel driver through the service control manager, and a minifilter also through the
 * filter manager. Install or InstallMiniFilter obtains the service handle that Start, Stop and
 * Remove depend on; LoadFilter and UnloadFilter work by service name alone. For a minifilter, the
 * registry values written by InstallMiniFilter must exist before LoadFilter. The service entry is
 * meant to last no longer than the controller: the destructor deletes it if Remove has not done
 * so.
 */
#include "driver_controller.h"

#include <fltuser.h>

#include <vector>

namespace {

// REG_SZ data is counted in bytes and includes the terminating null: a two-character value is
// stored as 3 * 2 = 6 bytes.
bool SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Opens the key if it exists already. The caller closes the handle.
HKEY CreateVolatileKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

}  // namespace

// DeleteService only marks the entry; the manager removes it once the service has stopped and
// every handle to it is closed. The handle must therefore be closed here too.
CNtDriverController::~CNtDriverController() {
  if (m_hService) {
    DeleteService(m_hService);
    CloseServiceHandle(m_hService);
  }
  if (m_hManager) CloseServiceHandle(m_hManager);
}

bool CNtDriverController::OpenManager() {
  if (!m_hManager) m_hManager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  return m_hManager != nullptr;
}

// Best effort: a missing or already stopped service is no error, and the method returns without
// waiting for the stop to finish.
void CNtDriverController::StopServiceIfRunning(SC_HANDLE hManager, const wchar_t* pszName) {
  SC_HANDLE service = OpenServiceW(hManager, pszName, SERVICE_ALL_ACCESS);
  if (!service) return;
  SERVICE_STATUS status;
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  CloseServiceHandle(service);
}

bool CNtDriverController::Install(const wchar_t* pszImagePath) {
  if (!OpenManager()) return false;
  // Done even when the handle is already held. If an earlier instance stayed running, Start would
  // meet ERROR_SERVICE_ALREADY_RUNNING and report success for it.
  StopServiceIfRunning(m_hManager, m_strServiceName.c_str());
  if (m_hService) return true;
  m_hService = CreateServiceW(m_hManager, m_strServiceName.c_str(), m_strDisplayName.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, pszImagePath, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
  if (!m_hService) {
    DWORD error = GetLastError();
    if (error == ERROR_SERVICE_EXISTS || error == ERROR_SERVICE_MARKED_FOR_DELETE) {
      // An opened service keeps its stored configuration; pszImagePath applies only to a newly
      // created one.
      m_hService = OpenServiceW(m_hManager, m_strServiceName.c_str(), SERVICE_ALL_ACCESS);
    }
  }
  return m_hService != nullptr;
}

bool CNtDriverController::InstallMiniFilter(const wchar_t* pszImagePath, const wchar_t* pszAltitude) {
  if (!pszImagePath || !*pszImagePath || !pszAltitude || !*pszAltitude || !OpenManager()) return false;
  if (!m_hService) {
    // The dependency list must end with two nulls: one is written in the literal, the compiler
    // adds the other. Depending on FltMgr makes the manager start the filter manager first.
    m_hService = CreateServiceW(m_hManager, m_strServiceName.c_str(), m_strDisplayName.c_str(), SERVICE_ALL_ACCESS,
                                SERVICE_FILE_SYSTEM_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, pszImagePath,
                                L"FSFilter Activity Monitor", nullptr, L"FltMgr\0", nullptr, nullptr);
    if (!m_hService) {
      DWORD error = GetLastError();
      if (error != ERROR_SERVICE_EXISTS && error != ERROR_SERVICE_MARKED_FOR_DELETE) return false;
      m_hService = OpenServiceW(m_hManager, m_strServiceName.c_str(), SERVICE_ALL_ACCESS);
      if (!m_hService) return false;
    }
  }
  return WriteInstanceValues(pszAltitude);
}

// For a service named abc this writes DefaultInstance = "abc Instance" under its Instances key,
// then Altitude and Flags under the subkey "abc Instance". The filter manager finds the altitude
// by following that name, so both strings must match.
bool CNtDriverController::WriteInstanceValues(const wchar_t* pszAltitude) {
  std::wstring instances = L"SYSTEM\\CurrentControlSet\\Services\\" + m_strServiceName + L"\\Instances";
  std::wstring instanceName = m_strServiceName + L" Instance";
  HKEY key = CreateVolatileKey(instances);
  if (!key) return false;
  bool ok = SetText(key, L"DefaultInstance", instanceName);
  RegFlushKey(key);
  RegCloseKey(key);
  if (!ok) return false;

  // Windows refuses a non-volatile key below a volatile one, so the subkey has to be volatile as
  // well.
  key = CreateVolatileKey(instances + L"\\" + instanceName);
  if (!key) return false;
  DWORD flags = 0;
  ok = SetText(key, L"Altitude", pszAltitude) &&
       RegSetValueExW(key, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags) == ERROR_SUCCESS;
  RegFlushKey(key);
  RegCloseKey(key);
  return ok;
}

bool CNtDriverController::Start() {
  if (!m_hService) return false;
  // A successful StartServiceW does not yet mean the service is running, hence the wait; a service
  // that already runs counts as started.
  if (StartServiceW(m_hService, 0, nullptr)) return WaitForState(SERVICE_RUNNING);
  return GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

// A hint of 0 gives 1000 ms, 25000 gives 2500 and 200000 gives 10000.
DWORD CNtDriverController::PauseForWaitHint(DWORD nWaitHint) {
  DWORD pause = nWaitHint / 10;
  if (pause < 1000) pause = 1000;
  if (pause > 10000) pause = 10000;
  return pause;
}

DWORD CNtDriverController::DependantPause(DWORD nWaitHint, DWORD nElapsed) {
  // Also keeps the unsigned subtraction below from wrapping. With 12000 ms elapsed, a hint of
  // INFINITE is cut to 18000.
  if (nElapsed >= kDependantStopLimitMs) return 0;
  DWORD left = kDependantStopLimitMs - nElapsed;
  return nWaitHint < left ? nWaitHint : left;
}

bool CNtDriverController::WaitForState(DWORD nState) {
  DWORD start = GetTickCount();
  for (;;) {
    SERVICE_STATUS status;
    if (!m_hService || !QueryServiceStatus(m_hService, &status)) return false;
    if (status.dwCurrentState == nState) return true;
    // Unsigned subtraction stays correct when the tick count wraps to 0 during the wait.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kStateWaitLimitMs) return false;
    DWORD pause = PauseForWaitHint(status.dwWaitHint);
    // The last pause is cut to the time left, so the state is queried once more at the limit: at
    // 29500 ms a pause of 1000 becomes 500.
    Sleep(pause < kStateWaitLimitMs - elapsed ? pause : kStateWaitLimitMs - elapsed);
  }
}

bool CNtDriverController::Stop() {
  if (!m_hManager || !m_hService) return false;
  SERVICE_STATUS status;
  if (QueryServiceStatus(m_hService, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    // The service manager refuses to stop a service while others that depend on it are running, so
    // these go first.
    StopDependentServices();
    ControlService(m_hService, SERVICE_CONTROL_STOP, &status);
    QueryServiceStatus(m_hService, &status);
  }
  return false;
}

bool CNtDriverController::StopDependentServices() {
  if (!m_hManager || !m_hService) return false;
  DWORD needed = 0, count = 0;
  // With no buffer the call succeeds only if there are no active dependants; otherwise it fails
  // with ERROR_MORE_DATA and sets needed.
  if (EnumDependentServicesW(m_hService, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;
  if (GetLastError() != ERROR_MORE_DATA) return false;
  // The entries' name pointers point into this same buffer, so it must outlive the loop.
  std::vector<BYTE> buffer(needed);
  auto* list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
  if (!EnumDependentServicesW(m_hService, SERVICE_ACTIVE, list, needed, &needed, &count)) return false;
  // One time budget covers all dependants together: if the first takes 20 seconds, the rest share
  // the remaining 10.
  DWORD start = GetTickCount();
  for (DWORD i = 0; i < count; ++i) {
    SC_HANDLE dependant = OpenServiceW(m_hManager, list[i].lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!dependant) return false;
    SERVICE_STATUS status;
    bool ok = ControlService(dependant, SERVICE_CONTROL_STOP, &status) != FALSE;
    while (ok && status.dwCurrentState != SERVICE_STOPPED) {
      Sleep(DependantPause(status.dwWaitHint, GetTickCount() - start));
      ok = QueryServiceStatus(dependant, &status) && GetTickCount() - start < kDependantStopLimitMs;
    }
    CloseServiceHandle(dependant);
    if (!ok) return false;
  }
  return true;
}

bool CNtDriverController::Remove() {
  if (!m_hService) return false;
  bool deleted = DeleteService(m_hService) != FALSE;
  CloseServiceHandle(m_hService);
  // Cleared even when the deletion failed, so that the destructor does not use the closed handle
  // again.
  m_hService = nullptr;
  return deleted;
}

bool CNtDriverController::LoadFilter() {
  for (int attempt = 0; attempt < kFilterLoadAttempts; ++attempt) {
    // Pauses only between attempts: six failures sleep five times, 1500 ms in all.
    if (attempt) Sleep(kFilterLoadPauseMs);
    if (SUCCEEDED(FilterLoad(m_strServiceName.c_str()))) return true;
  }
  return false;
}

bool CNtDriverController::UnloadFilter() { return SUCCEEDED(FilterUnload(m_strServiceName.c_str())); }
