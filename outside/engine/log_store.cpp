/*
 * Keeps records in a ring of reserved address space whose pages are committed as it fills, with a
 * circular index of offsets beside it. Each record is a 4-byte length and its payload in one
 * piece, never split across the ring's end. Appending looks for a gap and drops the oldest records
 * until one is large enough. Sequence numbers come from firstSeq_ and the position in the index,
 * so dropping or clearing has to move firstSeq_ along with count_. Helpers ending in Locked expect
 * the caller to hold the lock.
 */
#include "log_store.h"

#include <cstring>

namespace {

constexpr uint32_t kCommitStep = 64 * 1024;

// Works in 64 bits because the addition could overflow near the top of the range, where the result
// saturates. With a step of 65536, 65537 gives 131072 and 0 stays 0.
uint32_t RoundUp(uint32_t value, uint32_t step) {
  uint64_t rounded = (uint64_t(value) + step - 1) / step * step;
  return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(rounded);
}

}  // namespace

LogStore::LogStore(uint32_t budgetBytes) {
  InitializeCriticalSection(&lock_);
  Reserve(budgetBytes);
}

LogStore::~LogStore() {
  ReleaseRing();
  DeleteCriticalSection(&lock_);
}

// A budget of 0 leaves ring_ null, and AppendLocked refuses records on that.
bool LogStore::Reserve(uint32_t budget) {
  budget_ = budget;
  if (budget == 0) return true;
  ring_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, RoundUp(budget, kCommitStep), MEM_RESERVE,
                                             PAGE_READWRITE));
  if (!ring_) {
    // Not enough address space for the budget: keep none rather than fail later mid-append.
    budget_ = 0;
    return false;
  }
  return true;
}

void LogStore::ReleaseRing() {
  if (ring_) VirtualFree(ring_, 0, MEM_RELEASE);
  ring_ = nullptr;
  committed_ = 0;
}

// Commits whole steps from the ring's start: with 65536 bytes committed, an end of 70000 commits
// the next 65536. Committed pages are kept until the ring is released.
bool LogStore::CommitUpTo(uint32_t end) {
  if (end <= committed_) return true;
  uint32_t target = RoundUp(end, kCommitStep);
  uint32_t limit = RoundUp(budget_, kCommitStep);
  if (target > limit) target = limit;
  if (!VirtualAlloc(ring_ + committed_, target - committed_, MEM_COMMIT, PAGE_READWRITE)) {
    return false;
  }
  committed_ = target;
  return true;
}

// The pointer it gives is valid only under the lock, since a later append may overwrite the
// record. With 256 slots and head_ at 250, the tenth record after the oldest is in slot 260 - 256
// = 4.
bool LogStore::LocateLocked(uint64_t seq, const uint8_t** data, uint32_t* length) const {
  if (seq < firstSeq_ || seq >= firstSeq_ + count_) return false;
  uint32_t slot = head_ + uint32_t(seq - firstSeq_);
  if (slot >= index_.size()) slot -= uint32_t(index_.size());
  const uint8_t* at = ring_ + index_[slot];
  // Records follow each other without padding, so the length may be unaligned and is copied out,
  // not read through a cast pointer.
  std::memcpy(length, at, kHeaderBytes);
  *data = at + kHeaderBytes;
  return true;
}

// Needs at least one held record. Emptying the ring resets all positions, so the next record
// starts at offset 0.
void LogStore::DropOldestLocked() {
  uint32_t oldOffset = index_[head_];
  if (++head_ == index_.size()) head_ = 0;
  --count_;
  ++firstSeq_;
  if (count_ == 0) {
    tail_ = 0;
    wrapped_ = false;
    head_ = 0;
  } else if (index_[head_] < oldOffset) {
    // The oldest record is now the one at the ring's start: the data no longer wraps.
    wrapped_ = false;
  }
}

bool LogStore::AppendLocked(const void* data, uint32_t length) {
  if (length == 0 || !ring_) return false;
  uint64_t need64 = uint64_t(length) + kHeaderBytes;
  if (need64 > budget_) return false;
  uint32_t need = uint32_t(need64);

  // With a budget of 100 and records of 30 bytes at 0, 30 and 60, the tail is 90. Another 30 fit
  // neither behind it nor before offset 0, so the oldest is dropped; the head is then at 30 and
  // the new record goes to 0, wrapped.
  uint32_t at = 0;
  for (;;) {
    if (count_ == 0) {
      at = 0;
      break;
    }
    uint32_t headOffset = index_[head_];
    if (!wrapped_) {
      if (budget_ - tail_ >= need) {
        at = tail_;
        break;
      }
      if (headOffset >= need) {
        at = 0;
        wrapped_ = true;
        break;
      }
    } else if (headOffset - tail_ >= need) {
      // The gap may be filled exactly, leaving tail_ equal to the head's offset; wrapped_ and
      // count_ then show that the ring is full.
      at = tail_;
      break;
    }
    DropOldestLocked();
  }
  if (!CommitUpTo(at + need)) return false;

  if (count_ == index_.size()) {
    // Grow the index, laying it out from slot 0 again.
    std::vector<uint32_t> grown;
    grown.reserve(index_.empty() ? 256 : index_.size() * 2);
    for (uint32_t i = 0; i < count_; ++i) grown.push_back(index_[(head_ + i) % index_.size()]);
    // The vector's size is the length of the circle, so the unused slots have to exist as
    // elements.
    grown.resize(grown.capacity());
    index_.swap(grown);
    head_ = 0;
  }
  std::memcpy(ring_ + at, &length, kHeaderBytes);
  std::memcpy(ring_ + at + kHeaderBytes, data, length);
  uint32_t slot = head_ + count_;
  if (slot >= index_.size()) slot -= uint32_t(index_.size());
  index_[slot] = at;
  ++count_;
  tail_ = at + need;
  return true;
}

bool LogStore::Append(const void* data, uint32_t length) {
  EnterCriticalSection(&lock_);
  bool added = AppendLocked(data, length);
  LeaveCriticalSection(&lock_);
  return added;
}

bool LogStore::SetBudget(uint32_t budgetBytes) {
  EnterCriticalSection(&lock_);
  bool done = true;
  if (budgetBytes != budget_) {
    uint8_t* newRing = nullptr;
    if (budgetBytes > 0) {
      newRing = static_cast<uint8_t*>(VirtualAlloc(nullptr, RoundUp(budgetBytes, kCommitStep),
                                                   MEM_RESERVE, PAGE_READWRITE));
    }
    if (budgetBytes > 0 && !newRing) {
      // No address space for the new budget: keep the old one and everything it holds.
      done = false;
    } else {
      uint8_t* oldRing = ring_;
      std::vector<uint32_t> oldIndex;
      oldIndex.swap(index_);
      uint32_t oldHead = head_, oldCount = count_;
      uint64_t oldFirst = firstSeq_;

      // Keep the newest records that fit the new budget.
      uint64_t used = 0;
      uint32_t keep = 0;
      // Counts from the newest backwards. For lengths 40, 20 and 30 and a budget of 60, 34 and 24
      // bytes fit, 44 more do not, and keep is 2.
      while (keep < oldCount) {
        uint32_t length = 0;
        std::memcpy(&length,
                    oldRing + oldIndex[(oldHead + oldCount - 1 - keep) % oldIndex.size()],
                    kHeaderBytes);
        if (used + length + kHeaderBytes > budgetBytes) break;
        used += length + kHeaderBytes;
        ++keep;
      }

      ring_ = newRing;
      budget_ = budgetBytes;
      committed_ = 0;
      tail_ = 0;
      wrapped_ = false;
      head_ = 0;
      count_ = 0;
      // Kept records retain their sequence numbers, so readers that remember one still find the
      // same record.
      firstSeq_ = oldFirst + (oldCount - keep);
      // The kept records fit the budget together and are laid from offset 0 without gaps, so none
      // of these appends has to drop another.
      for (uint32_t i = oldCount - keep; i < oldCount; ++i) {
        const uint8_t* at = oldRing + oldIndex[(oldHead + i) % oldIndex.size()];
        uint32_t length = 0;
        std::memcpy(&length, at, kHeaderBytes);
        if (!AppendLocked(at + kHeaderBytes, length)) ++firstSeq_;
      }
      if (oldRing) VirtualFree(oldRing, 0, MEM_RELEASE);
    }
  }
  LeaveCriticalSection(&lock_);
  return done;
}

uint32_t LogStore::Budget() const {
  EnterCriticalSection(&lock_);
  uint32_t budget = budget_;
  LeaveCriticalSection(&lock_);
  return budget;
}

void LogStore::Clear() {
  EnterCriticalSection(&lock_);
  // Moves past the cleared records so that their numbers are not used again. The committed memory
  // stays for the next records.
  firstSeq_ += count_;
  count_ = 0;
  head_ = 0;
  tail_ = 0;
  wrapped_ = false;
  LeaveCriticalSection(&lock_);
}

uint64_t LogStore::FirstSeq() const {
  EnterCriticalSection(&lock_);
  uint64_t first = firstSeq_;
  LeaveCriticalSection(&lock_);
  return first;
}

uint64_t LogStore::EndSeq() const {
  EnterCriticalSection(&lock_);
  uint64_t end = firstSeq_ + count_;
  LeaveCriticalSection(&lock_);
  return end;
}

void LogStore::Range(uint64_t* first, uint64_t* end) const {
  EnterCriticalSection(&lock_);
  *first = firstSeq_;
  *end = firstSeq_ + count_;
  LeaveCriticalSection(&lock_);
}

uint32_t LogStore::Count() const {
  EnterCriticalSection(&lock_);
  uint32_t count = count_;
  LeaveCriticalSection(&lock_);
  return count;
}

size_t LogStore::MemoryBytes() const {
  EnterCriticalSection(&lock_);
  // Counts committed bytes only; the rest of the reservation is mere address space.
  size_t bytes = committed_ + index_.capacity() * sizeof(uint32_t);
  LeaveCriticalSection(&lock_);
  return bytes;
}
