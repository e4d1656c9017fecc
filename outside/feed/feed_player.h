// Plays a trace: file, process and registry lines through the stand-in drivers' feed devices,
// network lines through the engine's feed pipe of the running program, processes started for
// real (the demo worker under the trace's names) and files under %DEMO% made for real. Plays
// only while the drivers capture and pauses in place otherwise.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin_client.h"
#include "trace.h"
#include "trace_records.h"

struct FeedOptions {
  double speed = 1.0;     // 2 plays twice as fast
  bool once = false;      // else loops until stopped
  DWORD waitSeconds = 0;  // give up after this long without a capture; 0 waits for ever
  DWORD tarvikPid = 0;    // the program whose engine takes the network lines; 0: found by name
  std::wstring workerExe;  // the demo worker, copied under the trace's names
  std::wstring helperDll;  // what a library the trace drops is made of
  std::wstring demoDir;    // %DEMO%, also where the workers are copied
  // Also feeds processes that start or end in the session after the feed began (its own
  // workers aside), so a program the user starts shows up.
  bool watch = false;
  // Instead of a trace: a steady rate of records a second (file writes, registry queries,
  // images, thread starts and ends of the feed's own process) for rateSeconds.
  DWORD rate = 0;
  DWORD rateSeconds = 60;
};

struct FeedCounts {
  uint64_t sent = 0;      // records handed to the drivers
  uint64_t queued = 0;    // taken into their queues
  uint64_t filtered = 0;  // dropped by per-process masks
  uint64_t idle = 0;      // dropped because capturing was off
  uint64_t resends = 0;   // feed calls repeated from where a full queue stopped
  uint64_t refused = 0;   // records of feed calls the driver refused
  uint64_t network = 0;   // requests the engine answered "ok"
  uint64_t networkFailed = 0;
  uint64_t skipped = 0;   // lines that could not be played for real (a library not loaded)
  std::map<std::wstring, uint64_t> kinds;  // lines played per kind
  // Records sent per list of the program (file, process, registry) and network log entries
  // the engine took (conversation, http, mail, dns).
  std::map<std::wstring, uint64_t> lists;
};

// The variables of traces on this machine: DEMO, TEMP, WINDOWS, SYSTEM.
TraceVariables MachineVariables(const std::wstring& demoDir);
std::wstring DefaultDemoDir();

class FeedPlayer {
 public:
  FeedPlayer(std::vector<TraceLine> lines, FeedOptions options);
  ~FeedPlayer();  // ends the workers still running
  FeedPlayer(const FeedPlayer&) = delete;
  FeedPlayer& operator=(const FeedPlayer&) = delete;

  // Plays until done (--once), stopped, or no capture came within the wait. 0 when every record
  // was taken and every network request answered; 1 when not; 2 when no capture came.
  int Play();
  void Stop();  // from any thread
  const FeedCounts& Counts() const { return counts_; }
  std::wstring ReportText() const;
  const std::wstring& LastError() const { return error_; }
  // Whether it is waiting for a capture to start (any thread may ask).
  bool WaitingForCapture() const { return waiting_; }
  // Whether the watch took its first snapshot, after which new processes are fed.
  bool Watching() const { return watchStarted_; }

 private:
  struct Worker;
  bool WaitForCapture();
  bool Capturing();
  bool PlayLine(const TraceLine& line, std::vector<FeedRecord>* records);
  bool StartWorker(const TraceLine& line, LineFacts* facts);
  void EndWorker(const std::wstring& name, bool wait);
  void EndAllWorkers();
  void MakeFileReal(const TraceLine& line);
  bool SendRecords(const std::vector<FeedRecord>& records);
  bool SendTo(FeedDevice device, std::vector<uint8_t> frames);
  bool SendNetwork(const std::wstring& request);
  DWORD TarvikPid();
  void WatchTick();
  int PlayTrace();
  int PlayRate();
  standin::Feed* Device(FeedDevice device);
  void Sleep(DWORD ms);

  std::vector<TraceLine> lines_;
  FeedOptions options_;
  PathMapper paths_;
  FeedCounts counts_;
  std::wstring error_;
  HANDLE stop_ = nullptr;
  std::atomic<bool> waiting_{false};
  std::map<std::wstring, std::unique_ptr<Worker>> workers_;  // by trace name
  uint64_t fileSequence_ = 1, processSequence_ = 1;
  DWORD tarvikPid_ = 0;
  std::unique_ptr<standin::Feed> devices_[2];  // opened when first needed, again after a failure
  // The watch: processes of the last snapshot (pid -> parent), ours, and those whose image
  // record waits for their loader to list it.
  struct Watched {
    DWORD parent = 0;
    DWORD thread = 0;
    int imageTries = 0;  // 0 once the image was fed or given up
  };
  std::map<DWORD, Watched> watched_;
  std::map<DWORD, bool> ownPids_;
  std::atomic<bool> watchStarted_{false};
  DWORD lastWatch_ = 0;
};
