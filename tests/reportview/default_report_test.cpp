// The default report page: the cover's bytes with a line per history report whose file is
// there, in front of the marker; gone reports leave the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_report_view.h"

namespace {

// The process id keeps test programs running at the same time apart. Within one process each call
// gives the same folder, so files of an earlier test may still be there; an already existing
// folder is no error here.
std::wstring Folder() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring folder = std::wstring(tmp) + L"reportview-default-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\";
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// False means the file could not be opened; an empty file gives true and no bytes. The tests need
// that difference to tell an emptied page from one that was never written.
bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buf[4096];
  DWORD n = 0;
  bytes.clear();
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
  CloseHandle(h);
  return true;
}

// Keeps the low byte of each character, which is right for ASCII paths alone.
std::string Narrow(const std::wstring& text) {
  std::string s;
  for (wchar_t c : text) s += static_cast<char>(c);
  return s;
}

// The icon argument brings the closing quote of the src attribute with it, so LineFor adds none of
// its own after it.
const char kIcon[] = "http://h/images/RecentRpt.gif\"";

std::string LineFor(const std::string& path, const std::string& name) {
  return "<p><img border=\"0\" src=\"" + std::string(kIcon) + "  align=\"left\"><a href=\"" + path + "\">" + name +
         "</a></p>";
}

class DefaultReportPage : public testing::Test {
 protected:
  // Frees the entries still listed when the test ends.
  void TearDown() override {
    for (CLastReportInfo* p : history_) delete p;
  }
  void Add(const std::wstring& name, const std::wstring& path) { history_.push_back(new CLastReportInfo(name.c_str(), path.c_str())); }
  // Must stay declared ahead of cover_ and page_: members are initialised in order of declaration,
  // and both paths are built from it.
  std::wstring folder_ = Folder();
  std::wstring cover_ = folder_ + L"cover.htm";
  std::wstring page_ = folder_ + L"page.htm";
  CLastReportList history_;
};

TEST_F(DefaultReportPage, ListsExistingReportsAndDropsGoneOnesFromTheHistory) {
  // The byte E9 and the CR LF pairs would change under a text-mode or character conversion, so
  // they show that the cover is copied byte for byte.
  const std::string head = "<html><body>\xE9 cover\r\n";
  const std::string tail = "<!--Last ten reports-->\r\n<p>end</p></body></html>";
  WriteFileBytes(cover_, head + tail);
  const std::wstring a = folder_ + L"a.htm", c = folder_ + L"c.htm";
  WriteFileBytes(a, "a");
  WriteFileBytes(c, "c");
  Add(L"a.exe", a);
  // This file is never written, so its entry is the one that must go.
  Add(L"b.exe", folder_ + L"gone.htm");
  Add(L"c.exe", c);
  WriteFileBytes(page_, std::string(5000, 'x'));  // an older, longer page is replaced whole

  ASSERT_TRUE(BuildDefaultReportFile(cover_.c_str(), page_.c_str(), history_, L"http://h/images/RecentRpt.gif\""));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(page_, bytes));
  // The lines stand in history order between head and marker. The marker opens tail, so it must
  // still be there.
  EXPECT_EQ(head + LineFor(Narrow(a), "a.exe") + LineFor(Narrow(c), "c.exe") + tail, bytes);
  ASSERT_EQ(2u, history_.size());
  EXPECT_STREQ(L"a.exe", history_[0]->m_strReportName);
  EXPECT_STREQ(L"c.exe", history_[1]->m_strReportName);
}

// A cover with no marker, with the marker at byte 0, or with no bytes makes the build fail, but by
// then the page has been emptied: "old" is gone and nothing replaces it.
TEST_F(DefaultReportPage, CoverWithoutUsableMarkerLeavesThePageEmpty) {
  const std::wstring a = folder_ + L"a.htm";
  WriteFileBytes(a, "a");
  const struct {
    const char* cover;
  } cases[] = {{"<html><body>no marker</body></html>"}, {"<!--Last ten reports--> at the first byte"}, {""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cover);
    WriteFileBytes(cover_, c.cover);
    WriteFileBytes(page_, "old");
    Add(L"a.exe", a);
    EXPECT_FALSE(BuildDefaultReportFile(cover_.c_str(), page_.c_str(), history_, L"i\""));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(page_, bytes));
    EXPECT_EQ("", bytes);
  }
}

TEST_F(DefaultReportPage, MissingCoverWritesNothing) {
  // The folder is shared by the tests of this process, so a page left by another test would spoil
  // the last check.
  DeleteFileW(page_.c_str());
  EXPECT_FALSE(BuildDefaultReportFile((folder_ + L"none.htm").c_str(), page_.c_str(), history_, L"i\""));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(page_.c_str()));
}

// An ampersand is escaped even where it already looks like an entity: "a&lt;b" becomes
// "a&amp;lt;b", so the browser shows the path as it is on disk. Other characters go out as bytes
// of the given code page: U+4E2D becomes the two bytes D6 D0 in 936.
TEST(DefaultReportLine, EscapesPathAndNameInTheCodePage) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    UINT codePage;
    std::string path8, name8;
  } cases[] = {
      {L"C:\\a&lt;b\\r.htm", L"r.exe", 1252, "C:\\a&amp;lt;b\\r.htm", "r.exe"},
      {L"C:\\x\"y<z>\\r.htm", L"<b>&", 1252, "C:\\x&quot;y&lt;z&gt;\\r.htm", "&lt;b&gt;&amp;"},
      {L"C:\\caf\u00e9\\r.htm", L"\u00e9.exe", 1252, "C:\\caf\xE9\\r.htm", "\xE9.exe"},
      {L"C:\\\u4e2d\\r.htm", L"\u4e2d.exe", 936, "C:\\\xD6\xD0\\r.htm", "\xD6\xD0.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path8);
    EXPECT_EQ(LineFor(c.path8, c.name8), MakeDefaultReportLine(L"http://h/images/RecentRpt.gif\"", c.path, c.name, c.codePage));
  }
}

}  // namespace
