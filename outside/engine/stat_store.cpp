/*
 * Keeps named statistics, each with a tree of counters, and finds or creates their nodes under one
 * critical section. The creating functions search first and return an existing node, which lets
 * Load replay a stream through Create, AddGroup and AddChild and merge it into the present tree.
 * The listing functions copy the pointer vectors, so a caller walks its copy without the lock
 * while the counters themselves stay shared. Save and ZeroAll hold the lock for their whole walk,
 * but Load takes it only inside each call that adds a node.
 */
#include "stat_store.h"

#include <functional>

#include "byte_stream.h"

namespace {

constexpr uint32_t kStatStreamVersion = 1;

// Compares one level only, so the same id may exist under different parents. The caller holds the
// lock.
std::shared_ptr<StatCounter> FindIn(const std::vector<std::shared_ptr<StatCounter>>& list,
                                    const std::wstring& id) {
  for (const auto& c : list) {
    if (c->Id() == id) return c;
  }
  return nullptr;
}

}  // namespace

// Depth first: a counter's whole subtree is searched before its next sibling, so with a repeated
// id the first in that order wins. Runs under the lock FindCounter takes.
std::shared_ptr<StatCounter> StatStore::FindBelow(
    const std::vector<std::shared_ptr<StatCounter>>& list, const std::wstring& id) {
  for (const auto& c : list) {
    if (c->Id() == id) return c;
    if (auto found = FindBelow(c->children_, id)) return found;
  }
  return nullptr;
}

StatStore::StatStore() { InitializeCriticalSection(&lock_); }
StatStore::~StatStore() { DeleteCriticalSection(&lock_); }

std::shared_ptr<Statistics> StatStore::Create(const std::wstring& name,
                                              const std::wstring& description) {
  // The lock spans both search and insertion; otherwise two threads could each miss the name and
  // add it twice.
  EnterCriticalSection(&lock_);
  std::shared_ptr<Statistics> found;
  for (const auto& s : statistics_) {
    if (s->name == name) found = s;
  }
  // The description counts only on creation: a second call with the same name and another
  // description leaves the first in place.
  if (!found) {
    found = std::make_shared<Statistics>();
    found->name = name;
    found->description = description;
    statistics_.push_back(found);
  }
  LeaveCriticalSection(&lock_);
  return found;
}

std::shared_ptr<Statistics> StatStore::Find(const std::wstring& name) const {
  EnterCriticalSection(&lock_);
  std::shared_ptr<Statistics> found;
  for (const auto& s : statistics_) {
    if (s->name == name) found = s;
  }
  LeaveCriticalSection(&lock_);
  return found;
}

std::shared_ptr<StatCounter> StatStore::AddGroup(const std::shared_ptr<Statistics>& statistics,
                                                 const std::wstring& id,
                                                 const std::wstring& name) {
  if (!statistics) return nullptr;
  EnterCriticalSection(&lock_);
  std::shared_ptr<StatCounter> group = FindIn(statistics->groups, id);
  // An id that is already there keeps its first name; the name passed now is ignored.
  if (!group) {
    group = std::make_shared<StatCounter>(id, name);
    statistics->groups.push_back(group);
  }
  LeaveCriticalSection(&lock_);
  return group;
}

std::shared_ptr<StatCounter> StatStore::AddChild(const std::shared_ptr<StatCounter>& parent,
                                                 const std::wstring& id,
                                                 const std::wstring& name) {
  if (!parent) return nullptr;
  EnterCriticalSection(&lock_);
  // Only direct children are compared, not deeper descendants.
  std::shared_ptr<StatCounter> child = FindIn(parent->children_, id);
  if (!child) {
    child = std::make_shared<StatCounter>(id, name);
    parent->children_.push_back(child);
  }
  LeaveCriticalSection(&lock_);
  return child;
}

std::shared_ptr<StatCounter> StatStore::FindCounter(const std::wstring& id) const {
  EnterCriticalSection(&lock_);
  std::shared_ptr<StatCounter> found;
  for (const auto& s : statistics_) {
    found = FindBelow(s->groups, id);
    if (found) break;
  }
  LeaveCriticalSection(&lock_);
  return found;
}

std::vector<std::shared_ptr<Statistics>> StatStore::All() const {
  EnterCriticalSection(&lock_);
  // Each copied pointer holds a reference, so the items outlive the lock's release; statistics
  // added later do not show in the copy.
  auto copy = statistics_;
  LeaveCriticalSection(&lock_);
  return copy;
}

std::vector<std::shared_ptr<StatCounter>> StatStore::Groups(const Statistics& statistics) const {
  EnterCriticalSection(&lock_);
  auto copy = statistics.groups;
  LeaveCriticalSection(&lock_);
  return copy;
}

std::vector<std::shared_ptr<StatCounter>> StatStore::Children(const StatCounter& counter) const {
  EnterCriticalSection(&lock_);
  auto copy = counter.children_;
  LeaveCriticalSection(&lock_);
  return copy;
}

void StatStore::ZeroAll() {
  EnterCriticalSection(&lock_);
  // A named std::function, captured by reference, is what lets the lambda call itself for the
  // children.
  std::function<void(const std::vector<std::shared_ptr<StatCounter>>&)> zero =
      [&](const std::vector<std::shared_ptr<StatCounter>>& list) {
        for (const auto& c : list) {
          // The lock guards the tree, not the values: an Add from another thread may land right
          // after its counter is zeroed.
          c->Set(0);
          zero(c->children_);
        }
      };
  for (const auto& s : statistics_) zero(s->groups);
  LeaveCriticalSection(&lock_);
}

// Stream: u32 version, u32 statistics count; each: name, description, counter list. A counter
// list is a u32 count of counters, each: id, name, u64 value, its own counter list.
void StatStore::Save(ByteWriter& out) const {
  EnterCriticalSection(&lock_);
  std::function<void(const std::vector<std::shared_ptr<StatCounter>>&)> list =
      [&](const std::vector<std::shared_ptr<StatCounter>>& counters) {
        out.U32(uint32_t(counters.size()));
        for (const auto& c : counters) {
          out.Text(c->Id());
          out.Text(c->Name());
          // Negative values survive the cast: -1 is written as 64 one bits, and Load's cast to
          // int64_t gives -1 again.
          out.U64(uint64_t(c->Value()));
          list(c->children_);
        }
      };
  out.U32(kStatStreamVersion);
  out.U32(uint32_t(statistics_.size()));
  for (const auto& s : statistics_) {
    out.Text(s->name);
    out.Text(s->description);
    list(s->groups);
  }
  LeaveCriticalSection(&lock_);
}

bool StatStore::Load(ByteReader& in) {
  // Bounds the recursion on a damaged stream. Groups are read at depth 0, and each counter's own
  // list is read even when empty, so a counter in a depth 16 list would need depth 17 and fails:
  // 16 levels of counters can be loaded.
  constexpr int kMaxDepth = 16;
  if (in.U32() != kStatStreamVersion || !in.ok()) return false;
  std::function<bool(const std::shared_ptr<Statistics>&, const std::shared_ptr<StatCounter>&,
                     int)>
      list = [&](const std::shared_ptr<Statistics>& owner,
                 const std::shared_ptr<StatCounter>& parent, int depth) -> bool {
    uint32_t count = in.U32();
    if (!in.ok() || depth > kMaxDepth) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::wstring id = in.Text();
      std::wstring name = in.Text();
      uint64_t value = in.U64();
      if (!in.ok()) return false;
      // Without a parent the counter is a group of the owner. Both calls return an existing
      // counter if the id is known, so counters absent from the stream keep their values.
      auto counter = parent ? AddChild(parent, id, name) : AddGroup(owner, id, name);
      counter->Set(int64_t(value));
      if (!list(owner, counter, depth + 1)) return false;
    }
    return true;
  };
  uint32_t count = in.U32();
  if (!in.ok()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::wstring name = in.Text();
    std::wstring description = in.Text();
    if (!in.ok()) return false;
    if (!list(Create(name, description), nullptr, 0)) return false;
  }
  return true;
}
