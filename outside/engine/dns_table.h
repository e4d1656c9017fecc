// Host names known for IPv4 addresses (addresses in network byte order).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

class ByteWriter;
class ByteReader;

// Filled by the feed and read by the user-interface thread: guarded by the table's lock.
class DnsTable {
 public:
  DnsTable();
  ~DnsTable();
  DnsTable(const DnsTable&) = delete;
  DnsTable& operator=(const DnsTable&) = delete;

  void Set(uint32_t address, const std::wstring& name);
  bool Lookup(uint32_t address, std::wstring* name) const;
  void Clear();
  void Save(ByteWriter& out) const;
  bool Load(ByteReader& in);

 private:
  mutable CRITICAL_SECTION lock_;
  std::map<uint32_t, std::wstring> names_;
};
