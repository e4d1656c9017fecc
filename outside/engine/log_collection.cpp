/*
 * Keeps the engine's logs in one locked list and turns them all into a byte stream and back. The
 * lock covers the list and the id counter, not the records, and shared pointers let a log be used
 * after the lock is left. Save and Load must agree value for value; Load pairs a saved log with a
 * present one by type and name and creates it when there is none.
 */
#include "log_collection.h"

#include <cstring>

#include "byte_stream.h"

namespace {

constexpr uint32_t kLogStreamVersion = 1;

void SaveField(ByteWriter& out, const FieldDecl& f) {
  out.Text(f.name);
  out.Text(f.display);
  out.U32(f.type);
  out.U16(f.width);
  out.U8(f.flag);
  out.U32(f.align);
  out.U32(f.special);
  out.U8(f.excluded ? 1 : 0);
  out.U8(f.address ? 1 : 0);
}

// Reads in exactly SaveField's order. A stream that ends early is not rejected here; the caller
// finds out through in.ok().
FieldDecl LoadField(ByteReader& in) {
  FieldDecl f;
  f.name = in.Text();
  f.display = in.Text();
  f.type = in.U32();
  f.width = in.U16();
  f.flag = in.U8();
  f.align = in.U32();
  f.special = in.U32();
  f.excluded = in.U8() != 0;
  f.address = in.U8() != 0;
  return f;
}

}  // namespace

LogCollection::LogCollection() { InitializeCriticalSection(&lock_); }
LogCollection::~LogCollection() { DeleteCriticalSection(&lock_); }

// The id is drawn under the lock, so simultaneous calls get different ones. Names and types may
// repeat.
std::shared_ptr<LogTable> LogCollection::Create(const std::wstring& name, uint32_t budgetBytes,
                                                uint32_t logType) {
  EnterCriticalSection(&lock_);
  auto log = std::make_shared<LogTable>(nextId_++, name, budgetBytes, logType);
  logs_.push_back(log);
  LeaveCriticalSection(&lock_);
  return log;
}

std::shared_ptr<LogTable> LogCollection::ById(uint32_t id) const {
  EnterCriticalSection(&lock_);
  std::shared_ptr<LogTable> found;
  for (const auto& log : logs_) {
    if (log->Id() == id) found = log;
  }
  LeaveCriticalSection(&lock_);
  return found;
}

// The oldest log of the type wins, which matters because Load can add another of the same type
// under a different name. Null when there is none.
std::shared_ptr<LogTable> LogCollection::ByType(uint32_t logType) const {
  EnterCriticalSection(&lock_);
  std::shared_ptr<LogTable> found;
  for (const auto& log : logs_) {
    if (log->Type() == logType) {
      found = log;
      break;
    }
  }
  LeaveCriticalSection(&lock_);
  return found;
}

std::vector<std::shared_ptr<LogTable>> LogCollection::All() const {
  EnterCriticalSection(&lock_);
  auto copy = logs_;
  LeaveCriticalSection(&lock_);
  return copy;
}

// Empties the records; the logs and their field definitions stay.
void LogCollection::ClearAll() {
  for (const auto& log : All()) log->Store().Clear();
}

// Stream: u32 version, u32 log count; each log: u32 type, name, u32 budget, u32 enabled,
// u32 field count and the fields, u32 record count and the records (u32 length, bytes).
void LogCollection::Save(ByteWriter& out) const {
  auto logs = All();
  out.U32(kLogStreamVersion);
  out.U32(uint32_t(logs.size()));
  for (const auto& log : logs) {
    out.U32(log->Type());
    out.Text(log->Name());
    out.U32(log->Store().Budget());
    out.U32(log->Enabled() ? 1 : 0);
    auto fields = log->Fields();
    out.U32(uint32_t(fields.size()));
    for (const auto& f : fields) SaveField(out, f);
    // Count and records under one read of the store, so that they agree while appending goes on.
    size_t countAt = out.Bytes().size();
    // Placeholder, overwritten once the records are counted. Its place is kept as an index because
    // the buffer may move as it grows. Three records of 10 bytes take 4 + 3 x (4 + 10) = 46 bytes
    // from here.
    out.U32(0);
    uint32_t count = 0;
    log->Store().VisitFrom(0, [&](uint64_t, const uint8_t* data, uint32_t length) {
      out.U32(length);
      out.Raw(data, length);
      ++count;
    });
    std::memcpy(&out.Bytes()[countAt], &count, 4);
  }
}

// Works log by log and does not roll back: after false, logs read before the damage already have
// their new content.
bool LogCollection::Load(ByteReader& in) {
  if (in.U32() != kLogStreamVersion || !in.ok()) return false;
  uint32_t logCount = in.U32();
  for (uint32_t l = 0; l < logCount && in.ok(); ++l) {
    uint32_t type = in.U32();
    std::wstring name = in.Text();
    uint32_t budget = in.U32();
    bool enabled = in.U32() != 0;
    uint32_t fieldCount = in.U32();
    // Each field takes at least 29 bytes: a count the stream cannot hold is damage.
    if (!in.ok() || fieldCount > in.Remaining() / 29) return false;
    std::vector<FieldDecl> fields;
    for (uint32_t i = 0; i < fieldCount && in.ok(); ++i) fields.push_back(LoadField(in));
    uint32_t recordCount = in.U32();
    // Each record needs at least its 4-byte length: with 100 bytes left, a count above 25 is
    // damage.
    if (!in.ok() || recordCount > in.Remaining() / 4) return false;

    std::shared_ptr<LogTable> log;
    for (const auto& candidate : All()) {
      if (candidate->Type() == type && candidate->Name() == name) {
        log = candidate;
        break;
      }
    }
    // A log that is already present keeps its own budget and enabled state; the saved ones apply
    // to a newly made log.
    if (!log) {
      log = Create(name, budget, type);
      log->SetEnabled(enabled);
    }
    // Existing field definitions are not overwritten; only a log without fields takes the saved
    // ones.
    if (log->FieldsCount() == 0) {
      log->SetFieldsCount(uint32_t(fields.size()));
      for (uint32_t i = 0; i < fields.size(); ++i) log->SetField(i, fields[i]);
    }
    // Loaded records replace the present ones instead of following them.
    log->Store().Clear();
    for (uint32_t r = 0; r < recordCount; ++r) {
      uint32_t length = in.U32();
      const uint8_t* data = in.Take(length);
      if (!data) return false;
      // Straight into the store: a saved log is loaded whole even when it is switched off.
      log->Store().Append(data, length);
    }
  }
  return in.ok();
}
