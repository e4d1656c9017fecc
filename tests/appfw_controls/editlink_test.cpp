// The edit with a browse button and the hyperlink: the button's press opens the file dialog
// with the filter, extension and text of the edit, a chosen file replaces the text; a click on
// the link opens its address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace {

constexpr UINT kIdPath = 1014;
constexpr UINT kIdLink = 1040;

// Stands in for the person at the dialog: records what the dialog was given, answers a file.
class CTestBrowseEdit : public CMFCEditBrowseCtrl {
 public:
  std::vector<std::wstring> m_filter;  // the filter's zero-ended strings
  std::wstring m_defExt;
  std::wstring m_initial;
  std::wstring m_answer;  // "" = the user cancels
  int m_nDialogs = 0;
  int m_nUpdates = 0;
  void OnAfterUpdate() override { ++m_nUpdates; }

 protected:
  BOOL DoFileDialog(OPENFILENAMEW& ofn) override {
    ++m_nDialogs;
    m_filter.clear();
    for (const wchar_t* p = ofn.lpstrFilter; p && *p; p += wcslen(p) + 1) m_filter.emplace_back(p);
    m_defExt = ofn.lpstrDefExt ? ofn.lpstrDefExt : L"";
    m_initial = ofn.lpstrFile;
    if (m_answer.empty()) return FALSE;
    lstrcpynW(ofn.lpstrFile, m_answer.c_str(), ofn.nMaxFile);
    return TRUE;
  }
};

class EditBrowseTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Browse", 300, 60));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 290, 32), &host, kIdPath));
    edit.SetWindowText(L"C:\\export\\events.txt");
  }
  // The mouse pressing the button, as the system reports it to the edit.
  void PressButton() {
    CPoint pt = edit.GetButtonRect().CenterPoint();
    LRESULT hit = ::SendMessageW(edit, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessageW(edit, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(pt.x, pt.y));
    PumpMessages();
  }
  CTestHost host;
  CTestBrowseEdit edit;
};

TEST_F(EditBrowseTest, ButtonOpensTheDialogWithFilterAndExtension) {
  EXPECT_TRUE(edit.GetButtonRect().IsRectEmpty());
  edit.EnableFileBrowseButton(L".txt", L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  CRect button = edit.GetButtonRect();
  ASSERT_FALSE(button.IsRectEmpty());
  CRect client;
  edit.GetClientRect(&client);
  edit.ClientToScreen(&client);
  EXPECT_LE(client.right, button.left);  // the text never runs under the button
  edit.m_answer = L"C:\\export\\other.txt";
  PressButton();
  ASSERT_EQ(edit.m_nDialogs, 1);
  const std::vector<std::wstring> filter = {L"Text Files (*.txt)", L"*.txt", L"All Files (*.*)", L"*.*"};
  EXPECT_EQ(edit.m_filter, filter);
  EXPECT_EQ(edit.m_defExt, L"txt");
  EXPECT_EQ(edit.m_initial, L"C:\\export\\events.txt");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(L"C:\\export\\other.txt"));
  EXPECT_EQ(edit.m_nUpdates, 1);
  bool changed = false;
  for (const auto& c : host.m_commands) changed |= c.first == kIdPath && c.second == EN_CHANGE;
  EXPECT_TRUE(changed);
}

TEST_F(EditBrowseTest, CancelLeavesTheTextAndNewSettingsReplaceOld) {
  edit.EnableFileBrowseButton(L".txt", L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  edit.EnableFileBrowseButton(L".html", L"HTML Files (*.html)|*.html|All Files (*.*)|*.*||");
  PressButton();
  ASSERT_EQ(edit.m_nDialogs, 1);
  EXPECT_EQ(edit.m_defExt, L"html");
  EXPECT_EQ(edit.m_filter.front(), L"HTML Files (*.html)");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(L"C:\\export\\events.txt"));
  EXPECT_EQ(edit.m_nUpdates, 0);
  // A click in the text area is no press on the button.
  CRect client;
  edit.GetClientRect(&client);
  edit.ClientToScreen(&client);
  LRESULT hit = ::SendMessageW(edit, WM_NCHITTEST, 0, MAKELPARAM(client.left + 5, client.top + 5));
  EXPECT_EQ(hit, HTCLIENT);
  edit.EnableBrowseButton(FALSE);
  EXPECT_TRUE(edit.GetButtonRect().IsRectEmpty());
}

class CTestLink : public CMFCLinkCtrl {
 public:
  std::vector<std::wstring> m_opened;

 protected:
  BOOL OpenAddress(LPCWSTR lpszAddress) override {
    m_opened.emplace_back(lpszAddress);
    return TRUE;
  }
};

TEST(LinkCtrl, ClickOpensTheAddress) {
  CTestHost host;
  ASSERT_TRUE(host.CreateHost(L"Link", 300, 40));
  struct Case { const wchar_t* text; const wchar_t* url; const wchar_t* prefix; const wchar_t* opened; };
  const Case kCases[] = {
      {L"Release notes", L"http://example.test/notes.htm", L"", L"http://example.test/notes.htm"},
      {L"http://example.test/", L"", L"", L"http://example.test/"},
      {L"Write to us", L"team@example.test", L"mailto:", L"mailto:team@example.test"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
    CTestLink link;
    ASSERT_TRUE(link.Create(c.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 200, 30), &host, kIdLink));
    EXPECT_EQ(link.GetButtonStyle(), static_cast<UINT>(BS_OWNERDRAW));
    link.SetURL(c.url);
    link.SetURLPrefix(c.prefix);
    link.SizeToContent();
    host.m_commands.clear();
    ClickAt(link, 5, 5);
    ASSERT_EQ(link.m_opened.size(), 1u);
    EXPECT_EQ(link.m_opened[0], c.opened);
    // The parent hears of the click too.
    ASSERT_EQ(host.m_commands.size(), 1u);
    EXPECT_EQ(host.m_commands[0], std::make_pair(kIdLink, static_cast<UINT>(BN_CLICKED)));
    link.RedrawWindow();
    CWindowShot shot(link);
    int linkPixels = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) linkPixels += shot.Pixel(x, y) == RGB(85, 26, 139);  // visited
    EXPECT_GT(linkPixels, 5);
    if (c.prefix[0]) shot.SavePng(CONTROLS_SHOT_DIR, L"link");
    link.DestroyWindow();
  }
}

}  // namespace
