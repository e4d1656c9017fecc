// Internet sessions against loopback HTTP and FTP servers that this test starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "appfw.h"

#ifndef APPFW_TEST_DIR
#error APPFW_TEST_DIR must name this folder
#endif

namespace {

// The servers run natively; they see Unix paths, the test sees the same folder on drive Z:.
class LoopbackServers : public testing::Test {
 protected:
  // Static because the servers start once for the whole suite, while each test gets a fixture
  // object of its own.
  static std::string s_unixDir;
  static INTERNET_PORT s_httpPort;
  static INTERNET_PORT s_ftpPort;

  // Maps an absolute Unix path to the test's view of it: "/tmp/a" becomes "Z:\tmp\a".
  static CString WinPath(const std::string& unixPath) {
    CString p(unixPath.c_str());
    p.Replace(L'/', L'\\');
    return L"Z:" + p;
  }

  // Starts the servers and learns their ports from a file in the shared folder. If starting or
  // waiting fails, the ports stay zero and SetUp turns that into a failure of each test.
  static void SetUpTestSuite() {
    char dir[128];
    // Process id and tick count give each run its own folder, so a ports file from an earlier run
    // is not picked up.
    snprintf(dir, sizeof dir, "/tmp/appfw-net-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    s_unixDir = dir;
    CreateDirectoryW(WinPath(s_unixDir), nullptr);
    CString cmd;
    // %hs inserts narrow strings into a wide format.
    cmd.Format(L"/usr/bin/python3 %hs/loopback_servers.py %hs", APPFW_TEST_DIR, dir);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may modify the command line, so it needs the writable buffer and not a
    // constant string.
    if (!CreateProcessW(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    // A native process: the handles say nothing useful about it; the ports file does.
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    CString ports = WinPath(s_unixDir + "/ports");
    // Polls up to 200 times at 50 ms, about ten seconds in all, and goes on as soon as the file
    // exists.
    for (int i = 0; i < 200 && GetFileAttributesW(ports) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    std::ifstream in(CStringA(ports).GetString());
    // A ports file that cannot be opened leaves both values at zero, which counts as not started.
    unsigned http = 0, ftp = 0;
    in >> http >> ftp;
    s_httpPort = static_cast<INTERNET_PORT>(http);
    s_ftpPort = static_cast<INTERNET_PORT>(ftp);
  }

  // Creates an empty file named stop in the shared folder. The process handles were closed right
  // after the start, so nothing here can wait for or end the process through them.
  static void TearDownTestSuite() {
    CFile stop;
    stop.Open(WinPath(s_unixDir + "/stop"), CFile::modeCreate | CFile::modeWrite);
  }

  // A failed assertion in SetUp keeps the test body from running, so no test tries to connect to
  // port 0.
  void SetUp() override { ASSERT_NE(s_httpPort, 0) << "the loopback servers did not start"; }

  // The path must begin with a slash, because the format puts nothing between port and path.
  static CString Url(const wchar_t* path) {
    CString url;
    url.Format(L"http://127.0.0.1:%u%s", s_httpPort, path);
    return url;
  }

  // Reads until a call returns 0. Appending by count keeps zero bytes, which the /big body
  // contains.
  static std::string ReadAll(CInternetFile* f) {
    std::string body;
    char buf[512];
    for (UINT n; (n = f->Read(buf, sizeof buf)) != 0;) body.append(buf, n);
    return body;
  }
};

std::string LoopbackServers::s_unixDir;
INTERNET_PORT LoopbackServers::s_httpPort = 0;
INTERNET_PORT LoopbackServers::s_ftpPort = 0;

TEST_F(LoopbackServers, OpenUrlGivesStatusHeadersAndBody) {
  CInternetSession session;
  session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
  DWORD timeout = 0;
  EXPECT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, timeout));
  EXPECT_EQ(timeout, 30000u);

  struct Case {
    const wchar_t* path;
    const wchar_t* status;
    std::string body;
  };
  // 64 rounds of all 256 byte values make 16384 bytes. That takes many reads of the 512-byte
  // buffer and would reveal any text conversion or stop at a zero byte.
  std::string big;
  for (int i = 0; i < 64; ++i)
    for (int b = 0; b < 256; ++b) big += static_cast<char>(b);
  const Case cases[] = {
      {L"/hello", L"200", "hello body\r\nsecond line"},
      {L"/empty", L"200", ""},
      {L"/missing", L"404", "not here"},
      {L"/big", L"200", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.path).GetString());
    // The reload and no-cache flags make each answer come from the server and not from a local
    // copy. The caller owns the returned file and deletes it after Close.
    CStdioFile* file = session.OpenURL(
        Url(c.path), 1, INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_BINARY);
    auto* http = DYNAMIC_DOWNCAST(CHttpFile, file);
    ASSERT_NE(http, nullptr) << "an HTTP address gives an HTTP file";
    CString status;
    EXPECT_TRUE(http->QueryInfo(HTTP_QUERY_STATUS_CODE, status));
    EXPECT_STREQ(status, c.status);
    EXPECT_EQ(ReadAll(http), c.body);
    http->Close();
    delete http;
  }
}

TEST_F(LoopbackServers, RequestWithHeadersAndNoRedirect) {
  CInternetSession session(L"appfw-agent");
  CHttpConnection* conn = session.GetHttpConnection(L"127.0.0.1", s_httpPort);
  // Opening a request sends nothing yet. Headers have to be added before SendRequest, and status
  // and headers can be queried only after it.
  CHttpFile* req = conn->OpenRequest(CHttpConnection::HTTP_VERB_GET, L"/hello", nullptr, 1, nullptr, nullptr,
                                     INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT);
  req->AddRequestHeaders(L"Accept: text/*\r\n");
  req->SendRequest();
  DWORD code = 0;
  EXPECT_TRUE(req->QueryInfoStatusCode(code));
  EXPECT_EQ(code, 200u);
  CString raw;
  ASSERT_TRUE(req->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, raw));
  EXPECT_NE(raw.Find(L"X-Tarvik-Test: yes\r\n"), -1) << CStringA(raw).GetString();
  // The server repeats what it received in its own response headers, so the request can be checked
  // from the client's side.
  EXPECT_NE(raw.Find(L"X-Agent-Seen: appfw-agent\r\n"), -1) << "the session's agent name is sent";
  EXPECT_NE(raw.Find(L"X-Accept-Seen: text/*\r\n"), -1) << "the added header is sent";
  CString line;
  // Gives the first body line without its CR LF; "second line" is left unread.
  EXPECT_TRUE(req->ReadString(line));
  EXPECT_STREQ(line, L"hello body");
  req->Close();
  delete req;

  // A second request on the same connection object, made after the first was closed and deleted.
  // Without the no-redirect flag, WinINet would follow the answer and report the status of /hello.
  req = conn->OpenRequest(L"GET", L"/redirect", nullptr, 1, nullptr, nullptr,
                          INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT);
  req->SendRequest();
  EXPECT_TRUE(req->QueryInfoStatusCode(code));
  EXPECT_EQ(code, 302u) << "the redirection is left to the caller";
  ASSERT_TRUE(req->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, raw));
  EXPECT_NE(raw.Find(L"Location: /hello\r\n"), -1);
  delete req;
  conn->Close();
  delete conn;
}

TEST_F(LoopbackServers, RefusedConnectionThrows) {
  CInternetSession session;
  // Nobody listens on port 1 of the loopback address.
  CHttpConnection* conn = session.GetHttpConnection(L"127.0.0.1", static_cast<INTERNET_PORT>(1));
  // Neither this call nor the one above contacts the server for HTTP. The connection is attempted
  // in SendRequest, so that is the call inside the try block.
  CHttpFile* req = conn->OpenRequest(CHttpConnection::HTTP_VERB_GET, L"/");
  try {
    req->SendRequest();
    ADD_FAILURE() << "sending to a closed port succeeded";
  } catch (CInternetException* e) {
    EXPECT_EQ(e->m_dwError, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    e->Delete();
  }
  delete req;
  delete conn;
}

TEST_F(LoopbackServers, FtpUploadInActiveMode) {
  CString local;
  local.Format(L"%s\\upload-source.bin", WinPath(s_unixDir).GetString());
  std::string payload = "report contents\r\n";
  // 17 bytes of text and 3000 of filler make 3017. The CR LF in the text would show a line-ending
  // conversion on the way.
  payload += std::string(3000, '\x7f');
  {
    // The inner block closes the file before PutFile has to open it by name.
    CFile f(local, CFile::modeCreate | CFile::modeWrite);
    f.Write(payload.data(), static_cast<UINT>(payload.size()));
  }
  CInternetSession session;
  // The final FALSE turns passive mode off, so for the transfer the server connects back to the
  // client.
  CFtpConnection* ftp = session.GetFtpConnection(L"127.0.0.1", L"tarvik", L"secret", s_ftpPort, FALSE);
  ASSERT_NE(ftp, nullptr);
  // A refused change must leave the folder as it was: the relative "reports" that follows still
  // ends up at "/reports".
  EXPECT_FALSE(ftp->SetCurrentDirectory(L"no-such-folder"));
  EXPECT_TRUE(ftp->SetCurrentDirectory(L"reports"));
  CString cwd;
  EXPECT_TRUE(ftp->GetCurrentDirectory(cwd));
  EXPECT_STREQ(cwd, L"/reports");
  EXPECT_TRUE(ftp->PutFile(local, L"uploaded.bin"));
  ftp->Close();
  delete ftp;

  // Reads the stored file directly from the server's folder, so the check does not rely on the FTP
  // client under test.
  std::ifstream in(s_unixDir.empty() ? "" : CStringA(WinPath(s_unixDir + "/ftp/reports/uploaded.bin")).GetString(),
                   std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, payload) << "the upload is binary and complete";

  try {
    // The login takes place inside GetFtpConnection, so the lines after it run only if the login
    // was wrongly accepted.
    CFtpConnection* bad = session.GetFtpConnection(L"127.0.0.1", L"tarvik", L"wrong", s_ftpPort, FALSE);
    delete bad;
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (CInternetException* e) {
    EXPECT_NE(e->m_dwError, 0u);
    e->Delete();
  }
}

TEST(ParseUrl, SplitsServiceServerObjectAndPort) {
  struct Case {
    const wchar_t* url;
    BOOL ok;
    DWORD service;
    const wchar_t* server;
    const wchar_t* object;
    INTERNET_PORT port;
  };
  // A port in the address wins; otherwise the scheme gives it: 80, 443 or 21. A missing path
  // becomes "/", and the query stays part of the object.
  const Case cases[] = {
      {L"http://127.0.0.1:8080/a/b.asp?x=1&y=2", TRUE, AFX_INET_SERVICE_HTTP, L"127.0.0.1", L"/a/b.asp?x=1&y=2", 8080},
      {L"http://www.example.test", TRUE, AFX_INET_SERVICE_HTTP, L"www.example.test", L"/", 80},
      {L"https://secure.test/x", TRUE, AFX_INET_SERVICE_HTTPS, L"secure.test", L"/x", 443},
      {L"ftp://files.test/up/", TRUE, AFX_INET_SERVICE_FTP, L"files.test", L"/up/", 21},
      {L"no address at all", FALSE, AFX_INET_SERVICE_UNK, L"", L"", 0},
      {L"", FALSE, AFX_INET_SERVICE_UNK, L"", L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.url).GetString());
    // Start values that no case expects, so a successful parse has to write both numbers. For a
    // failed parse only the return value is checked.
    DWORD service = 99;
    CString server, object;
    INTERNET_PORT port = 99;
    EXPECT_EQ(AfxParseURL(c.url, service, server, object, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(service, c.service);
    EXPECT_STREQ(server, c.server);
    EXPECT_STREQ(object, c.object);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
