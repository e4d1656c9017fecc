/* Filter-manager user library for Wine, which has no filter manager. A filter is a driver
 * service: loading starts it and unloading stops it; its communication ports are devices of
 * that driver (fltport.h). Installed into the private prefix only: on Windows the program uses
 * the system's library. */
#include <windows.h>

#include <fltuser.h>

#include "fltport.h"

/* Wine reports a driver service's new state at once; the limit only guards against a hang. */
#define STATE_WAIT_MS 10000
#define STATE_POLL_MS 10

static HRESULT LastError(void) {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

static BOOL WaitForState(SC_HANDLE service, DWORD state) {
  DWORD start = GetTickCount();
  SERVICE_STATUS status;
  for (;;) {
    if (!QueryServiceStatus(service, &status)) return FALSE;
    if (status.dwCurrentState == state) return TRUE;
    if (GetTickCount() - start >= STATE_WAIT_MS) {
      SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
      return FALSE;
    }
    Sleep(STATE_POLL_MS);
  }
}

static SC_HANDLE OpenFilterService(SC_HANDLE* manager, LPCWSTR name, DWORD access) {
  SC_HANDLE service;
  *manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
  if (!*manager) return NULL;
  service = OpenServiceW(*manager, name, access);
  if (!service) {
    DWORD error = GetLastError();
    CloseServiceHandle(*manager);
    *manager = NULL;
    /* A filter that is not installed is one that was not found. */
    SetLastError(error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_FILE_NOT_FOUND : error);
  }
  return service;
}

HRESULT WINAPI FilterLoad(LPCWSTR lpFilterName) {
  SC_HANDLE manager, service;
  HRESULT result = S_OK;
  if (!lpFilterName || !*lpFilterName) return E_INVALIDARG;
  service = OpenFilterService(&manager, lpFilterName, SERVICE_START | SERVICE_QUERY_STATUS);
  if (!service) return LastError();
  if (!StartServiceW(service, 0, NULL) || !WaitForState(service, SERVICE_RUNNING)) result = LastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

HRESULT WINAPI FilterUnload(LPCWSTR lpFilterName) {
  SC_HANDLE manager, service;
  SERVICE_STATUS status;
  HRESULT result = S_OK;
  if (!lpFilterName || !*lpFilterName) return E_INVALIDARG;
  service = OpenFilterService(&manager, lpFilterName, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) return LastError();
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status) || !WaitForState(service, SERVICE_STOPPED)) {
    result = LastError();
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

/* The options have no meaning here. */
HRESULT WINAPI FilterConnectCommunicationPort(LPCWSTR lpPortName, DWORD dwOptions, LPCVOID lpContext,
                                              WORD wSizeOfContext, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                              HANDLE* hPort) {
  WCHAR device[MAX_PATH];
  size_t length;
  HANDLE handle;
  DWORD returned;
  (void)dwOptions;
  if (!hPort) return E_INVALIDARG;
  *hPort = INVALID_HANDLE_VALUE;
  if (!lpPortName || lpPortName[0] != L'\\' || !lpPortName[1]) return E_INVALIDARG;
  length = lstrlenW(lpPortName + 1);
  if (length + 5 > MAX_PATH) return E_INVALIDARG;
  lstrcpyW(device, L"\\\\.\\");
  lstrcatW(device, lpPortName + 1);
  handle = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       lpSecurityAttributes, OPEN_EXISTING, 0, NULL);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (!DeviceIoControl(handle, IOCTL_FLT_PORT_CONNECT, (LPVOID)lpContext, lpContext ? wSizeOfContext : 0, NULL, 0,
                       &returned, NULL)) {
    HRESULT refused = LastError();
    CloseHandle(handle);
    return refused;
  }
  *hPort = handle;
  return S_OK;
}

HRESULT WINAPI FilterSendMessage(HANDLE hPort, LPVOID lpInBuffer, DWORD dwInBufferSize, LPVOID lpOutBuffer,
                                 DWORD dwOutBufferSize, LPDWORD lpBytesReturned) {
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(hPort, IOCTL_FLT_PORT_MESSAGE, lpInBuffer, dwInBufferSize, lpOutBuffer,
                            dwOutBufferSize, &returned, NULL);
  if (lpBytesReturned) *lpBytesReturned = returned;
  return ok ? S_OK : LastError();
}
