// The raw layouts that the stand-ins hand over and their record builders write, read back at
// the byte offsets the monitor modules decode them from, and the process driver's control
// codes as numbers. The drivers and the builders share one header, so only fixed numbers here
// can tell when that header moved a field.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a value at a byte offset by copying, so the offset need not be aligned. Past the end it
// records a failure and returns a zero value instead of reading outside the buffer; the test then
// goes on to its other fields.
template <typename T>
T At(const Bytes& bytes, size_t offset) {
  T value;
  EXPECT_LE(offset + sizeof value, bytes.size()) << "offset " << offset;
  if (offset + sizeof value > bytes.size()) return T{};
  memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The offset counts bytes but the length counts UTF-16 units. If the range does not fit, the text
// stays all zero units, so comparing it with a real path fails without an outside read.
std::wstring Units(const Bytes& bytes, size_t offset, size_t units) {
  std::wstring text(units, L'\0');
  if (offset + units * 2 <= bytes.size()) memcpy(&text[0], bytes.data() + offset, units * 2);
  return text;
}

// Eight different values, so two swapped time fields cannot pass unnoticed.
const int16_t kTime[8] = {2026, 12, 18, 20, 15, 30, 250, 5};

TEST(RecordLayout, FileSystemRecordFields) {
  FsRecordSpec recordFields{};
  recordFields.sequence = 0x0102030405060708ull;
  recordFields.irpFlags = 0x43;
  recordFields.major = FS_MAJOR_CREATE;
  recordFields.isDirectory = 1;
  memcpy(recordFields.time, kTime, sizeof kTime);
  recordFields.pid = 4321;
  recordFields.params[0] = 0x80000001u;
  // The top byte is 5. Stored little-endian at offset 44, it lands at 44 + 3 = 47, where the byte
  // check below looks for it.
  recordFields.params[1] = 0x05000040u;
  recordFields.params[2] = 0x20;
  recordFields.params[3] = 7;
  recordFields.status = int32_t(0xC0000034u);
  recordFields.information = 2;
  const std::wstring path = L"\\Device\\HarddiskVolume1\\x.txt";
  // The text starts at byte 68 and the record ends four bytes after it, hence 72. The 29-unit path
  // takes 58 bytes, giving 130 in total, while the length field at 64 holds 58 alone.
  Bytes record(72 + path.size() * 2);
  ASSERT_EQ(FsBuildPathRecord(record.data(), record.size(), &recordFields, path.data(), uint32_t(path.size())),
            record.size());

  EXPECT_EQ(At<uint64_t>(record, 0), recordFields.sequence);
  EXPECT_EQ(At<uint32_t>(record, 8), 0x43u);
  EXPECT_EQ(record[12], FS_MAJOR_CREATE);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int16_t>(record, 14 + 2 * i), kTime[i]) << "time field " << i;
  EXPECT_EQ(At<uint32_t>(record, 32), 4321u);
  EXPECT_EQ(record[36], 1);
  EXPECT_EQ(At<uint32_t>(record, 40), 0x80000001u);
  EXPECT_EQ(At<uint32_t>(record, 44), 0x05000040u);
  EXPECT_EQ(record[47], 5) << "the create disposition is byte 47";
  EXPECT_EQ(At<uint32_t>(record, 48), 0x20u);
  EXPECT_EQ(At<uint32_t>(record, 52), 7u);
  EXPECT_EQ(At<uint32_t>(record, 56), 0xC0000034u);
  EXPECT_EQ(At<uint32_t>(record, 60), 2u);
  EXPECT_EQ(At<uint32_t>(record, 64), path.size() * 2);
  EXPECT_EQ(Units(record, 68, path.size()), path);
}

// A rename's data: the old path of H units, a zero unit, then the rename block of parameter 3
// bytes whose new name of (parameter 3) / 2 - 4 units starts at byte 76 + 2H.
TEST(RecordLayout, FileSystemRenameBlock) {
  FsRecordSpec recordFields{};
  // Nothing but the sequence is set here. The major code 6, the class 10 and the block size
  // checked below must therefore come from the builder itself.
  recordFields.sequence = 9;
  const std::wstring oldPath = L"\\Device\\HarddiskVolume1\\old.txt";
  const std::wstring newName = L"\\??\\C:\\new name.txt";
  // Larger than needed, as the builder reports the size it used and 0 for failure. Cutting the
  // buffer to that size makes At and Units check against the real end of the record.
  Bytes record(10240);
  const uint32_t size = FsBuildRenameRecord(record.data(), record.size(), &recordFields, oldPath.data(),
                                            uint32_t(oldPath.size()), newName.data(), uint32_t(newName.size()));
  ASSERT_NE(size, 0u);
  record.resize(size);
  const uint32_t length = At<uint32_t>(record, 64);
  const uint32_t block = At<uint32_t>(record, 48);
  EXPECT_EQ(size, 72 + length);
  EXPECT_EQ(record[12], 6) << "set information";
  EXPECT_EQ(At<uint32_t>(record, 40), 10u) << "rename class";
  // Works back to the old path's length as a decoder must. The old path has 31 units and the new
  // name 19, so block = (19 + 4) * 2 = 46 and length = 62 + 2 + 46 = 110; then h = (110 - 46) / 2
  // - 1 = 31, the 1 being the zero unit.
  const size_t h = (length - block) / 2 - 1;
  ASSERT_EQ(h, oldPath.size());
  EXPECT_EQ(Units(record, 68, h), oldPath);
  EXPECT_EQ(At<uint16_t>(record, 68 + 2 * h), 0);
  EXPECT_EQ(block / 2 - 4, newName.size());
  EXPECT_EQ(Units(record, 76 + 2 * h, block / 2 - 4), newName);
}

TEST(RecordLayout, ProcessThreadAndImageRecords) {
  // The size is a literal and not the header's constant, so a change to that constant cannot carry
  // the test along with it.
  Bytes process(40);
  ASSERT_EQ(PmBuildProcessRecord(process.data(), process.size(), 77, 1, 1234, 567, 1, kTime), 40u);
  EXPECT_EQ(At<uint64_t>(process, 0), 77u);
  EXPECT_EQ(At<uint32_t>(process, 8), 1u);
  EXPECT_EQ(At<uint32_t>(process, 12), 1234u);
  EXPECT_EQ(At<uint32_t>(process, 16), 567u);
  EXPECT_EQ(process[20], 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int16_t>(process, 22 + 2 * i), kTime[i]) << "time field " << i;

  const std::wstring path = L"\\Device\\HarddiskVolume1\\a.dll";
  const uint32_t pathBytes = uint32_t(path.size() * 2);
  // The path starts at byte 52 and four bytes follow it. Its 29 units take 58 bytes, so the record
  // has 114.
  Bytes image(56 + pathBytes);
  ASSERT_EQ(PmBuildImageRecord(image.data(), image.size(), 78, 4321, kTime, 0x123456789ull, 0xA00001000ull,
                               path.data(), pathBytes),
            image.size()) << "the next image record starts 56 + path length bytes on";
  EXPECT_EQ(At<uint64_t>(image, 0), 78u);
  EXPECT_EQ(At<uint32_t>(image, 8), 4321u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int16_t>(image, 12 + 2 * i), kTime[i]) << "time field " << i;
  // Both 64-bit values need more than 32 bits, so a field written or read at half width would
  // fail.
  EXPECT_EQ(At<uint64_t>(image, 32), 0x123456789ull);
  EXPECT_EQ(At<uint64_t>(image, 40), 0xA00001000ull);
  EXPECT_EQ(At<uint32_t>(image, 48), pathBytes);
  EXPECT_EQ(Units(image, 52, path.size()), path);
}

// The value name starts at byte 44 + the key length rounded down to even; the next record
// 48 + key length + name length bytes on.
TEST(RecordLayout, RegistryRecord) {
  const std::wstring key = L"\\REGISTRY\\MACHINE\\SOFTWARE\\x";
  const std::wstring name = L"Value";
  // Runs once with an even key length, 56, and once with an odd one, 57. The record grows by that
  // byte, from 114 to 115, but the name must stay at the same offset.
  for (uint32_t extra : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "key length " << key.size() * 2 + extra);
    const uint32_t keyBytes = uint32_t(key.size() * 2) + extra;
    const uint32_t nameBytes = uint32_t(name.size() * 2);
    Bytes record(48 + keyBytes + nameBytes);
    // The added zero unit gives the odd length a defined byte to copy from after the key's own
    // text.
    std::wstring keyData = key + L'\0';
    ASSERT_EQ(PmBuildRegistryRecord(record.data(), record.size(), 79, 11, kTime, 999, keyData.data(), keyBytes,
                                    name.data(), nameBytes),
              record.size());
    EXPECT_EQ(At<uint64_t>(record, 0), 79u);
    EXPECT_EQ(At<uint32_t>(record, 8), 11u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int16_t>(record, 12 + 2 * i), kTime[i]) << "time field " << i;
    EXPECT_EQ(At<uint32_t>(record, 28), 999u);
    // The name's length comes before the key's length, although the key's text comes before the
    // name's.
    EXPECT_EQ(At<uint32_t>(record, 36), nameBytes);
    EXPECT_EQ(At<uint32_t>(record, 40), keyBytes);
    EXPECT_EQ(Units(record, 44, key.size()), key);
    // Clearing the lowest bit rounds down: 57 becomes 56, so the name is at 44 + 56 = 100 in both
    // rounds.
    EXPECT_EQ(Units(record, 44 + (keyBytes & ~1u), name.size()), name);
  }
}

TEST(RecordLayout, ProcessDriverControlCodes) {
  // Under the Windows control code layout the function number starts at bit 2, so consecutive
  // functions are 4 apart: 0x22E000 is function 0x800 and 0x22E034 is 0x80D. The values are
  // written out, so renumbering in the header fails here.
  const struct {
    uint32_t code;
    uint32_t value;
  } kCodes[] = {
      {PROCMON_CONTROL, 0x22E000},           {PROCMON_READ_PROCESS, 0x22E004},
      {PROCMON_READ_IMAGE, 0x22E008},        {PROCMON_READ_REGISTRY, 0x22E00C},
      {PROCMON_APPEND_PROC_FILTER, 0x22E010}, {PROCMON_REMOVE_PROC_FILTER, 0x22E014},
      {PROCMON_RESET_PROC_FILTER, 0x22E018},  {PROCMON_ENABLE_PROC_FILTER, 0x22E01C},
      {PROCMON_ENABLE_PROC_RWCTRL, 0x22E020}, {PROCMON_APPEND_REG_FILTER, 0x22E024},
      {PROCMON_REMOVE_REG_FILTER, 0x22E028},  {PROCMON_RESET_REG_FILTER, 0x22E02C},
      {PROCMON_ENABLE_REG_FILTER, 0x22E030},  {PROCMON_ENABLE_REG_RWCTRL, 0x22E034},
  };
  for (const auto& c : kCodes) EXPECT_EQ(c.code, c.value) << std::hex << c.value;
  // Pins the size of the structure as a number too, so an added field or changed padding that
  // alters it is noticed.
  EXPECT_EQ(sizeof(FsCommand), 12u);
}

}  // namespace
