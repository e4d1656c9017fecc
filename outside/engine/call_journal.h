// The calls that change what the engine captures, one line each in the order they were carried
// out: "ClearData", "Run", "Stop", "AddAdapter <name> <flag>", "RemoveAdapter <name>". A call
// that a test made fail is not carried out and not written. Read and emptied through the
// private feed; any thread, guarded by its own lock.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CallJournal {
 public:
  CallJournal() { InitializeCriticalSection(&lock_); }
  ~CallJournal() { DeleteCriticalSection(&lock_); }
  CallJournal(const CallJournal&) = delete;
  CallJournal& operator=(const CallJournal&) = delete;

  void Add(const std::wstring& line);
  // The lines, each ending in "\n".
  std::wstring Text() const;
  void Clear();

 private:
  // The oldest lines fall out first: a long session does not grow the engine without bound.
  static constexpr size_t kMaxLines = 4096;
  mutable CRITICAL_SECTION lock_;
  std::vector<std::wstring> lines_;
};
