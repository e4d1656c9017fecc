/*
 * Tests CFileVersionInfo, which loads a file's version strings, size, times and attributes, and
 * writes them to a stream and reads them back. Prebuilt images supply a version resource with a
 * translation, one without, and none at all. Strings returns the twelve texts in a fixed order
 * that kVersionedStrings repeats, so the two must change together. An object may be loaded more
 * than once, and the tests settle which fields are then replaced and which stay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_version_info.h"
#include "stream_io.h"
#include "test_support.h"

namespace {

using apputil_test::ImagePath;
using apputil_test::MemoryStream;
using apputil_test::TempFolder;

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

std::vector<std::wstring> Strings(const CFileVersionInfo& v) {
  return {W(v.GetProductVersion()), W(v.GetFileVersion()),     W(v.GetFileDescription()),  W(v.GetCompanyName()),
          W(v.GetProductName()),    W(v.GetComments()),        W(v.GetInternalName()),     W(v.GetLegalCopyright()),
          W(v.GetLegalTrademarks()), W(v.GetPrivateBuild()),   W(v.GetOriginalFilename()), W(v.GetSpecialBuild())};
}

// The blanks around "kept as written" belong to the value and must survive both loading and the
// stream.
const std::vector<std::wstring> kVersionedStrings = {
    L"2.5.1.0",      L"2.5.0.17",         L"Version test image", L"Tarvik Tests",
    L"Tarvik Test Product", L"  kept as written  ", L"versioned", L"(c) Tarvik Tests",
    L"none",         L"private 1",        L"versioned.exe",      L"special 2"};

// Returns 0 if the file cannot be queried, because data starts zeroed. The high half is widened
// first, since a 32-bit value cannot be shifted by 32.
ULONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Turns seconds since 1970 into steps of 100 ns since 1601: 1262304000, the start of 2010 in UTC,
// becomes 129067776000000000.
FILETIME FromUnix(ULONGLONG seconds) {
  const ULONGLONG t = seconds * 10000000ULL + 116444736000000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(t);
  ft.dwHighDateTime = DWORD(t >> 32);
  return ft;
}

// Language comes first, then code page, each padded to four digits, so 0x12 becomes 0012.
TEST(FileVersionInfo, QueryKeysUseUpperCaseHex) {
  struct Case {
    WORD language, codePage;
    const wchar_t* name;
    const wchar_t* key;
  };
  const Case cases[] = {
      {0x0409, 0x04B0, L"FileVersion", L"\\StringFileInfo\\040904B0\\FileVersion"},
      {0, 0, L"OriginalFilename", L"\\StringFileInfo\\00000000\\OriginalFilename"},
      {0xABCD, 0x12, L"Comments", L"\\StringFileInfo\\ABCD0012\\Comments"},
      {0xFFFF, 0xFFFF, L"SpecialBuild", L"\\StringFileInfo\\FFFFFFFF\\SpecialBuild"},
  };
  for (const Case& c : cases) EXPECT_EQ(W(CFileVersionInfo::StringQueryKey(c.language, c.codePage, c.name)), c.key);
}

TEST(FileVersionInfo, ReadsAllStringsOfTheFirstTranslation) {
  const std::wstring path = ImagePath(L"versioned.exe");
  CFileVersionInfo info;
  info.LoadVersionInfo(path.c_str());
  EXPECT_EQ(Strings(info), kVersionedStrings);
  EXPECT_EQ(info.m_wLanguage, 0x0409);
  EXPECT_EQ(info.m_wCodePage, 0x04B0);
  EXPECT_EQ(info.m_nSize, FileSize(path));
  // FileSize gives 0 on failure, so the comparison above could also hold for a file that is not
  // there.
  EXPECT_GT(info.m_nSize, 0u);
}

TEST(FileVersionInfo, WithoutTranslationStringsAreLookedUpUnderZero) {
  CFileVersionInfo info;
  info.LoadVersionInfo(ImagePath(L"untranslated.exe").c_str());
  EXPECT_EQ(info.m_wLanguage, 0);
  EXPECT_EQ(info.m_wCodePage, 0);
  EXPECT_EQ(W(info.GetFileDescription()), L"Neutral strings");
  EXPECT_EQ(W(info.GetOriginalFilename()), L"untranslated.exe");
  // A string that the resource lacks reads as empty.
  EXPECT_EQ(W(info.GetProductVersion()), L"");
}

TEST(FileVersionInfo, FileWithoutResourceStillGetsItsStatus) {
  TempFolder folder(L"version");
  const std::wstring copy = folder.path + L"plain.exe";
  ASSERT_TRUE(CopyFileW(ImagePath(L"plain.exe").c_str(), copy.c_str(), FALSE));
  HANDLE h = CreateFileW(copy.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const FILETIME created = FromUnix(1262304000), accessed = FromUnix(1577934245), written = FromUnix(1700000000);
  ASSERT_TRUE(SetFileTime(h, &created, &accessed, &written));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

  CFileVersionInfo info;
  info.LoadVersionInfo(copy.c_str());
  // Cleared again because DeleteFileW refuses a read-only file, and this one lies in a temporary
  // folder.
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(info.m_nSize, FileSize(copy));
  EXPECT_EQ(info.m_nModificationTime, 1700000000u);
  EXPECT_EQ(info.m_nLastAccessTime, 1577934245u);
  // Only single bits are tested, so other attributes the file may carry do not matter.
  EXPECT_EQ(info.m_bAttribute & 0x01, 0x01) << "read-only";
  EXPECT_EQ(info.m_bAttribute & 0x10, 0) << "not a directory";
  EXPECT_EQ(Strings(info), std::vector<std::wstring>(12));
  EXPECT_EQ(info.m_wLanguage, 0);
}

// Loads three files into one object. Size, times and attributes follow the latest file and drop to
// 0 if it is missing, but strings are replaced only by a version resource. A reused object can
// thus hold the strings of one file beside the size of another.
TEST(FileVersionInfo, WhatTheFileLacksStaysAsItWas) {
  CFileVersionInfo info;
  info.LoadVersionInfo(ImagePath(L"versioned.exe").c_str());
  info.LoadVersionInfo(ImagePath(L"plain.exe").c_str());
  EXPECT_EQ(Strings(info), kVersionedStrings) << "no resource: strings untouched";
  EXPECT_EQ(info.m_nSize, FileSize(ImagePath(L"plain.exe")));
  info.LoadVersionInfo(L"C:\\no\\such\\file.exe");
  EXPECT_EQ(info.m_nSize, 0u);
  EXPECT_EQ(info.m_nModificationTime, 0u);
  EXPECT_EQ(info.m_bAttribute, 0);
  EXPECT_EQ(Strings(info), kVersionedStrings);
}

TEST(FileVersionInfo, StreamRoundTrip) {
  CFileVersionInfo info;
  info.LoadVersionInfo(ImagePath(L"versioned.exe").c_str());
  // Eight different bytes, so a value cut to 32 bits would not read back equal.
  info.m_nCreationTime = 0x0102030405060708ULL;
  info.m_bAttribute = 0x21;
  MemoryStream stream;
  ASSERT_TRUE(info.WriteToStream(stream.p));
  size_t strings = 0;
  for (const std::wstring& s : kVersionedStrings) strings += 4 + 2 * s.size() + 2;
  const std::vector<unsigned char> bytes = stream.Bytes();
  // The record version, the strings, four 8-byte numbers, the attribute byte, then language and
  // code page.
  EXPECT_EQ(bytes.size(), 4 + strings + 4 * 8 + 1 + 2 + 2);
  // Record version 1, low byte first, then the byte length of the product version with its zero: 2
  // * 7 + 2 = 16.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8), (std::vector<unsigned char>{1, 0, 0, 0, 16, 0, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 5, bytes.end()), (std::vector<unsigned char>{0x21, 0x09, 0x04, 0xB0, 0x04}));

  stream.Rewind();
  CFileVersionInfo back;
  back.ReadFromStream(stream.p);
  EXPECT_EQ(Strings(back), kVersionedStrings);
  EXPECT_EQ(back.m_nSize, info.m_nSize);
  EXPECT_EQ(back.m_nCreationTime, info.m_nCreationTime);
  EXPECT_EQ(back.m_nModificationTime, info.m_nModificationTime);
  EXPECT_EQ(back.m_nLastAccessTime, info.m_nLastAccessTime);
  EXPECT_EQ(back.m_bAttribute, 0x21);
  EXPECT_EQ(back.m_wLanguage, 0x0409);
  EXPECT_EQ(back.m_wCodePage, 0x04B0);
  // Reading must stop right at the end of the record, so that other data can follow it in a
  // stream.
  EXPECT_EQ(stream.Position(), bytes.size());
}

TEST(FileVersionInfo, OtherRecordVersionIsNotRead) {
  // Record version 2, followed by a well-formed "abc" of 2 * 3 + 2 = 8 bytes. Only the 4 version
  // bytes may be consumed, and the object stays empty.
  MemoryStream stream({2, 0, 0, 0, 8, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0});
  CFileVersionInfo info;
  info.ReadFromStream(stream.p);
  EXPECT_EQ(Strings(info), std::vector<std::wstring>(12));
  EXPECT_EQ(info.m_nSize, 0u);
  EXPECT_EQ(stream.Position(), 4u);
}

TEST(FileVersionInfo, CreatedByRuntimeClass) {
  CObject* object = RUNTIME_CLASS(CFileVersionInfo)->CreateObject();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CFileVersionInfo)));
  delete object;
  // Looks the class up by its name as text, so renaming the class means changing this string too.
  CObject* byName = CRuntimeClass::CreateObject("CFileVersionInfo");
  // The downcast gives null for a null pointer and for an object of another class, so one check
  // covers both.
  EXPECT_NE(DYNAMIC_DOWNCAST(CFileVersionInfo, byName), nullptr);
  delete byName;
}

}  // namespace
