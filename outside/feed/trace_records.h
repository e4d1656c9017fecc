// Trace lines into what the stand-in drivers' feed devices take (raw records, made by the
// drivers' own builders) and into requests for the engine's feed pipe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "trace.h"

enum class FeedDevice { kFileSystem, kProcess };

struct FeedRecord {
  FeedDevice device;
  uint32_t queue;  // 0 for files; the process driver's queue otherwise
  std::vector<uint8_t> bytes;
};

// The live process a line belongs to, and the image it names (start: the program file; load:
// the library), as the records carry them.
struct LineFacts {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  uint32_t threadId = 0;
  uint64_t imageBase = 0;
  uint64_t imageSize = 0;
  std::wstring imagePath;  // DOS path
};

// DOS paths to the kernel's device paths, registry roots to the kernel's key paths.
class PathMapper {
 public:
  PathMapper();  // this machine's drives (QueryDosDeviceW) and the current user's SID
  PathMapper(std::map<wchar_t, std::wstring> devices, std::wstring userSid);

  // "C:\x" -> "\Device\HarddiskVolume1\x"; a path on no known drive is kept as it is.
  std::wstring DevicePath(const std::wstring& dosPath) const;
  // "HKLM\..." -> "\REGISTRY\MACHINE\...", "HKCU\..." -> "\REGISTRY\USER\<sid>\...",
  // "HKU\..." -> "\REGISTRY\USER\...", "HKCR\..." -> "\REGISTRY\MACHINE\SOFTWARE\Classes\...";
  // other text is kept.
  std::wstring KernelKey(const std::wstring& key) const;
  const std::wstring& UserSid() const { return sid_; }

 private:
  std::map<wchar_t, std::wstring> devices_;  // upper-case drive letter -> device
  std::wstring sid_;
};

// The time stamp of the records: year, month, day, hour, minute, second, ms, weekday.
void RecordTime(const SYSTEMTIME& local, int16_t time[8]);

// The records of a file, process or registry line (none for a network line). Each record takes
// the next number of its driver's sequence.
std::vector<FeedRecord> MakeRecords(const TraceLine& line, const LineFacts& facts,
                                    const PathMapper& paths, const int16_t time[8],
                                    uint64_t* fileSequence, uint64_t* processSequence);

// The feed pipe request of a network line; empty for other lines.
std::wstring NetworkRequest(const TraceLine& line, uint32_t pid);
// The pipe's quoting of one field.
std::wstring QuotePipeField(const std::wstring& text);
