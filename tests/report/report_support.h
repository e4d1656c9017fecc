// What the report tests stand on: temporary folders with real files, the stand-in engine made
// in-process and fed through its feed, a report host that answers from the test, and the user's
// Documents folder pointed at a folder of the test's own.
#pragma once

#include <windows.h>

#include <string>

#include "appfw.h"
#include "com_ptr.h"
#include "qzn_engine.h"
#include "report_generator.h"

struct IQznEngineFeed;

// A fresh folder under %TEMP%, removed with its contents at the end; Path() ends with '\'.
class CTempFolder {
 public:
  CTempFolder();
  ~CTempFolder();
  const CString& Path() const { return m_strPath; }

 private:
  CString m_strPath;
};

std::string ReadBytes(LPCWSTR lpszPath);
BOOL WriteBytes(LPCWSTR lpszPath, const std::string& bytes);
BOOL FileExists(LPCWSTR lpszPath);
// The bytes a section writes, through a temporary file.
template <class F>
std::string CaptureWrites(F write);

// The process's engine, made on first use on a COM thread.
class CReportEngine {
 public:
  static CReportEngine& Get();
  IQznLogModule* LogModule() const { return m_pLogModule; }
  IUnknown* IPModule() const { return m_pIPModule; }
  IQznEngineFeed* Feed() const { return m_pFeed; }
  // A process id no other test of this run uses, so that its records are its own.
  static DWORD NewPid();

  void AddDetection(DWORD nPID, ULONG nSeverity, LPCWSTR lpszSummary);
  void AddHttp(DWORD nPID, LPCWSTR lpszUrl, LPCWSTR lpszContentType);
  void AddMail(DWORD nPID, LPCWSTR lpszName, LPCWSTR lpszEmail, LPCWSTR lpszSubject);
  void AddConversation(DWORD nPID, LPCSTR lpszRemote, ULONG nPort);
  void FailMethod(LPCWSTR lpszMethod, HRESULT hr);

 private:
  CReportEngine();
  CComPtr<IQznGraphManager> m_pGraph;
  CComPtr<IQznLogModule> m_pLogModule;
  CComPtr<IUnknown> m_pIPModule;
  IQznEngineFeed* m_pFeed = nullptr;
};

// The test's report host: the engine above, rows given by the test, the shown reports counted.
class CTestReportHost : public CReportHost {
 public:
  CTestReportHost() { SetReportHost(this); }
  ~CTestReportHost() override { SetReportHost(nullptr); }

  CProjectSettings* GetSettings() override { return m_pSettings; }
  CString GetProgramFolder() override { return m_strProgramFolder; }
  IQznLogModule* GetLogModule() override { return m_bEngine ? CReportEngine::Get().LogModule() : nullptr; }
  IUnknown* GetIPModule() override { return m_bEngine ? CReportEngine::Get().IPModule() : nullptr; }
  BOOL ReadPageRows(CTarvikDoc*, ReportPage nPage, CReportRows& rows) override {
    rows = nPage == ReportPage::kFileSystem ? m_fileRows : m_registryRows;
    return TRUE;
  }
  void ShowReport(CTarvikDoc*, LPCWSTR lpszPath) override {
    ++m_nShown;
    m_strShown = lpszPath;
  }

  CProjectSettings* m_pSettings = nullptr;
  CString m_strProgramFolder;
  BOOL m_bEngine = TRUE;
  CReportRows m_fileRows;
  CReportRows m_registryRows;
  int m_nShown = 0;
  CString m_strShown;
};

// While it lives, the current user's Documents folder is the given one (the shell folder value
// is put back afterwards). Tests that use it take the UserShellFolders lock.
class CDocumentsRedirect {
 public:
  explicit CDocumentsRedirect(LPCWSTR lpszFolder);
  ~CDocumentsRedirect();

 private:
  BOOL m_bHadValue = FALSE;
  std::wstring m_oldValue;
};

template <class F>
std::string CaptureWrites(F write) {
  wchar_t szFolder[MAX_PATH], szFile[MAX_PATH];
  ::GetTempPathW(MAX_PATH, szFolder);
  ::GetTempFileNameW(szFolder, L"rpt", 0, szFile);
  HANDLE hFile = ::CreateFileW(szFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  write(hFile);
  ::CloseHandle(hFile);
  std::string bytes = ReadBytes(szFile);
  ::DeleteFileW(szFile);
  return bytes;
}
