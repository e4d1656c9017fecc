/*
 * Keeps up to 64 returned memory blocks in one locked, process-wide array and hands them out again
 * by exact size. The queue allocator asks here first and turns to the heap when TakeBlock returns
 * null or KeepBlock refuses.
 */
#include "queue_storage.h"

#include <windows.h>

namespace chartqueue {

namespace {

// Enough for the queues of a few graphs; a block beyond it goes back to the heap.
constexpr int kKeptBlocks = 64;

struct BlockCache {
  struct Entry {
    void* block;
    size_t bytes;
  };
  Entry kept[kKeptBlocks];
  int count = 0;
  CRITICAL_SECTION lock;

  BlockCache() { InitializeCriticalSection(&lock); }
  ~BlockCache() {
    for (int i = 0; i < count; ++i) ::operator delete(kept[i].block);
    DeleteCriticalSection(&lock);
  }
};

BlockCache& Cache() {
  static BlockCache cache;
  return cache;
}

}  // namespace

void* TakeBlock(size_t bytes) {
  BlockCache& c = Cache();
  void* block = nullptr;
  EnterCriticalSection(&c.lock);
  // The newest blocks are tried first. The last entry fills the gap left by the one taken, so
  // entries are in no fixed order.
  for (int i = c.count - 1; i >= 0; --i) {
    if (c.kept[i].bytes == bytes) {
      block = c.kept[i].block;
      c.kept[i] = c.kept[--c.count];
      break;
    }
  }
  LeaveCriticalSection(&c.lock);
  return block;
}

bool KeepBlock(void* block, size_t bytes) {
  BlockCache& c = Cache();
  bool kept = false;
  EnterCriticalSection(&c.lock);
  if (c.count < kKeptBlocks) {
    c.kept[c.count++] = {block, bytes};
    kept = true;
  }
  LeaveCriticalSection(&c.lock);
  return kept;
}

}  // namespace chartqueue
