// The writers, Export and Copy on a real file page over a real engine log: what the files hold
// for each record choice, the file-error box, the wizard's pages worked through the modal seam,
// and the clipboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clipboard_text.h"
#include "export_success_dialog.h"
#include "export_wizard.h"
#include "export_writers.h"
#include "message_pump.h"
#include "module_util.h"
#include "page_fixture.h"
#include "resource.h"
#include "text_util.h"

namespace {

// The summary is made from the sequence number, so a row can be told by its text: sequence 3 gives
// "summary 3".
TestEvent Event(int64_t seq, uint32_t pid, uint32_t op, const char* path) {
  TestEvent e;
  e.sequence = seq;
  e.pid = pid;
  e.operation = op;
  e.path = path;
  e.summary = "summary " + std::to_string(seq);
  return e;
}

// Reads in binary mode, so line ends are compared as they lie on disk. A file that cannot be
// opened gives "<missing>", which keeps it apart from an empty file.
std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// Pads as the text writer does: a text of the field's length or longer is returned whole.
std::string Pad(const std::string& text, size_t n) {
  return text.size() >= n ? text : text + std::string(n - text.size(), ' ');
}

// The search moves on by one character after each hit, so overlapping matches count too; the part
// must not be empty.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The assertion leaves only this helper; the calling test goes on even when the clipboard could
// not be opened.
void PlaceClipboardText(const std::wstring& text) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  // The clipboard needs a movable block, with room for the closing zero. Once SetClipboardData has
  // taken it, the system owns the block, so it is not freed here.
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  memcpy(::GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  ::GlobalUnlock(h);
  ::SetClipboardData(CF_UNICODETEXT, h);
  ::CloseClipboard();
}

// Gives each test a directory of its own and catches message boxes and shell requests in lists, so
// that nothing waits for a user and no program is started.
class ExportTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    WCHAR szTemp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, szTemp);
    // The process id separates test processes running side by side, the counter the tests within
    // one process. The closing backslash lets file names be appended as they are.
    m_dir = std::wstring(szTemp) + L"tarvik_export_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++s_nDir) + L"\\";
    ::CreateDirectoryW(m_dir.c_str(), nullptr);
    // This hook and the next one capture the fixture, so TearDown has to remove them before the
    // fixture goes away.
    AfxSetMessageBoxHook([this](LPCWSTR lpszText, UINT) {
      m_boxes.emplace_back(lpszText);
      return IDOK;
    });
    // Notes a request as the verb, a blank and the file, such as "open C:\x\"; a null verb or file
    // is noted as empty text.
    AfxSetShellRequestHook([this](LPCWSTR lpszVerb, LPCWSTR lpszFile, LPCWSTR) {
      m_shell.push_back(std::wstring(lpszVerb ? lpszVerb : L"") + L" " + (lpszFile ? lpszFile : L""));
      return TRUE;
    });
  }
  void TearDown() override {
    // The modal hook is set by RunWizardScript and refers to a script local to the test, so it
    // must not outlast the test.
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    AfxSetShellRequestHook(nullptr);
    PageTest::TearDown();
  }
  // A file page over three events of a known process.
  CFileSystemActivityView* MakeFilePage() {
    // The events below carry this pid, which is how their Process Name cells come to read
    // "notepad.exe".
    AddProcess(4321, L"notepad.exe", L"C:\\windows\\notepad.exe");
    // Callers have to check for null, as the page is not made when the log fails.
    if (!MakeFileLog(
            {Event(1, 4321, 17, "C:\\doc.txt"), Event(2, 4321, 23, "C:\\b<c>.txt"), Event(3, 4321, 21, "C:\\z")}))
      return nullptr;
    auto* pPage = MakePage<CFileSystemActivityView>();
    if (pPage) pPage->OnStartCapture();
    return pPage;
  }
  // Sets by hand what the wizard's two pages would have collected, so a writer can run without any
  // dialog. A choice of 0 writes the selected records, 1 all of them.
  void Prepare(CExportRecordersSheet& sheet, const std::wstring& name, int nType, std::vector<int> columns,
               int nChoice) {
    sheet.m_pageFile.m_strPath = (m_dir + name).c_str();
    sheet.m_pageFile.m_nFileType = nType;
    sheet.m_pageRecorder.m_arrColumns = std::move(columns);
    sheet.m_pageRecorder.m_nRecordChoice = nChoice;
  }
  // Picks the writer from the type already stored in the sheet, so call Prepare first; a type
  // other than text or HTML goes to the tab-separated writer.
  static BOOL Write(CVyrQznBaseView* pPage, CExportRecordersSheet& sheet) {
    switch (sheet.m_pageFile.m_nFileType) {
      case kExportText: return pPage->ExportText(sheet);
      case kExportHtml: return pPage->ExportHtml(sheet);
      default: return pPage->ExportTabSeparated(sheet);
    }
  }

  // Static because the test framework builds a new fixture object for each test; an ordinary
  // member would start at 0 again and the tests would share a directory.
  static int s_nDir;
  std::wstring m_dir;
  std::vector<std::wstring> m_boxes;
  std::vector<std::wstring> m_shell;
};
int ExportTest::s_nDir = 0;

TEST_F(ExportTest, AllRecordsInEachFormat) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  // Columns: No. (50 px), Process Name (150), Path (300), and the hidden "flags" (0) checked anyway.
  const std::vector<int> columns = {0, 1, 5, 8};
  const std::string kPaths[] = {"C:\\doc.txt", "C:\\b<c>.txt", "C:\\z"};

  CExportRecordersSheet text(pPage);
  Prepare(text, L"all.txt", kExportText, columns, 1);
  ASSERT_TRUE(pPage->ExportText(text));
  // Fields are a fifth of the pixel widths: 50 gives 10 characters, 150 gives 30 and 300 gives 60.
  // The hidden column has width 0, so "flags" gets no padding.
  std::string expect = Pad("No.", 10) + Pad("Process Name", 30) + Pad("Path", 60) + "flags\r\n";
  for (int i = 0; i < 3; ++i)
    expect += Pad(std::to_string(i + 1), 10) + Pad("notepad.exe", 30) + Pad(kPaths[i], 60) + "0\r\n";
  EXPECT_EQ(ReadBytes(m_dir + L"all.txt"), expect);

  CExportRecordersSheet tabs(pPage);
  Prepare(tabs, L"all.xls", kExportTabSeparated, columns, 1);
  ASSERT_TRUE(pPage->ExportTabSeparated(tabs));
  expect = "No.\tProcess Name\tPath\tflags\r\n";
  for (int i = 0; i < 3; ++i) expect += std::to_string(i + 1) + "\tnotepad.exe\t" + kPaths[i] + "\t0\r\n";
  EXPECT_EQ(ReadBytes(m_dir + L"all.xls"), expect);

  CExportRecordersSheet html(pPage);
  // With the Path column alone, each table row holds a single cell.
  Prepare(html, L"all.html", kExportHtml, {5}, 1);
  ASSERT_TRUE(pPage->ExportHtml(html));
  std::string page = ReadBytes(m_dir + L"all.html");
  BSTR bstrName = nullptr;
  ASSERT_EQ(pPage->GetSchema()->get_Name(&bstrName), S_OK);
  // The page's title is the schema's name, escaped first and then converted to the thread's code
  // page; the expected text goes through the same two steps.
  std::string title = ToThreadAnsi(HtmlEscape(bstrName));
  ::SysFreeString(bstrName);
  // A reverse search from position 0 can match only at the very start, so this checks that the
  // file begins with the title block.
  EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>" + title + "</title>\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("<meta name=\"GENERATOR\" content=\"Process Activity Monitor - Tarvik\">\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("charset=windows-1252\">"), std::string::npos);
  EXPECT_EQ(CountOf(page, "<tr>\r\n"), 4u) << "the header row and one per record";
  // Font size 1 marks the cells of records, size 2 those of the header row, so this can only match
  // a record.
  EXPECT_NE(page.find("size=\"1\">C:\\b&lt;c&gt;.txt</font>"), std::string::npos) << "a cell's markup stays text";
  const std::string foot = "</table>\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
  // Keeps the subtraction below from wrapping round on a page shorter than its foot.
  ASSERT_GT(page.size(), foot.size());
  EXPECT_EQ(page.substr(page.size() - foot.size()), foot);
  EXPECT_TRUE(m_boxes.empty());
}

// Also run with the double-byte code page (see CMakeLists): the page declares the code page
// its bytes are in.
TEST_F(ExportTest, HtmlDeclaresTheThreadCodePage) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  CExportRecordersSheet html(pPage);
  Prepare(html, L"cp.html", kExportHtml, {1, 5}, 1);
  ASSERT_TRUE(pPage->ExportHtml(html));
  std::string page = ReadBytes(m_dir + L"cp.html");
  WCHAR szLocale[64] = {};
  ::GetEnvironmentVariableW(L"TARVIK_LOCALE", szLocale, 64);
  // The first five characters decide, so a locale name with a suffix after "zh_CN" counts as well;
  // an unset variable means windows-1252.
  const char* charset = wcsncmp(szLocale, L"zh_CN", 5) == 0 ? "gb2312" : "windows-1252";
  EXPECT_NE(page.find(std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset +
                      "\">\r\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("size=\"1\">notepad.exe</font>"), std::string::npos);
}

TEST_F(ExportTest, SelectedRecordsInListOrderAndNoneGivesTheFrame) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  struct Case {
    int type;
    LPCWSTR name;
    std::string none;  // what a file with no selected row holds (HTML: its head is checked apart)
  } cases[] = {
      {kExportText, L"sel.txt", Pad("No.", 10) + Pad("Path", 60) + "\r\n"},
      {kExportTabSeparated, L"sel.xls", "No.\tPath\r\n"},
      {kExportHtml, L"sel.html", ""},
  };
  for (const Case& c : cases) {
    // Index -1 addresses every item, which clears the selection left by the previous format.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    CExportRecordersSheet none(pPage);
    Prepare(none, c.name, c.type, {0, 5}, 0);
    // An export of no records still succeeds: the file is written with its header alone, and the
    // HTML page is closed properly.
    ASSERT_TRUE(Write(pPage, none));
    std::string bytes = ReadBytes(m_dir + c.name);
    if (c.type == kExportHtml) {
      EXPECT_EQ(CountOf(bytes, "<tr>"), 1u);
      EXPECT_NE(bytes.find("</html>"), std::string::npos);
    } else {
      EXPECT_EQ(bytes, c.none);
    }
    // Rows 2 and 0 selected: written as the list orders them, into the same (truncated) file.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Selected after row 2 on purpose: a writer that followed the order of selection would put
    // "C:\z" first and fail the comparison of positions below.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    CExportRecordersSheet two(pPage);
    Prepare(two, c.name, c.type, {0, 5}, 0);
    ASSERT_TRUE(Write(pPage, two));
    bytes = ReadBytes(m_dir + c.name);
    size_t first = bytes.find("C:\\doc.txt"), second = bytes.find("C:\\z");
    EXPECT_NE(first, std::string::npos) << bytes;
    EXPECT_NE(second, std::string::npos) << bytes;
    EXPECT_LT(first, second);
    // This short prefix finds the row's path whether the format leaves its angle brackets alone or
    // escapes them.
    EXPECT_EQ(bytes.find("C:\\b"), std::string::npos) << "an unselected row";
    if (c.type == kExportText) {
      // The whole content is compared, so anything left over from the first export into this file
      // would show.
      EXPECT_EQ(bytes,
                c.none + Pad("1", 10) + Pad("C:\\doc.txt", 60) + "\r\n" + Pad("3", 10) + Pad("C:\\z", 60) + "\r\n");
    }
  }
}

TEST_F(ExportTest, AFileThatCannotBeCreatedShowsTheFileErrorAndWritesNothing) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  for (int type : {kExportText, kExportHtml, kExportTabSeparated}) {
    // Cleared for each type, so the count of one below belongs to this export alone.
    m_boxes.clear();
    CExportRecordersSheet sheet(pPage);
    // The folder "missing" was never created, so opening the file fails with a path error before
    // any record is written.
    Prepare(sheet, L"missing\\out.txt", type, {0}, 1);
    EXPECT_FALSE(Write(pPage, sheet)) << type;
    ASSERT_EQ(m_boxes.size(), 1u) << type;
    // The expected text comes from the system too, so the test does not depend on the language of
    // its messages.
    EXPECT_NE(m_boxes[0].find(AfxSystemErrorText(ERROR_PATH_NOT_FOUND).GetString()), std::wstring::npos) << m_boxes[0];
    EXPECT_EQ(::GetFileAttributesW((m_dir + L"missing\\out.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// Works the wizard as a user would: the type list, the path, Next, the column checks, Finish.
struct WizardScript {
  // The place in the list box, counted from 0, and not the type number: 2 picks the tab-separated
  // type, whose number is 3.
  int nTypeIndex = 0;
  std::wstring path;
  std::vector<int> uncheck;  // lines of the column list
  int nRecordButton = IDC_EXPORT_ALL_RECORDS;
  int nSuccessButton = IDCANCEL;
  BOOL bCancel = FALSE;  // Cancel on the first page
  // Seen on the way.
  std::wstring pathAfterSwap;
  // The checks and lines are appended to and the counters only go up, so use a fresh script for
  // each export.
  std::vector<int> checks;
  std::vector<std::wstring> lines;
  std::wstring caption;
  std::wstring successText;
  int nSheets = 0;
  int nSuccessDialogs = 0;
};

// Only installs the hook; the wizard runs when the test sends ID_EXPORT afterwards. The hook holds
// a reference, so the script must live until the last dialog it is to answer has closed.
void RunWizardScript(WizardScript& script) {
  AfxSetModalDialogHook([&script](CWnd* pDialog) {
    // The wizard and the success dialog both arrive through this one hook and are told apart by
    // their class; another dialog would be left unanswered.
    if (auto* pSheet = dynamic_cast<CExportRecordersSheet*>(pDialog)) {
      ++script.nSheets;
      CString caption;
      pSheet->GetWindowText(caption);
      script.caption = caption.GetString();
      CExportFileSettingPage& file = pSheet->m_pageFile;
      file.m_wndTypeList.SetCurSel(script.nTypeIndex);
      // Setting the selection from code sends no notification, so the message a user's click would
      // cause is sent by hand; the page swaps the extension in response.
      file.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EXPORT_FILE_TYPE, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(file.m_wndTypeList.m_hWnd));
      CString swapped;
      file.m_wndPath.GetWindowText(swapped);
      script.pathAfterSwap = swapped.GetString();
      // Set after the type change, so the swap works on the default path and the script's own path
      // stays as given. An empty path keeps the default.
      if (!script.path.empty()) file.m_wndPath.SetWindowText(script.path.c_str());
      // Leaves before Next, so checks and lines stay empty in a cancelled run.
      if (script.bCancel) {
        pSheet->PressButton(PSBTN_CANCEL);
        return;
      }
      pSheet->PressButton(PSBTN_NEXT);
      // Lets the step to the second page take effect before its controls are read.
      PumpMessages(3);
      CExportRecorderSettingPage& records = pSheet->m_pageRecorder;
      // Records every line before anything is unchecked, so the script sees the checks the page
      // set by itself.
      for (int i = 0; i < records.m_wndColumns.GetCount(); ++i) {
        script.checks.push_back(records.m_wndColumns.GetCheck(i));
        CString line;
        records.m_wndColumns.GetText(i, line);
        script.lines.emplace_back(line.GetString());
      }
      for (int line : script.uncheck) records.m_wndColumns.SetCheck(line, 0);
      // Clears every button in the range from the first id to the last and then checks the chosen
      // one, so the ids of the two record buttons must stand in this order.
      records.CheckRadioButton(IDC_EXPORT_SELECTED_RECORDS, IDC_EXPORT_ALL_RECORDS, script.nRecordButton);
      pSheet->PressButton(PSBTN_FINISH);
    } else if (auto* pDone = dynamic_cast<CExportSuccessfullyDlg*>(pDialog)) {
      ++script.nSuccessDialogs;
      CString text;
      pDone->GetDlgItemText(IDC_EXPORT_MESSAGE, text);
      script.successText = text.GetString();
      // The same message a click on the button sends, with the button's window as the last
      // parameter.
      pDone->SendMessage(WM_COMMAND, MAKEWPARAM(script.nSuccessButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(pDone->GetDlgItem(script.nSuccessButton)->m_hWnd));
    }
  });
}

TEST_F(ExportTest, WizardExportsTheChosenTypeColumnsAndRecordsThenOffersToOpen) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  WizardScript script;
  script.nTypeIndex = 2;  // tab-separated
  script.path = m_dir + L"wizard.xls";
  // Column 8, "flags", is not listed because it starts unchecked; that leaves columns 0 and 5.
  script.uncheck = {1, 2, 3, 4, 6, 7};  // keeps No. and Path
  script.nSuccessButton = IDC_EXPORT_OPEN_FOLDER;
  // Has to come before the command: the dialogs open while SendMessage is still running, and only
  // the hook can answer them.
  RunWizardScript(script);
  pPage->SendMessage(WM_COMMAND, ID_EXPORT);
  EXPECT_EQ(script.nSheets, 1);
  EXPECT_EQ(script.caption, L"Export") << "a wizard's title bar shows its page's caption";
  CString start = GetModuleDirectory(nullptr) + L"OnExportRecorders.xls";
  EXPECT_EQ(script.pathAfterSwap, start.GetString()) << "the default path with the type's extension";
  ASSERT_GE(script.lines.size(), 9u);
  EXPECT_EQ(script.lines[0], L"No.");
  EXPECT_EQ(script.lines[8], L"flags");
  // The first eight columns start checked; the hidden one, with width 0, does not.
  for (size_t i = 0; i < script.checks.size(); ++i) EXPECT_EQ(script.checks[i], i < 8 ? 1 : 0) << "line " << i;
  EXPECT_EQ(ReadBytes(script.path), "No.\tPath\r\n1\tC:\\doc.txt\r\n2\tC:\\b<c>.txt\r\n3\tC:\\z\r\n");
  EXPECT_EQ(script.nSuccessDialogs, 1);
  EXPECT_EQ(script.successText, L"Save data to the file \"" + script.path + L"\" successfully.");
  // Exactly one request, for the folder with its closing backslash rather than for the file.
  EXPECT_EQ(m_shell, std::vector<std::wstring>{L"open " + m_dir});
  // Ending an export that is not open answers S_FALSE, so this shows that the command had already
  // ended its own.
  EXPECT_EQ(pPage->GetRecordSet()->EndExport(), S_FALSE) << "the export's bracket was closed";

  // Open file, and Cancel, which opens nothing.
  for (int button : {IDC_EXPORT_OPEN_FILE, IDCANCEL}) {
    m_shell.clear();
    // A new script for each button, so the dialog count starts at 0 again; its type index stays at
    // 0, the text format.
    WizardScript again;
    again.path = m_dir + L"again.txt";
    again.nSuccessButton = button;
    RunWizardScript(again);
    pPage->SendMessage(WM_COMMAND, ID_EXPORT);
    EXPECT_EQ(again.nSuccessDialogs, 1);
    if (button == IDCANCEL) {
      EXPECT_TRUE(m_shell.empty());
    } else {
      EXPECT_EQ(m_shell, std::vector<std::wstring>{L"open " + again.path});
    }
  }
}

TEST_F(ExportTest, WizardOnAMissingFolderShowsTheErrorAndClosesTheBracket) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  WizardScript script;
  // Index 1 is the HTML type, to match the path's extension.
  script.nTypeIndex = 1;
  script.path = m_dir + L"missing\\out.html";
  RunWizardScript(script);
  pPage->SendMessage(WM_COMMAND, ID_EXPORT);
  EXPECT_EQ(script.nSheets, 1);
  // One error box and no success dialog: the failure is reported once and nothing is offered for
  // opening.
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(script.nSuccessDialogs, 0);
  EXPECT_TRUE(m_shell.empty());
  EXPECT_EQ(pPage->GetRecordSet()->EndExport(), S_FALSE);
}

TEST_F(ExportTest, ACancelledWizardWritesNothing) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  WizardScript script;
  script.path = m_dir + L"cancelled.txt";
  script.bCancel = TRUE;
  RunWizardScript(script);
  pPage->SendMessage(WM_COMMAND, ID_EXPORT);
  EXPECT_EQ(script.nSheets, 1);
  // The file was not even created, so the cancelled wizard never reached a writer.
  EXPECT_EQ(::GetFileAttributesW(script.path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(script.nSuccessDialogs, 0);
  EXPECT_EQ(pPage->GetRecordSet()->EndExport(), S_FALSE) << "no export was begun";
}

// The header is written before the records are counted, so a failing count leaves a file that
// holds the header line and nothing more.
TEST_F(ExportTest, AFailedCountEndsTheExportWithWhatWasWritten) {
  auto* pPage = MakeFilePage();
  ASSERT_NE(pPage, nullptr);
  WizardScript script;
  script.nTypeIndex = 2;
  script.path = m_dir + L"count.xls";
  script.uncheck = {1, 2, 3, 4, 6, 7};
  RunWizardScript(script);
  // Set only once the page is up, so that the failure meets the export and not the building of the
  // page.
  CTestEngine::Get().FailMethod(L"IQznRecordSet.GetCount", E_FAIL);
  pPage->SendMessage(WM_COMMAND, ID_EXPORT);
  // The test engine is reached through a shared accessor, so the failure is lifted again before
  // anything else uses it.
  CTestEngine::Get().FailMethod(L"IQznRecordSet.GetCount", S_OK);
  EXPECT_EQ(script.nSheets, 1);
  EXPECT_EQ(ReadBytes(script.path), "No.\tPath\r\n");
  EXPECT_EQ(script.nSuccessDialogs, 0);
  // The file itself could be written, so there is no file error to show; the export just ends
  // without the success dialog.
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(pPage->GetRecordSet()->EndExport(), S_FALSE);
}

TEST_F(ExportTest, CopyWritesTheCopiedColumnsAndTheProcessAsTheListShowsThem) {
  AddProcess(4321, L"notepad.exe", L"C:\\windows\\notepad.exe");
  // Time is shown but not marked for copying.
  std::vector<TestField> fields = FileFields();
  // The fields are changed before the log is made from them. With flag 1 the time column stays in
  // the list, but the expected rows below leave it out.
  for (TestField& f : fields) {
    if (f.name == L"time") f.flag = 1;
  }
  // No process was added for pid 99, so the third event's process cell is expected to be blank.
  ASSERT_NE(MakeFileLog({Event(1, 4321, 17, "C:\\doc.txt"), Event(2, 4321, 23, "C:\\b.txt"), Event(3, 99, 21, "C:\\z")},
                        fields),
            nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  CMFCListCtrlEx& list = pPage->GetListCtrl();

  // Something to lose: if the copy did nothing at all, this text would still be there and the next
  // check would fail.
  PlaceClipboardText(L"before");
  list.SetItemState(-1, 0, LVIS_SELECTED);
  pPage->SendMessage(WM_COMMAND, ID_EDIT_COPY);
  EXPECT_EQ(ClipboardText(), L"") << "no selected row";

  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  pPage->SendMessage(WM_COMMAND, ID_EDIT_COPY);
  // No. 10, process 30, PID 16, Operation 20, Path 60, Result 24, Summary 60 characters.
  auto row = [](LPCWSTR no, LPCWSTR process, LPCWSTR pid, LPCWSTR op, LPCWSTR path, LPCWSTR result, LPCWSTR summary) {
    auto pad = [](std::wstring s, size_t n) { return s.size() >= n ? s : s + std::wstring(n - s.size(), L' '); };
    return pad(no, 10) + pad(process, 30) + pad(pid, 16) + pad(op, 20) + pad(path, 60) + pad(result, 24) +
           pad(summary, 60) + L"\r\n";
  };
  // The operation and result texts are taken from the page itself, as the copy must show what the
  // list shows. Columns 4 and 6 are the list's own numbers, with the uncopied time column counted.
  std::wstring op0 = pPage->GetCellText(0, 4).GetString(), op2 = pPage->GetCellText(2, 4).GetString();
  std::wstring res0 = pPage->GetCellText(0, 6).GetString(), res2 = pPage->GetCellText(2, 6).GetString();
  EXPECT_EQ(ClipboardText(),
            row(L"1", L"notepad.exe", L"4321", op0.c_str(), L"C:\\doc.txt", res0.c_str(), L"summary 1") +
                row(L"3", L"", L"99", op2.c_str(), L"C:\\z", res2.c_str(), L"summary 3"));
  // Fixes one of the texts read from the page, so that the comparison above cannot pass on cells
  // that are merely empty.
  EXPECT_EQ(op0, L"CreateFile");

  // Held open by another window: nothing placed, no message.
  PlaceClipboardText(L"kept");
  // While one window holds the clipboard open, another window's attempt to open it fails, and this
  // is the case the copy runs into.
  ASSERT_TRUE(::OpenClipboard(m_host.m_hWnd));
  pPage->SendMessage(WM_COMMAND, ID_EDIT_COPY);
  ::CloseClipboard();
  // The old text is still there, so the copy gave up before emptying the clipboard.
  EXPECT_EQ(ClipboardText(), L"kept");
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
