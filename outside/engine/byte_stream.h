// Little-endian byte streams for the engine's own stream formats. The reader is checked: a read
// past the end fails, and stays failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void Raw(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + length);
  }
  // u32 unit count, then the UTF-16 units.
  void Text(const std::wstring& text) {
    U32(uint32_t(text.size()));
    Raw(text.data(), text.size() * sizeof(wchar_t));
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  bool ok() const { return ok_; }
  size_t Remaining() const { return ok_ ? length_ - at_ : 0; }
  uint8_t U8() { uint8_t v = 0; Raw(&v, 1); return v; }
  uint16_t U16() { uint16_t v = 0; Raw(&v, 2); return v; }
  uint32_t U32() { uint32_t v = 0; Raw(&v, 4); return v; }
  uint64_t U64() { uint64_t v = 0; Raw(&v, 8); return v; }
  bool Raw(void* out, size_t length) {
    if (!ok_ || length > length_ - at_) {
      ok_ = false;
      return false;
    }
    std::memcpy(out, data_ + at_, length);
    at_ += length;
    return true;
  }
  // Hands out the next bytes in place.
  const uint8_t* Take(size_t length) {
    if (!ok_ || length > length_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += length;
    return p;
  }
  std::wstring Text() {
    uint32_t units = U32();
    // Checked before multiplying: in a 32-bit process a damaged count would wrap the byte count
    // and ask for a string of billions of units.
    if (units > Remaining() / sizeof(wchar_t)) {
      ok_ = false;
      return std::wstring();
    }
    const uint8_t* p = Take(size_t(units) * sizeof(wchar_t));
    if (!p) return std::wstring();
    std::wstring text(units, L'\0');
    std::memcpy(&text[0], p, size_t(units) * sizeof(wchar_t));
    return text;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t at_ = 0;
  bool ok_ = true;
};
