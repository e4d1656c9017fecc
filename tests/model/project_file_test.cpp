// Project files: the program's stream byte for byte, every field through a round trip, saving
// beside the old file with the engine in-process, opening only what is a project of ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "doc_message_view.h"
#include "engine_feed.h"
#include "model_support.h"
#include "project_file.h"
#include "project_test_support.h"
#include "qzn_engine.h"
#include "tarvik_doc.h"

namespace {

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

// --- Byte tables written by hand ----------------------------------------------------------------

TEST(ProjectStream, EmptyDocumentIs172Bytes) {
  CTarvikDoc doc;
  IStream* stream = NewMemoryStream();
  ASSERT_TRUE(doc.WriteProjectData(stream));
  Bytes expected;
  PutU32(expected, 1);  // version
  PutU32(expected, 0);  // modules
  PutU32(expected, 0);  // roots
  PutU32(expected, 0);  // top ten
  expected.resize(expected.size() + 116, 0);  // reserved block
  for (int i = 0; i < 6; ++i) PutU32(expected, 0);
  PutU64(expected, 0);
  PutU64(expected, 0);
  ASSERT_EQ(expected.size(), 172u);
  EXPECT_EQ(StreamBytes(stream), expected);
  stream->Release();
}

TEST(ProjectStream, StringForms) {
  Bytes empty, abc;
  PutString(empty, L"");
  PutString(abc, L"abc");
  EXPECT_EQ(empty, (Bytes{2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(abc, (Bytes{8, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
}

TEST(ProjectStream, OneProcessWithAChildAFindingAPrivilegeAndTwoModules) {
  CTarvikDoc doc;
  FillGoldenDocument(doc);
  IStream* stream = NewMemoryStream();
  ASSERT_TRUE(doc.WriteProjectData(stream));
  const Bytes got = StreamBytes(stream);
  stream->Release();

  Bytes expected;
  PutU32(expected, 1);
  PutU32(expected, 2);  // modules
  for (const auto& m : {std::make_tuple(L"C:\\w\\a.dll", L"a.dll", 0x10000000u, 0x2000u, 0x10001000u),
                        std::make_tuple(L"C:\\w\\b.dll", L"b.dll", 0x20000000u, 0x3000u, 0u)}) {
    PutU32(expected, 1);
    PutString(expected, std::get<0>(m));
    PutString(expected, std::get<1>(m));
    PutU32(expected, std::get<2>(m));
    PutU32(expected, std::get<3>(m));
    PutU32(expected, std::get<4>(m));
    PutEmptyVersionRecord(expected);
  }
  PutU32(expected, 1);  // roots

  // The parent, pid 100.
  PutU32(expected, 1);
  PutString(expected, L"p.exe");
  for (uint32_t v : {100u, 0u, 1u, 0x7FFD0000u, 1u, 8u, 259u, 0u}) PutU32(expected, v);
  PutString(expected, L"C:\\w\\p.exe");
  PutString(expected, L"p.exe -x");
  PutString(expected, L"\\\\VM\\root");
  for (uint32_t v : {1u, 12u, 34u}) PutU32(expected, v);
  PutString(expected, L"Windows application");
  for (uint64_t v : {1ull, 2ull, 3ull, 0x100000004ull, 5ull, 6ull}) PutU64(expected, v);
  PutF64(expected, 45000.5);
  PutU32(expected, 0);
  PutF64(expected, 0.0);
  PutU32(expected, 0);
  PutU64(expected, 1000);  // kernel
  PutU64(expected, 2000);  // user
  PutU32(expected, 0x20);
  PutU32(expected, 0);
  PutEmptyVersionRecord(expected);
  for (int i = 0; i < 10; ++i) PutU32(expected, i == 0 ? 40 : 0);  // memory counters
  PutU32(expected, 1);  // privileges
  PutU32(expected, 1);
  PutString(expected, L"SeDebugPrivilege");
  PutString(expected, L"Debug programs");
  for (uint32_t v : {0x400000u, 0x5000u, 0x401000u}) PutU32(expected, v);  // main image
  PutU32(expected, 0);  // reserved 2
  PutU32(expected, 1);  // children

  // The child, pid 101: constructor values but for id, parent and name.
  PutU32(expected, 1);
  PutString(expected, L"c.exe");
  for (uint32_t v : {101u, 100u, 0u, 0u, 0u, 0u, 0u, 0u}) PutU32(expected, v);
  for (int i = 0; i < 3; ++i) PutString(expected, L"");
  for (int i = 0; i < 3; ++i) PutU32(expected, 0);
  PutString(expected, L"");
  for (int i = 0; i < 6; ++i) PutU64(expected, 0);
  PutF64(expected, 0.0);
  PutU32(expected, 0);
  PutF64(expected, 0.0);
  PutU32(expected, 0);
  PutU64(expected, 0);
  PutU64(expected, 0);
  PutU32(expected, 0x20);
  PutU32(expected, 0);
  PutEmptyVersionRecord(expected);
  for (int i = 0; i < 10; ++i) PutU32(expected, 0);
  PutU32(expected, 0);  // privileges
  for (int i = 0; i < 3; ++i) PutU32(expected, 0);
  PutU32(expected, 0);  // reserved 2
  PutU32(expected, 0);  // children
  PutU32(expected, 0);  // findings
  PutU32(expected, 0);  // modules
  PutU32(expected, 0);  // running: ended
  PutU32(expected, 7);  // exit code
  for (int i = 0; i < 29; ++i) PutU32(expected, 0);
  PutU32(expected, 0);
  for (int i = 0; i < 5; ++i) PutString(expected, L"");
  for (int i = 0; i < 8; ++i) PutU16(expected, 0);

  // The parent again, after its child.
  PutU32(expected, 1);  // findings
  PutU32(expected, 1);
  PutU32(expected, 1);
  PutU32(expected, 1);
  PutString(expected, L"The file has not been digitally signed!");
  PutU32(expected, 2);  // module names
  PutString(expected, L"a.dll");
  PutString(expected, L"b.dll");
  PutU32(expected, 1);  // running
  PutU32(expected, 0);
  for (int i = 0; i < 29; ++i) PutU32(expected, i == 17 ? 5 : i == 7 ? 2 : 0);
  PutU32(expected, 9);  // total
  PutString(expected, L"0123456789abcdef0123456789abcdef");
  PutString(expected, L"");
  PutString(expected, L"5a17c0de01");
  PutString(expected, L"Tarvik Test Signer");
  PutString(expected, L"Tarvik Test Signer");
  for (uint16_t v : {2023, 11, 2, 14, 23, 13, 20, 0}) PutU16(expected, v);

  PutU32(expected, 1);  // top ten
  PutU32(expected, 100);
  for (int i = 0; i < 29; ++i) PutU32(expected, i == 3 ? 0xABCD : 0);
  for (uint32_t v : {11u, 22u, 33u, 44u, 9u, 1u}) PutU32(expected, v);
  PutU64(expected, 1700000000ull);
  PutU64(expected, 3600ull);

  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "first difference at byte " << i;

  // And it reads back to the same bytes.
  CTarvikDoc read;
  IStream* again = StreamOf(got);
  ASSERT_TRUE(read.ReadProjectData(again));
  again->Release();
  IStream* rewritten = NewMemoryStream();
  ASSERT_TRUE(read.WriteProjectData(rewritten));
  EXPECT_EQ(StreamBytes(rewritten), got);
  rewritten->Release();
}

// --- Every field through a round trip -------------------------------------------------------------

TEST(ProjectStream, RoundTripOfEveryField) {
  CTarvikDoc doc;
  CModuleInfo* a = AddTestModule(doc, L"C:\\x\\same.dll", L"same.dll", 0x10000000);
  AddTestModule(doc, L"C:\\y\\same.dll", L"same.dll", 0x20000000);  // a second module of that name
  a->m_versionInfo.m_nSize = 123456789012ull;
  a->m_versionInfo.m_wLanguage = 0x409;
  CProcessInfo* p = new CProcessInfo(500, &doc);
  p->m_strImageName = L"every.exe";
  p->m_dwParentProcessId = 4;
  p->m_dwSessionId = 2;
  p->m_dwPebAddress = 0x7FFDF000;
  p->m_dwAffinityMask = 3;
  p->m_dwBasePriority = 13;
  p->m_dwExitStatus = 0xC0000005;
  p->m_dwBeingDebugged = 1;
  p->m_strImagePath = L"C:\\every.exe";
  p->m_strCommandLine = L"every.exe \"quoted arg\"";
  p->m_strUser = L"\\\\VM\\root";
  p->m_bAutoStart = 1;
  p->m_dwGdiObjects = 17;
  p->m_dwUserObjects = 19;
  p->m_strApplicationType = L"Win32 Console Application";
  IO_COUNTERS io = {0x1122334455667788ull, 2, 3, 0xFFFFFFFFFFull, 5, 0x8000000000000000ull};
  p->SetIoCounters(io);
  COleDateTime start(45123.25);
  p->SetStartTime(start);
  COleDateTime exitTime(0.0);
  exitTime.SetStatus(COleDateTime::invalid);
  p->SetExitTime(exitTime);
  p->SetKernelTime(0x123456789ABull);
  p->SetUserTime(0x98765432101ull);
  p->m_dwPriorityClass = 0x80;
  p->m_dwReserved = 0xDEAD;
  p->m_versionInfo.m_nModificationTime = 1600000000;
  p->m_memoryCounters.PageFaultCount = 99;
  p->m_memoryCounters.PeakPagefileUsage = 1234567;
  auto* privilege = new CPrivilegeInfo;
  privilege->m_strName = L"SeShutdownPrivilege";
  privilege->m_strDisplayName = L"";
  p->m_arrPrivileges.push_back(privilege);
  p->m_mainImage.lpBaseOfDll = reinterpret_cast<void*>(0x400000);
  p->m_mainImage.SizeOfImage = 0x9000;
  p->m_mainImage.EntryPoint = reinterpret_cast<void*>(0x401234);
  p->m_dwReserved2 = 0xBEEF;
  p->m_lstModules.push_back(doc.m_lstModules[1]);  // saved by name: reads back as the first
  p->AddFinding(1, 4, L"a finding");
  p->AddFinding(2, 8, L"another");
  p->m_bRunning = 0;
  p->m_dwExitCode = 0xFFFFFFFF;
  for (int i = 0; i < kOperationCount; ++i) p->m_nOperationCounts[i] = i * 1000 + 1;
  p->m_nTotalEvents = 0x7FFFFFFF;
  p->m_strMD5 = L"md5";
  p->m_strSHA1 = L"sha1";
  p->m_strSignerSerialNumber = L"01";
  p->m_strSignerIssuer = L"issuer";
  p->m_strSignerSubject = L"subject";
  p->m_stSigningTime = {2024, 2, 4, 29, 23, 59, 58, 999};
  doc.AddRootProcess(p);
  CProcessInfo* child = new CProcessInfo(501, &doc);
  child->m_dwParentProcessId = 500;
  p->AddChild(child);
  CProcessInfo* other = new CProcessInfo(600, &doc);
  doc.AddRootProcess(other);
  doc.m_arrTopProcesses = {child, other, p};
  for (int i = 0; i < kOperationCount; ++i) doc.m_dwReserved[i] = 0x1000 + i;
  doc.m_nRegistryEventCount = 1;
  doc.m_nFileEventCount = 2;
  doc.m_nNetworkConversationCount = 3;
  doc.m_nProcessEventCount = 4;
  doc.m_dwTopProcessMinimum = 5;
  doc.m_bTopProcessesDirty = 1;
  doc.m_nCaptureStartTime = 0x123456789ull;
  doc.m_nCaptureDuration = 0xFFFFFFFFFFull;

  IStream* stream = NewMemoryStream();
  ASSERT_TRUE(doc.WriteProjectData(stream));
  Rewind(stream);
  CTarvikDoc read;
  ASSERT_TRUE(read.ReadProjectData(stream));
  stream->Release();

  ASSERT_EQ(read.m_lstModules.size(), 2u);
  EXPECT_EQ(W(read.m_lstModules[1]->m_strPath), L"C:\\y\\same.dll");
  EXPECT_EQ(read.m_lstModules[0]->m_versionInfo.m_nSize, 123456789012ull);
  EXPECT_EQ(read.m_lstModules[0]->m_versionInfo.m_wLanguage, 0x409);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(read.m_lstModules[1]->m_moduleInfo.lpBaseOfDll), 0x20000000u);
  EXPECT_EQ(read.m_lstModules[0]->m_hModule, 0u) << "module handles are not saved";
  ASSERT_EQ(read.m_lstRootProcesses.size(), 2u);
  const CProcessInfo* q = read.m_lstRootProcesses[0];
  EXPECT_EQ(W(q->m_strImageName), L"every.exe");
  EXPECT_EQ(q->m_dwProcessId, 500u);
  EXPECT_EQ(q->m_dwParentProcessId, 4u);
  EXPECT_EQ(q->m_dwSessionId, 2u);
  EXPECT_EQ(q->m_dwPebAddress, 0x7FFDF000u);
  EXPECT_EQ(q->m_dwAffinityMask, 3u);
  EXPECT_EQ(q->m_dwBasePriority, 13u);
  EXPECT_EQ(q->m_dwExitStatus, 0xC0000005u);
  EXPECT_EQ(q->m_dwBeingDebugged, 1u);
  EXPECT_EQ(W(q->m_strImagePath), L"C:\\every.exe");
  EXPECT_EQ(W(q->m_strCommandLine), L"every.exe \"quoted arg\"");
  EXPECT_EQ(W(q->m_strUser), L"\\\\VM\\root");
  EXPECT_EQ(q->m_bAutoStart, 1u);
  EXPECT_EQ(q->m_dwGdiObjects, 17u);
  EXPECT_EQ(q->m_dwUserObjects, 19u);
  EXPECT_EQ(W(q->m_strApplicationType), L"Win32 Console Application");
  const IO_COUNTERS qio = q->GetIoCounters();
  EXPECT_EQ(memcmp(&qio, &io, sizeof io), 0);
  EXPECT_EQ(q->GetStartTime().m_dt, 45123.25);
  EXPECT_EQ(q->GetStartTime().GetStatus(), COleDateTime::valid);
  EXPECT_EQ(q->GetExitTime().GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(q->GetKernelTime(), 0x123456789ABull);
  EXPECT_EQ(q->GetUserTime(), 0x98765432101ull);
  EXPECT_EQ(q->m_dwPriorityClass, 0x80u);
  EXPECT_EQ(q->m_dwReserved, 0xDEADu);
  EXPECT_EQ(q->m_versionInfo.m_nModificationTime, 1600000000u);
  EXPECT_EQ(q->m_memoryCounters.PageFaultCount, 99u);
  EXPECT_EQ(q->m_memoryCounters.PeakPagefileUsage, 1234567u);
  ASSERT_EQ(q->m_arrPrivileges.size(), 1u);
  EXPECT_EQ(W(q->m_arrPrivileges[0]->m_strName), L"SeShutdownPrivilege");
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(q->m_mainImage.lpBaseOfDll), 0x400000u);
  EXPECT_EQ(q->m_mainImage.SizeOfImage, 0x9000u);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(q->m_mainImage.EntryPoint), 0x401234u);
  EXPECT_EQ(q->m_dwReserved2, 0xBEEFu);
  ASSERT_EQ(q->m_lstModules.size(), 1u);
  EXPECT_EQ(q->m_lstModules[0], read.m_lstModules[0]) << "a shared base name links the first module";
  const auto findings = q->GetFindings();
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[1].m_dwId, 2u);
  EXPECT_EQ(findings[1].m_dwSeverity, 8u);
  EXPECT_EQ(W(findings[1].m_strText), L"another");
  EXPECT_EQ(findings[0].m_pOwner, q);
  EXPECT_EQ(q->m_bRunning, 0u);
  EXPECT_EQ(q->m_dwExitCode, 0xFFFFFFFFu);
  for (int i = 0; i < kOperationCount; ++i) EXPECT_EQ(q->GetOperationCount(i), DWORD(i * 1000 + 1));
  EXPECT_EQ(q->GetTotalEventCount(), 0x7FFFFFFFu);
  EXPECT_EQ(W(q->m_strMD5), L"md5");
  EXPECT_EQ(W(q->m_strSHA1), L"sha1");
  EXPECT_EQ(W(q->m_strSignerSerialNumber), L"01");
  EXPECT_EQ(W(q->m_strSignerIssuer), L"issuer");
  EXPECT_EQ(W(q->m_strSignerSubject), L"subject");
  const SYSTEMTIME wanted = {2024, 2, 4, 29, 23, 59, 58, 999};
  EXPECT_EQ(memcmp(&q->m_stSigningTime, &wanted, sizeof wanted), 0);
  EXPECT_EQ(q->m_hProcess, nullptr);
  ASSERT_EQ(q->m_lstChildren.size(), 1u);
  EXPECT_EQ(q->m_lstChildren[0]->m_dwProcessId, 501u);
  EXPECT_EQ(q->m_lstChildren[0]->m_pDoc, &read);

  // The top ten point into the read tree, in their saved order.
  ASSERT_EQ(read.m_arrTopProcesses.size(), 3u);
  EXPECT_EQ(read.m_arrTopProcesses[0], q->m_lstChildren[0]);
  EXPECT_EQ(read.m_arrTopProcesses[1], read.m_lstRootProcesses[1]);
  EXPECT_EQ(read.m_arrTopProcesses[2], q);
  for (int i = 0; i < kOperationCount; ++i) EXPECT_EQ(read.m_dwReserved[i], DWORD(0x1000 + i));
  EXPECT_EQ(read.m_nRegistryEventCount, 1);
  EXPECT_EQ(read.m_nFileEventCount, 2);
  EXPECT_EQ(read.m_nNetworkConversationCount, 3);
  EXPECT_EQ(read.m_nProcessEventCount, 4);
  EXPECT_EQ(read.m_dwTopProcessMinimum, 5u);
  EXPECT_EQ(read.m_bTopProcessesDirty, 1u);
  EXPECT_EQ(read.m_nCaptureStartTime, 0x123456789ull);
  EXPECT_EQ(read.m_nCaptureDuration, 0xFFFFFFFFFFull);
  EXPECT_EQ(read.FindProcessByPid(501), q->m_lstChildren[0]) << "the lookups know the read tree";
}

TEST(ProjectStream, TopTenIdWithoutAProcessIsDropped) {
  CTarvikDoc doc;
  CProcessInfo* kept = new CProcessInfo(10, &doc);
  doc.AddRootProcess(kept);
  CProcessInfo outside(11, &doc);  // in the list, not in the tree
  doc.m_arrTopProcesses = {&outside, kept};
  IStream* stream = NewMemoryStream();
  ASSERT_TRUE(doc.WriteProjectData(stream));
  doc.m_arrTopProcesses.clear();
  Rewind(stream);
  CTarvikDoc read;
  ASSERT_TRUE(read.ReadProjectData(stream));
  stream->Release();
  ASSERT_EQ(read.m_arrTopProcesses.size(), 1u);
  EXPECT_EQ(read.m_arrTopProcesses[0]->m_dwProcessId, 10u);
}

TEST(ProjectStream, RecordsOfAnotherVersionStayEmpty) {
  Bytes bytes;
  PutU32(bytes, 1);
  PutU32(bytes, 2);  // two modules: the first of version 2 is 4 bytes
  PutU32(bytes, 2);
  PutU32(bytes, 1);
  PutString(bytes, L"C:\\m.dll");
  PutString(bytes, L"m.dll");
  for (int i = 0; i < 3; ++i) PutU32(bytes, 0);
  PutU32(bytes, 0);  // a version record of version 0
  PutU32(bytes, 1);  // one root, of version 7
  PutU32(bytes, 7);
  PutU32(bytes, 0);  // top ten
  CTarvikDoc read;
  IStream* stream = StreamOf(bytes);
  ASSERT_TRUE(read.ReadProjectData(stream));
  stream->Release();
  ASSERT_EQ(read.m_lstModules.size(), 2u);
  EXPECT_EQ(W(read.m_lstModules[0]->m_strPath), L"");
  EXPECT_EQ(W(read.m_lstModules[1]->m_strBaseName), L"m.dll");
  ASSERT_EQ(read.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(read.m_lstRootProcesses[0]->m_dwProcessId, 0u);
  EXPECT_EQ(read.m_lstRootProcesses[0]->m_dwPriorityClass, 0x20u);
}

// --- Saving and opening files -----------------------------------------------------------------

class ProjectFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                               reinterpret_cast<void**>(&m_host.m_pEngine)),
              S_OK)
        << "the engine is not registered in the prefix";
    m_host.m_pEngine->SetApplicationType(2);
    m_host.m_pEngine->Initialize();
    m_doc.SetProjectHost(&m_host);
    m_doc.m_pCalls = &m_host.m_calls;
    m_doc.m_bAutoDelete = FALSE;
    m_doc.AddView(&m_page);
    m_page.m_pDoc = &m_doc;
    m_page.m_pCalls = &m_host.m_calls;
    m_path = m_folder.Path() + L"project.vzt";
  }
  void TearDown() override {
    m_doc.RemoveView(&m_page);
    if (m_feed) m_feed->Release();
    m_host.m_pEngine->Shutdown();
    m_host.m_pEngine->Release();
    CoUninitialize();
  }
  IQznEngineFeed* Feed() {
    if (!m_feed) m_host.m_pEngine->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&m_feed));
    return m_feed;
  }
  void Fail(const wchar_t* method, HRESULT hr) {
    BSTR name = SysAllocString(method);
    Feed()->FailMethod(name, hr);
    SysFreeString(name);
  }
  void SetHostName(DWORD address, const wchar_t* text) {
    BSTR name = SysAllocString(text);
    Feed()->SetHostName(address, name);
    SysFreeString(name);
  }
  std::wstring HostName(DWORD address) { return LookupHostName(m_host.m_pEngine, address); }

  TempFolder m_folder{L"projects"};
  std::wstring m_path;
  TestProjectHost m_host;
  CLoggingDoc m_doc;
  RecordingPage m_page;
  IQznEngineFeed* m_feed = nullptr;
};

TEST_F(ProjectFiles, SaveWritesTheEngineStreamsBesideOurs) {
  FillGoldenDocument(m_doc);
  SetHostName(0x01020304, L"saved.example.test");
  ASSERT_TRUE(m_doc.SaveProject(m_path.c_str()));
  EXPECT_FALSE(FileExists(m_path + L".new"));
  const std::vector<std::wstring> streams = StreamNames(m_path);
  for (const wchar_t* name : {L"Tarvik Project Data", L"Engine Logs", L"Engine Statistics", L"Engine Host Names"})
    EXPECT_NE(std::find(streams.begin(), streams.end(), name), streams.end()) << testing::PrintToString(std::wstring(name));
  EXPECT_TRUE(m_host.m_calls.empty()) << "saving stops nothing";
}

TEST_F(ProjectFiles, FailedSaveKeepsTheOldFileWhole) {
  FillGoldenDocument(m_doc);
  ASSERT_TRUE(m_doc.SaveProject(m_path.c_str()));
  const Bytes old = ReadFileBytes(m_path);
  m_doc.m_nFileEventCount = 12345;  // what a new save would change

  // The end call last: the engine stays in its save when that call fails.
  for (const wchar_t* method : {L"IQznGraphManager.BeginSaveProject", L"IQznGraphManager.SaveProjectData",
                                L"IQznGraphManager.EndSaveProject"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(method)));
    Fail(method, E_FAIL);
    EXPECT_FALSE(m_doc.SaveProject(m_path.c_str()));
    Fail(method, S_OK);
    EXPECT_EQ(ReadFileBytes(m_path), old);
    EXPECT_FALSE(FileExists(m_path + L".new"));
  }
}

TEST_F(ProjectFiles, EngineSaveIsClosedAfterOurFailure) {
  // Our own stream fails after the engine's save began: the engine's save is ended all the
  // same, so the next save goes through.
  CFailingWriteDoc failing(10);
  failing.SetProjectHost(&m_host);
  FillGoldenDocument(failing);
  EXPECT_FALSE(failing.SaveProject(m_path.c_str()));
  Fail(L"IQznGraphManager.SaveProjectData", E_FAIL);
  EXPECT_FALSE(m_doc.SaveProject(m_path.c_str()));
  Fail(L"IQznGraphManager.SaveProjectData", S_OK);
  FillGoldenDocument(m_doc);
  EXPECT_TRUE(m_doc.SaveProject(m_path.c_str()));
  EXPECT_FALSE(FileExists(m_path + L".new"));
}

TEST_F(ProjectFiles, WriteErrorsFailTheSave) {
  // Streams of the document that fail after so many bytes, or cannot be created (-1).
  for (long limit : {-1L, 0L, 100L, 200000L}) {
    SCOPED_TRACE(limit);
    CFailingWriteDoc doc(limit);
    doc.SetProjectHost(&m_host);
    FillGoldenDocument(doc);
    for (int i = 0; i < 400; ++i) {  // more than one piece of writing
      CProcessInfo* p = new CProcessInfo(1000 + i, &doc);
      p->m_strCommandLine = CString(L'x', 300);
      doc.AddRootProcess(p);
    }
    const std::wstring path = m_folder.Path() + L"failing.vzt";
    CTarvikDoc first;
    first.SetProjectHost(&m_host);
    ASSERT_TRUE(first.SaveProject(path.c_str()));
    const Bytes old = ReadFileBytes(path);
    EXPECT_FALSE(doc.SaveProject(path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_FALSE(FileExists(path + L".new"));
  }
}

TEST_F(ProjectFiles, SaveIntoAMissingFolderFails) {
  EXPECT_FALSE(m_doc.SaveProject((m_folder.Path() + L"no such folder\\p.vzt").c_str()));
}

TEST_F(ProjectFiles, OpenRefusesWhatIsNoProjectOfOurs) {
  // A plain file, a compound file without our stream, one whose stream has version 2, none.
  const std::wstring plain = m_folder.Path() + L"plain.vzt";
  WriteFileBytes(plain, Bytes(600, 'x'));
  const std::wstring foreign = m_folder.Path() + L"foreign.vzt";
  WriteCompoundFile(foreign, L"Something Else", Bytes{1, 0, 0, 0});
  const std::wstring version2 = m_folder.Path() + L"version2.vzt";
  Bytes v2;
  PutU32(v2, 2);
  v2.resize(172, 0);
  WriteCompoundFile(version2, L"Tarvik Project Data", v2);
  const std::wstring empty = m_folder.Path() + L"empty.vzt";
  WriteCompoundFile(empty, L"Tarvik Project Data", Bytes{});

  FillGoldenDocument(m_doc);
  SetHostName(0x05060708, L"before.example.test");
  for (const std::wstring& path : {plain, foreign, version2, empty, m_folder.Path() + L"missing.vzt"}) {
    SCOPED_TRACE(testing::PrintToString(path));
    EXPECT_FALSE(m_doc.OpenProject(path.c_str()));
    EXPECT_TRUE(m_host.m_calls.empty()) << "nothing stopped, emptied or broadcast";
    ASSERT_EQ(m_doc.m_lstRootProcesses.size(), 1u);
    EXPECT_EQ(m_doc.m_lstModules.size(), 2u);
    EXPECT_EQ(HostName(0x05060708), L"before.example.test") << "the engine's data stays";
    EXPECT_EQ(W(m_doc.m_strProjectPath), L"");
  }
}

TEST_F(ProjectFiles, OpenWithoutMainWindowChangesNothing) {
  FillGoldenDocument(m_doc);
  ASSERT_TRUE(m_doc.SaveProject(m_path.c_str()));
  m_host.m_bMainWindow = FALSE;
  EXPECT_FALSE(m_doc.OpenProject(m_path.c_str()));
  EXPECT_TRUE(m_host.m_calls.empty());
  EXPECT_EQ(m_doc.m_lstRootProcesses.size(), 1u);
}

TEST_F(ProjectFiles, OpenStopsEmptiesLoadsBroadcastsAndRebuildsInThisOrder) {
  FillGoldenDocument(m_doc);
  SetHostName(0x01020304, L"saved.example.test");
  ASSERT_TRUE(m_doc.SaveProject(m_path.c_str()));

  // Another capture in the model and the engine.
  m_doc.DeleteContents();
  m_doc.AddRootProcess(new CProcessInfo(999, &m_doc));
  SetHostName(0x01020304, L"later.example.test");
  m_page.m_bLogModel = TRUE;
  m_host.m_calls.clear();
  ASSERT_TRUE(m_doc.OpenProject(m_path.c_str()));
  EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"stop", "delete", "broadcast 16 with 1 roots, pid 100", "rebuild"}));
  EXPECT_EQ(HostName(0x01020304), L"saved.example.test") << "the engine's data came from the file";
  ASSERT_EQ(m_doc.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(m_doc.m_lstRootProcesses[0]->m_dwProcessId, 100u);
  EXPECT_EQ(m_doc.FindProcessByPid(999), nullptr);
  EXPECT_EQ(m_doc.m_nRegistryEventCount, 11);
  // The opened file is what Save writes to from now on.
  EXPECT_EQ(W(m_doc.m_strProjectPath), m_path);
}

}  // namespace
