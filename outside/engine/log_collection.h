// Every log of the engine, by id and by type, and their project stream.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "log_table.h"

class ByteWriter;
class ByteReader;

// Logs are created by the host's thread and looked up by any thread: guarded by the
// collection's lock. A log, once made, lives as long as the engine.
class LogCollection {
 public:
  LogCollection();
  ~LogCollection();
  LogCollection(const LogCollection&) = delete;
  LogCollection& operator=(const LogCollection&) = delete;

  std::shared_ptr<LogTable> Create(const std::wstring& name, uint32_t budgetBytes,
                                   uint32_t logType);
  std::shared_ptr<LogTable> ById(uint32_t id) const;
  // The first log of that type.
  std::shared_ptr<LogTable> ByType(uint32_t logType) const;
  std::vector<std::shared_ptr<LogTable>> All() const;

  void ClearAll();
  void Save(ByteWriter& out) const;
  // Puts each saved log's records into the log of the same type and name (made when missing),
  // in place of what it held. False for a damaged stream; logs read before the damage keep
  // what was read.
  bool Load(ByteReader& in);

 private:
  mutable CRITICAL_SECTION lock_;
  std::vector<std::shared_ptr<LogTable>> logs_;
  uint32_t nextId_ = 1;
};
