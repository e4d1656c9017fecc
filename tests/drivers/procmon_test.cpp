// The process stand-in driver through its device and named events, as the module meets it.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <drivers/procmon_record.h>

#include "standin_client.h"

namespace {

using standin::Frames;
using standin::Service;
using Bytes = std::vector<uint8_t>;

// Default capacity of a read, far above the records fed here: the longest, with a 23-unit key and
// a 1023-unit name, has 2092 bytes of text. A default read therefore drains a queue in one call,
// and tests that want a partial drain pass their own capacity.
constexpr DWORD kReadBytes = 10240;
// Indexed by queue number, 0 process, 1 image and 2 registry, in step with kReads below. A
// different order in either table would pair a queue with another queue's event or read code.
const wchar_t* const kEvents[PROCMON_QUEUES] = {PROCMON_PROCESS_EVENT, PROCMON_IMAGE_EVENT, PROCMON_REGISTRY_EVENT};
const DWORD kReads[PROCMON_QUEUES] = {PROCMON_READ_PROCESS, PROCMON_READ_IMAGE, PROCMON_READ_REGISTRY};

// Kind 1 makes a process record and kind 2 a thread record, where parent is the process that owns
// the thread. The time is fixed, so the same arguments give the same bytes and a drain can be
// compared with the record that was fed.
Bytes ProcessRecord(uint64_t sequence, uint32_t kind, uint32_t id, uint32_t parent, bool created) {
  Bytes record(PM_PROC_SIZE);
  const int16_t time[8] = {2026, 12, 18, 10, 11, 12, 13, 5};
  PmBuildProcessRecord(record.data(), record.size(), sequence, kind, id, parent, created, time);
  return record;
}

// The builder takes the path length in bytes, two per UTF-16 unit and without a terminator, so the
// default path of 13 units adds 26 bytes to the fixed part.
Bytes ImageRecord(uint64_t sequence, uint32_t pid, const std::wstring& path = L"\\Device\\x.dll") {
  uint32_t bytes = static_cast<uint32_t>(path.size() * 2);
  Bytes record(PM_IMAGE_FIXED + bytes);
  PmBuildImageRecord(record.data(), record.size(), sequence, pid, nullptr, 0x140000000ull, 0x100002000ull,
                     path.data(), bytes);
  return record;
}

// Key and name are two variable parts with separate byte lengths, and both count towards the
// buffer size. Sequences() adds up the same three terms to find the next record.
Bytes RegistryRecord(uint64_t sequence, uint32_t notifyClass, uint32_t pid,
                     const std::wstring& key = L"\\registry\\machine\\software", const std::wstring& name = L"v") {
  uint32_t keyBytes = static_cast<uint32_t>(key.size() * 2), nameBytes = static_cast<uint32_t>(name.size() * 2);
  Bytes record(PM_REG_FIXED + keyBytes + nameBytes);
  PmBuildRegistryRecord(record.data(), record.size(), sequence, notifyClass, nullptr, pid, key.data(), keyBytes,
                        name.data(), nameBytes);
  return record;
}

// The three record kinds share one rule: the sequence number is their first eight bytes. It is
// copied out because a record that follows variable-length text may start at an unaligned offset.
uint64_t SequenceOf(const uint8_t* record) {
  uint64_t sequence;
  memcpy(&sequence, record, sizeof sequence);
  return sequence;
}

// The records of a drain, split by each queue's length rule.
std::vector<uint64_t> Sequences(uint32_t queue, const Bytes& drain) {
  std::vector<uint64_t> sequences;
  // Records lie back to back with no separator, so one wrong length puts each later sequence
  // number off. The drain must hold whole records, as the lengths are read from the records
  // themselves.
  for (size_t at = 0; at < drain.size();) {
    sequences.push_back(SequenceOf(drain.data() + at));
    if (queue == PROCMON_QUEUE_PROCESS) at += PM_PROC_SIZE;
    else if (queue == PROCMON_QUEUE_IMAGE) at += PM_IMAGE_FIXED + PmGet32(drain.data() + at + PM_IMAGE_PATH_LENGTH);
    else at += PM_REG_FIXED + PmGet32(drain.data() + at + PM_REG_KEY_LENGTH) + PmGet32(drain.data() + at + PM_REG_NAME_LENGTH);
  }
  return sequences;
}

Bytes Concat(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// Opened without the overlapped flag, so the control calls on this handle are synchronous. Failure
// gives INVALID_HANDLE_VALUE, not null, and the caller closes the handle.
HANDLE OpenDevice() {
  return CreateFileW(PROCMON_DEVICE, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

TEST(ProcessDriverService, StartsWithDeviceAndEventsAndStops) {
  Service service(standin::ProcessService());
  ASSERT_TRUE(service.installed());
  // One refusal is armed: the first start uses it up and fails, the count drops to 0, and the
  // second start succeeds without any further setting.
  service.SetRefusals(1);
  EXPECT_NE(service.Start(), 0u) << "told to refuse one load";
  EXPECT_EQ(service.Refusals(), 0u);
  ASSERT_EQ(service.Start(), 0u);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(service.Start(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

  HANDLE device = OpenDevice();
  EXPECT_NE(device, INVALID_HANDLE_VALUE);
  // Closed before the stop below, since Windows does not finish unloading a driver while a handle
  // to its device is open.
  CloseHandle(device);
  for (const wchar_t* name : kEvents) EXPECT_EQ(standin::EventSignalled(name), 0) << name;

  EXPECT_EQ(service.Stop(), 0u);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
  device = OpenDevice();
  EXPECT_EQ(device, INVALID_HANDLE_VALUE) << "the device goes with the driver";
  if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
}

// Gives each test a freshly started driver with two ways in: device_ plays the monitoring client,
// sending controls and reading queues, while feed_ injects records and inspects the driver's
// state.
class ProcessDriver : public testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<Service>(standin::ProcessService());
    ASSERT_TRUE(service_->installed());
    ASSERT_EQ(service_->Start(), 0u);
    device_ = OpenDevice();
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    feed_ = std::make_unique<standin::Feed>(PROCMON_FEED_DEVICE);
    ASSERT_TRUE(feed_->open());
  }
  // Google Test calls this even when an ASSERT in SetUp failed, hence the check on the handle. The
  // feed and the device are closed before the service object goes, so neither is still open when
  // the driver is taken down.
  void TearDown() override {
    feed_.reset();
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    service_.reset();
  }

  // Sends two 32-bit words, eight bytes, whatever the control; those that need fewer arguments
  // leave the rest zero. MalformedControlsFail shows that four bytes are refused.
  bool Send(DWORD code, uint32_t first = 0, uint32_t second = 0) {
    uint32_t input[2] = {first, second};
    DWORD returned;
    return DeviceIoControl(device_, code, input, sizeof input, nullptr, 0, &returned, nullptr);
  }
  // The buffer is sized to the capacity, then cut to the bytes returned, so drain.size() is the
  // exact amount handed over. A failed read leaves it empty, and so does a successful read of an
  // empty queue: only the result tells them apart.
  bool Read(uint32_t queue, Bytes& drain, DWORD capacity = kReadBytes) {
    DWORD returned = 0;
    drain.assign(capacity, 0);
    bool ok = DeviceIoControl(device_, kReads[queue], nullptr, 0, drain.data(), capacity, &returned, nullptr);
    drain.resize(ok ? returned : 0);
    return ok;
  }
  StandinFeedReply FeedFrames(const Bytes& frames) {
    StandinFeedReply reply{};
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value. If sending fails, the caller gets the reply as it then stands, zeroed
    // beforehand.
    EXPECT_TRUE(feed_->Send(frames, &reply)) << GetLastError();
    return reply;
  }

  std::unique_ptr<Service> service_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<standin::Feed> feed_;
};

TEST_F(ProcessDriver, ControlsAreLoggedInOrderAndReadsCounted) {
  // Each side appends two masks, removes one and resets the other away. The process side resets
  // before its filter is enabled, the registry side after, so the final status also shows whether
  // a reset touches the enable switch.
  const StandinLogEntry kControls[] = {
      {PROCMON_CONTROL, 27, 0},
      {PROCMON_APPEND_PROC_FILTER, 1234, 0x3F},
      {PROCMON_APPEND_PROC_FILTER, 55, 0x1},
      {PROCMON_REMOVE_PROC_FILTER, 1234, 0},
      {PROCMON_RESET_PROC_FILTER, 0, 0},
      {PROCMON_ENABLE_PROC_FILTER, 1, 0},
      {PROCMON_ENABLE_PROC_RWCTRL, 1, 0},
      {PROCMON_APPEND_REG_FILTER, 1234, 0x1D},
      {PROCMON_APPEND_REG_FILTER, 77, 0x2},
      {PROCMON_REMOVE_REG_FILTER, 77, 0},
      {PROCMON_ENABLE_REG_FILTER, 1, 0},
      {PROCMON_ENABLE_REG_RWCTRL, 1, 0},
      {PROCMON_RESET_REG_FILTER, 0, 0},
      {PROCMON_CONTROL, 0, 0},
  };
  Bytes drain;
  for (const StandinLogEntry& c : kControls) {
    EXPECT_TRUE(Send(c.command, c.first, c.second)) << std::hex << c.command;
    // A read follows each of the 14 controls. The log must still hold 14 entries, so reads are
    // counted in fetches and not logged.
    EXPECT_TRUE(Read(PROCMON_QUEUE_REGISTRY, drain));
  }
  std::vector<StandinLogEntry> log = feed_->Log();
  ASSERT_EQ(log.size(), std::size(kControls));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, kControls[i].command) << "entry " << i;
    EXPECT_EQ(log[i].first, kControls[i].first) << "entry " << i;
    EXPECT_EQ(log[i].second, kControls[i].second) << "entry " << i;
  }
  StandinStatus status = feed_->Status();
  EXPECT_EQ(status.fetches, std::size(kControls));
  EXPECT_EQ(status.capturing, 0u);
  EXPECT_EQ(status.filtering[0], 1u);
  // The registry filter was enabled before its reset and is still on: a reset drops the masks but
  // not the switch.
  EXPECT_EQ(status.filtering[1], 1u);
  EXPECT_EQ(status.rwControl[0], 1u);
  EXPECT_EQ(status.rwControl[1], 1u);
  EXPECT_EQ(status.masks[0], 0u);
  EXPECT_EQ(status.masks[1], 0u);
  EXPECT_EQ(status.queueCount, static_cast<uint32_t>(PROCMON_QUEUES));
}

TEST_F(ProcessDriver, MalformedControlsFail) {
  DWORD returned;
  uint32_t shortInput = 27;
  // Clears the thread's last error, so a value left by an earlier call cannot satisfy the check
  // below.
  SetLastError(0);
  EXPECT_FALSE(DeviceIoControl(device_, PROCMON_CONTROL, &shortInput, sizeof shortInput, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(feed_->Status().capturing, 0u);
  // Function 0x80E comes right after the last defined control, 0x22E034, which is function 0x80D.
  // Its input has the full eight bytes, so the refusal is due to the code and not to the length.
  EXPECT_FALSE(Send(PROCMON_CTL_CODE(0x80E), 1, 2));
  std::vector<StandinLogEntry> log = feed_->Log();
  ASSERT_EQ(log.size(), 1u) << "the unknown control is logged, the short one cannot be";
  EXPECT_EQ(log[0].command, static_cast<uint32_t>(PROCMON_CTL_CODE(0x80E)));
}

TEST_F(ProcessDriver, ControlsToldToFailFailWithoutEffect) {
  ASSERT_TRUE(Send(PROCMON_CONTROL, 27));
  ASSERT_TRUE(feed_->FailCommand(PROCMON_CONTROL, 1));
  SetLastError(0);
  EXPECT_FALSE(Send(PROCMON_CONTROL, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(feed_->Status().capturing, 1u) << "a failed stop leaves the capture running";
  // The start and the failed stop are both logged: being told to fail cancels a control's effect,
  // not its log entry.
  EXPECT_EQ(feed_->Log().size(), 2u);

  FeedFrames(Frames(PROCMON_QUEUE_IMAGE, {ImageRecord(1, 100)}));
  // The failure is armed for one read. The first read uses it up and must leave the record queued,
  // so the second returns sequence 1.
  ASSERT_TRUE(feed_->FailCommand(PROCMON_READ_IMAGE, 1));
  Bytes drain;
  EXPECT_FALSE(Read(PROCMON_QUEUE_IMAGE, drain));
  EXPECT_EQ(standin::EventSignalled(PROCMON_IMAGE_EVENT), 1) << "the record is still waiting";
  ASSERT_TRUE(Read(PROCMON_QUEUE_IMAGE, drain));
  EXPECT_EQ(Sequences(PROCMON_QUEUE_IMAGE, drain), (std::vector<uint64_t>{1}));
}

TEST_F(ProcessDriver, EachQueueHandsOverItsOwnRecordsWhole) {
  ASSERT_TRUE(Send(PROCMON_CONTROL, 27));
  const std::vector<Bytes> kRecords[PROCMON_QUEUES] = {
      {ProcessRecord(1, 1, 100, 4, true), ProcessRecord(2, 2, 3000, 100, true), ProcessRecord(3, 1, 100, 4, false)},
      {ImageRecord(4, 100), ImageRecord(5, 100, L"\\Device\\HarddiskVolume1\\Windows\\System32\\kernel32.dll")},
      {RegistryRecord(6, 11, 100), RegistryRecord(7, 1, 100, L"\\registry\\user\\s-1-5-21", std::wstring(1023, L'n'))},
  };
  Bytes frames;
  for (uint32_t q = 0; q < PROCMON_QUEUES; ++q) {
    for (const Bytes& record : kRecords[q]) standin::AddFrame(frames, q, record);
  }
  // Records of all three queues go in with one feed, and the queue number in each frame decides
  // where a record lands.
  EXPECT_EQ(FeedFrames(frames).queued, 7u);

  for (uint32_t q = 0; q < PROCMON_QUEUES; ++q) {
    SCOPED_TRACE(testing::Message() << "queue " << q);
    Bytes drain;
    uint32_t first = static_cast<uint32_t>(kRecords[q][0].size());
    SetLastError(0);
    // One byte too few for the first record must fail the whole read and keep the record, as the
    // next read still expects it.
    EXPECT_FALSE(Read(q, drain, first - 1)) << "a record is never cut";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // One byte to spare is too little for the second record, so just the first comes back; the
    // rest wait for the default-sized read.
    ASSERT_TRUE(Read(q, drain, first + 1));
    EXPECT_EQ(drain, kRecords[q][0]);
    ASSERT_TRUE(Read(q, drain));
    EXPECT_EQ(drain, Concat({kRecords[q].begin() + 1, kRecords[q].end()}));
    ASSERT_TRUE(Read(q, drain));
    EXPECT_TRUE(drain.empty());
  }
}

TEST_F(ProcessDriver, EventIsSignalledOnlyWhileItsQueueHoldsRecords) {
  const Bytes kRecords[PROCMON_QUEUES] = {ProcessRecord(1, 1, 100, 4, true), ImageRecord(2, 100),
                                          RegistryRecord(3, 11, 100)};
  auto signalled = [] {
    std::vector<int> states;
    for (const wchar_t* name : kEvents) states.push_back(standin::EventSignalled(name));
    return states;
  };
  // Capture has not been started yet, so the record is counted as idle and not queued.
  EXPECT_EQ(FeedFrames(Frames(0, {kRecords[0]})).idle, 1u);
  EXPECT_EQ(signalled(), (std::vector<int>{0, 0, 0})) << "records dropped while idle signal nothing";
  ASSERT_TRUE(Send(PROCMON_CONTROL, 27));

  for (uint32_t q = 0; q < PROCMON_QUEUES; ++q) {
    SCOPED_TRACE(testing::Message() << "queue " << q);
    std::vector<int> only(PROCMON_QUEUES, 0);
    only[q] = 1;
    // The same record is fed twice, so a read with room for exactly one leaves one behind. The
    // event must stay set until the second is taken.
    FeedFrames(Frames(q, {kRecords[q], kRecords[q]}));
    EXPECT_EQ(signalled(), only);
    Bytes drain;
    ASSERT_TRUE(Read(q, drain, static_cast<DWORD>(kRecords[q].size())));
    EXPECT_EQ(signalled(), only) << "one record is left";
    ASSERT_TRUE(Read(q, drain));
    EXPECT_EQ(signalled(), (std::vector<int>{0, 0, 0}));
    ASSERT_TRUE(Read(q, drain));
    EXPECT_EQ(signalled(), (std::vector<int>{0, 0, 0})) << "an empty read leaves it clear";
  }

  FeedFrames(Frames(2, {kRecords[2]}));
  ASSERT_TRUE(feed_->Reset());
  EXPECT_EQ(signalled(), (std::vector<int>{0, 0, 0})) << "a reset empties the queues";
}

TEST_F(ProcessDriver, ProcessAndRegistryMasksApplyToTheirOwnQueues) {
  struct Case {
    uint32_t queue;
    Bytes record;
    // Whether the record survives when just the process filter is on, and below, when just the
    // registry filter is. The process filter also governs the image queue: image record 6 of
    // process 200 is dropped by it.
    bool keptWithProcessFilter;
    bool keptWithRegistryFilter;
  };
  // Process 100: process created (bit 0) and image loaded (bit 5); registry operations 7, 9, 10 and 11 (0x1D).
  const Case kCases[] = {
      {0, ProcessRecord(1, 1, 100, 4, true), true, true},
      {0, ProcessRecord(2, 1, 100, 4, false), false, true},   // 3 exited
      {0, ProcessRecord(3, 2, 999, 100, true), false, true},  // 4: a thread of process 100
      {0, ProcessRecord(4, 1, 200, 100, true), false, true},  // no mask for process 200
      {1, ImageRecord(5, 100), true, true},
      {1, ImageRecord(6, 200), false, true},
      {2, RegistryRecord(7, 11, 100), true, true},   // 7
      {2, RegistryRecord(8, 13, 100), true, false},  // 8
      {2, RegistryRecord(9, 0, 100), true, true},    // 9
      {2, RegistryRecord(10, 99, 100), true, false}, // no operation
      {2, RegistryRecord(11, 2, 200), true, false},
  };
  ASSERT_TRUE(Send(PROCMON_CONTROL, 27));
  // In the registry mask 0x1D operation n is bit n - 7: bits 0, 2, 3 and 4 stand for 7, 9, 10 and
  // 11, and the clear bit 1 drops operation 8. Both masks stay in place for both modes; the
  // switches alone choose which applies.
  ASSERT_TRUE(Send(PROCMON_APPEND_PROC_FILTER, 100, 0x21));
  ASSERT_TRUE(Send(PROCMON_APPEND_REG_FILTER, 100, 0x1D));

  struct Mode {
    const char* what;
    bool processFilter;
    bool registryFilter;
  };
  const Mode kModes[] = {{"process filter on", true, false}, {"registry filter on", false, true}};
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.what);
    // Both switches are sent in each round, so the second mode also turns the process filter off
    // again.
    ASSERT_TRUE(Send(PROCMON_ENABLE_PROC_FILTER, m.processFilter));
    ASSERT_TRUE(Send(PROCMON_ENABLE_REG_FILTER, m.registryFilter));
    Bytes frames;
    std::vector<uint64_t> expected[PROCMON_QUEUES];
    for (const Case& c : kCases) {
      standin::AddFrame(frames, c.queue, c.record);
      // Expected sequences keep feed order. With the process filter on they are {1}, {5} and {7,
      // 8, 9, 10, 11}; with the registry filter on {1, 2, 3, 4}, {5, 6} and {7, 9}.
      if (m.processFilter ? c.keptWithProcessFilter : c.keptWithRegistryFilter) {
        expected[c.queue].push_back(SequenceOf(c.record.data()));
      }
    }
    FeedFrames(frames);
    for (uint32_t q = 0; q < PROCMON_QUEUES; ++q) {
      Bytes drain;
      // This read also empties the queue, so the second mode does not meet records of the first.
      ASSERT_TRUE(Read(q, drain));
      EXPECT_EQ(Sequences(q, drain), expected[q]) << "queue " << q;
    }
  }
}

}  // namespace
