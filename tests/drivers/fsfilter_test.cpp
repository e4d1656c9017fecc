// The file-system stand-in driver through the filter-manager library, as the module meets it.
#include <windows.h>

#include <fltuser.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <drivers/fsfilter_record.h>

#include "standin_client.h"

#define EXPECT_FAILED(expression) EXPECT_TRUE(FAILED(expression))

namespace {

using standin::Frames;
using standin::Service;
using Bytes = std::vector<uint8_t>;

constexpr DWORD kFetchBytes = 10240;

// The path is pathUnits copies of one letter, so its length alone sets the record size: a fixed
// part of 72 bytes plus 2 per unit, 88 bytes by default. Zero units is allowed and gives the fixed
// part by itself. infoClass lands in params[0], where the set-information cases need it.
Bytes MakeRecord(uint64_t sequence, uint8_t major, bool directory = false, uint32_t information = 0,
                 uint32_t infoClass = 0, uint32_t pid = 100, uint32_t pathUnits = 8) {
  FsRecordSpec recordFields{};
  recordFields.sequence = sequence;
  recordFields.major = major;
  recordFields.isDirectory = directory;
  recordFields.pid = pid;
  recordFields.params[0] = infoClass;
  recordFields.information = information;
  recordFields.time[0] = 2026;
  std::wstring path(pathUnits, L'a');
  Bytes record(FS_REC_FIXED + pathUnits * 2);
  FsBuildPathRecord(record.data(), record.size(), &recordFields, path.data(), pathUnits);
  return record;
}

uint64_t SequenceOf(const uint8_t* record) {
  uint64_t sequence;
  // Copied instead of read through a cast pointer, since a record inside a batch can start at any
  // address.
  memcpy(&sequence, record + FS_REC_SEQUENCE, sizeof sequence);
  return sequence;
}

// The records of a fetch, split by the module's stride rule.
std::vector<uint64_t> Sequences(const Bytes& batch) {
  std::vector<uint64_t> sequences;
  // Each step is the fixed part plus the data length the record states: a record with 28 data
  // bytes moves on by 72 + 28 = 100. Fewer than 72 remaining bytes end the loop, so a short raw
  // record at the tail is not reported, and a stated length beyond the batch simply ends the walk.
  for (size_t at = 0; at + FS_REC_FIXED <= batch.size();) {
    uint32_t length;
    memcpy(&length, batch.data() + at + FS_REC_DATA_LENGTH, sizeof length);
    sequences.push_back(SequenceOf(batch.data() + at));
    at += FS_REC_FIXED + length;
  }
  return sequences;
}

// Gives the expected content of a fetch: records lie back to back, without frame headers or
// padding.
Bytes Concat(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

TEST(FilterLibrary, LoadConnectUnload) {
  Service service(standin::FileSystemService());
  ASSERT_TRUE(service.installed());
  HANDLE port = INVALID_HANDLE_VALUE;
  EXPECT_FAILED(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port))
      << "the port exists only while the filter is loaded";

  ASSERT_EQ(FilterLoad(FSFILTER_SERVICE_NAME), S_OK);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(FilterLoad(FSFILTER_SERVICE_NAME), HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING));
  ASSERT_EQ(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port), S_OK);
  FsCommand start{FS_CMD_START, 0, 0};
  // Starts at a value the call could not leave by chance, so the 0 below proves that the count was
  // written.
  DWORD returned = 99;
  EXPECT_EQ(FilterSendMessage(port, &start, sizeof start, nullptr, 0, &returned), S_OK);
  EXPECT_EQ(returned, 0u);
  CloseHandle(port);

  EXPECT_EQ(FilterUnload(FSFILTER_SERVICE_NAME), S_OK);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FAILED(FilterUnload(FSFILTER_SERVICE_NAME));
  EXPECT_FAILED(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port));
}

TEST(FilterLibrary, BadArguments) {
  HANDLE port;
  const wchar_t* kNoName[] = {nullptr, L""};
  for (const wchar_t* name : kNoName) {
    EXPECT_EQ(FilterLoad(name), E_INVALIDARG);
    EXPECT_EQ(FilterUnload(name), E_INVALIDARG);
  }
  EXPECT_EQ(FilterLoad(L"TarvikNoSuchFilter"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FilterUnload(L"TarvikNoSuchFilter"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  const wchar_t* kBadPorts[] = {nullptr, L"", L"\\", L"VyrFileMonitorPort"};
  for (const wchar_t* name : kBadPorts) {
    // Reset before each call, so that INVALID_HANDLE_VALUE afterwards must come from the failing
    // call. The rejected names are null, empty, a lone backslash and one without the leading
    // backslash.
    port = nullptr;
    EXPECT_EQ(FilterConnectCommunicationPort(name, 0, nullptr, 0, nullptr, &port), E_INVALIDARG);
    EXPECT_EQ(port, INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, nullptr), E_INVALIDARG);
  port = nullptr;
  EXPECT_FAILED(FilterConnectCommunicationPort(L"\\TarvikNoSuchPort", 0, nullptr, 0, nullptr, &port));
  EXPECT_EQ(port, INVALID_HANDLE_VALUE);
  DWORD returned = 5;
  FsCommand command{FS_CMD_START, 0, 0};
  EXPECT_FAILED(FilterSendMessage(INVALID_HANDLE_VALUE, &command, sizeof command, nullptr, 0, &returned));
  EXPECT_EQ(returned, 0u);
}

// The driver refuses to load as often as it was told to, and loads after that.
TEST(FilterLibrary, LoadRefusedUntilCountRunsOut) {
  const DWORD kRefusals[] = {0, 1, 2, 5};
  for (DWORD refusals : kRefusals) {
    SCOPED_TRACE(testing::Message() << refusals << " refusals");
    Service service(standin::FileSystemService());
    ASSERT_TRUE(service.installed());
    // Each refused load uses up one of the count. With 2, two loads fail and leave the service
    // stopped, the third succeeds and the count reads 0; with 0 the loop is skipped and the first
    // load succeeds.
    service.SetRefusals(refusals);
    for (DWORD i = 0; i < refusals; ++i) {
      EXPECT_FAILED(FilterLoad(FSFILTER_SERVICE_NAME)) << "attempt " << i + 1;
      EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
    EXPECT_EQ(FilterLoad(FSFILTER_SERVICE_NAME), S_OK);
    EXPECT_EQ(service.Refusals(), 0u);
    EXPECT_EQ(FilterUnload(FSFILTER_SERVICE_NAME), S_OK);
  }
}

TEST(FilterLibrary, PortRefusesAsOftenAsToldAfterALoad) {
  Service service(standin::FileSystemService());
  ASSERT_TRUE(service.installed());
  // Set before the load, and read back through the feed device as 2 once the driver runs. Each
  // refused connection then takes one off, so the third attempt gets through.
  service.SetConnectionRefusals(2);
  ASSERT_EQ(FilterLoad(FSFILTER_SERVICE_NAME), S_OK);
  standin::Feed feed(FSFILTER_FEED_DEVICE);
  EXPECT_TRUE(feed.open()) << "the feed device is never refused";
  EXPECT_EQ(feed.Status().connectionRefusals, 2u);
  HANDLE port;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port),
              HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED));
  }
  EXPECT_EQ(feed.Status().connectionRefusals, 0u);
  ASSERT_EQ(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port), S_OK);
  CloseHandle(port);
  EXPECT_EQ(FilterUnload(FSFILTER_SERVICE_NAME), S_OK);
}

// Brings up a loaded driver with one open port and one open feed, in the order they depend on each
// other: service, filter, port, feed. Nothing is capturing at this point, so tests that want
// records queued have to send FS_CMD_START first.
class FsFilterDriver : public testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<Service>(standin::FileSystemService());
    ASSERT_TRUE(service_->installed());
    ASSERT_EQ(FilterLoad(FSFILTER_SERVICE_NAME), S_OK);
    ASSERT_EQ(FilterConnectCommunicationPort(FSFILTER_PORT_NAME, 0, nullptr, 0, nullptr, &port_), S_OK);
    feed_ = std::make_unique<standin::Feed>(FSFILTER_FEED_DEVICE);
    ASSERT_TRUE(feed_->open());
  }
  // Undoes SetUp in reverse, and also runs when SetUp stopped at a failed assertion. That is why
  // the port is checked before closing and the result of the unload is ignored. The service goes
  // last, after the driver has been unloaded.
  void TearDown() override {
    feed_.reset();
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    FilterUnload(FSFILTER_SERVICE_NAME);
    service_.reset();
  }

  HRESULT Send(uint32_t command, uint32_t first = 0, uint32_t second = 0) {
    FsCommand message{command, first, second};
    DWORD returned;
    return FilterSendMessage(port_, &message, sizeof message, nullptr, 0, &returned);
  }
  // The batch is sized to the capacity for the call and then cut to the bytes returned. After a
  // failure it is empty, so callers can compare Sequences with an empty list without looking at
  // the result first.
  HRESULT Fetch(Bytes& batch, DWORD capacity = kFetchBytes) {
    FsCommand message{FS_CMD_FETCH, 0, 0};
    DWORD returned = 0;
    batch.assign(capacity, 0);
    HRESULT result = FilterSendMessage(port_, &message, sizeof message, batch.data(), capacity, &returned);
    batch.resize(SUCCEEDED(result) ? returned : 0);
    return result;
  }
  // Sends the records to queue 0 in one call. The reply tells what became of them: queued, dropped
  // as idle, or dropped by a mask, besides the input bytes consumed.
  StandinFeedReply FeedRecords(const std::vector<Bytes>& records) {
    StandinFeedReply reply{};
    EXPECT_TRUE(feed_->Send(Frames(0, records), &reply)) << GetLastError();
    return reply;
  }

  std::unique_ptr<Service> service_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<standin::Feed> feed_;
};

TEST_F(FsFilterDriver, CommandsAreLoggedInOrderAndFetchesCounted) {
  const StandinLogEntry kCommands[] = {
      {FS_CMD_START, 0, 0},     {FS_CMD_RW_CONTROL, 1, 0},     {FS_CMD_FILTER, 1, 0},
      {FS_CMD_ADD_FILTER, 1234, 0xF85}, {FS_CMD_ADD_FILTER, 99, 1}, {FS_CMD_REMOVE_FILTER, 1234, 0},
      {FS_CMD_STOP, 0, 0},
  };
  Bytes batch;
  for (const StandinLogEntry& c : kCommands) {
    EXPECT_EQ(Send(c.command, c.first, c.second), S_OK) << "command " << c.command;
    // A fetch after each command shows that fetches are counted but kept out of the log: seven
    // commands leave seven log entries and a fetch count of seven.
    EXPECT_EQ(Fetch(batch), S_OK);
  }
  std::vector<StandinLogEntry> log = feed_->Log();
  ASSERT_EQ(log.size(), std::size(kCommands));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, kCommands[i].command) << "entry " << i;
    EXPECT_EQ(log[i].first, kCommands[i].first) << "entry " << i;
    EXPECT_EQ(log[i].second, kCommands[i].second) << "entry " << i;
  }
  StandinStatus status = feed_->Status();
  EXPECT_EQ(status.fetches, std::size(kCommands));
  EXPECT_EQ(status.capturing, 0u);
  EXPECT_EQ(status.filtering[0], 1u);
  EXPECT_EQ(status.rwControl[0], 1u);
  // Two masks were added and the one for 1234 was removed, which leaves the mask for 99. Stopping
  // clears the capture state but neither the filtering switch nor the masks.
  EXPECT_EQ(status.masks[0], 1u);
  EXPECT_EQ(Send(FS_CMD_RESET_FILTER), S_OK);
  EXPECT_EQ(feed_->Status().masks[0], 0u);
}

TEST_F(FsFilterDriver, MalformedCommandsFail) {
  EXPECT_FAILED(Send(8, 1, 2));
  // Stops after two of the three command values. It carries the start code, so a driver that acted
  // on the code without checking the size would show up as capturing.
  uint32_t shortMessage[2] = {FS_CMD_START, 0};
  DWORD returned;
  EXPECT_FAILED(FilterSendMessage(port_, shortMessage, sizeof shortMessage, nullptr, 0, &returned));
  EXPECT_EQ(feed_->Status().capturing, 0u) << "a short start must not start capturing";
  std::vector<StandinLogEntry> log = feed_->Log();
  ASSERT_EQ(log.size(), 1u) << "the unknown command is logged, the short one cannot be";
  EXPECT_EQ(log[0].command, 8u);
}

TEST_F(FsFilterDriver, CommandsToldToFailFailWithoutEffect) {
  ASSERT_TRUE(feed_->FailCommand(FS_CMD_START, 2));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Send(FS_CMD_START), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    EXPECT_EQ(feed_->Status().capturing, 0u);
  }
  EXPECT_EQ(Send(FS_CMD_START), S_OK);
  EXPECT_EQ(feed_->Status().capturing, 1u);
  EXPECT_EQ(feed_->Log().size(), 3u) << "failed commands are logged too";

  FeedRecords({MakeRecord(1, FS_MAJOR_READ)});
  // The record fed above is still there for the second fetch, so the injected failure must strike
  // before anything leaves the queue.
  ASSERT_TRUE(feed_->FailCommand(FS_CMD_FETCH, 1));
  Bytes batch;
  EXPECT_EQ(Fetch(batch), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
  EXPECT_EQ(Fetch(batch), S_OK);
  EXPECT_EQ(Sequences(batch), (std::vector<uint64_t>{1})) << "a failed fetch takes nothing";

  // The second call replaces the pending count instead of adding to it: with five failures still
  // waiting, the stop below would be refused.
  ASSERT_TRUE(feed_->FailCommand(FS_CMD_STOP, 5));
  ASSERT_TRUE(feed_->FailCommand(FS_CMD_STOP, 0));
  EXPECT_EQ(Send(FS_CMD_STOP), S_OK) << "a count of 0 lifts the failure";
}

TEST_F(FsFilterDriver, RecordsAreKeptOnlyWhileCapturing) {
  StandinFeedReply reply = FeedRecords({MakeRecord(1, FS_MAJOR_READ), MakeRecord(2, FS_MAJOR_READ)});
  EXPECT_EQ(reply.idle, 2u);
  EXPECT_EQ(reply.queued, 0u);
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  // Three sizes on purpose: 88 bytes, 72 + 80 = 152 bytes, and 72 bytes for the record with no
  // path at all.
  std::vector<Bytes> kept = {MakeRecord(3, FS_MAJOR_CREATE), MakeRecord(4, FS_MAJOR_WRITE, false, 0, 0, 100, 40),
                             MakeRecord(5, FS_MAJOR_CLOSE, true, 0, 0, 100, 0)};
  reply = FeedRecords(kept);
  EXPECT_EQ(reply.queued, 3u);
  EXPECT_EQ(reply.consumed, Frames(0, kept).size());
  ASSERT_EQ(Send(FS_CMD_STOP), S_OK);
  EXPECT_EQ(FeedRecords({MakeRecord(6, FS_MAJOR_READ)}).idle, 1u);

  Bytes batch;
  // Fetched after the stop: stopping turns new records away but leaves the queued ones available.
  // The next fetch finds the queue empty and still succeeds, with zero bytes.
  ASSERT_EQ(Fetch(batch), S_OK);
  EXPECT_EQ(batch, Concat(kept)) << "records come back whole, byte for byte, in order";
  ASSERT_EQ(Fetch(batch), S_OK);
  EXPECT_TRUE(batch.empty());
}

TEST_F(FsFilterDriver, FetchHandsOverWholeRecordsUpToTheBuffer) {
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  // 100, 150 and 200 bytes.
  FeedRecords({MakeRecord(1, FS_MAJOR_READ, false, 0, 0, 100, 14), MakeRecord(2, FS_MAJOR_READ, false, 0, 0, 100, 39),
        MakeRecord(3, FS_MAJOR_READ, false, 0, 0, 100, 64)});
  struct Step {
    DWORD buffer;
    HRESULT result;
    std::vector<uint64_t> sequences;
  };
  // The steps build on each other. 99 bytes cannot hold the first record, which stays queued; 100
  // fits it exactly; 349 takes the 150-byte record but not the 200-byte one after it, as 150 + 200
  // = 350. The last step shows that an empty queue is a success, unlike a buffer that is too
  // small.
  const Step kSteps[] = {
      {99, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), {}},  // the first record fits nowhere
      {100, S_OK, {1}},
      {349, S_OK, {2}},  // the third would need 350
      {200, S_OK, {3}},
      {kFetchBytes, S_OK, {}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(testing::Message() << "buffer " << s.buffer);
    Bytes batch;
    EXPECT_EQ(Fetch(batch, s.buffer), s.result);
    EXPECT_EQ(Sequences(batch), s.sequences);
  }
}

TEST_F(FsFilterDriver, RawRecordsPassUnchecked) {
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  // The first record is shorter than the fixed part, the second claims 5000 data bytes but has 16.
  // Both must come back unchanged, so the driver has to take the size from the frame and not from
  // the record's own length field.
  Bytes shortRecord(30, 0xAB);
  Bytes overlong = MakeRecord(7, FS_MAJOR_CREATE);
  uint32_t impossible = 5000;
  memcpy(overlong.data() + FS_REC_DATA_LENGTH, &impossible, sizeof impossible);
  for (const Bytes& record : {shortRecord, overlong}) {
    EXPECT_EQ(FeedRecords({record}).queued, 1u);
    Bytes batch;
    ASSERT_EQ(Fetch(batch), S_OK);
    EXPECT_EQ(batch, record);
  }
}

TEST_F(FsFilterDriver, MasksSelectRecordsWhileFilteringIsOn) {
  struct Case {
    uint64_t sequence;
    uint32_t pid;
    Bytes record;
    bool kept;
  };
  // Process 100: the default file mask 0xF85 (operations 17, 19, 24-28); process 200: reads only.
  const Case kCases[] = {
      {1, 100, MakeRecord(1, FS_MAJOR_CREATE, false, 2, 0, 100), true},    // 17 file created
      {2, 100, MakeRecord(2, FS_MAJOR_CREATE, false, 1, 0, 100), false},   // 18 file opened
      {3, 100, MakeRecord(3, FS_MAJOR_CREATE, true, 4, 0, 100), true},     // 19 folder created
      {4, 100, MakeRecord(4, FS_MAJOR_READ, false, 0, 0, 100), false},     // 23
      {5, 100, MakeRecord(5, FS_MAJOR_WRITE, false, 0, 0, 100), true},     // 24
      {6, 100, MakeRecord(6, FS_MAJOR_SET_INFO, true, 0, 10, 100), true},  // 28 folder renamed
      {7, 100, MakeRecord(7, FS_MAJOR_SET_INFO, false, 0, 5, 100), false}, // no operation
      {8, 200, MakeRecord(8, FS_MAJOR_READ, false, 0, 0, 200), true},
      {9, 200, MakeRecord(9, FS_MAJOR_WRITE, false, 0, 0, 200), false},
      {10, 300, MakeRecord(10, FS_MAJOR_WRITE, false, 0, 0, 300), false},  // no mask at all
      {11, 100, Bytes(40, 0), false},                                      // too short to name a process
  };
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  // Bit n of a mask stands for operation 17 + n. 0xF85 has bits 0, 2 and 7 to 11 set, which gives
  // 17, 19 and 24 to 28; bit 6 is clear, so the read with operation 23 is dropped.
  ASSERT_EQ(Send(FS_CMD_ADD_FILTER, 100, 0xF85), S_OK);
  ASSERT_EQ(Send(FS_CMD_ADD_FILTER, 200, 0x1), S_OK);
  // 0x40 is bit 6, operation 23. Were the earlier 0x1 still the mask, record 8, a read, would be
  // dropped.
  ASSERT_EQ(Send(FS_CMD_ADD_FILTER, 200, 0x40), S_OK);  // replaces the first mask

  // The short record comes last: when it is kept, it ends the batch.
  auto fedThrough = [&](bool filtering) {
    EXPECT_EQ(Send(FS_CMD_FILTER, filtering), S_OK);
    std::vector<Bytes> records;
    for (const Case& c : kCases) records.push_back(c.record);
    FeedRecords(records);
    Bytes batch;
    EXPECT_EQ(Fetch(batch), S_OK);
    std::vector<uint64_t> sequences = Sequences(batch);
    // Sequences cannot see a 40-byte record, so the tail of the batch is compared with it
    // directly. The other records end in path letters and cannot be mistaken for its zeros.
    if (batch.size() >= 40 && Bytes(batch.end() - 40, batch.end()) == kCases[10].record) sequences.push_back(11);
    return sequences;
  };

  std::vector<uint64_t> kept;
  for (const Case& c : kCases)
    if (c.kept) kept.push_back(c.sequence);
  EXPECT_EQ(fedThrough(true), kept);
  EXPECT_EQ(fedThrough(false), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
      << "masks do not apply while filtering is off";

  ASSERT_EQ(Send(FS_CMD_REMOVE_FILTER, 100), S_OK);
  // With its mask gone, process 100 is treated like process 300: while filtering is on, a process
  // without a mask has its records dropped. After the reset that holds for each of them.
  EXPECT_EQ(fedThrough(true), (std::vector<uint64_t>{8}));
  ASSERT_EQ(Send(FS_CMD_RESET_FILTER), S_OK);
  EXPECT_EQ(fedThrough(true), (std::vector<uint64_t>{}));
}

TEST_F(FsFilterDriver, MalformedFeedIsRefusedWhole) {
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  Bytes good = Frames(0, {MakeRecord(1, FS_MAJOR_READ)});
  // Puts a faulty frame behind a valid one, so that the test can tell a feed refused whole from
  // one cut off at the fault. The size in the header and the bytes that follow are separate
  // arguments, which lets a frame promise 100 bytes and bring 99.
  auto withFrame = [&](uint32_t size, uint32_t queue, size_t bytes, uint32_t repeat = 0) {
    Bytes frames = good;
    StandinFrameHeader header{size, queue, repeat};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&header);
    frames.insert(frames.end(), raw, raw + sizeof header);
    frames.resize(frames.size() + bytes, 0);
    return frames;
  };
  struct Case {
    const char* what;
    Bytes frames;
  };
  Bytes cutHeader = good;
  cutHeader.resize(good.size() + 5, 0);
  // In the last case a record costs 1020 bytes plus a 4-byte size field, 1024 in the queue. A
  // repeat of n queues n + 1 records, so the total passes STANDIN_MAX_REPEAT_BYTES.
  const Case kCases[] = {
      {"header cut short", cutHeader},
      {"record runs past the input", withFrame(100, 0, 99)},
      {"empty record", withFrame(0, 0, 0)},
      {"record larger than any fetch", withFrame(STANDIN_MAX_RECORD_BYTES + 1, 0, STANDIN_MAX_RECORD_BYTES + 1)},
      {"unknown queue", withFrame(80, 1, 80)},
      {"copies beyond what a queue takes at once", withFrame(1020, 0, 1020, STANDIN_MAX_REPEAT_BYTES / 1024)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StandinFeedReply reply;
    // Clears any earlier error, so the code checked below comes from this call.
    SetLastError(0);
    EXPECT_FALSE(feed_->Send(c.frames, &reply));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(feed_->Status().queues[0].records, 0u) << "nothing of a refused feed is queued";
  }
}

TEST_F(FsFilterDriver, RepeatedFrameQueuesCopiesWithRisingSequences) {
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  Bytes record = MakeRecord(41, FS_MAJOR_WRITE, false, 0, 0, 100, 20);
  Bytes frames;
  size_t used = 0;
  // Exactly room for two frames; used carries the write position from the first append to the
  // second.
  frames.resize(sizeof(StandinFrameHeader) * 2 + record.size() * 2);
  StandinAppendRepeatedFrame(frames.data(), frames.size(), &used, 0, record.data(), static_cast<uint32_t>(record.size()), 3);
  StandinAppendFrame(frames.data(), frames.size(), &used, 0, record.data(), static_cast<uint32_t>(record.size()));
  StandinFeedReply reply;
  ASSERT_TRUE(feed_->Send(frames, &reply));
  EXPECT_EQ(reply.queued, 5u);
  Bytes batch;
  ASSERT_EQ(Fetch(batch), S_OK);
  // A repeat of 3 means three copies besides the record itself, numbered 41 to 44. The plain frame
  // after it starts at 41 again, so the numbering comes from the frame's record and not from a
  // counter in the driver.
  EXPECT_EQ(Sequences(batch), (std::vector<uint64_t>{41, 42, 43, 44, 41}));
  ASSERT_EQ(batch.size(), record.size() * 5);
  for (size_t i = 0; i < 5; ++i) {
    // The comparison skips the first 8 bytes, which hold the 64-bit sequence; everything behind
    // them must equal the original.
    EXPECT_TRUE(std::equal(record.begin() + 8, record.end(), batch.begin() + i * record.size() + 8))
        << "copy " << i << " differs beyond its sequence";
  }

  // No mask has been added, so with filtering on the record is dropped, and its copies along with
  // it.
  ASSERT_EQ(Send(FS_CMD_FILTER, 1), S_OK);
  ASSERT_TRUE(feed_->Send(frames, &reply));
  EXPECT_EQ(reply.filtered, 5u) << "copies share the record's verdict";
}

TEST_F(FsFilterDriver, FullQueueTakesAPrefixAndTheRestCanBeResent) {
  ASSERT_EQ(Send(FS_CMD_START), S_OK);
  const uint32_t kUnits = (STANDIN_MAX_RECORD_BYTES - FS_REC_FIXED) / 2;  // the largest record
  std::vector<Bytes> records;
  for (uint64_t i = 1; i <= 50; ++i) records.push_back(MakeRecord(i, FS_MAJOR_WRITE, false, 0, 0, 100, kUnits));
  Bytes frames = Frames(0, records);
  uint32_t queued = 0;
  StandinFeedReply reply{};
  // Resends the same fifty records until a call consumes less than it was given. The limit of 20
  // calls keeps a queue that never fills from looping forever; the assertion after the loop then
  // fails.
  for (int call = 0; call < 20; ++call) {
    ASSERT_TRUE(feed_->Send(frames, &reply));
    queued += reply.queued;
    if (reply.consumed < frames.size()) break;
  }
  ASSERT_LT(reply.consumed, frames.size()) << "the queue never filled";
  EXPECT_EQ(reply.consumed % (sizeof(StandinFrameHeader) + STANDIN_MAX_RECORD_BYTES), 0u) << "whole frames only";
  EXPECT_EQ(feed_->Status().queues[0].records, queued);

  Bytes batch;
  ASSERT_EQ(Fetch(batch), S_OK);
  // One record exactly: the default fetch buffer has no room for a second one of the largest size.
  EXPECT_EQ(batch.size(), STANDIN_MAX_RECORD_BYTES);
  // Resending starts at the first unconsumed byte, which is a frame header because whole frames
  // are consumed. The space left over was too small for one record, so freeing one record's space
  // makes room for one and not two.
  Bytes rest(frames.begin() + reply.consumed, frames.end());
  ASSERT_TRUE(feed_->Send(rest, &reply));
  EXPECT_EQ(reply.queued, 1u) << "the room of one fetched record takes one more";
}

}  // namespace

namespace {

// A record of `size` bytes whose data bytes depend on its sequence, so that a record put
// together from the wrong places of the queue does not look like the one fed.
Bytes PatternRecord(uint64_t sequence, uint32_t size) {
  FsRecordSpec recordFields{};
  recordFields.sequence = sequence;
  recordFields.major = FS_MAJOR_WRITE;
  recordFields.pid = 100;
  // Needs a size of at least FS_REC_FIXED, otherwise the unsigned subtraction wraps around.
  Bytes data(size - FS_REC_FIXED);
  // Keeps the low byte of the sum: sequence 1 gives 7, 20, 33 and sequence 2 gives 14, 27, 40.
  // Bytes shifted by one place, or taken from a neighbouring record, therefore do not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(sequence * 7 + i * 13);
  Bytes record(size);
  FsBuildRecord(record.data(), record.size(), &recordFields, data.data(), static_cast<uint32_t>(data.size()));
  return record;
}

}  // namespace

// The queue is a ring: records that run over its end, and a size field split by it, come back
// whole and in order.
TEST_F(FsFilterDriver, RecordsAcrossTheQueueEndComeBackWhole) {
  // The stand-in's queue holds 4 MiB; each record costs its size and a 4-byte size field.
  constexpr uint32_t kQueueBytes = 4u << 20;
  // The 4 is the size field stored in front of each record.
  constexpr uint32_t kCost = 4 + STANDIN_MAX_RECORD_BYTES;
  constexpr uint32_t kLargest = kQueueBytes / kCost;
  // A first record sized so that the largest ones fill the ring up to 2 bytes before its end.
  constexpr uint32_t kFirst = kQueueBytes - kLargest * kCost - 2 - 4;
  // kFirst is the remainder of the ring after the largest records, less 6 bytes. It stays below
  // the maximum by construction, but a different STANDIN_MAX_RECORD_BYTES could make the remainder
  // too small for a record.
  static_assert(kFirst >= FS_REC_FIXED && kFirst <= STANDIN_MAX_RECORD_BYTES, "the first record is a whole one");
  ASSERT_EQ(Send(FS_CMD_START), S_OK);

  const Bytes first = PatternRecord(1, kFirst);
  ASSERT_EQ(FeedRecords({first}).queued, 1u);
  std::vector<Bytes> largest;
  for (uint64_t i = 0; i < kLargest; ++i) largest.push_back(PatternRecord(2 + i, STANDIN_MAX_RECORD_BYTES));
  // Feeds in slices of up to 40 records and expects each slice to be taken whole; the last one may
  // be shorter.
  for (size_t at = 0; at < largest.size(); at += 40) {
    const size_t end = std::min(largest.size(), at + 40);
    ASSERT_EQ(FeedRecords(std::vector<Bytes>(largest.begin() + at, largest.begin() + end)).queued, end - at);
  }
  EXPECT_EQ(FeedRecords({PatternRecord(9999, STANDIN_MAX_RECORD_BYTES)}).queued, 0u) << "the ring is full";

  Bytes batch;
  // Returns the first record alone, since the largest one behind it no longer fits in the fetch
  // buffer. This frees 4 + kFirst bytes at the start of the ring.
  ASSERT_EQ(Fetch(batch), S_OK);
  EXPECT_EQ(batch, first);
  // Its size field starts 2 bytes before the ring's end, its bytes after it.
  const Bytes wrapped = PatternRecord(5000, kFirst);
  // Has the same size as the first record and so takes up precisely the space just freed. Two
  // bytes are free again, which is why the 200-byte record after it is refused.
  ASSERT_EQ(FeedRecords({wrapped}).queued, 1u);
  // Then one that starts right behind it, well inside the ring.
  const Bytes after = PatternRecord(5001, 200);
  ASSERT_EQ(FeedRecords({after}).queued, 0u) << "no room left until the next fetch";

  // One largest record comes back per fetch. Draining them moves the read position to the split
  // size field, so the next fetch has to put that field together from both ends of the ring.
  for (uint64_t i = 0; i < kLargest; ++i) {
    ASSERT_EQ(Fetch(batch), S_OK);
    ASSERT_EQ(batch, largest[i]) << "record " << i;
  }
  ASSERT_EQ(FeedRecords({after}).queued, 1u);
  ASSERT_EQ(Fetch(batch), S_OK);
  EXPECT_EQ(batch, Concat({wrapped, after}));
  ASSERT_EQ(Fetch(batch), S_OK);
  EXPECT_TRUE(batch.empty());
}
