/*
 * Launches a Python server and exchanges files with it through a state folder. The constructor
 * creates the folder, starts the script and blocks until a port number can be read back; the
 * destructor leaves a stop file and does not wait for the process to end. The folder is kept in
 * Unix form and converted for each Windows call.
 */
#include "servers.h"

#include <cstdio>

namespace web_test {

CString WinPath(const std::string& unixPath) {
  CString p(unixPath.c_str());
  // Expects an absolute path: "/tmp/a" becomes "Z:\tmp\a".
  p.Replace(L'/', L'\\');
  return L"Z:" + p;
}

std::string ReadFileBytes(const CString& path) {
  std::string bytes;
  // Full sharing lets the open succeed while another process still holds the file for writing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  for (DWORD read; ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read;) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const CString& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

PythonServer::PythonServer(const char* name, const char* script, const char* extra) {
  char dir[160];
  snprintf(dir, sizeof dir, "/tmp/tarvik-%s-%lu-%lu", name, GetCurrentProcessId(), GetTickCount());
  m_dir = dir;
  CreateDirectoryW(WinPath(m_dir), nullptr);
  CString cmd;
  // The interpreter by its drive path, whatever the current drive is.
  cmd.Format(L"Z:\\usr\\bin\\python3 %hs %hs %hs", script, dir, extra);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may modify the command line, so it needs a writable buffer. On failure the port
  // stays 0.
  if (!CreateProcessW(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
  // A native process: its handles say nothing useful about it; the port file does.
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  const CString portFile = WinPath(m_dir + "/port");
  WaitFor([&] { return GetFileAttributesW(portFile) != INVALID_FILE_ATTRIBUTES; });
  // After a timeout the missing file reads as empty, which strtoul turns into port 0.
  m_port = static_cast<unsigned>(strtoul(ReadFileBytes(portFile).c_str(), nullptr, 10));
}

PythonServer::~PythonServer() { WriteFileBytes(WinPath(m_dir + "/stop"), ""); }

CString PythonServer::Url(LPCWSTR path) const {
  CString url;
  url.Format(L"http://127.0.0.1:%u%s", m_port, path);
  return url;
}

CString PythonServer::StatePath(LPCWSTR name) const {
  CString path = WinPath(m_dir);
  path += L'\\';
  path += name;
  return path;
}

}  // namespace web_test
