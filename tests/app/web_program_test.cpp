// The program and the maker's site stand-in: the update offer at start-up and its "Do not ask
// again", and feedback sent from the ribbon's command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"
#include "servers.h"

namespace {

using web_test::PythonServer;
using web_test::ReadFileBytes;
using web_test::WriteFileBytes;

constexpr WCHAR kCompanyKey[] = L"Software\\Velkorin";

// The profile value "Settings"/"UpgradeTips" below the company key (the profile is fresh for
// each run, so one application key holds it), or -1 when there is none.
long UpgradeTips() {
  HKEY hCompany = nullptr;
  // A missing company key gives the same -1 as a missing value, so a caller can't tell a profile
  // never written from one without this setting.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kCompanyKey, 0, KEY_READ, &hCompany) != ERROR_SUCCESS) return -1;
  long found = -1;
  WCHAR name[256];
  // Each subkey is tried in turn until one holds the value. A subkey without it leaves found at -1
  // and the search goes on; the enumeration failing, normally because the subkeys are used up,
  // ends it.
  for (DWORD i = 0; found < 0; ++i) {
    DWORD chars = 256;
    if (::RegEnumKeyExW(hCompany, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Both sizes are set anew on every pass, chars above and size here, because the registry calls
    // overwrite them with the length they returned.
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(hCompany, (std::wstring(name) + L"\\Settings").c_str(), L"UpgradeTips", RRF_RT_REG_DWORD,
                       nullptr, &value, &size) == ERROR_SUCCESS)
      found = static_cast<long>(value);
  }
  ::RegCloseKey(hCompany);
  return found;
}

// A site whose online settings announce the given version.
class SiteRun {
 public:
  // The server starts first because the edited settings go into its state folder. They are in
  // place once the constructor returns, so the program must be launched after that.
  explicit SiteRun(const char* version) : m_site("program-site", SITE_SERVER, "--remove") {
    std::string settings = ReadFileBytes(web_test::WinPath(SITE_SERVER_DIR "/site/NetworkSettings.asp"));
    // The 24 characters replaced are the whole search text, version included. Stepping one past
    // the match matters when the version is "1.0": the replacement then equals the search text,
    // and searching again from the same position would never end.
    for (size_t at = 0; (at = settings.find("CurrentTarvikVersion=1.0", at)) != std::string::npos; ++at)
      settings.replace(at, 24, std::string("CurrentTarvikVersion=") + version);
    ::CreateDirectoryW(m_site.StatePath(L"site"), nullptr);
    WriteFileBytes(m_site.StatePath(L"site\\NetworkSettings.asp"), settings);
  }
  // Port 0 means that the server did not come up; tests check this before they use Base.
  bool Started() const { return m_site.Port() != 0; }
  std::wstring Base() const { return std::wstring(m_site.Url(L"/tarvik").GetString()); }
  std::string Log() const { return ReadFileBytes(m_site.StatePath(L"requests.log")); }

 private:
  PythonServer m_site;
};

// After Launch the probe does not know the frame: the "ready <frame>" line names it.
bool WaitReadyThenClose(CProbedProgram& program) {
  std::string ready;
  if (!program.WaitFor("ready ", &ready)) return false;
  // The handle follows the six characters of "ready " in hexadecimal. 32 bits are enough for it,
  // as Windows keeps window handles within that range even for 64-bit programs.
  HWND hFrame = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(ready.c_str() + 6, nullptr, 16)));
  return ::PostMessageW(hFrame, WM_CLOSE, 0, 0) && program.WaitExit();
}

// Posted rather than sent, so the test does not wait inside the handler of a button that may open
// a further modal window.
void Click(HWND hDialog, int id) {
  ::PostMessageW(hDialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, id)));
}

// The same profile serves two launches: the first answers the offer and stores the choice, the
// second must come up without a dialog.
TEST(ProgramWeb, LaterWithTheBoxTickedStopsTheOffer) {
  SiteRun site("1.1");
  ASSERT_TRUE(site.Started());
  CProgramRun run(L"web-later");
  run.SetEnvironment(L"TARVIK_SITE", site.Base());
  ASSERT_TRUE(run->Launch());
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal dialog ", &line)) << Joined(run->Lines());
  EXPECT_NE(line.find("New Tarvik Availability"), std::string::npos) << line;
  HWND hDialog = DialogFromLine(line);
  EXPECT_EQ(WindowText(::GetDlgItem(hDialog, IDC_NEW_VERSION_TITLE)), L"Tarvik    1.1");
  ::SendMessageW(::GetDlgItem(hDialog, IDC_NEW_VERSION_DONT_ASK), BM_SETCHECK, BST_CHECKED, 0);
  Click(hDialog, IDC_NEW_VERSION_LATER);
  ASSERT_TRUE(WaitReadyThenClose(run.Program())) << Joined(run->Lines());
  // Read after the program has exited, so a value written as late as shutdown is seen too.
  EXPECT_EQ(UpgradeTips(), 1);
  EXPECT_TRUE(run->Since(0, "shell ").empty()) << "Later opens nothing: " << Joined(run->Since(0, "shell "));

  run.Restart();
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_TRUE(run->Sync());
  // The search covers the log from its beginning and the first launch did show a dialog, so this
  // relies on Restart beginning a new log while keeping the profile.
  EXPECT_TRUE(run->Since(0, "modal dialog ").empty()) << "no offer after Do not ask again";
  ASSERT_TRUE(run->Close());
}

TEST(ProgramWeb, UpdateOpensTheDownloadAndStoresNothing) {
  SiteRun site("1.1");
  ASSERT_TRUE(site.Started());
  CProgramRun run(L"web-update");
  run.SetEnvironment(L"TARVIK_SITE", site.Base());
  ASSERT_TRUE(run->Launch());
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal dialog ", &line)) << Joined(run->Lines());
  Click(DialogFromLine(line), IDOK);
  ASSERT_TRUE(WaitReadyThenClose(run.Program())) << Joined(run->Lines());
  const std::vector<std::string> shell = run->Since(0, "shell ");
  ASSERT_EQ(shell.size(), 1u) << Joined(run->Lines());
  EXPECT_EQ(shell[0].rfind("shell open " + ToUtf8(site.Base()) + "/", 0), 0u) << shell[0];
  // -1 says the value is absent, which differs from a stored 0: accepting the update must not
  // write the setting at all.
  EXPECT_EQ(UpgradeTips(), -1);
}

TEST(ProgramWeb, FeedbackCommandSendsTheDialogsQuery) {
  // With "1.0" the replacement leaves the settings text as it was, so the site announces no newer
  // version and no offer gets in the way of the feedback dialog.
  SiteRun site("1.0");
  ASSERT_TRUE(site.Started());
  CProgramRun run(L"web-feedback");
  run.SetEnvironment(L"TARVIK_SITE", site.Base());
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_TRUE(run->Sync());
  EXPECT_TRUE(run->Since(0, "modal dialog ").empty()) << "version 1.0 offers nothing";
  // Taken before the command is posted, so the waits below can't be satisfied by older lines and
  // can't miss a dialog that opens quickly.
  const size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_PRODUCT_FEEDBACK, 0);
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal dialog ", &line, mark)) << Joined(run->Lines());
  EXPECT_NE(line.find("Feedback"), std::string::npos) << line;
  HWND hDialog = DialogFromLine(line);
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FEEDBACK_SUBJECT), L"From the program");
  // The ampersand would split the query into another field if it were sent unescaped; the log
  // below must show the content in one piece.
  SetWindowTextOf(::GetDlgItem(hDialog, IDC_FEEDBACK_CONTENT), L"It works & it's fast");
  Click(hDialog, IDOK);
  ASSERT_TRUE(run->WaitFor("msgbox ", &line, mark)) << Joined(run->Lines());
  EXPECT_NE(line.find("We have received your feedback."), std::string::npos) << line;
  EXPECT_TRUE(run->Sync());
  // The whole log is compared, so an additional logged request, a missing field or another field
  // order fails as well.
  EXPECT_EQ(site.Log(),
            "[[\"function\", \"AddFeedBack\"], [\"Product\", \"Tarvik\"], [\"subject\", \"From the program\"], "
            "[\"content\", \"It works & it's fast\"]]\n");
  ASSERT_TRUE(run->Close());
}

}  // namespace
