// What all parts of one engine share: its logs, statistics, host names and test faults.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "call_journal.h"
#include "dns_table.h"
#include "log_collection.h"
#include "stat_store.h"

// Log types of the engine's own logs.
constexpr uint32_t kLogMail = 1;
constexpr uint32_t kLogHttpRequest = 2;
constexpr uint32_t kLogConversation = 3;
constexpr uint32_t kLogDnsQuery = 4;
constexpr uint32_t kLogDetection = 11;

// Failures a test asks for, by "Interface.Method" name. Set and read from any thread: guarded
// by the table's lock.
class FaultTable {
 public:
  FaultTable() { InitializeCriticalSection(&lock_); }
  ~FaultTable() { DeleteCriticalSection(&lock_); }
  FaultTable(const FaultTable&) = delete;
  FaultTable& operator=(const FaultTable&) = delete;

  // A success code removes the method's failure. False, and nothing changed, for a name that
  // no method checks: asking for a failure that can never happen is refused, not pretended.
  bool Set(const std::wstring& method, HRESULT hr);
  void Clear();
  HRESULT Check(const wchar_t* method) const;

 private:
  mutable CRITICAL_SECTION lock_;
  std::map<std::wstring, HRESULT> failing_;
  volatile LONG any_ = 0;
};

// The local time as the engine's records carry it, "hh:mm:ss.mmm".
std::wstring EngineTimeText();

struct EngineCore {
  EngineCore();

  LogCollection logs;
  StatStore stats;
  DnsTable dns;
  FaultTable faults;
  CallJournal journal;
  std::shared_ptr<LogTable> mail, http, conversations, dnsQueries, detections;
};

#define ENGINE_FAULT_POINT(core, method)              \
  do {                                                \
    HRESULT fault_ = (core).faults.Check(method);     \
    if (FAILED(fault_)) return fault_;                \
  } while (0)
