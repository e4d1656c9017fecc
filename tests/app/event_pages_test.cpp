// The three event pages of Tarvik.exe started as a child: their columns from the monitors' logs,
// the header menu that shows a hidden column, the row menu's Browser without a selection,
// records fed to the file-system driver shown as rows, painted and detailed, and Browser on
// fed file and registry events opening Explorer and the registry editor for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

#include <commctrl.h>
#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>
#include <sddl.h>

#include <gdiplus.h>

#include "standin_client.h"

namespace {

std::vector<std::string> Columns(CProgramRun& run, const std::string& page) {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" columns");
  return run->Since(mark, "list " + page + " column ");
}

// The page's list window and its header's rectangle in the list's client coordinates.
bool ListWindow(CProgramRun& run, const std::string& page, HWND* phList, RECT* pHeader) {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" window");
  std::vector<std::string> lines = run->Since(mark, "list " + page + " window ");
  if (lines.empty()) return false;
  void* hList = nullptr;
  RECT rc = {};
  std::string format = "list " + page + " window %p %ld %ld %ld %ld";
  if (std::sscanf(lines[0].c_str(), format.c_str(), &hList, &rc.left, &rc.top, &rc.right, &rc.bottom) != 5) return false;
  *phList = static_cast<HWND>(hList);
  *pHeader = rc;
  return true;
}

// The page's list window and a point inside its header, in screen coordinates.
bool ListAndHeader(CProgramRun& run, const std::string& page, HWND* phList, POINT* pHeader) {
  RECT rc = {};
  if (!ListWindow(run, page, phList, &rc)) return false;
  pHeader->x = rc.left + 10;
  pHeader->y = (rc.top + rc.bottom) / 2;
  ::ClientToScreen(*phList, pHeader);
  return true;
}

// A PNG file's pixels, read through GDI+.
class CPicture {
 public:
  explicit CPicture(const std::wstring& path) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) return;
    m_bitmap = Gdiplus::Bitmap::FromFile(path.c_str());
  }
  ~CPicture() {
    delete m_bitmap;
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
  }
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  bool Loaded() const { return m_bitmap && m_bitmap->GetLastStatus() == Gdiplus::Ok; }
  COLORREF Pixel(int x, int y) const {
    Gdiplus::Color color;
    if (!Loaded() || x < 0 || y < 0 || static_cast<UINT>(x) >= m_bitmap->GetWidth() ||
        static_cast<UINT>(y) >= m_bitmap->GetHeight() || m_bitmap->GetPixel(x, y, &color) != Gdiplus::Ok)
      return CLR_INVALID;
    return RGB(color.GetR(), color.GetG(), color.GetB());
  }

 private:
  ULONG_PTR m_token = 0;
  Gdiplus::Bitmap* m_bitmap = nullptr;
};

// A file-system record of the stand-in driver from this test's process.
std::vector<uint8_t> FileRecord(uint64_t nSequence, uint8_t nMajor, uint32_t nInformation, const std::wstring& path) {
  FsRecordSpec recordFields = {};
  recordFields.sequence = nSequence;
  recordFields.major = nMajor;
  recordFields.information = nInformation;
  recordFields.pid = ::GetCurrentProcessId();
  const int16_t kTime[8] = {2027, 1, 2, 6, 30, 15, static_cast<int16_t>(100 + nSequence), 6};
  std::copy(std::begin(kTime), std::end(kTime), recordFields.time);
  std::vector<uint8_t> record(FS_REC_FIXED + path.size() * 2);
  record.resize(FsBuildPathRecord(record.data(), record.size(), &recordFields, path.c_str(), static_cast<uint32_t>(path.size())));
  return record;
}

// "list <page> cell r c": the image, text and background colours and the text.
struct Cell {
  int nImage = 0;
  unsigned crText = 0;
  unsigned crBk = 0;
  std::string text;
};

Cell AskCell(CProgramRun& run, int nRow, int nColumn, const std::string& page = "file") {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" cell " + std::to_wstring(nRow) + L" " +
           std::to_wstring(nColumn));
  Cell cell;
  const std::string prefix = "list " + page + " cell ";
  std::vector<std::string> lines = run->Since(mark, prefix);
  int nText = 0;
  if (!lines.empty() && std::sscanf(lines[0].c_str() + prefix.size(), "%*d %*d %d %X %X %n", &cell.nImage,
                                    &cell.crText, &cell.crBk, &nText) == 3)
    cell.text = lines[0].substr(prefix.size() + static_cast<size_t>(nText));
  return cell;
}

int AskCount(CProgramRun& run, const std::string& page = "file") {
  size_t mark = run->Mark();
  run->Ask(L"list " + std::wstring(page.begin(), page.end()) + L" count");
  const std::string prefix = "list " + page + " count ";
  std::vector<std::string> lines = run->Since(mark, prefix);
  return lines.empty() ? -1 : std::atoi(lines[0].c_str() + prefix.size());
}

std::vector<std::string> AskDetail(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"detail");
  return run->Since(mark, "detail ");
}

TEST(ProgramEventPages, ShowTheLogsColumnsAndShowHiddenOnesFromTheHeaderMenu) {
  CProgramRun run(L"event_pages");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  ASSERT_TRUE(run->Sync());
  const std::vector<std::string> kShown = {"0 50 1 No.",   "1 150 1 Process Name", "2 100 1 Time",   "3 80 1 PID",
                                           "4 100 1 Operation", "5 300 1 Path",     "6 120 1 Result", "7 300 1 Summary"};
  struct Page {
    const char* name;
    size_t columns;  // the log's fields and the process column
  };
  const Page kPages[] = {{"file", 19}, {"registry", 9}, {"process", 10}};
  for (const Page& p : kPages) {
    std::vector<std::string> columns = Columns(run, p.name);
    ASSERT_EQ(columns.size(), p.columns) << p.name << "\n" << Joined(columns);
    for (size_t i = 0; i < kShown.size(); ++i)
      EXPECT_EQ(columns[i], std::string("list ") + p.name + " column " + kShown[i]) << p.name;
    EXPECT_EQ(columns[8].find(std::string("list ") + p.name + " column 8 0 0 "), 0u) << columns[8];
  }

  // The file page's header menu: one checked item per shown column; "flags" (column 8) chosen.
  HWND hList = nullptr;
  POINT pt = {};
  ASSERT_TRUE(ListAndHeader(run, "file", &hList, &pt));
  size_t mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup 60008"));
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(pt.x, pt.y));
  ASSERT_TRUE(run->WaitFor("popup end 60008", nullptr, mark)) << Joined(run->Since(mark));
  std::vector<std::string> items = run->Since(mark, "popup item ");
  ASSERT_EQ(items.size(), 19u) << Joined(items);
  EXPECT_EQ(items[0], "popup item 0 60000 1 1 No.");
  EXPECT_EQ(items[8], "popup item 8 60008 1 0 flags");
  std::vector<std::string> columns = Columns(run, "file");
  ASSERT_GT(columns.size(), 8u);
  int index = -1, width = -1, shown = -1;
  ASSERT_EQ(std::sscanf(columns[8].c_str(), "list file column %d %d %d", &index, &width, &shown), 3) << columns[8];
  EXPECT_EQ(shown, 1);
  EXPECT_GT(width, 0) << "a column hidden from the start gets a width when shown";

  // A right click on the rows opens the row menu; Browser is disabled without a selection.
  RECT rcList = {};
  ::GetClientRect(hList, &rcList);
  POINT rows = {20, rcList.bottom - 20};
  ::ClientToScreen(hList, &rows);
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup 0"));
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(rows.x, rows.y));
  ASSERT_TRUE(run->WaitFor("popup end 0", nullptr, mark)) << Joined(run->Since(mark));
  std::vector<std::string> menu = run->Since(mark, "popup item ");
  bool found = false;
  for (const std::string& line : menu) {
    if (line.find(" 32789 ") != std::string::npos) {
      found = true;
      EXPECT_EQ(line, "popup item 5 32789 0 0 Browser");
    }
  }
  EXPECT_TRUE(found) << Joined(menu);
}

// Records fed to the file-system driver during a capture become rows of the file page, each
// painted in its severity's colour; a click on a row fills the event detail and enables Browser.
TEST(ProgramEventPages, FedFileRecordsBecomeRowsInTheirSeverityColourAndAClickShowsTheirDetail) {
  CProgramRun run(L"event_rows");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  ASSERT_TRUE(run->Ask(L"page 3"));  // the file page, as a click on its tab
  size_t mark = run->Mark();
  ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());

  struct Fed {
    uint8_t nMajor;
    uint32_t nInformation;
    const wchar_t* name;
    const char* operation;
    COLORREF crText;
    const char* severity;
  };
  const Fed kFed[] = {
      {FS_MAJOR_CREATE, 2, L"created.txt", "CreateFile", RGB(0xF2, 0x71, 0x16), "Warning"},
      {FS_MAJOR_READ, 0, L"read.txt", "ReadFile", RGB(0x36, 0x76, 0xC8), "Information"},
      {FS_MAJOR_WRITE, 0, L"written.txt", "WriteFile", RGB(0x65, 0x98, 0x3A), "Notice"},
  };
  const std::wstring folder = L"C:\\tarvik-event-rows-" + std::to_wstring(::GetTickCount()) + L"\\";
  std::vector<std::vector<uint8_t>> records;
  for (size_t i = 0; i < std::size(kFed); ++i)
    records.push_back(FileRecord(i + 1, kFed[i].nMajor, kFed[i].nInformation, folder + kFed[i].name));
  standin::Feed feed(FSFILTER_FEED_DEVICE);
  ASSERT_TRUE(feed.open());
  StandinFeedReply reply = {};
  ASSERT_TRUE(feed.Send(standin::Frames(0, records), &reply));
  EXPECT_EQ(reply.queued, std::size(kFed));

  // The rows come on the page's own ticks; each fed path is looked for among them.
  int rows[std::size(kFed)] = {};
  EXPECT_TRUE(WaitUntil([&] {
    int nCount = AskCount(run);
    std::fill(std::begin(rows), std::end(rows), -1);
    for (int r = 0; r < nCount; ++r) {
      std::string path = AskCell(run, r, 5).text;
      for (size_t i = 0; i < std::size(kFed); ++i)
        if (path == ToUtf8(folder + kFed[i].name)) rows[i] = r;
    }
    return std::find(std::begin(rows), std::end(rows), -1) == std::end(rows);
  })) << Joined(run->Since(mark, "list "));
  for (size_t i = 0; i < std::size(kFed); ++i) {
    ASSERT_GE(rows[i], 0) << kFed[i].operation;
    Cell cell = AskCell(run, rows[i], 4);
    EXPECT_EQ(cell.text, kFed[i].operation);
    EXPECT_EQ(cell.crText, kFed[i].crText) << kFed[i].operation;
  }

  // The list as the program paints its window (a picture of the window's own pixels, which a
  // picture taken in this process cannot get): each row's text in its severity's colour.
  HWND hList = nullptr;
  RECT rcHeader = {};
  ASSERT_TRUE(ListWindow(run, "file", &hList, &rcHeader));
  const int nRowHeight = HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 2, MAKELPARAM(-1, -1))) -
                         HIWORD(::SendMessageW(hList, LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(-1, -1)));
  ASSERT_GT(nRowHeight, 4);
  const int nTop = static_cast<int>(::SendMessageW(hList, LVM_GETTOPINDEX, 0, 0));
  ::CreateDirectoryW(APP_SHOT_DIR, nullptr);
  const std::wstring picture = std::wstring(APP_SHOT_DIR) + L"\\file_page_rows.png";
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"shot " + picture));
  ASSERT_TRUE(run->WaitFor("shot ok", nullptr, mark)) << Joined(run->Since(mark));
  {
    CPicture shot(picture);
    ASSERT_TRUE(shot.Loaded());
    RECT rcFrame = {}, rcList = {};
    ::GetWindowRect(run->Frame(), &rcFrame);
    ::GetClientRect(hList, &rcList);
    POINT origin = {0, 0};
    ::ClientToScreen(hList, &origin);
    origin.x -= rcFrame.left;
    origin.y -= rcFrame.top;
    for (size_t i = 0; i < std::size(kFed); ++i) {
      int nY = rcHeader.bottom + (rows[i] - nTop) * nRowHeight;
      int nPixels = 0, nOthers = 0;
      for (int y = nY; y < nY + nRowHeight; ++y) {
        for (int x = 0; x < rcList.right; ++x) {
          COLORREF cr = shot.Pixel(origin.x + x, origin.y + y);
          for (size_t j = 0; j < std::size(kFed); ++j) (j == i ? nPixels : nOthers) += cr == kFed[j].crText;
        }
      }
      EXPECT_GT(nPixels, 0) << kFed[i].operation << " in row " << rows[i];
      EXPECT_EQ(nOthers, 0) << "another severity's colour in the row of " << kFed[i].operation;
    }
  }

  // A click on the created file's row: the detail tells its severity and each field.
  POINT pt = {40, rcHeader.bottom + (rows[0] - nTop) * nRowHeight + nRowHeight / 2};
  mark = run->Mark();
  ClickAt(hList, pt);
  std::vector<std::string> detail;
  EXPECT_TRUE(WaitUntil([&] {
    detail = AskDetail(run);
    return detail.size() > 1;
  })) << Joined(run->Since(mark));
  const std::string path = ToUtf8(folder + kFed[0].name);
  const std::vector<std::string> kExpected = {
      "detail 0 Severity: Warning",
      "detail 1 No.: " + AskCell(run, rows[0], 0).text,
      "detail 2 Time: " + AskCell(run, rows[0], 2).text,
      "detail 3 Process Name: program_tests.exe",
      "detail 4 PID: " + std::to_string(::GetCurrentProcessId()),
      "detail 5 Operation: CreateFile",
      "detail 6 Path: " + path,
      "detail 7 Result: SUCCESS",
      "detail 8 Summary: " + AskCell(run, rows[0], 7).text,
      "detail end",
  };
  EXPECT_EQ(detail, kExpected);
  EXPECT_EQ(AskCell(run, rows[0], 2).text, "06:30:15.101");

  // With the row selected the row menu offers Browser.
  mark = run->Mark();
  ASSERT_TRUE(run->Ask(L"popup 0"));
  POINT ptScreen = pt;
  ::ClientToScreen(hList, &ptScreen);
  ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(ptScreen.x, ptScreen.y));
  ASSERT_TRUE(run->WaitFor("popup end 0", nullptr, mark)) << Joined(run->Since(mark));
  std::vector<std::string> menu = run->Since(mark, "popup item ");
  EXPECT_NE(std::find(menu.begin(), menu.end(), "popup item 5 32789 1 0 Browser"), menu.end()) << Joined(menu);
  ASSERT_TRUE(run->Close());
}

// ---- Browser ----

// A registry record of the process stand-in from this test's process: a value set in the key.
std::vector<uint8_t> RegistryRecord(uint64_t nSequence, const std::wstring& key) {
  const int16_t kTime[8] = {2027, 1, 2, 6, 31, 0, static_cast<int16_t>(nSequence), 6};
  std::vector<uint8_t> record(PM_REG_FIXED + key.size() * 2);
  record.resize(PmBuildRegistryRecord(record.data(), record.size(), nSequence, 1, kTime, ::GetCurrentProcessId(),
                                      key.data(), static_cast<uint32_t>(key.size() * 2), nullptr, 0));
  return record;
}

// This process's account as a string SID: the name of its hive below \REGISTRY\USER.
std::wstring UserSid() {
  std::wstring sid;
  HANDLE hToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) return sid;
  BYTE buffer[256] = {};
  DWORD dwSize = 0;
  LPWSTR pszSid = nullptr;
  if (::GetTokenInformation(hToken, TokenUser, buffer, sizeof buffer, &dwSize) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &pszSid)) {
    sid = pszSid;
    ::LocalFree(pszSid);
  }
  ::CloseHandle(hToken);
  return sid;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == Lower(end);
}

struct ClassSearch {
  LPCWSTR className;
  const std::wstring* title;  // null: any
  HWND hFound;
};

BOOL CALLBACK MatchClassAndTitle(HWND hWnd, LPARAM lParam) {
  auto* s = reinterpret_cast<ClassSearch*>(lParam);
  WCHAR szClass[64] = {}, szTitle[MAX_PATH] = {};
  ::GetClassNameW(hWnd, szClass, 64);
  if (lstrcmpiW(szClass, s->className) != 0) return TRUE;
  ::GetWindowTextW(hWnd, szTitle, MAX_PATH);
  if (s->title && *s->title != szTitle) return TRUE;
  s->hFound = hWnd;
  return FALSE;
}

// A top-level window of this session with the class (and title).
HWND FindTopWindow(LPCWSTR className, const std::wstring* title = nullptr) {
  ClassSearch search = {className, title, nullptr};
  ::EnumWindows(MatchClassAndTitle, reinterpret_cast<LPARAM>(&search));
  return search.hFound;
}

// The first window of the class below the window, at any depth.
HWND FindDescendant(HWND hParent, LPCWSTR className) {
  ClassSearch search = {className, nullptr, nullptr};
  ::EnumChildWindows(hParent, MatchClassAndTitle, reinterpret_cast<LPARAM>(&search));
  return search.hFound;
}

// The item texts of a list view of another process: the list writes them into memory of its
// own process.
std::vector<std::wstring> RemoteListItems(HWND hList) {
  std::vector<std::wstring> items;
  DWORD dwPid = 0;
  ::GetWindowThreadProcessId(hList, &dwPid);
  HANDLE hProcess = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, dwPid);
  if (!hProcess) return items;
  constexpr int kChars = MAX_PATH;
  auto* pRemote = static_cast<BYTE*>(
      ::VirtualAllocEx(hProcess, nullptr, sizeof(LVITEMW) + kChars * sizeof(WCHAR), MEM_COMMIT, PAGE_READWRITE));
  if (pRemote) {
    const int nCount = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
      LVITEMW item = {};
      item.pszText = reinterpret_cast<LPWSTR>(pRemote + sizeof(LVITEMW));
      item.cchTextMax = kChars;
      WCHAR buffer[kChars] = {};
      SIZE_T n = 0;
      if (!::WriteProcessMemory(hProcess, pRemote, &item, sizeof item, &n)) break;
      LRESULT nLength = ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(pRemote));
      if (::ReadProcessMemory(hProcess, item.pszText, buffer, sizeof buffer, &n) && nLength >= 0 && nLength < kChars)
        items.emplace_back(buffer, static_cast<size_t>(nLength));
    }
    ::VirtualFreeEx(hProcess, pRemote, 0, MEM_RELEASE);
  }
  ::CloseHandle(hProcess);
  return items;
}

// Ends the program a Browser started, by the id of its window's process: closed as a person
// would, ended when it stays. The shell's desktop process is never touched.
void EndProgramOf(HWND hWnd) {
  DWORD dwPid = 0, dwShellPid = 0;
  ::GetWindowThreadProcessId(hWnd, &dwPid);
  if (HWND hTray = FindTopWindow(L"Shell_TrayWnd")) ::GetWindowThreadProcessId(hTray, &dwShellPid);
  if (!dwPid || dwPid == dwShellPid || dwPid == ::GetCurrentProcessId()) return;
  HANDLE hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, dwPid);
  ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
  if (!hProcess) return;
  if (::WaitForSingleObject(hProcess, CProbedProgram::kWaitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(hProcess, 1);
    ::WaitForSingleObject(hProcess, CProbedProgram::kWaitMs);
  }
  ::CloseHandle(hProcess);
}

bool WriteSmallFile(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  ::WriteFile(h, "x", 1, &n, nullptr);
  ::CloseHandle(h);
  return true;
}

// What Browser is tried on: a folder with a file in it and a file beside it in a temporary
// folder of this run, a key with a value below the user's hive, and a key below the machine's
// that everybody may read and nobody write. All gone again at the end.
class BrowserObjects {
 public:
  BrowserObjects() {
    WCHAR szTemp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, szTemp);
    // Key names without spaces: the editor's key tree under Wine drops spaces typed into it.
    m_name = L"tarvik-browser-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
    m_root = std::wstring(szTemp) + m_name;
    m_folder = m_root + L"\\" + m_name + L"-opened";  // Explorer's title: the folder's name
    m_file = m_root + L"\\chosen.txt";
    m_userKey = L"Software\\" + m_name;
    m_machineKey = L"Software\\" + m_name + L"-readonly";
    m_bReady = ::CreateDirectoryW(m_root.c_str(), nullptr) && ::CreateDirectoryW(m_folder.c_str(), nullptr) &&
               WriteSmallFile(m_folder + L"\\inside.txt") && WriteSmallFile(m_file) && MakeUserKey() && MakeMachineKey();
  }
  ~BrowserObjects() {
    RemoveTree(m_root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_userKey.c_str());
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_machineKey.c_str(), 0, WRITE_DAC, &hKey) == ERROR_SUCCESS) {
      SetDacl(hKey, L"D:P(A;;KA;;;WD)");
      ::RegCloseKey(hKey);
    }
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_machineKey.c_str());
  }
  BrowserObjects(const BrowserObjects&) = delete;
  BrowserObjects& operator=(const BrowserObjects&) = delete;

  bool m_bReady = false;
  std::wstring m_name, m_root, m_folder, m_file, m_userKey, m_machineKey;

 private:
  static bool SetDacl(HKEY hKey, LPCWSTR sddl) {
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &pSD, nullptr)) return false;
    bool bSet = ::RegSetKeySecurity(hKey, DACL_SECURITY_INFORMATION, pSD) == ERROR_SUCCESS;
    ::LocalFree(pSD);
    return bSet;
  }
  bool MakeUserKey() {
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_userKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
      return false;
    DWORD dwLevel = 3;
    bool bSet = ::RegSetValueExW(hKey, L"Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLevel), sizeof dwLevel) ==
                ERROR_SUCCESS;
    ::RegCloseKey(hKey);
    return bSet;
  }
  bool MakeMachineKey() {
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_machineKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                          nullptr) != ERROR_SUCCESS)
      return false;
    bool bSet = SetDacl(hKey, L"D:P(A;;KR;;;WD)");
    ::RegCloseKey(hKey);
    return bSet;
  }
};

// The index of the page's row whose path cell ends with the text (case ignored), or -1.
int FindRow(CProgramRun& run, const std::string& page, const std::wstring& pathEnd) {
  int nCount = AskCount(run, page);
  for (int r = 0; r < nCount; ++r) {
    std::string cell = AskCell(run, r, 5, page).text;
    if (EndsWithNoCase(std::wstring(cell.begin(), cell.end()), pathEnd)) return r;
  }
  return -1;
}

// Whether the active page's update rule enables Browser now.
int BrowserEnabled(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"command " + std::to_wstring(ID_BROWSER));
  std::vector<std::string> lines = run->Since(mark, "command " + std::to_string(ID_BROWSER) + " ");
  return lines.empty() ? -1 : std::atoi(lines[0].c_str() + lines[0].size() - 1);
}

// Browser on the selected event of the file and registry pages opens its object for real:
// Explorer on a folder and on a file's folder, the registry editor at the key of a value path
// and at a machine key the user may only read (not one level up). Without a selection
// Browser is disabled.
TEST(ProgramEventPages, BrowserOpensTheSelectedFolderFileOrKey) {
  BrowserObjects objects;
  ASSERT_TRUE(objects.m_bReady) << ToUtf8(objects.m_root);
  HKEY hKey = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, objects.m_machineKey.c_str(), 0, KEY_READ | KEY_WRITE, &hKey),
            ERROR_ACCESS_DENIED)
      << "the machine key must not be writable";
  const std::wstring sid = UserSid();
  ASSERT_FALSE(sid.empty());

  CProgramRun run(L"event_browser");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  size_t mark = run->Mark();
  ASSERT_TRUE(StartCapture(run)) << Joined(run->Lines());

  // Nothing selected yet: neither page enables Browser.
  for (const wchar_t* page : {L"page 2", L"page 3"}) {
    ASSERT_TRUE(run->Ask(page));
    EXPECT_EQ(BrowserEnabled(run), 0) << ToUtf8(page);
  }

  standin::Feed files(FSFILTER_FEED_DEVICE);
  ASSERT_TRUE(files.open());
  StandinFeedReply reply = {};
  ASSERT_TRUE(files.Send(standin::Frames(0, {FileRecord(1, FS_MAJOR_CREATE, 0, objects.m_folder),
                                             FileRecord(2, FS_MAJOR_READ, 0, objects.m_file)}),
                         &reply));
  // A key path as the driver reports it, once with a value's name at its end.
  standin::Feed keys(PROCMON_FEED_DEVICE);
  ASSERT_TRUE(keys.open());
  ASSERT_TRUE(keys.Send(standin::Frames(PROCMON_QUEUE_REGISTRY,
                                        {RegistryRecord(1, L"\\REGISTRY\\USER\\" + sid + L"\\" + objects.m_userKey + L"\\Level"),
                                         RegistryRecord(2, L"\\REGISTRY\\MACHINE\\" + objects.m_machineKey)}),
                        &reply));

  WCHAR szWindows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(szWindows, MAX_PATH);
  struct Case {
    const char* what;
    const wchar_t* tab;
    std::string page;
    std::wstring rowPathEnd;  // the fed row: its path ends so
    bool bExplorer;
    std::wstring shown;   // Explorer's title (the folder's name), or the end of the editor's key path
    std::wstring listed;  // a name Explorer lists in that folder
    std::wstring shell;   // the shell request the program makes
  };
  const std::wstring folderName = objects.m_folder.substr(objects.m_folder.find_last_of(L'\\') + 1);
  const Case kCases[] = {
      {"folder", L"page 3", "file", objects.m_folder, true, folderName, L"inside.txt",
       L"shell open " + objects.m_folder},
      {"file", L"page 3", "file", objects.m_file, true, objects.m_name, L"chosen.txt",
       L"shell open " + std::wstring(szWindows) + L"\\explorer.exe /select,\"" + objects.m_file + L"\""},
      {"value of a user key", L"page 2", "registry", L"\\" + objects.m_userKey + L"\\Level", false,
       L"\\" + objects.m_userKey, L"", L""},
      {"machine key the user may only read", L"page 2", "registry", L"HKEY_LOCAL_MACHINE\\" + objects.m_machineKey,
       false, L"\\HKEY_LOCAL_MACHINE\\" + objects.m_machineKey, L"", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run->Ask(c.tab));
    int nRow = -1;
    ASSERT_TRUE(WaitUntil([&] { return (nRow = FindRow(run, c.page, c.rowPathEnd)) >= 0; }))
        << Joined(run->Since(mark, "list "));
    mark = run->Mark();
    ASSERT_TRUE(run->Ask(L"list " + std::wstring(c.page.begin(), c.page.end()) + L" select " + std::to_wstring(nRow)));
    ASSERT_TRUE(run->WaitFor("list " + c.page + " selected " + std::to_string(nRow), nullptr, mark))
        << Joined(run->Since(mark));
    EXPECT_EQ(BrowserEnabled(run), 1);
    // One registry editor at a time; the walk would go into one that runs already.
    if (!c.bExplorer) {
      ASSERT_TRUE(WaitUntil([] { return FindTopWindow(L"RegEdit_RegEdit") == nullptr; }));
    }

    HWND hList = nullptr;
    RECT rcHeader = {};
    ASSERT_TRUE(ListWindow(run, c.page, &hList, &rcHeader));
    RECT rcList = {};
    ::GetClientRect(hList, &rcList);
    POINT pt = {rcList.right / 2, (rcHeader.bottom + rcList.bottom) / 2};
    ::ClientToScreen(hList, &pt);
    mark = run->Mark();
    ASSERT_TRUE(run->Ask(L"popup " + std::to_wstring(ID_BROWSER)));
    ::SendMessageW(hList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hList), MAKELPARAM(pt.x, pt.y));
    ASSERT_TRUE(run->WaitFor("popup end " + std::to_string(ID_BROWSER), nullptr, mark)) << Joined(run->Since(mark));

    if (c.bExplorer) {
      HWND hExplorer = nullptr;
      EXPECT_TRUE(WaitUntil([&] { return (hExplorer = FindTopWindow(L"ExplorerWClass", &c.shown)) != nullptr; }))
          << ToUtf8(c.shown);
      if (!hExplorer) continue;
      std::vector<std::wstring> items;
      EXPECT_TRUE(WaitUntil([&] {
        items = RemoteListItems(FindDescendant(hExplorer, L"SysListView32"));
        return std::find(items.begin(), items.end(), c.listed) != items.end();
      })) << ToUtf8(c.listed);
      EXPECT_EQ(run->Since(mark, "shell "), std::vector<std::string>{ToUtf8(c.shell)});
      EndProgramOf(hExplorer);
    } else {
      HWND hEditor = nullptr;
      std::wstring status;
      EXPECT_TRUE(WaitUntil([&] {
        hEditor = FindTopWindow(L"RegEdit_RegEdit");
        status = hEditor ? WindowText(FindDescendant(hEditor, STATUSCLASSNAMEW)) : L"";
        return EndsWithNoCase(status, c.shown);
      })) << ToUtf8(status) << " is not at " << ToUtf8(c.shown);
      if (hEditor) EndProgramOf(hEditor);
    }
  }
  ASSERT_TRUE(run->Close());
}

}  // namespace
