/*
 * Checks the file digests against known MD5 and SHA-1 values, and the signer details read from
 * executables against the certificates those images were signed with. The digest tests write their
 * input into a temporary folder that disappears with the test, while the signer tests read
 * prebuilt images and change nothing but a private copy. Signing times are compared in local time,
 * the end of a certificate's validity in UTC. A fresh result object goes into each signer lookup,
 * so no value can be left over from an earlier one.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_digest.h"
#include "file_signer.h"
#include "test_support.h"

namespace {

using apputil_test::ImagePath;
using apputil_test::TempFolder;

// Passes the length along, so an embedded null would show up as a difference instead of cutting
// the text short.
std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

// The expected digests are lowercase hex and are compared exactly, so uppercase output would fail.
struct DigestCase {
  const char* what;
  std::string content;
  const wchar_t* md5;
  const wchar_t* sha1;
};

TEST(FileDigest, KnownValues) {
  const DigestCase cases[] = {
      {"empty", "", L"d41d8cd98f00b204e9800998ecf8427e", L"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", L"900150983cd24fb0d6963f7d28e17f72", L"a9993e364706816aba3e25717850c26c9cd0d89d"},
      // Larger than one read: the whole file must reach the hash, not a prefix.
      {"a million a", std::string(1000000, 'a'), L"7707d6ae4e027c70eea2a935c2296f21",
       L"34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  TempFolder folder(L"digest");
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = folder.File(L"data.bin", c.content);
    // Declared inside the loop because the digest functions append: a string kept from the
    // previous case would hold two digests.
    CString md5, sha1;
    EXPECT_TRUE(GetFileMD5(path.c_str(), md5));
    EXPECT_TRUE(GetFileSHA1(path.c_str(), sha1));
    EXPECT_EQ(W(md5), c.md5);
    EXPECT_EQ(W(sha1), c.sha1);
  }
}

TEST(FileDigest, DigestIsAppendedAndMissingFileFails) {
  TempFolder folder(L"digest2");
  const std::wstring path = folder.File(L"abc.txt", "abc");
  CString text(L"md5:");
  EXPECT_TRUE(GetFileMD5(path.c_str(), text));
  EXPECT_EQ(W(text), L"md5:900150983cd24fb0d6963f7d28e17f72");

  CString untouched;
  EXPECT_FALSE(GetFileMD5((folder.path + L"missing.bin").c_str(), untouched));
  EXPECT_FALSE(GetFileSHA1((folder.path + L"missing.bin").c_str(), untouched));
  // A failed call must not leave a partial digest behind.
  EXPECT_EQ(W(untouched), L"");
}

// The test signer's certificate (tests/fixtures/apputil): serial 5A17C0DE01, self-issued.
const wchar_t kSerial[] = L"5a17c0de01";
// Expected as issuer and as subject, because the certificate is self-issued.
const wchar_t kSignerName[] = L"Tarvik Test Signer";

// SYSTEMTIME is eight WORDs without padding, so comparing the bytes compares exactly the fields.
bool IsZero(const SYSTEMTIME& t) {
  const SYSTEMTIME zero = {};
  return memcmp(&t, &zero, sizeof t) == 0;
}

TEST(FileSigner, UnsignedAndMissingFilesHaveNoSigner) {
  for (const std::wstring& path : {ImagePath(L"plain.exe"), ImagePath(L"no-such-image.exe")}) {
    SCOPED_TRACE(testing::PrintToString(path));
    SignerInfo info;
    EXPECT_FALSE(GetFileSignerInfo(path.c_str(), info));
    EXPECT_EQ(W(info.strSerialNumber), L"");
  }
}

TEST(FileSigner, SignedWithoutTimeStamp) {
  SignerInfo info;
  ASSERT_TRUE(GetFileSignerInfo(ImagePath(L"signed.exe").c_str(), info));
  EXPECT_EQ(W(info.strSerialNumber), kSerial);
  EXPECT_EQ(W(info.strIssuer), kSignerName);
  EXPECT_EQ(W(info.strSubject), kSignerName);
  EXPECT_TRUE(IsZero(info.stSigningTime)) << "no time stamp, no signing time";
}

TEST(FileSigner, TimeStampGivesTheSigningTimeInLocalTime) {
  SignerInfo info;
  ASSERT_TRUE(GetFileSignerInfo(ImagePath(L"timestamped.exe").c_str(), info));
  EXPECT_EQ(W(info.strSerialNumber), kSerial) << "the file's signer, not the time-stamp authority";
  EXPECT_EQ(W(info.strSubject), kSignerName);

  // Stamped at 1700000000 seconds after 1970, 2023-11-14 22:13:20 UTC.
  const ULONGLONG t = 1700000000ULL * 10000000ULL + 116444736000000000ULL;
  // FILETIME counts 100 ns ticks from 1601, so t is 133444736000000000, split here into its low
  // and high halves.
  FILETIME utc = {DWORD(t), DWORD(t >> 32)}, local;
  SYSTEMTIME expected;
  // This call applies the zone offset and daylight setting in force now, not those of the stamped
  // date. The expected hour therefore matches only a reader that converts in the same way.
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &expected));
  const SYSTEMTIME& got = info.stSigningTime;
  EXPECT_EQ(got.wYear, expected.wYear);
  EXPECT_EQ(got.wMonth, expected.wMonth);
  EXPECT_EQ(got.wDay, expected.wDay);
  EXPECT_EQ(got.wHour, expected.wHour);
  EXPECT_EQ(got.wMinute, expected.wMinute);
  EXPECT_EQ(got.wSecond, expected.wSecond);
}

TEST(FileSigner, CounterSignatureGivesTheSigningTime) {
  const std::wstring path = ImagePath(L"countersigned.exe");
  SignerInfo info;
  ASSERT_TRUE(GetFileSignerInfo(path.c_str(), info));
  EXPECT_EQ(W(info.strSerialNumber), kSerial);
  EXPECT_EQ(W(info.strIssuer), kSignerName);
  ASSERT_FALSE(IsZero(info.stSigningTime));

  // Stamped while the image was signed, moments before the signed file was written.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME written = {}, local = {}, stamped = {};
  GetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  // The write time is in UTC and the signing time is local, so one has to be converted before they
  // can be subtracted.
  ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
  ASSERT_TRUE(SystemTimeToFileTime(&info.stSigningTime, &stamped));
  const auto ticks = [](const FILETIME& f) { return (LONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  // Positive when the file was written after the stamp. A stamp 5 seconds before the write gives
  // 50000000 ticks, inside the window of -2 to 300 seconds. Rewriting the image later moves its
  // write time and can push it out of the window.
  const LONGLONG apart = ticks(local) - ticks(stamped);
  EXPECT_GE(apart, -2 * 10000000LL) << "signing time after the file was written";
  EXPECT_LE(apart, 300 * 10000000LL) << "signing time long before the file was written";
}

// The end of the signer certificate's validity, in UTC, for each signer of the fixtures
// (tests/fixtures/apputil: signer.pem and expired-signer.pem).
TEST(FileSigner, ValidityEndOfTheSignerCertificate) {
  struct Case {
    const wchar_t* image;
    SYSTEMTIME end;
  };
  // The third number of a SYSTEMTIME is the day of the week; it is left 0 and not compared. The
  // first row reads 24 November 2126, 19:17:46.
  const Case cases[] = {
      {L"signed.exe", {2126, 11, 0, 24, 19, 17, 46, 0}},
      {L"timestamped.exe", {2126, 11, 0, 24, 19, 17, 46, 0}},  // the signer's, not the authority's
      {L"expired.exe", {2021, 1, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.image)));
    SignerInfo info;
    ASSERT_TRUE(GetFileSignerInfo(ImagePath(c.image).c_str(), info));
    SYSTEMTIME got = {};
    ASSERT_TRUE(FileTimeToSystemTime(&info.ftValidTo, &got));
    EXPECT_EQ(got.wYear, c.end.wYear);
    EXPECT_EQ(got.wMonth, c.end.wMonth);
    EXPECT_EQ(got.wDay, c.end.wDay);
    EXPECT_EQ(got.wHour, c.end.wHour);
    EXPECT_EQ(got.wMinute, c.end.wMinute);
    EXPECT_EQ(got.wSecond, c.end.wSecond);
  }
  SignerInfo expired;
  // An expired certificate does not make the lookup fail; the signer is still reported.
  ASSERT_TRUE(GetFileSignerInfo(ImagePath(L"expired.exe").c_str(), expired));
  EXPECT_EQ(W(expired.strSerialNumber), L"5a17c0de02");
  EXPECT_EQ(W(expired.strSubject), L"Tarvik Expired Signer");
}

TEST(FileSigner, DamagedSignatureIsRefused) {
  // The signed image with its signature bytes overwritten in the middle.
  TempFolder folder(L"signer");
  const std::wstring copy = folder.path + L"damaged.exe";
  ASSERT_TRUE(CopyFileW(ImagePath(L"signed.exe").c_str(), copy.c_str(), FALSE));
  HANDLE h = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD size = GetFileSize(h, nullptr);
  // Overwrites 600 bytes and leaves the last 300 alone: in a file of 10000 bytes, offsets 9100 to
  // 9699. The file has to be at least 900 bytes long for the offset to make sense.
  SetFilePointer(h, LONG(size - 900), nullptr, FILE_BEGIN);
  const std::string junk(600, '\x5A');
  DWORD written = 0;
  WriteFile(h, junk.data(), DWORD(junk.size()), &written, nullptr);
  // The handle was opened without sharing, so it must be closed before the signer lookup can open
  // the file.
  CloseHandle(h);
  SignerInfo info;
  EXPECT_FALSE(GetFileSignerInfo(copy.c_str(), info));
}

}  // namespace
