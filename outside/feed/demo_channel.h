// The feed's line to each demo worker it starts: a message pipe named in the worker's
// environment. Requests "load <path>" (answered "ok" or "error <code>") and "exit"; a worker
// whose channel breaks ends, so none outlives its feed.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t kDemoChannelVariable[] = L"TARVIK_DEMO_CHANNEL";

class DemoChannel {
 public:
  DemoChannel() = default;
  ~DemoChannel();
  DemoChannel(const DemoChannel&) = delete;
  DemoChannel& operator=(const DemoChannel&) = delete;

  bool Create();  // a new pipe of this process
  const std::wstring& Name() const { return name_; }
  // Waits for the worker to connect; false when it ended or the time ran out.
  bool Accept(HANDLE process, DWORD timeoutMs);
  // The answer to a request, empty when none came in time.
  std::wstring Ask(const std::wstring& request, DWORD timeoutMs);
  void Tell(const std::wstring& request);

 private:
  bool Wait(OVERLAPPED* ov, HANDLE other, DWORD timeoutMs, DWORD* bytes);
  std::wstring name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
};
