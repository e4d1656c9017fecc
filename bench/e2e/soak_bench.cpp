// Tarvik.exe for minutes under a steady mixed flood: the program starts as tools/run starts it
// (the engine's feed pipe on, the maker's site out of reach), Start is pressed, and this process
// feeds the stand-in drivers a steady rate of file writes, registry queries, image loads and
// thread starts and ends, a quarter of the rate each (a kind whose device path takes less goes at
// what it takes, and the bench names it). Each minute it prints the records fed, taken by the
// drivers, logged by the engine (its statistics, as the dashboard's grids show them) and shown by
// the three counters, per list; the program's PagefileUsage; and the UI round trip of WM_NULL sent
// every 50 ms. The round trip is measured idle first; Stop is pressed at the end and timed.
//
// Run by hand (engine, modules and drivers registered in the prefix, as tools/test prepares it;
// a display):
//   tools/wine-run build/bench/e2e/soak_bench.exe [--minutes M] [--rate N]
// M defaults to 10, N to 100000 records a second.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <drivers/feed.h>
#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

#include "../support/program_child.h"
#include "standin_client.h"
#include "trace_records.h"

namespace {

using bench::Max;
using bench::Percentile;
using bench::Verdict;

constexpr double kPingEvery = 0.050;
constexpr int kIdleSeconds = 10;
constexpr DWORD kBatchEveryMs = 10;
// A feed that falls this far behind its rate runs at what the device path takes instead.
constexpr double kMostBehind = 0.100;
constexpr double kFlatMB = 16;
constexpr double kStopWithin = 1.0;
// How long the program may take to show what the drivers took once the feed ends.
constexpr double kSettleWithin = 60;

// The three lists, in the order of the dashboard's counters and grids.
enum List { kProcessList, kRegistryList, kFileList, kLists };
const char* const kListNames[kLists] = {"process", "registry", "file"};
using Counts = std::array<uint64_t, kLists>;

// One kind of record the feed sends: a record the driver repeats (each copy with the next
// sequence number) or, for thread starts and ends, records one by one in turn.
struct Kind {
  TraceLine line;  // none for threads
  FeedDevice device;
  uint32_t queue;
  List list;
  size_t size;  // bytes of one record
};

class CMixedFeeder {
 public:
  CMixedFeeder(unsigned rate, double seconds) : m_rate(rate), m_seconds(seconds) {}
  bool Open() {
    if (!MakeKinds()) return false;
    for (const Kind& kind : m_kinds) {
      m_feeds.push_back(std::make_unique<standin::Feed>(kind.device == FeedDevice::kFileSystem ? FSFILTER_FEED_DEVICE
                                                                                                : PROCMON_FEED_DEVICE));
      if (!m_feeds.back()->open()) return false;
    }
    return true;
  }
  // Each kind goes at a quarter of the rate on a thread of its own: one whose path takes less
  // runs at what it takes without holding the others back.
  void Start() {
    m_began = Now();
    for (size_t k = 0; k < m_kinds.size(); ++k) m_threads.emplace_back([this, k] { Run(k); });
  }
  void Join() {
    for (std::thread& thread : m_threads) thread.join();
  }
  Counts Fed() const { return Read(m_fed); }
  Counts Taken() const { return Read(m_taken); }
  uint64_t Idle() const { return m_idle; }
  uint64_t Filtered() const { return m_filtered; }
  // The kinds that could not go at their quarter of the rate, by name.
  std::string Capped() const {
    std::string out;
    for (size_t k = 0; k < m_kinds.size(); ++k)
      if (m_bCapped[k]) out += (out.empty() ? "" : ", ") + KindName(k);
    return out;
  }
  std::string KindName(size_t k) const {
    return m_kinds[k].line.kind.empty() ? "thread" : std::string(m_kinds[k].line.kind.begin(), m_kinds[k].line.kind.end());
  }
  uint64_t FedOf(size_t k) const { return m_fedOf[k]; }
  size_t KindCount() const { return m_kinds.size(); }
  bool Failed() const { return m_bFailed; }
  double Began() const { return m_began; }
  double LastRecord() const { return m_last; }

 private:
  static Counts Read(const std::array<std::atomic<uint64_t>, kLists>& a) {
    Counts out;
    for (int i = 0; i < kLists; ++i) out[i] = a[i];
    return out;
  }

  bool MakeKinds() {
    wchar_t temp[MAX_PATH] = {}, self[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    MODULEINFO module = {};
    ::GetModuleInformation(::GetCurrentProcess(), ::GetModuleHandleW(nullptr), &module, sizeof module);
    m_facts.pid = ::GetCurrentProcessId();
    m_facts.threadId = ::GetCurrentThreadId();
    m_facts.imageBase = reinterpret_cast<uintptr_t>(module.lpBaseOfDll);
    m_facts.imageSize = module.SizeOfImage;
    TraceLine write, query, load;
    write.kind = L"write";
    write.fields = {{L"path", std::wstring(temp) + L"tarvik-soak.dat"}, {L"length", L"4096"}};
    query.kind = L"queryvalue";
    query.fields = {{L"key", L"HKCU\\Software\\Tarvik Soak"}, {L"value", L"Counter"}};
    load.kind = L"load";
    load.fields = {{L"path", self}};
    for (const TraceLine& line : {write, query, load}) {
      std::vector<FeedRecord> records = Build(line, 1);
      if (records.size() != 1) return false;
      List list = records[0].device == FeedDevice::kFileSystem      ? kFileList
                  : records[0].queue == PROCMON_QUEUE_REGISTRY ? kRegistryList
                                                               : kProcessList;
      m_kinds.push_back({line, records[0].device, records[0].queue, list, records[0].bytes.size()});
    }
    m_kinds.push_back({TraceLine(), FeedDevice::kProcess, PROCMON_QUEUE_PROCESS, kProcessList, PM_PROC_SIZE});
    return true;
  }

  // The line's record stamped now, with the sequence number given.
  std::vector<FeedRecord> Build(const TraceLine& line, uint64_t sequence) {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    int16_t time[8];
    RecordTime(local, time);
    return MakeRecords(line, m_facts, m_paths, time, &sequence, &sequence);
  }

  // One feed call of `n` records of the kind; false when the driver refused it.
  bool Send(size_t k, uint32_t n, uint64_t sequence) {
    const Kind& kind = m_kinds[k];
    std::vector<uint8_t> frames;
    if (kind.line.kind.empty()) {
      // Thread starts and ends of this process, in turn, one record a frame.
      SYSTEMTIME local;
      ::GetLocalTime(&local);
      int16_t time[8];
      RecordTime(local, time);
      std::vector<uint8_t> record(PM_PROC_SIZE);
      for (uint32_t i = 0; i < n; ++i) {
        PmBuildProcessRecord(record.data(), record.size(), sequence + i, 2, m_facts.threadId, m_facts.pid,
                             (m_nThreads + i) % 2 == 0, time);
        standin::AddFrame(frames, kind.queue, record);
      }
    } else {
      std::vector<FeedRecord> records = Build(kind.line, sequence);
      if (records.size() != 1) return false;
      frames.resize(sizeof(StandinFrameHeader) + records[0].bytes.size());
      size_t used = 0;
      StandinAppendRepeatedFrame(frames.data(), frames.size(), &used, kind.queue, records[0].bytes.data(),
                                 static_cast<uint32_t>(records[0].bytes.size()), n - 1);
    }
    standin::Feed& feed = *m_feeds[k];
    m_fed[kind.list] += n;
    m_fedOf[k] += n;
    if (kind.line.kind.empty()) m_nThreads += n;
    // Frames are taken whole until a queue is full: the rest is sent again once it has room.
    while (!frames.empty()) {
      StandinFeedReply reply = {};
      if (!feed.Send(frames, &reply)) return false;
      m_taken[kind.list] += reply.queued;
      m_idle += reply.idle;
      m_filtered += reply.filtered;
      if (reply.consumed >= frames.size()) break;
      frames.erase(frames.begin(), frames.begin() + reply.consumed);
      if (!reply.consumed) ::Sleep(1);  // the module has not fetched yet
    }
    m_last = Now();
    return true;
  }

  void Run(size_t k) {
    const double rate = m_rate / 4.0;
    const uint64_t total = static_cast<uint64_t>(rate * m_seconds);
    double paceFrom = m_began;
    uint64_t pacedFrom = 0, sent = 0;
    std::atomic<uint64_t>& sequence = m_kinds[k].device == FeedDevice::kFileSystem ? m_fileSequence : m_processSequence;
    // Copies of a repeated frame must fit an empty queue together.
    const uint64_t most = m_kinds[k].line.kind.empty() ? 4096 : STANDIN_MAX_REPEAT_BYTES / m_kinds[k].size;
    while (sent < total && !m_bFailed) {
      double t = Now();
      if (t - m_began > m_seconds) break;
      uint64_t owed = pacedFrom + static_cast<uint64_t>((t - paceFrom) * rate);
      if (owed > total) owed = total;
      if (owed > sent + static_cast<uint64_t>(rate * kMostBehind)) {
        // Behind: the backlog is let go, the kind goes on at what its path takes.
        m_bCapped[k] = true;
        paceFrom = t;
        pacedFrom = sent;
        owed = sent + static_cast<uint64_t>(rate * kBatchEveryMs / 1000);
      }
      if (owed > sent) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(owed - sent, most));
        if (!Send(k, n, sequence.fetch_add(n))) {
          m_bFailed = true;
          return;
        }
        sent += n;
      }
      ::Sleep(kBatchEveryMs);
    }
  }

  std::vector<std::unique_ptr<standin::Feed>> m_feeds;  // one a kind
  unsigned m_rate;
  double m_seconds;
  std::vector<Kind> m_kinds;
  LineFacts m_facts;
  PathMapper m_paths;
  uint64_t m_nThreads = 0;  // the thread kind's own
  std::atomic<uint64_t> m_fileSequence{1}, m_processSequence{1};
  std::array<std::atomic<uint64_t>, 4> m_fedOf{};
  std::array<std::atomic<bool>, 4> m_bCapped{};
  std::array<std::atomic<uint64_t>, kLists> m_fed{}, m_taken{};
  std::atomic<uint64_t> m_idle{0}, m_filtered{0};
  std::atomic<bool> m_bFailed{false};
  std::atomic<double> m_began{0}, m_last{0};
  std::vector<std::thread> m_threads;
};

// What the program shows: its three counters, the engine's statistics summed per list (the
// dashboard's grids, refreshed every 2 s) and the rows each page holds.
struct Shown {
  bool bOk = false;
  Counts counters = {};
  Counts logged = {};
  Counts rows = {};
};

uint64_t Digits(const std::string& text) {
  uint64_t n = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') n = n * 10 + static_cast<uint64_t>(c - '0');
  return n;
}

Shown Ask(CProgramRun& run) {
  Shown s;
  size_t mark = run->Mark();
  run->Ask(L"dashboard");
  for (const std::string& line : run->Since(mark, "dashboard ")) {
    long long a = 0, b = 0, c = 0, d = 0;
    int g = 0;
    unsigned r = 0;
    int nText = 0;
    if (std::sscanf(line.c_str(), "dashboard counters %lld %lld %lld %lld", &a, &b, &c, &d) == 4) {
      s.counters = {static_cast<uint64_t>(a), static_cast<uint64_t>(b), static_cast<uint64_t>(c)};
      s.bOk = true;
    } else if (std::sscanf(line.c_str(), "dashboard grid %d %u %n", &g, &r, &nText) == 2 && nText && g >= 1 &&
               g <= kLists) {
      // |name|count|percent
      std::string cells = line.substr(static_cast<size_t>(nText));
      size_t first = cells.find('|', 1), second = first == std::string::npos ? first : cells.find('|', first + 1);
      if (second != std::string::npos) s.logged[static_cast<size_t>(g - 1)] += Digits(cells.substr(first + 1, second - first - 1));
    }
  }
  for (int l = 0; l < kLists; ++l) {
    std::string prefix = std::string("list ") + kListNames[l] + " count ";
    mark = run->Mark();
    run->Ask(L"list " + std::wstring(kListNames[l], kListNames[l] + std::strlen(kListNames[l])) + L" count");
    std::vector<std::string> lines = run->Since(mark, prefix);
    if (!lines.empty()) s.rows[static_cast<size_t>(l)] = std::strtoull(lines[0].c_str() + prefix.size(), nullptr, 10);
  }
  return s;
}

uint64_t Sum(const Counts& c) { return c[0] + c[1] + c[2]; }

std::string Per(const Counts& c) {
  return std::to_string(c[kProcessList]) + "/" + std::to_string(c[kRegistryList]) + "/" + std::to_string(c[kFileList]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  double minutes = 10, rateAsked = 100000;
  if (!bench::ReadOptions(argc, argv, {{L"--minutes", &minutes}, {L"--rate", &rateAsked}}) || minutes <= 0 ||
      rateAsked < 4) {
    std::fprintf(stderr, "usage: soak_bench [--minutes M] [--rate N]\n");
    return 2;
  }
  const unsigned rate = static_cast<unsigned>(rateAsked);
  const int nMinutes = std::max(1, static_cast<int>(minutes + 0.5));

  CProgramRun run(L"soak");
  run.SetEnvironment(L"TARVIK_ENGINE_FEED", L"1");
  if (!run->Start()) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  HANDLE hProcess = bench::OpenProgramProcess(run->Frame());
  if (!StartCapture(run)) {
    std::fprintf(stderr, "the capture did not start\n");
    return 1;
  }
  CMixedFeeder feeder(rate, nMinutes * 60.0);
  if (!feeder.Open()) {
    std::fprintf(stderr, "the stand-in drivers' feed devices cannot be opened\n");
    return 1;
  }

  bench::CPinger pinger(run->Frame(), kPingEvery);
  ::Sleep(kIdleSeconds * 1000);
  const std::vector<double> idle = pinger.Samples(0);
  const double idleP99 = Percentile(idle, 0.99);
  const double startMB = bench::PagefileMB(hProcess);
  std::printf("idle: round trip median %.2f ms, p99 %.2f ms, max %.2f ms (%zu pings); PagefileUsage %.1f MB\n",
              Percentile(idle, 0.5), idleP99, Max(idle), idle.size(), startMB);
  std::printf("soak: %u records/s (file, registry, image, thread a quarter each) for %d min\n", rate, nMinutes);
  std::printf("per list: process/registry/file\n");
  std::printf("%4s %24s %24s %24s %24s %24s %8s %8s %8s\n", "min", "fed", "taken", "logged", "counters", "rows",
              "MB", "p99 ms", "max ms");

  pinger.SetPhase(1);
  feeder.Start();
  std::vector<double> memory;  // PagefileUsage each second
  std::vector<Counts> rowsAt;  // rows per list each minute
  std::vector<size_t> minuteAt;  // index into memory of each minute
  for (int second = 1; second <= nMinutes * 60; ++second) {
    double due = feeder.Began() + second;
    while (Now() < due) ::Sleep(5);
    memory.push_back(bench::PagefileMB(hProcess));
    if (second % 60) continue;
    Counts fed = feeder.Fed(), taken = feeder.Taken();
    Shown s = Ask(run);
    std::vector<double> last = pinger.NewSamples(1);
    std::printf("%4d %24s %24s %24s %24s %24s %8.1f %8.2f %8.2f\n", second / 60, Per(fed).c_str(),
                Per(taken).c_str(), Per(s.logged).c_str(), Per(s.counters).c_str(), Per(s.rows).c_str(),
                memory.back(), Percentile(last, 0.99), Max(last));
    std::fflush(stdout);
    rowsAt.push_back(s.rows);
    minuteAt.push_back(memory.size() - 1);
  }
  feeder.Join();
  const std::vector<double> load = pinger.Samples(1);
  pinger.SetPhase(2);

  // Until the program shows what the drivers took (the grids follow every 2 s), or a deadline.
  const Counts fed = feeder.Fed(), taken = feeder.Taken();
  Shown final;
  const double settleFrom = Now();
  while (Now() - settleFrom < kSettleWithin) {
    final = Ask(run);
    if (final.bOk && final.counters == taken && final.logged == taken) break;
    ::Sleep(1000);
  }

  size_t mark = run->Mark();
  const double stopAt = Now();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_STOP_CAPTURE_BUTTON, 0);
  const bool bStopped = run->WaitFor("capture stopped", nullptr, mark);
  const double stopTook = Now() - stopAt;

  std::printf("\n");
  const double fedFor = feeder.LastRecord() - feeder.Began();
  const double measured = fedFor > 0 ? double(Sum(fed)) / fedFor : 0;
  if (feeder.Failed()) std::printf("a driver refused a feed call (error %lu)\n", ::GetLastError());
  std::printf("rate: %.0f records/s fed (%u asked):", measured, rate);
  for (size_t k = 0; k < feeder.KindCount(); ++k)
    std::printf(" %s %.0f/s", feeder.KindName(k).c_str(), fedFor > 0 ? double(feeder.FedOf(k)) / fedFor : 0.0);
  std::printf("\n");
  if (!feeder.Capped().empty())
    std::printf("the device path takes less than a quarter of %u records/s for: %s; those ran at that ceiling\n", rate,
                feeder.Capped().c_str());
  if (feeder.Idle()) std::printf("dropped as idle by the drivers: %llu\n", static_cast<unsigned long long>(feeder.Idle()));
  if (feeder.Filtered())
    std::printf("dropped by the drivers' process masks: %llu\n", static_cast<unsigned long long>(feeder.Filtered()));

  bool bLost = final.bOk && final.counters == taken && final.logged == taken && taken == fed;
  std::printf("goal nothing lost (counters = logged = taken = fed): fed %s, taken %s, logged %s, counters %s: %s\n",
              Per(fed).c_str(), Per(taken).c_str(), Per(final.logged).c_str(), Per(final.counters).c_str(),
              Verdict(bLost));

  // The logs are full from the first minute whose rows barely grew by the next (records of
  // other sizes in turn move a full log's row count a little).
  size_t full = memory.size();
  for (size_t m = 1; m < rowsAt.size() && full == memory.size(); ++m) {
    bool bSteady = true;
    for (int l = 0; l < kLists; ++l) bSteady = bSteady && rowsAt[m][l] <= rowsAt[m - 1][l] + rowsAt[m - 1][l] / 100;
    if (bSteady) full = minuteAt[m - 1];
  }
  if (full < memory.size()) {
    auto [low, high] = std::minmax_element(memory.begin() + static_cast<long>(full), memory.end());
    bool bFlat = *high - *low <= kFlatMB;
    std::printf("goal memory flat within %.0f MB once the logs are full (from minute %zu): %.1f to %.1f MB: %s\n",
                kFlatMB, full / 60 + 1, *low, *high, Verdict(bFlat));
  } else {
    std::printf("goal memory flat once the logs are full: the logs' rows grew to the last minute (a run of 2 minutes"
                " at least tells): MISSED\n");
  }

  const double loadP99 = Percentile(load, 0.99);
  bool bP99 = loadP99 <= 10 * idleP99;
  std::printf("goal round trip p99 under load within 10x idle: %.2f ms vs %.2f ms (%.1fx), max %.2f ms: %s\n", loadP99,
              idleP99, idleP99 > 0 ? loadP99 / idleP99 : 0.0, Max(load), Verdict(bP99));
  bool bStop = bStopped && stopTook <= kStopWithin;
  std::printf("goal Stop returns within %.0f s: %s %.2f s: %s\n", kStopWithin, bStopped ? "stopped in" : "not stopped after",
              stopTook, Verdict(bStop));

  if (hProcess) ::CloseHandle(hProcess);
  run->Close();
  return 0;
}
