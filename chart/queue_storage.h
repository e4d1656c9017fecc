// Storage for the slot and value queues. A graph that appends at the back and drops at the
// front makes its queues give back and ask for blocks of the same sizes over and over; keeping
// the blocks given back lets a warm graph take samples without touching the heap.
#pragma once

#include <cstddef>
#include <deque>
#include <new>

namespace chartqueue {

// Process-wide and locked: any thread may give a block back.
void* TakeBlock(size_t bytes);
bool KeepBlock(void* block, size_t bytes);

template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}
  T* allocate(size_t n) {
    if (void* block = TakeBlock(n * sizeof(T))) return static_cast<T*>(block);
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (!KeepBlock(p, n * sizeof(T))) ::operator delete(p);
  }
  template <class U>
  bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace chartqueue

template <class T>
using ChartQueue = std::deque<T, chartqueue::Allocator<T>>;
