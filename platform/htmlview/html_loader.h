// Getting a page's or a picture's bytes: local files read directly, http(s) on one worker
// thread through WinINet, the results handed back to the window's thread by a posted message.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace htmlview {

// Pages and pictures larger than this are not shown.
constexpr size_t kMaxResourceBytes = 16u * 1024 * 1024;
constexpr DWORD kConnectTimeoutMs = 30000;

struct Fetched {
  int tag = 0;        // the caller's: which navigation or picture it was for
  bool picture = false;
  std::wstring url;
  bool ok = false;
  std::string bytes;
  std::wstring contentType;  // http only
  std::wstring error;        // what went wrong, for the error page
};

// Reads a local file whole; false with the reason when it is missing, unreadable or too large.
bool ReadLocalFile(const std::wstring& path, std::string& bytes, std::wstring& error);

// Threads: Fetch and Take are called on the window's thread, the worker fills the results; both
// queues are guarded by mutex_.
class HttpWorker {
 public:
  HttpWorker(HWND notify, UINT message);
  ~HttpWorker();  // abandons what is under way and waits for the thread
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  void Fetch(int tag, bool picture, const std::wstring& url);
  // The next finished request; false when there is none.
  bool Take(Fetched& out);
  // Drops the requests that have not started.
  void CancelPending();

 private:
  void Run();
  void Get(Fetched& f);

  HWND notify_;
  UINT message_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Fetched> requests_;
  std::deque<Fetched> results_;
  bool stop_ = false;
  void* session_ = nullptr;  // HINTERNET, closed to abort a request under way
  std::thread thread_;
};

}  // namespace htmlview
