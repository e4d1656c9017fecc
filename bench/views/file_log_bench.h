// What the page benches share: an engine log of file-shaped records (the file monitor's fields),
// a document of kProcesses processes, and an activity page bound to the log.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "activity_views.h"
#include "qzn_engine.h"
#include "tarvik_doc.h"

namespace filelogbench {

constexpr int kProcesses = 50;

struct Bstr {
  explicit Bstr(const wchar_t* text) : b(::SysAllocString(text)) {}
  ~Bstr() { ::SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

// The file log's fields as the file monitor declares them (name, type, width, flag, align).
struct Field {
  const wchar_t* name;
  long type, width, flag, align;
};
inline const Field kFields[] = {
    {L"sequence", 20, 50, 3, 2}, {L"time", 8, 100, 3, 0},    {L"pid", 19, 80, 3, 2},     {L"operation", 19, 100, 3, 0},
    {L"path", 8, 300, 3, 0},     {L"result", 19, 120, 3, 0}, {L"summary", 8, 300, 3, 0}, {L"severity", 19, 0, 0, 2},
};

inline void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

inline void PutText(std::vector<uint8_t>& out, const char* p) {
  for (; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  out.push_back(0);
}

// One serialised record: offsets of the fields, then their values.
inline std::vector<uint8_t> Record(int64_t seq, const char* summary) {
  constexpr size_t n = sizeof kFields / sizeof kFields[0];
  std::vector<uint8_t> out(n * 2, 0);
  char path[64];
  std::snprintf(path, sizeof path, "C:\\data\\file%lld.txt", static_cast<long long>(seq % 997));
  for (size_t i = 0; i < n; ++i) {
    auto at = static_cast<uint16_t>(out.size());
    out[2 * i] = static_cast<uint8_t>(at);
    out[2 * i + 1] = static_cast<uint8_t>(at >> 8);
    switch (i) {
      case 0: Put(out, static_cast<uint64_t>(seq), 8); break;
      case 1: PutText(out, "10:11:12.131"); break;
      case 2: Put(out, 1000 + static_cast<uint64_t>(seq % kProcesses), 4); break;
      case 3: Put(out, 17 + static_cast<uint64_t>(seq % 12), 4); break;
      case 4: PutText(out, path); break;
      case 5: Put(out, static_cast<uint64_t>(seq % 3 == 0), 4); break;
      case 6: PutText(out, summary); break;
      default: Put(out, 1u << (seq % 4), 4); break;
    }
  }
  return out;
}

// The engine's log module, or null when the engine is not registered; *ppGraph gets the engine's
// graph manager, which the caller shuts down and releases.
inline IQznLogModule* FindLogModule(IQznGraphManager** ppGraph) {
  IQznGraphManager*& pGraph = *ppGraph;
  pGraph = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                reinterpret_cast<void**>(&pGraph)))) {
    std::fprintf(stderr, "the engine is not registered\n");
    return nullptr;
  }
  pGraph->Initialize();
  wchar_t clsid[40] = {};
  ::StringFromGUID2(CLSID_QznLogModule, clsid, 40);
  IDispatch* pPart = nullptr;
  IQznLogModule* pLogs = nullptr;
  if (SUCCEEDED(pGraph->FindModule(Bstr(clsid), &pPart)) && pPart) {
    pPart->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&pLogs));
    pPart->Release();
  }
  return pLogs;
}

// A log of nRows records with bytesPerRow of budget each; null when the engine refuses it.
inline IQznLogObject* MakeFileLog(IQznLogModule* pLogs, int nRows, double bytesPerRow, const char* summary) {
  IQznLogObject* pLog = nullptr;
  long nBudget = static_cast<long>(static_cast<double>(nRows) * bytesPerRow) + (1 << 20);
  if (FAILED(pLogs->CreateLogObject(Bstr(L"Bench file log"), nBudget, 8, 1, 256, &pLog)) || !pLog) return nullptr;
  pLog->put_FieldsCount(static_cast<LONG>(sizeof kFields / sizeof kFields[0]));
  for (LONG i = 0; i < static_cast<LONG>(sizeof kFields / sizeof kFields[0]); ++i) {
    const Field& d = kFields[i];
    pLog->SetField(i, Bstr(d.name), Bstr(d.name), d.type, d.width, d.flag, d.align, 0);
  }
  for (int i = 0; i < nRows; ++i) {
    std::vector<uint8_t> bytes = Record(i + 1, summary);
    pLog->AppendLog(bytes.data(), static_cast<LONG>(bytes.size()));
  }
  return pLog;
}

// A document whose processes own the records' process ids.
inline CTarvikDoc* MakeDocument() {
  auto* pDoc = new CTarvikDoc;
  pDoc->m_bAutoDelete = FALSE;
  for (int p = 0; p < kProcesses; ++p) {
    auto* pProcess = new CProcessInfo(static_cast<DWORD>(1000 + p), pDoc);
    pProcess->m_strImageName.Format(L"process%02d.exe", p);
    pDoc->AddRootProcess(pProcess);
  }
  return pDoc;
}

// pPage made as a 600 x 400 child of pParent, bound to pLog and showing its rows.
inline void OpenPage(CVyrQznActivityView* pPage, CTarvikDoc* pDoc, IQznLogObject* pLog, CWnd* pParent) {
  CCreateContext context;
  context.m_pCurrentDoc = pDoc;
  pPage->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), pParent, AFX_IDW_PANE_FIRST, &context);
  pPage->SendMessage(WM_INITIALUPDATE);
  IDispatch* pDispatch = nullptr;
  pLog->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch));
  pPage->BindLogObject(pDispatch);
  pDispatch->Release();
  pPage->SetActive(TRUE);
  pPage->RefreshItemCount(TRUE);
}

}  // namespace filelogbench
