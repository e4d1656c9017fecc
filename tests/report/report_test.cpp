// Report creation on real files and the stand-in engine: the findings and network sections from
// the engine's logs, the download finding, CreateReport's outcomes, the image copy, and one whole
// report against its golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "project_settings.h"
#include "report_generator.h"
#include "report_support.h"
#include "report_template.h"
#include "tarvik_doc.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string SourceTemplateFolder() { return std::string("Z:") + REPORT_TEMPLATES_DIR + "/"; }

// A program folder with ReportTemplates\ holding the template (the program's own unless given)
// and the five images.
void MakeProgramFolder(const CString& folder, const std::string* pTemplate = nullptr) {
  CString templates = folder + L"ReportTemplates\\";
  ::CreateDirectoryW(templates, nullptr);
  ::CreateDirectoryW(templates + L"image\\", nullptr);
  CString source(SourceTemplateFolder().c_str());
  source.Replace(L'/', L'\\');
  if (pTemplate)
    WriteBytes(templates + L"ReportTemplate.htm", *pTemplate);
  else
    ::CopyFileW(source + L"ReportTemplate.htm", templates + L"ReportTemplate.htm", FALSE);
  for (LPCWSTR name : {L"tarvik.gif", L"Info.gif", L"Notice.gif", L"Warning.gif", L"critical.gif"})
    ::CopyFileW(source + L"image\\" + name, templates + L"image\\" + name, FALSE);
}

const std::string kMarkers =
    "<h1><!--report title--></h1>\n<table><!--findings table--></table>\n<ul><!--general--></ul>\n"
    "<table><!--events statistics table--></table>\n<table><!--modules table--></table>\n"
    "<ul><!--file system modifications--></ul>\n<ul><!--Memory Modifications--></ul>\n"
    "<ul><!--Registry Modifications--></ul>\n<ul><!--Network Activity--></ul>\n";

class ReportTest : public testing::Test {
 protected:
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_NE(CReportEngine::Get().Feed(), nullptr) << "the stand-in engine is not registered";
    m_host.m_pSettings = &m_settings;
    m_host.m_strProgramFolder = m_program.Path();
    // Whatever a test gets to write lands in a Documents folder of its own.
    m_pRedirect = std::make_unique<CDocumentsRedirect>(m_documents.Path());
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT type) {
      m_messages.push_back(std::make_pair(CString(text), type));
      return IDOK;
    });
  }
  void TearDown() override {
    m_pRedirect.reset();
    AfxSetMessageBoxHook(nullptr);
    CReportEngine::Get().FailMethod(L"IQznLogModule.GetLogObjectByType", S_OK);
  }
  std::string Findings(CProcessInfo* p) {
    return CaptureWrites([&](HANDLE h) { WriteFindingsSection(p, h); });
  }
  std::string Network(CProcessInfo* p) {
    return CaptureWrites([&](HANDLE h) { WriteNetworkSection(h, p); });
  }

  CTempFolder m_program;
  CTempFolder m_documents;
  std::unique_ptr<CDocumentsRedirect> m_pRedirect;
  CProjectSettings m_settings;
  CTestReportHost m_host;
  std::vector<std::pair<CString, UINT>> m_messages;
  CTarvikDoc m_doc;
};

}  // namespace

TEST_F(ReportTest, FindingsRowsNumberedByPositionWithRepeatedSummariesOnce) {
  const DWORD pid = CReportEngine::NewPid();
  CProcessInfo process(pid, &m_doc);
  process.AddFinding(1, 4, L"The file is not signed");
  process.AddFinding(3, 1, L"<i>own</i>");
  CReportEngine& engine = CReportEngine::Get();
  const struct {
    ULONG severity;
    LPCWSTR summary;
  } kRecords[] = {{2, L"Wrote to td"}, {8, L"Wrote to td"}, {1, L"td"}, {4, L""}, {3, L"Odd severity"}, {8, L""}};
  for (const auto& r : kRecords) engine.AddDetection(pid, r.severity, r.summary);
  engine.AddDetection(pid + 1, 8, L"another process");

  std::string rows = Findings(&process);
  EXPECT_EQ(Count(rows, "<tr>"), 6u) << rows;
  EXPECT_TRUE(Has(rows, "<tr><td class=\"cell_1\" >1</td><td class=\"cell_1\" >The file is not signed</td>"
                        "<td class=\"cell_1\"><img border=\"0\" src=\"Image/Warning.gif\"></td></tr>"));
  EXPECT_TRUE(Has(rows, "<tr><td class=\"cell_2\" >2</td><td class=\"cell_2\" >&lt;i&gt;own&lt;/i&gt;</td>"
                        "<td class=\"cell_2\"><img border=\"0\" src=\"Image/Info.gif\"></td></tr>"));
  const std::string tabs(12, '\t');
  auto detection = [&](const char* cls, int n, const char* summary, const char* image) {
    return std::string("<tr> <td class=\"") + cls + "\" >" + std::to_string(n) + "</td>" + tabs + "  <td class=\"" + cls +
           "\" >" + summary + "</td>" + tabs + "  <td class=\"" + cls + "\"> <img border=\"0\" src=\"" + image +
           "\"> </td>" + tabs + "  </tr>";
  };
  EXPECT_TRUE(Has(rows, detection("cell_1", 3, "Wrote to td", "Image/Notice.gif"))) << rows;
  EXPECT_TRUE(Has(rows, detection("cell_2", 5, "td", "Image/Info.gif"))) << rows;
  EXPECT_TRUE(Has(rows, detection("cell_1", 6, "", "Image/Warning.gif"))) << rows;
  EXPECT_TRUE(Has(rows, detection("cell_2", 7, "Odd severity", "Image/Info.gif"))) << rows;
  EXPECT_FALSE(Has(rows, ">4</td>")) << "the repeated summary leaves its number out";
  EXPECT_FALSE(Has(rows, ">8</td>"));
  EXPECT_FALSE(Has(rows, "another process"));
}

TEST_F(ReportTest, DownloadFindingAddedOnceForAFileContentType) {
  const DWORD pid = CReportEngine::NewPid();
  CProcessInfo process(pid, &m_doc);
  CReportEngine::Get().AddHttp(pid, L"http://a.example/page", L"text/html");
  CheckDownloadFinding(&process);
  EXPECT_TRUE(process.GetFindings().empty());
  CReportEngine::Get().AddHttp(pid, L"http://a.example/tool.bin", L"Application/Octet-Stream; charset=x");
  CheckDownloadFinding(&process);
  CheckDownloadFinding(&process);
  auto findings = process.GetFindings();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].m_dwId, 2u);
  EXPECT_EQ(findings[0].m_dwSeverity, 8u);
  EXPECT_STREQ(findings[0].m_strText, L"Downloads/requests other files from Internet.");
}

TEST_F(ReportTest, NetworkTablesFromTheEngineLogs) {
  const DWORD pid = CReportEngine::NewPid();
  CProcessInfo process(pid, &m_doc);
  CReportEngine& engine = CReportEngine::Get();
  engine.AddConversation(pid, "10.1.2.3", 80);
  engine.AddConversation(pid, "10.1.2.3", 80);
  engine.AddConversation(pid, "10.1.2.3", 443);
  engine.AddMail(pid, L"Ann", L"ann@example.org", L"first");
  engine.AddMail(pid, L"Bob <b>", L"bob@example.org", L"second & more");
  engine.AddHttp(pid, L"http://a.example/page.html", L"text/html");
  engine.AddHttp(pid, L"http://a.example/tool.exe?a=1&b=\"2\"", L"application/octet-stream");

  std::string bytes = Network(&process);
  EXPECT_EQ(Count(bytes, ">10.1.2.3</td>"), 2u) << bytes;
  EXPECT_TRUE(Has(bytes, "<tr><td class=\"cell_1\" >10.1.2.3</td><td class=\"cell_1\" >443</td></tr>")) << bytes;
  EXPECT_TRUE(Has(bytes, "There was registered attempt to establish connection with the remote host."));
  EXPECT_TRUE(Has(bytes, "<td class=\"cell_1\" >Ann</td>"));
  EXPECT_TRUE(Has(bytes, "<td class=\"cell_2\" >Bob &lt;b&gt;</td>")) << bytes;
  EXPECT_TRUE(Has(bytes, "<td class=\"cell_2\" >second &amp; more</td>"));
  // The download is the second HTTP record: its class follows its position.
  EXPECT_TRUE(Has(bytes, "<tr><td class=\"cell_2\" >http://a.example/tool.exe?a=1&amp;b=&quot;2&quot;</td></tr>")) << bytes;
  EXPECT_FALSE(Has(bytes, "page.html"));

  engine.FailMethod(L"IQznLogModule.GetLogObjectByType", E_FAIL);
  std::string without = Network(&process);
  EXPECT_TRUE(Has(without, "10.1.2.3")) << "the connections come from the IP module";
  EXPECT_FALSE(Has(without, "Ann"));
  EXPECT_FALSE(Has(without, "tool.exe"));
}

TEST_F(ReportTest, NoActivityWritesNoSections) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  EXPECT_EQ(Findings(&process), "");
  EXPECT_EQ(Network(&process), "");
  EXPECT_EQ(CaptureWrites([&](HANDLE h) { WriteEventStatisticsSection(&process, h); }), "");
  EXPECT_EQ(CaptureWrites([&](HANDLE h) { WriteModulesSection(h, &process); }), "");
}

TEST_F(ReportTest, StatisticsRowsRegistryThenFilesThenProcesses) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  for (UINT op : {1u, 17u, 17u, 7u, 0u}) process.CountEvent(op);
  std::string bytes = CaptureWrites([&](HANDLE h) { WriteEventStatisticsSection(&process, h); });
  EXPECT_EQ(bytes,
            "<tr><td class=\"cell_1\" >CreateKey</td> <td class=\"cell_1\" >1</td></tr>"
            "<tr><td class=\"cell_2\" >CreateFile</td> <td class=\"cell_2\" >2</td></tr>"
            "<tr><td class=\"cell_1\" >Process Create</td> <td class=\"cell_1\" >1</td></tr>");
}

TEST_F(ReportTest, CreateReportWithoutProcessAsksForOne) {
  EXPECT_FALSE(CTarvikDoc::CreateReport(&m_doc, nullptr));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_STREQ(m_messages[0].first, L"Please select a process in the left pane!");
  EXPECT_EQ(m_messages[0].second & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(m_host.m_nShown, 0);
}

TEST_F(ReportTest, CreateReportWithoutTemplateFailsWithItsMessage) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  process.m_strImageName = L"notepad.exe";
  ::CreateDirectoryW(m_program.Path() + L"ReportTemplates\\", nullptr);
  EXPECT_FALSE(CTarvikDoc::CreateReport(&m_doc, &process));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_STREQ(m_messages[0].first, L"Fail to create the report!");
  EXPECT_FALSE(FileExists(m_program.Path() + L"ReportTemplates\\TempReport.htm"));
  EXPECT_TRUE(m_settings.m_arrLastReports.empty());
}

TEST_F(ReportTest, TemporaryReportThatCannotBeWrittenEndsQuietly) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  process.m_strImageName = L"notepad.exe";
  MakeProgramFolder(m_program.Path());
  const CString temp = m_program.Path() + L"ReportTemplates\\TempReport.htm";
  // The temporary report held open by another without sharing, then a folder in its place.
  // (The read-only attribute does not stop a prefix run as root from writing.)
  WriteBytes(temp, "old");
  HANDLE hHolder = ::CreateFileW(temp, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hHolder, INVALID_HANDLE_VALUE);
  for (int nCase = 0; nCase < 2; ++nCase) {
    SCOPED_TRACE(nCase ? "folder" : "held open");
    if (nCase) {
      ::CloseHandle(hHolder);
      ::DeleteFileW(temp);
      ::CreateDirectoryW(temp, nullptr);
    }
    m_doc.m_strReportText = L"left over";
    EXPECT_FALSE(CTarvikDoc::CreateReport(&m_doc, &process));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_settings.m_arrLastReports.empty());
    EXPECT_EQ(m_host.m_nShown, 0);
    EXPECT_TRUE(m_doc.m_strReportText.IsEmpty());
  }
}

TEST_F(ReportTest, CopyReportWithImagesIgnoresMissingImagesAndReplacesTargets) {
  CTempFolder source, target;
  ::CreateDirectoryW(source.Path() + L"image\\", nullptr);
  WriteBytes(source.Path() + L"r.htm", "new report");
  WriteBytes(source.Path() + L"image\\Info.gif", "info");
  WriteBytes(target.Path() + L"out.htm", "old report");
  EXPECT_TRUE(CopyReportWithImages(source.Path(), L"r.htm", target.Path(), L"out.htm"));
  EXPECT_EQ(ReadBytes(target.Path() + L"out.htm"), "new report");
  EXPECT_EQ(ReadBytes(target.Path() + L"image\\Info.gif"), "info");
  EXPECT_FALSE(FileExists(target.Path() + L"image\\Notice.gif"));
  EXPECT_FALSE(CopyReportWithImages(source.Path(), L"r.htm", target.Path() + L"missing\\", L"out.htm"));
  EXPECT_FALSE(CopyReportWithImages(source.Path(), L"none.htm", target.Path(), L"out.htm"));
}

// Whole reports in the test's Documents folder.
class ReportFolderTest : public ReportTest {
 protected:
  CString ReportPath(LPCWSTR name) { return m_documents.Path() + L"tarvik\\" + name; }
};

TEST_F(ReportFolderTest, ReportOfTheSameNameReplacesTheEarlierOneAndKeepsOneHistoryEntry) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  process.m_strImageName = L"notepad.exe";
  MakeProgramFolder(m_program.Path(), &kMarkers);
  m_host.m_fileRows = {CReportRow{L"C:\\t\\drop.dll", 17, L""}};
  auto* pModule = new CModuleInfo;
  pModule->m_hModule = 0x10000000;
  pModule->m_strPath = L"C:\\t\\drop.dll";
  pModule->m_strBaseName = L"drop.dll";
  m_doc.AddModule(pModule);

  ASSERT_TRUE(CTarvikDoc::CreateReport(&m_doc, &process));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_TRUE(m_doc.m_strReportText.IsEmpty()) << "the buffer is emptied when creation ends";
  std::string first = ReadBytes(ReportPath(L"notepad.htm"));
  EXPECT_TRUE(Has(first, "Full Analysis Report of notepad.exe<!--report title-->"));
  EXPECT_TRUE(Has(first, "drop.dll")) << "the module row reached the memory section";
  EXPECT_TRUE(FileExists(ReportPath(L"image\\critical.gif")));
  EXPECT_EQ(m_host.m_nShown, 1);
  EXPECT_STREQ(m_host.m_strShown, ReportPath(L"notepad.htm"));

  CReportEngine::Get().AddHttp(process.GetProcessId(), L"http://x.example/a.bin", L"application/octet-stream");
  m_host.m_fileRows.clear();
  ASSERT_TRUE(CTarvikDoc::CreateReport(&m_doc, &process));
  ASSERT_TRUE(CTarvikDoc::CreateReport(&m_doc, &process));
  std::string third = ReadBytes(ReportPath(L"notepad.htm"));
  EXPECT_FALSE(Has(third, "drop.dll"));
  EXPECT_EQ(Count(third, "Downloads/requests other files from Internet."), 1u) << third;
  EXPECT_EQ(process.GetFindings().size(), 1u);
  ASSERT_EQ(m_settings.m_arrLastReports.size(), 1u);
  EXPECT_STREQ(m_settings.m_arrLastReports[0]->m_strReportName, L"notepad.htm");
  EXPECT_STREQ(m_settings.m_arrLastReports[0]->m_strReportPath, ReportPath(L"notepad.htm"));
}

TEST_F(ReportFolderTest, CustomTemplateIsUsedWhenTheSettingsChooseIt) {
  CProcessInfo process(CReportEngine::NewPid(), &m_doc);
  process.m_strImageName = L"System";
  MakeProgramFolder(m_program.Path());
  CTempFolder custom;
  WriteBytes(custom.Path() + L"mine.htm", "MINE:<!--report title-->.");
  m_settings.m_nTemplateMode = 1;
  m_settings.m_strTemplatePath = custom.Path() + L"mine.htm";
  ASSERT_TRUE(CTarvikDoc::CreateReport(&m_doc, &process));
  EXPECT_EQ(ReadBytes(ReportPath(L"System.htm")), "MINE:Full Analysis Report of System<!--report title-->.");
  EXPECT_TRUE(FileExists(ReportPath(L"image\\tarvik.gif")));
}

TEST_F(ReportFolderTest, TheProgramsTemplateTakesEverySection) {
  const DWORD pid = CReportEngine::NewPid();
  CProcessInfo process(pid, &m_doc);
  process.m_strImageName = L"tool.exe";
  process.m_strCommandLine = L"\"<script>&x</script>\"";
  process.AddFinding(1, 4, L"The file is not signed");
  process.CountEvent(24);
  MakeProgramFolder(m_program.Path());
  m_host.m_fileRows = {CReportRow{L"C:\\t\\out.txt", 24, L""}};
  m_host.m_registryRows = {CReportRow{L"HKCU\\Software\\t\\v", 11, L"<b>"}};
  CReportEngine::Get().AddConversation(pid, "192.0.2.7", 25);
  ASSERT_TRUE(CTarvikDoc::CreateReport(&m_doc, &process));
  std::string report = ReadBytes(ReportPath(L"tool.htm"));
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    // Each marker of the program's template comes after its section.
    EXPECT_TRUE(Has(report, GetReportMarker(n)));
  }
  EXPECT_TRUE(Has(report, "Command : &quot;&lt;script&gt;&amp;x&lt;/script&gt;&quot;"));
  EXPECT_FALSE(Has(report, "<script>"));
  EXPECT_TRUE(Has(report, "<li>HKCU\\Software\\t\\v = &lt;b&gt;</li>"));
  EXPECT_TRUE(Has(report, "<li>C:\\t\\out.txt</li>"));
  EXPECT_TRUE(Has(report, ">192.0.2.7</td>"));
  EXPECT_TRUE(Has(report, ">WriteFile</td>")) << report.substr(0, 2000);
}
