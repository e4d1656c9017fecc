// The event pages over a real engine log and a real document: columns from the schema, cells
// (process, operation and result names), colours, highlighting, the filter and the refresh,
// the event detail, the event counters from the modules' threads, and Browser.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine_feed.h"
#include "operation_names.h"
#include "page_fixture.h"
#include "resource.h"
#include "window_shot.h"

namespace {

// The image the page gives a cell.
int CellImage(CVyrQznBaseView* pPage, int nRow, int nColumn) {
  NMLVDISPINFOW info = {};
  WCHAR sz[64] = {};
  info.item.mask = LVIF_TEXT | LVIF_IMAGE;
  info.item.iItem = nRow;
  info.item.iSubItem = nColumn;
  info.item.pszText = sz;
  info.item.cchTextMax = 64;
  info.item.iImage = 12345;
  pPage->GetDispInfo(&info);
  return info.item.iImage;
}

TestEvent Event(int64_t seq, uint32_t pid, uint32_t op, const char* path, uint32_t result = 0, uint32_t severity = 1) {
  TestEvent e;
  e.sequence = seq;
  e.pid = pid;
  e.operation = op;
  e.path = path;
  e.result = result;
  e.severity = severity;
  e.summary = "summary " + std::to_string(seq);
  return e;
}

void SelectRow(CMFCListCtrlEx& list, int nRow) {
  list.SetItemState(-1, 0, LVIS_SELECTED);
  list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

const std::vector<std::wstring> kShownTitles = {L"No.", L"Process Name", L"Time", L"PID",
                                                L"Operation", L"Path", L"Result", L"Summary"};

TEST_F(PageTest, FilePageBindsItsLogColumnsAndSubscription) {
  ASSERT_NE(MakeFileLog({Event(1, 10, 17, "C:\\a.txt"), Event(2, 10, 23, "C:\\b.txt")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  std::vector<std::wstring> titles = ColumnTitles(list);
  ASSERT_EQ(titles.size(), FileFields().size() + 1);
  EXPECT_EQ(std::vector<std::wstring>(titles.begin(), titles.begin() + 8), kShownTitles);
  const int kWidths[] = {50, 150, 100, 80, 100, 300, 120, 300};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.GetColumnWidth(i), kWidths[i]) << "column " << i;
  for (size_t i = 8; i < titles.size(); ++i) {
    EXPECT_EQ(list.GetColumnWidth(static_cast<int>(i)), 0) << "hidden column " << i;
    EXPECT_FALSE(list.IsColumnVisible(static_cast<int>(i)));
  }
  EXPECT_EQ(titles.back(), L"severity");
  EXPECT_EQ(m_pMonitor->FileSinkCount(), 1u);
  EXPECT_NE(pPage->GetCookie(), 0u);

  // The row count arrives with the refresh, not before.
  EXPECT_EQ(list.GetItemCount(), 0);
  pPage->OnStartCapture();
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_NE(pPage->GetTimerId(), 0u);
  pPage->OnStopCapture();
  EXPECT_EQ(pPage->GetTimerId(), 0u);

  ::DestroyWindow(pPage->m_hWnd);
  EXPECT_EQ(m_pMonitor->FileSinkCount(), 0u) << "unsubscribed when the page goes";
}

TEST_F(PageTest, FilePageWithoutALogStaysEmptyAndUnsubscribed) {
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  EXPECT_EQ(pPage->GetListCtrl().GetHeaderCtrl()->GetItemCount(), 0);
  EXPECT_EQ(m_pMonitor->FileSinkCount(), 0u);
  pPage->OnStartCapture();
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 0);
  EXPECT_EQ(pPage->OnGetCellBkColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(pPage->OnGetCellTextColor(0, 0), 0u);
}

TEST_F(PageTest, CellsShowNamesProcessesAndPaths) {
  AddProcess(4321, L"notepad.exe", L"C:\\windows\\notepad.exe", 3);
  ASSERT_NE(MakeFileLog({
                Event(1, 4321, 17, "C:\\doc.txt", 13),   // known process, last result name
                Event(2, 999, 28, "C:\\dir", 14),        // unknown process, no result name
                Event(3, 4321, 29, "C:\\x"),             // no operation name
                Event(4, 4321, 1, "\\??\\recorded.exe"), // creation: the process's own image
                Event(5, 999, 1, "\\??\\other.exe"),     // creation of an unknown process
            }),
            nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  struct Case {
    int row;
    int column;
    std::wstring text;
  };
  const Case kCases[] = {
      {0, 0, L"1"},
      {0, 1, L"notepad.exe"},
      {0, 2, L"10:11:12.131"},
      {0, 3, L"4321"},
      {0, 4, L"CreateFile"},
      {0, 5, L"C:\\doc.txt"},
      {0, 6, L"File Dones Not Exist"},
      {0, 7, L"summary 1"},
      {1, 1, L""},
      {1, 4, L"RenameFolder"},
      {1, 6, L""},
      {2, 4, L""},
      {2, 6, L"SUCCESS"},
      {3, 4, L"Process Create"},
      {3, 5, L"C:\\windows\\notepad.exe"},
      {4, 5, L""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(std::wstring(pPage->GetCellText(c.row, c.column)), c.text) << "row " << c.row << " column " << c.column;
  }
  EXPECT_EQ(CellImage(pPage, 0, 1), 3) << "the process's icon";
  EXPECT_EQ(CellImage(pPage, 1, 1), I_IMAGENONE) << "no icon for an unknown process";
  EXPECT_EQ(CellImage(pPage, 0, 0), I_IMAGENONE) << "the first column draws no image";
  EXPECT_EQ(CellImage(pPage, 0, 4), I_IMAGENONE);
  EXPECT_TRUE(pPage->GetListCtrl().GetExtendedStyle() & LVS_EX_SUBITEMIMAGES);
  EXPECT_EQ(std::wstring(pPage->GetSummaryText(1)), L"summary 2");
}

TEST_F(PageTest, OperationAndResultNamesCoverTheirTables) {
  EXPECT_EQ(std::wstring(GetOperationName(0)), L"Unknown");
  EXPECT_EQ(std::wstring(GetOperationName(16)), L"KeyHandleClose");
  EXPECT_EQ(std::wstring(GetOperationName(21)), L"CloseFile");
  EXPECT_TRUE(GetOperationName(29).IsEmpty());
  for (UINT op = 0; op < kOperationNameCount; ++op) EXPECT_FALSE(GetOperationName(op).IsEmpty()) << op;
  for (UINT r = 0; r < kResultNameCount; ++r) EXPECT_FALSE(GetResultName(r).IsEmpty()) << r;
  EXPECT_EQ(std::wstring(GetResultName(1)), L"FAILURE");
  EXPECT_TRUE(GetResultName(14).IsEmpty());
}

TEST_F(PageTest, ExcludedPropertyLeavesLaterColumnsOnTheirOwnFields) {
  IQznLogObject* pLog = MakeFileLog({Event(7, 4321, 17, "C:\\doc.txt")});
  ASSERT_NE(pLog, nullptr);
  LONG nLogId = 0;
  ASSERT_EQ(pLog->get_ID(&nLogId), S_OK);
  IQznEngineFeed* pFeed = CTestEngine::Get().Feed();
  ASSERT_NE(pFeed, nullptr);
  ASSERT_EQ(pFeed->ExcludeProperty(nLogId, 1, TRUE), S_OK) << "time is the engine's own";
  EXPECT_EQ(pFeed->ExcludeProperty(nLogId, 99, TRUE), E_INVALIDARG);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  std::vector<std::wstring> titles = ColumnTitles(pPage->GetListCtrl());
  ASSERT_GE(titles.size(), 7u);
  EXPECT_EQ(std::vector<std::wstring>(titles.begin(), titles.begin() + 7),
            (std::vector<std::wstring>{L"No.", L"Process Name", L"PID", L"Operation", L"Path", L"Result", L"Summary"}));
  EXPECT_EQ(std::wstring(pPage->GetCellText(0, 2)), L"4321");
  EXPECT_EQ(std::wstring(pPage->GetCellText(0, 3)), L"CreateFile");
  EXPECT_EQ(std::wstring(pPage->GetCellText(0, 4)), L"C:\\doc.txt");
  EXPECT_EQ(pPage->GetColumnMap().ColumnOf(1), -1);

  // Property 0 excluded: no process column either.
  ASSERT_EQ(pFeed->ExcludeProperty(nLogId, 0, TRUE), S_OK);
  pPage->SetupColumns();
  titles = ColumnTitles(pPage->GetListCtrl());
  EXPECT_EQ(titles.front(), L"PID");
  EXPECT_EQ(pPage->GetColumnMap().ColumnOf(CColumnPropertyMap::kProcessColumn), -1);
  pFeed->Release();
}

TEST(CellText, LongTextsAreCutInsideTheBufferOnWholeUnits) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IQznLogObject* pLog = CTestEngine::Get().CreateLog(FileFields());
  ASSERT_NE(pLog, nullptr);
  const size_t kLengths[] = {1546, 1547, 3000};
  for (size_t n : kLengths) {
    TestEvent e;
    e.path = std::string(n, 'p');
    CTestEngine::Append(pLog, FileFields(), e);
  }
  IQznPropertySchema* pSchema = nullptr;
  ASSERT_EQ(pLog->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&pSchema)), S_OK);
  IQznRecordSet* pSet = nullptr;
  ASSERT_EQ(pSchema->CreateRecordSet(nullptr, -1, 1, 1, &pSet), S_OK);
  constexpr size_t kGuard = 16;
  for (int row = 0; row < 3; ++row) {
    std::vector<BYTE> buffer(kCellBufferBytes + kGuard, 0xCD);
    long nUnits = CopyCellText(pSet, row, 4, buffer.data());
    long nWant = static_cast<long>(std::min<size_t>(kLengths[row], kCellTextCapacity / 2));
    EXPECT_EQ(nUnits, nWant) << "row " << row;
    auto* text = reinterpret_cast<const WCHAR*>(buffer.data());
    EXPECT_EQ(text[nUnits], 0) << "terminated";
    EXPECT_EQ(text[nUnits - 1], L'p');
    for (size_t g = kCellBufferBytes; g < buffer.size(); ++g) ASSERT_EQ(buffer[g], 0xCD) << "guard byte " << g;
    EXPECT_EQ(GetCellText(pSet, row, 4).GetLength(), nWant);
  }
  EXPECT_EQ(CopyCellText(nullptr, 0, 4, std::vector<BYTE>(kCellBufferBytes).data()), 0);
  pSet->Release();
  pSchema->Release();
  pLog->Release();
}

TEST_F(PageTest, TextColoursFollowResultThenSeverity) {
  ASSERT_NE(MakeFileLog({
                Event(1, 1, 17, "a", 1, 8),  // failed: grey over critical
                Event(2, 1, 17, "a", 0, 1),
                Event(3, 1, 17, "a", 0, 2),
                Event(4, 1, 17, "a", 0, 4),
                Event(5, 1, 17, "a", 0, 8),
                Event(6, 1, 17, "a", 0, 3),  // no such severity: the list's own
            }),
            nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  const COLORREF kWanted[] = {0x808080, 0xC87636, 0x3A9865, 0x1671F2, 0x3831DC, 0};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(pPage->OnGetCellTextColor(row, 2), kWanted[row]) << "row " << row;
  // Through the list as it asks while drawing.
  EXPECT_EQ(pPage->GetListCtrl().OnGetCellTextColor(4, 0), 0x3831DCu);
  EXPECT_EQ(pPage->GetListCtrl().OnGetCellTextColor(5, 0), pPage->GetListCtrl().GetTextColor());
  EXPECT_EQ(pPage->OnGetCellBkColor(0, 0), 0xFFFFFFu);
}

TEST_F(PageTest, HighlightCommandsMarkRows) {
  AddProcess(10, L"a.exe", L"C:\\a.exe");
  AddProcess(20, L"b.exe", L"C:\\b.exe");
  ASSERT_NE(MakeFileLog({Event(1, 10, 17, "x"), Event(2, 20, 23, "x"), Event(3, 10, 23, "x"), Event(4, 20, 17, "x")}),
            nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  IQznRecordSet* pSet = pPage->GetRecordSet();
  auto marks = [&] {
    std::vector<long> m;
    for (int row = 0; row < 4; ++row) {
      long n = 0;
      pSet->GetMark(row, &n);
      m.push_back(n);
    }
    return m;
  };
  // No hot row: nothing is marked.
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PID);
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PROCESS_NAME);
  EXPECT_EQ(marks(), (std::vector<long>{0, 0, 0, 0}));

  // The list names row 0 as its hot row.
  pPage->GetListCtrl().SendMessage(LVM_SETHOTITEM, 0);
  ASSERT_EQ(pPage->GetHotRow(), 0);

  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PROCESS_NAME);
  EXPECT_EQ(marks(), (std::vector<long>{1, 0, 1, 0}));
  EXPECT_EQ(pPage->OnGetCellBkColor(0, 3), 0xF8EEC0u);
  EXPECT_EQ(pPage->OnGetCellBkColor(1, 3), 0xFFFFFFu);
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PROCESS_NAME);
  EXPECT_EQ(marks(), (std::vector<long>{0, 0, 0, 0})) << "by name twice toggles back";

  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PID);
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_PID);
  EXPECT_EQ(marks(), (std::vector<long>{1, 0, 1, 0})) << "by PID twice stays marked";
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_OPERATION);
  EXPECT_EQ(marks(), (std::vector<long>{1, 0, 1, 1}));

  SelectRow(pPage->GetListCtrl(), 3);
  pPage->GetListCtrl().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_SELECTED);
  EXPECT_EQ(marks(), (std::vector<long>{1, 1, 1, 0}));

  pPage->SendMessage(WM_COMMAND, ID_HIGHLIGHT_RESET);
  EXPECT_EQ(marks(), (std::vector<long>{0, 0, 0, 0}));
}

// Wine's list names no hot row after mouse moves: the row under the cursor when the row menu
// opened stands in for it.
TEST_F(PageTest, RowUnderTheCursorWhenTheRowMenuOpenedIsTheHotRow) {
  ASSERT_NE(MakeFileLog({Event(1, 10, 17, "x"), Event(2, 20, 23, "x"), Event(3, 10, 23, "x")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  list.SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(-1));
  if (list.SendMessage(LVM_GETHOTITEM) != -1) GTEST_SKIP() << "the list keeps a hot row of its own";
  CRect rc;
  ASSERT_TRUE(list.GetItemRect(1, &rc, LVIR_BOUNDS));
  CPoint pt(rc.left + 20, rc.top + rc.Height() / 2);
  list.ClientToScreen(&pt);
  CPoint saved;
  ::GetCursorPos(&saved);
  ::SetCursorPos(pt.x, pt.y);
  CPoint now;
  ::GetCursorPos(&now);
  std::vector<UINT> items;
  HWND hOwner = nullptr;
  AfxSetPopupMenuHook([&](HMENU hMenu, HWND hWnd) -> UINT {
    hOwner = hWnd;
    for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) items.push_back(::GetMenuItemID(hMenu, i));
    return ID_HIGHLIGHT_PID;
  });
  list.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(pt.x, pt.y));
  AfxSetPopupMenuHook(nullptr);
  ::SetCursorPos(saved.x, saved.y);
  if (now != pt) GTEST_SKIP() << "the cursor cannot be placed on this display";
  EXPECT_EQ(hOwner, pPage->m_hWnd) << "the page answers the row menu's commands";
  EXPECT_EQ(items.size(), 8u);
  EXPECT_EQ(pPage->GetHotRow(), 1);
  long mark = 0;
  pPage->GetRecordSet()->GetMark(1, &mark);
  EXPECT_EQ(mark, 1) << "the chosen highlight took row 1's PID";
  pPage->GetRecordSet()->GetMark(0, &mark);
  EXPECT_EQ(mark, 0);
}

TEST_F(PageTest, EqualFilterIsNotSentAgain) {
  ASSERT_NE(MakeFileLog({Event(1, 5, 17, "x"), Event(2, 6, 17, "x"), Event(3, 5, 17, "x")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->SetFilter(L"pid = 5");
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 2);
  // Behind the page's back the record set loses its filter; the same filter again is not
  // passed on, so the rows stay what the record set now has.
  BSTR empty = ::SysAllocString(L"");
  pPage->GetRecordSet()->SetFilter(empty);
  ::SysFreeString(empty);
  pPage->SetFilter(L"pid = 5");
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 3);
  pPage->SetFilter(L"pid = 6");
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 1);
  // Capture start gives the record set the document's selection (none here): another filter
  // reaches it as before.
  pPage->OnStartCapture();
  pPage->OnStopCapture();
  pPage->SetFilter(L"pid = 6");
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 1);
}

// Clear and Start drop the document's selection before they tell the pages: the pages drop its
// filter with it, or the list stays on a process nothing selects and a click on the tree's root
// (no process again) would change nothing. A selection still standing at capture start stays.
TEST_F(PageTest, CaptureStartFiltersByTheDocumentsSelectionAsItStands) {
  ASSERT_NE(MakeFileLog({Event(1, 5, 17, "x"), Event(2, 6, 17, "x"), Event(3, 5, 17, "x")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  CProcessInfo* pFive = AddProcess(5, L"five.exe", L"C:\\five.exe");
  m_pDoc->SelectProcess(pFive);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 2);
  // As Clear does it: the statistics and the selection go, then message 2.
  m_pDoc->ResetStatistics();
  m_pDoc->NotifyViews(kDocMessageCaptureStarted);
  m_pDoc->NotifyViews(kDocMessageCaptureStopped);
  EXPECT_STREQ(pPage->GetFilter().GetString(), L"");
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 3);
  m_pDoc->SelectProcess(nullptr);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 3);
  m_pDoc->SelectProcess(pFive);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 2);
  pPage->OnStartCapture();
  pPage->OnStopCapture();
  EXPECT_STREQ(pPage->GetFilter().GetString(), L"pid = 5");
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 2);
  m_pDoc->SelectProcess(nullptr);
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 3);
}

TEST_F(PageTest, RefreshRepaintsOnRequestAndWhenRowsMove) {
  // A log with room for a few records: once full it keeps the newest.
  std::vector<uint8_t> one = CTestEngine::Serialize(FileFields(), Event(1, 5, 17, "x"));
  IQznLogObject* pLog = MakeFileLog({}, FileFields(), static_cast<long>((one.size() + 16) * 6));
  ASSERT_NE(pLog, nullptr);
  long nCount = 0;
  int nSeq = 0;
  for (long nLast = -1; nCount != nLast && nSeq < 100;) {
    nLast = nCount;
    CTestEngine::Append(pLog, FileFields(), Event(++nSeq, 5, 17, "x"));
    CTestEngine::Append(pLog, FileFields(), Event(++nSeq, 5, 17, "x"));
    IQznPropertySchema* pSchema = nullptr;
    pLog->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&pSchema));
    IQznRecordSet* pSet = nullptr;
    pSchema->CreateRecordSet(nullptr, -1, 1, 1, &pSet);
    pSet->GetCount(&nCount);
    pSet->Release();
    pSchema->Release();
  }
  ASSERT_LT(nSeq, 100) << "the log never filled";
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  pPage->OnStartCapture();
  pPage->OnStopCapture();
  ASSERT_EQ(list.GetItemCount(), nCount);
  auto pendingPaint = [&] {
    RECT rc = {};
    return ::GetUpdateRect(list.m_hWnd, &rc, FALSE) && !::IsRectEmpty(&rc);
  };
  list.UpdateWindow();
  ASSERT_FALSE(pendingPaint());
  pPage->RefreshItemCount(FALSE);
  EXPECT_FALSE(pendingPaint()) << "nothing changed";
  // A filter with the same count: the rows shown are drawn again.
  pPage->OnDocMessage(kDocMessageProcessSelected, 0);
  EXPECT_TRUE(pendingPaint());
  list.UpdateWindow();

  // The same count with other rows: redrawn at the next tick.
  CString first = pPage->GetCellText(0, 0);
  CTestEngine::Append(pLog, FileFields(), Event(++nSeq, 5, 17, "x"));
  pPage->RefreshItemCount(FALSE);
  EXPECT_EQ(list.GetItemCount(), nCount);
  EXPECT_NE(std::wstring(pPage->GetCellText(0, 0)), std::wstring(first));
  EXPECT_TRUE(pendingPaint());
  // Only the rows are drawn again: the header shows what it showed.
  RECT rcHeader = {};
  CHeaderCtrl* pHeader = list.GetHeaderCtrl();
  ASSERT_NE(pHeader, nullptr);
  EXPECT_FALSE(::GetUpdateRect(pHeader->m_hWnd, &rcHeader, FALSE));
}

TEST_F(PageTest, RowCacheIsDroppedWhenTheDocumentChanges) {
  AddProcess(10, L"first.exe", L"C:\\first.exe");
  ASSERT_NE(MakeFileLog({Event(1, 10, 17, "x"), Event(2, 10, 17, "y")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  ASSERT_EQ(std::wstring(pPage->GetCellText(0, 1)), L"first.exe");
  // An opened project replaces every process object: the row's process is looked up again.
  const int kMessages[] = {kDocMessageProjectOpened, kDocMessageProcessSelected, kDocMessageCaptureStarted};
  int n = 0;
  for (int nMessage : kMessages) {
    m_pDoc->DeleteContents();
    std::wstring name = L"next" + std::to_wstring(++n) + L".exe";
    AddProcess(10, name.c_str(), L"C:\\next.exe");
    pPage->OnDocMessage(nMessage, 0);
    EXPECT_EQ(std::wstring(pPage->GetCellText(0, 1)), name) << "message " << nMessage;
  }
  pPage->OnStopCapture();
}

TEST_F(PageTest, AutoScrollKeepsTheLastRowInView) {
  std::vector<TestEvent> events;
  for (int i = 1; i <= 200; ++i) events.push_back(Event(i, 5, 17, "x"));
  IQznLogObject* pLog = MakeFileLog(events);
  ASSERT_NE(pLog, nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>(700, 300);
  ASSERT_NE(pPage, nullptr);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  pPage->RefreshItemCount(FALSE);
  EXPECT_EQ(list.GetTopIndex(), 0) << "without auto-scroll the list stays where it is";
  pPage->SendMessage(WM_COMMAND, ID_AUTO_SCROLL);
  EXPECT_TRUE(pPage->IsAutoScroll());
  CTestEngine::Append(pLog, FileFields(), Event(201, 5, 17, "x"));
  pPage->RefreshItemCount(FALSE);
  EXPECT_GT(list.GetTopIndex(), 150);
  EXPECT_GE(list.GetTopIndex() + list.GetCountPerPage(), 200);
  pPage->SendMessage(WM_COMMAND, ID_AUTO_SCROLL);
  EXPECT_FALSE(pPage->IsAutoScroll());
}

TEST_F(PageTest, ColumnsKeepThePreviousAlignmentAndStopAtAFailure) {
  std::vector<TestField> fields = RegistryFields();
  fields[0].align = 3;  // unknown: the first column is right-aligned
  fields[4].align = 7;  // unknown: Path keeps Operation's alignment
  fields[3].align = 1;
  ASSERT_NE(MakeFileLog({Event(1, 1, 17, "x")}, fields), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  CMFCListCtrlEx& list = pPage->GetListCtrl();
  auto format = [&](int column) {
    LVCOLUMNW col = {};
    col.mask = LVCF_FMT;
    list.GetColumn(column, &col);
    return col.fmt & LVCFMT_JUSTIFYMASK;
  };
  EXPECT_EQ(format(0), LVCFMT_RIGHT);
  EXPECT_EQ(format(4), LVCFMT_CENTER);  // Operation
  EXPECT_EQ(format(5), LVCFMT_CENTER);  // Path, kept
  EXPECT_FALSE(list.IsColumnVisible(8)) << "severity is hidden";

  CTestEngine::Get().FailMethod(L"IQznPropertyInfo.Width", E_FAIL);
  pPage->SetupColumns();
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 0) << "the first width fails: no columns";
  CTestEngine::Get().FailMethod(L"IQznPropertyInfo.Width", S_OK);
  pPage->SetupColumns();
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), static_cast<int>(fields.size()) + 1);
}

class DetailTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ASSERT_TRUE(m_pane.Create(L"Event Detail", &m_host, CRect(0, 300, 700, 460), TRUE, IDC_EVENT_DETAIL_PANE,
                              WS_CHILD | WS_VISIBLE));
    m_pageHost.m_pPane = &m_pane;
  }
  void TearDown() override {
    m_pageHost.m_pPane = nullptr;
    if (m_pane.m_hWnd) m_pane.DestroyWindow();
    PageTest::TearDown();
  }
  std::vector<std::wstring> Lines() {
    std::vector<std::wstring> lines;
    int group = m_pane.GetDetailGroup();
    for (int i = 0; i < m_pane.GetTaskCount(group); ++i) lines.push_back(std::wstring(m_pane.GetTaskName(group, i)));
    return lines;
  }
  CEventPropertyTaskPane m_pane;
};

TEST_F(DetailTest, SelectedRowFillsThePaneEachLabelWithItsField) {
  AddProcess(4321, L"notepad.exe", L"C:\\notepad.exe");
  ASSERT_NE(MakeFileLog({Event(1, 4321, 17, "C:\\a.txt", 0, 8), Event(2, 4321, 23, "C:\\b.txt", 1, 3)}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>(700, 300);
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  ASSERT_GE(m_pane.GetDetailGroup(), 0);
  SelectRow(pPage->GetListCtrl(), 0);
  PumpMessages();
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Severity: Critical", L"No.: 1", L"Time: 10:11:12.131",
                                                L"Process Name: notepad.exe", L"PID: 4321", L"Operation: CreateFile",
                                                L"Path: C:\\a.txt", L"Result: SUCCESS", L"Summary: summary 1"}));
  // The severity line shows the critical icon (a red disc), the field lines the field mark.
  {
    m_pane.RedrawWindow();
    CWindowShot shot(m_pane.m_hWnd);
    CRect rcSeverity, rcField;
    ASSERT_TRUE(m_pane.GetTaskRect(m_pane.GetDetailGroup(), 0, rcSeverity));
    ASSERT_TRUE(m_pane.GetTaskRect(m_pane.GetDetailGroup(), 1, rcField));
    EXPECT_EQ(shot.Pixel(rcSeverity.left + 3, rcSeverity.top + 8), RGB(220, 49, 56));
    EXPECT_EQ(shot.Pixel(rcField.left + 8, rcField.top + 8), RGB(54, 118, 200));
  }
  SelectRow(pPage->GetListCtrl(), 1);
  PumpMessages();
  std::vector<std::wstring> lines = Lines();
  ASSERT_EQ(lines.size(), 8u) << "severity 3 has no line";
  EXPECT_EQ(lines[0], L"No.: 2");
  EXPECT_EQ(lines[6], L"Result: FAILURE");

  // Select All leaves the detail as it was.
  pPage->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  PumpMessages();
  EXPECT_EQ(pPage->GetListCtrl().GetSelectedCount(), 2u);
  EXPECT_EQ(Lines(), lines);

  // A hidden pane is not filled.
  m_pane.ShowWindow(SW_HIDE);
  m_pane.RemoveAllTasks(m_pane.GetDetailGroup());
  SelectRow(pPage->GetListCtrl(), 0);
  PumpMessages();
  EXPECT_TRUE(Lines().empty());
}

// Counting from the modules' worker threads.
TEST_F(PageTest, FileEventsFromTwoThreadsAreCountedExactly) {
  CProcessInfo* pKnown = AddProcess(77, L"w.exe", L"C:\\w.exe");
  ASSERT_NE(MakeFileLog({}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  ASSERT_EQ(m_pMonitor->FileSinkCount(), 1u);
  constexpr int kEach = 100000;
  auto fire = [&](long nOp) {
    for (int i = 0; i < kEach; ++i) m_pMonitor->FireFileEvent(nOp, 77);
  };
  std::thread a(fire, 17), b(fire, 23);
  a.join();
  b.join();
  m_pMonitor->FireFileEvent(29, 77);   // no such operation: the document counts it only
  m_pMonitor->FireFileEvent(17, 555);  // unknown process
  EXPECT_EQ(m_pDoc->m_nFileEventCount, 2 * kEach + 2);
  EXPECT_EQ(pKnown->GetOperationCount(17), static_cast<DWORD>(kEach));
  EXPECT_EQ(pKnown->GetOperationCount(23), static_cast<DWORD>(kEach));
  EXPECT_EQ(pKnown->GetTotalEventCount(), static_cast<DWORD>(2 * kEach));
  std::vector<CProcessInfo*> top = m_pDoc->GetTopProcesses();
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top.front(), pKnown);
}

TEST_F(PageTest, ProcessPageCountsRegistryAndProcessEventsApart) {
  CProcessInfo* pKnown = AddProcess(88, L"r.exe", L"C:\\r.exe");
  auto* pPage = MakePage<CProcessandThreadActivityView>();
  ASSERT_NE(pPage, nullptr);
  ASSERT_EQ(m_pMonitor->ProcessSinkCount(), 1u) << "subscribed even without a log";
  struct Case {
    long op;
    long pid;
  };
  const Case kCases[] = {{7, 88}, {16, 88}, {8, 1234}, {4, 88}, {5, 88}, {1, 88}, {3, 88}};
  for (const Case& c : kCases) m_pMonitor->FireProcessEvent(c.op, c.pid);
  EXPECT_EQ(m_pDoc->m_nRegistryEventCount, 3);
  EXPECT_EQ(m_pDoc->m_nProcessEventCount, 4);
  EXPECT_EQ(pKnown->GetOperationCount(7), 1u);
  EXPECT_EQ(pKnown->GetOperationCount(4), 1u);
  EXPECT_EQ(pKnown->GetOperationCount(1), 0u) << "creation without a tree pane: only the document counts";
  EXPECT_EQ(m_pageHost.m_nTreeEvents, 0);
  EXPECT_EQ(pKnown->GetTotalEventCount(), 4u);
}

TEST_F(PageTest, ImageLoadRereadsTheProcessModules) {
  CProcessInfo* pSelf = AddProcess(::GetCurrentProcessId(), L"stale.exe", L"C:\\stale.exe");
  pSelf->m_hProcess = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ::GetCurrentProcessId());
  ASSERT_NE(pSelf->m_hProcess, nullptr);
  auto* pPage = MakePage<CProcessandThreadActivityView>();
  ASSERT_NE(pPage, nullptr);
  ASSERT_TRUE(pSelf->GetModules().empty());
  m_pMonitor->FireProcessEvent(6, static_cast<long>(::GetCurrentProcessId()));
  EXPECT_FALSE(pSelf->GetModules().empty());
  EXPECT_EQ(std::wstring(pSelf->GetImageName()), L"views_tests.exe");
  EXPECT_EQ(pSelf->GetOperationCount(6), 1u);
  size_t nModules = pSelf->GetModules().size();
  m_pMonitor->FireProcessEvent(6, static_cast<long>(::GetCurrentProcessId()));
  EXPECT_EQ(pSelf->GetModules().size(), nModules) << "read again, not appended";
}

TEST_F(PageTest, ProcessPageHandsCreationAndExitToTheTree) {
  CProcessInfo* pKnown = AddProcess(99, L"t.exe", L"C:\\t.exe");
  m_pageHost.m_bTree = TRUE;
  m_pageHost.m_pTreeAnswer = pKnown;
  auto* pPage = MakePage<CProcessandThreadActivityView>();
  ASSERT_NE(pPage, nullptr);
  m_pMonitor->FireProcessEvent(1, 99);
  m_pMonitor->FireProcessEvent(3, 99);
  EXPECT_EQ(m_pageHost.m_nTreeEvents, 2);
  EXPECT_EQ(m_pageHost.m_nFilterCalls, 2);
  EXPECT_EQ(pKnown->GetOperationCount(1), 1u);
  EXPECT_EQ(pKnown->GetOperationCount(3), 1u);
  m_pageHost.m_pTreeAnswer = nullptr;
  m_pMonitor->FireProcessEvent(1, 100);
  EXPECT_EQ(m_pageHost.m_nFilterCalls, 2) << "no process, no filters";
  EXPECT_EQ(m_pDoc->m_nProcessEventCount, 3);
}

// ---- Browser ----

TEST(RegistryBrowser, KeyPathLosesOneComponentWhenItsKeyDoesNotOpen) {
  HKEY hKey = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarvik Tests\\Browser\\Key", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  DWORD value = 1;
  ::RegSetValueExW(hKey, L"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
  ::RegCloseKey(hKey);
  struct Case {
    LPCWSTR path;
    LPCWSTR opened;
  };
  const Case kCases[] = {
      {L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Browser\\Key", L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Browser\\Key"},
      {L"hkey_current_user\\Software\\Tarvik Tests\\Browser\\Key", L"hkey_current_user\\Software\\Tarvik Tests\\Browser\\Key"},
      {L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Browser\\Key\\Value", L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Browser\\Key"},
      {L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Gone\\Deeper", L"HKEY_CURRENT_USER\\Software\\Tarvik Tests\\Gone"},
      {L"HKEY_LOCAL_MACHINE\\Software", L"HKEY_LOCAL_MACHINE\\Software"},
      {L"\\REGISTRY\\MACHINE\\Software", L"\\REGISTRY\\MACHINE"},
      {L"NoBackslash", L"NoBackslash"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(std::wstring(CRegistryActivityView::KeyPathToOpen(c.path)), c.opened) << std::wstring(c.path);
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tarvik Tests\\Browser");
}

TEST_F(PageTest, FileBrowserOpensFoldersAndSelectsFiles) {
  WCHAR szTemp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, szTemp);
  std::wstring folder = szTemp;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::string folderA(folder.begin(), folder.end());
  ASSERT_NE(MakeFileLog({Event(1, 1, 20, folderA.c_str()), Event(2, 1, 17, "C:\\no such dir\\file name.txt")}), nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  struct Request {
    std::wstring verb, file, parameters;
  };
  std::vector<Request> requests;
  AfxSetShellRequestHook([&](LPCWSTR verb, LPCWSTR file, LPCWSTR parameters) {
    requests.push_back({verb ? verb : L"", file ? file : L"", parameters ? parameters : L""});
    return TRUE;
  });
  // Nothing selected: the command is disabled and does nothing.
  struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL bOn) override { enabled = bOn; }
  } probe;
  probe.m_nID = ID_BROWSER;
  probe.DoUpdate(pPage, FALSE);
  EXPECT_FALSE(probe.enabled);
  pPage->SendMessage(WM_COMMAND, ID_BROWSER);
  EXPECT_TRUE(requests.empty());

  SelectRow(pPage->GetListCtrl(), 0);
  probe.DoUpdate(pPage, FALSE);
  EXPECT_TRUE(probe.enabled);
  pPage->SendMessage(WM_COMMAND, ID_BROWSER);
  SelectRow(pPage->GetListCtrl(), 1);
  pPage->SendMessage(WM_COMMAND, ID_BROWSER);
  AfxSetShellRequestHook(nullptr);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].verb, L"open");
  EXPECT_EQ(requests[0].file, folder);
  WCHAR szWindows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(szWindows, MAX_PATH);
  EXPECT_EQ(requests[1].file, std::wstring(szWindows) + L"\\explorer.exe");
  EXPECT_EQ(requests[1].parameters, L"/select,\"C:\\no such dir\\file name.txt\"");
}

}  // namespace

namespace {

TEST(ViewResources, IconStripToolbarAndRowMenuLoad) {
  HIMAGELIST hIcons = ::ImageList_LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_EVENT_ICONS), 16, 0,
                                             RGB(0, 0, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
  ASSERT_NE(hIcons, nullptr);
  EXPECT_EQ(::ImageList_GetImageCount(hIcons), 18) << "0-4 the event pane's, 5-17 the dashboard's";
  ::ImageList_Destroy(hIcons);

  CListHost host;
  ASSERT_TRUE(host.CreateHost(300, 60));
  CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&host));
  ASSERT_TRUE(bar.LoadToolBar(IDR_ACTIVITY_TOOLBAR));
  const UINT kIds[] = {ID_REFRESH, 0, ID_EXPORT, ID_AUTO_SCROLL};
  ASSERT_EQ(bar.GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar.GetItemID(i), kIds[i]) << "button " << i;
  bar.DestroyWindow();

  HMENU hMenu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_EVENTS_MENU));
  ASSERT_NE(hMenu, nullptr);
  HMENU hPopup = ::GetSubMenu(hMenu, 0);
  const UINT kItems[] = {ID_EDIT_SELECT_ALL, ID_EDIT_COPY, ID_EXPORT, 0, static_cast<UINT>(-1), ID_BROWSER, 0, ID_REFRESH};
  ASSERT_EQ(::GetMenuItemCount(hPopup), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(::GetMenuItemID(hPopup, i), kItems[i]) << "item " << i;
  HMENU hHighlight = ::GetSubMenu(hPopup, 4);
  const UINT kHighlight[] = {ID_HIGHLIGHT_PROCESS_NAME, ID_HIGHLIGHT_PID, ID_HIGHLIGHT_OPERATION, 0,
                             ID_HIGHLIGHT_SELECTED,     0,                ID_HIGHLIGHT_RESET};
  ASSERT_EQ(::GetMenuItemCount(hHighlight), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(::GetMenuItemID(hHighlight, i), kHighlight[i]) << "highlight item " << i;
  ::DestroyMenu(hMenu);
}

}  // namespace

namespace {

TEST_F(PageTest, RegistryPageBindsItsLogAndSubscribesToNothing) {
  IQznLogObject* pLog = CTestEngine::Get().CreateLog(RegistryFields());
  ASSERT_NE(pLog, nullptr);
  m_logs.push_back(pLog);
  TestEvent e;
  e.pid = 3;
  e.operation = 11;
  e.path = "HKEY_CURRENT_USER\\Software\\x";
  CTestEngine::Append(pLog, RegistryFields(), e);
  m_pMonitor->SetLogs(nullptr, nullptr, pLog);
  auto* pPage = MakePage<CRegistryActivityView>();
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  EXPECT_EQ(pPage->GetListCtrl().GetItemCount(), 1);
  EXPECT_EQ(std::wstring(pPage->GetCellText(0, 4)), L"SetValueKey");
  EXPECT_EQ(m_pMonitor->FileSinkCount() + m_pMonitor->ProcessSinkCount(), 0u);
}

TEST_F(PageTest, NetworkRowsAreBlueAndKeepTheirIndexes) {
  std::vector<TestField> fields = {{L"sequence", L"No.", 20, 50, 3, 2}, {L"pid", L"PID", 19, 80, 3, 2},
                                   {L"ip1", L"Local", 19, 100, 3, 0},   {L"ip2", L"Remote", 19, 100, 3, 0}};
  IQznLogObject* pLog = CTestEngine::Get().CreateLog(fields);
  ASSERT_NE(pLog, nullptr);
  m_logs.push_back(pLog);
  auto* pPage = MakePage<CVyrQznNetworkView>();
  ASSERT_NE(pPage, nullptr);
  IDispatch* pDispatch = nullptr;
  ASSERT_EQ(pLog->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch)), S_OK);
  EXPECT_TRUE(pPage->BindLogObject(pDispatch));
  EXPECT_FALSE(pPage->BindLogObject(pDispatch)) << "bound once";
  pDispatch->Release();
  EXPECT_EQ(pPage->GetPidIndex(), 1);
  EXPECT_EQ(pPage->GetIp1Index(), 2);
  EXPECT_EQ(pPage->GetIp2Index(), 3);
  EXPECT_EQ(ColumnTitles(pPage->GetListCtrl()),
            (std::vector<std::wstring>{L"No.", L"Process Name", L"PID", L"Local", L"Remote"}));
  EXPECT_EQ(pPage->OnGetCellTextColor(0, 0), 0xC87636u);
  EXPECT_EQ(pPage->OnGetCellTextColor(5, 3), 0xC87636u);
}

TEST_F(PageTest, StatusStripShowsTheRowCountInTheLooksColours) {
  ASSERT_NE(MakeFileLog({Event(1, 5, 17, "x"), Event(2, 5, 17, "x"), Event(3, 5, 17, "x")}), nullptr);
  m_pageHost.m_nLook = ID_VIEW_APPLOOK_OFF_2007_BLUE;
  auto* pPage = MakePage<CFileSystemActivityView>(700, 300);
  ASSERT_NE(pPage, nullptr);
  pPage->OnStartCapture();
  pPage->OnStopCapture();
  ASSERT_NE(pPage->GetToolBar().m_hWnd, nullptr);
  CRect rcBar;
  pPage->GetToolBar().GetWindowRect(&rcBar);
  pPage->ScreenToClient(&rcBar);
  EXPECT_EQ(rcBar.left, 0);
  EXPECT_EQ(rcBar.top, 0);
  CRect rcList;
  pPage->GetListCtrl().GetWindowRect(&rcList);
  pPage->ScreenToClient(&rcList);
  EXPECT_EQ(rcList.top, rcBar.bottom) << "the list starts below the toolbar";
  pPage->DrawStatus();
  HDC hdc = ::GetDC(pPage->m_hWnd);
  CRect rc;
  pPage->GetClientRect(&rc);
  int y = rcBar.Height() / 2;
  COLORREF count = ::GetPixel(hdc, rc.right - 95, y);
  COLORREF name = ::GetPixel(hdc, rc.right - 110, y);
  ::ReleaseDC(pPage->m_hWnd, hdc);
  EXPECT_EQ(count, 0xFFF5F0u) << "the count box";
  EXPECT_EQ(name, 0xFFD4B4u) << "the name box in look 215";
}

}  // namespace
