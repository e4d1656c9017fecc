// One whole report of a fixture process against tests/fixtures/report/expected.htm (written
// anew with TARVIK_WRITE_FIXTURES=1), the code page the report is written in, and the pictures.
#include <gtest/gtest.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>

#include "project_settings.h"
#include "report_generator.h"
#include "report_support.h"
#include "tarvik_doc.h"

namespace {

// Each marker is an HTML comment already inside its list or table, so the report code supplies
// only the items or rows. The line ends are part of the byte-for-byte comparison.
const std::string kTemplate =
    "<html><body>\r\n<h1><!--report title--></h1>\r\n<table class=\"tbl\"><!--findings table--></table>\r\n"
    "<ul><!--general--></ul>\r\n<table class=\"tbl\"><!--events statistics table--></table>\r\n"
    "<table class=\"tbl\"><!--modules table--></table>\r\n<ul><!--file system modifications--></ul>\r\n"
    "<ul><!--Memory Modifications--></ul>\r\n<ul><!--Registry Modifications--></ul>\r\n"
    "<ul><!--Network Activity--></ul>\r\n</body></html>\r\n";

// The last character exists in code page 936 but not in 1252, so the same user name gives
// different bytes depending on the system's code page.
const wchar_t kUser[] = L"\\\\HOST\\ann\x4E2D";

CModuleInfo* NewModule(DWORD dwBase, LPCWSTR lpszPath, LPCWSTR lpszName, LPCWSTR lpszVersion) {
  auto* p = new CModuleInfo;
  p->m_hModule = dwBase;
  p->m_strPath = lpszPath;
  p->m_strBaseName = lpszName;
  // The cast goes through UINT_PTR so that a 32-bit base is widened without its sign where
  // pointers are 64 bits wide.
  p->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(dwBase));
  p->m_moduleInfo.SizeOfImage = 0x1000;
  p->m_moduleInfo.EntryPoint = reinterpret_cast<void*>(static_cast<UINT_PTR>(dwBase + 0x1234));
  CFileVersionInfo& v = p->m_versionInfo;
  v.m_nSize = 40960;
  (void)lpszVersion;
  return p;
}

// The fixture: details, two modules, two findings, a child, file, registry and network rows.
CProcessInfo* MakeFixtureProcess(CTarvikDoc& doc, CTestReportHost& host, DWORD pid) {
  // Every value set here can end up in the expected report, so a change to the fixture means that
  // expected.htm must be written anew.
  auto* p = new CProcessInfo(pid, &doc);
  doc.AddRootProcess(p);
  p->m_strImageName = L"fixture.exe";
  p->m_strImagePath = L"C:\\fixture\\fixture.exe";
  // Quotes and angle brackets here, and the ampersand in the signer's subject, are characters with
  // a meaning in HTML, so the report's treatment of them is covered as well.
  p->m_strCommandLine = L"fixture.exe --mode \"<fast>\"";
  p->m_strUser = kUser;
  p->m_strApplicationType = L"Win32 Console Application";
  p->m_strMD5 = L"0123456789abcdef0123456789abcdef";
  p->m_strSHA1 = L"0123456789abcdef0123456789abcdef01234567";
  p->m_strSignerSerialNumber = L"01 02 03";
  p->m_strSignerIssuer = L"Test Issuer";
  p->m_strSignerSubject = L"Test Subject & Co";
  p->m_stSigningTime.wYear = 2026;
  p->m_stSigningTime.wMonth = 5;
  p->m_stSigningTime.wDay = 17;
  p->m_stSigningTime.wHour = 9;
  p->m_stSigningTime.wMinute = 30;
  p->m_versionInfo.m_nSize = 123456;
  p->SetStartTime(COleDateTime(2027, 1, 2, 10, 11, 12));
  p->SetKernelTime(12345678);
  p->SetUserTime(20000000);
  // In the order of IO_COUNTERS: 1 read, 2 write and 3 other operations, then 4096 bytes read,
  // 8192 written and 16 other.
  IO_COUNTERS io = {1, 2, 3, 4096, 8192, 16};
  p->SetIoCounters(io);
  p->m_memoryCounters.PageFaultCount = 11;
  p->m_memoryCounters.WorkingSetSize = 2097152;
  auto* pPrivilege = new CPrivilegeInfo;
  pPrivilege->m_strName = L"SeChangeNotifyPrivilege";
  p->m_arrPrivileges.push_back(pPrivilege);
  p->AddFinding(1, 4, L"The file is not signed");
  p->AddFinding(3, 2, L"Starts with the system");
  // Four events of three kinds, with 24 counted twice, so the statistics hold a count other than
  // one.
  p->CountEvent(11);
  p->CountEvent(24);
  p->CountEvent(24);
  p->CountEvent(1);

  // The module with the higher base comes first, so list order and address order differ.
  CModuleInfo* pA = NewModule(0x10000000, L"C:\\fixture\\a.dll", L"a.dll", L"1.0");
  CModuleInfo* pB = NewModule(0x00400000, L"C:\\fixture\\b.dll", L"b.dll", L"2.0");
  doc.AddModule(pA);
  doc.AddModule(pB);
  p->m_lstModules.push_back(pA);
  p->m_lstModules.push_back(pB);
  // A file the process created that another process loaded.
  doc.AddModule(NewModule(0x6F000000, L"C:\\fixture\\drop.dll", L"drop.dll", L"3.0"));

  // NewPid hands out multiples of four, so pid + 1 cannot clash with another fixture's process.
  auto* pChild = new CProcessInfo(pid + 1, &doc);
  pChild->m_strImageName = L"child.exe";
  pChild->m_strImagePath = L"C:\\fixture\\child.exe";
  pChild->m_strCommandLine = L"child.exe /q";
  p->AddChild(pChild);

  // The first row names the module added above, which is not in this process's own module list.
  // out.txt appears twice with the same event, and the last row carries a second path.
  host.m_fileRows = {CReportRow{L"C:\\fixture\\drop.dll", 17, L""}, CReportRow{L"C:\\fixture\\out.txt", 24, L""},
                     CReportRow{L"C:\\fixture\\out.txt", 24, L""}, CReportRow{L"C:\\fixture\\old.txt", 27, L"C:\\fixture\\new.txt"}};
  host.m_registryRows = {CReportRow{L"HKCU\\Software\\Fixture", 7, L""}, CReportRow{L"HKCU\\Software\\Fixture\\Mode", 11, L"<fast>"}};
  CReportEngine& engine = CReportEngine::Get();
  // The engine is shared by the tests of the process and is not cleared here. Rows are told apart
  // by PID, which is why each fixture takes a new one.
  engine.AddDetection(pid, 8, L"Writes into the system folder");
  engine.AddConversation(pid, "192.0.2.10", 80);
  engine.AddMail(pid, L"Fixture", L"fixture@example.org", L"Hello");
  engine.AddHttp(pid, L"http://example.org/payload.bin", L"application/octet-stream");
  return p;
}

std::string FixturePath() {
  std::string dir = TARVIK_FIXTURES_DIR;
  // A path that starts at the root without a drive letter gets one: /src/fixtures becomes
  // Z:/src/fixtures.
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
  return dir + "/report/expected.htm";
}

class GoldenReport : public testing::Test {
 protected:
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_NE(CReportEngine::Get().Feed(), nullptr) << "the stand-in engine is not registered";
    m_host.m_pSettings = &m_settings;
    m_host.m_strProgramFolder = m_program.Path();
    ::CreateDirectoryW(m_program.Path() + L"ReportTemplates\\", nullptr);
    WriteBytes(m_program.Path() + L"ReportTemplates\\ReportTemplate.htm", kTemplate);
    // Made last, so the user's documents folder is changed only once the engine, the template and
    // the folders are in place.
    m_pRedirect = std::make_unique<CDocumentsRedirect>(m_documents.Path());
  }
  std::string CreateFixtureReport() {
    CProcessInfo* p = MakeFixtureProcess(m_doc, m_host, CReportEngine::NewPid());
    // CreateReport takes the template from the program folder set in SetUp and writes into the
    // redirected documents folder, named after fixture.exe. An empty result stands for a failed
    // call as well as for a file that is not there.
    if (!CTarvikDoc::CreateReport(&m_doc, p)) return std::string();
    return ReadBytes(m_documents.Path() + L"tarvik\\fixture.htm");
  }

  CTempFolder m_program;
  CTempFolder m_documents;
  // Members are destroyed in reverse order, so the registry value is put back before the folder it
  // points to is deleted. For the same reason m_settings stays ahead of m_host, which keeps a
  // pointer to it.
  std::unique_ptr<CDocumentsRedirect> m_pRedirect;
  CProjectSettings m_settings;
  CTestReportHost m_host;
  CTarvikDoc m_doc;
};

}  // namespace

TEST_F(GoldenReport, FixtureProcessGivesTheExpectedReport) {
  // The report is written in the system's code page, so its bytes can match the stored file only
  // under 1252.
  if (::GetACP() != 1252) GTEST_SKIP() << "the expected report is in code page 1252";
  std::string report = CreateFixtureReport();
  ASSERT_FALSE(report.empty());
  const char* write = getenv("TARVIK_WRITE_FIXTURES");
  if (write && *write == '1') {
    // Binary mode matters: text mode would write each \r\n as \r\r\n, and the next comparison
    // would fail.
    FILE* f = fopen(FixturePath().c_str(), "wb");
    ASSERT_NE(f, nullptr) << FixturePath();
    fwrite(report.data(), 1, report.size(), f);
    fclose(f);
    // Writing mode ends here without a comparison, so such a run passes whatever the report
    // contains.
    return;
  }
  std::string expected = ReadBytes(CString(FixturePath().c_str()));
  // ReadBytes gives an empty string for a missing file, so this names the path before the
  // comparison would print the whole report as a difference.
  ASSERT_FALSE(expected.empty()) << FixturePath();
  EXPECT_EQ(report, expected) << "the report differs from tests/fixtures/report/expected.htm";
}

TEST_F(GoldenReport, CodePageOfTheSystemCarriesTheUserName) {
  std::string report = CreateFixtureReport();
  ASSERT_FALSE(report.empty());
  // Only 936 and 1252 are covered; under any other code page the assertion in the else branch
  // fails the test.
  if (::GetACP() == 936) {
    EXPECT_NE(report.find("<li>User : \\\\HOST\\ann\xD6\xD0</li>"), std::string::npos) << "U+4E2D in code page 936";
  } else {
    ASSERT_EQ(::GetACP(), 1252u);
    EXPECT_NE(report.find("<li>User : \\\\HOST\\ann?</li>"), std::string::npos) << "the default character in 1252";
  }
}

TEST(ReportImages, TheFiveImagesLoadAsPictures) {
  // GDI+ has to be started before the first image is loaded and shut down only after the last one
  // is disposed of.
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  CString folder(REPORT_TEMPLATES_DIR);
  folder = L"Z:" + folder + L"/image/";
  folder.Replace(L'/', L'\\');
  for (LPCWSTR name : {L"tarvik.gif", L"Info.gif", L"Notice.gif", L"Warning.gif", L"critical.gif"}) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(name));
    Gdiplus::GpImage* pImage = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(folder + name, &pImage), Gdiplus::Ok);
    UINT cx = 0, cy = 0;
    Gdiplus::DllExports::GdipGetImageWidth(pImage, &cx);
    Gdiplus::DllExports::GdipGetImageHeight(pImage, &cy);
    // The four severity icons must be exactly 16 by 16. For tarvik.gif only a width above 16 is
    // required.
    if (CString(name) != L"tarvik.gif") {
      EXPECT_EQ(cx, 16u);
      EXPECT_EQ(cy, 16u);
    } else {
      EXPECT_GT(cx, 16u);
    }
    Gdiplus::DllExports::GdipDisposeImage(pImage);
  }
  Gdiplus::GdiplusShutdown(token);
}
