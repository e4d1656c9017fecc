// The program's pieces that need no window of their own: the report upload against a loopback
// FTP server, which addresses the help command hands to the shell, and the search path the
// frame extends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ftp_upload.h"
#include "main_frame.h"
#include "site_address.h"

namespace {

// The servers run natively; they see Unix paths, the test sees the same folder on drive Z:.
CString WinPath(const std::string& unixPath) {
  CString p(unixPath.c_str());
  p.Replace(L'/', L'\\');
  return L"Z:" + p;
}

bool Exists(const CString& path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Stands in for the main frame: the settings, and a count of the times the options were asked.
class CTestUploadHost : public CFtpUploadHost {
 public:
  CProjectSettings settings;
  int nAsked = 0;
  CProjectSettings& GetUploadSettings() override { return settings; }
  void AskForUploadAccount() override { ++nAsked; }
};

class FtpUpload : public testing::Test {
 protected:
  static std::string s_dir;
  static unsigned s_ftpPort;

  static void SetUpTestSuite() {
    char dir[128];
    snprintf(dir, sizeof dir, "/tmp/app-ftp-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    s_dir = dir;
    ::CreateDirectoryW(WinPath(s_dir), nullptr);
    CString cmd;
    cmd.Format(L"/usr/bin/python3 %hs/loopback_servers.py %hs", LOOPBACK_SERVERS_DIR, dir);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    if (pi.hThread) ::CloseHandle(pi.hThread);
    CString ports = WinPath(s_dir + "/ports");
    for (int i = 0; i < 400 && !Exists(ports); ++i) ::Sleep(50);
    std::ifstream in(CStringA(ports).GetString());
    unsigned http = 0;
    in >> http >> s_ftpPort;
  }

  static void TearDownTestSuite() {
    HANDLE h = ::CreateFileW(WinPath(s_dir + "/stop"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }

  void SetUp() override {
    ASSERT_NE(s_ftpPort, 0u) << "the loopback servers did not start";
    AfxSetMessageBoxHook([this](LPCWSTR lpszText, UINT) {
      boxes.push_back(lpszText ? lpszText : L"");
      return IDOK;
    });
    local = WinPath(s_dir + "/report-" + std::to_string(++s_nFile) + ".htm");
    std::ofstream(CStringA(local).GetString(), std::ios::binary) << "<html>report\r\n\x01\x02</html>";
    host.settings.m_strFtpServer.Format(L"127.0.0.1:%u", s_ftpPort);
    host.settings.m_strFtpAccount = L"tarvik";
    host.settings.m_strFtpPassword = L"secret";
  }
  void TearDown() override { AfxSetMessageBoxHook(nullptr); }

  CString Remote(const char* folder, const CString& name) {
    return WinPath(s_dir + "/ftp/" + folder) + (folder[0] ? L"\\" : L"") + name;
  }

  static int s_nFile;
  CTestUploadHost host;
  CString local;
  std::vector<std::wstring> boxes;
};

std::string FtpUpload::s_dir;
unsigned FtpUpload::s_ftpPort = 0;
int FtpUpload::s_nFile = 0;

std::string ReadFile(const CString& path) {
  std::ifstream in(CStringA(path).GetString(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(FtpUpload, SendsTheFileWholeToTheAccountsStartFolder) {
  ASSERT_TRUE(UploadFileToFtpServer(&host, local, L"first.htm"));
  EXPECT_EQ(ReadFile(Remote("", L"first.htm")), ReadFile(local));
  EXPECT_EQ(host.nAsked, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FtpUpload, SendsIntoTheRemoteDirectory) {
  host.settings.m_strFtpRemoteDirectory = L"reports";
  ASSERT_TRUE(UploadFileToFtpServer(&host, local, L"second.htm"));
  EXPECT_EQ(ReadFile(Remote("reports", L"second.htm")), ReadFile(local));
}

TEST_F(FtpUpload, AMissingRemoteDirectoryFailsWithoutSending) {
  host.settings.m_strFtpRemoteDirectory = L"no-such-folder";
  EXPECT_FALSE(UploadFileToFtpServer(&host, local, L"third.htm"));
  EXPECT_FALSE(Exists(Remote("", L"third.htm")));
  EXPECT_FALSE(Exists(Remote("reports", L"third.htm")));
}

TEST_F(FtpUpload, AWrongPasswordFailsAndShowsTheErrorBox) {
  host.settings.m_strFtpPassword = L"wrong";
  EXPECT_FALSE(UploadFileToFtpServer(&host, local, L"fourth.htm"));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(Exists(Remote("", L"fourth.htm")));
}

TEST_F(FtpUpload, AnEmptyServerAsksForTheAccountFirstAndFailsWhenStillEmpty) {
  host.settings.m_strFtpServer.Empty();
  EXPECT_FALSE(UploadFileToFtpServer(&host, local, L"fifth.htm"));
  EXPECT_EQ(host.nAsked, 1);
  EXPECT_FALSE(Exists(Remote("", L"fifth.htm")));
}

TEST(FtpServerText, SplitsAnOptionalPort) {
  struct Case {
    const wchar_t* text;
    BOOL ok;
    const wchar_t* host;
    INTERNET_PORT port;
  };
  const Case cases[] = {
      {L"ftp.example", TRUE, L"ftp.example", 21},   {L"10.0.0.1:2121", TRUE, L"10.0.0.1", 2121},
      {L"host:65535", TRUE, L"host", 65535},        {L"host:0", FALSE, L"", 0},
      {L"host:65536", FALSE, L"", 0},              {L"host:", FALSE, L"", 0},
      {L"host:21a", FALSE, L"", 0},                {L"fe80::1", TRUE, L"fe80::1", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    CString host;
    INTERNET_PORT port = 0;
    EXPECT_EQ(SplitFtpServer(c.text, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST(HelpAddress, OnlyWebAddressesGoToTheShell) {
  struct Case {
    const wchar_t* address;
    BOOL web;
  };
  const Case cases[] = {
      {L"http://help.example/tarvik", TRUE}, {L"HTTP://HELP.EXAMPLE/", TRUE}, {L"https://help.example", TRUE},
      {L"HtTpS://x", TRUE},                  {L"http://", FALSE},              {L"http:///path", FALSE},
      {L"file:///C:/windows/notepad.exe", FALSE}, {L"\\\\server\\share\\help.htm", FALSE},
      {L"C:\\x.exe", FALSE},                 {L"javascript:alert(1)", FALSE},  {L"", FALSE},
      {L" http://lead.example", FALSE},      {L"httpx://x", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.address).GetString());
    EXPECT_EQ(IsWebAddress(c.address), c.web);
  }
  EXPECT_FALSE(IsWebAddress(nullptr));
}

TEST(SiteAddress, ComesFromOneBaseThatTheEnvironmentReplaces) {
  ::SetEnvironmentVariableW(L"TARVIK_SITE", L"http://127.0.0.1:8080/site/");
  EXPECT_EQ(GetSiteBase(), L"http://127.0.0.1:8080/site");
  EXPECT_EQ(GetReportCoverAddress(), L"http://127.0.0.1:8080/site/TempReportCover.htm");
  ::SetEnvironmentVariableW(L"TARVIK_SITE", nullptr);
  EXPECT_EQ(GetSiteBase(), L"http://www.velkorin.example/tarvik");
  for (const CString& address : {GetWebServiceAddress(), GetReportCoverAddress(), GetRecentReportIconAddress(),
                                 GetReleaseNotesAddress(), GetHelpAddress(), GetInstallerAddress(), GetHomePageAddress()})
    EXPECT_EQ(address.Find(L"http://www.velkorin.example/tarvik/"), 0) << CStringA(address).GetString();
}

TEST(DriversPath, ALongPathIsKeptWholeAndTheDriversFolderAppended) {
  WCHAR saved[32768] = {};
  DWORD nSaved = ::GetEnvironmentVariableW(L"PATH", saved, 32768);
  WCHAR root[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  const CString drivers = CString(L";") + root + L"\\System32\\Drivers\\";
  for (int length : {0, 100, 20479, 20480, 25000}) {
    SCOPED_TRACE(length);
    CString path;
    for (int i = 0; path.GetLength() < length; ++i) path.AppendFormat(L"C:\\tools\\bin%d;", i);
    path = path.Left(length);
    ::SetEnvironmentVariableW(L"PATH", path);
    CMainFrame::AppendDriversToPath();
    DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::vector<WCHAR> got(n);
    ::GetEnvironmentVariableW(L"PATH", got.data(), n);
    EXPECT_EQ(CString(got.data()), path + drivers);
  }
  ::SetEnvironmentVariableW(L"PATH", nSaved ? saved : nullptr);
}
