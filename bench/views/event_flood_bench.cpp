// Tarvik.exe under a steady flood of file-system records: the program runs as a child with the
// real engine, modules and stand-in drivers, a 10 MB log buffer, the file page shown and auto-scroll
// on; this process feeds the file-system stand-in at a fixed rate and prints, each second, the
// records logged, the file counter, the page's row count, the bottom row's No., the program's
// PagefileUsage and the round trip of WM_NULL sent to its window every 50 ms. The round trip is
// measured idle first; the goals are evaluated at the end.
//
// Run (engine, modules and drivers registered in the prefix, as tools/test prepares it; a display):
//   tools/wine-run build/bench/views/event_flood_bench.exe [--seconds S] [--rate N]
// S defaults to 60, N to 100000 records a second.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <drivers/feed.h>
#include <drivers/fsfilter_record.h>

#include "../support/program_child.h"
#include "standin_client.h"

namespace {

using bench::Max;
using bench::Percentile;
using bench::Verdict;

constexpr double kPingEvery = 0.050;
constexpr int kIdleSeconds = 10;  // 200 pings: a p99 steadier than the few slowest
constexpr double kBatchEvery = 0.010;
// A feed that falls this far behind its rate runs at what the device path takes instead.
constexpr double kMostBehind = 0.100;
constexpr double kSettle = 1.1;
constexpr double kLogBudgetMB = 10.0;

// Feeds the file-system stand-in at `rate` records a second: every 10 ms one repeated frame of
// as many records as the rate owes by then, each with the next sequence number.
class CFeeder {
 public:
  CFeeder(unsigned rate, double seconds) : m_rate(rate), m_seconds(seconds) {}
  bool Open() { return m_feed.open(); }
  void Start() {
    m_began = Now();
    m_thread = std::thread([this] { Run(); });
  }
  void Join() { m_thread.join(); }
  uint64_t Logged() const { return m_logged; }
  uint64_t Idle() const { return m_idle; }
  bool Capped() const { return m_bCapped; }
  double Began() const { return m_began; }
  double LastRecord() const { return m_last; }
  bool Failed() const { return m_bFailed; }

 private:
  void Run() {
    const std::wstring path = L"C:\\tarvik-flood\\records.dat";
    FsRecordSpec recordFields = {};
    recordFields.major = FS_MAJOR_WRITE;
    recordFields.information = 4096;
    recordFields.pid = ::GetCurrentProcessId();
    std::vector<uint8_t> record(FS_REC_FIXED + path.size() * 2);
    const uint64_t total = static_cast<uint64_t>(m_rate * m_seconds);
    double paceFrom = m_began;
    uint64_t pacedFrom = 0, sent = 0;
    while (sent < total) {
      double t = Now();
      if (t - m_began > m_seconds) break;
      uint64_t owed = pacedFrom + static_cast<uint64_t>((t - paceFrom) * m_rate);
      if (owed > total) owed = total;
      if (owed > sent + static_cast<uint64_t>(m_rate * kMostBehind)) {
        // Behind: the backlog is let go, the feed goes on at what the path takes.
        m_bCapped = true;
        paceFrom = t;
        pacedFrom = sent;
        owed = sent + static_cast<uint64_t>(m_rate * kBatchEvery);
      }
      if (owed > sent) {
        // Copies of a frame must fit an empty queue together.
        uint64_t most = STANDIN_MAX_REPEAT_BYTES / record.size();
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(owed - sent, most));
        SYSTEMTIME local;
        ::GetLocalTime(&local);
        const int16_t time[8] = {int16_t(local.wYear), int16_t(local.wMonth),  int16_t(local.wDayOfWeek),
                                 int16_t(local.wDay),  int16_t(local.wHour),   int16_t(local.wMinute),
                                 int16_t(local.wSecond), int16_t(local.wMilliseconds)};
        std::copy(std::begin(time), std::end(time), recordFields.time);
        recordFields.sequence = sent + 1;
        record.resize(FsBuildPathRecord(record.data(), FS_REC_FIXED + path.size() * 2, &recordFields, path.c_str(),
                                        static_cast<uint32_t>(path.size())));
        std::vector<uint8_t> frame(sizeof(StandinFrameHeader) + record.size());
        size_t used = 0;
        StandinAppendRepeatedFrame(frame.data(), frame.size(), &used, 0, record.data(),
                                   static_cast<uint32_t>(record.size()), n - 1);
        StandinFeedReply reply = {};
        if (!m_feed.Send(frame, &reply)) {
          m_bFailed = true;
          break;
        }
        m_idle += reply.idle;
        if (reply.consumed) {
          m_logged += reply.queued;
          sent += n;
          m_last = Now();
        } else {
          ::Sleep(1);  // the queue is full: the module has not fetched yet
          continue;
        }
      }
      ::Sleep(static_cast<DWORD>(kBatchEvery * 1000));
    }
  }
  standin::Feed m_feed{FSFILTER_FEED_DEVICE};
  unsigned m_rate;
  double m_seconds;
  std::atomic<uint64_t> m_logged{0}, m_idle{0};
  std::atomic<bool> m_bCapped{false}, m_bFailed{false};
  std::atomic<double> m_began{0}, m_last{0};
  std::thread m_thread;
};

// One second's figures of the program.
struct Sample {
  long nFileCounter = -1;
  int nCount = -1;
  std::string bottomNo;
  double pagefileMB = 0;
};

long FileCounter(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"dashboard");
  for (const std::string& line : run->Since(mark, "dashboard counters ")) {
    long a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(line.c_str(), "dashboard counters %ld %ld %ld %ld", &a, &b, &c, &d) == 4) return c;
  }
  return -1;
}

Sample Take(CProgramRun& run, HANDLE hProcess) {
  Sample s;
  s.nFileCounter = FileCounter(run);
  size_t mark = run->Mark();
  run->Ask(L"list file count");
  std::vector<std::string> lines = run->Since(mark, "list file count ");
  if (!lines.empty()) s.nCount = std::atoi(lines[0].c_str() + 16);
  if (s.nCount > 0) {
    mark = run->Mark();
    run->Ask(L"list file cell " + std::to_wstring(s.nCount - 1) + L" 0");
    lines = run->Since(mark, "list file cell ");
    int nText = 0;
    if (!lines.empty() && std::sscanf(lines[0].c_str(), "list file cell %*d %*d %*d %*X %*X %n", &nText) == 0 && nText)
      s.bottomNo = lines[0].substr(static_cast<size_t>(nText));
  }
  s.pagefileMB = bench::PagefileMB(hProcess);
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  double seconds = 60, rateAsked = 100000;
  if (!bench::ReadOptions(argc, argv, {{L"--seconds", &seconds}, {L"--rate", &rateAsked}}) || seconds < 1 ||
      rateAsked < 1) {
    std::fprintf(stderr, "usage: event_flood_bench [--seconds S] [--rate N]\n");
    return 2;
  }
  const unsigned rate = static_cast<unsigned>(rateAsked);

  CProgramRun run(L"event_flood");
  if (!run->Start()) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  HANDLE hProcess = bench::OpenProgramProcess(run->Frame());
  run->Ask(L"page 3");  // the file page
  run->Sync();
  run->Command(ID_AUTO_SCROLL);
  run->Sync();
  if (!StartCapture(run)) {
    std::fprintf(stderr, "the capture did not start\n");
    return 1;
  }
  CFeeder feeder(rate, seconds);
  if (!feeder.Open()) {
    std::fprintf(stderr, "the file-system stand-in's feed device cannot be opened\n");
    return 1;
  }

  bench::CPinger pinger(run->Frame(), kPingEvery);
  // Idle with the same questions once a second as during the flood, so that both phases carry
  // the probe's own load.
  const Sample start = Take(run, hProcess);
  for (int second = 1; second <= kIdleSeconds; ++second) {
    ::Sleep(1000);
    Take(run, hProcess);
  }
  const std::vector<double> idle = pinger.Samples(0);
  const double idleP99 = Percentile(idle, 0.99), idleMax = Max(idle);
  std::printf("idle: round trip median %.2f ms, p99 %.2f ms, max %.2f ms (%zu pings); PagefileUsage %.1f MB\n",
              Percentile(idle, 0.5), idleP99, idleMax, idle.size(), start.pagefileMB);
  std::printf("flood: %u records/s into the file-system stand-in for %.0f s\n", rate, seconds);
  std::printf("%4s %10s %10s %8s %10s %9s %6s %9s %9s\n", "s", "logged", "counter", "count", "bottom No.", "MB",
              "pings", "p99 ms", "max ms");

  pinger.SetPhase(1);
  feeder.Start();
  std::vector<Sample> samples;
  std::vector<uint64_t> logged;
  for (int second = 1; second <= static_cast<int>(seconds); ++second) {
    double due = feeder.Began() + second;
    while (Now() < due) ::Sleep(5);
    uint64_t nLogged = feeder.Logged();
    Sample s = Take(run, hProcess);
    std::vector<double> last = pinger.NewSamples(1);
    std::printf("%4d %10llu %10ld %8d %10s %9.1f %6zu %9.2f %9.2f\n", second, static_cast<unsigned long long>(nLogged),
                s.nFileCounter, s.nCount, s.bottomNo.c_str(), s.pagefileMB, last.size(), Percentile(last, 0.99),
                Max(last));
    std::fflush(stdout);
    samples.push_back(s);
    logged.push_back(nLogged);
  }
  feeder.Join();
  const std::vector<double> flood = pinger.Samples(1);
  pinger.SetPhase(2);

  // 1.1 s after the last record, then again once everything has surely arrived.
  while (Now() < feeder.LastRecord() + kSettle) ::Sleep(5);
  const Sample settled = Take(run, hProcess);
  ::Sleep(3000);
  const Sample later = Take(run, hProcess);
  // What one repaint of the rows costs with nothing else to do: a ping that meets the page's
  // once-a-second redraw of moved rows waits for it.
  const std::vector<double> repaints = bench::RowRepaints(run, L"file", 20);
  const double repaint = Percentile(repaints, 0.5);
  const uint64_t total = feeder.Logged();
  const double fedFor = feeder.LastRecord() - feeder.Began();
  const double measured = fedFor > 0 ? double(total) / fedFor : 0;

  std::printf("\n");
  if (feeder.Failed()) std::printf("the driver refused a feed call (error %lu)\n", ::GetLastError());
  if (feeder.Capped())
    std::printf("rate: %u asked, the device path takes %.0f records/s: run at that ceiling\n", rate, measured);
  else
    std::printf("rate: %.0f records/s fed (%u asked)\n", measured, rate);
  if (feeder.Idle()) std::printf("dropped as idle by the driver: %llu\n", static_cast<unsigned long long>(feeder.Idle()));

  const double floodP99 = Percentile(flood, 0.99), floodMax = Max(flood);
  std::printf("flood: round trip median %.2f ms (%zu pings)\n", Percentile(flood, 0.5), flood.size());
  bool bCounter = settled.nFileCounter >= 0 && static_cast<uint64_t>(later.nFileCounter) == total;
  std::printf("goal counter = records logged: %ld at +1.1 s, %ld at +4.1 s, %llu logged: %s\n", settled.nFileCounter,
              later.nFileCounter, static_cast<unsigned long long>(total), Verdict(bCounter));
  bool bP99 = floodP99 <= 10 * idleP99;
  std::printf("goal round trip p99 within 10x idle: %.2f ms vs %.2f ms (%.1fx): %s\n", floodP99, idleP99,
              idleP99 > 0 ? floodP99 / idleP99 : 0.0, Verdict(bP99));
  if (!repaints.empty())
    std::printf("  platform floor: one repaint of the page's rows takes %.2f ms here (median of %zu idle, max %.2f ms);"
                " p99 %s it\n",
                repaint, repaints.size(), Max(repaints), floodP99 <= repaint ? "within" : "above");
  bool bMax = floodMax <= 50 * idleMax;
  std::printf("goal round trip max within 50x idle: %.2f ms vs %.2f ms (%.1fx): %s\n", floodMax, idleMax,
              idleMax > 0 ? floodMax / idleMax : 0.0, Verdict(bMax));
  // Growth from second 10 (or the first second of a shorter run) to the last.
  size_t from = std::min<size_t>(9, samples.size() - 1);
  double peak = start.pagefileMB;
  for (const Sample& s : samples) peak = std::max(peak, s.pagefileMB);
  double growth = samples.back().pagefileMB - samples[from].pagefileMB;
  bool bGrowth = growth <= 2.0;
  std::printf("goal memory growth <= 2 MB from second %zu to %zu: %+.1f MB: %s\n", from + 1, samples.size(), growth,
              Verdict(bGrowth));
  double bound = start.pagefileMB + kLogBudgetMB + 16;
  bool bBound = peak <= bound;
  std::printf("goal memory within start + log budgets + 16 MB: peak %.1f MB, bound %.1f MB: %s\n", peak, bound,
              Verdict(bBound));
  // The bottom row is the last record logged, and nothing more comes later.
  bool bCurrent = settled.nCount == later.nCount && settled.bottomNo == later.bottomNo && settled.nCount > 0 &&
                  settled.bottomNo == std::to_string(total);
  std::printf("goal count and bottom row current 1.1 s after the last record: count %d / %d, bottom No. %s / %s: %s\n",
              settled.nCount, later.nCount, settled.bottomNo.c_str(), later.bottomNo.c_str(), Verdict(bCurrent));

  ::PostMessageW(run->Frame(), WM_COMMAND, ID_STOP_CAPTURE_BUTTON, 0);
  run->Sync();
  if (hProcess) ::CloseHandle(hProcess);
  run->Close();
  return 0;
}
