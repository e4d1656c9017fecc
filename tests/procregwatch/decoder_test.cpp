// Decoding of the process driver's records: process, thread, image and registry records, the
// registry root rewrite, the drain walks and the current user's hive prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <drivers/procmon_record.h>

#include "crt_format.h"
#include "procreg_decoder.h"
#include "test_records.h"
#include "user_registry_prefix.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Shown as 10:11:12.013 in every decoded record.
const int16_t kTime[8] = {2026, 12, 18, 10, 11, 12, 13, 5};
const std::wstring kUser = L"\\registry\\user\\s-1-5-21-1111111111-2222222222-3333333333-1001";

// The size is fixed, 40 bytes, which the drain walk test counts on. For a thread record id is the
// thread and parent its process.
Bytes ProcessRecord(uint64_t sequence, uint32_t kind, uint32_t id, uint32_t parent, bool created) {
  Bytes record(PM_PROC_SIZE);
  PmBuildProcessRecord(record.data(), record.size(), sequence, kind, id, parent, created, kTime);
  return record;
}

// pathBytes is given apart from the path, so a test can state an odd length or one that runs past
// a zero inside the text. The path must hold at least that many bytes.
Bytes ImageRecord(uint64_t sequence, uint32_t pid, uint64_t base, uint64_t size, const std::wstring& path,
                  uint32_t pathBytes) {
  Bytes record(PM_IMAGE_FIXED + pathBytes);
  PmBuildImageRecord(record.data(), record.size(), sequence, pid, kTime, base, size, path.data(), pathBytes);
  return record;
}

// Key and name follow the fixed part, with their lengths in bytes. As with images, the lengths are
// free of the strings' real sizes, but must not exceed them.
Bytes RegistryRecordBytes(uint32_t notifyClass, const std::wstring& key, uint32_t keyBytes, const std::wstring& name,
                          uint32_t nameBytes, uint64_t sequence = 5, uint32_t pid = 77) {
  Bytes record(PM_REG_FIXED + keyBytes + nameBytes);
  PmBuildRegistryRecord(record.data(), record.size(), sequence, notifyClass, kTime, pid, key.data(), keyBytes,
                        name.data(), nameBytes);
  return record;
}

// For the regular case: both lengths are the whole strings, two bytes per unit, without a
// terminator.
Bytes RegistryRecord(uint32_t notifyClass, const std::wstring& key, const std::wstring& name = L"") {
  return RegistryRecordBytes(notifyClass, key, uint32_t(key.size() * 2), name, uint32_t(name.size() * 2));
}

// Records follow one another without padding, so after an odd length the next one starts at an odd
// address.
Bytes Concat(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// The key is matched without regard to case and comes out in lower case behind the new root name.
// The longest matching root must win: \registry\machine\software\classes would otherwise become a
// subkey of HKEY_LOCAL_MACHINE. Keys under no known root are kept.
TEST(RegistryDecode, RootRewriteTable) {
  const std::wstring other = L"\\registry\\user\\" + std::wstring(kUser.size() - 15, L'x');
  struct Case {
    std::wstring prefix, key, path;
  } cases[] = {
      {kUser, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes\\.TXT", L"HKEY_CLASSES_ROOT\\.txt"},
      {kUser, L"\\registry\\machine\\software\\classes", L"HKEY_CLASSES_ROOT"},
      {kUser, L"\\Registry\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software",
       L"HKEY_CURRENT_CONFIG\\software"},
      {kUser, L"\\registry\\machine", L"HKEY_LOCAL_MACHINE"},
      {kUser, L"\\REGISTRY\\MACHINE\\System\\Setup", L"HKEY_LOCAL_MACHINE\\system\\setup"},
      {kUser, kUser + L"\\Software\\Run", L"HKEY_CURRENT_USER\\software\\run"},
      // The user's classes hive, the bare hive and other accounts keep the HKEY_USERS form.
      {kUser, kUser + L"_Classes\\.txt", L"HKEY_USERS" + kUser.substr(14) + L"_classes\\.txt"},
      {kUser, kUser, L"HKEY_USERS" + kUser.substr(14)},
      {kUser, L"\\registry\\user\\s-1-5-18\\software", L"HKEY_USERS\\s-1-5-18\\software"},
      // A key of the prefix's length with a separator at its end, but another account.
      {kUser, other + L"\\software", L"HKEY_USERS" + other.substr(14) + L"\\software"},
      // Without a prefix no key is the current user's.
      {L"", kUser + L"\\software", L"HKEY_USERS" + kUser.substr(14) + L"\\software"},
      {L"", L"\\x", L"\\x"},
      {kUser, L"\\registry\\", L"\\registry\\"},
      {kUser, L"\\registry\\other\\key", L"\\registry\\other\\key"},
  };
  TEST_RECORD(CRegistryActivityRecord, record);
  for (const Case& c : cases) {
    // A new decoder for each case, so no prefix is carried over, while the record is shared and
    // must be overwritten each time.
    CProcRegDecoder decoder;
    decoder.SetUserPrefix(c.prefix);
    Bytes raw = RegistryRecord(13, c.key);
    ASSERT_TRUE(decoder.DecodeRegistry(raw.data(), &record)) << c.key;
    EXPECT_EQ(record.m_strPath, c.path) << c.key << " with prefix " << c.prefix;
  }
}

// The return value false tells the caller that there is no record to pass on. The key alone
// decides this; the value name does not save the record.
TEST(RegistryDecode, BareRootIsDropped) {
  CProcRegDecoder decoder;
  TEST_RECORD(CRegistryActivityRecord, record);
  for (const wchar_t* key : {L"\\registry", L"\\REGISTRY", L"\\Registry"}) {
    Bytes raw = RegistryRecord(11, key, L"value");
    EXPECT_FALSE(decoder.DecodeRegistry(raw.data(), &record)) << key;
  }
}

// Classes that are not in the decoder's table still give a record, with operation 0 and severity
// 1, so activity of an unknown kind is shown and not lost.
TEST(RegistryDecode, ClassGivesOperationAndSeverity) {
  struct Case {
    uint32_t notifyClass, operation, severity;
  } cases[] = {
      {11, 7, 2}, {13, 8, 1}, {0, 9, 2}, {2, 10, 2}, {1, 11, 2}, {5, 12, 1}, {6, 13, 1}, {7, 14, 1},
      {8, 15, 1}, {14, 16, 1}, {3, 0, 1}, {4, 0, 1}, {9, 0, 1}, {12, 0, 1}, {15, 0, 1}, {0xFFFFFFFF, 0, 1},
  };
  CProcRegDecoder decoder;
  TEST_RECORD(CRegistryActivityRecord, record);
  for (const Case& c : cases) {
    // The key has 19 characters, hence 38 bytes.
    Bytes raw = RegistryRecordBytes(c.notifyClass, L"\\registry\\machine\\k", 38, L"", 0, 9, 1234);
    // A record of the previous case must leave nothing behind.
    record.m_nSeverity = 8;
    record.m_strSummary = L"stale";
    ASSERT_TRUE(decoder.DecodeRegistry(raw.data(), &record));
    EXPECT_EQ(record.m_nOperation, c.operation) << c.notifyClass;
    EXPECT_EQ(record.m_nSeverity, c.severity) << c.notifyClass;
    EXPECT_EQ(record.m_nPID, 1234u);
    EXPECT_EQ(record.m_nSequence, 9);
    EXPECT_EQ(record.m_strTime, L"10:11:12.013");
    EXPECT_EQ(record.m_nResult, 0u);
    EXPECT_EQ(record.m_strSummary, L"");
  }
}

// The value name becomes the summary if it is shorter than 1024 units: 2046 bytes are 1023 units
// and are shown, 2048 bytes leave the summary empty. The path is not affected by this.
TEST(RegistryDecode, ValueNameLengthsAndOddKeys) {
  const std::wstring key = L"\\registry\\machine\\software\\k";
  struct Case {
    uint32_t keyBytes, nameBytes;
    std::wstring path;
    size_t summaryUnits;
  } cases[] = {
      {uint32_t(key.size() * 2), 2, L"HKEY_LOCAL_MACHINE\\software\\k", 1},
      {uint32_t(key.size() * 2), 2046, L"HKEY_LOCAL_MACHINE\\software\\k", 1023},
      {uint32_t(key.size() * 2), 2048, L"HKEY_LOCAL_MACHINE\\software\\k", 0},
      {uint32_t(key.size() * 2), 0, L"HKEY_LOCAL_MACHINE\\software\\k", 0},
      // An odd key length: the last half unit is not part of the key, and the value name starts
      // right after the whole units.
      {uint32_t(key.size() * 2 + 1), 8, L"HKEY_LOCAL_MACHINE\\software\\k", 4},
      {uint32_t(key.size() * 2 - 1), 8, L"HKEY_LOCAL_MACHINE\\software\\", 4},
  };
  CProcRegDecoder decoder;
  TEST_RECORD(CRegistryActivityRecord, record);
  for (const Case& c : cases) {
    std::wstring name(c.nameBytes / 2, L'n');
    // A different first character shows whether the name was read from the right place. Being a
    // capital, it also shows that the name keeps its case, unlike the key.
    if (!name.empty()) name[0] = L'V';
    std::wstring longKey = key + L"zz";  // the builder reads whole bytes of the key
    Bytes raw = RegistryRecordBytes(1, longKey, c.keyBytes, name, c.nameBytes);
    // The decoder gets no size of its own, so a record has to be checked with RegistryRecordFits
    // before it is decoded. The result is the record's full size, or 0 if it does not fit.
    ASSERT_EQ(RegistryRecordFits(raw.data(), raw.size()), raw.size());
    ASSERT_TRUE(decoder.DecodeRegistry(raw.data(), &record));
    EXPECT_EQ(record.m_strPath, c.path) << c.keyBytes << "/" << c.nameBytes;
    EXPECT_EQ(record.m_strSummary, c.summaryUnits ? name : L"") << c.keyBytes << "/" << c.nameBytes;
  }
}

// For kind 1 the id is the process and the extra field its parent. Kinds 0 and 2 are threads: the
// parent field becomes the PID and the thread id goes into the extra field. The id is padded to
// four places, so 7 gets three more spaces and 12345 none.
TEST(ProcessDecode, ProcessAndThreadRecords) {
  struct Case {
    uint32_t kind, id, parent;
    bool created;
    uint32_t operation, severity, pid, extra;
    std::wstring summary;
  } cases[] = {
      {1, 400, 4, true, 1, 2, 400, 4, L""},
      {1, 400, 4, false, 3, 1, 400, 4, L""},
      {0, 7, 400, true, 4, 1, 400, 7, L"Thread ID:    7"},
      {2, 12345, 400, true, 4, 1, 400, 12345, L"Thread ID: 12345"},
      // A thread that is not there any more: no times to show.
      {2, 0xFFFFFFF0, 400, false, 5, 1, 400, 0xFFFFFFF0, L""},
  };
  CProcRegDecoder decoder;
  TEST_RECORD(CProcessActivityRecord, record);
  for (const Case& c : cases) {
    Bytes raw = ProcessRecord(42, c.kind, c.id, c.parent, c.created);
    // These records have no path, so the decoder must clear the one left in the record.
    record.m_strPath = L"stale";
    EXPECT_EQ(decoder.DecodeProcess(raw.data(), &record), c.operation);
    EXPECT_EQ(record.m_nOperation, c.operation);
    EXPECT_EQ(record.m_nSeverity, c.severity);
    EXPECT_EQ(record.m_nPID, c.pid);
    EXPECT_EQ(record.m_nThredPraentID, c.extra);
    EXPECT_EQ(record.m_strSummary, c.summary);
    EXPECT_EQ(record.m_strPath, L"");
    EXPECT_EQ(record.m_nSequence, 42);
    EXPECT_EQ(record.m_strTime, L"10:11:12.013");
  }
}

// Spends some CPU time, then waits to be let go: the state a thread is in when the driver
// reports its exit.
struct Gates {
  // The thread sets ready once its work is done, and the test sets release to let it end.
  HANDLE ready, release;
};

DWORD WINAPI BusyThenWait(LPVOID param) {
  const Gates* gates = static_cast<const Gates*>(param);
  // Volatile, so that the compiler has to keep the arithmetic that uses up the time.
  volatile double x = 1;
  DWORD start = GetTickCount();
  FILETIME creation, exit, kernel, user = {};
  do {
    for (int i = 0; i < 100000; ++i) x = x * 1.0000001 + 1;
    // Thread times count units of 100 nanoseconds, so the loop runs until 300000 of them, 30
    // milliseconds of user time, or for about three seconds at most.
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  } while (user.dwLowDateTime < 300000 && GetTickCount() - start < 3000);
  // Signals and waits in one call, so the thread does next to nothing after the test is told to go
  // on, and its times stay still while they are read.
  SignalObjectAndWait(gates->ready, gates->release, INFINITE, FALSE);
  return 0;
}

// Builds the summary the decoder should give, from the same system call. A FILETIME is joined to
// 64 bits and divided by 10^7 to get seconds: 300000 units are 0.030000.
std::wstring TimesText(HANDLE thread, DWORD id) {
  FILETIME creation, exit, kernel, user;
  if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user)) return L"<no times>";
  auto seconds = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
  return CrtFormatStringW(L"Thread ID: %4d, User Time: %f, Kernel Time: %f", int(id), seconds(user), seconds(kernel));
}

TEST(ProcessDecode, ThreadExitShowsTheThreadsTimes) {
  Gates gates = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, BusyThenWait, &gates, 0, &id);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(gates.ready, 10000), WAIT_OBJECT_0);
  CProcRegDecoder decoder;
  TEST_RECORD(CProcessActivityRecord, record);
  // Kind 2 with created false is a thread's exit. The decoder gets just the id and has to find the
  // thread by it.
  Bytes raw = ProcessRecord(3, 2, id, GetCurrentProcessId(), false);
  std::wstring before, after;
  // The times may still move between the calls. Two equal readings around the decoding mean that
  // the decoder saw the same values; five tries give them time to settle.
  for (int attempt = 0; attempt < 5; ++attempt) {
    before = TimesText(thread, id);
    EXPECT_EQ(decoder.DecodeProcess(raw.data(), &record), 5u);
    after = TimesText(thread, id);
    if (before == after) break;
  }
  EXPECT_EQ(record.m_strSummary, before);
  // Without this check two summaries full of zeros would pass as well.
  EXPECT_EQ(before.find(L"User Time: 0.000000, Kernel Time: 0.000000"), std::wstring::npos)
      << "the thread did spend time: " << before;

  // Gone, but still open here: the summary is still built from what the system tells.
  SetEvent(gates.release);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  decoder.DecodeProcess(raw.data(), &record);
  // Only the start is compared, since ending the thread may have added to its times. The open
  // handle keeps the thread object and its id alive until it is closed below.
  EXPECT_EQ(record.m_strSummary.rfind(CrtFormatStringW(L"Thread ID: %4d, User Time: ", int(id)), 0), 0u)
      << record.m_strSummary;
  CloseHandle(thread);
  CloseHandle(gates.ready);
  CloseHandle(gates.release);
}

// Base and size are cut to their low 32 bits: 0x140000000 shows as 0x40000000 and 0x100002000 as
// 0x2000. The hexadecimal digits are lower case without padding. A path of 15 bytes has seven
// whole units, so "\odd.dll" loses its last letter.
TEST(ImageDecode, SummaryShowsLowHalvesAndPathStopsAtZero) {
  struct Case {
    uint64_t base, size;
    std::wstring path;
    uint32_t pathBytes;
    std::wstring expectPath, summary;
  } cases[] = {
      {0x140000000ull, 0x100002000ull, L"\\Device\\HarddiskVolume1\\a.dll", 58, L"\\Device\\HarddiskVolume1\\a.dll",
       L"Image Base: 0x40000000, Image Size: 0x2000"},
      {0x77000000ull, 0x1a000ull, std::wstring(L"\\x.dll\0junk", 11), 22, L"\\x.dll",
       L"Image Base: 0x77000000, Image Size: 0x1a000"},
      {0, 0, L"\\odd.dll", 15, L"\\odd.dl", L"Image Base: 0x0, Image Size: 0x0"},
      {0x10000, 0x1000, L"", 0, L"", L"Image Base: 0x10000, Image Size: 0x1000"},
      {0x12345678FFFFFFFFull, 0xABCDEF09ull, L"", 0, L"", L"Image Base: 0xffffffff, Image Size: 0xabcdef09"},
  };
  CProcRegDecoder decoder;
  TEST_RECORD(CProcessActivityRecord, record);
  for (const Case& c : cases) {
    Bytes raw = ImageRecord(8, 600, c.base, c.size, c.path, c.pathBytes);
    ASSERT_EQ(ImageRecordFits(raw.data(), raw.size()), raw.size());
    EXPECT_EQ(decoder.DecodeImage(raw.data(), &record), 6u);
    EXPECT_EQ(record.m_nOperation, 6u);
    EXPECT_EQ(record.m_nSeverity, 1u);
    EXPECT_EQ(record.m_nPID, 600u);
    EXPECT_EQ(record.m_nThredPraentID, 0u);
    EXPECT_EQ(record.m_strPath, c.expectPath);
    EXPECT_EQ(record.m_strSummary, c.summary);
    EXPECT_EQ(record.m_strTime, L"10:11:12.013");
  }
}

// Collects the sequence numbers of the records a walk visits, taken from the first eight bytes of
// each. The visitor returns false once stopAfter records are in, which must end the walk; the
// default is far more than any drain here holds.
template <typename Walk>
std::vector<uint64_t> Walked(Walk walk, const Bytes& drain, size_t bytes, size_t stopAfter = 1000) {
  std::vector<uint64_t> sequences;
  walk(drain.data(), bytes, [&](const uint8_t* p) {
    uint64_t sequence;
    // Copied bytewise, since a record after one of odd length is not aligned.
    memcpy(&sequence, p, 8);
    sequences.push_back(sequence);
    return sequences.size() < stopAfter;
  });
  return sequences;
}

// Each record has 40 bytes. A part of a record at the end is left out: 79 bytes give one record
// and 119 give two. With stopAfter 2 the third record is complete but not visited.
TEST(DrainWalk, ProcessDrainTakesWholeRecords) {
  Bytes drain = Concat({ProcessRecord(1, 1, 5, 4, true), ProcessRecord(2, 2, 6, 5, true), ProcessRecord(3, 1, 7, 4, false)});
  auto walk = [](const uint8_t* p, size_t n, auto&& f) { WalkProcessDrain(p, n, f); };
  struct Case {
    size_t bytes, stopAfter;
    std::vector<uint64_t> sequences;
  } cases[] = {
      {80, 1000, {1, 2}}, {79, 1000, {1}}, {119, 1000, {1, 2}}, {120, 1000, {1, 2, 3}},
      {39, 1000, {}},     {0, 1000, {}},   {120, 2, {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walked(walk, drain, c.bytes, c.stopAfter), c.sequences) << c.bytes;
}

TEST(DrainWalk, ImageAndRegistryRecordsThatDoNotFitEndTheWalk) {
  auto imageWalk = [](const uint8_t* p, size_t n, auto&& f) { WalkImageDrain(p, n, f); };
  auto registryWalk = [](const uint8_t* p, size_t n, auto&& f) { WalkRegistryDrain(p, n, f); };
  // The path lengths differ, so the second record is found only if the first one's own length is
  // used for the step.
  Bytes a = ImageRecord(1, 9, 0, 0, L"\\a.dll", 12), b = ImageRecord(2, 9, 0, 0, L"\\bb.dll", 14);
  Bytes huge = ImageRecord(3, 9, 0, 0, L"", 0);
  PmPut32(huge.data() + PM_IMAGE_PATH_LENGTH, 0xFFFFFFF0u);  // would wrap a 32-bit offset
  Bytes images = Concat({a, b, huge, a});
  EXPECT_EQ(Walked(imageWalk, images, a.size() + b.size()), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(Walked(imageWalk, images, a.size() + b.size() - 1), (std::vector<uint64_t>{1}));
  // The wrong length also hides where the next record starts, so the walk has to end there,
  // although a good record follows.
  EXPECT_EQ(Walked(imageWalk, images, images.size()), (std::vector<uint64_t>{1, 2})) << "nothing after the bad record";
  EXPECT_EQ(Walked(imageWalk, images, images.size(), 1), (std::vector<uint64_t>{1}));

  Bytes r1 = RegistryRecordBytes(1, L"\\registry\\machine", 34, L"v", 2, 11);
  Bytes r2 = RegistryRecordBytes(1, L"\\registry\\machine\\x", 37, L"v", 2, 12);  // odd key length
  Bytes bad = RegistryRecordBytes(1, L"\\registry\\machine", 34, L"v", 2, 13);
  // Added to the fixed size and the key length in 32 bits, this would wrap to one less than their
  // sum and look like a record that fits.
  PmPut32(bad.data() + PM_REG_NAME_LENGTH, 0xFFFFFFFFu);
  Bytes regs = Concat({r1, r2, bad, r1});
  EXPECT_EQ(Walked(registryWalk, regs, r1.size() + r2.size()), (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(Walked(registryWalk, regs, regs.size()), (std::vector<uint64_t>{11, 12}));
  // The 47 bytes left are too few for the second record, so only the first is visited.
  EXPECT_EQ(Walked(registryWalk, regs, r1.size() + 47), (std::vector<uint64_t>{11}));
  EXPECT_EQ(RegistryRecordFits(r2.data(), r2.size()), r2.size());
  EXPECT_EQ(RegistryRecordFits(r2.data(), r2.size() - 1), 0u);
}

// A profile list of the test's own, under the current user's key.
class ProfileList : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time apart. The delete
    // that follows clears what an earlier run with the same id may have left.
    key_ = CrtFormatStringW(L"Software\\TarvikTests\\ProfileList%lu", GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

  // A null value creates the account's key without a RefCount. The size is in bytes, as the
  // registry call wants it.
  void Add(const std::wstring& name, DWORD type, const void* value, DWORD size) {
    HKEY key;
    std::wstring path = key_ + L"\\" + name;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value) RegSetValueExW(key, L"RefCount", 0, type, static_cast<const BYTE*>(value), size);
    RegCloseKey(key);
  }
  // The address of the parameter is enough, because the registry has its own copy when the call
  // returns.
  void AddCount(const std::wstring& name, DWORD count) { Add(name, REG_DWORD, &count, sizeof count); }

  std::wstring key_;
};

TEST_F(ProfileList, FirstLongNameWithReferencesIsTheUser) {
  EXPECT_EQ(CurrentUserRegistryPrefix(HKEY_CURRENT_USER, key_.c_str()), L"") << "empty list";
  AddCount(L"S-1-5-18", 1);                            // short names are service accounts
  AddCount(L"S-1-5-21-12345678901", 1);                // exactly 20 is still too short
  AddCount(L"S-1-5-21-1000000000-1111111111-500", 0);  // profile not loaded
  // The text "1" with its zero is four bytes, the size of a DWORD, so only the value's type tells
  // it from a count.
  Add(L"S-1-5-21-2000000000-1111111111-500", REG_SZ, L"1", 4);
  Add(L"S-1-5-21-3000000000-1111111111-500", 0, nullptr, 0);
  EXPECT_EQ(CurrentUserRegistryPrefix(HKEY_CURRENT_USER, key_.c_str()), L"");
  AddCount(L"S-1-5-21-5000000000-1111111111-1001", 1);
  // Created last, but its name sorts before the other loaded account, and it is the one expected
  // below.
  AddCount(L"S-1-5-21-4000000000-1111111111-1002", 3);
  EXPECT_EQ(CurrentUserRegistryPrefix(HKEY_CURRENT_USER, key_.c_str()),
            L"\\registry\\user\\s-1-5-21-4000000000-1111111111-1002");
  // A list that does not exist gives the same empty result as one without a loaded user.
  EXPECT_EQ(CurrentUserRegistryPrefix(HKEY_CURRENT_USER, L"Software\\TarvikTests\\NoSuchList"), L"");
}

}  // namespace
