// The settings record: its stream form byte for byte, a round trip of every field, damaged
// streams, the protected FTP password, and the history and filter operations.
#include <gtest/gtest.h>

#include "model_support.h"
#include "project_settings.h"
#include "stream_io.h"

namespace {

// Defaults, one history entry ("ab", "c") and one filter ("note") with the default masks.
const Bytes kGolden = {
    0x01, 0x00, 0x00, 0x00,                          // version
    0x0A, 0x00, 0x00, 0x00,                          // log buffer size 10
    0x01, 0x00, 0x00, 0x00,                          // resolve host names
    0x00, 0x00, 0x00, 0x00,                          // template mode
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00,              // template path ""
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00,              // FTP server ""
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00,              // FTP account ""
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00,              // FTP password ""
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00,              // FTP remote directory ""
    0x01, 0x00, 0x00, 0x00,                          // history count
    0x01, 0x00, 0x00, 0x00,                          //   version
    0x06, 0x00, 0x00, 0x00, 'a', 0, 'b', 0, 0, 0,    //   name "ab"
    0x04, 0x00, 0x00, 0x00, 'c', 0, 0, 0,            //   path "c"
    0x01, 0x00, 0x00, 0x00,                          // filter count
    0x01, 0x00, 0x00, 0x00,                          //   version
    0x01, 0x00, 0x00, 0x00,                          //   enabled
    0x0A, 0x00, 0x00, 0x00, 'n', 0, 'o', 0, 't', 0, 'e', 0, 0, 0,  // name "note"
    0x3F, 0x00, 0x00, 0x00,                          //   process mask
    0x1D, 0x00, 0x00, 0x00,                          //   registry mask
    0x85, 0x0F, 0x00, 0x00,                          //   file mask
};

// Version, log size, resolve flag, template mode and the five strings, all as given.
Bytes Header(const wchar_t* password = L"") {
  Bytes b;
  PutU32(b, 1);
  PutU32(b, 25);
  PutU32(b, 0);
  PutU32(b, 1);
  PutString(b, L"");
  PutString(b, L"");
  PutString(b, L"");
  PutString(b, password);
  PutString(b, L"");
  return b;
}

void LoadBytes(CProjectSettings& settings, const Bytes& bytes) {
  IStream* stream = StreamOf(bytes);
  settings.Load(stream);
  stream->Release();
}

Bytes SaveBytes(const CProjectSettings& settings) {
  IStream* stream = NewMemoryStream();
  EXPECT_TRUE(settings.Save(stream));
  Bytes bytes = StreamBytes(stream);
  stream->Release();
  return bytes;
}

void ExpectSameSettings(const CProjectSettings& a, const CProjectSettings& b) {
  EXPECT_EQ(a.m_nLogBufferSize, b.m_nLogBufferSize);
  EXPECT_EQ(a.m_bResolveHostNames, b.m_bResolveHostNames);
  EXPECT_EQ(a.m_nTemplateMode, b.m_nTemplateMode);
  EXPECT_STREQ(a.m_strTemplatePath, b.m_strTemplatePath);
  EXPECT_STREQ(a.m_strFtpServer, b.m_strFtpServer);
  EXPECT_STREQ(a.m_strFtpAccount, b.m_strFtpAccount);
  EXPECT_STREQ(a.m_strFtpPassword, b.m_strFtpPassword);
  EXPECT_STREQ(a.m_strFtpRemoteDirectory, b.m_strFtpRemoteDirectory);
  ASSERT_EQ(a.m_arrLastReports.size(), b.m_arrLastReports.size());
  for (size_t i = 0; i < a.m_arrLastReports.size(); ++i) {
    EXPECT_STREQ(a.m_arrLastReports[i]->m_strReportName, b.m_arrLastReports[i]->m_strReportName) << i;
    EXPECT_STREQ(a.m_arrLastReports[i]->m_strReportPath, b.m_arrLastReports[i]->m_strReportPath) << i;
  }
  ASSERT_EQ(a.m_lstFilters.size(), b.m_lstFilters.size());
  for (size_t i = 0; i < a.m_lstFilters.size(); ++i) {
    const CFilterSettings& x = *a.m_lstFilters[i];
    const CFilterSettings& y = *b.m_lstFilters[i];
    EXPECT_EQ(x.m_bEnable, y.m_bEnable) << i;
    EXPECT_STREQ(x.m_strProcessName, y.m_strProcessName) << i;
    EXPECT_EQ(x.m_dwProcessMask, y.m_dwProcessMask) << i;
    EXPECT_EQ(x.m_dwRegistryMask, y.m_dwRegistryMask) << i;
    EXPECT_EQ(x.m_dwFileMask, y.m_dwFileMask) << i;
  }
}

// The stored text of the password field of a stream made by Save.
CString StoredPassword(const Bytes& bytes) {
  IStream* stream = StreamOf(bytes);
  DWORD value = 0;
  for (int i = 0; i < 4; ++i) ReadStreamValue(stream, value);
  CString text;
  for (int i = 0; i < 4; ++i) ReadStreamString(stream, text);
  stream->Release();
  return text;
}

TEST(SettingsStream, DefaultsWithOneReportAndOneFilterMatchTheHandWrittenBytes) {
  CProjectSettings settings;
  ASSERT_TRUE(settings.AddLastReport(L"ab", L"c"));
  ASSERT_NE(settings.AddFilter(TRUE, L"note"), nullptr);
  EXPECT_EQ(SaveBytes(settings), kGolden);

  CProjectSettings read;
  LoadBytes(read, kGolden);
  ExpectSameSettings(read, settings);
}

TEST(SettingsStream, NullStreamWritesNothingAndReadsNothing) {
  CProjectSettings settings;
  EXPECT_FALSE(settings.Save(nullptr));
  settings.Load(nullptr);
  EXPECT_EQ(settings.m_nLogBufferSize, 10u);
}

TEST(SettingsStream, EveryFieldRoundTrips) {
  struct Case {
    const char* name;
    int reports;
    int filters;
    const wchar_t* text;
    const wchar_t* password;
  };
  const Case cases[] = {
      {"empty strings, no entries", 0, 0, L"", L""},
      {"eleven entries, odd masks", 11, 3, L"C:\\Tarvik\\custom template.htm", L"p\u00e4ss w\u00f6rd \u4e2d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProjectSettings settings;
    settings.m_nLogBufferSize = 100;
    settings.m_bResolveHostNames = 0;
    settings.m_nTemplateMode = 1;
    settings.m_strTemplatePath = c.text;
    settings.m_strFtpServer = *c.text ? L"ftp.example.net" : L"";
    settings.m_strFtpAccount = *c.text ? L"uploader" : L"";
    settings.m_strFtpPassword = c.password;
    settings.m_strFtpRemoteDirectory = *c.text ? L"/reports/" : L"";
    // The history is taken as stored, more than ten entries included.
    for (int i = 0; i < c.reports; ++i) {
      CString name, path;
      name.Format(L"report %d", i);
      path.Format(L"C:\\reports\\%d.htm", i);
      settings.m_arrLastReports.push_back(new CLastReportInfo(name, path));
    }
    for (int i = 0; i < c.filters; ++i) {
      CFilterSettings* record = settings.AddFilter(i % 2, i == 1 ? L"" : L"app.exe");
      record->m_dwProcessMask = 0x15u + i;
      record->m_dwRegistryMask = 0x2A3u - i;
      record->m_dwFileMask = 0xFFFFFFFFu - i;
    }
    const Bytes bytes = SaveBytes(settings);
    CProjectSettings read;
    LoadBytes(read, bytes);
    ExpectSameSettings(read, settings);

    if (*c.password) {
      EXPECT_EQ(StoredPassword(bytes).Left(6), CString(L"DPAPI:"));
      EXPECT_FALSE(ContainsUtf16(bytes, c.password)) << "the password is stored in the clear";
    } else {
      EXPECT_STREQ(StoredPassword(bytes), L"") << "an empty password stays empty";
    }
  }
}

TEST(SettingsStream, CutAtEveryByteKeepsWhatWasReadBefore) {
  // Ends of the fields in kGolden.
  for (size_t cut = 0; cut < kGolden.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    CProjectSettings read;
    read.m_nLogBufferSize = 77;
    read.m_bResolveHostNames = 5;
    read.m_nTemplateMode = 9;
    read.m_strTemplatePath = L"old path";
    read.m_strFtpPassword = L"old password";
    read.m_strFtpRemoteDirectory = L"old directory";
    LoadBytes(read, Bytes(kGolden.begin(), kGolden.begin() + cut));
    EXPECT_EQ(read.m_nLogBufferSize, cut >= 8 ? 10u : 77u);
    EXPECT_EQ(read.m_bResolveHostNames, cut >= 12 ? 1u : 5u);
    EXPECT_EQ(read.m_nTemplateMode, cut >= 16 ? 0u : 9u);
    EXPECT_STREQ(read.m_strTemplatePath, cut >= 22 ? L"" : L"old path");
    EXPECT_STREQ(read.m_strFtpPassword, cut >= 40 ? L"" : L"old password");
    EXPECT_STREQ(read.m_strFtpRemoteDirectory, cut >= 46 ? L"" : L"old directory");
    ASSERT_EQ(read.m_arrLastReports.size(), cut >= 54 ? 1u : 0u);
    if (cut >= 54) {
      EXPECT_STREQ(read.m_arrLastReports[0]->m_strReportName, cut >= 64 ? L"ab" : L"");
      EXPECT_STREQ(read.m_arrLastReports[0]->m_strReportPath, cut >= 72 ? L"c" : L"");
    }
    // A string cut short is read again from its count by the next field, so the bytes of a cut
    // history entry may still be taken for one filter record of another version.
    if (cut >= 80) {
      ASSERT_EQ(read.m_lstFilters.size(), 1u);
      EXPECT_STREQ(read.m_lstFilters[0]->m_strProcessName, cut >= 98 ? L"note" : L"");
    } else {
      EXPECT_LE(read.m_lstFilters.size(), 1u);
    }
  }
}

TEST(SettingsStream, DamagedStreams) {
  {
    SCOPED_TRACE("version 2 leaves every default");
    Bytes bytes = kGolden;
    bytes[0] = 2;
    CProjectSettings read;
    LoadBytes(read, bytes);
    ExpectSameSettings(read, CProjectSettings());
  }
  {
    SCOPED_TRACE("an entry of version 2 is appended empty and reading goes on");
    Bytes bytes = Header();
    PutU32(bytes, 2);
    PutU32(bytes, 2);  // first entry: another version, nothing more of it
    PutU32(bytes, 1);
    PutString(bytes, L"x");
    PutString(bytes, L"y");
    PutU32(bytes, 2);
    PutU32(bytes, 7);  // first filter: another version, it keeps its defaults
    PutU32(bytes, 1);
    PutU32(bytes, 0);
    PutString(bytes, L"calc");
    PutU32(bytes, 1);
    PutU32(bytes, 2);
    PutU32(bytes, 3);
    CProjectSettings read;
    LoadBytes(read, bytes);
    EXPECT_EQ(read.m_nLogBufferSize, 25u);
    ASSERT_EQ(read.m_arrLastReports.size(), 2u);
    EXPECT_STREQ(read.m_arrLastReports[0]->m_strReportName, L"");
    EXPECT_STREQ(read.m_arrLastReports[1]->m_strReportName, L"x");
    EXPECT_STREQ(read.m_arrLastReports[1]->m_strReportPath, L"y");
    ASSERT_EQ(read.m_lstFilters.size(), 2u);
    EXPECT_EQ(read.m_lstFilters[0]->m_bEnable, TRUE);
    EXPECT_EQ(read.m_lstFilters[0]->m_dwFileMask, kDefaultFileMask);
    EXPECT_EQ(read.m_lstFilters[1]->m_bEnable, FALSE);
    EXPECT_STREQ(read.m_lstFilters[1]->m_strProcessName, L"calc");
    EXPECT_EQ(read.m_lstFilters[1]->m_dwFileMask, 3u);
  }
  for (bool history : {true, false}) {
    SCOPED_TRACE(history ? "history count 0xFFFFFFFF, 30 bytes left" : "filter count 0xFFFFFFFF, 30 bytes left");
    Bytes bytes = Header();
    if (!history) PutU32(bytes, 0);
    PutU32(bytes, 0xFFFFFFFFu);
    bytes.insert(bytes.end(), 30, 0);
    CProjectSettings read;
    LoadBytes(read, bytes);
    // Each entry takes at least four bytes: no more than the stream can hold is made.
    EXPECT_LE(read.m_arrLastReports.size() + read.m_lstFilters.size(), 30u / 4);
  }
  for (uint32_t count : {1u, 3u, 0x100001u}) {
    SCOPED_TRACE(testing::Message() << "template path count " << count);
    Bytes bytes;
    PutU32(bytes, 1);
    PutU32(bytes, 25);
    PutU32(bytes, 0);
    PutU32(bytes, 1);
    PutU32(bytes, count);
    bytes.insert(bytes.end(), {'a', 0, 'b', 0, 0, 0});
    CProjectSettings read;
    LoadBytes(read, bytes);
    EXPECT_EQ(read.m_nLogBufferSize, 25u);
    EXPECT_STREQ(read.m_strTemplatePath, L"");
  }
}

TEST(SettingsPassword, PlainPasswordOfAnOlderFileIsReadAndProtectedAtTheNextSave) {
  CProjectSettings read;
  LoadBytes(read, Concat({Header(L"secret"), Bytes(8, 0)}));
  EXPECT_STREQ(read.m_strFtpPassword, L"secret");
  const Bytes saved = SaveBytes(read);
  EXPECT_FALSE(ContainsUtf16(saved, L"secret"));
  EXPECT_EQ(StoredPassword(saved).Left(6), CString(L"DPAPI:"));
  CProjectSettings again;
  LoadBytes(again, saved);
  EXPECT_STREQ(again.m_strFtpPassword, L"secret");
}

TEST(SettingsPassword, ProtectedTextThatCannotBeUnprotectedReadsAsEmpty) {
  const CString good = ProtectSettingsPassword(L"secret");
  ASSERT_EQ(good.Left(6), CString(L"DPAPI:"));
  EXPECT_STREQ(UnprotectSettingsPassword(good), L"secret");
  // Damage inside the protected bytes: flip one base64 character in the middle.
  CString damaged = good;
  const int middle = 6 + (good.GetLength() - 6) / 2;
  damaged.SetAt(middle, damaged[middle] == L'A' ? L'B' : L'A');
  const wchar_t* stored[] = {L"DPAPI:", L"DPAPI:!!!!", L"DPAPI:AAAA", L"DPAPI:c2VjcmV0", damaged};
  for (const wchar_t* text : stored) {
    SCOPED_TRACE(testing::Message() << CStringA(text).GetString());
    EXPECT_STREQ(UnprotectSettingsPassword(text), L"");
    CProjectSettings read;
    LoadBytes(read, Concat({Header(text), Bytes(8, 0)}));
    EXPECT_STREQ(read.m_strFtpPassword, L"");
  }
  EXPECT_STREQ(ProtectSettingsPassword(L""), L"");
  EXPECT_STREQ(UnprotectSettingsPassword(L""), L"");
}

TEST(SettingsHistory, AddLastReport) {
  CProjectSettings settings;
  EXPECT_TRUE(settings.AddLastReport(L"a.htm", L"C:\\a.htm"));
  EXPECT_TRUE(settings.AddLastReport(L"b.htm", L"C:\\b.htm"));
  // The same name again keeps its place and its path.
  EXPECT_FALSE(settings.AddLastReport(L"a.htm", L"D:\\other.htm"));
  ASSERT_EQ(settings.m_arrLastReports.size(), 2u);
  EXPECT_STREQ(settings.m_arrLastReports[0]->m_strReportName, L"a.htm");
  EXPECT_STREQ(settings.m_arrLastReports[0]->m_strReportPath, L"C:\\a.htm");
  // Names are compared exactly.
  EXPECT_EQ(settings.FindLastReport(L"A.htm"), nullptr);
  EXPECT_TRUE(settings.AddLastReport(L"A.htm", L"C:\\A2.htm"));

  for (int i = 3; i < 10; ++i) {
    CString name;
    name.Format(L"%d.htm", i);
    EXPECT_TRUE(settings.AddLastReport(name, name));
  }
  ASSERT_EQ(settings.m_arrLastReports.size(), 10u);
  CLastReportInfo* oldest = settings.m_arrLastReports.front();
  EXPECT_TRUE(settings.AddLastReport(L"new.htm", L"C:\\new.htm"));
  ASSERT_EQ(settings.m_arrLastReports.size(), 10u);
  EXPECT_STREQ(settings.m_arrLastReports.front()->m_strReportName, L"b.htm");
  EXPECT_EQ(settings.m_arrLastReports.back(), oldest) << "the oldest entry is reused as the newest";
  EXPECT_STREQ(settings.m_arrLastReports.back()->m_strReportName, L"new.htm");
  EXPECT_STREQ(settings.m_arrLastReports.back()->m_strReportPath, L"C:\\new.htm");
  EXPECT_EQ(settings.FindLastReport(L"a.htm"), nullptr);
}

TEST(SettingsFilters, FindFilterFoldsLettersAndTakesTheFirstMatch) {
  struct Case {
    std::vector<const wchar_t*> names;
    const wchar_t* text;
    int expected;  // index of the record found, -1 none
  };
  const Case cases[] = {
      {{L"note"}, L"NOTEPAD.EXE", 0},
      {{L"note"}, L"C:\\windows\\notepad.exe", 0},
      {{L"note"}, L"calc.exe", -1},
      {{L"calc", L""}, L"anything.exe", 1},
      {{L""}, L"", 0},
      {{L"@"}, L"`", 0},  // 0x40 and 0x60 are 32 apart: folded as letters are
      {{L"pad", L"note"}, L"notepad.exe", 0},
      {{L"NOTEPAD.EXE", L"notepad"}, L"note", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(c.text).GetString());
    CProjectSettings settings;
    std::vector<CFilterSettings*> records;
    for (const wchar_t* name : c.names) records.push_back(settings.AddFilter(TRUE, name));
    CFilterSettings* found = settings.FindFilter(c.text);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : records[c.expected]);
  }
}

TEST(SettingsFilters, WorkerCopyOfAMatchingRecord) {
  CProjectSettings settings;
  CFilterSettings* record = settings.AddFilter(FALSE, L"note");
  record->m_dwProcessMask = 1;
  record->m_dwRegistryMask = 2;
  record->m_dwFileMask = 3;
  CFilterMatch match;
  ASSERT_TRUE(settings.CopyMatchingFilter(L"NOTEPAD.EXE", match));
  EXPECT_EQ(match.bEnable, FALSE);
  EXPECT_EQ(match.dwProcessMask, 1u);
  EXPECT_EQ(match.dwRegistryMask, 2u);
  EXPECT_EQ(match.dwFileMask, 3u);
  CFilterMatch untouched;
  untouched.dwFileMask = 99;
  EXPECT_FALSE(settings.CopyMatchingFilter(L"calc.exe", untouched));
  EXPECT_EQ(untouched.dwFileMask, 99u);
}

TEST(SettingsFilters, RemoveFilterIgnoresCaseAndTakesOneRecord) {
  CProjectSettings settings;
  settings.AddFilter(TRUE, L"note");
  CFilterSettings* second = settings.AddFilter(TRUE, L"Note");
  EXPECT_FALSE(settings.RemoveFilter(L"notepad"));
  EXPECT_TRUE(settings.RemoveFilter(L"NOTE"));
  ASSERT_EQ(settings.GetFilterCount(), 1);
  EXPECT_EQ(settings.m_lstFilters[0], second);
  settings.ClearFilters();
  EXPECT_EQ(settings.GetFilterCount(), 0);
  EXPECT_FALSE(settings.RemoveFilter(L"note"));
}

TEST(SettingsFilters, CopiesAreDeep) {
  CProjectSettings settings;
  CFilterSettings* record = settings.AddFilter(FALSE, L"app.exe");
  record->m_dwProcessMask = 0x21;
  record->m_dwRegistryMask = 0x3FF;
  record->m_dwFileMask = 0x1;
  CFilterList working;
  settings.CopyFiltersTo(working);
  ASSERT_EQ(working.size(), 1u);
  EXPECT_NE(working[0], record);
  EXPECT_EQ(working[0]->m_bEnable, FALSE);
  EXPECT_STREQ(working[0]->m_strProcessName, L"app.exe");
  EXPECT_EQ(working[0]->m_dwProcessMask, 0x21u);
  EXPECT_EQ(working[0]->m_dwRegistryMask, 0x3FFu);
  EXPECT_EQ(working[0]->m_dwFileMask, 0x1u);
  working[0]->m_strProcessName = L"changed";
  working[0]->m_dwFileMask = 7;
  EXPECT_STREQ(record->m_strProcessName, L"app.exe");
  EXPECT_EQ(record->m_dwFileMask, 0x1u);

  // Back: the sheet's restore after Cancel.
  settings.ClearFilters();
  settings.CopyFiltersFrom(working);
  ASSERT_EQ(settings.GetFilterCount(), 1);
  EXPECT_NE(settings.m_lstFilters[0], working[0]);
  EXPECT_STREQ(settings.m_lstFilters[0]->m_strProcessName, L"changed");
  EXPECT_EQ(settings.m_lstFilters[0]->m_dwFileMask, 7u);
  DeleteFilterList(working);
  EXPECT_TRUE(working.empty());
  EXPECT_STREQ(settings.m_lstFilters[0]->m_strProcessName, L"changed");
}

}  // namespace
