// The crash reporter stand-in: a program that crashes after Install leaves a minidump and a
// report in %TEMP%\CrashReports, ends with the exception's code, and writes the password nowhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr char kPassword[] = "Pw-s3cret-7781";

// An empty string stands for a file that can't be opened as well as for an empty one, so callers
// need a check that fails on empty text. The file is read in pieces of 64 KiB until a read gives
// no bytes.
std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buf[65536];
  DWORD read = 0;
  while (::ReadFile(h, buf, sizeof buf, &read, nullptr) && read > 0) bytes.append(buf, read);
  ::CloseHandle(h);
  return bytes;
}

// Gives full paths, not bare names, so the results can go straight to ReadFileBytes or
// DeleteFileW. A missing folder and a pattern without matches both give an empty list.
std::vector<std::wstring> FilesIn(const std::wstring& dir, const wchar_t* pattern) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((dir + L"\\" + pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return files;
  do files.push_back(dir + L"\\" + fd.cFileName);
  while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  return files;
}

// RemoveDirectoryW takes only empty folders, hence the order: files, then CrashReports, then dir.
// Results are ignored because on a first run none of this exists.
void RemoveTree(const std::wstring& dir) {
  for (const std::wstring& f : FilesIn(dir + L"\\CrashReports", L"*.*")) ::DeleteFileW(f.c_str());
  ::RemoveDirectoryW((dir + L"\\CrashReports").c_str());
  ::RemoveDirectoryW(dir.c_str());
}

// Runs the crasher with TEMP and TMP pointing at tempDir; its exit code, or STILL_ACTIVE.
DWORD RunCrasher(const std::wstring& how, const std::wstring& tempDir) {
  std::wstring exe = CRASHER_EXE;
  // CreateProcessW may write into its command line, so cmd has to be a modifiable string. The
  // quotes keep a path with spaces in one piece, which leaves how as argv[1].
  std::wstring cmd = L"\"" + exe + L"\" " + how;
  ::SetEnvironmentVariableW(L"TEMP", tempDir.c_str());
  ::SetEnvironmentVariableW(L"TMP", tempDir.c_str());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // With a null environment block the child gets a copy of this process's variables at creation,
  // so TEMP and TMP must be set before this call and may change right after it.
  BOOL started = ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // The environment of this process is the test's own again at once.
  ::SetEnvironmentVariableW(L"TEMP", nullptr);
  ::SetEnvironmentVariableW(L"TMP", nullptr);
  if (!started) return STILL_ACTIVE;
  // Stays STILL_ACTIVE on a timeout, since the 99 given to TerminateProcess is not read back. That
  // value equals neither expected code, so a hang fails the test.
  DWORD code = STILL_ACTIVE;
  if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
  else ::TerminateProcess(pi.hProcess, 99);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return code;
}

// The work folder as a Windows path.
std::wstring WorkDir() {
  WCHAR full[MAX_PATH];
  DWORD n = ::GetFullPathNameW(CRASHRPT_WORK_DIR, MAX_PATH, full, nullptr);
  // On success n is the length without the terminator; 0 means failure and a value of MAX_PATH or
  // more means that the buffer was too small. In both of those cases the configured path is used
  // as it stands.
  return n > 0 && n < MAX_PATH ? std::wstring(full, n) : std::wstring(CRASHRPT_WORK_DIR);
}

}  // namespace

TEST(CrashReporter, CrashLeavesDumpAndReportWithoutThePassword) {
  struct Case {
    const wchar_t* how;
    DWORD code;
    const char* codeText;
  };
  const Case kCases[] = {
      {L"access", 0xC0000005, "Exception code: 0xC0000005"},
      {L"raise", 0xE0001234, "Exception code: 0xE0001234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    std::wstring dir = WorkDir() + L"\\" + c.how;
    RemoveTree(dir);
    ::CreateDirectoryW(WorkDir().c_str(), nullptr);
    // Fails if the folder is still there, so the counts of exactly one dump and one report below
    // can't include files from an earlier run.
    ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
    EXPECT_EQ(RunCrasher(c.how, dir), c.code) << "the program ends with the exception, no dialog waiting";

    std::wstring reports = dir + L"\\CrashReports";
    std::vector<std::wstring> dumps = FilesIn(reports, L"crasher *.dmp"), texts = FilesIn(reports, L"crasher *.txt");
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    // Cuts the four characters of ".dmp" and ".txt" and compares the rest, folder included.
    EXPECT_EQ(dumps[0].substr(0, dumps[0].size() - 4), texts[0].substr(0, texts[0].size() - 4)) << "one name for both";
    std::string dump = ReadFileBytes(dumps[0]), text = ReadFileBytes(texts[0]);
    EXPECT_EQ(dump.substr(0, 4), "MDMP") << "a minidump";
    EXPECT_NE(text.find("To: support@velkorin.example\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: Crash Test(1.0.0.0)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.codeText), std::string::npos) << text;
    EXPECT_NE(text.find("Address: 0x"), std::string::npos) << text;
    // This search and the next would also succeed on an empty string; the signature and header
    // checks above are what show that both files were really read.
    EXPECT_EQ(text.find(kPassword), std::string::npos) << "the report holds no password";
    EXPECT_EQ(dump.find(kPassword), std::string::npos) << "the dump holds no password";
    RemoveTree(dir);
  }
}
