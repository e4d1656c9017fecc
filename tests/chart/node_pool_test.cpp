/*
 * Checks the fixed-size node pool: how it asks for blocks, in which order it hands nodes out and
 * takes them back, and what happens when the heap fails or threads share it. A recording
 * allocator, plugged in through SetBlockAllocator, logs block requests in globals that HeapScope
 * resets for each test using them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "node_pool.h"

namespace {

// Records the size of every block the pool asks for; fails on demand.
std::vector<size_t> g_blockRequests;
// While set, RecordingHeap returns null but still logs the request, so failed attempts count in
// g_blockRequests too.
bool g_heapFails = false;

void* RecordingHeap(size_t bytes) {
  g_blockRequests.push_back(bytes);
  return g_heapFails ? nullptr : std::malloc(bytes);
}

// The globals outlive a test, so each user starts with a clear log. The destructor switches
// failure off even when an ASSERT leaves the test early.
struct HeapScope {
  HeapScope() { g_blockRequests.clear(); g_heapFails = false; }
  ~HeapScope() { g_heapFails = false; }
};

TEST(NodePool, FirstBlockThenGrowsByItsStep) {
  HeapScope scope;
  // The arguments are the node size in bytes, the nodes in the first block and the nodes in each
  // later block.
  CNodePool pool(8, 512, 64);
  pool.SetBlockAllocator(RecordingHeap);
  std::vector<void*> nodes;
  for (int i = 0; i < 512; ++i) nodes.push_back(pool.Alloc());
  EXPECT_TRUE(g_blockRequests.empty()) << "the first block holds 512 nodes";
  nodes.push_back(pool.Alloc());
  ASSERT_EQ(g_blockRequests.size(), 1u);
  // A block carries one pointer on top of its nodes: 64 x 8 = 512 bytes plus sizeof(void*).
  EXPECT_EQ(g_blockRequests[0], 64 * 8 + sizeof(void*));
  // The 513th node opened the new block, so 63 more use up its 64 without another request.
  for (int i = 0; i < 63; ++i) nodes.push_back(pool.Alloc());
  EXPECT_EQ(g_blockRequests.size(), 1u);
  std::set<void*> distinct(nodes.begin(), nodes.end());
  EXPECT_EQ(distinct.size(), nodes.size()) << "a node was handed out twice";
  EXPECT_EQ(distinct.count(nullptr), 0u);
  for (void* n : nodes) pool.Free(n);
}

// The process-wide pools each grow by their own step once their free nodes run out.
TEST(NodePool, SharedPoolsGrowByTheirSteps) {
  const struct { const char* name; CNodePool& pool; size_t nodeBytes; int step; } kPools[] = {
      {"slot", SlotNodePool(), 8, 64},
      {"value", ValueNodePool(), 8, 128},
      {"pie item", PieItemPool(), 40, 4},
  };
  for (const auto& c : kPools) {
    SCOPED_TRACE(c.name);
    HeapScope scope;
    c.pool.SetBlockAllocator(RecordingHeap);
    // These pools are shared by the whole process and may hold any number of free nodes by now, so
    // the loop takes nodes until the first request instead of counting them.
    std::vector<void*> taken;
    while (g_blockRequests.empty()) taken.push_back(c.pool.Alloc());
    EXPECT_EQ(g_blockRequests[0], c.step * c.nodeBytes + sizeof(void*));
    for (int i = 1; i < c.step; ++i) taken.push_back(c.pool.Alloc());
    EXPECT_EQ(g_blockRequests.size(), 1u) << "one block serves a whole step";
    taken.push_back(c.pool.Alloc());
    EXPECT_EQ(g_blockRequests.size(), 2u);
    // The pool outlives this test, so the recorder is taken off before the nodes go back.
    c.pool.SetBlockAllocator(nullptr);
    for (void* node : taken) c.pool.Free(node);
  }
}

TEST(NodePool, NodesOfABlockComeInAddressOrder) {
  CNodePool pool(40, 6, 4);
  char* previous = static_cast<char*>(pool.Alloc());
  for (int i = 1; i < 6; ++i) {
    char* next = static_cast<char*>(pool.Alloc());
    // Neighbours are exactly one node size apart, so nothing is stored between them.
    EXPECT_EQ(next - previous, 40);
    previous = next;
  }
}

TEST(NodePool, FreedNodesAreReusedFirstInFirstOut) {
  CNodePool pool(8, 4, 4);
  // Taking all four nodes empties the free list, so the order of the later Alloc calls depends
  // only on the order of the Free calls.
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  void* c = pool.Alloc();
  void* d = pool.Alloc();
  pool.Free(c);
  pool.Free(a);
  pool.Free(nullptr);  // ignored
  pool.Free(d);
  EXPECT_EQ(pool.Alloc(), c);
  EXPECT_EQ(pool.Alloc(), a);
  EXPECT_EQ(pool.Alloc(), d);
  pool.Free(b);
  EXPECT_EQ(pool.Alloc(), b);
}

TEST(NodePool, HeapFailureGivesNullAndRecovers) {
  HeapScope scope;
  CNodePool pool(8, 2, 3);
  pool.SetBlockAllocator(RecordingHeap);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  g_heapFails = true;
  EXPECT_EQ(pool.Alloc(), nullptr);
  pool.Free(a);
  EXPECT_EQ(pool.Alloc(), a) << "a freed node is usable without the heap";
  g_heapFails = false;
  void* c = pool.Alloc();
  EXPECT_NE(c, nullptr);
  // One request failed and one succeeded. Reusing the freed node in between made none.
  EXPECT_EQ(g_blockRequests.size(), 2u);
  pool.Free(a);
  pool.Free(b);
  pool.Free(c);
}

TEST(NodePool, ThreadsSharingAPoolNeverGetTheSameNode) {
  // Static, so that the member function of the local class can use it without a capture.
  static CNodePool pool(8, 16, 16);
  constexpr int kThreads = 4, kRounds = 2000;
  struct Worker {
    static DWORD WINAPI Run(void* out) {
      auto* taken = static_cast<std::vector<void*>*>(out);
      for (int i = 0; i < kRounds; ++i) {
        void* n = pool.Alloc();
        taken->push_back(n);
        // Every second round gives the thread's oldest node back, which mixes frees with
        // allocations. Each thread ends up holding 2000 - 1000 = 1000 nodes.
        if (i % 2) {
          pool.Free(taken->front());
          taken->erase(taken->begin());
        }
      }
      return 0;
    }
  };
  std::vector<void*> taken[kThreads];
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) threads[i] = CreateThread(nullptr, 0, Worker::Run, &taken[i], 0, nullptr);
  // The vectors are written without a lock, each by its own thread, so they may be read only after
  // all threads have ended.
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  std::set<void*> held;
  size_t total = 0;
  for (int i = 0; i < kThreads; ++i) {
    CloseHandle(threads[i]);
    total += taken[i].size();
    held.insert(taken[i].begin(), taken[i].end());
  }
  // The set merges equal pointers, so it is smaller than the total if a node was handed out twice.
  EXPECT_EQ(held.size(), total) << "two threads hold the same node";
  EXPECT_EQ(held.count(nullptr), 0u);
}

}  // namespace
