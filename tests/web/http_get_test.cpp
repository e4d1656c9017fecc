// HttpGet against a loopback server with one answer per case.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http_get.h"
#include "servers.h"

namespace {

using web_test::PythonServer;

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

std::wstring Letters(size_t size) {
  std::wstring text;
  for (size_t i = 0; i < size; ++i) text += wchar_t(L'a' + i % 26);
  return text;
}

// The same text as the server's chinese_text().
std::wstring ChineseText(int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += i % 8 == 7 ? wchar_t(L'a' + i % 26) : wchar_t(0x4E00 + (i * 37) % 0x51A6);
  return text;
}

class HttpGetCases : public testing::Test {
 protected:
  static std::unique_ptr<PythonServer> s_server;
  static void SetUpTestSuite() { s_server = std::make_unique<PythonServer>("http-cases", WEB_TEST_DIR "/http_cases.py"); }
  static void TearDownTestSuite() { s_server.reset(); }
  void SetUp() override { ASSERT_NE(s_server->Port(), 0u) << "the loopback server did not start"; }
};
std::unique_ptr<PythonServer> HttpGetCases::s_server;

struct Case {
  const wchar_t* path;
  DWORD status;
  std::wstring body;
};

TEST_F(HttpGetCases, StatusAndBodyPerAnswer) {
  const Case cases[] = {
      {L"/size/1023", 200, Letters(1023)},
      {L"/size/1024", 200, Letters(1024)},
      {L"/size/0", 200, L""},
      {L"/chunked", 200, Letters(3000)},
      {L"/headers", 200, L"Accept=text/*|User-Agent=Zovane_Register"},
      {L"/moved/301", 200, L"target body"},
      {L"/moved/302", 200, L"target body"},
      {L"/moved/303", 200, L"target body"},
      {L"/redirect/content-location", 200, L"target body"},
      {L"/redirect/no-location", 302, L""},
      {L"/redirect/https", 302, L""},
      {L"/redirect/missing", 404, L""},
      {L"/redirect/dead", 302, L""},
      {L"/denied", 401, L""},
      {L"/missing", 404, L"not here"},
      {L"/cut", 200, Letters(1500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.path).GetString());
    CString result;
    EXPECT_EQ(HttpGet(s_server->Url(c.path), result), c.status);
    EXPECT_EQ(W(result), c.body);
  }
}

TEST_F(HttpGetCases, BodyIsAppendedToTheTextGiven) {
  CString result(L"before:");
  EXPECT_EQ(HttpGet(s_server->Url(L"/target"), result), 200u);
  EXPECT_EQ(W(result), L"before:target body");
}

TEST_F(HttpGetCases, DoubleByteBodyIsConvertedWhole) {
  if (GetACP() != 936) GTEST_SKIP() << "needs the code page 936 run (TARVIK_LOCALE=zh_CN.UTF-8)";
  CString result;
  EXPECT_EQ(HttpGet(s_server->Url(L"/cp936"), result), 200u);
  const std::wstring expected = ChineseText(3000);
  EXPECT_EQ(result.GetLength(), static_cast<int>(expected.size()));
  EXPECT_TRUE(W(result) == expected) << "characters split across reads came out wrong";
}

TEST(HttpGet, AddressesThatAreNoHttpAddressReadNothing) {
  const wchar_t* const urls[] = {
      L"ftp://127.0.0.1/file.txt", L"https://127.0.0.1:1/x", L"not a url", L"", L"http://127.0.0.1:1/nobody-listens",
  };
  for (const wchar_t* url : urls) {
    SCOPED_TRACE(CStringA(url).GetString());
    CString result(L"kept");
    EXPECT_EQ(HttpGet(url, result), 0u);
    EXPECT_EQ(W(result), L"kept");
  }
  CString result;
  EXPECT_EQ(HttpGet(nullptr, result), 0u);
}

TEST(RedirectLocation, TakesTheLocationLineTrimmed) {
  struct LocationCase {
    const wchar_t* raw;
    const wchar_t* location;
  };
  const LocationCase cases[] = {
      {L"HTTP/1.1 302 Found\r\nLocation: http://h/x\r\nServer: s\r\n\r\n", L"http://h/x"},
      {L"HTTP/1.1 302 Found\r\nLocation: http://h/x\r\n", L"http://h/x"},
      {L"HTTP/1.1 302 Found\r\nLocation:  http://h/y  \r\n\r\n", L"http://h/y"},
      {L"HTTP/1.1 301 Moved\r\nContent-Location: http://wrong/\r\nLocation: http://h/z\r\n", L"http://h/z"},
      {L"HTTP/1.1 303 See Other\r\nlocation: http://h/lower\r\n", L"http://h/lower"},
      {L"HTTP/1.1 302 Found\r\nLocation: http://h/end", L"http://h/end"},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(CStringA(c.raw).GetString());
    EXPECT_EQ(W(RedirectLocation(c.raw)), c.location);
  }
}

TEST(RedirectLocation, NoLocationIsError2) {
  const wchar_t* const cases[] = {
      L"HTTP/1.1 302 Found\r\nServer: s\r\n\r\n",
      L"HTTP/1.1 302 Found\r\nContent-Location: http://h/x\r\n\r\n",
      L"HTTP/1.1 302 Found\r\nLocation:http://h/no-blank\r\n",
      L"",
  };
  for (const wchar_t* raw : cases) {
    SCOPED_TRACE(CStringA(raw).GetString());
    DWORD code = 0;
    try {
      RedirectLocation(raw);
    } catch (CHttpException* e) {
      code = e->m_dwError;
      e->Delete();
    }
    EXPECT_EQ(code, 2u);
  }
}

}  // namespace
