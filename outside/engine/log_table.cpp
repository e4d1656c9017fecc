/*
 * Defines the record format and the table that pairs field declarations with a store of such
 * records. A record starts with one 2-byte little-endian offset per field, counted from the
 * record's start, and the values follow. RecordWriter builds this layout and DecodeField reads it
 * back, checking each offset against the length because records may come from modules. The table's
 * lock guards the declarations, while the store has its own. Decoding uses the declarations in
 * force at the time of reading, not those at the time of appending.
 */
#include "log_table.h"

#include <cstring>
#include <cwctype>

#include "crt_format.h"

namespace {

// Builds the value byte by byte, so the address needs no alignment: the bytes 34 12 (hex) give
// 0x1234. At most 8 bytes fit the result.
uint64_t ReadLittle(const uint8_t* at, uint32_t bytes) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint64_t(at[i]) << (8 * i);
  return value;
}

// The first call measures and the second converts. Since the byte count is passed explicitly, the
// input needs no terminator and the result has none counted in.
std::wstring AnsiToWide(const char* text, int bytes) {
  if (bytes <= 0) return std::wstring();
  int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, bytes, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(size_t(units), L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, text, bytes, &wide[0], units);
  return wide;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

// 0 means that the type has no fixed size, as with text, or is unknown; DecodeField then gives no
// value.
uint32_t FieldValueBytes(uint32_t type) {
  switch (type) {
    case kFieldI1: return 1;
    case kFieldI2: case kFieldUI2: return 2;
    case kFieldI4: case kFieldR4: case kFieldUI4: return 4;
    case kFieldR8: case kFieldI8: case kFieldUI8: return 8;
    default: return 0;
  }
}

bool FieldValue::AsInt64(int64_t* out) const {
  switch (kind) {
    case Signed: *out = i; return true;
    case Unsigned: *out = int64_t(u); return true;
    case Real: *out = int64_t(d); return true;
    case Text: {
      if (text.empty()) return false;
      wchar_t* end = nullptr;
      long long parsed = std::wcstoll(text.c_str(), &end, 10);
      // The whole text has to be a number: "12" is accepted, while "12x" and text without digits
      // are refused.
      if (end == text.c_str() || *end != L'\0') return false;
      *out = parsed;
      return true;
    }
    default: return false;
  }
}

FieldValue DecodeField(const uint8_t* record, uint32_t length, uint32_t fieldCount,
                       uint32_t index, uint32_t type) {
  FieldValue value;
  value.type = type;
  uint64_t tableBytes = uint64_t(fieldCount) * 2;
  // Without this check a record shorter than its own offset table would be read past its end.
  if (index >= fieldCount || tableBytes > length) return value;
  uint32_t start = uint32_t(ReadLittle(record + 2 * index, 2));
  // An offset into the table itself is no value. This also covers a field the writer never set,
  // whose offset is still 0. An offset equal to the length passes and gives an empty text, while a
  // number there fails the size check below.
  if (start < tableBytes || start > length) return value;

  if (type == kFieldText) {
    const char* text = reinterpret_cast<const char*>(record + start);
    const void* zero = std::memchr(text, 0, length - start);
    // Text ends at its first zero byte or, when there is none, at the end of the record.
    int bytes = zero ? int(static_cast<const char*>(zero) - text) : int(length - start);
    value.kind = FieldValue::Text;
    value.text = AnsiToWide(text, bytes);
    return value;
  }
  uint32_t bytes = FieldValueBytes(type);
  if (bytes == 0 || uint64_t(start) + bytes > length) return value;
  uint64_t raw = ReadLittle(record + start, bytes);
  switch (type) {
    // The narrowing cast restores the sign, since raw is zero-extended: 0xFF becomes -1 and not
    // 255.
    case kFieldI1: value.kind = FieldValue::Signed; value.i = int8_t(raw); break;
    case kFieldI2: value.kind = FieldValue::Signed; value.i = int16_t(raw); break;
    case kFieldI4: value.kind = FieldValue::Signed; value.i = int32_t(raw); break;
    case kFieldI8: value.kind = FieldValue::Signed; value.i = int64_t(raw); break;
    case kFieldUI2: case kFieldUI4: case kFieldUI8:
      value.kind = FieldValue::Unsigned;
      value.u = raw;
      break;
    case kFieldR4: {
      float f;
      uint32_t bits = uint32_t(raw);
      // Copies the bit pattern; a plain conversion would turn the bits into a number of that size.
      std::memcpy(&f, &bits, 4);
      value.kind = FieldValue::Real;
      value.d = f;
      break;
    }
    case kFieldR8: {
      double d;
      std::memcpy(&d, &raw, 8);
      value.kind = FieldValue::Real;
      value.d = d;
      break;
    }
  }
  return value;
}

// The address flag matters for unsigned values only. A value of no kind gives the same empty
// string as an empty text.
std::wstring FieldValueText(const FieldValue& value, bool address) {
  switch (value.kind) {
    case FieldValue::Signed: return CrtFormatStringW(L"%I64d", value.i);
    case FieldValue::Unsigned:
      if (address) {
        // Addresses are kept in network order: the first byte is the first part.
        uint32_t a = uint32_t(value.u);
        return CrtFormatStringW(L"%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF,
                                a >> 24);
      }
      return CrtFormatStringW(L"%I64u", value.u);
    case FieldValue::Real: return CrtFormatStringW(L"%f", value.d);
    case FieldValue::Text: return value.text;
    default: return std::wstring();
  }
}

// The offset table is laid out first and filled with zeros, which DecodeField takes as a missing
// value for fields never written.
RecordWriter::RecordWriter(uint32_t fieldCount)
    : fieldCount_(fieldCount), bytes_(size_t(fieldCount) * 2, 0) {}

// Records the current end as the field's start, so it has to run before the value's bytes are
// added. With two fields the table takes 4 bytes, and the first value written gets offset 4. The
// caller has checked the index.
void RecordWriter::Begin(uint32_t index) {
  uint16_t offset = uint16_t(bytes_.size());
  bytes_[2 * index] = uint8_t(offset);
  bytes_[2 * index + 1] = uint8_t(offset >> 8);
}

// The type alone decides how many low bytes of value are stored, so a 2-byte type keeps only the
// lowest 16 bits. Signed values and bit patterns of reals have to be passed as their raw bits.
void RecordWriter::Number(uint32_t index, uint32_t type, uint64_t value) {
  if (index >= fieldCount_) return;
  Begin(index);
  for (uint32_t i = 0; i < FieldValueBytes(type); ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
}

void RecordWriter::Text(uint32_t index, const std::wstring& text) {
  if (index >= fieldCount_) return;
  Begin(index);
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), int(text.size()), nullptr, 0,
                                  nullptr, nullptr);
  size_t at = bytes_.size();
  // The extra zero byte is the terminator DecodeField looks for. Empty or unconvertible text is
  // stored as that byte alone.
  bytes_.resize(at + size_t(bytes > 0 ? bytes : 0) + 1, 0);
  if (bytes > 0) {
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), int(text.size()),
                        reinterpret_cast<char*>(&bytes_[at]), bytes, nullptr, nullptr);
  }
}

LogTable::LogTable(uint32_t id, std::wstring name, uint32_t budgetBytes, uint32_t logType)
    : id_(id), name_(std::move(name)), type_(logType), store_(budgetBytes) {
  InitializeCriticalSection(&lock_);
}

LogTable::~LogTable() { DeleteCriticalSection(&lock_); }

// The count also sets the size of the offset table that decoding expects, so changing it while
// records are held changes how those are read.
void LogTable::SetFieldsCount(uint32_t count) {
  EnterCriticalSection(&lock_);
  fields_.resize(count);
  LeaveCriticalSection(&lock_);
}

uint32_t LogTable::FieldsCount() const {
  EnterCriticalSection(&lock_);
  uint32_t count = uint32_t(fields_.size());
  LeaveCriticalSection(&lock_);
  return count;
}

bool LogTable::SetField(uint32_t index, const FieldDecl& decl) {
  EnterCriticalSection(&lock_);
  bool inRange = index < fields_.size();
  if (inRange) fields_[index] = decl;
  LeaveCriticalSection(&lock_);
  return inRange;
}

bool LogTable::GetField(uint32_t index, FieldDecl* decl) const {
  EnterCriticalSection(&lock_);
  bool inRange = index < fields_.size();
  if (inRange) *decl = fields_[index];
  LeaveCriticalSection(&lock_);
  return inRange;
}

// Ignores case and gives the first match when names repeat, or -1.
long LogTable::IndexOf(const std::wstring& name) const {
  EnterCriticalSection(&lock_);
  long found = -1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (SameNoCase(fields_[i].name, name)) {
      found = long(i);
      break;
    }
  }
  LeaveCriticalSection(&lock_);
  return found;
}

// Returns a copy, so the caller can walk the declarations without holding the lock.
std::vector<FieldDecl> LogTable::Fields() const {
  EnterCriticalSection(&lock_);
  std::vector<FieldDecl> copy = fields_;
  LeaveCriticalSection(&lock_);
  return copy;
}

bool LogTable::Append(const void* data, uint32_t length) {
  if (!enabled_) return false;
  return store_.Append(data, length);
}

// The outputs are left untouched when the index is out of range.
bool LogTable::FieldKind(uint32_t index, uint32_t* type, bool* address) const {
  EnterCriticalSection(&lock_);
  bool inRange = index < fields_.size();
  if (inRange) {
    *type = fields_[index].type;
    *address = fields_[index].address;
  }
  LeaveCriticalSection(&lock_);
  return inRange;
}

template <class Visit>
FieldValue LogTable::DecodeWith(uint32_t index, Visit&& visit) const {
  FieldValue value;
  EnterCriticalSection(&lock_);
  uint32_t count = uint32_t(fields_.size());
  uint32_t type = index < count ? fields_[index].type : uint32_t(kFieldUnknown);
  // The lock is released before the store is visited, so the two locks are not held together here
  // and no lock order arises between them.
  LeaveCriticalSection(&lock_);
  if (index >= count) return value;
  value.type = type;
  // Runs under the store's lock while the bytes are valid, and the decoded value owns its data. If
  // the record is gone this never runs, and the result keeps its type but has no kind.
  visit([&](const uint8_t* data, uint32_t length) {
    value = DecodeField(data, length, count, index, type);
  });
  return value;
}

FieldValue LogTable::Decode(uint64_t seq, uint32_t index) const {
  return DecodeWith(index, [&](auto&& fn) { store_.Visit(seq, fn); });
}

// A position counts from the oldest held record, so it shifts when old records are dropped; a
// sequence number, as Decode takes, stays with its record.
FieldValue LogTable::DecodeNth(uint32_t nth, uint32_t index) const {
  return DecodeWith(index, [&](auto&& fn) { store_.VisitNth(nth, fn); });
}
