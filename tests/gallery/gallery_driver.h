// The tests' side of the gallery: starts gallery.exe as a child process in the same prefix,
// drives it by window messages (commands, clicks at client points, key presses) and reads
// what happened from the log the program writes (see gallery_probe.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

std::string ToUtf8(const std::wstring& text);
std::wstring FullPath(const std::wstring& path);

// A rectangle the gallery told where to find, in the client coordinates of its window.
struct GalleryPlace {
  HWND hWnd = nullptr;
  RECT rc = {};
  bool found = false;
  POINT Center() const { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
};

class CGalleryProcess {
 public:
  // Waits for the program are bounded by this; a loaded machine starts Wine programs slowly.
  static constexpr DWORD kWaitMs = 30000;

  explicit CGalleryProcess(std::wstring logPath);
  ~CGalleryProcess();
  CGalleryProcess(const CGalleryProcess&) = delete;
  CGalleryProcess& operator=(const CGalleryProcess&) = delete;

  // Starts the program (with arguments after its name) and waits for its main window.
  bool Start(const std::wstring& args = L"");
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
  GalleryPlace Where(const std::wstring& name);
  // The "state" answer, each line without its "state " prefix.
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
  std::wstring m_logPath;
  PROCESS_INFORMATION m_pi = {};
  HWND m_hFrame = nullptr;
  UINT m_nSync = 0;
};

// Polls the condition until it holds, within the wait of CGalleryProcess.
bool WaitUntil(const std::function<bool()>& condition);

// Mouse and keyboard input as the system posts it to a window.
void ClickAt(HWND hWnd, POINT pt);
void PressKey(HWND hWnd, UINT vk);
void DragFromTo(HWND hWnd, POINT from, POINT to);
// A control's text, set as a person typing it would leave it.
void SetWindowTextOf(HWND hWnd, const wchar_t* text);
