// The feedback request's address, its way through the site stand-in, and the reply check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "feedback.h"
#include "http_get.h"
#include "servers.h"

namespace {

using web_test::PythonServer;
using web_test::ReadFileBytes;
using web_test::WaitFor;
using web_test::WriteFileBytes;

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

const wchar_t* const kPresets[] = {
    L"The product has too many features, I just need a simple tool.",
    L"The product is complicated, I don't know how to use it.",
    L"The price is too high.",
    L"I don't like this product.",
    L"I found a better product.",
    L"This product is not what I need.",
    L"Other (Please fill in additonal comments)",
};

TEST(FeedbackQuery, ValuesArePercentEncodedAsUtf8) {
  struct Case {
    const wchar_t* value;
    const wchar_t* encoded;
  };
  const Case cases[] = {
      {L"a&b=c d", L"a%26b%3Dc%20d"},
      {L"\u4e2d", L"%E4%B8%AD"},
      {L"AZaz09-._~", L"AZaz09-._~"},
      {L"", L""},
      {L"   ", L"%20%20%20"},
      {L"line\r\nnext", L"line%0D%0Anext"},
      {L"100%+#?/", L"100%25%2B%23%3F%2F"},
      {L"\u00e9", L"%C3%A9"},
      {L"\U0001F600", L"%F0%9F%98%80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.encoded).GetString());
    EXPECT_EQ(W(EncodeQueryValue(c.value)), c.encoded);
  }
  EXPECT_EQ(W(EncodeQueryValue(nullptr)), L"");
}

TEST(FeedbackQuery, KeysInOrderAndContactOnlyWhenTicked) {
  FeedbackFields fields;
  fields.subject = L"a&b=c d";
  fields.content = L"\u4e2d";
  fields.name = L"Ann";
  fields.email = L"ann@example.org";
  fields.bContact = FALSE;  // typed, then the box cleared
  EXPECT_EQ(W(BuildFeedbackUrl(L"http://h/Service.asp", fields)),
            L"http://h/Service.asp?function=AddFeedBack&Product=Tarvik&subject=a%26b%3Dc%20d&content=%E4%B8%AD");
  fields.bContact = TRUE;
  EXPECT_EQ(W(BuildFeedbackUrl(L"http://h/Service.asp", fields)),
            L"http://h/Service.asp?function=AddFeedBack&Product=Tarvik&subject=a%26b%3Dc%20d&content=%E4%B8%AD"
            L"&name=Ann&email=ann%40example.org");
}

TEST(FeedbackQuery, PresetSubjects) {
  const wchar_t* const encoded[] = {
      L"The%20product%20has%20too%20many%20features%2C%20I%20just%20need%20a%20simple%20tool.",
      L"The%20product%20is%20complicated%2C%20I%20don%27t%20know%20how%20to%20use%20it.",
      L"The%20price%20is%20too%20high.",
      L"I%20don%27t%20like%20this%20product.",
      L"I%20found%20a%20better%20product.",
      L"This%20product%20is%20not%20what%20I%20need.",
      L"Other%20%28Please%20fill%20in%20additonal%20comments%29",
  };
  for (int i = 0; i < 7; ++i) {
    FeedbackFields fields;
    fields.subject = kPresets[i];
    fields.content = L"x";
    EXPECT_EQ(W(BuildFeedbackUrl(L"s", fields)),
              std::wstring(L"s?function=AddFeedBack&Product=Tarvik&subject=") + encoded[i] + L"&content=x");
  }
}

TEST(FeedbackReply, AcceptedOnlyForResultValueOneInResultDescription) {
  struct Case {
    const wchar_t* reply;
    BOOL accepted;
  };
  const Case cases[] = {
      {L"<ResultDescription><Result value=\"1\"/></ResultDescription>", TRUE},
      {L"<?xml version=\"1.0\"?>\r\n<ResultDescription>\r\n  <Other/>\r\n  <Result value='1'></Result>\r\n"
       L"</ResultDescription>",
       TRUE},
      {L"<ResultDescription><Result value=\"01\"/></ResultDescription>", FALSE},
      {L"<ResultDescription><Result value=\"0\"/></ResultDescription>", FALSE},
      {L"<ResultDescription><Result value=\" 1\"/></ResultDescription>", FALSE},
      {L"<ResultDescription><Result/></ResultDescription>", FALSE},
      {L"<ResultDescription><Result Value=\"1\"/></ResultDescription>", FALSE},
      {L"<Result value=\"1\"/>", FALSE},
      {L"<Reply><Result value=\"1\"/></Reply>", FALSE},
      {L"<Reply><ResultDescription><Result value=\"1\"/></ResultDescription></Reply>", FALSE},
      {L"<ResultDescription><Inner><Result value=\"1\"/></Inner></ResultDescription>", FALSE},
      {L"<ResultDescription><Result value=\"1\"/>", FALSE},
      {L"<ResultDescription><Result value=\"1\"/></ResultDescription><More/>", FALSE},
      {L"Result value=1", FALSE},
      {L"<html><body>Service unavailable</body></html>", FALSE},
      {L"", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.reply).GetString());
    EXPECT_EQ(IsFeedbackAccepted(c.reply), c.accepted);
  }
  EXPECT_FALSE(IsFeedbackAccepted(nullptr));
}

// The site stand-in decodes what it gets: the user's text arrives as it was typed, in the keys
// it was typed into.
class FeedbackSite : public testing::Test {
 protected:
  static std::unique_ptr<PythonServer> s_site;
  static void SetUpTestSuite() { s_site = std::make_unique<PythonServer>("feedback", SITE_SERVER, "--remove"); }
  static void TearDownTestSuite() { s_site.reset(); }
  void SetUp() override {
    ASSERT_NE(s_site->Port(), 0u) << "the site stand-in did not start";
    DeleteFileW(s_site->StatePath(L"reply.xml"));
    DeleteFileW(s_site->StatePath(L"requests.log"));
  }
  static CString Service() { return s_site->Url(L"/tarvik/Service.asp"); }
  static std::string Log() { return ReadFileBytes(s_site->StatePath(L"requests.log")); }
};
std::unique_ptr<PythonServer> FeedbackSite::s_site;

TEST_F(FeedbackSite, TheServerSeesTheTextAsTyped) {
  FeedbackFields fields;
  fields.subject = L"a&subject=forged d";
  fields.content = L"line one\r\nline \u4e2d two";
  fields.bContact = TRUE;
  fields.name = L"Ann O'Neil";
  fields.email = L"ann+x@example.org";
  CString reply;
  EXPECT_EQ(HttpGet(BuildFeedbackUrl(Service(), fields), reply), 200u);
  EXPECT_TRUE(IsFeedbackAccepted(reply)) << CStringA(reply).GetString();
  EXPECT_EQ(Log(),
            "[[\"function\", \"AddFeedBack\"], [\"Product\", \"Tarvik\"], [\"subject\", \"a&subject=forged d\"], "
            "[\"content\", \"line one\\r\\nline \xE4\xB8\xAD two\"], [\"name\", \"Ann O'Neil\"], "
            "[\"email\", \"ann+x@example.org\"]]\n");
}

TEST_F(FeedbackSite, RepliesOfTheService) {
  struct Case {
    const char* reply;  // null: the stand-in's own
    BOOL accepted;
  };
  const Case cases[] = {
      {nullptr, TRUE},
      {"<ResultDescription><Result value=\"0\"/></ResultDescription>", FALSE},
      {"<ResultDescription><Result value=\"1\"/></ResultDescription>", TRUE},
      {"not xml at all", FALSE},
      {"", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "(default)");
    if (c.reply) WriteFileBytes(s_site->StatePath(L"reply.xml"), c.reply);
    FeedbackFields fields;
    fields.subject = kPresets[2];
    fields.content = L"c";
    CString reply;
    HttpGet(BuildFeedbackUrl(Service(), fields), reply);
    EXPECT_EQ(IsFeedbackAccepted(reply), c.accepted);
  }
}

}  // namespace
