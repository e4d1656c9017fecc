// Access to the stand-in drivers from user mode: their services and their feed devices. For
// tests, benchmarks and the demo feed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <drivers/feed.h>

namespace standin {

// Installs a driver service the way the monitor modules do (an image path under
// \SystemRoot\, which Wine's loader resolves), reusing one left over. Deleted on destruction.
class Service {
 public:
  struct Options {
    const wchar_t* name;
    const wchar_t* image;  // file name in system32\drivers
    DWORD type;            // SERVICE_KERNEL_DRIVER or SERVICE_FILE_SYSTEM_DRIVER
    const wchar_t* group;
    const wchar_t* dependencies;  // double-zero terminated, or null
  };
  explicit Service(const Options& options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool installed() const { return service_ != nullptr; }
  DWORD Start();  // 0 or the start's error
  DWORD Stop();   // 0 or the stop's error; waits until stopped
  DWORD State();
  // Loads the driver refuses next (counted down by each refusal).
  void SetRefusals(DWORD count);
  DWORD Refusals();
  // Port connections refused after each load (file-system stand-in).
  void SetConnectionRefusals(DWORD count);

 private:
  std::wstring name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

Service::Options FileSystemService();
Service::Options ProcessService();

// The feed device of a loaded stand-in.
class Feed {
 public:
  explicit Feed(const wchar_t* device);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Sends `frames` as one feed call; false (and GetLastError) when the driver refuses it.
  bool Send(const std::vector<uint8_t>& frames, StandinFeedReply* reply);
  std::vector<StandinLogEntry> Log(uint32_t* total = nullptr);
  StandinStatus Status();
  bool Reset();
  // The next `count` receptions of `command` fail.
  bool FailCommand(uint32_t command, uint32_t count);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Frames for the feed.
void AddFrame(std::vector<uint8_t>& frames, uint32_t queue, const std::vector<uint8_t>& record);
std::vector<uint8_t> Frames(uint32_t queue, const std::vector<std::vector<uint8_t>>& records);

// Whether a named event is signalled now; -1 when it cannot be opened.
int EventSignalled(const wchar_t* name);

}  // namespace standin
