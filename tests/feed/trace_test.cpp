// The trace reader and the records its lines become: every kind against the drivers' builders
// called directly, the variables, repeat blocks, refusals naming their line, and the mapping of
// DOS paths and registry roots to the kernel's forms.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <functional>
#include <string>
#include <vector>

#include "trace.h"
#include "trace_records.h"

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

namespace {

// Fixed values, so the expected paths below do not depend on the machine the tests run on.
const TraceVariables kVariables = {{L"DEMO", L"C:\\demo"},
                                   {L"TEMP", L"C:\\temp"},
                                   {L"WINDOWS", L"C:\\windows"},
                                   {L"SYSTEM", L"C:\\windows\\system32"}};
const wchar_t kDevice[] = L"\\Device\\HarddiskVolume1";
const wchar_t kSid[] = L"S-1-5-21-0-0-0-1000";

std::vector<TraceLine> Read(const std::string& body, std::wstring* error = nullptr) {
  std::vector<TraceLine> lines;
  std::wstring why;
  if (!ReadTrace("tarvik-trace 1\n" + body, kVariables, &lines, &why)) {
    if (error) *error = why;
    EXPECT_TRUE(lines.empty());
  }
  return lines;
}

// The expected side of a FeedRecord: the device, its queue and the exact bytes. File records have
// a single queue, given as 0.
struct Built {
  FeedDevice device;
  uint32_t queue;
  std::vector<uint8_t> bytes;
};

// The eight values all differ, so two entries swapped on the way into a record show up in the byte
// comparison.
const int16_t kTime[8] = {2027, 1, 2, 9, 5, 3, 7, 6};
// Three different ids, so a record that carries the thread or the parent where the process belongs
// cannot match.
constexpr uint32_t kPid = 1234, kTid = 1240, kParent = 1000;
constexpr uint64_t kBase = 0x400000, kSize = 0x5000;

// Fills what all file records share and leaves the rest zero. The callers add the parameters,
// information and status of their operation.
FsRecordSpec FileSpec(uint64_t sequence, uint8_t major, bool dir) {
  FsRecordSpec s = {};
  s.sequence = sequence;
  s.major = major;
  s.isDirectory = dir ? 1 : 0;
  s.pid = kPid;
  for (int i = 0; i < 8; ++i) s.time[i] = kTime[i];
  return s;
}

Built FilePath(const FsRecordSpec& recordFields, const std::wstring& path) {
  Built b{FeedDevice::kFileSystem, 0, std::vector<uint8_t>(FS_REC_FIXED + path.size() * 2)};
  // The buffer has room for the fixed part and two bytes per character. It is then cut to the
  // length the builder returns, so no unused tail enters the comparison.
  b.bytes.resize(FsBuildPathRecord(b.bytes.data(), b.bytes.size(), &recordFields, path.c_str(),
                                   uint32_t(path.size())));
  return b;
}

// Serves for threads as well as processes. Kind 1 takes a pid and its parent, kind 2 a thread id
// and the pid that owns it, and created tells a start from an end. The size is fixed, so nothing
// needs cutting.
Built Process(uint64_t sequence, uint32_t kind, uint32_t id, uint32_t parent, bool created) {
  Built b{FeedDevice::kProcess, PROCMON_QUEUE_PROCESS, std::vector<uint8_t>(PM_PROC_SIZE)};
  PmBuildProcessRecord(b.bytes.data(), b.bytes.size(), sequence, kind, id, parent, created, kTime);
  return b;
}

Built Image(uint64_t sequence, const std::wstring& path) {
  Built b{FeedDevice::kProcess, PROCMON_QUEUE_IMAGE, std::vector<uint8_t>(PM_IMAGE_FIXED + path.size() * 2)};
  // The length is in bytes here, hence the doubling, while the file builders above take a number
  // of characters. The registry builder below counts in bytes as well.
  PmBuildImageRecord(b.bytes.data(), b.bytes.size(), sequence, kPid, kTime, kBase, kSize, path.c_str(),
                     uint32_t(path.size() * 2));
  return b;
}

Built Registry(uint64_t sequence, uint32_t notifyClass, const std::wstring& key, const std::wstring& name) {
  // The key and the value name both count toward the size. Operations on a key alone pass an empty
  // name, which adds nothing.
  Built b{FeedDevice::kProcess, PROCMON_QUEUE_REGISTRY,
          std::vector<uint8_t>(PM_REG_FIXED + key.size() * 2 + name.size() * 2)};
  PmBuildRegistryRecord(b.bytes.data(), b.bytes.size(), sequence, notifyClass, kTime, kPid, key.c_str(),
                        uint32_t(key.size() * 2), name.c_str(), uint32_t(name.size() * 2));
  return b;
}

// Each trace line is turned into records by MakeRecords, and the same records are built by calling
// the drivers' builders directly. The two must agree byte for byte, so a wrong default, length or
// order shows up at the line that caused it.
TEST(TraceRecords, EachKindGivesTheFramesOfTheDriversBuilders) {
  const std::wstring dev = kDevice;
  const std::wstring hkcu = std::wstring(L"\\REGISTRY\\USER\\") + kSid + L"\\Software\\Demo";
  // Sequences: files from 100, the process driver from 200.
  auto create = [&](bool dir, uint32_t info, uint32_t disposition, uint32_t access, uint32_t attributes) {
    FsRecordSpec s = FileSpec(100, FS_MAJOR_CREATE, dir);
    s.params[0] = access;
    // The disposition sits in the top byte and the options below it. Disposition 5 gives
    // 0x05000040 for a file and 0x05000001 for a folder.
    s.params[1] = disposition << 24 | (dir ? 0x1u : 0x40u);
    s.params[2] = attributes;
    s.params[3] = 1;
    s.information = info;
    return FilePath(s, dev + L"\\demo\\a");
  };
  auto io = [&](uint8_t major) {
    FsRecordSpec s = FileSpec(100, major, false);
    s.params[0] = 512;
    // The 64-bit offset is split with its low half in params[2] and its high half in params[3], so
    // 0x100001000 becomes 0x1000 and 1. The write case gives the same offset in decimal,
    // 4294971392.
    s.params[2] = 0x1000;
    s.params[3] = 1;
    s.information = 512;
    return FilePath(s, dev + L"\\demo\\a");
  };
  auto plain = [&](uint8_t major, bool dir, uint32_t infoClass, int32_t status) {
    // Closing and deleting differ only in the major code and in params[0], which is 0 for a close
    // and 13 for a delete. The status is signed, so a value such as 0xC0000022 is cast by the
    // caller.
    FsRecordSpec s = FileSpec(100, major, dir);
    s.params[0] = infoClass;
    s.status = status;
    return FilePath(s, dev + L"\\demo\\a");
  };
  auto rename = [&](bool dir) {
    FsRecordSpec s = FileSpec(100, FS_MAJOR_SET_INFO, dir);
    std::wstring from = dev + L"\\demo\\a", to = L"\\??\\C:\\demo\\b";
    // Much larger than these two short names need. The resize cuts it to the record's real length.
    Built b{FeedDevice::kFileSystem, 0, std::vector<uint8_t>(4096)};
    b.bytes.resize(FsBuildRenameRecord(b.bytes.data(), b.bytes.size(), &s, from.c_str(), uint32_t(from.size()),
                                       to.c_str(), uint32_t(to.size())));
    return b;
  };
  struct Case {
    const char* line;
    std::function<std::vector<Built>()> expected;
  };
  // Most lines give one record. A start gives three in a fixed order, the process, its first
  // thread and its image, and an exit gives two, the thread before the process. A connect gives
  // none, as network lines take the feed pipe. The second create shows info= replacing the default
  // of 2.
  const Case cases[] = {
      {"create p path=%DEMO%\\a", [&] { return std::vector<Built>{create(false, 2, 5, 0xC0000000u, 0x80)}; }},
      {"create p path=%DEMO%\\a info=3", [&] { return std::vector<Built>{create(false, 3, 5, 0xC0000000u, 0x80)}; }},
      {"mkdir p path=%DEMO%\\a", [&] { return std::vector<Built>{create(true, 2, 5, 0xC0000000u, 0x10)}; }},
      {"open p path=%DEMO%\\a", [&] { return std::vector<Built>{create(false, 1, 1, 0x80000000u, 0)}; }},
      {"opendir p path=%DEMO%\\a", [&] { return std::vector<Built>{create(true, 1, 1, 0x80000000u, 0)}; }},
      {"read p path=%DEMO%\\a length=512 offset=0x100001000", [&] { return std::vector<Built>{io(FS_MAJOR_READ)}; }},
      {"write p path=%DEMO%\\a length=512 offset=4294971392", [&] { return std::vector<Built>{io(FS_MAJOR_WRITE)}; }},
      {"close p path=%DEMO%\\a", [&] { return std::vector<Built>{plain(FS_MAJOR_CLOSE, false, 0, 0)}; }},
      {"closedir p path=%DEMO%\\a status=0xC0000022",
       [&] { return std::vector<Built>{plain(FS_MAJOR_CLOSE, true, 0, int32_t(0xC0000022u))}; }},
      {"delete p path=%DEMO%\\a", [&] { return std::vector<Built>{plain(FS_MAJOR_SET_INFO, false, 13, 0)}; }},
      {"rmdir p path=%DEMO%\\a", [&] { return std::vector<Built>{plain(FS_MAJOR_SET_INFO, true, 13, 0)}; }},
      {"rename p path=%DEMO%\\a to=%DEMO%\\b", [&] { return std::vector<Built>{rename(false)}; }},
      {"renamedir p path=%DEMO%\\a to=%DEMO%\\b", [&] { return std::vector<Built>{rename(true)}; }},
      {"start p cmd=\"p /x\"",
       [&] {
         return std::vector<Built>{Process(200, 1, kPid, kParent, true), Process(201, 2, kTid, kPid, true),
                                   Image(202, dev + L"\\demo\\p.exe")};
       }},
      {"exit p", [&] { return std::vector<Built>{Process(200, 2, kTid, kPid, false), Process(201, 1, kPid, kParent, false)}; }},
      {"load p path=%DEMO%\\helper.dll", [&] { return std::vector<Built>{Image(200, dev + L"\\demo\\helper.dll")}; }},
      {"createkey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 11, hkcu, L"")}; }},
      {"openkey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 13, hkcu, L"")}; }},
      {"deletekey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 0, hkcu, L"")}; }},
      {"deletevalue p key=HKCU\\Software\\Demo value=v", [&] { return std::vector<Built>{Registry(200, 2, hkcu, L"v")}; }},
      {"setvalue p key=HKCU\\Software\\Demo value=\"Demo Value\"",
       [&] { return std::vector<Built>{Registry(200, 1, hkcu, L"Demo Value")}; }},
      {"enumkey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 5, hkcu, L"")}; }},
      {"enumvalue p key=HKCU\\Software\\Demo value=v", [&] { return std::vector<Built>{Registry(200, 6, hkcu, L"v")}; }},
      {"querykey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 7, hkcu, L"")}; }},
      {"queryvalue p key=HKCU\\Software\\Demo value=v", [&] { return std::vector<Built>{Registry(200, 8, hkcu, L"v")}; }},
      {"closekey p key=HKCU\\Software\\Demo", [&] { return std::vector<Built>{Registry(200, 14, hkcu, L"")}; }},
      {"connect p local=10.0.2.15 lport=49152 remote=192.0.2.10 rport=80", [&] { return std::vector<Built>{}; }},
  };
  // Drive and user are given here and not asked of the machine, so the expected records are the
  // same everywhere.
  PathMapper paths({{L'C', kDevice}}, kSid);
  // What a trace line cannot say itself: the ids, and where the image of the real process lies.
  // The image path is given in DOS form and must come out as a device path.
  LineFacts facts;
  facts.pid = kPid;
  facts.threadId = kTid;
  facts.parentPid = kParent;
  facts.imageBase = kBase;
  facts.imageSize = kSize;
  facts.imagePath = L"C:\\demo\\p.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<TraceLine> lines = Read(std::string("5 ") + c.line + "\n");
    ASSERT_EQ(lines.size(), 1u);
    // The starting values match the sequences written into the expected records. MakeRecords moves
    // them on through the pointers.
    uint64_t fileSequence = 100, processSequence = 200;
    std::vector<FeedRecord> made = MakeRecords(lines[0], facts, paths, kTime, &fileSequence, &processSequence);
    std::vector<Built> expected = c.expected();
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i].device, expected[i].device) << i;
      EXPECT_EQ(made[i].queue, expected[i].queue) << i;
      EXPECT_EQ(made[i].bytes, expected[i].bytes) << "record " << i << " differs";
    }
    // A start leaves the file sequence at 100 and moves the other from 200 to 203, which makes 3
    // for its three records. A connect moves neither.
    uint64_t taken = (fileSequence - 100) + (processSequence - 200);
    EXPECT_EQ(taken, made.size()) << "one sequence number per record";
  }
}

TEST(TraceRecords, NetworkLinesBecomeFeedPipeRequests) {
  struct Case {
    const char* line;
    const wchar_t* request;
  };
  // Most requests carry the pid, 77 here, but hostname does not. The protocol is TCP unless the
  // line names one. A text with spaces or quotes is quoted with its inner quotes doubled, and a
  // missing type is sent as an empty pair of quotes so the request keeps its number of fields. A
  // line that is not for the network gives an empty request.
  const Case cases[] = {
      {"connect p local=10.0.2.15 lport=49152 remote=192.0.2.10 rport=80",
       L"conversation 77 10.0.2.15 49152 192.0.2.10 80 TCP"},
      {"connect p local=10.0.2.15 lport=5353 remote=192.0.2.1 rport=53 protocol=UDP",
       L"conversation 77 10.0.2.15 5353 192.0.2.1 53 UDP"},
      {"dns p name=dl.example.test address=192.0.2.10", L"dns 77 dl.example.test 192.0.2.10"},
      {"http p host=dl.example.test url=http://dl.example.test/u.exe type=application/octet-stream",
       L"http 77 dl.example.test http://dl.example.test/u.exe application/octet-stream"},
      {"http p host=h url=/", L"http 77 h / \"\""},
      {"mail p name=\"Demo \"\"D\"\" Sender\" email=a@example.test subject=\"Your update\"",
       L"mail 77 \"Demo \"\"D\"\" Sender\" a@example.test \"Your update\""},
      {"hostname p address=198.51.100.7 name=mail.example.test", L"hostname 198.51.100.7 mail.example.test"},
      {"write p path=C:\\x", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<TraceLine> lines = Read(std::string("0 ") + c.line + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(NetworkRequest(lines[0], 77), c.request);
  }
}

TEST(TraceReader, VariablesCommentsAndRepeat) {
  std::vector<TraceLine> lines = Read(
      "# a comment\n"
      "\n"
      "0 write a.exe path=%DEMO%\\x.txt\r\n"
      "  # indented comment\n"
      "100 repeat 3 every 50 {\n"
      "  0 read b.exe path=\"%WINDOWS%\\win.ini\"\n"
      "  10 open b.exe path=%SYSTEM%\\%NOTOURS%\\%TEMP%\n"
      "}\n"
      "120 close a.exe path=%DEMO%%DEMO%\n");
  struct Expect {
    uint64_t time;
    const wchar_t* kind;
    const wchar_t* process;
    const wchar_t* path;
  };
  // Three rounds of the block begin at 100, 150 and 200, and its second line comes 10 later each
  // time. The close at 120 belongs between the first two rounds, so the result is ordered by time
  // and not by place in the text. An unknown variable such as %NOTOURS% stays as written, and the
  // carriage return of the first line does not end up in its path.
  const Expect expected[] = {
      {0, L"write", L"a.exe", L"C:\\demo\\x.txt"},
      {100, L"read", L"b.exe", L"C:\\windows\\win.ini"},
      {110, L"open", L"b.exe", L"C:\\windows\\system32\\%NOTOURS%\\C:\\temp"},
      {120, L"close", L"a.exe", L"C:\\demoC:\\demo"},
      {150, L"read", L"b.exe", L"C:\\windows\\win.ini"},
      {160, L"open", L"b.exe", L"C:\\windows\\system32\\%NOTOURS%\\C:\\temp"},
      {200, L"read", L"b.exe", L"C:\\windows\\win.ini"},
      {210, L"open", L"b.exe", L"C:\\windows\\system32\\%NOTOURS%\\C:\\temp"},
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].timeMs, expected[i].time);
    EXPECT_EQ(lines[i].kind, expected[i].kind);
    EXPECT_EQ(lines[i].process, expected[i].process);
    EXPECT_EQ(lines[i].Field(L"path"), expected[i].path);
  }
  EXPECT_EQ(lines[1].number, 7);  // the repeated line's own
}

TEST(TraceReader, RefusalsNameTheLineAndGiveNothing) {
  struct Case {
    const char* body;
    const wchar_t* error;
  };
  // A number must be valid as a whole, so 12k is refused and not read as 12, and -1 is refused
  // too. Times may not go back, neither at the top level nor inside a block, where they count from
  // the block's start. A block left open is reported at the line that opened it.
  const Case cases[] = {
      {"0 write a path=x\n5 bogus a path=x\n", L"line 3: unknown kind \"bogus\""},
      {"0 write a\n", L"line 2: write needs path="},
      {"0 rename a path=x\n", L"line 2: rename needs to="},
      {"0 setvalue a key=HKCU\\x\n", L"line 2: setvalue needs value="},
      {"0 write a path=x length=12k\n", L"line 2: bad number length=12k"},
      {"0 connect a local=1 lport=-1 remote=2 rport=3\n", L"line 2: bad number lport=-1"},
      {"x write a path=x\n", L"line 2: bad time \"x\""},
      {"0 write a path=\"C:\\x\n", L"line 2: open quote"},
      {"0 write a path\n", L"line 2: \"path\" is not key=value"},
      {"0 write\n", L"line 2: a line needs a time, a kind and a process"},
      {"10 write a path=x\n5 write a path=y\n", L"line 3: time goes back"},
      {"10 repeat 2 every 5 {\n 5 read a path=x\n 1 read a path=x\n}\n", L"line 4: time goes back"},
      {"10 write a path=x\n5 repeat 2 every 5 {\n}\n", L"line 3: time goes back"},
      {"0 repeat 2 every 5 {\n0 read a path=x\n", L"line 2: repeat without }"},
      {"}\n", L"line 2: } without repeat"},
      {"0 repeat 2 each 5 {\n}\n", L"line 2: write repeat as: <time> repeat <count> every <ms> {"},
      {"0 repeat 2 every 5 {\n0 repeat 1 every 1 {\n}\n}\n", L"line 3: repeat within repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::wstring error;
    EXPECT_TRUE(Read(c.body, &error).empty());
    EXPECT_EQ(error, c.error);
  }
  std::vector<TraceLine> lines;
  std::wstring error;
  // Called directly, because Read would put the right header in front. An empty text is refused as
  // well, since it has no header.
  EXPECT_FALSE(ReadTrace("tarvik-trace 2\n0 write a path=x\n", kVariables, &lines, &error));
  EXPECT_EQ(error, L"line 1: not a trace: the first line is not \"tarvik-trace 1\"");
  EXPECT_FALSE(ReadTrace("", kVariables, &lines, &error));
  EXPECT_FALSE(ReadTraceFile(L"C:\\no\\such\\file.trace", kVariables, &lines, &error));
  // Only the beginning is compared, so the message may go on after it.
  EXPECT_EQ(error.rfind(L"C:\\no\\such\\file.trace: cannot be opened", 0), 0u) << testing::PrintToString(error);
}

// Reads the traces without playing them, so a mistake in one shows up here as a line number and
// not as a failure somewhere in the engine tests.
TEST(TraceReader, FixtureTracesAndTheDemoAreRead) {
  for (std::string path : {std::string(TARVIK_FIXTURES_DIR) + "/traces/small.trace",
                           std::string(TARVIK_FIXTURES_DIR) + "/traces/queue_fill.trace",
                           std::string(TARVIK_FIXTURES_DIR) + "/traces/masked.trace",
                           std::string(TARVIK_FIXTURES_DIR) + "/traces/network.trace",
                           std::string(TARVIK_DEMO_TRACE)}) {
    SCOPED_TRACE(path);
    wchar_t wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH * 2);
    wchar_t full[MAX_PATH * 2] = {};
    // Also turns the forward slashes joined in above into backslashes.
    GetFullPathNameW(wide, MAX_PATH * 2, full, nullptr);
    std::vector<TraceLine> lines;
    std::wstring error;
    EXPECT_TRUE(ReadTraceFile(full, kVariables, &lines, &error)) << testing::PrintToString(error);
    EXPECT_FALSE(lines.empty());
  }
}

TEST(TraceMapping, DosPathsAndRegistryRootsTakeTheKernelsForms) {
  wchar_t device[MAX_PATH] = {};
  // The device behind C: differs between machines, so it is asked of Windows. The answer may list
  // several names, each ending in a null, and the string made from the buffer below takes the
  // first, which is the current one.
  ASSERT_TRUE(QueryDosDeviceW(L"C:", device, MAX_PATH));
  PathMapper paths;
  EXPECT_EQ(paths.DevicePath(L"C:\\x"), std::wstring(device) + L"\\x");
  EXPECT_EQ(paths.DevicePath(L"c:\\windows\\win.ini"), std::wstring(device) + L"\\windows\\win.ini");
  // Without a drive letter there is nothing to map, so network and relative paths come back
  // unchanged.
  EXPECT_EQ(paths.DevicePath(L"\\\\server\\share\\x"), L"\\\\server\\share\\x");
  EXPECT_EQ(paths.DevicePath(L"relative\\x"), L"relative\\x");

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The SID is stored in this buffer behind the TOKEN_USER that points to it, so the buffer must
  // stay in place until the SID has been turned into text. A SID takes at most 68 bytes, which
  // leaves ample room.
  BYTE buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid));
  std::wstring user = std::wstring(L"\\REGISTRY\\USER\\") + sid;
  // ConvertSidToStringSidW allocates the text, and user already holds its own copy.
  LocalFree(sid);
  EXPECT_EQ(paths.UserSid().empty(), false);
  struct Case {
    const wchar_t* key;
    std::wstring kernel;
  };
  // Roots match in either case and in short or long form, but only as a whole name: HKCUX is left
  // alone although it begins with HKCU. HKCR goes to the machine's classes, and a key already in
  // the kernel's form passes through unchanged.
  const Case cases[] = {
      {L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
       user + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {L"HKCU", user},
      {L"HKEY_CURRENT_USER\\Software", user + L"\\Software"},
      {L"hklm\\SOFTWARE\\Demo", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Demo"},
      {L"HKU\\.DEFAULT", L"\\REGISTRY\\USER\\.DEFAULT"},
      {L"HKCR\\.txt", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes\\.txt"},
      {L"HKCUX\\Software", L"HKCUX\\Software"},
      {L"\\REGISTRY\\MACHINE\\X", L"\\REGISTRY\\MACHINE\\X"},
  };
  for (const Case& c : cases) EXPECT_EQ(paths.KernelKey(c.key), c.kernel) << testing::PrintToString(std::wstring(c.key));
}

}  // namespace
