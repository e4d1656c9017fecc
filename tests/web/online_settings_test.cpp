// The online settings: the language section, the download from the site stand-in and the
// reading of its keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online_settings.h"
#include "servers.h"

namespace {

using web_test::PythonServer;
using web_test::WaitFor;
using web_test::WriteFileBytes;

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

// Values the reader starts from, as the application's built-in ones would be.
COnlineSettings Defaults() {
  COnlineSettings d;
  const wchar_t* const values[kOnlineSettingCount] = {
      L"http://builtin.invalid/tarvik/Service.asp", L"builtin@mail.invalid", L"smtp.builtin.invalid",
      L"builtin-account", L"", L"1.0", L"0000-00-00", L"http://builtin.invalid/help",
      L"http://builtin.invalid/tarvik/ReleaseNotes.htm"};
  for (int key = 0; key < kOnlineSettingCount; ++key) d.value[key] = values[key];
  return d;
}

// A program folder of its own, ending with "\".
class ProgramFolder {
 public:
  ProgramFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_path.Format(L"%starvik-web-%lu-%lu\\", temp, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryW(m_path, nullptr);
  }
  ~ProgramFolder() {
    RemoveDirectoryW(m_path + kOnlineSettingsFileName);
    RemoveDirectoryW(m_path);
  }
  const CString& Path() const { return m_path; }
  // Names of what the folder holds.
  std::wstring Listing() const {
    std::wstring names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(m_path + L"*", &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..")) names += std::wstring(found.cFileName) + L";";
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

 private:
  CString m_path;
};

class SiteSettings : public testing::Test {
 protected:
  static std::unique_ptr<PythonServer> s_site;
  static void SetUpTestSuite() { s_site = std::make_unique<PythonServer>("site", SITE_SERVER, "--remove"); }
  static void TearDownTestSuite() { s_site.reset(); }
  void SetUp() override {
    ASSERT_NE(s_site->Port(), 0u) << "the site stand-in did not start";
    CreateDirectoryW(s_site->StatePath(L"site"), nullptr);
  }
  void TearDown() override { DeleteFileW(s_site->StatePath(L"site\\NetworkSettings.asp")); }
  static CString Site() { return s_site->Url(L"/tarvik"); }
  // Serves these contents as the online settings file instead of the site's own.
  static void Offer(const std::string& contents) {
    WriteFileBytes(s_site->StatePath(L"site\\NetworkSettings.asp"), contents);
  }
  // The values the site's own file has in a section.
  static COnlineSettings SiteValues(const wchar_t* section) {
    const CString base = Site();
    const bool chinese = wcscmp(section, L"804") == 0;
    COnlineSettings v;
    v[kRegisterServirceUrl] = base + L"/Service.asp";
    v[kSupportEmail] = L"crash-reports@velkorin.example";
    v[kSMTPServer] = L"127.0.0.1";
    v[kSMTPAccount] = L"crash-reports";
    v[kSMTPPassword] = L"";
    v[kCurrentTarvikVersion] = L"1.0";
    v[kTarvikReleaseDate] = L"2026-12-01";
    v[kTarvikHelpUrl] = base + (chinese ? L"/zh/help/index.htm" : L"/help/index.htm");
    v[kReleaseNotes] = base + (chinese ? L"/zh/ReleaseNotes.htm" : L"/ReleaseNotes.htm");
    return v;
  }
  static void ExpectValues(const COnlineSettings& got, const COnlineSettings& expected) {
    for (int key = 0; key < kOnlineSettingCount; ++key) {
      SCOPED_TRACE(CStringA(OnlineSettingName(OnlineSetting(key))).GetString());
      EXPECT_EQ(W(got.value[key]), W(expected.value[key]));
    }
  }
};
std::unique_ptr<PythonServer> SiteSettings::s_site;

TEST(OnlineSettingKeys, NamesInReadOrder) {
  const wchar_t* const names[] = {L"RegisterServirceUrl", L"SupportEmail",       L"SMTPServer",
                                  L"SMTPAccount",         L"SMTPPassword",       L"CurrentTarvikVersion",
                                  L"TarvikReleaseDate",   L"TarvikHelpUrl",      L"ReleaseNotes"};
  for (int key = 0; key < kOnlineSettingCount; ++key) EXPECT_STREQ(OnlineSettingName(OnlineSetting(key)), names[key]);
  EXPECT_STREQ(OnlineSettingName(kOnlineSettingCount), L"");
}

// The locale of this run comes from TARVIK_LOCALE (CTest runs the program in several).
struct LocaleCase {
  const wchar_t* locale;
  LCID lcid;
  const wchar_t* section;
};
const LocaleCase kLocales[] = {
    {L"", 0x0409, L"409"}, {L"C.UTF-8", 0x0409, L"409"}, {L"zh_CN.UTF-8", 0x0804, L"804"}, {L"en_GB.UTF-8", 0x0809, L"804"},
};
const LocaleCase& ThisRunsLocale() {
  wchar_t locale[64] = {};
  GetEnvironmentVariableW(L"TARVIK_LOCALE", locale, 64);
  for (const LocaleCase& c : kLocales)
    if (wcscmp(c.locale, locale) == 0) return c;
  ADD_FAILURE() << "no case for the locale " << CStringA(locale).GetString();
  return kLocales[0];
}

TEST(OnlineSettingsLocale, SectionFollowsTheSystemLocale) {
  const LocaleCase& c = ThisRunsLocale();
  EXPECT_EQ(GetSystemDefaultLCID(), c.lcid);
  EXPECT_EQ(W(GetLanguageSection()), c.section);
}

TEST_F(SiteSettings, LocaleSectionValuesReplaceTheDefaults) {
  ProgramFolder folder;
  COnlineSettings values = Defaults();
  const CString section = GetLanguageSection();
  EXPECT_EQ(W(section), ThisRunsLocale().section);
  ASSERT_TRUE(ReadOnlineSettings(folder.Path(), Site(), section, values));
  ExpectValues(values, SiteValues(section));
  EXPECT_EQ(folder.Listing(), L"") << "the downloaded file is deleted after reading";
}

TEST_F(SiteSettings, BothSectionsOfTheSitesFile) {
  for (const wchar_t* section : {L"409", L"804"}) {
    SCOPED_TRACE(CStringA(section).GetString());
    ProgramFolder folder;
    COnlineSettings values = Defaults();
    ASSERT_TRUE(ReadOnlineSettings(folder.Path(), Site(), section, values));
    ExpectValues(values, SiteValues(section));
  }
}

TEST_F(SiteSettings, MissingKeysKeepTheirDefaults) {
  Offer("[409]\r\nCurrentTarvikVersion=1.1\r\nRegisterServirceUrl=http://other/Service.asp\r\n"
        "TarvikHelpUrl=\r\n[804]\r\nSMTPServer=mail.zh\r\n");
  ProgramFolder folder;
  COnlineSettings values = Defaults();
  ASSERT_TRUE(ReadOnlineSettings(folder.Path(), Site(), L"409", values));
  COnlineSettings expected = Defaults();
  expected[kCurrentTarvikVersion] = L"1.1";
  expected[kRegisterServirceUrl] = L"http://other/Service.asp";
  expected[kTarvikHelpUrl] = L"";  // present but empty is a value, not a missing key
  ExpectValues(values, expected);
}

TEST_F(SiteSettings, LongValuesKeep254Characters) {
  const std::string longValue = "http://h/" + std::string(291, 'x');
  ASSERT_EQ(longValue.size(), 300u);
  Offer("[409]\r\nReleaseNotes=" + longValue + "\r\nSupportEmail=" + std::string(254, 'm') + "\r\n");
  ProgramFolder folder;
  COnlineSettings values = Defaults();
  ASSERT_TRUE(ReadOnlineSettings(folder.Path(), Site(), L"409", values));
  EXPECT_EQ(W(values[kReleaseNotes]), std::wstring(longValue.begin(), longValue.begin() + 254));
  EXPECT_EQ(values[kSupportEmail].GetLength(), 254);
}

TEST_F(SiteSettings, DamagedFilesGiveDefaultsWhereNothingCanBeRead) {
  struct Damaged {
    const char* what;
    std::string contents;
    OnlineSetting key;
    const wchar_t* value;  // null: the default
  };
  const Damaged cases[] = {
      {"empty file", "", kCurrentTarvikVersion, nullptr},
      {"binary", std::string("\x00\xff\x13[409\x00=\xfe\x01\r\n\x7f", 14), kCurrentTarvikVersion, nullptr},
      {"no section", "CurrentTarvikVersion=2.0\r\n", kCurrentTarvikVersion, nullptr},
      {"other section only", "[804]\r\nCurrentTarvikVersion=2.0\r\n", kCurrentTarvikVersion, nullptr},
      {"unclosed header", "[409\r\nCurrentTarvikVersion=2.0\r\n", kCurrentTarvikVersion, nullptr},
      {"lines without =", "[409]\r\nCurrentTarvikVersion\r\n=3.0\r\nTarvikReleaseDate=2027-02-02\r\n",
       kCurrentTarvikVersion, nullptr},
      {"readable key among junk", "[409]\r\n\x01\x02garbage\r\nTarvikReleaseDate=2027-02-02\r\n", kTarvikReleaseDate,
       L"2027-02-02"},
      {"blanks around", "[409]\r\n  CurrentTarvikVersion  =  1.5  \r\n", kCurrentTarvikVersion, L"1.5"},
      {"first of two", "[409]\r\nCurrentTarvikVersion=1.2\r\nCurrentTarvikVersion=1.3\r\n", kCurrentTarvikVersion,
       L"1.2"},
      {"lone LF lines", "[409]\nCurrentTarvikVersion=1.4\n", kCurrentTarvikVersion, L"1.4"},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    Offer(c.contents);
    ProgramFolder folder;
    COnlineSettings values = Defaults();
    ASSERT_TRUE(ReadOnlineSettings(folder.Path(), Site(), L"409", values));
    EXPECT_EQ(W(values[c.key]), c.value ? std::wstring(c.value) : W(Defaults()[c.key]));
    EXPECT_EQ(W(values[kSupportEmail]), W(Defaults()[kSupportEmail]));
    EXPECT_EQ(folder.Listing(), L"");
  }
}

TEST_F(SiteSettings, FailedDownloadsLeaveEveryValue) {
  struct Failing {
    const char* what;
    CString site;
    bool folderInTheWay;
  };
  const Failing cases[] = {
      {"not on the site", s_site->Url(L"/elsewhere"), false},
      {"server down", L"http://127.0.0.1:1/tarvik", false},
      {"no http address", L"ftp://127.0.0.1/tarvik", false},
      {"a folder in the file's place", Site(), true},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    if (c.folderInTheWay) {
      ASSERT_TRUE(CreateDirectoryW(folder.Path() + kOnlineSettingsFileName, nullptr));
    }
    COnlineSettings values = Defaults();
    values[kSMTPPassword] = L"kept";
    EXPECT_FALSE(ReadOnlineSettings(folder.Path(), c.site, L"409", values));
    COnlineSettings expected = Defaults();
    expected[kSMTPPassword] = L"kept";
    ExpectValues(values, expected);
    EXPECT_EQ(folder.Listing(), c.folderInTheWay ? L"NetworkSettings.asp;" : L"");
  }
}

TEST(UpdateOffer, CurrentVersionReadAsANumber) {
  struct Case {
    const wchar_t* version;
    BOOL newer;
  };
  const Case cases[] = {
      {L"1.0", FALSE}, {L"1.01", TRUE}, {L"1.1", TRUE},  {L"2", TRUE},      {L"0.9", FALSE},
      {L"1", FALSE},   {L"abc", FALSE}, {L"", FALSE},    {L" 1.5", TRUE},   {L"1.0.1", FALSE},
      {L"1.2beta", TRUE}, {L"-3", FALSE}, {L"inf", FALSE}, {L"nan", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.version).GetString());
    EXPECT_EQ(IsNewerVersion(c.version), c.newer);
  }
  EXPECT_FALSE(IsNewerVersion(nullptr));
}

}  // namespace
