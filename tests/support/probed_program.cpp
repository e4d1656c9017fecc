/*
 * Runs a program under test as a separate process, steers it with window messages and learns what
 * it did from the lines it writes to a log file. Start has to succeed first, because it takes the
 * frame window that the other calls talk to from the program's "ready" line. Questions go out as
 * WM_COPYDATA and their answers come back through the log; each caller notes the log position
 * before asking, so that an older answer is not taken for the new one. The functions at the end
 * post mouse and key input to a window and do not wait for it to be handled.
 */
#include "probed_program.h"

#include <cstdlib>

#include "testmode.h"

// The first call measures and the second converts. The length is passed without the terminator, so
// none ends up in the result, and empty text gives an empty string.
std::string ToUtf8(const std::wstring& text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A result of the buffer's size or more is the length needed, not a path; then, as on failure, the
// path comes back unchanged.
std::wstring FullPath(const std::wstring& path) {
  WCHAR full[MAX_PATH * 2];
  DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : path;
}

// Both paths are made absolute because the program may run in another directory, where a relative
// log path would name another file. The old log is deleted so that its lines cannot answer for
// this run.
CProbedProgram::CProbedProgram(std::wstring exePath, std::wstring logPath, std::wstring logVariable)
    : m_exePath(FullPath(exePath)), m_logPath(FullPath(logPath)), m_logVariable(std::move(logVariable)),
      m_syncMessage(::RegisterWindowMessageW(kAfxTestSyncMessageName)) {
  ::DeleteFileW(m_logPath.c_str());
}

CProbedProgram::~CProbedProgram() {
  if (IsRunning()) {
    // A document left modified must not hold the program at its save question.
    Ask(L"answer 7");
    if (!Close(10000)) Kill();
  }
  if (m_pi.hProcess) ::CloseHandle(m_pi.hProcess);
  if (m_pi.hThread) ::CloseHandle(m_pi.hThread);
}

// Takes effect at the next launch. An empty value removes the variable from the child's
// environment, and a later change to the same name replaces an earlier one.
void CProbedProgram::SetEnvironment(const std::wstring& name, const std::wstring& value) {
  m_environment.emplace_back(name, value);
}

namespace {
// The environment of this process with the changes, as CreateProcessW takes it.
std::vector<wchar_t> ChildEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  std::vector<std::pair<std::wstring, std::wstring>> vars;
  if (LPWCH block = ::GetEnvironmentStringsW()) {
    // The block is a row of terminated strings that ends with an empty one.
    for (LPCWSTR p = block; *p; p += wcslen(p) + 1) {
      std::wstring entry = p;
      // Entries such as "=C:=C:\" keep their leading '='.
      size_t eq = entry.find(L'=', 1);
      if (eq == std::wstring::npos) continue;
      vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& change : changes) {
    // Variable names ignore case, so a change to PATH must also drop an inherited Path, or the
    // child would get both.
    std::erase_if(vars, [&](const auto& v) { return lstrcmpiW(v.first.c_str(), change.first.c_str()) == 0; });
    if (!change.second.empty()) vars.push_back(change);
  }
  std::vector<wchar_t> out;
  for (const auto& v : vars) {
    std::wstring entry = v.first + L"=" + v.second;
    out.insert(out.end(), entry.begin(), entry.end());
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}
}  // namespace

bool CProbedProgram::Launch(const std::wstring& args) {
  std::wstring dir = m_workDir.empty() ? m_exePath.substr(0, m_exePath.find_last_of(L"\\/")) : m_workDir;
  std::wstring cmd = L"\"" + m_exePath + L"\"";
  if (!args.empty()) cmd += L" " + args;
  // Works on a copy, so m_environment does not gain the log variable with every launch. It is
  // added last and so wins over a change of the same name.
  auto changes = m_environment;
  changes.emplace_back(m_logVariable, m_logPath);
  std::vector<wchar_t> environment = ChildEnvironment(changes);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  // The command line is passed as a writable buffer because CreateProcessW may modify it. The
  // Unicode flag is required for an environment made of wide characters.
  return ::CreateProcessW(m_exePath.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), dir.c_str(), &si, &m_pi) != FALSE;
}

bool CProbedProgram::Start(const std::wstring& args) {
  if (!Launch(args)) return false;
  std::string ready;
  if (!WaitFor("ready ", &ready)) return false;
  // The handle is in hexadecimal after the six characters of "ready ": "ready 1A2B" gives window
  // 0x1A2B.
  m_hFrame = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(ready.c_str() + 6, nullptr, 16)));
  DWORD pid = 0;
  ::GetWindowThreadProcessId(m_hFrame, &pid);
  // The owner is checked too, so a handle belonging to another process is not accepted as the
  // frame.
  return ::IsWindow(m_hFrame) && pid == m_pi.dwProcessId;
}

bool CProbedProgram::WaitExit(DWORD timeoutMs) const {
  return m_pi.hProcess && ::WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

bool CProbedProgram::IsRunning() const {
  return m_pi.hProcess && ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

// Reads the whole log each time. The sharing flags let the program keep writing meanwhile. A log
// that does not exist yet gives no lines.
std::vector<std::string> CProbedProgram::Lines() const {
  std::vector<std::string> lines;
  HANDLE h = ::CreateFileW(m_logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lines;
  std::string text;
  char buf[8192];
  DWORD read = 0;
  while (::ReadFile(h, buf, sizeof buf, &read, nullptr) && read > 0) text.append(buf, read);
  ::CloseHandle(h);
  // A line still being written has no end yet: it counts once it is whole.
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// Finds the first whole line at index from or later that begins with the prefix. It gives up when
// the program has ended or the time is over, but reads the log at least once.
bool CProbedProgram::WaitFor(const std::string& prefix, std::string* pLine, size_t from, DWORD timeoutMs) const {
  DWORD start = ::GetTickCount();
  for (;;) {
    // The program may have ended between two reads: read once more after that.
    bool running = IsRunning();
    std::vector<std::string> lines = Lines();
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].compare(0, prefix.size(), prefix) == 0) {
        if (pLine) *pLine = lines[i];
        return true;
      }
    }
    // The unsigned difference stays right when the tick count wraps to zero.
    if (!running || ::GetTickCount() - start > timeoutMs) return false;
    ::Sleep(15);
  }
}

std::vector<std::string> CProbedProgram::Since(size_t from, const std::string& prefix) const {
  std::vector<std::string> lines = Lines(), out;
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) out.push_back(lines[i]);
  return out;
}

// A posted message waits its turn in the queue, so its numbered line shows that the messages
// posted to the frame before it have been taken.
bool CProbedProgram::Sync() {
  size_t mark = Mark();
  UINT n = ++m_nSync;
  if (!::PostMessageW(m_hFrame, m_syncMessage, n, 0)) return false;
  return WaitFor("sync " + std::to_string(n), nullptr, mark);
}

bool CProbedProgram::Ask(const std::wstring& question) {
  COPYDATASTRUCT cds = {};
  cds.dwData = kAfxTestCopyDataTag;
  // The size is in bytes and includes the terminator: "state" takes 6 times 2, or 12. A zero reply
  // counts as failure just like a timeout.
  cds.cbData = static_cast<DWORD>((question.size() + 1) * sizeof(wchar_t));
  cds.lpData = const_cast<wchar_t*>(question.c_str());
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(m_hFrame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kWaitMs, &result) &&
         result;
}

ProgramPlace CProbedProgram::Where(const std::wstring& name) {
  ProgramPlace place;
  size_t mark = Mark();
  // The blank at the end keeps a name from matching a longer one that begins with it.
  std::string prefix = "where " + ToUtf8(name) + " ", line;
  if (!Ask(L"where " + name) || !WaitFor(prefix, &line, mark, 1000)) return place;
  const char* p = line.c_str() + prefix.size();
  char* end = nullptr;
  place.hWnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(p, &end, 16)));
  if (end == p) return place;
  long* fields[] = {&place.rc.left, &place.rc.top, &place.rc.right, &place.rc.bottom};
  // Each number starts where the one before ended. If one is missing the function returns before
  // found is set, so callers must look at found before using the handle or rectangle.
  for (long* f : fields) {
    p = end;
    *f = std::strtol(p, &end, 10);
    if (end == p) return place;
  }
  place.found = place.hWnd != nullptr;
  return place;
}

std::vector<std::string> CProbedProgram::State() {
  size_t mark = Mark();
  std::vector<std::string> out;
  if (!Ask(L"state") || !WaitFor("state end", nullptr, mark, 1000)) return out;
  for (const std::string& line : Since(mark, "state ")) {
    // The end line carries the same prefix as the entries, so it must be stopped at here; waiting
    // for it first made sure the list was complete.
    if (line == "state end") break;
    out.push_back(line.substr(6));
  }
  return out;
}

std::vector<std::string> CProbedProgram::Menu(int nPopup) {
  size_t mark = Mark();
  std::vector<std::string> out;
  if (!Ask(L"menu " + std::to_wstring(nPopup)) || !WaitFor("menu end", nullptr, mark, 1000)) return out;
  // "menu end" cannot match this prefix, as it has no popup number.
  std::string prefix = "menu " + std::to_string(nPopup) + " ";
  for (const std::string& line : Since(mark, prefix)) out.push_back(line.substr(prefix.size()));
  return out;
}

void CProbedProgram::Command(UINT nID) const { ::PostMessageW(m_hFrame, WM_COMMAND, MAKEWPARAM(nID, 0), 0); }

// The message is posted, not sent, so a program that stops at a question cannot hold the caller
// beyond the timeout. A program that is not running counts as closed.
bool CProbedProgram::Close(DWORD timeoutMs) {
  if (!IsRunning()) return true;
  ::PostMessageW(m_hFrame, WM_CLOSE, 0, 0);
  return ::WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD CProbedProgram::ExitCode() const {
  // Also the answer when nothing was launched, so this value alone does not prove that the program
  // is running.
  DWORD code = STILL_ACTIVE;
  if (m_pi.hProcess) ::GetExitCodeProcess(m_pi.hProcess, &code);
  return code;
}

void CProbedProgram::Kill() {
  if (!IsRunning()) return;
  ::TerminateProcess(m_pi.hProcess, 99);
  ::WaitForSingleObject(m_pi.hProcess, 10000);
}

// Tests the condition at least once. It sleeps without pumping messages, so it suits conditions
// that another process fulfils.
bool WaitUntil(const std::function<bool()>& condition) {
  DWORD start = ::GetTickCount();
  while (!condition()) {
    if (::GetTickCount() - start > CProbedProgram::kWaitMs) return false;
    ::Sleep(15);
  }
  return true;
}

void ClickAt(HWND hWnd, POINT pt) {
  ::PostMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  ::PostMessageW(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

// The move halfway gives the program a drag step before the end point: from 0 to 100 it sees 50,
// then 100.
void DragFromTo(HWND hWnd, POINT from, POINT to) {
  ::PostMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  ::PostMessageW(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
  ::PostMessageW(hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  ::PostMessageW(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

// The low word is the repeat count and the high word begins with the scan code. 0xC000 there sets
// the two top bits, which mark a key that was down and is now released.
void PressKey(HWND hWnd, UINT vk) {
  // The program's own loop turns the key into its character or its accelerator's command.
  UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(hWnd, WM_KEYDOWN, vk, MAKELPARAM(1, scan));
  ::PostMessageW(hWnd, WM_KEYUP, vk, MAKELPARAM(1, scan | 0xC000));
}

// Sent rather than posted, so the text is in place on return unless the window fails to answer in
// time, which is not reported.
void SetWindowTextOf(HWND hWnd, const wchar_t* text) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, CProbedProgram::kWaitMs, &result);
}
