// Process-wide pools of fixed-size nodes for chart slots, values and pie items, so that
// feeding a warm chart allocates nothing from the heap.
#pragma once

#include <windows.h>

#include <cstddef>

class CNodePool {
 public:
  typedef void* (*BlockAllocator)(size_t bytes);

  // Threads: Alloc and Free may be called from any thread; m_lock guards both lists.
  CNodePool(size_t nodeSize, int firstBlockNodes, int growth);
  ~CNodePool();
  CNodePool(const CNodePool&) = delete;
  CNodePool& operator=(const CNodePool&) = delete;

  // The first free node (growing the pool when none is free), or null when the heap is out.
  void* Alloc();
  // Puts the node at the end of the free list, so nodes are reused first in, first out.
  void Free(void* node);

  // The heap the blocks come from (malloc unless replaced); blocks are released with free.
  void SetBlockAllocator(BlockAllocator allocator);

 private:
  bool Grow(int nodes);

  void* m_firstBlock = nullptr;
  void* m_lastBlock = nullptr;
  void* m_firstFree = nullptr;
  void* m_lastFree = nullptr;
  size_t m_nodeSize;
  int m_growth;
  BlockAllocator m_allocator;
  CRITICAL_SECTION m_lock;
};

// Node sizes of the three pools; the node types check that they fit.
constexpr size_t kSlotNodeBytes = 8;
constexpr size_t kValueNodeBytes = 8;
constexpr size_t kPieItemBytes = 40;

// The three pools shared by every graph of the process; made on first use, released at exit.
CNodePool& SlotNodePool();
CNodePool& ValueNodePool();
CNodePool& PieItemPool();
