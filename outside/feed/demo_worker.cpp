// TarvikDemoWorker.exe: the processes of a played trace. Windowless; copied under the trace's
// names and started with the trace's command line, it only does what its feed asks over the
// channel named in its environment (load a library, end), and ends when the channel breaks or
// after ten minutes, whichever comes first.
#include <windows.h>

#include <string>

#include "demo_channel.h"

namespace {

constexpr DWORD kLifetimeMs = 10 * 60 * 1000;

DWORD WINAPI EndInTime(void*) {
  Sleep(kLifetimeMs);
  ExitProcess(0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  CreateThread(nullptr, 0, EndInTime, nullptr, 0, nullptr);
  wchar_t name[256] = {};
  if (!GetEnvironmentVariableW(kDemoChannelVariable, name, 256)) return 0;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
    pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) Sleep(50);
  }
  if (pipe == INVALID_HANDLE_VALUE) return 0;
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  wchar_t buffer[1024];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer - 2, &got, nullptr)) {
    std::wstring request(buffer, got / 2);
    if (request == L"exit") break;
    std::wstring answer = L"error unknown request";
    if (request.compare(0, 5, L"load ") == 0) {
      // Kept loaded for the rest of the worker's life, as the trace's process would.
      answer = LoadLibraryW(request.c_str() + 5) ? L"ok" : L"error " + std::to_wstring(GetLastError());
    }
    DWORD written = 0;
    WriteFile(pipe, answer.data(), DWORD(answer.size() * 2), &written, nullptr);
  }
  CloseHandle(pipe);
  return 0;
}
