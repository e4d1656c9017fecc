/*
 * Keeps a locked map from addresses to host names and can write it to a byte stream and read it
 * back.
 */
#include "dns_table.h"

#include "byte_stream.h"

namespace {
constexpr uint32_t kDnsStreamVersion = 1;
}

DnsTable::DnsTable() { InitializeCriticalSection(&lock_); }
DnsTable::~DnsTable() { DeleteCriticalSection(&lock_); }

void DnsTable::Set(uint32_t address, const std::wstring& name) {
  EnterCriticalSection(&lock_);
  names_[address] = name;
  LeaveCriticalSection(&lock_);
}

bool DnsTable::Lookup(uint32_t address, std::wstring* name) const {
  EnterCriticalSection(&lock_);
  auto it = names_.find(address);
  bool found = it != names_.end();
  // A miss leaves the caller's string untouched.
  if (found) *name = it->second;
  LeaveCriticalSection(&lock_);
  return found;
}

void DnsTable::Clear() {
  EnterCriticalSection(&lock_);
  names_.clear();
  LeaveCriticalSection(&lock_);
}

// Stream: u32 version, u32 count, then per entry the u32 address and the name.
void DnsTable::Save(ByteWriter& out) const {
  EnterCriticalSection(&lock_);
  out.U32(kDnsStreamVersion);
  // The count and the entries are written under one hold of the lock, so they agree.
  out.U32(uint32_t(names_.size()));
  for (const auto& entry : names_) {
    out.U32(entry.first);
    out.Text(entry.second);
  }
  LeaveCriticalSection(&lock_);
}

// Merges into the present entries without clearing them first. When the stream breaks off, the
// entries read so far stay and the result is false.
bool DnsTable::Load(ByteReader& in) {
  if (in.U32() != kDnsStreamVersion || !in.ok()) return false;
  uint32_t count = in.U32();
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    uint32_t address = in.U32();
    std::wstring name = in.Text();
    if (in.ok()) Set(address, name);
  }
  return in.ok();
}
