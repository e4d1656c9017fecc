// The three event pages of Tarvik.exe started as a child: their columns from the monitors' logs,
// the header menu that shows a hidden column, the row menu's Browser without a selection, and
// records fed to the file-system driver shown as rows, painted and detailed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

#include <commctrl.h>
#include <drivers/fsfilter_record.h>

#include <gdiplus.h>

#include "standin_client.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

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

Cell AskCell(CProgramRun& run, int nRow, int nColumn) {
  size_t mark = run->Mark();
  run->Ask(L"list file cell " + std::to_wstring(nRow) + L" " + std::to_wstring(nColumn));
  Cell cell;
  std::vector<std::string> lines = run->Since(mark, "list file cell ");
  int nText = 0;
  if (!lines.empty() && std::sscanf(lines[0].c_str(), "list file cell %*d %*d %d %X %X %n", &cell.nImage, &cell.crText,
                                    &cell.crBk, &nText) == 3)
    cell.text = lines[0].substr(static_cast<size_t>(nText));
  return cell;
}

int AskCount(CProgramRun& run) {
  size_t mark = run->Mark();
  run->Ask(L"list file count");
  std::vector<std::string> lines = run->Since(mark, "list file count ");
  return lines.empty() ? -1 : std::atoi(lines[0].c_str() + 16);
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
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Lines());
  HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
  ::PostMessageW(hSheet, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(run->WaitFor("capture started", nullptr, mark)) << Joined(run->Since(mark));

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

}  // namespace
