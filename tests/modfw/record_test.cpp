/*
 * Checks how the activity records turn into bytes: a table of 16-bit offsets, one per field, then
 * the values themselves, with texts stored as zero-terminated ANSI. The Fill functions give each
 * record fixed values and Serialized copies the written bytes into a vector. The tests compare
 * that vector with golden files, with offsets worked out by hand, or with the bytes of another
 * serialization. Further tests cover the field tables that describe the rows, the text conversion,
 * buffers that must grow or cannot, and records too long for their offsets. A small record class
 * defined here supplies rows of unusual kinds, and the last test covers the operation name table.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "operation_codes.h"
#include "test_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied out because the buffer dies with this function. A failed Serialize is
// recorded with EXPECT_TRUE, since the ASSERT macros can only be used in functions that return
// void; the caller then goes on with whatever was written.
Bytes Serialized(CLogRecorderBase& rec) {
  CByteBuffer buf(1024);
  EXPECT_TRUE(rec.Serialize(&buf));
  return Bytes(buf.Data(), buf.Data() + buf.Size());
}

// Reads entry i of the offset table, low byte first: bytes 2C 00 give 44. It checks no bounds, so
// the caller must know that b holds at least 2 * i + 2 bytes.
uint16_t OffsetAt(const Bytes& b, size_t i) { return uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); }

// The records of the golden payloads under tests/fixtures/records/ (README.txt there lists the
// same values). With TARVIK_WRITE_FIXTURES=1 the test writes the files instead of comparing.
void FillFile(CFileActivityRecord& r) {
  // The order is year, month, day, hour, minute, second, millisecond, weekday. Only elements 3 to
  // 6 reach the text, here "09:05:03.007".
  const int16_t time[8] = {2026, 12, 18, 9, 5, 3, 7, 5};
  // Both halves are nonzero and different, so swapped or lost halves of the 64-bit value would
  // change the payload.
  r.m_nSequence = 0x0000000100000002LL;
  r.SetTimeText(time);
  r.m_nPID = 1234;
  r.m_nOperation = kOpWriteFile;
  r.m_strPath = L"C:\\temp\\r\u00e9sum\u00e9.txt";
  r.m_nResult = 0;
  r.m_strSummary = L"Offset: 4096,\r\n Length: 512";
  r.m_nFlags = 0x10;
  r.m_nDesiredAccess = 0;
  r.m_nCreateOptions = 0;
  r.m_nFileAttributes = 0;
  r.m_nShareAccess = 0;
  r.m_nLength = 512;
  r.m_nByteOffset = 4096;
  r.m_nInformation = 512;
  r.m_nStatus = 0;
  r.m_strNewName = L"";
  r.m_nSeverity = kSeverityNotice;
}

// Uses the last millisecond of a day, so each part of the time text has its largest regular value.
void FillRegistry(CRegistryActivityRecord& r) {
  const int16_t time[8] = {2026, 12, 18, 23, 59, 59, 999, 5};
  r.m_nSequence = 7;
  r.SetTimeText(time);
  r.m_nPID = 4;
  r.m_nOperation = kOpSetValueKey;
  r.m_strPath = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvik";
  r.m_nResult = 0;
  r.m_strSummary = L"Type: REG_SZ";
  r.m_nSeverity = kSeverityNotice;
}

// Covers the other extremes: a sequence of -1, which is eight FF bytes, a midnight time and an
// empty summary, which still takes its one zero byte.
void FillProcess(CProcessActivityRecord& r) {
  const int16_t time[8] = {2026, 12, 18, 0, 0, 0, 0, 5};
  r.m_nSequence = -1;
  r.SetTimeText(time);
  r.m_nPID = 2048;
  r.m_nOperation = kOpProcessCreate;
  r.m_strPath = L"C:\\windows\\system32\\notepad.exe";
  r.m_nResult = 0;
  r.m_strSummary = L"";
  r.m_nSeverity = kSeverityInformation;
  // The spelling matches the row name L"ThredPraentID" that the FieldTables test expects, where
  // this row comes last, after severity.
  r.m_nThredPraentID = 1024;
}

std::string FixturePath(const char* name) {
  std::string dir = TARVIK_FIXTURES_DIR;
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
  return dir + "/records/" + name;
}

// In writing mode nothing is compared, so such a run says nothing about the format. Only the first
// character of the variable is looked at. A failed ASSERT leaves this function but not the calling
// test, so the remaining payloads are still handled.
void CheckGolden(const char* name, const Bytes& bytes) {
  std::string path = FixturePath(name);
  const char* write = getenv("TARVIK_WRITE_FIXTURES");
  if (write && *write == '1') {
    // Binary mode matters: text mode would turn the line feed in the file record's summary into a
    // carriage return and line feed, and change the size.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return;
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  Bytes golden;
  // An int, because fgetc returns 0xFF for a byte of that value and a negative EOF at the end. The
  // payload of the process record holds FF bytes from its sequence of -1, and a narrower type
  // could end the loop there.
  int c;
  while ((c = fgetc(f)) != EOF) golden.push_back(uint8_t(c));
  fclose(f);
  EXPECT_EQ(bytes, golden) << name << " differs from its golden payload";
}

TEST(RecordSerialize, GoldenPayloads) {
  TEST_RECORD(CFileActivityRecord, file);
  FillFile(file);
  CheckGolden("file.bin", Serialized(file));
  TEST_RECORD(CRegistryActivityRecord, reg);
  FillRegistry(reg);
  CheckGolden("registry.bin", Serialized(reg));
  TEST_RECORD(CProcessActivityRecord, proc);
  FillProcess(proc);
  CheckGolden("process.bin", Serialized(proc));
}

// Derives every offset from the sizes of the fields before it. The table takes 18 * 2 = 36 bytes
// and the sequence 8, so the time starts at 44; its 12 characters and zero put pid at 57,
// operation at 61 and path at 65. The path takes 18 + 1 bytes, so result is at 84 and summary at
// 88, whose 27 + 1 bytes put flags at 116.
TEST(RecordSerialize, FileLayoutByHand) {
  TEST_RECORD(CFileActivityRecord, r);
  FillFile(r);
  Bytes b = Serialized(r);
  // Reading the table needs 36 bytes, so a shorter payload must stop the test here.
  ASSERT_GE(b.size(), 36u);
  // Offsets of the fields in order; texts are ANSI with one zero byte ("é" is one byte).
  const size_t time = 36 + 8, pid = time + 13, op = pid + 4, path = op + 4, result = path + 19,
               summary = result + 4, flags = summary + 28;
  // The step from flags + 24 to flags + 32 is the 64-bit byte offset. The step from flags + 40 to
  // flags + 41 is the empty new name, a single zero byte.
  const size_t expected[18] = {36, time, pid, op, path, result, summary, flags, flags + 4, flags + 8,
                               flags + 12, flags + 16, flags + 20, flags + 24, flags + 32, flags + 36,
                               flags + 40, flags + 41};
  for (size_t i = 0; i < 18; ++i) EXPECT_EQ(OffsetAt(b, i), expected[i]) << "field " << i;
  // Severity, four bytes at flags + 41, is the last field, so the payload ends at 116 + 45 = 161.
  EXPECT_EQ(b.size(), flags + 45);
  EXPECT_EQ(memcmp(&b[time], "09:05:03.007", 13), 0);
  // Compares 19 bytes, so the closing zero is checked as well as the 18 characters.
  EXPECT_EQ(memcmp(&b[path], "C:\\temp\\r\xe9sum\xe9.txt", 19), 0);
  EXPECT_EQ(b[flags + 24], 0x00);  // byte offset 4096, little-endian
  EXPECT_EQ(b[flags + 25], 0x10);
  EXPECT_EQ(b[flags + 41], kSeverityNotice);
}

// The first offset is always the size of the table, two bytes per row: 18, 8 and 9 rows give 36,
// 16 and 18. With untouched records the whole payloads come to 104, 43 and 49 bytes.
TEST(RecordSerialize, OffsetTablesStartAfterThemselves) {
  TEST_RECORD(CFileActivityRecord, file);
  TEST_RECORD(CRegistryActivityRecord, reg);
  TEST_RECORD(CProcessActivityRecord, proc);
  struct Case { CLogRecorderBase* rec; uint16_t first; size_t size; } cases[] = {
      // Defaults: three empty texts of one zero byte each.
      {&file, 36, 36 + 8 + 1 + 4 + 4 + 1 + 4 + 1 + 6 * 4 + 8 + 2 * 4 + 1 + 4},
      {&reg, 16, 16 + 8 + 1 + 4 + 4 + 1 + 4 + 1 + 4},
      {&proc, 18, 18 + 8 + 1 + 4 + 4 + 1 + 4 + 1 + 4 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Bytes b = Serialized(*c.rec);
    EXPECT_EQ(OffsetAt(b, 0), c.first);
    EXPECT_EQ(b.size(), c.size);
    // Empty time text: one zero byte, so pid follows one byte later.
    EXPECT_EQ(OffsetAt(b, 2) - OffsetAt(b, 1), 1);
    EXPECT_EQ(b[OffsetAt(b, 1)], 0);
  }
}

// The returned count leaves out the terminator, so a table has one more row than its count and
// t[c.rows] may be read. The first seven rows are common to the three records and carry captions,
// widths and flags; the later rows use their name as caption and have width and flag 0.
TEST(RecordSerialize, FieldTables) {
  TEST_RECORD(CFileActivityRecord, file);
  TEST_RECORD(CRegistryActivityRecord, reg);
  TEST_RECORD(CProcessActivityRecord, proc);
  struct Case { CLogRecorderBase* rec; uint32_t rows; const wchar_t* tail[3]; } cases[] = {
      {&file, 18, {L"status", L"newname", L"severity"}},
      {&reg, 8, {L"result", L"summary", L"severity"}},
      {&proc, 9, {L"summary", L"severity", L"ThredPraentID"}},
  };
  const wchar_t* common[7] = {L"sequence", L"time", L"pid", L"operation", L"path", L"result", L"summary"};
  const wchar_t* captions[7] = {L"No.", L"Time", L"PID", L"Operation", L"Path", L"Result", L"Summary"};
  const uint16_t widths[7] = {50, 100, 80, 100, 300, 120, 300};
  for (const Case& c : cases) {
    const QZN_LOG_FIELD* t = nullptr;
    // An ASSERT, because a wrong count would make the loop below read rows that may not exist.
    ASSERT_EQ(c.rec->GetFieldTable(&t), c.rows);
    for (uint32_t i = 0; i < c.rows; ++i) {
      SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << i);
      EXPECT_EQ(t[i].nIndex, i);
      EXPECT_EQ(t[i].nSpecialType, 0u);
      EXPECT_STREQ(t[i].pszCaption, t[i].pszDescription);
      if (i < 7) {
        EXPECT_STREQ(t[i].pszName, common[i]);
        EXPECT_STREQ(t[i].pszCaption, captions[i]);
        EXPECT_EQ(t[i].nWidth, widths[i]);
        EXPECT_EQ(t[i].nFlag, 3);
      } else {
        EXPECT_STREQ(t[i].pszCaption, t[i].pszName);
        EXPECT_EQ(t[i].nWidth, 0);
        EXPECT_EQ(t[i].nFlag, 0);
        EXPECT_EQ(t[i].nAlign, 2u);
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_STREQ(t[c.rows - 3 + k].pszName, c.tail[k]);
    // Terminator row.
    EXPECT_EQ(t[c.rows].nIndex, 0u);
    // The terminator has index 0 just like the first row, so its type and its empty name are what
    // tell it apart.
    EXPECT_EQ(t[c.rows].nType, kFieldUnknown);
    EXPECT_STREQ(t[c.rows].pszName, L"");
  }
}

// Fills fields that FillFile leaves at zero or empty too, then compares whole payloads with a
// fresh record, which catches any serialized field that Reset forgets.
TEST(RecordSerialize, ResetBetweenRecordsLeavesNothingBehind) {
  TEST_RECORD(CFileActivityRecord, r);
  FillFile(r);
  r.m_strNewName = L"D:\\x";
  r.m_nDesiredAccess = 5;
  r.Reset();
  TEST_RECORD(CFileActivityRecord, fresh);
  EXPECT_EQ(Serialized(r), Serialized(fresh));
  EXPECT_EQ(r.m_nSeverity, kSeverityInformation);

  TEST_RECORD(CProcessActivityRecord, p);
  FillProcess(p);
  p.Reset();
  EXPECT_EQ(p.m_nThredPraentID, 0u);
  EXPECT_TRUE(p.m_strPath.empty());
}

// One record runs through the cases, so each text must fully replace the one before. Neighbouring
// cases differ by a single millisecond or second, and the last repeats the first after an
// out-of-range time. The padding sets a minimum width and cuts nothing: 1000 milliseconds stay
// four digits.
TEST(RecordSerialize, TimeText) {
  struct Case { int16_t h, m, s, ms; const wchar_t* text; } cases[] = {
      {9, 5, 3, 7, L"09:05:03.007"}, {9, 5, 3, 8, L"09:05:03.008"}, {9, 5, 4, 8, L"09:05:04.008"},
      {0, 0, 0, 0, L"00:00:00.000"}, {23, 59, 59, 999, L"23:59:59.999"},
      // Values a damaged record may carry are shown as they are.
      {-1, 5, 3, 1000, L"-1:05:03.1000"}, {9, 5, 3, 7, L"09:05:03.007"},
  };
  TEST_RECORD(CRegistryActivityRecord, r);
  for (const Case& c : cases) {
    const int16_t fields[8] = {1999, 1, 2, c.h, c.m, c.s, c.ms, 3};
    r.SetTimeText(fields);
    EXPECT_EQ(r.m_strTime, c.text);
  }
}

// The conversion in whole blocks, with one other character at every place of texts of every
// length around the block sizes, appended after a few bytes already in the buffer.
TEST(RecordSerialize, AnsiTextAtEveryLengthAndPlace) {
  // Includes the first unit above basic Latin, units whose low byte is zero (U+0100, U+8000) and
  // units with the top bit set (U+FF80, U+8000). A test that looked at only one byte of a unit, or
  // treated units as signed, would take some of these for basic Latin.
  const wchar_t kOthers[] = {L'\u0080', L'\u00e9', L'\u4e2d', L'\uff80', L'\u0100', L'\u8000'};
  for (size_t lead = 0; lead < 4; ++lead) {
    for (size_t len = 0; len <= 40; ++len) {
      // When at equals len no other character is put in, which is the pure basic Latin case.
      for (size_t at = 0; at <= len; ++at) {
        for (wchar_t other : kOthers) {
          std::wstring text;
          // Cycles through the 95 units from space to '~'. Since 7 and 95 share no factor, no unit
          // repeats within 40 places, so moved or doubled blocks show.
          for (size_t i = 0; i < len; ++i) text += wchar_t(L' ' + (i * 7) % 95);
          if (len) text[len - 1] = L'\x7f';  // the highest basic Latin unit
          if (at < len) text[at] = other;
          std::string expected(lead, 'L');
          if (at < len) {
            char converted[200];
            // Given an explicit length, the call adds no zero byte, so the terminator is appended
            // separately below.
            int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), int(len), converted, 200, nullptr, nullptr);
            expected.append(converted, size_t(n));
          } else {
            for (wchar_t c : text) expected += char(c);
          }
          expected += '\0';
          CByteBuffer buf(16);
          buf.Write(std::string(lead, 'L').data(), lead);
          ASSERT_TRUE(AppendAnsiText(&buf, text));
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(buf.Data()), buf.Size()), expected)
              << "lead " << lead << ", length " << len << ", U+" << std::hex << unsigned(other) << " at " << std::dec << at;
        }
      }
    }
  }
}

// A record whose texts grow the buffer while they are written, into buffers that move at every
// step: the offsets land in the block that holds the payload at the end.
TEST(RecordSerialize, SameBytesWhateverTheBufferGrowth) {
  TEST_RECORD(CFileActivityRecord, r);
  FillFile(r);
  // With one byte for each e-acute, the path alone is longer than most of the grow steps below, so
  // the buffer has to grow while texts are being written.
  r.m_strPath = L"C:\\" + std::wstring(700, L'\u00e9') + L"\\x";
  r.m_strSummary = std::wstring(300, L'\u4e2d') + L"summary";
  r.m_strNewName = L"D:\\new";
  Bytes expected = Serialized(r);
  for (size_t step : {1u, 7u, 64u, 4096u}) {
    CByteBuffer buf(step);
    ASSERT_TRUE(r.Serialize(&buf)) << step;
    EXPECT_EQ(Bytes(buf.Data(), buf.Data() + buf.Size()), expected) << "grow step " << step;
    EXPECT_EQ(buf.Position(), buf.Size());
    // Written again into the same buffer, after the caller empties it.
    buf.SetSize(0);
    // The second pass starts with memory that is already large enough, so it covers writing
    // without the growth of the first.
    ASSERT_TRUE(r.Serialize(&buf));
    EXPECT_EQ(Bytes(buf.Data(), buf.Data() + buf.Size()), expected) << "again, grow step " << step;
  }
  // The distance from the path's offset to the result's is the size of the path: "C:\" is 3, then
  // 700, "\x" is 2, and the zero makes 706.
  EXPECT_EQ(OffsetAt(expected, 5) - OffsetAt(expected, 4), 3 + 700 + 2 + 1);
}

// A record class with unusual rows: computed values, members that are not there, a member
// narrower than its row and a type that writes nothing.
class CUnusualRecord : public CLogRecorderBase, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CUnusualRecord)
  COM_INTERFACE_ENTRY(IQznMiscEventRecordObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  uint32_t GetFieldTable(const QZN_LOG_FIELD** ppTable) const override {
    // The number after the type is the size of the member, and the one after that names the
    // member. With -1 the value comes from GetNumberField or GetTextField. 77 and 78 are numbers
    // that MemberAddress below does not know itself and passes to the base class. The table is
    // static because callers keep the pointer after the call.
    static const QZN_LOG_FIELD kRows[] = {
        {0, L"sequence", L"s", L"s", kFieldI8, 8, kMemberSequence, 0, 0, 2, 0},
        {1, L"computed number", L"n", L"n", kFieldUI4, 4, -1, 0, 0, 2, 0},
        {2, L"computed text", L"t", L"t", kFieldText, 4, -1, 0, 0, 2, 0},
        {3, L"missing number", L"m", L"m", kFieldUI4, 4, 77, 0, 0, 2, 0},
        {4, L"missing text", L"x", L"x", kFieldText, 4, 78, 0, 0, 2, 0},
        {5, L"narrow", L"w", L"w", kFieldUI4, 2, 100, 0, 0, 2, 0},
        {6, L"nothing", L"d", L"d", kFieldDate, 8, kMemberPID, 0, 0, 2, 0},
        {7, L"pid", L"p", L"p", kFieldUI4, 4, kMemberPID, 0, 0, 2, 0},
        {0, L"", L"", L"", kFieldUnknown, 0, 0, 0, 0, 0, 0},
    };
    *ppTable = kRows;
    // The terminator row is not counted.
    return 8;
  }
  void GetNumberField(uint32_t nIndex, uint32_t, void* pValue) const override {
    // Mixes in the row index, so the payload shows which row was asked for: row 1 gives 0xA1. All
    // four bytes are written, the full width of the row's type.
    uint32_t v = 0xA0 + nIndex;
    memcpy(pValue, &v, 4);
  }
  void GetTextField(uint32_t nIndex, uint32_t, std::wstring* pText) const override {
    *pText = L"c" + std::to_wstring(nIndex);
  }

  uint16_t m_nNarrow = 0xBEEF;

 protected:
  const void* MemberAddress(int32_t nMember) const override {
    // Any other number goes on to the base class, which the sequence and pid rows depend on.
    return nMember == 100 ? &m_nNarrow : CLogRecorderBase::MemberAddress(nMember);
  }
};

TEST(RecordSerialize, UnusualRows) {
  CComObject<CUnusualRecord>* raw = nullptr;
  ASSERT_EQ(CComObject<CUnusualRecord>::CreateInstance(&raw), S_OK);
  // CreateInstance returns an object without a reference, so the CComPtr takes the first one here;
  // MakeRecord attaches its pointer instead.
  CComPtr<CComObject<CUnusualRecord>> rec(raw);
  rec->m_nSequence = 0x0102030405060708LL;
  rec->m_nPID = 0x11223344;
  // Rows 6 and 7 share offset 40: the date row writes nothing but still has its entry in the
  // table.
  const Bytes expected = {
      16, 0, 24, 0, 28, 0, 31, 0, 35, 0, 36, 0, 40, 0, 40, 0,  // offsets
      8, 7, 6, 5, 4, 3, 2, 1,                                  // sequence
      0xA1, 0, 0, 0,                                           // computed number
      'c', '2', 0,                                             // computed text
      0, 0, 0, 0,                                              // no such member: zero
      0,                                                       // no such member: empty
      0xEF, 0xBE, 0, 0,                                        // two bytes of member, two of zero
      0x44, 0x33, 0x22, 0x11,                                  // pid; the date row wrote nothing
  };
  EXPECT_EQ(Serialized(*rec), expected);
  EXPECT_EQ(Serialized(*rec), expected);  // the second time from the planned rows
}

TEST(RecordSerialize, RecordsBeyondSixteenBitOffsetsAreRefused) {
  TEST_RECORD(CFileActivityRecord, r);
  // The fields after the summary would start beyond 65535, the largest value an offset can hold.
  r.m_strSummary.assign(70000, L'x');
  CByteBuffer buf(1024);
  EXPECT_FALSE(r.Serialize(&buf));
  // One that just fits is written whole.
  r.m_strSummary.assign(60000, L'x');
  buf.SetSize(0);
  EXPECT_TRUE(r.Serialize(&buf));
  EXPECT_LE(buf.Size(), kMaxSerializedRecord);
}

TEST(RecordSerialize, FailedAllocationIsReported) {
  // A fixed window that cannot grow stands for memory that runs out.
  uint8_t window[40];
  // A default file record needs 104 bytes, 36 of them for its offsets, so 40 cannot hold it. The
  // last argument, a grow step of 0, is what keeps the window fixed.
  CByteBuffer buf(window, sizeof window, 0);
  buf.SetSize(0);
  TEST_RECORD(CFileActivityRecord, r);
  EXPECT_FALSE(r.Serialize(&buf));
}

TEST(OperationCodes, TableIsIndexedByCode) {
  // Names are found by using the code as an index, so a row added or moved out of order would give
  // wrong names to the codes around it.
  for (uint32_t i = 0; i < kOperationCount; ++i) EXPECT_EQ(kOperationNames[i].nCode, i);
  EXPECT_STREQ(kOperationNames[kOpDeleteFile].pszName, L"Delete");
  EXPECT_STREQ(kOperationNames[kOpKeyHandleClose].pszName, L"KeyHandleClose");
  EXPECT_EQ(kOperationNames[kOpUnknown].nStringId, 357u);
}

}  // namespace
