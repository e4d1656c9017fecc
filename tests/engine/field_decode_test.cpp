// Field decoding from the serialised layout: every kind of record the modules write, and
// damaged records that must read as empty fields, never past their end.
#include <gtest/gtest.h>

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

TEST(FieldDecode, FileActivityRecord) {
  auto bytes = SerializeRecord({
      {kFieldI8, 42, ""}, {kFieldText, 0, "09:05:03.007"}, {kFieldUI4, 1234, ""},
      {kFieldUI4, 24, ""}, {kFieldText, 0, "C:\\Windows\\Win.ini"}, {kFieldUI4, 1, ""},
      {kFieldText, 0, "Offset: 0, Length: 512"}, {kFieldUI4, 0x60900, ""}, {kFieldUI4, 0x120116, ""},
      {kFieldUI4, 0x40, ""}, {kFieldUI4, 0x80, ""}, {kFieldUI4, 3, ""}, {kFieldUI4, 512, ""},
      {kFieldI8, uint64_t(-1), ""}, {kFieldUI4, 512, ""}, {kFieldUI4, 0xC0000022, ""},
      {kFieldText, 0, ""}, {kFieldUI4, 4, ""}});
  ASSERT_EQ(bytes[0] | bytes[1] << 8, 36) << "the first value follows the 18 offsets";
  CheckRecord(FileActivityFields(), bytes,
              {{L"sequence", L"42"}, {L"time", L"09:05:03.007"}, {L"pid", L"1234"},
               {L"operation", L"24"}, {L"path", L"C:\\Windows\\Win.ini"}, {L"result", L"1"},
               {L"summary", L"Offset: 0, Length: 512"}, {L"flags", L"395520"},
               {L"length", L"512"}, {L"byteoffset", L"-1"}, {L"status", L"3221225506"},
               {L"newname", L""}, {L"severity", L"4"}});
}

TEST(FieldDecode, ProcessAndRegistryRecords) {
  auto process = SerializeRecord({
      {kFieldI8, 7, ""}, {kFieldText, 0, "12:00:00.000"}, {kFieldUI4, 800, ""}, {kFieldUI4, 1, ""},
      {kFieldText, 0, "C:\\app\\\xE9t\xE9.exe"}, {kFieldUI4, 0, ""}, {kFieldText, 0, ""},
      {kFieldUI4, 2, ""}, {kFieldUI4, 4, ""}});
  ASSERT_EQ(process[0], 18);
  CheckRecord(ProcessActivityFields(), process,
              {{L"pid", L"800"}, {L"path", L"C:\\app\\\u00E9t\u00E9.exe"}, {L"summary", L""},
               {L"severity", L"2"}, {L"ThredPraentID", L"4"}});

  auto registry = RegistryRecord(55, "\\REGISTRY\\MACHINE\\SOFTWARE", 11);
  ASSERT_EQ(registry[0], 16);
  CheckRecord(RegistryActivityFields(), registry,
              {{L"pid", L"55"}, {L"operation", L"11"},
               {L"path", L"\\REGISTRY\\MACHINE\\SOFTWARE"}, {L"severity", L"1"}});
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

TEST(FieldDecode, AddressFieldsReadDotted) {
  FieldValue v;
  v.kind = FieldValue::Unsigned;
  v.u = 0x0100A8C0;  // 192.168.0.1 in network order
  EXPECT_EQ(FieldValueText(v, true), L"192.168.0.1");
  EXPECT_EQ(FieldValueText(v, false), L"16820416");
}

}  // namespace
