// The one worker thread of a running module, started by run or resume. Stop, pause and release
// wait for it and end it by force only when it has not finished within five minutes.
#pragma once

#include <windows.h>

class CModuleWorker {
 public:
  static constexpr DWORD kWaitMs = 300000;

  CModuleWorker() = default;
  CModuleWorker(const CModuleWorker&) = delete;
  CModuleWorker& operator=(const CModuleWorker&) = delete;
  ~CModuleWorker() { Close(); }

  void Start(LPTHREAD_START_ROUTINE pEntry, void* pParam) {
    Close();
    m_hThread = CreateThread(nullptr, 0, pEntry, pParam, 0, nullptr);
  }
  bool IsStarted() const { return m_hThread != nullptr; }

  // Waits for the thread's end, terminating it after kWaitMs, and forgets it.
  void Join() {
    if (!m_hThread) return;
    if (WaitForSingleObject(m_hThread, kWaitMs) == WAIT_TIMEOUT) TerminateThread(m_hThread, 1);
    Close();
  }

  // Forgets the thread without waiting (it has ended or is being abandoned).
  void Close() {
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
  }

 private:
  HANDLE m_hThread = nullptr;
};
