/*
 * Local files are read whole on the caller's thread, while http requests run one at a time on a
 * worker. A request travels as one Fetched record: Fetch queues it, Run moves it out, Get fills in
 * the bytes or the error, and Take hands it back. The message is posted only after the result is
 * queued, so a handler that calls Take can find it. The transfer itself runs without the lock, so
 * Fetch and Take don't wait for the network.
 */
#include "html_loader.h"

#include <wininet.h>

namespace htmlview {

bool ReadLocalFile(const std::wstring& path, std::string& bytes, std::wstring& error) {
  bytes.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = L"The file cannot be found or opened.";
    return false;
  }
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(h, &size) != FALSE;
  // Checked before the resize, so an oversized file costs no memory, and the later cast to DWORD
  // cannot truncate. A file of exactly 16,777,216 bytes still passes.
  if (ok && static_cast<unsigned long long>(size.QuadPart) > kMaxResourceBytes) {
    CloseHandle(h);
    error = L"The file is too large to be shown.";
    return false;
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file succeeds without a read. A short read counts as a failure, for example when
    // the file shrank after its size was taken.
    ok = bytes.empty() || (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
  }
  CloseHandle(h);
  if (!ok) {
    bytes.clear();
    error = L"The file cannot be read.";
  }
  return ok;
}

HttpWorker::HttpWorker(HWND notify, UINT message) : notify_(notify), message_(message) {
  HINTERNET session = InternetOpenW(L"HtmlView/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session) {
    DWORD timeout = kConnectTimeoutMs;
    InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  }
  session_ = session;
  // Started last, because Run uses session_ and the other members at once.
  thread_ = std::thread([this] { Run(); });
}

HttpWorker::~HttpWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    requests_.clear();
  }
  wake_.notify_all();
  // Closing the session ends a request that is waiting on the network.
  if (session_) InternetCloseHandle(static_cast<HINTERNET>(session_));
  thread_.join();
}

void HttpWorker::Fetch(int tag, bool picture, const std::wstring& url) {
  Fetched f;
  f.tag = tag;
  f.picture = picture;
  f.url = url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(f));
  }
  wake_.notify_one();
}

bool HttpWorker::Take(Fetched& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (results_.empty()) return false;
  out = std::move(results_.front());
  results_.pop_front();
  return true;
}

// A request already under way still finishes, and queued results stay, so Take can return them
// after this call.
void HttpWorker::CancelPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void HttpWorker::Run() {
  for (;;) {
    Fetched f;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition also covers a request queued before the wait began, and spurious wake-ups.
      wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
      if (stop_) return;
      f = std::move(requests_.front());
      requests_.pop_front();
    }
    Get(f);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      results_.push_back(std::move(f));
    }
    PostMessageW(notify_, message_, 0, 0);
  }
}

void HttpWorker::Get(Fetched& f) {
  auto session = static_cast<HINTERNET>(session_);
  if (!session) {
    f.error = L"The internet functions are not available.";
    return;
  }
  HINTERNET h = InternetOpenUrlW(session, f.url.c_str(), nullptr, 0,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                                     INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH,
                                 0);
  if (!h) {
    f.error = L"The server cannot be reached.";
    return;
  }
  DWORD status = 0, len = sizeof status;
  HttpQueryInfoW(h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr);
  wchar_t type[256] = L"";
  len = sizeof type;
  if (HttpQueryInfoW(h, HTTP_QUERY_CONTENT_TYPE, type, &len, nullptr)) f.contentType = type;
  if (status >= 400) {
    f.error = L"The server answered with status " + std::to_wstring(status) + L".";
    InternetCloseHandle(h);
    return;
  }
  char buffer[16384];
  DWORD read = 0;
  bool ok = true;
  // A successful read of 0 bytes is the end of the body; a failed read leaves ok false, which is
  // told apart below.
  while ((ok = InternetReadFile(h, buffer, sizeof buffer, &read) != FALSE) && read > 0) {
    f.bytes.append(buffer, read);
    // Tested after each append, so bytes exceeds the limit by at most one 16,384-byte buffer.
    if (f.bytes.size() > kMaxResourceBytes) {
      InternetCloseHandle(h);
      f.bytes.clear();
      f.error = L"The page is too large to be shown.";
      return;
    }
  }
  InternetCloseHandle(h);
  if (!ok) {
    f.bytes.clear();
    f.error = L"The transfer broke off.";
    return;
  }
  f.ok = true;
}

}  // namespace htmlview
