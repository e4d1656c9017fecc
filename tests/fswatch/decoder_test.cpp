/*
 * Checks how raw file records become activity records, from the bytes up to the finished texts.
 * Most tests fill a FileRecordSpec, let AppendFileRecord lay it out in a byte vector, decode it
 * and compare fields of the result. Others hand the decoder bytes set by hand, walk damaged
 * batches, or call the text builders and the drive map directly. Device names come from FakeQuery,
 * whose answer for D: and whose call counter are globals, so a test that changes the device must
 * put it back.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "file_record_builder.h"
#include "file_record_decoder.h"
#include "operation_codes.h"
#include "test_records.h"

namespace {

// Stand-in for the system's drive list: C: and D: with devices that share a prefix.
int g_queries = 0;
const wchar_t* g_volumeD = L"\\Device\\HarddiskVolume10";
// Follows the contract of QueryDosDevice: the answer is a list of strings closed by an extra zero,
// and the returned length counts both zeros. A name of n units therefore needs n + 2, and a
// smaller buffer or an unknown drive gives 0. Calls for unknown drives are counted as well.
DWORD WINAPI FakeQuery(LPCWSTR drive, LPWSTR out, DWORD cap) {
  ++g_queries;
  const wchar_t* device = nullptr;
  if (drive[0] == L'C') device = L"\\Device\\HarddiskVolume1";
  if (drive[0] == L'D') device = g_volumeD;
  if (!device) return 0;
  size_t n = wcslen(device);
  if (n + 2 > cap) return 0;
  wcscpy(out, device);
  out[n + 1] = 0;
  return DWORD(n + 2);
}

// The record is held by a smart pointer, so it stays alive when DecodeOne returns it by value.
struct Decoded {
  uint32_t op;
  CComPtr<CComObject<CFileActivityRecord>> rec = MakeRecord<CFileActivityRecord>();
};

// Uses a new decoder and a new record for each call, so nothing earlier can colour the result. It
// also checks that the record fills the batch exactly and that the returned operation is the one
// stored in the record.
Decoded DecodeOne(const FileRecordSpec& recordFields) {
  std::vector<uint8_t> batch;
  AppendFileRecord(&batch, recordFields);
  CFileRecordDecoder decoder(&FakeQuery);
  Decoded d;
  EXPECT_EQ(FileRecordFits(batch.data(), batch.size()), batch.size());
  d.op = decoder.Decode(batch.data(), batch.size(), d.rec);
  EXPECT_EQ(d.op, d.rec->m_nOperation);
  return d;
}

struct DecodeCase {
  uint8_t major;
  bool dir;
  uint32_t info;    // create result
  uint32_t cls;     // set-information class
  uint32_t op;
  uint32_t severity;
  const wchar_t* summaryStart;  // empty: no summary
};

// For a create (major 0) the result code picks the operation: 0, 2 and 4 give 17 with severity 4,
// while 1, 3 and 5 give 18 with severity 1. A directory gives 19 or 20 instead. Other results give
// operation 0 but still have the create summary. Under major 6 it is the class that decides: 13
// and 10 have operations of their own, class 4 has none.
const DecodeCase kDecodes[] = {
    {0, false, 0, 0, 17, 4, L"Desired Access:"}, {0, false, 2, 0, 17, 4, L"Desired Access:"},
    {0, false, 4, 0, 17, 4, L"Desired Access:"}, {0, true, 2, 0, 19, 4, L"Desired Access:"},
    {0, false, 1, 0, 18, 1, L"Desired Access:"}, {0, false, 3, 0, 18, 1, L"Desired Access:"},
    {0, false, 5, 0, 18, 1, L"Desired Access:"}, {0, true, 1, 0, 20, 1, L"Desired Access:"},
    {0, false, 6, 0, 0, 1, L"Desired Access:"}, {0, true, 99, 0, 0, 1, L"Desired Access:"},
    {2, false, 0, 0, 21, 1, L""}, {2, true, 0, 0, 22, 1, L""},
    {3, false, 0, 0, 23, 1, L"Offset: "}, {3, true, 0, 0, 23, 1, L"Offset: "},
    {4, false, 0, 0, 24, 2, L"Offset: "},
    {6, false, 0, 13, 25, 4, L""}, {6, true, 0, 13, 26, 4, L""},
    {6, false, 0, 10, 27, 2, L"New Name: "}, {6, true, 0, 10, 28, 2, L"New Name: "},
    {6, false, 0, 4, 0, 1, L""}, {1, false, 0, 0, 0, 1, L""}, {18, true, 2, 0, 0, 1, L""},
};

TEST(FileRecordDecode, OperationSeverityAndSummaryTable) {
  for (const DecodeCase& c : kDecodes) {
    SCOPED_TRACE(testing::Message() << "major " << int(c.major) << " dir " << c.dir << " info " << c.info
                                    << " class " << c.cls);
    FileRecordSpec s;
    s.nMajor = c.major;
    s.bDirectory = c.dir;
    s.nInformation = c.info;
    s.nParam[0] = c.cls;
    // Only the rows with class 10 are built as renames.
    s.bRename = c.major == 6 && c.cls == 10;
    s.path = L"\\Device\\HarddiskVolume1\\data\\a.txt";
    Decoded d = DecodeOne(s);
    EXPECT_EQ(d.op, c.op);
    EXPECT_EQ(d.rec->m_nSeverity, c.severity);
    std::wstring start = c.summaryStart;
    if (start.empty()) {
      EXPECT_EQ(d.rec->m_strSummary, L"");
    } else {
      // Compares just the beginning, since the rest depends on parameters that other tests cover.
      EXPECT_EQ(d.rec->m_strSummary.compare(0, start.size(), start), 0) << "summary: " << testing::PrintToString(d.rec->m_strSummary);
    }
    EXPECT_EQ(d.rec->m_strPath, L"C:\\data\\a.txt");
    EXPECT_EQ(d.rec->m_nInformation, c.info);
  }
}

TEST(FileRecordDecode, CommonFields) {
  FileRecordSpec s;
  s.nSequence = 0x123456789AULL;
  s.nPID = 4321;
  s.nIrpFlags = 0x44;
  s.nMajor = kIrpClose;
  // Elements 3 to 6 are hour, minute, second and millisecond. The small values show that the text
  // is padded with zeros: 9, 5, 3, 7 become 09:05:03.007.
  s.time[3] = 9; s.time[4] = 5; s.time[5] = 3; s.time[6] = 7;
  s.nStatus = 0xC0000034;  // negative: a failure
  s.path = L"\\Device\\HarddiskVolume2\\x";
  Decoded d = DecodeOne(s);
  EXPECT_EQ(d.rec->m_nSequence, 0x123456789ALL);
  EXPECT_EQ(d.rec->m_nPID, 4321u);
  EXPECT_EQ(d.rec->m_nFlags, 0x44u);
  EXPECT_EQ(d.rec->m_strTime, L"09:05:03.007");
  EXPECT_EQ(d.rec->m_nStatus, 0xC0000034u);
  EXPECT_EQ(d.rec->m_nResult, 1u);
  // No drive has that device: kept as it is.
  EXPECT_EQ(d.rec->m_strPath, L"\\Device\\HarddiskVolume2\\x");

  s.nStatus = 0x103;  // pending: positive, a success
  EXPECT_EQ(DecodeOne(s).rec->m_nResult, 0u);
}

TEST(FileRecordDecode, CreateFieldsAndSummary) {
  FileRecordSpec s;
  s.nMajor = kIrpCreate;
  s.nInformation = 2;
  s.nParam[0] = 0x80000000;                // Generic Read
  // The top byte holds the disposition and the lower 24 bits the options. The record keeps the
  // whole value, and the summary splits it into two parts.
  s.nParam[1] = (1u << 24) | 0x1000 | 0x40;  // Open; Non Directory File, Delete No Close
  s.nParam[2] = 0x22;                      // Hidden, Archive
  s.nParam[3] = 0x5;                       // Read, Delete
  s.path = L"\\Device\\HarddiskVolume1\\f";
  Decoded d = DecodeOne(s);
  EXPECT_EQ(d.rec->m_nDesiredAccess, 0x80000000u);
  EXPECT_EQ(d.rec->m_nCreateOptions, s.nParam[1]);
  EXPECT_EQ(d.rec->m_nFileAttributes, 0x22u);
  EXPECT_EQ(d.rec->m_nShareAccess, 5u);
  EXPECT_EQ(d.rec->m_strSummary,
            L"Desired Access:Generic Read; \r\n Disposition:Open;\r\n Options:Non Directory File, Delete No Close;"
            L"\r\n Attributes:Hidden, Archive;\r\n Share Access:Read, Delete ");
}

TEST(FileRecordDecode, ReadAndWriteSummaries) {
  FileRecordSpec s;
  s.nMajor = kIrpRead;
  s.nParam[0] = 4096;
  // The offset comes in two halves, the low one in nParam[2] and the high one in nParam[3]. Here
  // that is 1 * 4294967296 + 16 = 4294967312.
  s.nParam[2] = 0x00000010;
  s.nParam[3] = 0x00000001;  // offset 4 GiB + 16
  s.nIrpFlags = 0x10 | 0x4;
  Decoded r = DecodeOne(s);
  EXPECT_EQ(r.rec->m_nLength, 4096u);
  EXPECT_EQ(r.rec->m_nByteOffset, 0x100000010LL);
  EXPECT_EQ(r.rec->m_strSummary, L"Offset: 4294967312,\r\n Length: 4096,\r\n I/O Flags:Buffered I/O, Synchronous I/O");

  // The spec is reused, so the length and the I/O flags are still those of the read. The expected
  // text shows that a write's summary leaves the flags out.
  s.nMajor = kIrpWrite;
  s.nParam[3] = 0xFFFFFFFF;
  // Both halves together are 0xFFFFFFFFFFFFFFFE, which is -2 as a signed 64-bit number.
  s.nParam[2] = 0xFFFFFFFE;  // offset -2
  Decoded w = DecodeOne(s);
  EXPECT_EQ(w.rec->m_nByteOffset, -2);
  EXPECT_EQ(w.rec->m_strSummary, L"Offset: -2,\r\n Length: 4096");
}

TEST(FileRecordDecode, RenameGeometry) {
  FileRecordSpec s;
  s.nMajor = kIrpSetInformation;
  s.nParam[0] = kFileRenameInformation;
  s.bRename = true;
  s.path = L"\\Device\\HarddiskVolume1\\old\\name.txt";
  s.newName = L"\\??\\C:\\new\\Name.txt";
  Decoded d = DecodeOne(s);
  EXPECT_EQ(d.op, uint32_t(kOpRenameFile));
  EXPECT_EQ(d.rec->m_strPath, L"C:\\old\\name.txt");
  // The new name goes into the summary exactly as the driver gave it, not into the field.
  EXPECT_EQ(d.rec->m_strSummary, L"New Name: \\??\\C:\\new\\Name.txt");
  EXPECT_EQ(d.rec->m_strNewName, L"");
}

TEST(FileRecordDecode, RenameSummaryEndsAtAZeroInTheNewName) {
  FileRecordSpec s;
  s.nMajor = kIrpSetInformation;
  s.nParam[0] = kFileRenameInformation;
  s.bRename = true;
  s.path = L"\\Device\\HarddiskVolume1\\old.txt";
  // The explicit length is needed, because the constructor would otherwise stop at the zero: 10
  // units of name, the zero and 4 units of junk make 15.
  s.newName = std::wstring(L"C:\\new.txt\0junk", 15);
  Decoded d = DecodeOne(s);
  EXPECT_EQ(d.rec->m_strSummary, L"New Name: C:\\new.txt");
}

// Renames whose block length cannot fit the record: no read past it, an empty new name.
TEST(FileRecordDecode, ImpossibleRenameLengthsGiveAnEmptyNewName) {
  // Covers lengths too small to hold a name, an odd one, one larger than the record, and two that
  // break 32-bit arithmetic. For example, 0x80000000 is negative when signed and becomes 0 when
  // doubled.
  const uint32_t kBlocks[] = {0, 2, 7, 1000, 0xFFFFFFFF, 0x80000000};
  for (uint32_t block : kBlocks) {
    SCOPED_TRACE(block);
    FileRecordSpec s;
    s.nMajor = kIrpSetInformation;
    s.nParam[0] = kFileRenameInformation;
    s.nParam[2] = block;
    s.path = L"\\Device\\HarddiskVolume1\\p";  // 26 units + zero = 54 bytes of data
    std::vector<uint8_t> batch;
    AppendFileRecord(&batch, s);
    // Only the record's own bytes are readable: anything after them is out of bounds.
    std::vector<uint8_t> exact(batch.begin(), batch.end() - 4);
    CFileRecordDecoder decoder(&FakeQuery);
    TEST_RECORD(CFileActivityRecord, rec);
    ASSERT_NE(FileRecordFits(exact.data(), exact.size()), 0u);
    decoder.Decode(exact.data(), exact.size(), &rec);
    // The label is still written, with nothing after it.
    EXPECT_EQ(rec.m_strSummary, L"New Name: ");
    EXPECT_LE(rec.m_strPath.size(), 27u);
  }
}

TEST(FileRecordDecode, PathIsCutAtTheFirstZeroAndOddLengthsAreSafe) {
  FileRecordSpec s;
  s.nMajor = kIrpClose;
  // Nine units: four of path, the zero and four of junk that must not show up.
  s.path = std::wstring(L"C:\\a\0junk", 9);
  Decoded d = DecodeOne(s);
  EXPECT_EQ(d.rec->m_strPath, L"C:\\a");

  // A batch of exactly 72 bytes: one record with no data and an empty path.
  std::vector<uint8_t> batch(72, 0);
  batch[12] = kIrpClose;
  ASSERT_EQ(FileRecordFits(batch.data(), batch.size()), 72u);
  CFileRecordDecoder decoder(&FakeQuery);
  TEST_RECORD(CFileActivityRecord, rec);
  // An empty path has to replace what the record object held before.
  rec.m_strPath = L"left over";
  decoder.Decode(batch.data(), batch.size(), &rec);
  EXPECT_EQ(rec.m_strPath, L"");
  EXPECT_EQ(rec.m_nOperation, uint32_t(kOpCloseFile));

  // L = 3: one unit, the odd byte ignored.
  std::vector<uint8_t> odd(75, 0);
  // The data length is at byte 64 and the data start at 68. Three bytes hold the unit 'Q' from
  // bytes 68 and 69, and byte 70 is half a unit that must be dropped. The total is 72 + 3 = 75.
  odd[64] = 3;
  odd[68] = 'Q';
  odd[70] = 'X';
  ASSERT_EQ(FileRecordFits(odd.data(), odd.size()), 75u);
  decoder.Decode(odd.data(), odd.size(), &rec);
  EXPECT_EQ(rec.m_strPath, L"Q");
}

// The zero unit that ends a path, found in whole blocks: at every place of paths of every length
// around the block size, in records that start at any byte of the batch.
TEST(FileRecordDecode, PathEndsAtItsFirstZeroWhereverItIs) {
  CFileRecordDecoder decoder(&FakeQuery);
  TEST_RECORD(CFileActivityRecord, rec);
  // A record in a batch can start at an odd address, so its 16-bit units may lie unaligned. The
  // four shifts with all pairs of length and cut give 2812 records.
  for (size_t shift = 0; shift < 4; ++shift) {
    for (size_t len = 0; len <= 36; ++len) {
      for (size_t cut = 0; cut <= len; ++cut) {
        FileRecordSpec s;
        s.nMajor = kIrpClose;
        for (size_t i = 0; i < len; ++i) s.path += wchar_t(L'a' + i % 26);
        // When cut equals len no zero is put into the path, and the one that the builder adds must
        // end it.
        if (cut < len) s.path[cut] = 0;
        // The filler before the record is not zero, so a read that starts too early shows up in
        // the path.
        std::vector<uint8_t> batch(shift, 0xCD);
        AppendFileRecord(&batch, s);
        const uint8_t* record = batch.data() + shift;
        size_t avail = batch.size() - shift;
        ASSERT_EQ(FileRecordFits(record, avail), avail);
        decoder.Decode(record, avail, &rec);
        // ASSERT ends the test at the first mismatch, which keeps one mistake from printing
        // thousands of failures.
        ASSERT_EQ(rec.m_strPath, s.path.substr(0, cut)) << "shift " << shift << ", length " << len << ", zero at " << cut;
      }
    }
  }
}

// One decoder and one record object for a run of records of every kind and of shorter and
// longer texts, as the worker uses them: each comes out as it does on its own.
TEST(FileRecordDecode, RecordsInARowComeOutAsOnTheirOwn) {
  auto shape = [](uint8_t major, size_t pathLength, uint32_t param0) {
    FileRecordSpec s;
    s.nMajor = major;
    s.nParam[0] = param0;
    s.nParam[1] = (2u << 24) | 0x20;
    s.nIrpFlags = 0x10;
    s.path = L"\\Device\\HarddiskVolume1\\" + std::wstring(pathLength, L'p');
    if (major == kIrpSetInformation && param0 == kFileRenameInformation) {
      s.bRename = true;
      s.newName = std::wstring(pathLength / 2, L'n');
    }
    return s;
  };
  // Long texts are followed by short ones, such as 120 units by 3 and 150 by 10, so any tail left
  // in a reused buffer would be seen. Major 9 and the empty tail of the second close check kinds
  // that fill few fields.
  const FileRecordSpec kRun[] = {
      shape(kIrpCreate, 120, 0x120089), shape(kIrpClose, 3, 0), shape(kIrpRead, 60, 4096),
      shape(kIrpSetInformation, 90, kFileRenameInformation), shape(kIrpClose, 0, 0), shape(kIrpWrite, 150, 512),
      shape(kIrpCreate, 10, 0x80000000), shape(kIrpSetInformation, 40, kFileDispositionInformation),
      shape(9, 70, 0), shape(kIrpRead, 5, 1),
  };
  CFileRecordDecoder decoder(&FakeQuery);
  TEST_RECORD(CFileActivityRecord, rec);
  // The second pass puts the first record of the run after the last one, so it too is decoded into
  // a used object.
  for (int pass = 0; pass < 2; ++pass) {
    for (const FileRecordSpec& s : kRun) {
      SCOPED_TRACE(testing::Message() << "major " << int(s.nMajor) << ", path " << s.path.size());
      std::vector<uint8_t> one;
      AppendFileRecord(&one, s);
      decoder.Decode(one.data(), one.size(), &rec);
      // Decoded with a new decoder and record, which makes it the reference for the reused pair.
      Decoded alone = DecodeOne(s);
      EXPECT_EQ(rec.m_strPath, alone.rec->m_strPath);
      EXPECT_EQ(rec.m_strSummary, alone.rec->m_strSummary);
      // Every field, through the serialised form.
      CByteBuffer inRow(1024), single(1024);
      ASSERT_TRUE(rec.Serialize(&inRow));
      ASSERT_TRUE(alone.rec->Serialize(&single));
      EXPECT_EQ(std::vector<uint8_t>(inRow.Data(), inRow.Data() + inRow.Size()),
                std::vector<uint8_t>(single.Data(), single.Data() + single.Size()));
    }
  }
}

TEST(FileRecordDecode, SecondRecordCarriesNothingOfTheFirst) {
  std::vector<uint8_t> batch;
  FileRecordSpec create;
  // nMajor is left at its default, which the expected operation 17 shows to be a create. It fills
  // the access, the summary and a severity above 1, all of which the second record must reset.
  create.nInformation = 2;
  create.nParam[0] = 0x1;
  create.path = L"C:\\first";
  AppendFileRecord(&batch, create);
  FileRecordSpec other;
  other.nMajor = 9;  // unknown kind
  AppendFileRecord(&batch, other);
  CFileRecordDecoder decoder(&FakeQuery);
  TEST_RECORD(CFileActivityRecord, rec);
  std::vector<uint32_t> ops;
  WalkFileBatch(batch.data(), batch.size(), [&](const uint8_t* p, size_t avail) {
    ops.push_back(decoder.Decode(p, avail, &rec));
    // Returning true asks the walk to go on to the next record.
    return true;
  });
  ASSERT_EQ(ops, (std::vector<uint32_t>{17, 0}));
  EXPECT_EQ(rec.m_strSummary, L"");
  EXPECT_EQ(rec.m_strPath, L"");
  EXPECT_EQ(rec.m_nSeverity, 1u);
  EXPECT_EQ(rec.m_nDesiredAccess, 0u);
}

// Batches whose records run past the returned bytes: the walk ends and reads nothing beyond.
TEST(FileBatchWalk, TruncatedAndOversizedBatches) {
  std::vector<uint8_t> three;
  for (int i = 0; i < 3; ++i) {
    FileRecordSpec s;
    s.nSequence = uint64_t(i + 1);
    s.path = std::wstring(size_t(10 * (i + 1)), L'a');
    AppendFileRecord(&three, s);
  }
  // A record takes 72 bytes plus its data, and the data are the path and its zero in two-byte
  // units. Ten units give 22 bytes and twenty give 42, so the second record starts at 94 and the
  // third at 208.
  size_t first = 72 + 22, second = first + 72 + 42;
  // A lengthPatch of 0 leaves the bytes alone. Losing four bytes only removes the last record's
  // tail, so it still counts; losing six cuts into its data, so it does not.
  struct Case { const char* what; size_t bytes; uint32_t lengthPatch; int records; } cases[] = {
      {"whole batch", three.size(), 0, 3},
      {"last record short by its tail padding", three.size() - 4, 0, 3},
      {"last record's data cut", three.size() - 6, 0, 2},
      {"only a partial header after two", second + 40, 0, 2},
      {"fewer bytes than a header", 50, 0, 0},
      {"second length runs past the batch", three.size(), 100000, 1},
      {"second length near 4 GiB", three.size(), 0xFFFFFFF0, 1},
      {"empty", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy has exactly the stated size, so a read past the batch is also a read past the
    // vector.
    std::vector<uint8_t> batch(three.begin(), three.begin() + c.bytes);
    // Overwrites the data length of the second record, at 94 + 64 = 158. With 0xFFFFFFF0, adding
    // 72 in 32 bits would wrap to 56 and look as if it fitted, so the sum has to be made in a
    // wider type or avoided.
    if (c.lengthPatch) memcpy(batch.data() + first + 64, &c.lengthPatch, 4);
    int seen = 0;
    WalkFileBatch(batch.data(), batch.size(), [&](const uint8_t* p, size_t avail) {
      // The result counts the four tail bytes, which the last record may lack, so they are taken
      // off. A result of 0 would wrap to a huge number here and fail as well.
      EXPECT_LE(FileRecordFits(p, avail) - 4, avail);
      ++seen;
      return true;
    });
    EXPECT_EQ(seen, c.records);
  }
  // The callback ends the walk (the module stopped).
  int seen = 0;
  // Returns true for the first record and false for the second, so the third must not be visited.
  WalkFileBatch(three.data(), three.size(), [&](const uint8_t*, size_t) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

struct TextCase {
  void (*build)(uint32_t, std::wstring*);
  uint32_t value;
  const wchar_t* text;
};

// Names follow a fixed list and not the order of the bits, and bits without a name are passed
// over. In an access mask the bits 0x1 and 0x20 each give two names, one for files and one for
// directories. The generic names appear here only when no specific bit is set: 0x80000000 reads
// Generic Read, but 0x80000001 does not mention it.
const TextCase kTexts[] = {
    {AccessMaskText, 0x80000000, L"Generic Read"},
    {AccessMaskText, 0x40000000, L"Generic Write"},
    {AccessMaskText, 0x20000000, L"Generic Execute"},
    {AccessMaskText, 0x80000001, L"File Read Data, File List Directory"},
    {AccessMaskText, 0x120089, L"File Read Data, File Read Attributes, File Read EA, Read Control, Synchronize, File List Directory"},
    {AccessMaskText, 0x20, L"File Execute, File Traverse"},
    {AccessMaskText, 0x1F01FF & ~0x21u, L"Delete, File Read Attributes, File Read EA, Read Control, File Write Data, "
                                         L"File Write Attributes, File Write EA, File Append Data, Write DAC, Write Owner, Synchronize"},
    {AccessMaskText, 0, L""},
    {DispositionText, 0, L"Supersede"}, {DispositionText, 3, L"Open IF"},
    {DispositionText, 5, L"Overwrite IF"}, {DispositionText, 6, L""},
    {CreateOptionsText, 0x1000, L"Delete No Close"},
    {CreateOptionsText, 0x1 | 0x800 | 0x20, L"Directory File, Random Access, Synchronous IO Non Alert"},
    {CreateOptionsText, 0x4000 | 0x100000 | 0x200000, L"Open Reparse Point, Open For Backup Intert, Reserve OPFilter"},
    {CreateOptionsText, 0x400, L""},
    {FileAttributesText, 0x80, L"Normal"},
    {FileAttributesText, 0x127, L"Readonly, Hidden, System, Archive, Temporary"},
    {FileAttributesText, 0x10, L""},  // no listed bit
    {ShareAccessText, 7, L"Read, Write, Delete"}, {ShareAccessText, 2, L"Write"}, {ShareAccessText, 0, L""},
    {IrpFlagsText, 0x57, L"Buffered I/O, Noncached I/O, Paging I/O, Synchronous I/O, Synchronous paging I/O"},
    {IrpFlagsText, 0x8, L""},
};

TEST(FileRecordTexts, Builders) {
  // One string serves the whole table and starts with old text, so a builder that appended or left
  // it untouched would fail.
  std::wstring text = L"stale";
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    c.build(c.value, &text);
    EXPECT_EQ(text, c.text);
  }
}

// A device name counts only if it stands at the start and is followed by a separator or the end.
// HarddiskVolume11 begins with the name of C:'s device but is a different one, so it stays. A
// second occurrence further on in the path stays too.
TEST(DeviceDriveMap, ReplacesOnlyAWholeLeadingDeviceName) {
  struct Case { const wchar_t* in; const wchar_t* out; } cases[] = {
      {L"\\Device\\HarddiskVolume1\\a\\b", L"C:\\a\\b"},
      {L"\\Device\\HarddiskVolume1", L"C:"},
      {L"\\Device\\HarddiskVolume10\\x", L"D:\\x"},
      {L"\\Device\\HarddiskVolume11\\x", L"\\Device\\HarddiskVolume11\\x"},
      {L"\\Device\\HarddiskVolume1\\copy of \\Device\\HarddiskVolume1\\x", L"C:\\copy of \\Device\\HarddiskVolume1\\x"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"", L""},
  };
  CDeviceDriveMap map(&FakeQuery);
  for (const Case& c : cases) {
    std::wstring path = c.in;
    map.ToDrivePath(&path);
    EXPECT_EQ(path, c.out) << "for " << testing::PrintToString(std::wstring(c.in));
  }
}

// The decoder's form of the same mapping, from the units as they lie in a record.
TEST(DeviceDriveMap, AssigningFromUnitsGivesWhatReplacingGives) {
  // Includes names that break off inside a device name, where a comparison must stop at the given
  // length.
  const wchar_t* kPaths[] = {
      L"\\Device\\HarddiskVolume1\\a\\b", L"\\Device\\HarddiskVolume1", L"\\Device\\HarddiskVolume10\\x",
      L"\\Device\\HarddiskVolume11\\x", L"\\Device\\HarddiskVolume", L"\\Device\\", L"\\\\server\\share", L"C:", L"",
  };
  CDeviceDriveMap map(&FakeQuery);
  for (const wchar_t* in : kPaths) {
    std::wstring replaced = in;
    map.ToDrivePath(&replaced);
    // Longer than the results, so an assignment that did not shorten the string would leave a
    // visible tail.
    std::wstring assigned = L"a much longer text that was there before";
    map.AssignDrivePath(in, wcslen(in), &assigned);
    EXPECT_EQ(assigned, replaced) << "for " << testing::PrintToString(std::wstring(in));
  }
  // A device name given with its trailing separator.
  g_volumeD = L"\\Device\\Mup\\";
  // The map keeps the device names it has read, so the changed name takes effect only after a new
  // read.
  map.Refresh();
  std::wstring assigned;
  map.AssignDrivePath(L"\\Device\\Mup\\server\\x", 20, &assigned);
  // Put back before the check, so that later tests find the usual device.
  g_volumeD = L"\\Device\\HarddiskVolume10";
  // The separator was part of the device name, yet the drive path must still have one after the
  // colon.
  EXPECT_EQ(assigned, L"D:\\server\\x");
}

TEST(DeviceDriveMap, RereadsAtMostOnceASecondOnAMiss) {
  CDeviceDriveMap map(&FakeQuery);
  map.Refresh();
  // The counter is shared by the tests in this program, so only the difference from here on means
  // anything.
  int base = g_queries;
  std::wstring path;
  // Each round has one miss and one hit. The map was read just before, so none of the 100 misses
  // may cause another read.
  for (int i = 0; i < 100; ++i) {
    path = L"\\Device\\HarddiskVolume7\\x";
    map.ToDrivePath(&path);
    path = L"\\Device\\HarddiskVolume1\\x";
    map.ToDrivePath(&path);
  }
  EXPECT_EQ(g_queries, base);  // misses right after a read cost nothing
  // A little over one second, so that the next miss is allowed to read again.
  Sleep(1100);
  // A drive that appeared meanwhile is found by the next miss.
  g_volumeD = L"\\Device\\HarddiskVolume7";
  path = L"\\Device\\HarddiskVolume7\\x";
  map.ToDrivePath(&path);
  g_volumeD = L"\\Device\\HarddiskVolume10";
  // One read asks for 26 drive letters, A to Z. Exactly 26 more calls prove that the miss caused a
  // single read.
  EXPECT_EQ(g_queries, base + 26);
  EXPECT_EQ(path, L"D:\\x");
}

TEST(DeviceDriveMap, SystemDriveOfThisMachine) {
  wchar_t device[1000];
  // Asks the real system, so the machine needs a C: drive. The buffer receives a list of strings,
  // and building a wstring from it takes the first, which is the current device.
  ASSERT_NE(QueryDosDeviceW(L"C:", device, 1000), 0u);
  std::wstring path = std::wstring(device) + L"\\windows\\win.ini";
  CDeviceDriveMap map;
  map.ToDrivePath(&path);
  EXPECT_EQ(path, L"C:\\windows\\win.ini");
}

}  // namespace
