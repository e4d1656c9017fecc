// Files: binary read and write, errors, the status of a real file, text lines.
#include <gtest/gtest.h>

#include <string>

#include "appfw.h"

namespace {

// Builds a path for a test file without creating it. GetTempPathW's result ends in a backslash, so
// the format puts none before the name. The stem keeps the tests apart and the process id keeps
// parallel runs apart: stem "binary" in process 1234 gives appfw_binary_1234.tmp.
CString TempName(const wchar_t* stem) {
  WCHAR dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  CString name;
  name.Format(L"%sappfw_%s_%lu.tmp", dir, stem, GetCurrentProcessId());
  return name;
}

TEST(File, BinaryWriteSeekAndRead) {
  CString path = TempName(L"binary");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    // The array holds 11 bytes with its terminator; 10 are written, so the file has no zero byte.
    const char data[] = "0123456789";
    f.Write(data, 10);
    EXPECT_EQ(f.GetLength(), 10u);
    // Writing two bytes at offset 2 replaces "23" and leaves the position at 4. The length stays
    // 10, because the write ends inside the existing data.
    f.Seek(2, CFile::begin);
    f.Write("ab", 2);
    EXPECT_EQ(f.GetPosition(), 4u);
    f.Close();
  }
  CFile f(path, CFile::modeRead | CFile::shareDenyWrite);
  // Zero-filled and longer than the file, so the 10 bytes read are followed by a terminator for
  // the string compare.
  char back[16] = {};
  EXPECT_EQ(f.Read(back, sizeof back), 10u);
  EXPECT_STREQ(back, "01ab456789");
  EXPECT_EQ(f.Read(back, sizeof back), 0u) << "a read at the end gives nothing";
  EXPECT_STREQ(f.GetFileName(), path.Mid(path.ReverseFind(L'\\') + 1));
  f.Close();
  CFile::Remove(path);
}

TEST(File, OpenFailuresCarryTheCause) {
  struct Case {
    const wchar_t* path;
    int cause;
  };
  // The parent folder does not exist, which must be told apart from a missing file in an existing
  // folder. The case table keeps just a pointer into this string, so it has to outlive the loop.
  CString missingDir = TempName(L"nodir") + L"\\inside.bin";
  const Case cases[] = {
      {L"C:\\appfw-no-such-file.bin", CFileException::fileNotFound},
      {missingDir, CFileException::badPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.path).GetString());
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(c.path, CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, c.cause);
    EXPECT_STREQ(e.m_strFileName, c.path);
    WCHAR text[512];
    EXPECT_TRUE(e.GetErrorMessage(text, 512));
    EXPECT_NE(wcsstr(text, c.path), nullptr) << "the message names the file";
    // The constructor has no exception argument to fill and throws a pointer instead. The catcher
    // owns that object and releases it with Delete.
    try {
      CFile thrown(c.path, CFile::modeRead);
      ADD_FAILURE() << "opening through the constructor did not throw";
    } catch (CFileException* ex) {
      EXPECT_EQ(ex->m_cause, c.cause);
      ex->Delete();
    }
  }
  EXPECT_THROW(CFile::Remove(L"C:\\appfw-no-such-file.bin"), CFileException*);
}

TEST(FileStatus, OfARealFile) {
  CString path = TempName(L"status");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    f.Write("twelve bytes", 12);
    // Known times, to read back: 2001-09-09 01:46:40 UTC is 1000000000 seconds after 1970.
    FILETIME created = CTime(1000000000).GetAsFileTime();
    FILETIME written = CTime(1100000000).GetAsFileTime();
    FILETIME accessed = CTime(1200000000).GetAsFileTime();
    // SetFileTime takes creation, access and write time, in that order. It runs after the write,
    // which would itself move the last-write time.
    ASSERT_TRUE(SetFileTime(f.m_hFile, &created, &accessed, &written));
    CFileStatus open;
    ASSERT_TRUE(f.GetStatus(open));
    EXPECT_EQ(open.m_size, 12u);
  }
  // The block above has closed the file, so the rest works by path. The read-only flag must come
  // off again before Remove, since Windows refuses to delete a read-only file.
  SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(path, st));
  EXPECT_EQ(st.m_size, 12u);
  EXPECT_EQ(st.m_mtime.GetTime(), 1100000000);
  EXPECT_EQ(st.m_atime.GetTime(), 1200000000);
  // Not every file system keeps a creation time; where it does, it is the one set.
  if (st.m_ctime.GetTime() != st.m_mtime.GetTime()) {
    EXPECT_EQ(st.m_ctime.GetTime(), 1000000000);
  }
  // The mask drops the archive bit and checks two things at once: read-only is set and directory
  // is clear.
  EXPECT_EQ(st.m_attribute & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY), FILE_ATTRIBUTE_READONLY);
  EXPECT_STREQ(st.m_szFullName, path);
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  CFile::Remove(path);

  CFileStatus gone;
  // A non-zero start value shows that a failed GetStatus clears the structure and does not just
  // leave it alone.
  gone.m_size = 99;
  EXPECT_FALSE(CFile::GetStatus(path, gone));
  EXPECT_EQ(gone.m_size, 0u);
  EXPECT_EQ(gone.m_mtime.GetTime(), 0);

  WCHAR dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  CFileStatus folder;
  // The path from GetTempPathW has a trailing backslash, so this also covers a folder name ending
  // in a separator.
  ASSERT_TRUE(CFile::GetStatus(dir, folder));
  EXPECT_TRUE(folder.m_attribute & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(StdioFile, LinesWithEitherEnding) {
  CString path = TempName(L"lines");
  {
    CFile raw(path, CFile::modeCreate | CFile::modeWrite);
    std::string text = "first\r\nsecond\nthird";
    text += std::string(700, 'x');  // longer than one read
    raw.Write(text.data(), static_cast<UINT>(text.size()));
  }
  CStdioFile f;
  ASSERT_TRUE(f.Open(path, CFile::modeRead | CFile::typeText));
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, L"first");
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, L"second");
  // The last line has no line ending, yet it is returned whole: 5 letters of "third" plus 700 of
  // filler make 705. The call after it reports the end.
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line.GetLength(), 705);
  EXPECT_FALSE(f.ReadString(line));
  f.Close();

  CStdioFile out(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
  out.WriteString(L"a\nb");
  // Three characters become four bytes: a, CR, LF, b. The length is asked for before Close, so it
  // must count text already written through the stream.
  EXPECT_EQ(out.GetLength(), 4u) << "text mode writes CR LF";
  out.Close();
  CFile::Remove(path);
}

}  // namespace
