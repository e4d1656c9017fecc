// Saving and opening projects of 100 and 2,000 processes in three levels, each process with 40
// modules out of 1,000 distinct ones (every module name is looked up when a project is read).
// Prints seconds per save and per open for both sizes and the ratios; the goal is 20 times the
// data within 30 times the time.
#include <windows.h>

#include <cstdio>
#include <string>

#include "../bench_clock.h"
#include "project_file.h"
#include "tarvik_doc.h"

namespace {

constexpr int kDistinctModules = 1000;
constexpr int kModulesPerProcess = 40;

// Without an engine; the main window is there.
class BenchHost : public CProjectHost {
 public:
  IQznGraphManager* GetGraphManager() override { return nullptr; }
  BOOL HasMainWindow() override { return TRUE; }
  void StopCapture() override {}
  void RebuildProcessTree() override {}
};

CProcessInfo* NewProcess(CTarvikDoc& doc, DWORD pid, DWORD parent) {
  CProcessInfo* p = new CProcessInfo(pid, &doc);
  p->m_dwParentProcessId = parent;
  p->m_strImageName.Format(L"process%u.exe", pid);
  p->m_strImagePath.Format(L"C:\\Program Files\\Bench\\process%u.exe", pid);
  p->m_strCommandLine.Format(L"\"C:\\Program Files\\Bench\\process%u.exe\" --option value", pid);
  p->m_strUser = L"\\\\BENCH\\user";
  p->m_strMD5 = L"0123456789abcdef0123456789abcdef";
  p->AddFinding(1, 1, L"The file has not been digitally signed!");
  for (int k = 0; k < kModulesPerProcess; ++k)
    p->m_lstModules.push_back(doc.m_lstModules[(pid * 7 + k * 13) % kDistinctModules]);
  for (int op = 0; op < kOperationCount; ++op) p->m_nOperationCounts[op] = static_cast<LONG>(pid + op);
  return p;
}

// n / 25 roots, each with 4 children, each of those with 5 children.
void Fill(CTarvikDoc& doc, int n) {
  for (int m = 0; m < kDistinctModules; ++m) {
    CModuleInfo* module = new CModuleInfo;
    module->m_hModule = 0x10000000 + m * 0x10000;
    module->m_strBaseName.Format(L"module%04d.dll", m);
    module->m_strPath.Format(L"C:\\Windows\\system32\\module%04d.dll", m);
    doc.AddModule(module);
  }
  DWORD next = 8;
  for (int r = 0; r < n / 25; ++r) {
    CProcessInfo* root = NewProcess(doc, next, 0);
    next += 4;
    doc.AddRootProcess(root);
    for (int c = 0; c < 4; ++c) {
      CProcessInfo* child = NewProcess(doc, next, root->m_dwProcessId);
      next += 4;
      root->AddChild(child);
      for (int g = 0; g < 5; ++g) {
        child->AddChild(NewProcess(doc, next, child->m_dwProcessId));
        next += 4;
      }
    }
  }
  doc.OnProcessTreeChanged();
}

struct Timing {
  double save = 0, open = 0;
  ULONGLONG bytes = 0;
};

Timing Measure(int n, int rounds) {
  BenchHost host;
  CTarvikDoc doc;
  doc.SetProjectHost(&host);
  Fill(doc, n);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"project_bench_" + std::to_wstring(n) + L".vzt";
  Timing t;
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    if (!doc.SaveProject(path.c_str())) std::printf("save of %d processes failed\n", n);
    t.save += Now() - start;
  }
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  t.bytes = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  CTarvikDoc opened;
  opened.SetProjectHost(&host);
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    if (!opened.OpenProject(path.c_str())) std::printf("open of %d processes failed\n", n);
    t.open += Now() - start;
  }
  DeleteFileW(path.c_str());
  t.save /= rounds;
  t.open /= rounds;
  return t;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Measure(100, 1);  // warm-up
  const Timing small = Measure(100, 10);
  const Timing large = Measure(2000, 3);
  std::printf("processes  file bytes   save s     open s\n");
  std::printf("%9d  %10llu  %9.5f  %9.5f\n", 100, small.bytes, small.save, small.open);
  std::printf("%9d  %10llu  %9.5f  %9.5f\n", 2000, large.bytes, large.save, large.open);
  std::printf("20x the data: save %.1fx the time, open %.1fx the time (goal: within 30x)\n", large.save / small.save,
              large.open / small.open);
  CoUninitialize();
  return 0;
}
