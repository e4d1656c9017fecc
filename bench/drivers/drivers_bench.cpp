// Records per second through the stand-in drivers' device paths: one thread feeds mixed records
// many per call, the other takes them out the way the monitor modules do (file system: port
// fetches of 10,240 bytes; process: reads of the queue whose event is signalled).
//   drivers_bench [records]      default 1,000,000 per driver
#include <windows.h>

#include <fltuser.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <crt_format.h>
#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

#include "standin_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Size of the buffer for one fetch or read, the same for both drivers.
constexpr DWORD kFetchBytes = 10240;
// Each feed call carries a few dozen different records, each repeated: the copies cost the
// driver a copy, not a trip through the device path.
constexpr uint32_t kTemplates = 36;
// With 36 templates one feed buffer stands for 36 * 64 = 2,304 records.
constexpr uint32_t kCopies = 64;

// Shared by two threads during a run. The feeder writes fed, feedDone and feedCalls; the draining
// thread writes the rest. feedDone is read while both run and so must be atomic; the plain
// feedCalls is read only after the feeder is joined.
struct Result {
  std::atomic<uint64_t> fed{0};
  std::atomic<bool> feedDone{false};
  uint64_t received = 0;
  uint64_t feedCalls = 0;
  uint64_t drains = 0;  // fetches or reads that returned records
  double seconds = 0;
  double cpuSeconds = 0;  // of the draining thread
};

// Kernel plus user time of the calling thread. FILETIME counts 100 ns steps in two 32-bit halves,
// hence the shift and the division by 1e7.
double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return value(kernel) + value(user);
}

// One feed buffer of frames; `records` how many it holds.
struct FeedBuffer {
  Bytes frames;
  uint32_t records = 0;
};

// Builds the frames once, before the clock starts. The five operations take turns, so 7 of the 36
// templates (i = 4, 9, ... 34) are renames that carry two paths.
FeedBuffer FileSystemFeed() {
  FeedBuffer feed;
  feed.frames.resize(kTemplates * 1024);
  size_t used = 0;
  const std::wstring path = L"\\Device\\HarddiskVolume1\\Users\\tester\\Documents\\report.docx";
  const std::wstring renamed = L"\\Device\\HarddiskVolume1\\Users\\tester\\Documents\\report-old.docx";
  const uint8_t kMajors[] = {FS_MAJOR_CREATE, FS_MAJOR_READ, FS_MAJOR_WRITE, FS_MAJOR_CLOSE, FS_MAJOR_SET_INFO};
  uint8_t record[1024];
  for (uint64_t i = 0; i < kTemplates; ++i) {
    FsRecordSpec recordFields{};
    // Templates start 64 sequence numbers apart: 0, 64, 128 and so on.
    recordFields.sequence = i * kCopies;
    recordFields.major = kMajors[i % 5];
    recordFields.pid = 1000 + static_cast<uint32_t>(i % 7);
    recordFields.information = 2;
    // The lengths passed to these two builders are in characters; the process builders below take
    // bytes.
    uint32_t size = recordFields.major == FS_MAJOR_SET_INFO
                        ? FsBuildRenameRecord(record, sizeof record, &recordFields, path.data(), static_cast<uint32_t>(path.size()),
                                              renamed.data(), static_cast<uint32_t>(renamed.size()))
                        : FsBuildPathRecord(record, sizeof record, &recordFields, path.data(), static_cast<uint32_t>(path.size()));
    // The count is of extra copies: 63 repeats and the record itself make the 64 added to records.
    StandinAppendRepeatedFrame(feed.frames.data(), feed.frames.size(), &used, 0, record, size, kCopies - 1);
    feed.records += kCopies;
  }
  // Cut to the bytes really written, because FeedAll sends everything up to the end of the vector.
  feed.frames.resize(used);
  return feed;
}

// The same for the process driver. Its queues take turns, so each of the three gets 12 of the 36
// templates.
FeedBuffer ProcessFeed() {
  FeedBuffer feed;
  feed.frames.resize(kTemplates * 1024);
  size_t used = 0;
  const std::wstring image = L"\\Device\\HarddiskVolume1\\Windows\\System32\\kernel32.dll";
  const std::wstring key = L"\\registry\\machine\\software\\microsoft\\windows\\currentversion\\run";
  const std::wstring name = L"Updater";
  uint8_t record[1024];
  for (uint64_t i = 0; i < kTemplates; ++i) {
    uint32_t queue = static_cast<uint32_t>(i % 3), size;
    uint64_t sequence = i * kCopies;
    if (queue == PROCMON_QUEUE_PROCESS) {
      // The fourth argument alternates between 1 and 2 from one process template to the next, as i
      // / 3 goes up by one for each.
      size = PmBuildProcessRecord(record, sizeof record, sequence, 1 + (i / 3) % 2, 2000, 4, 1, nullptr);
    } else if (queue == PROCMON_QUEUE_IMAGE) {
      size = PmBuildImageRecord(record, sizeof record, sequence, 2000, nullptr, 0x76000000, 0x100000, image.data(),
                                static_cast<uint32_t>(image.size() * 2));
    } else {
      size = PmBuildRegistryRecord(record, sizeof record, sequence, 11, nullptr, 2000, key.data(),
                                   static_cast<uint32_t>(key.size() * 2), name.data(),
                                   static_cast<uint32_t>(name.size() * 2));
    }
    // The frame names its queue, which is how records for three queues can share one buffer.
    StandinAppendRepeatedFrame(feed.frames.data(), feed.frames.size(), &used, queue, record, size, kCopies - 1);
    feed.records += kCopies;
  }
  feed.frames.resize(used);
  return feed;
}

// Feeds `total` records, resending what a full queue did not take.
void FeedAll(const wchar_t* device, const FeedBuffer& buffer, uint64_t total, Result& result,
             std::atomic<bool>& failed) {
  standin::Feed feed(device);
  if (!feed.open()) {
    // The reader polls this flag and gives up, instead of waiting for records that will not come.
    failed = true;
    return;
  }
  // A total of 1,000,000 takes 435 passes of 2,304, or 1,002,240 records. The failed flag is also
  // how the reader tells this thread to stop.
  while (result.fed < total && !failed) {  // whole passes: a few more than asked
    size_t at = 0;
    while (at < buffer.frames.size()) {
      // Sends from the first byte not yet taken. The driver reports how much it consumed, and at
      // moves on by just that, so nothing is skipped or sent twice.
      Bytes rest(buffer.frames.begin() + static_cast<std::ptrdiff_t>(at), buffer.frames.end());
      StandinFeedReply reply;
      if (!feed.Send(rest, &reply)) {
        failed = true;
        return;
      }
      result.feedCalls++;
      result.fed += reply.queued;
      at += reply.consumed;
      if (reply.consumed < rest.size()) Sleep(10);  // the queue is full: let the reader catch up
    }
  }
  // Set after the last record is queued, so a reader that sees it true knows that no more will be
  // added.
  result.feedDone = true;
}

// Steps from record to record by the fixed part plus the data length stored in it, and stops when
// less than a fixed part is left.
uint32_t CountRecords(const uint8_t* data, DWORD bytes) {
  uint32_t count = 0;
  for (DWORD at = 0; at + FS_REC_FIXED <= bytes; ++count) {
    uint32_t length;
    // Copied out with memcpy because a record may start at an address not aligned for a 32-bit
    // read.
    memcpy(&length, data + at + FS_REC_DATA_LENGTH, sizeof length);
    at += FS_REC_FIXED + length;
  }
  return count;
}

// Loads the filter, starts it through its port, then drains on this thread while a second one
// feeds. Returns false if set-up or feeding fails.
bool BenchFileSystem(uint64_t total, Result& result) {
  standin::Service service(standin::FileSystemService());
  if (!service.installed() || FAILED(FilterLoad(FSFILTER_SERVICE_NAME))) return false;
  HANDLE port;
  if (FAILED(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port))) {
    FilterUnload(FSFILTER_SERVICE_NAME);
    return false;
  }
  FsCommand start{FS_CMD_START, 0, 0}, fetch{FS_CMD_FETCH, 0, 0};
  DWORD returned;
  // The start command goes out before the feeder thread exists, so no record is fed ahead of it.
  FilterSendMessage(port, &start, sizeof start, nullptr, 0, &returned);

  FeedBuffer buffer = FileSystemFeed();
  std::atomic<bool> failed{false};
  DWORD begin = GetTickCount();
  double cpuBegin = ThreadCpuSeconds();
  // std::thread copies its arguments, so the shared objects are passed by reference wrapper. They
  // live in this function, which is why the thread must be joined before any return from here on.
  std::thread feeder(FeedAll, FSFILTER_FEED_DEVICE, std::cref(buffer), total, std::ref(result), std::ref(failed));
  std::vector<uint8_t> batch(kFetchBytes);
  // Until the feeder is done and a fetch after that comes back empty.
  for (;;) {
    // Read before the fetch. If it were read afterwards, the feeder could queue its last records
    // between an empty fetch and the test, and they would be left behind.
    bool done = result.feedDone;
    if (failed || FAILED(FilterSendMessage(port, &fetch, sizeof fetch, batch.data(), kFetchBytes, &returned))) break;
    // An empty fetch while the feeder still works leads straight to the next one without a sleep,
    // so that polling counts in the reader's CPU time.
    if (returned) {
      result.drains++;
      result.received += CountRecords(batch.data(), returned);
    } else if (done) {
      break;
    }
  }
  // The unsigned difference stays right even if the tick count wraps during the run.
  result.seconds = (GetTickCount() - begin) / 1000.0;
  result.cpuSeconds = ThreadCpuSeconds() - cpuBegin;
  bool ok = !failed;
  // The outcome is saved first; the flag is then raised only to get the feeder out of its loop, so
  // that join can return.
  failed = true;
  feeder.join();
  CloseHandle(port);
  FilterUnload(FSFILTER_SERVICE_NAME);
  return ok;
}

// Each queue has its own record layout: process records have one size, the others add the byte
// lengths stored in them. The registry record fed here, with a 126-byte key and a 14-byte name,
// takes PM_REG_FIXED + 140 bytes. The data must hold whole records, as the lengths are read
// without a check against bytes.
uint32_t CountProcessRecords(uint32_t queue, const uint8_t* data, DWORD bytes) {
  uint32_t count = 0;
  for (DWORD at = 0; at < bytes; ++count) {
    if (queue == PROCMON_QUEUE_PROCESS) at += PM_PROC_SIZE;
    else if (queue == PROCMON_QUEUE_IMAGE) at += PM_IMAGE_FIXED + PmGet32(data + at + PM_IMAGE_PATH_LENGTH);
    else at += PM_REG_FIXED + PmGet32(data + at + PM_REG_KEY_LENGTH) + PmGet32(data + at + PM_REG_NAME_LENGTH);
  }
  return count;
}

// Like BenchFileSystem, but the reader sleeps on the queues' events instead of polling.
bool BenchProcess(uint64_t total, Result& result) {
  standin::Service service(standin::ProcessService());
  if (!service.installed() || service.Start() != 0) return false;
  HANDLE device = CreateFileW(PROCMON_DEVICE, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  // This array and reads are both indexed by queue number, so their order must match the
  // PROCMON_QUEUE values.
  HANDLE events[PROCMON_QUEUES] = {OpenEventW(SYNCHRONIZE, FALSE, PROCMON_PROCESS_EVENT),
                                   OpenEventW(SYNCHRONIZE, FALSE, PROCMON_IMAGE_EVENT),
                                   OpenEventW(SYNCHRONIZE, FALSE, PROCMON_REGISTRY_EVENT)};
  const DWORD reads[PROCMON_QUEUES] = {PROCMON_READ_PROCESS, PROCMON_READ_IMAGE, PROCMON_READ_REGISTRY};
  uint32_t start[2] = {27, 0};
  DWORD returned;
  DeviceIoControl(device, PROCMON_CONTROL, start, sizeof start, nullptr, 0, &returned, nullptr);

  FeedBuffer buffer = ProcessFeed();
  // A missing event counts as a failure from the start: the feeder then sends nothing, the loop
  // below ends at once, and the common clean-up still runs.
  std::atomic<bool> failed{!events[0] || !events[1] || !events[2]};
  DWORD begin = GetTickCount();
  double cpuBegin = ThreadCpuSeconds();
  std::thread feeder(FeedAll, PROCMON_FEED_DEVICE, std::cref(buffer), total, std::ref(result), std::ref(failed));
  std::vector<uint8_t> drain(kFetchBytes);
  // Until the feeder is done and no queue is signalled any more.
  for (;;) {
    // Taken before the wait, so that a time-out with done set proves that the queues were empty
    // after the last feed.
    bool done = result.feedDone;
    if (failed) break;
    // While feeding goes on, the wait ends every 100 ms at the latest to look at the flags again;
    // afterwards it only polls.
    DWORD wait = WaitForMultipleObjects(PROCMON_QUEUES, events, FALSE, done ? 0 : 100);
    if (wait == WAIT_TIMEOUT) {
      if (done) break;
      continue;
    }
    // WAIT_FAILED is a very large number and ends the loop here, before it could be used as an
    // index.
    if (wait >= WAIT_OBJECT_0 + PROCMON_QUEUES) break;
    // If several events are signalled, the wait reports the lowest index, so earlier queues are
    // drained first.
    uint32_t queue = wait - WAIT_OBJECT_0;
    if (!DeviceIoControl(device, reads[queue], nullptr, 0, drain.data(), kFetchBytes, &returned, nullptr)) break;
    if (returned) {
      result.drains++;
      result.received += CountProcessRecords(queue, drain.data(), returned);
    }
  }
  result.seconds = (GetTickCount() - begin) / 1000.0;
  result.cpuSeconds = ThreadCpuSeconds() - cpuBegin;
  bool ok = !failed;
  failed = true;
  feeder.join();
  for (HANDLE event : events)
    if (event) CloseHandle(event);
  CloseHandle(device);
  return ok;
}

void Print(const wchar_t* name, const Result& r) {
  // A run shorter than one step of the tick count measures 0 s; a millisecond stands in to keep
  // the division defined.
  double seconds = r.seconds > 0 ? r.seconds : 0.001;
  uint64_t fed = r.fed;
  // The counts are unsigned, so the loss is worked out only when more was fed than received.
  std::wstring line = CrtFormatStringW(
      L"%s: %I64u records in %.2f s: %.0f records/s, %.1f records per drain, %I64u feed calls, "
      L"%.2f us CPU per record (reader), %I64u lost\n",
      name, r.received, seconds, r.received / seconds, r.drains ? double(r.received) / r.drains : 0.0,
      r.feedCalls, r.received ? r.cpuSeconds * 1e6 / r.received : 0.0, fed > r.received ? fed - r.received : 0);
  fputws(line.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0: nothing is fed and the rates print as zero.
  uint64_t total = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1000000;
  Result fs, pm;
  if (!BenchFileSystem(total, fs)) {
    fputws(L"file-system stand-in: could not be loaded or fed (is it installed into the prefix?)\n", stderr);
    return 1;
  }
  Print(L"file-system stand-in", fs);
  if (!BenchProcess(total, pm)) {
    fputws(L"process stand-in: could not be loaded or fed (is it installed into the prefix?)\n", stderr);
    return 1;
  }
  Print(L"process stand-in", pm);
  return 0;
}
