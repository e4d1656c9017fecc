// The document from several threads at once, as the monitor modules' workers use it beside the
// user-interface thread: lookups, counters, the top-ten list and 64-bit details.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tarvik_doc.h"

namespace {

constexpr int kProcesses = 60;
constexpr int kRounds = 200000;

// A value whose two 32-bit halves are equal: a torn read shows as unequal halves.
ULONGLONG Doubled(uint32_t x) { return (static_cast<ULONGLONG>(x) << 32) | x; }
bool Whole(ULONGLONG v) { return static_cast<uint32_t>(v >> 32) == static_cast<uint32_t>(v); }

TEST(DocumentThreads, WorkersBesideTheUserInterfaceThread) {
  CTarvikDoc doc;
  std::vector<CProcessInfo*> processes;
  for (int i = 0; i < kProcesses; ++i) {
    CProcessInfo* p = new CProcessInfo(1000 + i, &doc);
    // Three levels: every fifth a root, the others below the root or the one before.
    p->m_dwParentProcessId = i % 5 == 0 ? 0 : 1000 + i - 1;
    doc.InsertProcess(p);
    processes.push_back(p);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  std::atomic<int> lookupMisses{0};
  std::atomic<int> tornValues{0};
  int badTopLists = 0;
  std::vector<std::thread> workers;
  // Lookups, as every event handler does first.
  workers.emplace_back([&] {
    for (int r = 0; r < kRounds; ++r) {
      CProcessInfo* p = processes[r % kProcesses];
      if (doc.FindProcessByPid(p->m_dwProcessId) != p) ++lookupMisses;
      doc.FindParentProcess(p);
    }
    ++finished;
  });
  // Counters of the document and of the processes.
  workers.emplace_back([&] {
    for (int r = 0; r < kRounds; ++r) {
      processes[r % kProcesses]->CountEvent(static_cast<UINT>(r % 29));
      InterlockedIncrement(&doc.m_nFileEventCount);
    }
    ++finished;
  });
  // The top-ten list, with counts raised at the same time.
  workers.emplace_back([&] {
    for (int r = 0; r < kRounds; ++r) {
      CProcessInfo* p = processes[(r * 7) % kProcesses];
      p->CountConversation();
      InterlockedIncrement(&doc.m_nNetworkConversationCount);
      doc.UpdateTopProcesses(p);
    }
    ++finished;
  });
  // 64-bit details rewritten while the user-interface thread reads them.
  workers.emplace_back([&] {
    for (uint32_t r = 1; !stop.load(); ++r) {
      CProcessInfo* p = processes[r % kProcesses];
      IO_COUNTERS counters = {Doubled(r), Doubled(r + 1), Doubled(r + 2), Doubled(r + 3), Doubled(r + 4), Doubled(r + 5)};
      p->SetIoCounters(counters);
      p->SetKernelTime(Doubled(~r));
      p->SetUserTime(Doubled(r * 3));
      p->SetExitTime(COleDateTime(r % 2 ? 45000.25 : 1.0e-300));
    }
  });

  // The user-interface thread: the dashboard's reads, the pages' reads and new processes.
  std::vector<CProcessInfo*> added;
  for (int r = 0; r < 3000 || finished.load() < 3; ++r) {
    std::vector<CProcessInfo*> top = doc.GetTopProcesses();
    if (top.size() > 10) ++badTopLists;
    for (CProcessInfo* p : top)
      if (doc.FindProcessByPid(p->m_dwProcessId) != p) ++badTopLists;
    CProcessInfo* p = processes[r % kProcesses];
    const IO_COUNTERS io = p->GetIoCounters();
    const ULONGLONG values[] = {io.ReadOperationCount, io.WriteOperationCount, io.OtherOperationCount,
                                io.ReadTransferCount, io.WriteTransferCount, io.OtherTransferCount,
                                p->GetKernelTime(), p->GetUserTime()};
    for (ULONGLONG v : values)
      if (!Whole(v)) ++tornValues;
    const double exit = p->GetExitTime().m_dt;
    if (exit != 0.0 && exit != 45000.25 && exit != 1.0e-300) ++tornValues;
    if (r % 100 == 0 && added.size() < 200) {
      CProcessInfo* fresh = new CProcessInfo(5000 + r, &doc);
      fresh->m_dwParentProcessId = 1000 + r % kProcesses;
      doc.InsertProcess(fresh);
      added.push_back(fresh);
    }
  }
  workers[0].join();
  workers[1].join();
  workers[2].join();
  stop = true;
  workers[3].join();

  EXPECT_EQ(lookupMisses.load(), 0);
  EXPECT_EQ(tornValues.load(), 0);
  EXPECT_EQ(badTopLists, 0);
  EXPECT_EQ(doc.m_nFileEventCount, kRounds);
  EXPECT_EQ(doc.m_nNetworkConversationCount, kRounds);
  ULONGLONG total = 0;
  for (CProcessInfo* p : processes) total += p->GetTotalEventCount();
  EXPECT_EQ(total, 2u * kRounds) << "an increment was lost";
  for (CProcessInfo* p : added) EXPECT_EQ(doc.FindProcessByPid(p->m_dwProcessId), p);
  // Once the counts stand still, a read is in order.
  std::vector<CProcessInfo*> top = doc.GetTopProcesses();
  ASSERT_EQ(top.size(), 10u);
  for (size_t i = 1; i < top.size(); ++i) EXPECT_GE(top[i - 1]->GetTotalEventCount(), top[i]->GetTotalEventCount());
}

}  // namespace
