/*
 * Runs DownloadUrlToFile against a small HTTP server inside the test process, so no outside
 * network is needed. The server answers one connection after another on its own thread, from a
 * table filled before that thread starts. The tests download into a temporary folder and compare
 * the target file: a whole 200 response must arrive unchanged, while an error status, a cut body,
 * a closed port or a bad URL must report failure and leave the target as it was.
 */
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>
#include <string>

#include "download.h"
#include "test_support.h"

namespace {

using apputil_test::TempFolder;

// Repeats a to z, so Body(28) ends in "zab". A block that is lost or out of place changes the text
// unless it is off by a multiple of 26.
std::string Body(size_t size) {
  std::string body;
  for (size_t i = 0; i < size; ++i) body += char('a' + i % 26);
  return body;
}

// A loopback HTTP server on a port of its own: each path has one canned response, sent whole or
// (for "/cut") cut off after part of the announced body.
class LoopbackServer {
 public:
  // The address has port 0, so bind picks a free port and getsockname tells which. The thread is
  // started last because Serve reads listener_ and responses_ without a lock; the table must not
  // change after that.
  LoopbackServer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int size = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 8);
    responses_["/ok"] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 3000\r\n\r\n" + Body(3000);
    responses_["/empty"] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    responses_["/missing"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\nnot here";
    responses_["/proxy"] =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\nContent-Length: 4\r\n\r\ndeny";
    // Announces 5000 bytes but holds 1000, so the connection ends 4000 bytes early although the
    // status is 200.
    responses_["/cut"] = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Body(1000);
    thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
  }
  ~LoopbackServer() {
    closesocket(listener_);  // ends the accept loop
    // Serve may still be busy with a client, so it gets up to 5 seconds to finish before Winsock
    // is shut down.
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    WSACleanup();
  }
  std::wstring Url(const char* path) const {
    // Each char is widened on its own, so the path must be plain ASCII.
    return L"http://127.0.0.1:" + std::to_wstring(port_) + std::wstring(path, path + strlen(path));
  }

 private:
  static DWORD WINAPI Serve(void* self) {
    LoopbackServer* server = static_cast<LoopbackServer*>(self);
    for (;;) {
      SOCKET client = accept(server->listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return 0;
      std::string request;
      char buffer[1024];
      // A request can arrive in pieces, so reading goes on until the blank line that ends the
      // headers, or until the client closes.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, got);
      }
      // In "GET /cut HTTP/1.1" the first blank is at 3, so the path starts at 4 and runs to the
      // blank at 8, four characters.
      const size_t pathStart = request.find(' ') + 1;
      const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
      const auto it = server->responses_.find(path);
      const std::string response = it != server->responses_.end() ? it->second : "HTTP/1.1 500 Unknown\r\n\r\n";
      send(client, response.data(), int(response.size()), 0);
      // Ends the sending side in an orderly way, so the client sees the end of the data after the
      // last byte.
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::map<std::string, std::string> responses_;
  HANDLE thread_ = nullptr;
};

std::string Read(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<none>";
  std::string content(GetFileSize(h, nullptr), '\0');
  DWORD read = 0;
  if (!content.empty()) ReadFile(h, content.data(), DWORD(content.size()), &read, nullptr);
  CloseHandle(h);
  return content;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Files in the folder besides the ones named.
int OtherFiles(const std::wstring& folder) {
  int count = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = found.cFileName;
    // target.bin is left out of the count, so 0 is the right answer after success and failure
    // alike.
    if (name != L"." && name != L".." && name != L"target.bin") ++count;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

TEST(DownloadUrlToFile, OnlyAWholeBodyReachesTheFile) {
  LoopbackServer server;
  struct Case {
    const char* path;
    BOOL ok;
    std::string content;  // "<none>": no file
  };
  const Case cases[] = {
      {"/ok", TRUE, Body(3000)},
      {"/empty", TRUE, ""},
      {"/missing", FALSE, "<none>"},
      {"/proxy", FALSE, "<none>"},
      {"/cut", FALSE, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new folder for each case, so a file from an earlier case cannot pass for the result of
    // this one.
    TempFolder folder(L"download");
    const std::wstring target = folder.path + L"target.bin";
    EXPECT_EQ(DownloadUrlToFile(server.Url(c.path).c_str(), target.c_str()), c.ok);
    EXPECT_EQ(Read(target), c.content);
    EXPECT_EQ(OtherFiles(folder.path), 0) << "no temporary file is left behind";
  }
}

// The old content has to survive, so the target must not be touched until the body is known to be
// complete. The last download shows that the same file can still be replaced.
TEST(DownloadUrlToFile, FailedDownloadKeepsTheOldFile) {
  LoopbackServer server;
  TempFolder folder(L"download_old");
  const std::wstring target = folder.File(L"target.bin", "previous");
  for (const char* path : {"/missing", "/cut"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DownloadUrlToFile(server.Url(path).c_str(), target.c_str()));
    EXPECT_EQ(Read(target), "previous");
  }
  EXPECT_TRUE(DownloadUrlToFile(server.Url("/ok").c_str(), target.c_str()));
  EXPECT_EQ(Read(target), Body(3000)) << "a whole body replaces the file";
}

TEST(DownloadUrlToFile, UnreachableServerOrBadUrlFails) {
  // There is no LoopbackServer here to start Winsock, and the socket calls below need it.
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  TempFolder folder(L"download_bad");
  const std::wstring target = folder.path + L"target.bin";
  // A port that was just free: nothing listens there.
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int size = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
  // The socket was bound but never listened; closing it frees the port, while addr keeps its
  // number.
  closesocket(s);
  const std::wstring closed = L"http://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port)) + L"/x";
  EXPECT_FALSE(DownloadUrlToFile(closed.c_str(), target.c_str()));
  EXPECT_FALSE(DownloadUrlToFile(L"not a url", target.c_str()));
  EXPECT_FALSE(Exists(target));
  WSACleanup();
}

}  // namespace
