// One log: its field declarations, its bounded record store and on-demand field decoding.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_store.h"

// Field types as the modules declare them (VARTYPE numbers).
enum FieldType : uint32_t {
  kFieldI2 = 2, kFieldI4 = 3, kFieldR4 = 4, kFieldR8 = 5, kFieldText = 8, kFieldUnknown = 13,
  kFieldI1 = 16, kFieldUI2 = 18, kFieldUI4 = 19, kFieldI8 = 20, kFieldUI8 = 21,
};

// Field flag bits of a declaration.
constexpr uint8_t kFieldVisible = 0x01;
constexpr uint8_t kFieldCopied = 0x02;

struct FieldDecl {
  std::wstring name;     // key the readers find the field by
  std::wstring display;  // column caption
  uint32_t type = kFieldUnknown;
  uint16_t width = 0;
  uint8_t flag = 0;
  uint32_t align = 0;
  uint32_t special = 0;
  bool excluded = false;  // the engine's own internal properties only
  bool address = false;   // an IPv4 address: its text is the dotted form
};

// One decoded field. Kind None: the field is absent, of a type without a value, or its offsets
// do not fit the record.
struct FieldValue {
  enum Kind { None, Signed, Unsigned, Real, Text } kind = None;
  uint32_t type = kFieldUnknown;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::wstring text;

  bool AsInt64(int64_t* out) const;
};

// Serialised layout of a record with N fields: N little-endian u16 offsets from the record's
// start, then each field's value at its offset: 1, 2, 4 or 8 bytes little-endian by type, or
// text in the writer's ANSI code page ending in a zero byte; other types take no bytes.
// Decoding never reads past the record: a field whose offset points into the offset table or
// whose value would run past the end is absent; a text without its zero byte ends at the
// record's end.
FieldValue DecodeField(const uint8_t* record, uint32_t length, uint32_t fieldCount,
                       uint32_t index, uint32_t type);
std::wstring FieldValueText(const FieldValue& value, bool address);
// Bytes a value of the type takes in the layout; 0 for text and types without a value.
uint32_t FieldValueBytes(uint32_t type);

// Writes records in the layout above; used for the engine's own logs.
class RecordWriter {
 public:
  explicit RecordWriter(uint32_t fieldCount);
  void Number(uint32_t index, uint32_t type, uint64_t value);
  void Text(uint32_t index, const std::wstring& text);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Begin(uint32_t index);
  uint32_t fieldCount_;
  std::vector<uint8_t> bytes_;
};

// Field declarations are written by the host's thread while the logs are set up and read by
// any thread: guarded by the table's own lock. The store has its own lock.
class LogTable {
 public:
  LogTable(uint32_t id, std::wstring name, uint32_t budgetBytes, uint32_t logType);
  ~LogTable();
  LogTable(const LogTable&) = delete;
  LogTable& operator=(const LogTable&) = delete;

  uint32_t Id() const { return id_; }
  uint32_t Type() const { return type_; }
  const std::wstring& Name() const { return name_; }
  LogStore& Store() { return store_; }
  const LogStore& Store() const { return store_; }

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

  void SetFieldsCount(uint32_t count);
  uint32_t FieldsCount() const;
  bool SetField(uint32_t index, const FieldDecl& decl);
  bool GetField(uint32_t index, FieldDecl* decl) const;
  // Field index by name (case-insensitive), or -1.
  long IndexOf(const std::wstring& name) const;
  std::vector<FieldDecl> Fields() const;
  // The declaration's type and address flag, without copying its texts; false out of range.
  bool FieldKind(uint32_t index, uint32_t* type, bool* address) const;

  // Appends when the log is enabled.
  bool Append(const void* data, uint32_t length);
  FieldValue Decode(uint64_t seq, uint32_t index) const;
  // Of the n-th held record, counted from the oldest.
  FieldValue DecodeNth(uint32_t nth, uint32_t index) const;

 private:
  template <class Visit>
  FieldValue DecodeWith(uint32_t index, Visit&& visit) const;

  const uint32_t id_;
  const std::wstring name_;
  const uint32_t type_;
  volatile LONG enabled_ = 1;
  mutable CRITICAL_SECTION lock_;
  std::vector<FieldDecl> fields_;
  LogStore store_;
};
