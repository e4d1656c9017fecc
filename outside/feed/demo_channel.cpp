#include "demo_channel.h"

#include <vector>

DemoChannel::~DemoChannel() {
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  if (event_) CloseHandle(event_);
}

bool DemoChannel::Create() {
  static LONG next = 0;
  name_ = L"\\\\.\\pipe\\TarvikDemo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(InterlockedIncrement(&next));
  pipe_ = CreateNamedPipeW(name_.c_str(),
                           PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                               PIPE_REJECT_REMOTE_CLIENTS,
                           1, 4096, 4096, 0, nullptr);
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return pipe_ != INVALID_HANDLE_VALUE && event_;
}

bool DemoChannel::Wait(OVERLAPPED* ov, HANDLE other, DWORD timeoutMs, DWORD* bytes) {
  HANDLE events[2] = {ov->hEvent, other};
  DWORD woke = WaitForMultipleObjects(other ? 2 : 1, events, FALSE, timeoutMs);
  if (woke != WAIT_OBJECT_0) {
    CancelIo(pipe_);
    GetOverlappedResult(pipe_, ov, bytes, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe_, ov, bytes, FALSE) != FALSE;
}

bool DemoChannel::Accept(HANDLE process, DWORD timeoutMs) {
  OVERLAPPED ov = {};
  ov.hEvent = event_;
  ResetEvent(event_);
  if (ConnectNamedPipe(pipe_, &ov)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return true;
  if (error != ERROR_IO_PENDING) return false;
  DWORD bytes = 0;
  return Wait(&ov, process, timeoutMs, &bytes);
}

void DemoChannel::Tell(const std::wstring& request) {
  OVERLAPPED ov = {};
  ov.hEvent = event_;
  ResetEvent(event_);
  DWORD bytes = 0;
  if (!WriteFile(pipe_, request.data(), DWORD(request.size() * 2), nullptr, &ov) &&
      GetLastError() != ERROR_IO_PENDING) {
    return;
  }
  Wait(&ov, nullptr, 5000, &bytes);
}

std::wstring DemoChannel::Ask(const std::wstring& request, DWORD timeoutMs) {
  Tell(request);
  std::vector<wchar_t> reply(1024);
  OVERLAPPED ov = {};
  ov.hEvent = event_;
  ResetEvent(event_);
  DWORD bytes = 0;
  if (!ReadFile(pipe_, reply.data(), DWORD(reply.size() * 2), nullptr, &ov) &&
      GetLastError() != ERROR_IO_PENDING) {
    return {};
  }
  if (!Wait(&ov, nullptr, timeoutMs, &bytes)) return {};
  return std::wstring(reply.data(), bytes / 2);
}
