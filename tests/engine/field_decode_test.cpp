// Field decoding from the serialised layout: every kind of record the modules write, and
// damaged records that must read as empty fields, never past their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "log_table.h"
#include "record_layout.h"
#include "record_view.h"

namespace {

struct Expect {
  const wchar_t* field;
  const wchar_t* text;
};

void CheckRecord(const std::vector<FieldDecl>& fields, const std::vector<uint8_t>& bytes,
                 const std::vector<Expect>& expects) {
  auto log = std::make_shared<LogTable>(1, L"log", 1 << 20, 8);
  DeclareFields(*log, fields);
  ASSERT_TRUE(log->Append(bytes.data(), uint32_t(bytes.size())));
  RecordView view(log);
  ASSERT_EQ(view.Count(), 1u);
  for (const Expect& e : expects) {
    long index = log->IndexOf(e.field);
    ASSERT_GE(index, 0) << "no field " << testing::PrintToString(std::wstring(e.field));
    EXPECT_EQ(view.Text(0, uint32_t(index)), e.text)
        << "field " << testing::PrintToString(std::wstring(e.field));
  }
}

std::vector<uint8_t> Fixture(const char* name) {
  std::string path = std::string(TARVIK_FIXTURES_DIR) + "/records/" + name;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// The golden records of the monitor modules, one of each kind.
TEST(FieldDecode, GoldenRecordsOfAllThreeKinds) {
  struct Case {
    const char* file;
    std::vector<FieldDecl> fields;
    std::vector<Expect> expects;
  };
  const Case cases[] = {
      {"file.bin", FileActivityFields(),
       {{L"sequence", L"4294967298"}, {L"time", L"09:05:03.007"}, {L"pid", L"1234"},
        {L"operation", L"24"}, {L"path", L"C:\\temp\\r\u00E9sum\u00E9.txt"}, {L"result", L"0"},
        {L"summary", L"Offset: 4096,\r\n Length: 512"}, {L"flags", L"16"},
        {L"desiredaccess", L"0"}, {L"length", L"512"}, {L"byteoffset", L"4096"},
        {L"information", L"512"}, {L"status", L"0"}, {L"newname", L""}, {L"severity", L"2"}}},
      {"registry.bin", RegistryActivityFields(),
       {{L"sequence", L"7"}, {L"time", L"23:59:59.999"}, {L"pid", L"4"}, {L"operation", L"11"},
        {L"path", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvik"}, {L"result", L"0"},
        {L"summary", L"Type: REG_SZ"}, {L"severity", L"2"}}},
      {"process.bin", ProcessActivityFields(),
       {{L"sequence", L"-1"}, {L"time", L"00:00:00.000"}, {L"pid", L"2048"},
        {L"operation", L"1"}, {L"path", L"C:\\windows\\system32\\notepad.exe"},
        {L"summary", L""}, {L"severity", L"1"}, {L"ThredPraentID", L"1024"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty()) << "fixture missing";
    ASSERT_EQ(bytes[0] | bytes[1] << 8, int(c.fields.size() * 2)) << "first value follows the offsets";
    CheckRecord(c.fields, bytes, c.expects);
  }
}

TEST(FieldDecode, DamagedRecordsReadEmptyFieldsOnly) {
  const auto fields = RegistryActivityFields();
  const auto good = RegistryRecord(55, "HKLM\\Run");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Expect> expects;
  };
  std::vector<Case> cases;
  {
    // Cut inside the path: what lies before reads, the path runs to the end, the rest is empty.
    auto cut = good;
    cut.resize(16 + 8 + 13 + 4 + 4 + 3);
    cases.push_back({"cut in the path", cut,
                     {{L"pid", L"55"}, {L"path", L"HKL"}, {L"result", L""}, {L"severity", L""}}});
  }
  {
    auto wild = good;
    wild[2 * 2] = 0xFF;  // pid's offset far past the end
    wild[2 * 2 + 1] = 0xFF;
    cases.push_back({"offset past the end", wild, {{L"pid", L""}, {L"path", L"HKLM\\Run"}}});
  }
  {
    auto inTable = good;
    inTable[2 * 2] = 4;  // pid's offset points into the offset table
    inTable[2 * 2 + 1] = 0;
    cases.push_back({"offset into the table", inTable, {{L"pid", L""}, {L"operation", L"8"}}});
  }
  {
    std::vector<uint8_t> shortTable(good.begin(), good.begin() + 10);
    cases.push_back({"shorter than its offsets", shortTable, {{L"sequence", L""}, {L"pid", L""}}});
  }
  {
    auto noZero = good;
    noZero.resize(noZero.size() - 1);  // last field's value one byte short
    cases.push_back({"last value short", noZero, {{L"severity", L""}, {L"summary", L""}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckRecord(fields, c.bytes, c.expects);
  }
}

TEST(FieldDecode, ValuesKeepTheirKind) {
  auto log = std::make_shared<LogTable>(1, L"log", 1 << 16, 9);
  DeclareFields(*log, RegistryActivityFields());
  auto bytes = RegistryRecord(4000000000u, "x");
  log->Append(bytes.data(), uint32_t(bytes.size()));
  FieldValue pid = log->Decode(0, 2);
  EXPECT_EQ(pid.kind, FieldValue::Unsigned);
  EXPECT_EQ(pid.u, 4000000000u);
  EXPECT_EQ(log->Decode(0, 0).kind, FieldValue::Signed);
  EXPECT_EQ(log->Decode(0, 4).kind, FieldValue::Text);
  EXPECT_EQ(log->Decode(0, 8).kind, FieldValue::None) << "past the declared fields";
  EXPECT_EQ(log->Decode(5, 2).kind, FieldValue::None) << "no such record";
}

// Cell text of every declarable type: signed types sign-extend, unsigned ones do not, reals
// show six decimals, ANSI text reads as UTF-16, and types without a value take no bytes and
// read empty without shifting the fields after them.
TEST(FieldDecode, CellTextOfEveryFieldType) {
  struct Case {
    uint32_t type;
    uint64_t number;
    const char* text;
    const wchar_t* want;
  };
  uint32_t halfBits = 0;
  const float half = -0.5f;
  std::memcpy(&halfBits, &half, 4);
  uint64_t piBits = 0;
  const double pi = 3.25;
  std::memcpy(&piBits, &pi, 8);
  const Case cases[] = {
      {kFieldI1, 0xFE, "", L"-2"},
      {kFieldI2, 0x8000, "", L"-32768"},
      {kFieldI4, 0xFFFFFFFFu, "", L"-1"},
      {kFieldI8, 0x8000000000000000ull, "", L"-9223372036854775808"},
      {kFieldUI2, 0xFFFF, "", L"65535"},
      {kFieldUI4, 0xFFFFFFFFu, "", L"4294967295"},
      {kFieldUI8, 0xFFFFFFFFFFFFFFFFull, "", L"18446744073709551615"},
      {kFieldR4, halfBits, "", L"-0.500000"},
      {kFieldR8, piBits, "", L"3.250000"},
      {kFieldText, 0, "caf\xE9", L"caf\u00E9"},  // ANSI code page 1252
      {kFieldText, 0, "", L""},
      {7, 0, "", L""},   // DATE: no value in the layout
      {11, 0, "", L""},  // BOOL
      {kFieldUnknown, 0, "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    FieldDecl field;
    field.name = L"value";
    field.type = c.type;
    FieldDecl after;
    after.name = L"after";
    after.type = kFieldUI4;
    auto bytes = SerializeRecord({{c.type, c.number, c.text}, {kFieldUI4, 77, ""}});
    CheckRecord({field, after}, bytes, {{L"value", c.want}, {L"after", L"77"}});
  }
}

TEST(FieldDecode, AddressFieldsReadDotted) {
  FieldValue v;
  v.kind = FieldValue::Unsigned;
  v.u = 0x0100A8C0;  // 192.168.0.1 in network order
  EXPECT_EQ(FieldValueText(v, true), L"192.168.0.1");
  EXPECT_EQ(FieldValueText(v, false), L"16820416");
}

}  // namespace
