// What an event handler does for every event: look the process up by id, raise its counters and
// the document's, account it in the top-ten list. Run on trees of 50 and 5,000 processes in three
// levels; prints events per second for both and their ratio.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "../bench_clock.h"
#include "tarvik_doc.h"

namespace {

// n / 25 roots, each with 4 children, each of those with 5 children.
std::vector<DWORD> BuildTree(CTarvikDoc& doc, int n) {
  std::vector<DWORD> pids;
  DWORD next = 8;
  auto add = [&](DWORD parent) {
    CProcessInfo* p = new CProcessInfo(next, &doc);
    p->m_dwParentProcessId = parent;
    doc.InsertProcess(p);
    pids.push_back(next);
    next += 4;
    return pids.back();
  };
  for (int r = 0; r < n / 25; ++r) {
    const DWORD root = add(0);
    for (int c = 0; c < 4; ++c) {
      const DWORD child = add(root);
      for (int g = 0; g < 5; ++g) add(child);
    }
  }
  return pids;
}

double EventsPerSecond(int processes, int events) {
  CTarvikDoc doc;
  const std::vector<DWORD> pids = BuildTree(doc, processes);
  uint32_t seed = 12345;
  std::vector<DWORD> sequence(events);
  for (DWORD& pid : sequence) {
    seed = seed * 1103515245u + 12345u;
    pid = pids[(seed >> 8) % pids.size()];
  }
  const double start = Now();
  UINT op = 0;
  for (DWORD pid : sequence) {
    CProcessInfo* p = doc.FindProcessByPid(pid);
    InterlockedIncrement(&doc.m_nFileEventCount);
    if (p) {
      p->CountEvent(17 + op++ % 12);
      doc.UpdateTopProcesses(p);
    }
  }
  const double seconds = Now() - start;
  if (doc.GetTopProcesses().size() != 10) std::printf("unexpected: the top-ten list is not full\n");
  return events / seconds;
}

}  // namespace

int main() {
  const int kEvents = 1000000;
  EventsPerSecond(50, kEvents / 10);  // warm up
  const double small = EventsPerSecond(50, kEvents);
  const double large = EventsPerSecond(5000, kEvents);
  std::printf("per-event work, 50 processes:    %12.0f events/s\n", small);
  std::printf("per-event work, 5,000 processes: %12.0f events/s\n", large);
  std::printf("50-process rate / 5,000-process rate: %.2f (goal: within 3)\n", small / large);
  return 0;
}
