// What the benches that run Tarvik.exe as a child share: the UI round trip of WM_NULL sent to
// its window at a fixed period (each sample tagged with the phase it was taken in), percentiles,
// the program's PagefileUsage, Start pressed through the test-mode probe, and the cost of one
// repaint of a page's rows (what Wine takes to draw them, the floor under a round trip that meets
// the page's once-a-second refresh).
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../bench_clock.h"
#include "program_run.h"
#include "resource.h"

namespace bench {

// WM_NULL round trips to a window every `period` seconds on average, in milliseconds.
class CPinger {
 public:
  CPinger(HWND hWnd, double period) : m_hWnd(hWnd), m_period(period), m_thread([this] { Run(); }) {}
  ~CPinger() {
    m_bStop = true;
    m_thread.join();
  }
  CPinger(const CPinger&) = delete;
  CPinger& operator=(const CPinger&) = delete;
  void SetPhase(int nPhase) { m_nPhase = nPhase; }
  std::vector<double> Samples(int nPhase) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> out;
    for (const auto& [phase, ms] : m_samples)
      if (phase == nPhase) out.push_back(ms);
    return out;
  }
  // The samples of the phase taken since the last call for it.
  std::vector<double> NewSamples(int nPhase) {
    std::vector<double> all = Samples(nPhase);
    if (static_cast<size_t>(nPhase) >= m_seen.size()) m_seen.resize(static_cast<size_t>(nPhase) + 1);
    size_t& seen = m_seen[static_cast<size_t>(nPhase)];
    std::vector<double> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return out;
  }

 private:
  void Run() {
    double next = Now();
    while (!m_bStop) {
      double t = Now();
      if (t < next) {
        ::Sleep(static_cast<DWORD>((next - t) * 1000) + 1);
        continue;
      }
      // Half to one and a half periods apart, at random: pings at a fixed period lock onto the
      // program's own once-a-second work and either always or never meet it.
      double gap = m_period * (0.5 + double(m_random() % 1000) / 1000.0);
      next += gap;
      if (next < t) next = t + gap;
      int nPhase = m_nPhase;
      DWORD_PTR result = 0;
      double t0 = Now();
      ::SendMessageTimeoutW(m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
      double ms = (Now() - t0) * 1000;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_samples.emplace_back(nPhase, ms);
    }
  }
  HWND m_hWnd;
  double m_period;
  std::minstd_rand m_random{static_cast<unsigned>(::GetTickCount())};
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nPhase{0};
  std::mutex m_mutex;
  std::vector<std::pair<int, double>> m_samples;
  std::vector<size_t> m_seen;  // per phase, the samples NewSamples handed out (its caller's thread only)
  std::thread m_thread;
};

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Options "--name value" with numbers for values, each into its variable; false for anything else.
inline bool ReadOptions(int argc, wchar_t** argv, std::initializer_list<std::pair<const wchar_t*, double*>> options) {
  for (int i = 1; i < argc; ++i) {
    auto found = std::find_if(options.begin(), options.end(), [&](const auto& o) { return std::wstring(o.first) == argv[i]; });
    if (found == options.end() || i + 1 >= argc) return false;
    wchar_t* end = nullptr;
    *found->second = std::wcstod(argv[++i], &end);
    if (!end || *end) return false;
  }
  return true;
}

inline const char* Verdict(bool ok) { return ok ? "met" : "MISSED"; }

inline double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The program's process, opened for its memory figures; null when it cannot be.
inline HANDLE OpenProgramProcess(HWND hFrame) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hFrame, &pid);
  return ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
}

// PagefileUsage in MB (Wine's PrivateUsage reads 0), or 0 when it cannot be read.
inline double PagefileMB(HANDLE hProcess) {
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof pmc;
  if (!hProcess || !::GetProcessMemoryInfo(hProcess, &pmc, sizeof pmc)) return 0;
  return double(pmc.PagefileUsage) / (1024.0 * 1024.0);
}

// Milliseconds of each of `times` repaints of a page's list ("file", "registry", "process") with
// nothing else for the program to do: the rows drawn as the page's refresh draws them when they
// moved. Empty when the list cannot be found.
inline std::vector<double> RowRepaints(CProgramRun& run, const std::wstring& page, int times) {
  size_t mark = run->Mark();
  run->Ask(L"list " + page + L" window");
  std::string prefix = "list " + std::string(page.begin(), page.end()) + " window ";
  std::vector<std::string> lines = run->Since(mark, prefix);
  std::vector<double> out;
  if (lines.empty() || lines[0].size() <= prefix.size()) return out;
  HWND hList = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(lines[0].substr(prefix.size()), nullptr, 16)));
  for (int i = 0; i < times; ++i) {
    double t0 = Now();
    // The paint is sent to the program's thread and drawn there before this returns.
    ::RedrawWindow(hList, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_NOCHILDREN);
    out.push_back((Now() - t0) * 1000);
    ::Sleep(20);
  }
  return out;
}

}  // namespace bench
