// The report's file-system and registry sections over page-sized and very large logs: rows read
// from a stand-in engine record set as the pages' row source reads them, then the lists built,
// with the loaded-module check against 500 document modules. Prints microseconds per row for
// each size and the ratio of the large run's cost to the small one's (goal: at most 1.5).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "activity_sections.h"
#include "bench_clock.h"
#include "list_cells.h"
#include "tarvik_doc.h"
#include "test_engine.h"

namespace {

constexpr int kDocumentModules = 500;

// File rows: creates, writes, deletes and renames over a working set of paths that grows with
// the log, so the lists keep growing too.
TestEvent FileEvent(long i) {
  static const uint32_t kOps[] = {17, 24, 24, 24, 25, 27, 18, 24, 19, 24};
  TestEvent e;
  e.sequence = i;
  e.pid = 100;
  e.operation = kOps[i % 10];
  e.path = "C:\\Users\\bench\\AppData\\Local\\Temp\\work\\file" + std::to_string(i / 3) + ".dat";
  e.summary = "C:\\Users\\bench\\renamed" + std::to_string(i) + ".dat";
  return e;
}

TestEvent RegistryEvent(long i) {
  static const uint32_t kOps[] = {7, 11, 11, 9, 10, 8, 12, 11};
  TestEvent e;
  e.sequence = i;
  e.pid = 100;
  e.operation = kOps[i % 8];
  e.path = "HKCU\\Software\\Bench\\Key" + std::to_string(i / 4) + "\\Value";
  e.summary = std::to_string(i);
  return e;
}

struct Figures {
  double read = 0;
  double build = 0;
};

template <class MakeEvent, class Build>
Figures Run(const std::vector<TestField>& fields, long nRows, MakeEvent make, Build build) {
  Figures f;
  IQznLogObject* pLog = CTestEngine::Get().CreateLog(fields, 512 * 1024 * 1024);
  if (!pLog) return f;
  for (long i = 0; i < nRows; ++i) CTestEngine::Append(pLog, fields, make(i));
  IQznPropertySchema* pSchema = nullptr;
  pLog->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&pSchema));
  IQznRecordSet* pRecords = nullptr;
  BSTR all = ::SysAllocString(L"");
  pSchema->CreateRecordSet(all, -1, 1, 1, &pRecords);
  ::SysFreeString(all);
  long nPath = -1, nOperation = -1, nSummary = -1;
  BSTR name = ::SysAllocString(L"path");
  pSchema->GetIndex(name, &nPath);
  ::SysFreeString(name);
  name = ::SysAllocString(L"operation");
  pSchema->GetIndex(name, &nOperation);
  ::SysFreeString(name);
  name = ::SysAllocString(L"summary");
  pSchema->GetIndex(name, &nSummary);
  ::SysFreeString(name);

  double t0 = Now();
  CReportRows rows;
  long nCount = 0;
  pRecords->GetCount(&nCount);
  rows.reserve(static_cast<size_t>(nCount));
  for (long i = 0; i < nCount; ++i) {
    CReportRow row;
    row.strPath = ::GetCellText(pRecords, i, nPath);
    row.nOperation = static_cast<int>(::GetFieldNumber(pRecords, i, nOperation));
    if (row.nOperation == 11 || row.nOperation == 27 || row.nOperation == 28)
      row.strSummary = ::GetCellText(pRecords, i, nSummary);
    rows.push_back(row);
  }
  double t1 = Now();
  CString lists = build(rows);
  double t2 = Now();
  f.read = (t1 - t0) * 1e6 / double(nCount ? nCount : 1);
  f.build = (t2 - t1) * 1e6 / double(nCount ? nCount : 1);
  std::printf("  %8ld rows: read %.3f us/row, lists %.3f us/row (%d characters)\n", nCount, f.read, f.build,
              lists.GetLength());
  pRecords->Release();
  pSchema->Release();
  pLog->Release();
  return f;
}

}  // namespace

int main() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CTarvikDoc doc;
  for (int i = 0; i < kDocumentModules; ++i) {
    auto* pModule = new CModuleInfo;
    pModule->m_hModule = 0x10000000 + 0x10000 * i;
    pModule->m_strPath.Format(L"C:\\Windows\\System32\\module%03d.dll", i);
    pModule->m_strBaseName.Format(L"module%03d.dll", i);
    doc.AddModule(pModule);
  }
  CProcessInfo process(100, &doc);

  const long kSizes[] = {10000, 1000000};
  Figures file[2], registry[2];
  std::printf("file-system section (%d document modules)\n", kDocumentModules);
  for (int s = 0; s < 2; ++s) {
    file[s] = Run(FileFields(), kSizes[s], FileEvent, [&](const CReportRows& rows) {
      doc.m_strReportText.Empty();
      return BuildFileSystemLists(rows, [&](const CString& path) { CheckLoadedModule(&doc, &process, path); });
    });
  }
  std::printf("registry section\n");
  for (int s = 0; s < 2; ++s) registry[s] = Run(RegistryFields(), kSizes[s], RegistryEvent, BuildRegistryLists);
  auto ratio = [](const Figures& small, const Figures& large) {
    double a = small.read + small.build, b = large.read + large.build;
    return a > 0 ? b / a : 0.0;
  };
  std::printf("large/small cost per row: file-system %.2f, registry %.2f (goal: at most 1.5)\n", ratio(file[0], file[1]),
              ratio(registry[0], registry[1]));
  ::CoUninitialize();
  return 0;
}
