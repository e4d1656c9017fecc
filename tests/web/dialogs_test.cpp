// The feedback dialog and the update offer in real windows, worked through the modal-dialog
// and message-box seams; feedback goes to the site stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feedback.h"
#include "new_version_dlg.h"
#include "resource.h"
#include "servers.h"
#include "site_address.h"
#include "web_host.h"

namespace {

using web_test::PythonServer;
using web_test::ReadFileBytes;
using web_test::WriteFileBytes;

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

std::wstring ItemText(HWND hDlg, int id) {
  wchar_t text[512] = {};
  GetDlgItemTextW(hDlg, id, text, 512);
  return text;
}

void Click(HWND hDlg, int id) { SendDlgItemMessageW(hDlg, id, BM_CLICK, 0, 0); }

// A dialog whose ending the test can see: the result EndDialog was given, -1 while it runs.
template <class Dialog>
class Probe : public Dialog {
 public:
  bool Ended() const { return this->m_nModalResult != -1; }
};

class FakeHost : public IWebHost {
 public:
  CString GetWebServiceUrl() const override { return m_strService; }
  CString GetCurrentVersion() const override { return m_strVersion; }
  CString GetReleaseNotesUrl() const override { return m_strReleaseNotes; }
  HICON GetAppIcon() const override { return m_hIcon; }
  CString m_strService;
  CString m_strVersion = L"1.1";
  CString m_strReleaseNotes = L"http://127.0.0.1:9/notes.htm";
  HICON m_hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // IDI_INFORMATION: any icon will do
};

struct Box {
  std::wstring text;
  UINT type;
};

class WebDialogs : public testing::Test {
 protected:
  static std::unique_ptr<PythonServer> s_site;
  static void SetUpTestSuite() { s_site = std::make_unique<PythonServer>("dialogs", SITE_SERVER, "--remove"); }
  static void TearDownTestSuite() { s_site.reset(); }

  void SetUp() override {
    ASSERT_NE(s_site->Port(), 0u) << "the site stand-in did not start";
    DeleteFileW(s_site->StatePath(L"reply.xml"));
    DeleteFileW(s_site->StatePath(L"requests.log"));
    m_host.m_strService = s_site->Url(L"/tarvik/Service.asp");
    SetWebHost(&m_host);
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT type) {
      m_boxes.push_back({text, type});
      return IDOK;
    });
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    SetWebHost(nullptr);
  }

  // Runs the dialog with work done by a person in its place; the work must end the dialog.
  INT_PTR Run(CDialog& dlg, std::function<void(HWND)> work) {
    bool ran = false;
    AfxSetModalDialogHook([&](CWnd* pWnd) {
      ran = true;
      work(pWnd->GetSafeHwnd());
    });
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(ran) << "the dialog did not come up";
    return result;
  }

  static std::string Log() { return ReadFileBytes(s_site->StatePath(L"requests.log")); }

  // Fills the feedback dialog: a subject (typed, or preset index as text "#n") and content.
  static void Fill(HWND h, const wchar_t* subject, const wchar_t* content) {
    if (subject[0] == L'#') SendDlgItemMessageW(h, IDC_FEEDBACK_SUBJECT, CB_SETCURSEL, _wtoi(subject + 1), 0);
    else SetDlgItemTextW(h, IDC_FEEDBACK_SUBJECT, subject);
    SetDlgItemTextW(h, IDC_FEEDBACK_CONTENT, content);
  }

  FakeHost m_host;
  std::vector<Box> m_boxes;
};
std::unique_ptr<PythonServer> WebDialogs::s_site;

TEST_F(WebDialogs, FeedbackStartsWithPresetsAndContactEditsOff) {
  CFeedBackDlg dlg;
  std::vector<std::wstring> entries;
  bool nameEnabled = true, emailEnabled = true, contactTicked = true;
  HFONT introFont = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  HBITMAP picture = nullptr;
  const INT_PTR result = Run(dlg, [&](HWND h) {
    const int count = static_cast<int>(SendDlgItemMessageW(h, IDC_FEEDBACK_SUBJECT, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      CString text;
      dlg.m_comboSubject.GetLBText(i, text);
      entries.push_back(W(text));
    }
    nameEnabled = IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_NAME));
    emailEnabled = IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_EMAIL));
    contactTicked = IsDlgButtonChecked(h, IDC_FEEDBACK_CONTACT) == BST_CHECKED;
    introFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(h, IDC_FEEDBACK_INTRO, WM_GETFONT, 0, 0));
    bigIcon = reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_BIG, 0));
    smallIcon = reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_SMALL, 0));
    picture = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(h, IDC_FEEDBACK_IMAGE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  const std::vector<std::wstring> presets = {
      L"The product has too many features, I just need a simple tool.",
      L"The product is complicated, I don't know how to use it.",
      L"The price is too high.",
      L"I don't like this product.",
      L"I found a better product.",
      L"This product is not what I need.",
      L"Other (Please fill in additonal comments)",
  };
  EXPECT_EQ(entries, presets);
  EXPECT_FALSE(contactTicked);
  EXPECT_FALSE(nameEnabled);
  EXPECT_FALSE(emailEnabled);
  EXPECT_EQ(introFont, static_cast<HFONT>(GetGlobalData()->fontBold.GetSafeHandle()));
  EXPECT_EQ(bigIcon, m_host.m_hIcon);
  EXPECT_EQ(smallIcon, m_host.m_hIcon);
  EXPECT_NE(picture, nullptr) << "the picture static holds bitmap 364";
  EXPECT_EQ(Log(), "") << "Cancel sends nothing";
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(WebDialogs, FeedbackPictureShowsTheDialogWhereItIsRed) {
  CFeedBackDlg dlg;
  COLORREF corner = CLR_INVALID, bubble = CLR_INVALID, under = CLR_INVALID;
  Run(dlg, [&](HWND h) {
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    HWND picture = GetDlgItem(h, IDC_FEEDBACK_IMAGE);
    RECT rc;
    GetWindowRect(picture, &rc);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rc), 2);
    // Read back from the screen once both have painted; the picture paints itself on WM_PAINT.
    web_test::WaitFor([&] {
      RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      HDC dc = GetDC(h);
      corner = GetPixel(dc, rc.left + 1, rc.top + 1);
      bubble = GetPixel(dc, rc.left + 20, rc.top + 20);
      under = GetPixel(dc, rc.left - 2, rc.top + 1);
      ReleaseDC(h, dc);
      return bubble == RGB(38, 98, 166) && corner == under;
    });
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(bubble, RGB(38, 98, 166)) << "the picture's own colours show";
  EXPECT_NE(corner, RGB(255, 0, 0)) << "the key colour is not painted";
  EXPECT_EQ(corner, under) << "where the picture is red the dialog's background shows";
}

TEST_F(WebDialogs, ContactBoxSwitchesTheNameAndEmailEdits) {
  CFeedBackDlg dlg;
  std::vector<bool> enabled;
  Run(dlg, [&](HWND h) {
    for (int i = 0; i < 3; ++i) {
      Click(h, IDC_FEEDBACK_CONTACT);
      enabled.push_back(IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_NAME)) &&
                        IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_EMAIL)));
      enabled.push_back(IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_NAME)) ||
                        IsWindowEnabled(GetDlgItem(h, IDC_FEEDBACK_EMAIL)));
    }
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, true, true}));
}

TEST_F(WebDialogs, FeedbackWithSomethingMissingStaysOpen) {
  struct Case {
    const wchar_t* subject;
    const wchar_t* content;
    UINT message;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"", L"some comments", IDS_FEEDBACK_NO_SUBJECT, L"Please input the title!"},
      {L"#2", L"", IDS_FEEDBACK_NO_CONTENT, L"Please input the content!"},
      {L"", L"", IDS_FEEDBACK_NO_SUBJECT, L"Please input the title!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message);
    m_boxes.clear();
    Probe<CFeedBackDlg> dlg;
    bool open = false;
    const INT_PTR result = Run(dlg, [&](HWND h) {
      Fill(h, c.subject, c.content);
      Click(h, IDOK);
      open = !dlg.Ended();
      Click(h, IDCANCEL);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, c.text);
    EXPECT_EQ(m_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
  EXPECT_EQ(Log(), "") << "nothing is sent while something is missing";
}

TEST_F(WebDialogs, AcceptedFeedbackIsConfirmedAndCloses) {
  Probe<CFeedBackDlg> dlg;
  const INT_PTR result = Run(dlg, [&](HWND h) {
    Fill(h, L"   ", L"two\r\nlines & more");
    Click(h, IDC_FEEDBACK_CONTACT);
    SetDlgItemTextW(h, IDC_FEEDBACK_NAME, L"Ann");
    SetDlgItemTextW(h, IDC_FEEDBACK_EMAIL, L"ann@example.org");
    Click(h, IDOK);
    if (!dlg.Ended()) Click(h, IDCANCEL);
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, L"We have received your feedback. Thank you for your coopoeration!");
  EXPECT_EQ(m_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(Log(),
            "[[\"function\", \"AddFeedBack\"], [\"Product\", \"Tarvik\"], [\"subject\", \"   \"], "
            "[\"content\", \"two\\r\\nlines & more\"], [\"name\", \"Ann\"], [\"email\", \"ann@example.org\"]]\n")
      << "a subject of blanks is a subject";
  EXPECT_EQ(W(dlg.m_strSubject), L"   ");
}

TEST_F(WebDialogs, ClearedContactBoxSendsNoNameOrEmail) {
  Probe<CFeedBackDlg> dlg;
  Run(dlg, [&](HWND h) {
    Fill(h, L"#6", L"c");
    Click(h, IDC_FEEDBACK_CONTACT);
    SetDlgItemTextW(h, IDC_FEEDBACK_NAME, L"Ann");
    SetDlgItemTextW(h, IDC_FEEDBACK_EMAIL, L"ann@example.org");
    Click(h, IDC_FEEDBACK_CONTACT);
    Click(h, IDOK);
    if (!dlg.Ended()) Click(h, IDCANCEL);
  });
  EXPECT_EQ(Log(),
            "[[\"function\", \"AddFeedBack\"], [\"Product\", \"Tarvik\"], "
            "[\"subject\", \"Other (Please fill in additonal comments)\"], [\"content\", \"c\"]]\n");
}

TEST_F(WebDialogs, FailedFeedbackStaysOpenWithItsTexts) {
  struct Case {
    const char* what;
    const char* reply;  // null: no reply file
    bool serverDown;
  };
  const Case cases[] = {
      {"reply 0", "<ResultDescription><Result value=\"0\"/></ResultDescription>", false},
      {"not xml", "Internal error", false},
      {"server down", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_boxes.clear();
    DeleteFileW(s_site->StatePath(L"reply.xml"));
    if (c.reply) WriteFileBytes(s_site->StatePath(L"reply.xml"), c.reply);
    m_host.m_strService = c.serverDown ? CString(L"http://127.0.0.1:1/tarvik/Service.asp")
                                       : s_site->Url(L"/tarvik/Service.asp");
    Probe<CFeedBackDlg> dlg;
    bool open = false;
    std::wstring subject, content;
    const INT_PTR result = Run(dlg, [&](HWND h) {
      Fill(h, L"typed subject", L"typed content");
      Click(h, IDOK);
      open = !dlg.Ended();
      subject = ItemText(h, IDC_FEEDBACK_SUBJECT);
      content = ItemText(h, IDC_FEEDBACK_CONTENT);
      Click(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(open);
    EXPECT_EQ(subject, L"typed subject");
    EXPECT_EQ(content, L"typed content");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"Fail to submit feedback!");
    EXPECT_EQ(m_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
}

TEST_F(WebDialogs, UpdateOfferShowsTheVersionInBold) {
  m_host.m_strVersion = L"1.1";
  CNewVersionAvailabilityDlg dlg;
  std::wstring title, link;
  HFONT font = nullptr;
  Run(dlg, [&](HWND h) {
    title = ItemText(h, IDC_NEW_VERSION_TITLE);
    font = reinterpret_cast<HFONT>(SendDlgItemMessageW(h, IDC_NEW_VERSION_TITLE, WM_GETFONT, 0, 0));
    link = W(dlg.m_linkReleaseNotes.GetURL());
    Click(h, IDC_NEW_VERSION_LATER);
  });
  EXPECT_EQ(title, L"Tarvik    1.1");
  EXPECT_EQ(font, static_cast<HFONT>(GetGlobalData()->fontBold.GetSafeHandle()));
  EXPECT_EQ(link, L"http://127.0.0.1:9/notes.htm");
}

TEST_F(WebDialogs, UpdateOfferButtons) {
  struct Case {
    const char* what;
    bool tick;
    std::function<void(HWND)> close;
    INT_PTR result;
    BOOL later;
  };
  const Case cases[] = {
      {"Update", false, [](HWND h) { Click(h, IDOK); }, IDOK, FALSE},
      {"Update, box ticked", true, [](HWND h) { Click(h, IDOK); }, IDOK, FALSE},
      {"Later", false, [](HWND h) { Click(h, IDC_NEW_VERSION_LATER); }, IDOK, TRUE},
      {"Later, box ticked", true, [](HWND h) { Click(h, IDC_NEW_VERSION_LATER); }, IDOK, TRUE},
      {"Escape", true, [](HWND h) { PostMessageW(GetFocus() ? GetFocus() : h, WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL,
       FALSE},
      {"close box", false, [](HWND h) { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNewVersionAvailabilityDlg dlg;
    const INT_PTR result = Run(dlg, [&](HWND h) {
      if (c.tick) Click(h, IDC_NEW_VERSION_DONT_ASK);
      c.close(h);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dlg.m_bLater, c.later);
    if (result == IDOK) {
      EXPECT_EQ(dlg.m_bDoNotAskAgain, c.tick ? TRUE : FALSE) << "the check box is read back";
    }
  }
}

TEST(UpdateOfferLink, OnlyWebAddressesReachTheLink) {
  const CString builtIn = GetReleaseNotesAddress();
  struct Case {
    const wchar_t* setting;
    const wchar_t* link;  // null: the built-in page
  };
  const Case cases[] = {
      {L"http://h/notes.htm", L"http://h/notes.htm"},
      {L"HTTPS://h/notes.htm", L"HTTPS://h/notes.htm"},
      {L"C:\\x.exe", nullptr},
      {L"file:///C:/x.exe", nullptr},
      {L"javascript:alert(1)", nullptr},
      {L"\\\\server\\share\\setup.exe", nullptr},
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.setting).GetString());
    EXPECT_EQ(W(CNewVersionAvailabilityDlg::ReleaseNotesLink(c.setting, builtIn)), c.link ? c.link : W(builtIn));
  }
}

TEST_F(WebDialogs, UpdateOfferLinksTheBuiltInPageForAProgramPath) {
  m_host.m_strReleaseNotes = L"C:\\x.exe";
  CNewVersionAvailabilityDlg dlg;
  std::wstring link;
  Run(dlg, [&](HWND h) {
    link = W(dlg.m_linkReleaseNotes.GetURL());
    Click(h, IDC_NEW_VERSION_LATER);
  });
  EXPECT_EQ(link, W(GetReleaseNotesAddress()));
}

}  // namespace
