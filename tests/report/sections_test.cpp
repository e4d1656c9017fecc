// The report's pieces without the engine: names and formats, the file-system and registry lists
// over row tables, the memory section over the model, and escaping.
#include <gtest/gtest.h>

#include "activity_sections.h"
#include "report_generator.h"
#include "process_detail_rows.h"
#include "report_support.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "text_util.h"

namespace {

std::string Ansi(const CString& text) {
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, text.GetLength(), bytes.data(), n, nullptr, nullptr);
  return bytes;
}

size_t Count(const CString& text, LPCWSTR what) {
  size_t n = 0;
  for (int at = text.Find(what); at >= 0; at = text.Find(what, at + 1)) ++n;
  return n;
}

CReportRow Row(LPCWSTR path, int op, LPCWSTR summary = L"") {
  CReportRow row;
  row.strPath = path;
  row.nOperation = op;
  row.strSummary = summary;
  return row;
}

}  // namespace

TEST(ReportNames, FileNameIsTheImageNameUpToItsFirstDot) {
  struct {
    LPCWSTR image;
    LPCWSTR file;
  } const kCases[] = {{L"notepad.exe", L"notepad.htm"}, {L"System", L"System.htm"}, {L"a.b.exe", L"a.htm"}, {L"", L".htm"}};
  for (const auto& c : kCases) EXPECT_STREQ(GetReportFileName(c.image), c.file) << c.image;
}

TEST(ReportNames, TitleCarriesTheImageName) {
  EXPECT_STREQ(FormatResString(IDS_REPORT_TITLE, L"notepad.exe"), L"Full Analysis Report of notepad.exe");
}

TEST(ReportFormats, RunTimeConventions) {
  CString text;
  text.Format(L"0x%p", reinterpret_cast<void*>(0x1000));
  EXPECT_STREQ(text, L"0x00001000");
  text.Format(L"0x%X", 0x1000u);
  EXPECT_STREQ(text, L"0x1000");
  EXPECT_STREQ(FormatResString(182, 12345678 / 10000000.0), L"Kernel time : 1.234568 (s)");
}

TEST(ReportFormats, FileTimeWithoutLocalFormShowsItsLabelOnly) {
  EXPECT_STREQ(FormatFileTimeRow(L"Creation time : %A, %B %d, %Y - %H:%M:%S", 0), L"Creation time : ");
  CString valid = FormatFileTimeRow(L"Creation time : %Y", 86400 * (365 + 180));
  EXPECT_STREQ(valid, L"Creation time : 1971");
}

TEST(ReportFormats, SeverityImages) {
  struct {
    LONGLONG severity;
    LPCWSTR image;
  } const kCases[] = {{1, L"Image/Info.gif"},     {2, L"Image/Notice.gif"}, {4, L"Image/Warning.gif"},
                      {8, L"Image/critical.gif"}, {3, L"Image/Info.gif"},   {0, L"Image/Info.gif"}};
  for (const auto& c : kCases) EXPECT_STREQ(GetSeverityImage(c.severity), c.image) << c.severity;
}

TEST(ReportFormats, AnsiTextIsWrittenWithoutTerminator) {
  std::string bytes = CaptureWrites([](HANDLE h) {
    WriteAnsiText(h, L"ab");
    WriteListItem(h, L"c");
    WriteAnsiText(h, L"");
  });
  EXPECT_EQ(bytes, "ab<li>c</li>");
}

TEST(HtmlEscaper, EscapesTheFourMarkupCharactersOnly) {
  EXPECT_STREQ(HtmlEscape(L"\"<script>&x</script>\""), L"&quot;&lt;script&gt;&amp;x&lt;/script&gt;&quot;");
  EXPECT_STREQ(HtmlEscape(L"C:\\Program Files\\a 'b'.exe"), L"C:\\Program Files\\a 'b'.exe");
  EXPECT_STREQ(HtmlEscape(nullptr), L"");
}

TEST(FileSystemLists, TenWritesOfOneFileGiveOneItem) {
  CReportRows rows(10, Row(L"C:\\t\\log.txt", 24));
  CString lists = BuildFileSystemLists(rows, nullptr);
  EXPECT_EQ(Ansi(lists),
            "<li><h4>The following files or folder were modified:</h4><ul><li>C:\\t\\log.txt</li></ul></li>");
}

TEST(FileSystemLists, APathThatIsPartOfAnEarlierOneIsStillListed) {
  CString lists = BuildFileSystemLists({Row(L"C:\\a.txt.bak", 17), Row(L"C:\\a.txt", 17), Row(L"c:\\A.TXT", 17)}, nullptr);
  EXPECT_EQ(Count(lists, L"<li>C:\\a.txt.bak</li>"), 1u);
  EXPECT_EQ(Count(lists, L"<li>C:\\a.txt</li>"), 1u);
  EXPECT_EQ(Count(lists, L"A.TXT"), 0u) << "the same path in other letters is one file";
}

TEST(FileSystemLists, GroupsInTheirOrderAndOperationsTheyTake) {
  CReportRows rows = {Row(L"C:\\del", 25),    Row(L"C:\\w", 24),  Row(L"C:\\dir", 19),  Row(L"C:\\new", 17),
                      Row(L"C:\\deldir", 26), Row(L"C:\\o", 18),  Row(L"C:\\r", 21),     Row(L"C:\\c", 22),
                      Row(L"C:\\rn", 27, L"C:\\rn2"), Row(L"C:\\rd", 28)};
  int nCreateFiles = 0;
  CString lists = BuildFileSystemLists(rows, [&](const CString&) { ++nCreateFiles; });
  EXPECT_EQ(nCreateFiles, 1);
  EXPECT_EQ(Ansi(lists),
            "<li><h4>The following files or folder were created:</h4><ul><li>C:\\dir</li><li>C:\\new</li></ul></li>"
            "<li><h4>The following files or folder were renamed:</h4><ul><li>C:\\rn (C:\\rn2)</li><li>C:\\rd</li></ul></li>"
            "<li><h4>The following files or folder were modified:</h4><ul><li>C:\\w</li></ul></li>"
            "<li><h4>The following files or folder were deleted:</h4><ul><li>C:\\del</li><li>C:\\deldir</li></ul></li>");
}

TEST(FileSystemLists, NoRowsNothing) {
  EXPECT_TRUE(BuildFileSystemLists({}, nullptr).IsEmpty());
  EXPECT_TRUE(BuildRegistryLists({}).IsEmpty());
  EXPECT_TRUE(BuildRegistryLists({Row(L"HKLM\\x", 8), Row(L"HKLM\\y", 12)}).IsEmpty());
}

TEST(RegistryLists, EveryValueWriteCountsAndOtherOperationsAreIgnored) {
  CReportRows rows = {Row(L"HKCU\\k", 7), Row(L"HKCU\\k\\v", 11, L"1"), Row(L"HKCU\\k\\v", 11, L"1")};
  for (int op : {8, 12, 13, 14, 15, 16}) rows.push_back(Row(L"HKCU\\ignored", op));
  rows.push_back(Row(L"HKCU\\gone", 9));
  rows.push_back(Row(L"HKCU\\k\\old", 10));
  CString lists = BuildRegistryLists(rows);
  EXPECT_EQ(Ansi(lists),
            "<li><h4>The newly created Registry Value is:</h4><ul><li>HKCU\\k</li></ul></li>"
            "<li><h4>The following Registry Value was modified:</h4><ul><li>HKCU\\gone</li><li>HKCU\\k\\old</li></ul></li>"
            "<li><h4>The following Registry Value was modified:</h4><ul><li>HKCU\\k\\v = 1</li><li>HKCU\\k\\v = 1</li>"
            "</ul></li>");
}

TEST(RegistryLists, ValuesAndPathsAreEscaped) {
  CString lists = BuildRegistryLists({Row(L"HKCU\\<k>", 11, L"<b>")});
  EXPECT_GE(lists.Find(L"<li>HKCU\\&lt;k&gt; = &lt;b&gt;</li>"), 0) << Ansi(lists);
}

TEST(LoadedModules, RowOnlyWhenAnotherProcessHoldsTheCreatedFile) {
  CTarvikDoc doc;
  auto* pShared = new CModuleInfo;
  pShared->m_hModule = 0x10000000;
  pShared->m_strPath = L"C:\\t\\drop.dll";
  pShared->m_strBaseName = L"drop.dll";
  pShared->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(0x10000000);
  doc.AddModule(pShared);
  auto* pOwn = new CModuleInfo;
  pOwn->m_hModule = 0x20000000;
  pOwn->m_strPath = L"C:\\t\\own.dll";
  pOwn->m_strBaseName = L"own.dll";
  pOwn->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(0x2000);
  doc.AddModule(pOwn);
  CProcessInfo process(4242, &doc);
  process.m_lstModules.push_back(pOwn);

  CReportRows rows = {Row(L"C:\\t\\drop.dll", 17), Row(L"C:\\t\\own.dll", 17), Row(L"C:\\t\\none.dll", 17),
                      Row(L"C:\\t\\drop.dll", 17)};
  BuildFileSystemLists(rows, [&](const CString& path) { CheckLoadedModule(&doc, &process, path); });
  const CString row = FormatLoadedModuleRow(L"drop.dll", L"C:\\t\\drop.dll", 0x10000000);
  EXPECT_GE(row.Find(L">0x10000000</td>"), 0);
  EXPECT_STREQ(doc.m_strReportText, row + row) << "each create of the file adds its row";
  process.m_lstModules.clear();
}

// A project keeps no module handles: after it was opened every module's handle is 0, and the
// reported process's own modules must still not be taken for the one another process loaded.
TEST(LoadedModules, StillFoundInAnOpenedProject) {
  CTarvikDoc live;
  auto module = [&](DWORD dwBase, LPCWSTR name, LPCWSTR path) {
    auto* p = new CModuleInfo;
    p->m_hModule = dwBase;
    p->m_strPath = path;
    p->m_strBaseName = name;
    p->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(dwBase));
    live.AddModule(p);
    return p;
  };
  CModuleInfo* pNtdll = module(0x7BC00000, L"ntdll.dll", L"C:\\windows\\system32\\ntdll.dll");
  CModuleInfo* pHelper = module(0x10000000, L"helper.dll", L"C:\\t\\helper.dll");
  CProcessInfo* pSetup = new CProcessInfo(100, &live);
  pSetup->m_strImageName = L"setup.exe";
  pSetup->m_lstModules = {pNtdll};
  live.AddRootProcess(pSetup);
  CProcessInfo* pUpdater = new CProcessInfo(101, &live);
  pUpdater->m_strImageName = L"updater.exe";
  pUpdater->m_lstModules = {pNtdll, pHelper};
  pSetup->AddChild(pUpdater);

  IStream* pStream = nullptr;
  ASSERT_EQ(::CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
  ASSERT_TRUE(live.WriteProjectData(pStream));
  const LARGE_INTEGER start = {};
  pStream->Seek(start, STREAM_SEEK_SET, nullptr);
  CTarvikDoc opened;
  ASSERT_TRUE(opened.ReadProjectData(pStream));
  pStream->Release();
  CProcessInfo* pOpenedSetup = opened.FindProcessByPid(100);
  CProcessInfo* pOpenedUpdater = opened.FindProcessByPid(101);
  ASSERT_TRUE(pOpenedSetup && pOpenedUpdater);
  ASSERT_EQ(pOpenedUpdater->GetModules().size(), 2u);

  const CString row = FormatLoadedModuleRow(L"helper.dll", L"C:\\t\\helper.dll", 0x10000000);
  struct {
    const char* what;
    CTarvikDoc* doc;
    CProcessInfo* process;
    CString expected;
  } const kCases[] = {{"live, the installer", &live, pSetup, row},
                      {"live, the process that loaded it", &live, pUpdater, L""},
                      {"opened, the installer", &opened, pOpenedSetup, row},
                      {"opened, the process that loaded it", &opened, pOpenedUpdater, L""}};
  for (const auto& c : kCases) {
    c.doc->m_strReportText.Empty();
    CheckLoadedModule(c.doc, c.process, L"C:\\t\\helper.dll");
    EXPECT_STREQ(c.doc->m_strReportText, c.expected) << c.what;
  }
}

TEST(MemorySection, ChildTableShowsCommandLineOrImagePathAndTheLoadedModules) {
  CTarvikDoc doc;
  CProcessInfo* pParent = new CProcessInfo(100, &doc);
  doc.AddRootProcess(pParent);
  CProcessInfo* pWith = new CProcessInfo(101, &doc);
  pWith->m_strImageName = L"child.exe";
  pWith->m_strImagePath = L"C:\\t\\child.exe";
  pWith->m_strCommandLine = L"child.exe \"<script>&x</script>\"";
  pParent->AddChild(pWith);
  CProcessInfo* pWithout = new CProcessInfo(102, &doc);
  pWithout->m_strImageName = L"bare.exe";
  pWithout->m_strImagePath = L"C:\\t\\bare.exe";
  pParent->AddChild(pWithout);

  std::string none = CaptureWrites([&](HANDLE h) { WriteMemorySection(&doc, h, pWithout); });
  EXPECT_EQ(none, "") << "no children and no loaded modules: nothing";

  doc.m_strReportText = FormatLoadedModuleRow(L"m.dll", L"C:\\m.dll", 0x400000);
  std::string bytes = CaptureWrites([&](HANDLE h) { WriteMemorySection(&doc, h, pParent); });
  EXPECT_NE(bytes.find("<li><b>There were new processes created in the system:</b>"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<td class=\"cell_1\" >child.exe</td> <td class=\"cell_1\" >child.exe &quot;&lt;script&gt;&amp;x"
                       "&lt;/script&gt;&quot;</td>"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("<td class=\"cell_1\" >bare.exe</td> <td class=\"cell_1\" >C:\\t\\bare.exe</td>"), std::string::npos);
  EXPECT_NE(bytes.find("<td class=\"cell_1_h\" width=\"550\">Command Line</td>"), std::string::npos);
  EXPECT_NE(bytes.find("The following module was loaded into the address space of other process(es)"), std::string::npos);
  EXPECT_NE(bytes.find(">0x00400000</td>"), std::string::npos);
  EXPECT_EQ(bytes.find("<script>"), std::string::npos);
}
