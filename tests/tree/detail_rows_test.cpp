// The process detail rows and module cells, and the snapshot's re-parenting over the model.
#include <gtest/gtest.h>

#include "crt_format.h"
#include "process_detail_rows.h"
#include "process_tree_view.h"
#include "tarvik_doc.h"
#include "tree_fixture.h"

namespace {

std::vector<std::wstring> Texts(const std::vector<CProcessDetailRow>& rows) {
  std::vector<std::wstring> texts;
  for (const CProcessDetailRow& row : rows) texts.emplace_back(row.strText.GetString());
  return texts;
}

// The group's rows: those after its caption up to the next caption or top-level row.
std::vector<std::wstring> GroupRows(const std::vector<CProcessDetailRow>& rows, const std::wstring& caption) {
  std::vector<std::wstring> texts;
  size_t i = 0;
  while (i < rows.size() && !(rows[i].nLevel == kDetailGroup && caption == rows[i].strText.GetString())) ++i;
  // The first ++i steps over the caption. Without such a caption i already equals rows.size() and
  // moves one past it, the loop condition fails at once and the result is empty.
  for (++i; i < rows.size() && rows[i].nLevel == kDetailGroupRow; ++i) texts.emplace_back(rows[i].strText.GetString());
  return texts;
}

// Tells a missing group from one without rows; GroupRows answers both with an empty list.
BOOL HasGroup(const std::vector<CProcessDetailRow>& rows, const std::wstring& caption) {
  for (const CProcessDetailRow& row : rows)
    if (row.nLevel == kDetailGroup && caption == row.strText.GetString()) return TRUE;
  return FALSE;
}

TEST(ProcessDetailRows, TopRowsAndGroupsComeInTheirOrder) {
  CProcessInfo process(42);
  process.m_strImagePath = L"C:\\a\\a.exe";
  process.m_strUser = L"\\\\WINE\\tester";
  // Needs more than 32 bits: cut to a DWORD, 5000000000 would show as 705032704.
  process.m_versionInfo.m_nSize = 5000000000ULL;
  const auto rows = BuildProcessDetailRows(process);
  const std::vector<std::wstring> texts = Texts(rows);
  // A fatal check, because the lines below index texts[0] to texts[7] directly.
  ASSERT_GE(texts.size(), 8u);
  EXPECT_EQ(texts[0], L"User : \\\\WINE\\tester");
  // rfind with position 0 can match only at the start, so this tests the label and leaves the
  // value after it open.
  EXPECT_EQ(texts[1].rfind(L"Application type : ", 0), 0u);
  EXPECT_EQ(texts[2].rfind(L"Priority : ", 0), 0u);
  EXPECT_EQ(texts[3], L"Size : 5000000000");
  EXPECT_EQ(texts[4], L"Path : C:\\a\\a.exe");
  EXPECT_EQ(texts[5], L"Command : ");
  EXPECT_EQ(texts[6], L"MD5: ");
  EXPECT_EQ(texts[7], L"SHA1: ");
  std::vector<std::wstring> groups;
  for (const CProcessDetailRow& row : rows)
    if (row.nLevel == kDetailGroup) groups.emplace_back(row.strText.GetString());
  // No signing time is set on this process, so the signature group is not among the captions. The
  // comparison covers the order as well as the names.
  const std::vector<std::wstring> expected = {L"Version details", L"File times",     L"Process times",
                                              L"IO counters",     L"Memory details", L"Process privileges"};
  EXPECT_EQ(groups, expected);
}

TEST(ProcessDetailRows, NoVersionResourceGivesSevenRowsEndingAfterTheirColon) {
  CProcessInfo process(42);
  const std::vector<std::wstring> expected = {L"Company : ",       L"File version : ",    L"Product version : ",
                                              L"Desciption : ",    L"Product name : ",    L"Legal copyright : ",
                                              L"Internal name : "};
  // The whole list is compared, so an empty value must keep its row, with the label and the space
  // after the colon.
  EXPECT_EQ(GroupRows(BuildProcessDetailRows(process), L"Version details"), expected);
}

TEST(ProcessDetailRows, SignatureGroupOnlyWithASigningTime) {
  CProcessInfo process(42);
  // The bare process is checked first; the same object then gets its signer data, and the rows are
  // built afresh by each call.
  EXPECT_FALSE(HasGroup(BuildProcessDetailRows(process), L"Digital Signature"));
  process.m_strSignerSerialNumber = L"01 ab";
  process.m_strSignerIssuer = L"Issuer";
  process.m_strSignerSubject = L"Subject";
  process.m_stSigningTime.wYear = 2026;
  process.m_stSigningTime.wMonth = 3;
  process.m_stSigningTime.wDay = 4;
  process.m_stSigningTime.wHour = 5;
  process.m_stSigningTime.wMinute = 6;
  // Month 3 and day 4 differ so that the expected 03/04/2026 proves the month comes first. Fields
  // are padded to two digits, and the line feed at the end belongs to the row's text.
  const std::vector<std::wstring> expected = {L"Serial Number: 01 ab", L"Issuer Name: Issuer", L"Subject Name: Subject",
                                              L"Time Stamp: 03/04/2026 05:06\n"};
  EXPECT_EQ(GroupRows(BuildProcessDetailRows(process), L"Digital Signature"), expected);
}

TEST(ProcessDetailRows, TimesAboveTwoToTheSixtyThirdStayPositive) {
  CProcessInfo process(42);
  // Read as a signed 64-bit number this would be negative, and so would the seconds made from it.
  // The unsigned value has to reach the conversion to double unchanged.
  const ULONGLONG nUnits = (1ULL << 63) + 5;
  process.SetKernelTime(nUnits);
  // Times count units of 100 nanoseconds, ten million to the second: 25000000 / 10000000 gives the
  // 2.500000 expected in the last row.
  process.SetUserTime(25000000);
  const auto rows = GroupRows(BuildProcessDetailRows(process), L"Process times");
  ASSERT_EQ(rows.size(), 4u);
  // The expected text goes through the same formatter and division, so the test does not depend on
  // how the digits of so large a double are printed.
  EXPECT_EQ(rows[2], CrtFormatStringW(L"Kernel time : %f (s)", static_cast<double>(nUnits) / 10000000.0));
  EXPECT_EQ(rows[2].find(L'-'), std::wstring::npos) << rows[2];
  EXPECT_EQ(rows[3], L"User time : 2.500000 (s)");
}

TEST(ProcessDetailRows, FileTimeRowsShowTheLabelAloneWithoutATime) {
  CProcessInfo process(42);
  // Only the modification time is set; the rows around it must still appear, with their labels
  // alone.
  process.m_versionInfo.m_nModificationTime = 1767225600;  // 2026-01-01 00:00:00 UTC
  const auto rows = GroupRows(BuildProcessDetailRows(process), L"File times");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], L"Creation time : ");
  EXPECT_EQ(rows[2], L"Last access time : ");
  // Local time: the last day of 2025 or the first of 2026, whatever the zone.
  EXPECT_EQ(rows[1].rfind(L"Modification time : ", 0), 0u);
  EXPECT_TRUE(rows[1].find(L", 2026 - ") != std::wstring::npos || rows[1].find(L"December 31, 2025") != std::wstring::npos)
      << rows[1];
  // A time of all one bits cannot be shown as a date, so the %Y field vanishes and the label
  // before it stays.
  EXPECT_EQ(FormatFileTimeRow(L"Creation time : %Y", 0xFFFFFFFFFFFFFFFFULL), L"Creation time : ");
}

TEST(ProcessDetailRows, CountersAndPrivilegesInOrder) {
  CProcessInfo process(42);
  // Six different numbers, so that two counters exchanged by mistake would show up in the
  // comparison.
  IO_COUNTERS io = {1, 2, 3, 4, 5, 6};
  process.SetIoCounters(io);
  process.m_memoryCounters.PageFaultCount = 7;
  process.m_memoryCounters.WorkingSetSize = 4096;
  // The names are deliberately not in alphabetical order: rows that were sorted instead of kept in
  // list order would fail the last check.
  for (LPCWSTR name : {L"SeShutdownPrivilege", L"SeChangeNotifyPrivilege", L"SeDebugPrivilege"}) {
    auto* privilege = new CPrivilegeInfo;
    privilege->m_strName = name;
    process.m_arrPrivileges.push_back(privilege);
  }
  const auto rows = BuildProcessDetailRows(process);
  const std::vector<std::wstring> io6 = {L"Read operation : 1", L"Write operation : 2", L"Other operation : 3",
                                         L"Read transfer : 4",  L"Write transfer : 5",  L"Other transfer : 6"};
  EXPECT_EQ(GroupRows(rows, L"IO counters"), io6);
  const auto memory = GroupRows(rows, L"Memory details");
  // Of the nine memory rows only the first and the last are compared by text; the count guards
  // those between.
  ASSERT_EQ(memory.size(), 9u);
  EXPECT_EQ(memory.front(), L"Page fault count : 7");
  EXPECT_EQ(memory.back(), L"Working set size : 4096");
  const std::vector<std::wstring> privileges = {L"SeShutdownPrivilege", L"SeChangeNotifyPrivilege", L"SeDebugPrivilege"};
  EXPECT_EQ(GroupRows(rows, L"Process privileges"), privileges);
}

TEST(ModuleCells, NumberedFromOneWithTheRunTimesFormats) {
  struct Case {
    int nIndex;
    DWORD dwBase;
    DWORD dwSize;
    DWORD dwEntry;
    ULONGLONG nFileSize;
    const wchar_t* index;
    const wchar_t* base;
    const wchar_t* size;
    const wchar_t* entry;
    const wchar_t* fileSize;
  };
  // The first case has an index of one digit after numbering, the second of two: 0 shows as 1 and
  // 9 as 10. Addresses are padded to eight hexadecimal digits while the image size is not, so zero
  // reads 0x00000000 as an entry point but 0x0 as a size.
  const Case kCases[] = {
      {0, 0x00400000, 0x1F000, 0x00401234, 5000000000ULL, L"1", L"0x00400000", L"0x1F000", L"0x00401234", L"5000000000"},
      {9, 0x7BC0ABCD, 0x0, 0x0, 0, L"10", L"0x7BC0ABCD", L"0x0", L"0x00000000", L"0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "index " << c.nIndex);
    CModuleInfo module;
    module.m_strBaseName = L"a.dll";
    module.m_strPath = L"C:\\a\\a.dll";
    // The cast goes through UINT_PTR because a pointer can be wider than a DWORD.
    module.m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(c.dwBase));
    module.m_moduleInfo.SizeOfImage = c.dwSize;
    module.m_moduleInfo.EntryPoint = reinterpret_cast<void*>(static_cast<UINT_PTR>(c.dwEntry));
    module.m_versionInfo.m_nSize = c.nFileSize;
    const CModuleCells cells = BuildModuleCells(c.nIndex, module);
    EXPECT_EQ(std::wstring(cells[0]), c.index);
    EXPECT_EQ(std::wstring(cells[1]), L"a.dll");
    EXPECT_EQ(std::wstring(cells[2]), L"C:\\a\\a.dll");
    EXPECT_EQ(std::wstring(cells[3]), c.base);
    EXPECT_EQ(std::wstring(cells[4]), c.size);
    EXPECT_EQ(std::wstring(cells[5]), c.entry);
    // The cell at index 6 is not compared here.
    EXPECT_EQ(std::wstring(cells[7]), c.fileSize);
  }
}

// ---- the snapshot's re-parenting ----

// Roots of the document as "pid:child,child" for each root, children as their own subtrees.
std::wstring Shape(CProcessInfo* p) {
  std::wstring s = std::to_wstring(p->GetProcessId());
  // The recursion has no guard of its own and ends only because the children form a tree; a cycle
  // left among them would never finish.
  const CProcessList children = p->GetChildren();
  if (!children.empty()) {
    // Children stand in parentheses, separated by spaces and in list order: process 1 with
    // children 3 and 2 gives "1(3 2)".
    s += L"(";
    for (size_t i = 0; i < children.size(); ++i) s += (i ? L" " : L"") + Shape(children[i]);
    s += L")";
  }
  return s;
}

std::wstring Shape(CTarvikDoc& doc) {
  std::wstring s;
  for (size_t i = 0; i < doc.m_lstRootProcesses.size(); ++i) s += (i ? L" " : L"") + Shape(doc.m_lstRootProcesses[i]);
  return s;
}

TEST(SnapshotReparenting, EachRootGoesBelowItsParentUnlessThatMakesACycle) {
  struct Case {
    const char* name;
    std::vector<std::pair<DWORD, DWORD>> processes;  // pid, parent pid, in enumeration order
    const wchar_t* shape;
  };
  // In the two-cycle, 8 is placed below 9 first. Putting 9 below 8 would then close a loop, so 9
  // remains a root and the shape is "9(8)". The orphan names parent 77, which is not in the list,
  // and stays a root too.
  const Case kCases[] = {
      {"self parent", {{8, 8}}, L"8"},
      {"two-cycle", {{8, 9}, {9, 8}}, L"9(8)"},
      {"orphan", {{8, 77}, {9, 0}}, L"8 9"},
      {"child before parent", {{8, 9}, {9, 0}}, L"9(8)"},
      {"deep chain", {{5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 0}}, L"1(2(3(4(5))))"},
      {"siblings keep their order", {{1, 0}, {3, 1}, {2, 1}}, L"1(3 2)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CTarvikDoc doc;
    // The document is a local variable, so the framework must not delete it.
    doc.m_bAutoDelete = FALSE;
    // Every process enters as a root before any is moved, which is why a child listed ahead of its
    // parent can still find it.
    for (const auto& [pid, parent] : c.processes) doc.AddRootProcess(MakeProcess(&doc, pid, parent, L"p.exe"));
    CProcessTreeView::AttachSnapshotChildren(&doc);
    EXPECT_EQ(Shape(doc), c.shape);
    // A lookup by process id must keep working for a process that has been moved below another.
    EXPECT_EQ(doc.FindProcessByPid(c.processes.front().first)->GetProcessId(), c.processes.front().first);
  }
}

// The replacement functions are plain function pointers without a context argument, so their input
// and what they saw are kept in globals.
std::vector<DWORD> g_manyIds;
DWORD g_cbAsked = 0;
BOOL WINAPI EnumerateMany(DWORD* pIds, DWORD cb, DWORD* pcbReturned) {
  g_cbAsked = cb;
  // Like the system call, it fills what fits and reports success without a hint that more exist:
  // 4096 bytes hold 1024 ids, so n is min(1024, 1500) = 1024.
  const DWORD n = std::min<DWORD>(cb / sizeof(DWORD), static_cast<DWORD>(g_manyIds.size()));
  std::copy(g_manyIds.begin(), g_manyIds.begin() + n, pIds);
  *pcbReturned = n * sizeof(DWORD);
  return TRUE;
}
// Reports 4000 bytes yet writes no ids and returns FALSE, so a caller that trusted the byte count
// would list 1000 ids that were never written.
BOOL WINAPI EnumerateFails(DWORD*, DWORD, DWORD* pcbReturned) {
  *pcbReturned = 4000;
  return FALSE;
}

TEST(SnapshotIds, TheFirst1024OfMoreAreTakenInTheSystemsOrder) {
  // The pointer is static and shared by the whole run. It is put back before the first check,
  // since a failed ASSERT leaves the test at once.
  const CProcessTreeView::ProcessEnumFunction pfnSystem = CProcessTreeView::s_pfnEnumProcesses;
  g_manyIds.clear();
  // Ids fall from 6000 to 4, so a sorted result would be noticed. The last one taken, at index
  // 1023, is 4 * (1500 - 1023) = 1908.
  for (DWORD i = 0; i < 1500; ++i) g_manyIds.push_back(4 * (1500 - i));
  CProcessTreeView::s_pfnEnumProcesses = EnumerateMany;
  const std::vector<DWORD> ids = CProcessTreeView::ListProcessIds();
  CProcessTreeView::s_pfnEnumProcesses = EnumerateFails;
  const std::vector<DWORD> none = CProcessTreeView::ListProcessIds();
  CProcessTreeView::s_pfnEnumProcesses = pfnSystem;
  EXPECT_EQ(g_cbAsked, 4096u);
  ASSERT_EQ(ids.size(), 1024u);
  EXPECT_EQ(ids.front(), 6000u);
  EXPECT_EQ(ids.back(), g_manyIds[1023]);
  EXPECT_TRUE(none.empty());
  // The real enumeration lists this process among the session's.
  const std::vector<DWORD> real = CProcessTreeView::ListProcessIds();
  EXPECT_NE(std::find(real.begin(), real.end(), ::GetCurrentProcessId()), real.end());
}

}  // namespace
