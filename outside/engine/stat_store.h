// Statistics: named statistics holding trees of 64-bit counters found by their ids.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteWriter;
class ByteReader;

// Values are raised by the modules' worker threads and read by the user-interface thread:
// atomic 64-bit operations. The tree is guarded by the store's lock.
class StatCounter {
 public:
  StatCounter(std::wstring id, std::wstring name) : id_(std::move(id)), name_(std::move(name)) {}
  const std::wstring& Id() const { return id_; }
  const std::wstring& Name() const { return name_; }
  int64_t Value() const { return InterlockedCompareExchange64(&value_, 0, 0); }
  void Set(int64_t value) { InterlockedExchange64(&value_, value); }
  void Add(int64_t delta) { InterlockedExchangeAdd64(&value_, delta); }

 private:
  friend class StatStore;
  const std::wstring id_;
  const std::wstring name_;
  mutable volatile LONGLONG value_ = 0;
  std::vector<std::shared_ptr<StatCounter>> children_;
};

struct Statistics {
  std::wstring name;
  std::wstring description;
  std::vector<std::shared_ptr<StatCounter>> groups;
};

class StatStore {
 public:
  StatStore();
  ~StatStore();
  StatStore(const StatStore&) = delete;
  StatStore& operator=(const StatStore&) = delete;

  // Creating what exists (same name or id) gives the existing one, so that several modules
  // can add their groups under one statistics.
  std::shared_ptr<Statistics> Create(const std::wstring& name, const std::wstring& description);
  std::shared_ptr<Statistics> Find(const std::wstring& name) const;
  std::shared_ptr<StatCounter> AddGroup(const std::shared_ptr<Statistics>& statistics,
                                        const std::wstring& id, const std::wstring& name);
  std::shared_ptr<StatCounter> AddChild(const std::shared_ptr<StatCounter>& parent,
                                        const std::wstring& id, const std::wstring& name);
  // Anywhere below any statistics, by id.
  std::shared_ptr<StatCounter> FindCounter(const std::wstring& id) const;
  std::vector<std::shared_ptr<Statistics>> All() const;
  std::vector<std::shared_ptr<StatCounter>> Groups(const Statistics& statistics) const;
  std::vector<std::shared_ptr<StatCounter>> Children(const StatCounter& counter) const;

  void ZeroAll();
  void Save(ByteWriter& out) const;
  // Sets the values of the counters the stream names, creating those that are missing; false
  // for a damaged stream (what was read before the damage is kept).
  bool Load(ByteReader& in);

 private:
  static std::shared_ptr<StatCounter> FindBelow(
      const std::vector<std::shared_ptr<StatCounter>>& list, const std::wstring& id);

  mutable CRITICAL_SECTION lock_;
  std::vector<std::shared_ptr<Statistics>> statistics_;
};
