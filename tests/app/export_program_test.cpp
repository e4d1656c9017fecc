// Export and Copy in the running Tarvik.exe, on rows the file-system driver reported: the page's
// toolbar button opens the wizard, worked as a person would (type, path, column checks, Finish),
// the file holds the rows, and the success dialog's folder choice opens the folder; the row menu's
// Copy leaves the selected rows on the clipboard while the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "clipboard_text.h"
#include "program_run.h"
#include "resource.h"

#include <commctrl.h>
#include <drivers/fsfilter_record.h>
#include <prsht.h>

#include "standin_client.h"

namespace {

HWND HandleAfter(const std::string& line, const std::string& prefix) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(line.c_str() + prefix.size(), nullptr, 16)));
}

std::vector<uint8_t> FileRecord(uint64_t nSequence, uint8_t nMajor, const std::wstring& path) {
  FsRecordSpec recordFields = {};
  recordFields.sequence = nSequence;
  recordFields.major = nMajor;
  recordFields.pid = ::GetCurrentProcessId();
  const int16_t kTime[8] = {2027, 1, 2, 6, 40, 5, static_cast<int16_t>(200 + nSequence), 6};
  std::copy(std::begin(kTime), std::end(kTime), recordFields.time);
  std::vector<uint8_t> record(FS_REC_FIXED + path.size() * 2);
  record.resize(FsBuildPathRecord(record.data(), record.size(), &recordFields, path.c_str(), static_cast<uint32_t>(path.size())));
  return record;
}

// A cell as the list shows it, asked of the list in the program's own memory: the text exactly,
// line breaks included.
std::string CellText(HWND hList, int nRow, int nColumn) {
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(hList, &dwPid);
  HANDLE hProcess = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, dwPid);
  if (!hProcess) return "<no process>";
  constexpr int kChars = 1024;
  std::wstring text = L"<not read>";
  auto* pRemote = static_cast<BYTE*>(
      ::VirtualAllocEx(hProcess, nullptr, sizeof(LVITEMW) + kChars * sizeof(WCHAR), MEM_COMMIT, PAGE_READWRITE));
  if (pRemote) {
    LVITEMW item = {};
    item.iSubItem = nColumn;
    item.pszText = reinterpret_cast<LPWSTR>(pRemote + sizeof(LVITEMW));
    item.cchTextMax = kChars;
    WCHAR buffer[kChars] = {};
    SIZE_T n = 0;
    if (::WriteProcessMemory(hProcess, pRemote, &item, sizeof item, &n) &&
        ::WriteProcessMemory(hProcess, item.pszText, buffer, sizeof(WCHAR), &n)) {
      LRESULT nLength = ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(pRemote));
      if (::ReadProcessMemory(hProcess, item.pszText, buffer, sizeof buffer, &n) && nLength >= 0 && nLength < kChars)
        text.assign(buffer, static_cast<size_t>(nLength));
    }
    ::VirtualFreeEx(hProcess, pRemote, 0, MEM_RELEASE);
  }
  ::CloseHandle(hProcess);
  return ToUtf8(text);
}

int AskCount(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"list file count");
  std::vector<std::string> lines = run->Since(mark, "list file count ");
  return lines.empty() ? -1 : std::atoi(lines[0].c_str() + 16);
}

HWND AskList(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"list file window");
  std::vector<std::string> lines = run->Since(mark, "list file window ");
  void* h = nullptr;
  if (lines.empty() || std::sscanf(lines[0].c_str(), "list file window %p", &h) != 1) return nullptr;
  return static_cast<HWND>(h);
}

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

// The rectangle of a toolbar button in another process: the toolbar writes it into memory of
// its own process.
bool RemoteButtonRect(HWND hToolBar, int nIndex, RECT* pRect) {
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(hToolBar, &dwPid);
  HANDLE hProcess = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, dwPid);
  if (!hProcess) return false;
  bool bDone = false;
  if (void* pRemote = ::VirtualAllocEx(hProcess, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE)) {
    SIZE_T nRead = 0;
    bDone = ::SendMessageW(hToolBar, TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(pRemote)) &&
            ::ReadProcessMemory(hProcess, pRemote, pRect, sizeof(RECT), &nRead) && nRead == sizeof(RECT);
    ::VirtualFreeEx(hProcess, pRemote, 0, MEM_RELEASE);
  }
  ::CloseHandle(hProcess);
  return bDone;
}

// Explorer's window for a folder, titled with the folder's name.
struct FolderWindowSearch {
  const std::wstring* title;
  HWND hFound;
};

BOOL CALLBACK MatchFolderWindow(HWND hWnd, LPARAM lParam) {
  auto* s = reinterpret_cast<FolderWindowSearch*>(lParam);
  WCHAR szClass[64] = {}, szTitle[MAX_PATH] = {};
  ::GetClassNameW(hWnd, szClass, 64);
  ::GetWindowTextW(hWnd, szTitle, MAX_PATH);
  if (wcscmp(szClass, L"ExplorerWClass") == 0 && *s->title == szTitle) {
    s->hFound = hWnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindFolderWindow(const std::wstring& title) {
  FolderWindowSearch search = {&title, nullptr};
  ::EnumWindows(MatchFolderWindow, reinterpret_cast<LPARAM>(&search));
  return search.hFound;
}

// Closes a window of another program and waits for that program to end.
void CloseWindowAndProgram(HWND hWnd) {
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(hWnd, &dwPid);
  HANDLE hProcess = ::OpenProcess(SYNCHRONIZE, FALSE, dwPid);
  ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(hWnd); }));
  if (hProcess) {
    ::WaitForSingleObject(hProcess, CProbedProgram::kWaitMs);
    ::CloseHandle(hProcess);
  }
}

class ProgramExport : public ::testing::Test {
 protected:
  // The program with a running capture showing the file page, and three records of files in a
  // folder of this run fed to the file-system driver, found among the page's rows.
  void StartWithRows(const std::wstring& name) {
    m_run = std::make_unique<CProgramRun>(name);
    CProgramRun& run = *m_run;
    ASSERT_TRUE(run->Start()) << Joined(run->Lines());
    ASSERT_TRUE(run->Ask(L"page 3"));  // the file page
    m_hList = AskList(run);
    ASSERT_NE(m_hList, nullptr);
    size_t mark = run->Mark();
    ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
    std::string line;
    ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Lines());
    ::PostMessageW(HandleAfter(line, "modal sheet "), WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(run->WaitFor("capture started", nullptr, mark)) << Joined(run->Since(mark));

    WCHAR szTemp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, szTemp);
    m_folderName = L"tarvik-export-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
    m_folder = std::wstring(szTemp) + m_folderName + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(m_folder.c_str(), nullptr));
    const uint8_t kMajors[] = {FS_MAJOR_CREATE, FS_MAJOR_READ, FS_MAJOR_WRITE};
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < std::size(kMajors); ++i) {
      m_paths.push_back(ToUtf8(m_folder + L"file" + std::to_wstring(i) + L".txt"));
      records.push_back(FileRecord(i + 1, kMajors[i], m_folder + L"file" + std::to_wstring(i) + L".txt"));
    }
    standin::Feed feed(FSFILTER_FEED_DEVICE);
    ASSERT_TRUE(feed.open());
    StandinFeedReply reply = {};
    ASSERT_TRUE(feed.Send(standin::Frames(0, records), &reply));
    m_rows.assign(m_paths.size(), -1);
    EXPECT_TRUE(WaitUntil([&] {
      int nCount = AskCount(run);
      std::fill(m_rows.begin(), m_rows.end(), -1);
      for (int r = 0; r < nCount; ++r) {
        std::string path = CellText(m_hList, r, 5);
        for (size_t i = 0; i < m_paths.size(); ++i)
          if (path == m_paths[i]) m_rows[i] = r;
      }
      return std::find(m_rows.begin(), m_rows.end(), -1) == m_rows.end();
    })) << Joined(run->Since(mark, "list "));
  }
  void TearDown() override {
    if (m_run) {
      EXPECT_TRUE((*m_run)->Close());
    }
    if (!m_folder.empty()) {
      for (const std::string& path : m_paths) ::DeleteFileA(path.c_str());
      ::DeleteFileW((m_folder + L"rows.html").c_str());
      ::RemoveDirectoryW(m_folder.c_str());
    }
  }

  std::unique_ptr<CProgramRun> m_run;
  HWND m_hList = nullptr;
  std::wstring m_folderName;
  std::wstring m_folder;
  std::vector<std::string> m_paths;
  std::vector<int> m_rows;
};

TEST_F(ProgramExport, TheToolbarsExportWritesTheChosenColumnsAsHtmlAndOpensTheFolder) {
  ASSERT_NO_FATAL_FAILURE(StartWithRows(L"export_html"));
  CProgramRun& run = *m_run;
  HWND hList = m_hList;
  HWND hToolBar = ::GetDlgItem(::GetParent(hList), IDC_ACTIVITY_TOOLBAR);
  ASSERT_NE(hToolBar, nullptr);
  RECT rcButton = {};
  ASSERT_TRUE(RemoteButtonRect(hToolBar, static_cast<int>(::SendMessageW(hToolBar, TB_COMMANDTOINDEX, ID_EXPORT, 0)),
                               &rcButton));

  // The button opens the wizard on its file page.
  size_t mark = run->Mark();
  ClickAt(hToolBar, {(rcButton.left + rcButton.right) / 2, (rcButton.top + rcButton.bottom) / 2});
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Since(mark));
  EXPECT_EQ(line.substr(line.rfind(' ') + 1), "Export") << line;
  HWND hSheet = HandleAfter(line, "modal sheet ");
  HWND hFilePage = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND hTypes = ::GetDlgItem(hFilePage, IDC_EXPORT_FILE_TYPE);
  HWND hPath = ::GetDlgItem(hFilePage, IDC_EXPORT_PATH);
  ASSERT_TRUE(hTypes && hPath);
  EXPECT_EQ(::SendMessageW(hTypes, LB_GETCOUNT, 0, 0), 3);
  std::wstring start = WindowText(hPath);
  EXPECT_EQ(start, run.Folder() + L"\\OnExportRecorders.txt");

  // A click on the second type, HTML, swaps the extension; then the path of this run.
  const int nItem = static_cast<int>(::SendMessageW(hTypes, LB_GETITEMHEIGHT, 0, 0));
  ClickAt(hTypes, {10, nItem + nItem / 2});
  EXPECT_TRUE(WaitUntil([&] { return WindowText(hPath) == run.Folder() + L"\\OnExportRecorders.html"; }))
      << ToUtf8(WindowText(hPath));
  const std::wstring path = m_folder + L"rows.html";
  SetWindowTextOf(hPath, path.c_str());

  // Next: the column page, every shown column checked; Time and Result are unchecked as a
  // person does, with the space key on the line.
  ::PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
  HWND hColumns = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    HWND hPage = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    hColumns = hPage && hPage != hFilePage ? ::GetDlgItem(hPage, IDC_EXPORT_COLUMNS) : nullptr;
    return hColumns != nullptr;
  }));
  // The key is posted and the next line's selection sent: each key is handled before.
  for (int nLine : {2, 6}) {
    ::SendMessageW(hColumns, LB_SETCURSEL, static_cast<WPARAM>(nLine), 0);
    PressKey(hColumns, VK_SPACE);
    ASSERT_TRUE(run->Sync());
  }
  size_t asked = run->Mark();
  run->Ask(L"checklist 1017");
  std::vector<std::string> checks = run->Since(asked, "checklist 1017 ");
  ASSERT_GE(checks.size(), 9u) << Joined(checks);
  const std::vector<std::string> kChecks = {
      "checklist 1017 0 1 0 No.",       "checklist 1017 1 1 1 Process Name", "checklist 1017 2 0 2 Time",
      "checklist 1017 3 1 3 PID",       "checklist 1017 4 1 4 Operation",    "checklist 1017 5 1 5 Path",
      "checklist 1017 6 0 6 Result",    "checklist 1017 7 1 7 Summary",      "checklist 1017 8 0 8 flags"};
  EXPECT_EQ(std::vector<std::string>(checks.begin(), checks.begin() + 9), kChecks);

  // Finish writes every row ("All records") and offers to open what it wrote.
  const int nCount = AskCount(run);
  mark = run->Mark();
  ::PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
  ASSERT_TRUE(run->WaitFor("modal dialog ", &line, mark)) << Joined(run->Since(mark));
  EXPECT_NE(line.find("Save to File"), std::string::npos) << line;
  HWND hDone = DialogFromLine(line);
  EXPECT_EQ(WindowText(::GetDlgItem(hDone, IDC_EXPORT_MESSAGE)), L"Save data to the file \"" + path + L"\" successfully.");

  ASSERT_EQ(AskCount(run), nCount) << "no row came during the export";
  const int kColumns[] = {0, 1, 3, 4, 5, 7};
  const char* const kTitles[] = {"No.", "Process Name", "PID", "Operation", "Path", "Summary"};
  std::string bytes = ReadBytes(path);
  const std::string headEnd = "<table bordercolor=\"#c0c0c0\" bordercolorlight=\"#000000\" bordercolordark=\"#FFFFFF\" "
                              "border=\"1\" cellspacing=\"1\">\r\n";
  size_t at = bytes.find(headEnd);
  ASSERT_NE(at, std::string::npos) << bytes;
  std::string head = bytes.substr(0, at + headEnd.size());
  EXPECT_EQ(head.find("<html>\r\n<head>\r\n<title>"), 0u) << head;
  EXPECT_NE(head.find("<meta name=\"GENERATOR\" content=\"Process Activity Monitor - Tarvik\">\r\n"), std::string::npos)
      << head;
  EXPECT_NE(head.find("charset=windows-1252\">\r\n"), std::string::npos) << head;
  std::string expected = head + "<tr>\r\n";
  for (const char* title : kTitles)
    expected += std::string("<td bgcolor=\"#DEE4EE\" nowrap><font face=\"Arial\" size=\"2\">") + title + "</font></td>\r\n";
  expected += "</tr>\r\n";
  for (int r = 0; r < nCount; ++r) {
    expected += "<tr>\r\n";
    for (int c : kColumns) {
      std::string cell = CellText(m_hList, r, c);
      expected += "<td bgcolor=\"#EFEFEF\" nowrap><font face=\"Arial\" size=\"1\">" + (cell.empty() ? "-" : cell) +
                  "</font></td>\r\n";
    }
    expected += "</tr>\r\n";
  }
  expected += "</table>\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
  EXPECT_EQ(bytes, expected);
  for (size_t i = 0; i < m_paths.size(); ++i)
    EXPECT_NE(bytes.find(">" + m_paths[i] + "<"), std::string::npos) << m_paths[i];

  // "Open containing folder": the folder goes to the shell, which opens it in a window.
  mark = run->Mark();
  ::PostMessageW(::GetDlgItem(hDone, IDC_EXPORT_OPEN_FOLDER), BM_CLICK, 0, 0);
  ASSERT_TRUE(run->WaitFor("shell ", &line, mark)) << Joined(run->Since(mark));
  EXPECT_EQ(line, "shell open " + ToUtf8(m_folder));
  HWND hFolder = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (hFolder = FindFolderWindow(m_folderName)) != nullptr; }));
  if (hFolder) CloseWindowAndProgram(hFolder);
  EXPECT_TRUE(run->Since(mark, "msgbox ").empty()) << Joined(run->Since(mark));
}

TEST_F(ProgramExport, CopyFromTheRowMenuPutsTheSelectedRowsOnTheClipboard) {
  ASSERT_NO_FATAL_FAILURE(StartWithRows(L"export_copy"));
  CProgramRun& run = *m_run;
  HWND hList = m_hList;

  // The first and last fed rows: one selected, the other added with a Ctrl click.
  size_t mark = run->Mark();
  run->Ask(L"list file select " + std::to_wstring(m_rows[0]));
  ASSERT_TRUE(run->WaitFor("list file selected " + std::to_string(m_rows[0]), nullptr, mark)) << Joined(run->Since(mark));
  const int nRowHeight = HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 2, MAKELPARAM(-1, -1))) -
                         HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(-1, -1)));
  ::SendMessageW(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(m_rows[2]), FALSE);
  const int nTop = static_cast<int>(::SendMessageW(hList, LVM_GETTOPINDEX, 0, 0));
  HWND hHeader = reinterpret_cast<HWND>(::SendMessageW(hList, LVM_GETHEADER, 0, 0));
  RECT rcHeader = {};
  ::GetClientRect(hHeader, &rcHeader);
  POINT pt = {40, rcHeader.bottom + (m_rows[2] - nTop) * nRowHeight + nRowHeight / 2};
  ::PostMessageW(hList, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(pt.x, pt.y));
  ::PostMessageW(hList, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(pt.x, pt.y));
  EXPECT_TRUE(WaitUntil([&] {
    return ::SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0) == 2 &&
           ::SendMessageW(hList, LVM_GETITEMSTATE, static_cast<WPARAM>(m_rows[0]), LVIS_SELECTED) &&
           ::SendMessageW(hList, LVM_GETITEMSTATE, static_cast<WPARAM>(m_rows[2]), LVIS_SELECTED);
  }));

  // Copy from the menu of a right click on the rows.
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup " + std::to_wstring(ID_EDIT_COPY)));
  POINT ptScreen = pt;
  ::ClientToScreen(hList, &ptScreen);
  ::PostMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(ptScreen.x, ptScreen.y));
  ASSERT_TRUE(run->WaitFor("popup end " + std::to_string(ID_EDIT_COPY), nullptr, mark)) << Joined(run->Since(mark));
  ASSERT_TRUE(run->Sync());

  // The copied columns, each padded to a fifth of its width: No. 10, the process 30, Time 20,
  // PID 16, Operation 20, Path 60, Result 24, Summary 60 characters; rows in list order.
  struct Copied {
    int nColumn;
    size_t nWidth;
  };
  const Copied kCopied[] = {{0, 10}, {1, 30}, {2, 20}, {3, 16}, {4, 20}, {5, 60}, {6, 24}, {7, 60}};
  std::wstring expected;
  for (int r : {std::min(m_rows[0], m_rows[2]), std::max(m_rows[0], m_rows[2])}) {
    for (const Copied& c : kCopied) {
      std::string cell = CellText(m_hList, r, c.nColumn);
      if (cell.size() < c.nWidth) cell.append(c.nWidth - cell.size(), ' ');
      expected += std::wstring(cell.begin(), cell.end());
    }
    expected += L"\r\n";
  }
  EXPECT_NE(expected.find(std::wstring(m_paths[2].begin(), m_paths[2].end())), std::wstring::npos);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == expected; })) << ToUtf8(ClipboardText()) << "\n" << ToUtf8(expected);
  EXPECT_NE(expected.find(L"program_tests.exe"), std::wstring::npos) << ToUtf8(expected);
}

}  // namespace
