// What the project tests share: byte builders for the record fields, a document filled with
// one known process, a host that records what it is asked, a page that records broadcasts, a
// document whose stream fails after so many bytes, and compound files made by hand.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "doc_message_view.h"
#include "model_support.h"
#include "project_file.h"
#include "qzn_engine.h"
#include "tarvik_doc.h"

void PutU16(Bytes& out, uint16_t value);
void PutU64(Bytes& out, uint64_t value);
void PutF64(Bytes& out, double value);
// The version record of a file of which nothing is known.
void PutEmptyVersionRecord(Bytes& out);

CModuleInfo* AddTestModule(CTarvikDoc& doc, const wchar_t* path, const wchar_t* name, DWORD base,
                           DWORD size = 0x1000, DWORD entry = 0);
// Two modules, process 100 with child 101, a finding, a privilege, both modules, counters.
void FillGoldenDocument(CTarvikDoc& doc);

// Records what the document asks of the frame ("stop", "rebuild"); the engine is the test's.
class TestProjectHost : public CProjectHost {
 public:
  IQznGraphManager* GetGraphManager() override { return m_pEngine; }
  BOOL HasMainWindow() override { return m_bMainWindow; }
  void StopCapture() override { m_calls.push_back("stop"); }
  void RebuildProcessTree() override { m_calls.push_back("rebuild"); }

  IQznGraphManager* m_pEngine = nullptr;
  BOOL m_bMainWindow = TRUE;
  std::vector<std::string> m_calls;
};

// A document that records when it is emptied.
class CLoggingDoc : public CTarvikDoc {
 public:
  void DeleteContents() override {
    if (m_pCalls) m_pCalls->push_back("delete");
    CTarvikDoc::DeleteContents();
  }
  std::vector<std::string>* m_pCalls = nullptr;
};

// Records broadcasts with what the model holds at that moment.
class RecordingPage : public CDocMessageView {
 public:
  void OnDocMessage(int nCode, int nParam) override;
  CTarvikDoc* m_pDoc = nullptr;
  std::vector<std::string>* m_pCalls = nullptr;
  BOOL m_bLogModel = FALSE;
};

// Its program stream accepts so many bytes and then fails; -1: it cannot be created at all.
class CFailingWriteDoc : public CTarvikDoc {
 public:
  explicit CFailingWriteDoc(long nLimit) : m_nLimit(nLimit) {}
  BOOL WriteProjectStream(IStorage* pStorage) override;
  long m_nLimit;
};

std::vector<std::wstring> StreamNames(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const Bytes& bytes);
void WriteCompoundFile(const std::wstring& path, const wchar_t* stream, const Bytes& bytes);
// The name the engine's DNS analyser knows for the address, or "".
std::wstring LookupHostName(IQznGraphManager* engine, DWORD address);
