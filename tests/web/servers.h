// Loopback servers for the web tests: native Python programs that this test starts. They see
// Unix paths; the test sees the same folders on drive Z:.
#pragma once

#include <windows.h>

#include <string>

#include "appfw.h"

namespace web_test {

// "Z:\..." for a Unix path.
CString WinPath(const std::string& unixPath);

// Reads a whole file as bytes; empty when it is missing.
std::string ReadFileBytes(const CString& path);
void WriteFileBytes(const CString& path, const std::string& bytes);

// One server process with a state folder of its own below /tmp. The server writes its port to
// DIR/port once it listens and ends when DIR/stop appears.
class PythonServer {
 public:
  // script: a Unix path; extra: further arguments after the folder.
  PythonServer(const char* name, const char* script, const char* extra = "");
  ~PythonServer();
  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;

  unsigned Port() const { return m_port; }
  // "http://127.0.0.1:port" followed by the path.
  CString Url(LPCWSTR path) const;
  // A file in the state folder.
  CString StatePath(LPCWSTR name) const;
  const std::string& UnixDir() const { return m_dir; }

 private:
  std::string m_dir;
  unsigned m_port = 0;
};

// Polls until the condition holds or a generous deadline passes; the last answer.
template <typename Condition>
bool WaitFor(Condition condition) {
  const ULONGLONG deadline = GetTickCount64() + 30000;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
}

}  // namespace web_test
