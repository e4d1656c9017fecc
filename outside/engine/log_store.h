// Bounded store of serialised records: one byte ring per log, oldest records dropped first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// Records are addressed by their sequence number: the n-th record ever appended has number n.
// The stored ones are [FirstSeq(), EndSeq()). Each record costs its payload plus a 4-byte length
// in the ring and a 4-byte offset in the index.
//
// Appended to by the modules' worker threads and read by the user-interface thread: every member
// takes the store's own lock.
class LogStore {
 public:
  explicit LogStore(uint32_t budgetBytes);
  ~LogStore();
  LogStore(const LogStore&) = delete;
  LogStore& operator=(const LogStore&) = delete;

  // Copies one record. A record that can never fit the budget is refused without dropping any
  // held record; so is an empty one.
  bool Append(const void* data, uint32_t length);
  // A smaller budget drops the oldest records that no longer fit. False, with the old budget
  // and records kept, when the system cannot give the room.
  bool SetBudget(uint32_t budgetBytes);
  uint32_t Budget() const;
  void Clear();

  uint64_t FirstSeq() const;
  uint64_t EndSeq() const;
  uint32_t Count() const;
  // First and end sequence numbers read together.
  void Range(uint64_t* first, uint64_t* end) const;
  // Bytes taken from the system for the ring and the index, the store's own size aside.
  size_t MemoryBytes() const;

  // Runs fn(const uint8_t* data, uint32_t length) on the record under the lock; false
  // when the record is no longer (or not yet) held.
  template <class Fn>
  bool Visit(uint64_t seq, Fn&& fn) const {
    EnterCriticalSection(&lock_);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool found = LocateLocked(seq, &data, &length);
    if (found) fn(data, length);
    LeaveCriticalSection(&lock_);
    return found;
  }
  // The same for the n-th held record, counted from the oldest.
  template <class Fn>
  bool VisitNth(uint32_t nth, Fn&& fn) const {
    EnterCriticalSection(&lock_);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool found = nth < count_ && LocateLocked(firstSeq_ + nth, &data, &length);
    if (found) fn(data, length);
    LeaveCriticalSection(&lock_);
    return found;
  }
  // Runs fn(seq, data, length) on every record from seq on, under one hold of the lock.
  template <class Fn>
  void VisitFrom(uint64_t seq, Fn&& fn) const {
    EnterCriticalSection(&lock_);
    if (seq < firstSeq_) seq = firstSeq_;
    for (; seq < firstSeq_ + count_; ++seq) {
      const uint8_t* data = nullptr;
      uint32_t length = 0;
      LocateLocked(seq, &data, &length);
      fn(seq, data, length);
    }
    LeaveCriticalSection(&lock_);
  }

 private:
  static constexpr uint32_t kHeaderBytes = 4;

  bool LocateLocked(uint64_t seq, const uint8_t** data, uint32_t* length) const;
  bool AppendLocked(const void* data, uint32_t length);
  void DropOldestLocked();
  bool CommitUpTo(uint32_t end);
  bool Reserve(uint32_t budget);
  void ReleaseRing();

  mutable CRITICAL_SECTION lock_;
  uint32_t budget_ = 0;
  uint8_t* ring_ = nullptr;    // reserved for the whole budget, committed as it fills
  uint32_t committed_ = 0;
  uint32_t tail_ = 0;          // where the next record goes
  bool wrapped_ = false;       // the newest records lie before the oldest one
  std::vector<uint32_t> index_;  // circular: ring offsets of the held records
  uint32_t head_ = 0;          // index_ slot of the oldest record
  uint32_t count_ = 0;
  uint64_t firstSeq_ = 0;
};
