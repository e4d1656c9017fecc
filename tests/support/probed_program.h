// The tests' side of a framework program in test mode (platform/appfw/testmode.h): starts the
// program as a child process in the same prefix with its log variable set, drives it by window
// messages (commands, clicks at client points, key presses, WM_COPYDATA questions) and reads
// what happened from the log it writes.
//   CProbedProgram app(exePath, logPath, L"TARVIK_TEST_LOG");
//   app.SetEnvironment(L"TARVIK_SITE", L"http://127.0.0.1:8080");   // for the child only
//   ASSERT_TRUE(app.Start());              // waits for "ready <main window>"
//   size_t mark = app.Mark();
//   app.Ask(L"popup 32785");               // the next popup menu chooses 32785
//   app.Command(ID_SOMETHING);
//   ASSERT_TRUE(app.WaitFor("popup end 32785", nullptr, mark));
// A program that ends during start-up (no "ready") is watched with Launch and WaitExit.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

std::string ToUtf8(const std::wstring& text);
std::wstring FullPath(const std::wstring& path);

// A rectangle the program told where to find, in the client coordinates of its window.
struct ProgramPlace {
  HWND hWnd = nullptr;
  RECT rc = {};
  bool found = false;
  POINT Center() const { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
};

class CProbedProgram {
 public:
  // Waits for the program are bounded by this; a loaded machine starts Wine programs slowly.
  static constexpr DWORD kWaitMs = 30000;

  // The log file is deleted now, so that every line in it comes from this run.
  CProbedProgram(std::wstring exePath, std::wstring logPath, std::wstring logVariable = L"TARVIK_TEST_LOG");
  ~CProbedProgram();
  CProbedProgram(const CProbedProgram&) = delete;
  CProbedProgram& operator=(const CProbedProgram&) = delete;

  // An environment variable set for the child only (an empty value removes it there).
  void SetEnvironment(const std::wstring& name, const std::wstring& value);
  // The child's current folder; the program's own folder unless set.
  void SetWorkingDir(const std::wstring& dir) { m_workDir = dir; }
  // Starts the program (with arguments after its name) without waiting.
  bool Launch(const std::wstring& args = L"");
  // Launch, then waits for its main window ("ready ...").
  bool Start(const std::wstring& args = L"");
  // Waits for the program to end; TRUE when it did within the wait.
  bool WaitExit(DWORD timeoutMs = kWaitMs) const;
  HWND Frame() const { return m_hFrame; }
  bool IsRunning() const;

  // The complete lines of the log so far.
  std::vector<std::string> Lines() const;
  size_t Mark() const { return Lines().size(); }
  // Waits for the first line from index `from` on that starts with prefix.
  bool WaitFor(const std::string& prefix, std::string* pLine = nullptr, size_t from = 0, DWORD timeoutMs = kWaitMs) const;
  // Lines from index `from` on that start with prefix.
  std::vector<std::string> Since(size_t from, const std::string& prefix = "") const;
  // Waits until everything posted to the program before has been handled.
  bool Sync();

  // A question answered at once (the answer is in the log when this returns).
  bool Ask(const std::wstring& question);
  // The answer to "where <name>" (a line "where <name> <window> <left> <top> <right> <bottom>"
  // or "where <name> none" the program logs).
  ProgramPlace Where(const std::wstring& name);
  // The answer to "state" (lines "state <...>" the program logs, then "state end"), each line
  // without its "state " prefix.
  std::vector<std::string> State();
  // The items of a menu bar popup as they show when it opens, without "menu <n> ".
  std::vector<std::string> Menu(int nPopup);

  // A command as a menu sends it.
  void Command(UINT nID) const;
  // WM_CLOSE to the main window; TRUE when the program then ended within the wait.
  bool Close(DWORD timeoutMs = kWaitMs);
  DWORD ExitCode() const;
  void Kill();

 private:
  std::wstring m_exePath;
  std::wstring m_logPath;
  std::wstring m_logVariable;
  std::wstring m_workDir;
  std::vector<std::pair<std::wstring, std::wstring>> m_environment;
  PROCESS_INFORMATION m_pi = {};
  HWND m_hFrame = nullptr;
  UINT m_nSync = 0;
  UINT m_syncMessage = 0;
};

// Polls the condition until it holds, within the wait of CProbedProgram.
bool WaitUntil(const std::function<bool()>& condition);

// Mouse and keyboard input as the system posts it to a window.
void ClickAt(HWND hWnd, POINT pt);
void PressKey(HWND hWnd, UINT vk);
void DragFromTo(HWND hWnd, POINT from, POINT to);
// A control's text, set as a person typing it would leave it.
void SetWindowTextOf(HWND hWnd, const wchar_t* text);
