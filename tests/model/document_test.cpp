// The document: the ten most active processes, lookups in tree order, broadcasts to views,
// resets and tree changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "doc_message_view.h"
#include "tarvik_doc.h"
// The record-set views' base moves out beside the activity lists' base once that is built.
#if __has_include("activity_base_view.h")
#include "activity_base_view.h"
#endif

namespace {

// Objects that count how many of their kind are alive.
int g_liveProcesses = 0;
int g_liveModules = 0;

class CountedProcess : public CProcessInfo {
 public:
  CountedProcess(DWORD pid, CTarvikDoc* doc, DWORD parent = 0, const wchar_t* name = L"") : CProcessInfo(pid, doc) {
    m_dwParentProcessId = parent;
    m_strImageName = name;
    ++g_liveProcesses;
  }
  ~CountedProcess() override { --g_liveProcesses; }
};

class CountedModule : public CModuleInfo {
 public:
  CountedModule(const wchar_t* path, const wchar_t* name) {
    m_strPath = path;
    m_strBaseName = name;
    ++g_liveModules;
  }
  ~CountedModule() override { --g_liveModules; }
};

void SetTotal(CProcessInfo* p, DWORD total) { p->m_nTotalEvents = static_cast<LONG>(total); }

// --- The ten most active processes -------------------------------------------------------------

struct Event {
  int process;
  DWORD total;  // the process's count when the event is accounted
};

struct TopCase {
  const char* name;
  std::vector<Event> events;
  std::set<int> members;
  DWORD minimum;
};

std::vector<Event> FillTen(std::initializer_list<DWORD> totals) {
  std::vector<Event> events;
  int i = 0;
  for (DWORD t : totals) events.push_back({i++, t});
  return events;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::set<int> kFirstTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::initializer_list<DWORD> kTotals = {5, 3, 7, 3, 9, 9, 9, 9, 9, 9};

TEST(TopProcesses, EventSequences) {
  const TopCase cases[] = {
      {"a count of 0 never enters", {{0, 0}, {1, 0}}, {}, 0},
      {"fewer than ten enter at once, each once", {{0, 1}, {1, 2}, {0, 3}}, {0, 1}, 0},
      {"ten fill the list", FillTen(kTotals), kFirstTen, 0},
      {"a count of 0 does not enter a full list", FillTen(kTotals) + std::vector<Event>{{10, 0}}, kFirstTen, 0},
      // The earliest of the smallest (3 at index 1) goes, though the newcomer has fewer events.
      {"an eleventh replaces the earliest smallest",
       FillTen(kTotals) + std::vector<Event>{{10, 1}},
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       3},
      {"at the stored minimum nothing changes",
       FillTen(kTotals) + std::vector<Event>{{10, 1}, {11, 3}},
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       3},
      {"above the stored minimum the smallest now in the list goes",
       FillTen(kTotals) + std::vector<Event>{{10, 1}, {11, 4}},
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 11},
       1},
      {"an event of a listed process changes no member",
       FillTen(kTotals) + std::vector<Event>{{4, 12}},
       kFirstTen,
       3},
  };
  for (const TopCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTarvikDoc doc;
    std::vector<CProcessInfo*> processes;
    for (int i = 0; i < 12; ++i) {
      processes.push_back(new CountedProcess(100 + i, &doc));
      doc.AddRootProcess(processes.back());
    }
    for (const Event& e : c.events) {
      SetTotal(processes[e.process], e.total);
      doc.UpdateTopProcesses(processes[e.process]);
    }
    std::set<int> members;
    for (CProcessInfo* p : doc.m_arrTopProcesses)
      members.insert(static_cast<int>(std::find(processes.begin(), processes.end(), p) - processes.begin()));
    EXPECT_EQ(members, c.members);
    EXPECT_EQ(doc.m_arrTopProcesses.size(), c.members.size()) << "a process is listed twice";
    EXPECT_EQ(doc.m_dwTopProcessMinimum, c.minimum);
  }
}

TEST(TopProcesses, ListedProcessMarksTheListDirtyOnlyAboveTheStoredMinimum) {
  CTarvikDoc doc;
  std::vector<CProcessInfo*> processes;
  for (int i = 0; i < 11; ++i) {
    processes.push_back(new CountedProcess(100 + i, &doc));
    doc.AddRootProcess(processes.back());
  }
  for (int i = 0; i < 10; ++i) {
    SetTotal(processes[i], 10 + i);
    doc.UpdateTopProcesses(processes[i]);
  }
  SetTotal(processes[10], 5);
  doc.UpdateTopProcesses(processes[10]);  // replaces the 10, the stored minimum becomes 10
  ASSERT_EQ(doc.m_dwTopProcessMinimum, 10u);
  doc.m_bTopProcessesDirty = FALSE;
  SetTotal(processes[3], 10);
  doc.UpdateTopProcesses(processes[3]);
  EXPECT_FALSE(doc.m_bTopProcessesDirty) << "an event at or below the stored minimum rescans nothing";
  SetTotal(processes[3], 11);
  doc.UpdateTopProcesses(processes[3]);
  EXPECT_TRUE(doc.m_bTopProcessesDirty);
  doc.UpdateTopProcesses(nullptr);
}

TEST(TopProcesses, ReadsSortMostEventsFirstEveryTime) {
  CTarvikDoc doc;
  std::vector<CProcessInfo*> processes;
  const DWORD totals[] = {4, 9, 1, 7};
  for (int i = 0; i < 4; ++i) {
    processes.push_back(new CountedProcess(100 + i, &doc));
    doc.AddRootProcess(processes.back());
    SetTotal(processes[i], totals[i]);
    doc.UpdateTopProcesses(processes[i]);
  }
  std::vector<CProcessInfo*> expected = {processes[1], processes[3], processes[0], processes[2]};
  EXPECT_EQ(doc.GetTopProcesses(), expected);
  // The counts move on without an event accounted: the next read sorts again.
  SetTotal(processes[2], 100);
  expected = {processes[2], processes[1], processes[3], processes[0]};
  EXPECT_EQ(doc.GetTopProcesses(), expected);
  EXPECT_TRUE(CTarvikDoc::CompareProcessActivity(processes[2], processes[1]));
  EXPECT_FALSE(CTarvikDoc::CompareProcessActivity(processes[1], processes[2]));
  EXPECT_FALSE(CTarvikDoc::CompareProcessActivity(processes[1], processes[1]));
}

// --- Lookups in tree order -----------------------------------------------------------------------

// Roots System(4) { smss(100) { csrss(200) }, explorer.exe(300) }, notepad(500) { dup(200) }.
class DocumentTree : public testing::Test {
 protected:
  void SetUp() override {
    system = Add(4, 0, L"System", nullptr);
    smss = Add(100, 4, L"smss.exe", system);
    csrss = Add(200, 100, L"csrss.exe", smss);
    explorer = Add(300, 4, L"explorer.exe", system);
    notepad = Add(500, 1, L"notepad.exe", nullptr);
    dup = Add(200, 500, L"dup.exe", notepad);
    ntdll = AddModule(L"C:\\windows\\system32\\ntdll.dll", L"ntdll.dll");
    kernel = AddModule(L"C:\\windows\\system32\\KERNEL32.dll", L"KERNEL32.dll");
    kernelCopy = AddModule(L"D:\\other\\KERNEL32.dll", L"KERNEL32.dll");
  }
  void TearDown() override {
    doc.DeleteContents();
    EXPECT_EQ(g_liveProcesses, 0);
    EXPECT_EQ(g_liveModules, 0);
  }

  CProcessInfo* Add(DWORD pid, DWORD parent, const wchar_t* name, CProcessInfo* under) {
    CProcessInfo* p = new CountedProcess(pid, &doc, parent, name);
    if (under)
      under->AddChild(p);
    else
      doc.AddRootProcess(p);
    return p;
  }
  CModuleInfo* AddModule(const wchar_t* path, const wchar_t* name) {
    CModuleInfo* m = new CountedModule(path, name);
    doc.AddModule(m);
    return m;
  }

  CTarvikDoc doc;
  CProcessInfo *system, *smss, *csrss, *explorer, *notepad, *dup;
  CModuleInfo *ntdll, *kernel, *kernelCopy;
};

TEST_F(DocumentTree, LookupsFollowTreeOrder) {
  EXPECT_EQ(doc.FindProcessByPid(4), system);
  EXPECT_EQ(doc.FindProcessByPid(300), explorer);
  EXPECT_EQ(doc.FindProcessByPid(200), csrss) << "a reused id is found as its first occurrence";
  EXPECT_EQ(doc.FindProcessByPid(999), nullptr);
  EXPECT_EQ(doc.FindProcessByName(L"EXPLORER"), explorer);
  EXPECT_EQ(doc.FindProcessByName(L".exe"), smss);
  EXPECT_EQ(doc.FindProcessByName(L"dup"), dup);
  EXPECT_EQ(doc.FindProcessByName(L"nothing"), nullptr);

  CountedProcess child(700, &doc, 4);
  EXPECT_EQ(doc.FindParentProcess(&child), system) << "a root is its own parent's match";
  child.m_dwParentProcessId = 200;
  EXPECT_EQ(doc.FindParentProcess(&child), csrss);
  child.m_dwParentProcessId = 12345;
  EXPECT_EQ(doc.FindParentProcess(&child), nullptr);
  EXPECT_EQ(doc.FindParentProcess(nullptr), nullptr);

  EXPECT_EQ(doc.FindModuleByPath(L"SYSTEM32\\kernel"), kernel);
  EXPECT_EQ(doc.FindModuleByPath(L"ntdll"), ntdll);
  EXPECT_EQ(doc.FindModuleByPath(L"nothing"), nullptr);
  EXPECT_EQ(doc.FindModuleByName(L"KERNEL32.dll"), kernel) << "the first of two with one name";
  EXPECT_EQ(doc.FindModuleByName(L"kernel32.dll"), nullptr) << "base names compare exactly";
  (void)kernelCopy;
}

TEST_F(DocumentTree, PidLookupFollowsTreeChanges) {
  EXPECT_EQ(doc.FindProcessByPid(200), csrss);
  // csrss moves below notepad, after dup: dup is now the first 200 in tree order.
  ASSERT_TRUE(doc.MoveUnderParent(csrss, notepad));
  EXPECT_EQ(doc.FindProcessByPid(200), dup);
  // A root appended by hand is found all the same.
  CProcessInfo* byHand = new CountedProcess(800, &doc);
  {
    CScopedLock hold(doc.GetLock());
    doc.m_lstRootProcesses.push_back(byHand);
  }
  EXPECT_EQ(doc.FindProcessByPid(800), byHand);
  // A first process with a reused id, inserted in front by hand and announced.
  CProcessInfo* early = new CountedProcess(300, &doc);
  {
    CScopedLock hold(doc.GetLock());
    doc.m_lstRootProcesses.insert(doc.m_lstRootProcesses.begin(), early);
  }
  doc.OnProcessTreeChanged();
  EXPECT_EQ(doc.FindProcessByPid(300), early);
}

TEST_F(DocumentTree, InsertProcessGoesBelowItsParentOrAmongTheRoots) {
  CProcessInfo* child = new CountedProcess(900, &doc, 300, L"cmd.exe");
  EXPECT_EQ(doc.InsertProcess(child), explorer);
  EXPECT_EQ(explorer->GetChildren(), CProcessList{child});
  EXPECT_EQ(doc.FindProcessByPid(900), child);
  CProcessInfo* orphan = new CountedProcess(901, &doc, 4444, L"orphan.exe");
  EXPECT_EQ(doc.InsertProcess(orphan), nullptr);
  EXPECT_EQ(doc.m_lstRootProcesses.back(), orphan);
  EXPECT_EQ(doc.FindProcessByPid(901), orphan);
}

TEST_F(DocumentTree, MoveUnderParentRefusesCycles) {
  struct Case {
    const char* name;
    CProcessInfo* process;
    CProcessInfo* parent;
    BOOL moved;
  };
  CountedProcess outside(1000, &doc);
  const Case cases[] = {
      {"below itself", smss, smss, FALSE},
      {"below its child", smss, csrss, FALSE},
      {"a root below its grandchild", system, csrss, FALSE},
      {"below a process outside the tree", smss, &outside, FALSE},
      {"a process outside the tree", &outside, smss, FALSE},
      {"a root below another root's child", notepad, explorer, TRUE},
      {"then the old parent below it: a two-cycle", explorer, notepad, FALSE},
      {"to a sibling", dup, smss, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(doc.MoveUnderParent(c.process, c.parent), c.moved);
  }
  // System { smss { csrss, dup }, explorer { notepad } }
  EXPECT_EQ(doc.m_lstRootProcesses, CProcessList{system});
  EXPECT_EQ(system->GetChildren(), (CProcessList{smss, explorer}));
  EXPECT_EQ(smss->GetChildren(), (CProcessList{csrss, dup}));
  EXPECT_EQ(explorer->GetChildren(), CProcessList{notepad});
  EXPECT_TRUE(notepad->GetChildren().empty());
}

TEST_F(DocumentTree, ResetStatisticsKeepsTreeAndModules) {
  SetTotal(explorer, 5);
  doc.UpdateTopProcesses(explorer);
  doc.m_nFileEventCount = 3;
  doc.m_nRegistryEventCount = 4;
  doc.m_nProcessEventCount = 5;
  doc.m_nNetworkConversationCount = 6;
  doc.m_dwReserved[7] = 8;
  doc.m_nCaptureStartTime = 1700000000;
  doc.m_nCaptureDuration = 60;
  doc.m_pSelectedProcess = explorer;
  doc.ResetStatistics();
  EXPECT_TRUE(doc.GetTopProcesses().empty());
  EXPECT_EQ(doc.m_nFileEventCount + doc.m_nRegistryEventCount + doc.m_nProcessEventCount +
                doc.m_nNetworkConversationCount,
            0);
  EXPECT_EQ(doc.m_dwReserved[7], 0u);
  EXPECT_EQ(doc.m_dwTopProcessMinimum, 0u);
  EXPECT_FALSE(doc.m_bTopProcessesDirty);
  EXPECT_EQ(doc.GetSelectedProcess(), nullptr);
  EXPECT_EQ(doc.m_nCaptureStartTime, 1700000000u);
  EXPECT_EQ(doc.m_nCaptureDuration, 60u);
  EXPECT_EQ(doc.FindProcessByPid(300), explorer);
  EXPECT_EQ(explorer->GetTotalEventCount(), 5u) << "a process keeps its counts";
  EXPECT_EQ(doc.m_lstModules.size(), 3u);
  EXPECT_EQ(g_liveProcesses, 6);
}

TEST_F(DocumentTree, DeleteContentsFreesEveryProcessAndModule) {
  smss->m_lstModules = {ntdll, kernel};
  SetTotal(smss, 2);
  doc.UpdateTopProcesses(smss);
  doc.m_nCaptureDuration = 60;
  doc.DeleteContents();
  EXPECT_EQ(g_liveProcesses, 0);
  EXPECT_EQ(g_liveModules, 0);
  EXPECT_TRUE(doc.m_lstRootProcesses.empty());
  EXPECT_TRUE(doc.m_lstModules.empty());
  EXPECT_TRUE(doc.GetTopProcesses().empty());
  EXPECT_EQ(doc.FindProcessByPid(100), nullptr);
  EXPECT_EQ(doc.m_nCaptureDuration, 60u);
}

TEST(Document, DestructorFreesEverything) {
  {
    CTarvikDoc doc;
    CProcessInfo* root = new CountedProcess(1, &doc);
    doc.AddRootProcess(root);
    root->AddChild(new CountedProcess(2, &doc, 1));
    doc.AddModule(new CountedModule(L"a", L"a"));
    EXPECT_EQ(g_liveProcesses, 2);
  }
  EXPECT_EQ(g_liveProcesses, 0);
  EXPECT_EQ(g_liveModules, 0);
  CTarvikDoc fresh;
  EXPECT_STREQ(fresh.m_strSaveAsPath, L"TarvikProject");
  EXPECT_STREQ(fresh.m_strProjectPath, L"");
}

// --- Broadcasts to views -------------------------------------------------------------------------

std::vector<std::string> g_calls;

class CRecordingPage : public CDocMessageView {
 public:
  explicit CRecordingPage(const char* name) : m_name(name) {}
  void OnStartCapture() override { g_calls.push_back(m_name + " start"); }
  void OnStopCapture() override { g_calls.push_back(m_name + " stop"); }
  void OnDataReloaded() override { g_calls.push_back(m_name + " reloaded"); }
  void OnDocMessage(int nCode, int nParam) override {
    g_calls.push_back(m_name + " " + std::to_string(nCode));
    CDocMessageView::OnDocMessage(nCode, nParam);
  }
  std::string m_name;
};

class CRecordingList : public CVyrQznBaseView {
 public:
  explicit CRecordingList(const char* name) : m_name(name) {}
  void SetFilter(LPCWSTR lpszFilter) override {
    g_calls.push_back(m_name + " filter \"" + std::string(CStringA(lpszFilter).GetString()) + "\"");
    CVyrQznBaseView::SetFilter(lpszFilter);
  }
  void OnDocMessage(int nCode, int nParam) override {
    g_calls.push_back(m_name + " " + std::to_string(nCode));
    CVyrQznBaseView::OnDocMessage(nCode, nParam);
  }
  // Recorded only: the base's own handlers reach the engine's record sets.
  void OnStartCapture() override { g_calls.push_back(m_name + " start"); }
  void OnStopCapture() override { g_calls.push_back(m_name + " stop"); }
  void OnDataReloaded() override { g_calls.push_back(m_name + " reloaded"); }
  std::string m_name;
};

class CPlainView : public CView {
 public:
  void OnDraw(CDC*) override {}
};

class DocumentViews : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    doc.m_bAutoDelete = FALSE;  // the views go before the document in these tests
    doc.AddView(&plain);
    doc.AddView(&page);
    doc.AddView(&list);
    doc.AddView(&list2);
  }
  CTarvikDoc doc;
  CPlainView plain;
  CRecordingPage page{"page"};
  CRecordingList list{"list"};
  CRecordingList list2{"list2"};
};

TEST_F(DocumentViews, NotifyViewsReachesDocumentMessageViewsInViewOrder) {
  struct Case {
    int code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {2, {"page 2", "page start", "list 2", "list start", "list2 2", "list2 start"}},
      {3, {"page 3", "page stop", "list 3", "list stop", "list2 3", "list2 stop"}},
      {16, {"page 16", "page reloaded", "list 16", "list reloaded", "list2 16", "list2 reloaded"}},
      {5, {"page 5", "list 5", "list2 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_calls.clear();
    doc.NotifyViews(c.code);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(DocumentViews, CaptureStartEmptiesProjectPathAndTitle) {
  doc.m_strProjectPath = L"C:\\a.vzt";
  doc.m_strSaveAsPath = L"C:\\b.vzt";
  doc.SetTitle(L"a.vzt");
  doc.NotifyViews(3);
  EXPECT_STREQ(doc.m_strProjectPath, L"C:\\a.vzt");
  doc.NotifyViews(2);
  EXPECT_STREQ(doc.m_strProjectPath, L"");
  EXPECT_STREQ(doc.GetTitle(), L"");
  EXPECT_STREQ(doc.m_strSaveAsPath, L"C:\\b.vzt");
}

TEST_F(DocumentViews, SelectProcessFiltersTheRecordSetViews) {
  CountedProcess process(1234, &doc);
  doc.SelectProcess(&process);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"list filter \"pid = 1234\"", "list 4", "list2 filter \"pid = 1234\"",
                                               "list2 4"}));
  EXPECT_EQ(doc.GetSelectedProcess(), &process);
  EXPECT_STREQ(list.GetFilter(), L"pid = 1234");
  g_calls.clear();
  doc.SelectProcess(&process);
  EXPECT_TRUE(g_calls.empty()) << "the same selection sends nothing";
  doc.SelectProcess(nullptr);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"list filter \"\"", "list 4", "list2 filter \"\"", "list2 4"}));
  EXPECT_EQ(doc.GetSelectedProcess(), nullptr);
}

TEST_F(DocumentViews, FirstViewOfClassIncludesDerivedClasses) {
  EXPECT_EQ(doc.GetFirstViewOfClass(RUNTIME_CLASS(CDocMessageView)), &page);
  EXPECT_EQ(doc.GetFirstViewOfClass(RUNTIME_CLASS(CVyrQznBaseView)), &list);
  EXPECT_EQ(doc.GetFirstViewOfClass(RUNTIME_CLASS(CView)), &plain);
  EXPECT_EQ(doc.GetFirstViewOfClass(RUNTIME_CLASS(CTabView)), nullptr);
  doc.ShowReportPage();  // no tab view: nothing happens
  EXPECT_EQ(page.GetTarvikDoc(), &doc);
  page.SetActive(TRUE);
  EXPECT_TRUE(page.IsActive());
  page.SetActive(FALSE);
  EXPECT_FALSE(page.IsActive());
}

}  // namespace
