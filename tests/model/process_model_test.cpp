// The process object: findings, time texts, counters, tree searches and what its destruction
// frees.
#include <gtest/gtest.h>

#include "process_info.h"
#include "tarvik_doc.h"

namespace {

int g_live = 0;

class CountedProcess : public CProcessInfo {
 public:
  explicit CountedProcess(DWORD pid, DWORD parent = 0) : CProcessInfo(pid, nullptr) {
    m_dwParentProcessId = parent;
    ++g_live;
  }
  ~CountedProcess() override { --g_live; }
};

TEST(ProcessFindings, AddFindingKeepsOnePerIdAndText) {
  struct Step {
    DWORD id;
    DWORD severity;
    const wchar_t* text;
    bool added;
  };
  const Step steps[] = {
      {1, 1, L"The file has not been digitally signed!", true},
      {1, 1, L"The file has not been digitally signed!", false},
      {2, 1, L"The file has not been digitally signed!", true},
      {1, 1, L"THE FILE HAS NOT BEEN DIGITALLY SIGNED!", false},
      {1, 8, L"The file has not been digitally signed!", false},
      {1, 1, L"This file's digital signature has expired.", true},
      {1, 1, L"", true},
      {1, 4, L"", false},
  };
  CProcessInfo process(10);
  size_t count = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "id " << s.id << " severity " << s.severity << " "
                                    << CStringA(s.text).GetString());
    CProcessFinding* finding = process.AddFinding(s.id, s.severity, s.text);
    EXPECT_EQ(finding != nullptr, s.added);
    if (finding) {
      ++count;
      EXPECT_EQ(finding->m_dwId, s.id);
      EXPECT_EQ(finding->m_dwSeverity, s.severity);
      EXPECT_STREQ(finding->m_strText, s.text);
      EXPECT_EQ(finding->m_pOwner, &process);
    }
    EXPECT_EQ(process.m_arrFindings.size(), count);
  }
  EXPECT_EQ(process.FindFinding(2, L"the file has not been digitally signed!"), process.m_arrFindings[1]);
  EXPECT_EQ(process.FindFinding(3, L"The file has not been digitally signed!"), nullptr);
  EXPECT_EQ(process.GetFindings().size(), count);
  process.ClearFindings();
  EXPECT_TRUE(process.m_arrFindings.empty());
  EXPECT_NE(process.AddFinding(1, 1, L"The file has not been digitally signed!"), nullptr);
}

TEST(ProcessTimes, TimeTexts) {
  CProcessInfo process(10);
  process.SetStartTime(COleDateTime(2026, 3, 14, 9, 5, 7));
  EXPECT_STREQ(process.GetStartTimeText(), L"09 : 05 : 07");
  EXPECT_STREQ(process.GetExitTimeText(), L"- : - : -") << "running";
  process.m_bRunning = FALSE;
  process.SetExitTime(COleDateTime(2026, 3, 14, 23, 59, 0));
  EXPECT_STREQ(process.GetExitTimeText(), L"23 : 59 : 00");
  COleDateTime invalid(2026, 3, 14, 1, 2, 3);
  invalid.SetStatus(COleDateTime::invalid);
  process.SetExitTime(invalid);
  EXPECT_STREQ(process.GetExitTimeText(), L"-1 : -1 : -1");
  // A value beyond any calendar date cannot be converted either.
  process.SetStartTime(COleDateTime(1e12));
  EXPECT_STREQ(process.GetStartTimeText(), L"-1 : -1 : -1");
  EXPECT_EQ(process.GetStartTime().GetStatus(), COleDateTime::valid);
}

TEST(ProcessCounters, OperationCodesAndConversations) {
  CProcessInfo process(10);
  process.CountEvent(0);
  process.CountEvent(28);
  process.CountEvent(28);
  process.CountEvent(29);  // beyond the table: nothing
  process.CountEvent(1000);
  process.CountConversation();
  EXPECT_EQ(process.GetOperationCount(0), 1u);
  EXPECT_EQ(process.GetOperationCount(28), 2u);
  EXPECT_EQ(process.GetOperationCount(29), 0u);
  EXPECT_EQ(process.GetTotalEventCount(), 4u) << "a conversation raises only the total";
}

TEST(ProcessConstruction, InitialValues) {
  CTarvikDoc doc;
  CProcessInfo process(77, &doc);
  EXPECT_EQ(process.m_dwProcessId, 77u);
  EXPECT_EQ(process.m_pDoc, &doc);
  EXPECT_EQ(process.m_dwPriorityClass, 0x20u);
  EXPECT_EQ(process.m_nIconIndex, -1);
  EXPECT_TRUE(process.m_bRunning);
  EXPECT_EQ(process.GetStartTime().m_dt, 0.0);
  EXPECT_EQ(process.GetStartTime().GetStatus(), COleDateTime::valid);
  EXPECT_EQ(process.GetIoCounters().OtherTransferCount, 0u);
  EXPECT_EQ(process.m_mainImage.SizeOfImage, 0u);
  EXPECT_TRUE(process.GetModules().empty());
  // Created by its runtime class: id 0, no document.
  CObject* created = RUNTIME_CLASS(CProcessInfo)->CreateObject();
  CProcessInfo* byClass = DYNAMIC_DOWNCAST(CProcessInfo, created);
  ASSERT_NE(byClass, nullptr);
  EXPECT_EQ(byClass->m_dwProcessId, 0u);
  EXPECT_EQ(byClass->m_pDoc, nullptr);
  delete created;
  CObject* module = RUNTIME_CLASS(CModuleInfo)->CreateObject();
  EXPECT_NE(DYNAMIC_DOWNCAST(CModuleInfo, module), nullptr);
  delete module;
}

TEST(ProcessTree, SearchesBelowAProcess) {
  // 1 { 2 { 3 }, 4 { 3 } }
  CProcessInfo root(1);
  CProcessInfo* a = new CProcessInfo(2);
  CProcessInfo* a1 = new CProcessInfo(3);
  CProcessInfo* b = new CProcessInfo(4);
  CProcessInfo* b1 = new CProcessInfo(3);
  a->m_strImageName = L"Explorer.EXE";
  b1->m_strImageName = L"explorer.exe";
  a1->m_dwParentProcessId = 2;
  root.AddChild(a);
  a->AddChild(a1);
  root.AddChild(b);
  b->AddChild(b1);
  EXPECT_EQ(root.FindByPid(3), a1) << "depth first, earlier subtree first";
  EXPECT_EQ(root.FindByPid(1), nullptr) << "the process itself is not searched";
  EXPECT_EQ(root.FindByName(L"EXPLORER"), a);
  EXPECT_EQ(b->FindByName(L"explorer"), b1);
  CProcessInfo probe(9);
  probe.m_dwParentProcessId = 1;
  EXPECT_EQ(root.FindParentOf(&probe), &root);
  probe.m_dwParentProcessId = 3;
  EXPECT_EQ(root.FindParentOf(&probe), a1);
  EXPECT_EQ(root.FindParentOf(nullptr), nullptr);
  EXPECT_TRUE(root.IsAncestorOf(b1));
  EXPECT_FALSE(a->IsAncestorOf(b1));
  EXPECT_FALSE(b1->IsAncestorOf(&root));
  EXPECT_TRUE(root.RemoveChild(b));
  EXPECT_FALSE(root.RemoveChild(b));
  EXPECT_EQ(root.FindByPid(4), nullptr);
  delete b;
}

TEST(ProcessDestruction, RootFreesItsSubtreeNotItsModulesAndClosesItsHandles) {
  CModuleInfo module;
  module.m_strBaseName = L"ntdll.dll";
  HANDLE handle = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &handle, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  const BYTE andMask[32 * 4] = {}, xorMask[32 * 4] = {};
  HICON icon = CreateIcon(nullptr, 32, 32, 1, 1, andMask, xorMask);
  ASSERT_NE(icon, nullptr);
  {
    CountedProcess* root = new CountedProcess(1);
    CProcessInfo* parent = root;
    // A deep chain as well as a wide level.
    for (int i = 0; i < 2000; ++i) {
      CProcessInfo* child = new CountedProcess(2 + i);
      child->m_lstModules.push_back(&module);
      parent->AddChild(child);
      parent = child;
    }
    for (int i = 0; i < 50; ++i) root->AddChild(new CountedProcess(5000 + i));
    root->m_lstModules.push_back(&module);
    root->AddFinding(1, 1, L"x");
    root->m_arrPrivileges.push_back(new CPrivilegeInfo{L"SeDebugPrivilege", L""});
    root->m_hProcess = handle;
    root->m_hIcon = icon;
    EXPECT_EQ(g_live, 2051);
    delete root;
  }
  EXPECT_EQ(g_live, 0);
  EXPECT_STREQ(module.m_strBaseName, L"ntdll.dll") << "modules belong to the document";
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(handle, &flags)) << "the process handle is closed";
  ICONINFO info = {};
  EXPECT_FALSE(GetIconInfo(icon, &info)) << "the icon is destroyed";
}

TEST(ProcessDetails, SixtyFourBitValuesRoundTripWhole) {
  CProcessInfo process(1);
  IO_COUNTERS counters = {1, 2, 3, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull, 6};
  process.SetIoCounters(counters);
  IO_COUNTERS read = process.GetIoCounters();
  EXPECT_EQ(read.ReadOperationCount, 1u);
  EXPECT_EQ(read.WriteOperationCount, 2u);
  EXPECT_EQ(read.OtherOperationCount, 3u);
  EXPECT_EQ(read.ReadTransferCount, 0x100000000ull);
  EXPECT_EQ(read.WriteTransferCount, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(read.OtherTransferCount, 6u);
  process.SetKernelTime(0x8000000000000005ull);
  process.SetUserTime(7);
  EXPECT_EQ(process.GetKernelTime(), 0x8000000000000005ull);
  EXPECT_EQ(process.GetUserTime(), 7u);
  EXPECT_TRUE(std::atomic<ULONGLONG>().is_lock_free());
  EXPECT_TRUE(std::atomic<double>().is_lock_free());
}

}  // namespace
