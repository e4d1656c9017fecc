#include "feed_pipe.h"

#include <ole2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_feed.h"

namespace {

const wchar_t kSwitchVariable[] = L"TARVIK_ENGINE_FEED";
constexpr DWORD kRequestBytes = (FeedPipe::kMaxRequestChars + 2) * sizeof(wchar_t);  // + CR LF
constexpr DWORD kReplyBytes = 1024;

struct Bstr {
  explicit Bstr(const std::wstring& text) : b(SysAllocStringLen(text.data(), UINT(text.size()))) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b; }
  BSTR b;
};

std::wstring HexCode(const wchar_t* word, HRESULT hr) {
  wchar_t text[32] = {};
  swprintf(text, 32, L"%ls 0x%08lX", word, static_cast<unsigned long>(hr));
  return text;
}

// Blank-separated fields; a field in double quotes may hold blanks, "" stands for one quote.
bool SplitFields(const std::wstring& line, std::vector<std::wstring>* fields, std::wstring* why) {
  size_t at = 0;
  while (at < line.size()) {
    wchar_t c = line[at];
    if (c == L' ' || c == L'\t') {
      ++at;
      continue;
    }
    std::wstring field;
    if (c == L'"') {
      ++at;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] == L'"') {
          if (at + 1 < line.size() && line[at + 1] == L'"') {
            field += L'"';
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        field += line[at++];
      }
      if (!closed) {
        *why = L"a quoted field is not closed";
        return false;
      }
      if (at < line.size() && line[at] != L' ' && line[at] != L'\t') {
        *why = L"a quoted field runs into the next";
        return false;
      }
    } else {
      while (at < line.size() && line[at] != L' ' && line[at] != L'\t') {
        if (line[at] == L'"') {
          *why = L"a quote inside an unquoted field";
          return false;
        }
        field += line[at++];
      }
    }
    fields->push_back(field);
  }
  return true;
}

bool ParseNumber(const std::wstring& text, unsigned long long max, ULONG* value) {
  if (text.empty() || !iswdigit(text[0])) return false;  // no sign, no blanks
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long n = wcstoull(text.c_str(), &end, 0);
  if (errno == ERANGE || end != text.c_str() + text.size() || n > max) return false;
  *value = ULONG(n);
  return true;
}

// Dotted text to the network byte order the logs keep: the first part in the lowest byte.
bool ParseAddress(const std::wstring& text, ULONG* value) {
  ULONG result = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    size_t dot = text.find(L'.', at);
    if ((part < 3) != (dot != std::wstring::npos)) return false;
    std::wstring piece = text.substr(at, part < 3 ? dot - at : std::wstring::npos);
    if (piece.empty() || piece.size() > 3) return false;
    for (wchar_t c : piece) {
      if (c < L'0' || c > L'9') return false;
    }
    ULONG byte = ULONG(wcstoul(piece.c_str(), nullptr, 10));
    if (byte > 255) return false;
    result |= byte << (8 * part);
    at = dot + 1;
  }
  *value = result;
  return true;
}

struct Verb {
  const wchar_t* name;
  size_t fields;  // after the verb
  const wchar_t* usage;
};
const Verb kVerbs[] = {
    {L"conversation", 6, L"conversation <pid> <address> <port> <address> <port> <protocol>"},
    {L"http", 4, L"http <pid> <host> <url> <content type>"},
    {L"mail", 4, L"mail <pid> <sender name> <sender email> <subject>"},
    {L"detection", 4, L"detection <pid> <severity> <summary> <path>"},
    {L"dns", 3, L"dns <pid> <host name> <address>"},
    {L"hostname", 2, L"hostname <address> <name>"},
    {L"fail", 2, L"fail <Interface.Method> <hresult>"},
    {L"clear-failures", 0, L"clear-failures"},
    {L"exclude", 3, L"exclude <log id> <field index> <0|1>"},
    {L"journal", 0, L"journal"},
    {L"clear-journal", 0, L"clear-journal"},
};

std::wstring Refuse(const std::wstring& why) { return HexCode(L"error", E_INVALIDARG) + L"\n" + why; }

// The feed call for a request whose fields have the verb's count; *why names a bad field.
HRESULT Call(IQznEngineFeed* feed, const std::wstring& verb, const std::vector<std::wstring>& f,
             std::wstring* why) {
  ULONG pid = 0, a1 = 0, p1 = 0, a2 = 0, p2 = 0, code = 0;
  auto pidOk = [&](const std::wstring& text) {
    if (ParseNumber(text, 0xFFFFFFFFull, &pid)) return true;
    *why = L"not a process id: " + text;
    return false;
  };
  auto addressOk = [&](const std::wstring& text, ULONG* value) {
    if (ParseAddress(text, value)) return true;
    *why = L"not a dotted address: " + text;
    return false;
  };
  auto portOk = [&](const std::wstring& text, ULONG* value) {
    if (ParseNumber(text, 0xFFFF, value)) return true;
    *why = L"not a port: " + text;
    return false;
  };
  if (verb == L"conversation") {
    if (!pidOk(f[1]) || !addressOk(f[2], &a1) || !portOk(f[3], &p1) || !addressOk(f[4], &a2) ||
        !portOk(f[5], &p2)) {
      return E_INVALIDARG;
    }
    return feed->AddConversation(pid, a1, p1, a2, p2, Bstr(f[6]));
  }
  if (verb == L"http") {
    if (!pidOk(f[1])) return E_INVALIDARG;
    return feed->AddHttpRequest(pid, Bstr(f[2]), Bstr(f[3]), Bstr(f[4]));
  }
  if (verb == L"mail") {
    if (!pidOk(f[1])) return E_INVALIDARG;
    return feed->AddMail(pid, Bstr(f[2]), Bstr(f[3]), Bstr(f[4]));
  }
  if (verb == L"detection") {
    ULONG severity = 0;
    if (!pidOk(f[1])) return E_INVALIDARG;
    if (!ParseNumber(f[2], 0xFFFFFFFFull, &severity)) {
      *why = L"not a severity: " + f[2];
      return E_INVALIDARG;
    }
    return feed->AddDetection(pid, severity, Bstr(f[3]), Bstr(f[4]));
  }
  if (verb == L"dns") {
    if (!pidOk(f[1]) || !addressOk(f[3], &a1)) return E_INVALIDARG;
    return feed->AddDnsQuery(pid, Bstr(f[2]), a1);
  }
  if (verb == L"hostname") {
    if (!addressOk(f[1], &a1)) return E_INVALIDARG;
    return feed->SetHostName(a1, Bstr(f[2]));
  }
  if (verb == L"fail") {
    if (!ParseNumber(f[2], 0xFFFFFFFFull, &code)) {
      *why = L"not an HRESULT: " + f[2];
      return E_INVALIDARG;
    }
    return feed->FailMethod(Bstr(f[1]), HRESULT(code));
  }
  if (verb == L"exclude") {
    ULONG id = 0, index = 0, flag = 0;
    if (!ParseNumber(f[1], 0x7FFFFFFF, &id) || !ParseNumber(f[2], 0x7FFFFFFF, &index) || !ParseNumber(f[3], 1, &flag)) {
      *why = L"not a log id, field index and 0 or 1: " + f[1] + L" " + f[2] + L" " + f[3];
      return E_INVALIDARG;
    }
    return feed->ExcludeProperty(LONG(id), LONG(index), LONG(flag));
  }
  return feed->ClearFailures();
}

// Waits for an overlapped operation or the stop event. A stopped operation is cancelled and
// waited for, so its buffer and OVERLAPPED outlive it.
bool Complete(HANDLE pipe, OVERLAPPED* ov, HANDLE stop, DWORD* bytes, DWORD* error) {
  HANDLE events[2] = {stop, ov->hEvent};
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
    CancelIo(pipe);
    GetOverlappedResult(pipe, ov, bytes, TRUE);
    *error = ERROR_OPERATION_ABORTED;
    return false;
  }
  if (GetOverlappedResult(pipe, ov, bytes, FALSE)) return true;
  *error = GetLastError();
  return false;
}

class Overlapped {
 public:
  Overlapped() { ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (ov_.hEvent) CloseHandle(ov_.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  OVERLAPPED* Reset() {
    HANDLE event = ov_.hEvent;
    ov_ = OVERLAPPED{};
    ov_.hEvent = event;
    ResetEvent(event);
    return &ov_;
  }
  bool ok() const { return ov_.hEvent != nullptr; }

 private:
  OVERLAPPED ov_ = {};
};

}  // namespace

struct FeedPipe::State {
  struct Client {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  IQznEngineFeed* feed = nullptr;
  std::wstring name;
  HANDLE stop = nullptr;   // manual reset: the owner is going
  HANDLE slots = nullptr;  // semaphore of free client places
  HANDLE waiting = nullptr;  // the instance waiting for the next client
  std::thread listener;
  std::mutex lock;  // guards clients (listener thread and destructor)
  std::list<Client> clients;

  ~State() {
    if (waiting) CloseHandle(waiting);
    if (slots) CloseHandle(slots);
    if (stop) CloseHandle(stop);
  }

  HANDLE MakeInstance(bool first) const {
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first) openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(), openMode,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kReplyBytes, kRequestBytes, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
  }

  // One instance always listens or waits for a free place, so the name never disappears
  // between clients: the next is made before the connected one is handed over.
  void Listen() {
    Overlapped ov;
    HANDLE events[2] = {stop, slots};
    while (ov.ok()) {
      while (!waiting) {
        // Out of handles or memory: try again shortly rather than end the feed.
        waiting = MakeInstance(false);
        if (!waiting && WaitForSingleObject(stop, 200) == WAIT_OBJECT_0) return;
      }
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      OVERLAPPED* o = ov.Reset();
      bool connected = ConnectNamedPipe(waiting, o) != FALSE;
      DWORD error = connected ? ERROR_SUCCESS : GetLastError();
      DWORD bytes = 0;
      if (error == ERROR_IO_PENDING) connected = Complete(waiting, o, stop, &bytes, &error);
      if (error == ERROR_PIPE_CONNECTED) connected = true;
      if (!connected) {
        ReleaseSemaphore(slots, 1, nullptr);
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
        // A client that came and went before being served: listen again on the same instance.
        DisconnectNamedPipe(waiting);
        continue;
      }
      HANDLE pipe = waiting;
      waiting = MakeInstance(false);
      std::lock_guard<std::mutex> hold(lock);
      for (auto it = clients.begin(); it != clients.end();) {
        if (it->done) {
          it->thread.join();
          it = clients.erase(it);
        } else {
          ++it;
        }
      }
      clients.emplace_back();
      Client& client = clients.back();
      client.thread = std::thread([this, pipe, &client] {
        Serve(pipe);
        client.done = true;
      });
    }
  }

  // Answers one connected client's requests until it goes or the owner does.
  void Serve(HANDLE pipe) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Overlapped ov;
    std::vector<uint8_t> buffer(kRequestBytes);
    while (ov.ok()) {
      std::vector<uint8_t> request;
      bool tooLong = false;
      DWORD error = ERROR_SUCCESS;
      for (;;) {
        OVERLAPPED* o = ov.Reset();
        DWORD bytes = 0;
        bool read = ReadFile(pipe, buffer.data(), DWORD(buffer.size()), nullptr, o) != FALSE;
        error = read ? ERROR_SUCCESS : GetLastError();
        if (read || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
          read = Complete(pipe, o, stop, &bytes, &error);
          if (read) error = ERROR_SUCCESS;
        }
        if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) break;
        // The rest of an over-long message is read and dropped.
        if (!tooLong) request.insert(request.end(), buffer.begin(), buffer.begin() + bytes);
        if (error == ERROR_SUCCESS) break;
        tooLong = true;
        request.clear();
      }
      if (error != ERROR_SUCCESS) break;  // the client went, or the owner is going

      std::wstring reply;
      if (tooLong) {
        reply = Refuse(L"a request is at most " + std::to_wstring(kMaxRequestChars) + L" characters");
      } else if (request.size() % sizeof(wchar_t) != 0) {
        reply = Refuse(L"a request is UTF-16 text");
      } else {
        std::wstring line(request.size() / sizeof(wchar_t), L'\0');
        if (!line.empty()) memcpy(&line[0], request.data(), request.size());
        reply = Answer(feed, line);
      }
      OVERLAPPED* o = ov.Reset();
      DWORD bytes = 0;
      DWORD size = DWORD(reply.size() * sizeof(wchar_t));
      bool wrote = WriteFile(pipe, reply.data(), size, nullptr, o) != FALSE;
      error = wrote ? ERROR_SUCCESS : GetLastError();
      if (wrote || error == ERROR_IO_PENDING) wrote = Complete(pipe, o, stop, &bytes, &error);
      if (!wrote) break;  // a client that does not wait for its answer loses it
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    ReleaseSemaphore(slots, 1, nullptr);
    if (SUCCEEDED(com)) CoUninitialize();
  }
};

std::wstring FeedPipe::NameFor(DWORD processId) {
  return L"\\\\.\\pipe\\KordoEngineFeed-" + std::to_wstring(processId);
}

std::wstring FeedPipe::Answer(IQznEngineFeed* feed, const std::wstring& request) {
  std::wstring line = request;
  // Callers in C often send the terminating zero too.
  while (!line.empty() && line.back() == L'\0') line.pop_back();
  if (!line.empty() && line.back() == L'\n') line.pop_back();
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  if (line.find_first_of(L"\r\n", 0) != std::wstring::npos) return Refuse(L"one line per request");
  if (line.find(L'\0') != std::wstring::npos) return Refuse(L"a request holds no zero character");
  std::vector<std::wstring> fields;
  std::wstring why;
  if (!SplitFields(line, &fields, &why)) return Refuse(why);
  if (fields.empty()) return Refuse(L"an empty request");
  const Verb* verb = nullptr;
  for (const Verb& v : kVerbs) {
    if (fields[0] == v.name) verb = &v;
  }
  if (!verb) return Refuse(L"unknown verb: " + fields[0]);
  if (fields.size() != verb->fields + 1) return Refuse(std::wstring(L"usage: ") + verb->usage);
  // The journal's lines follow the answer's first line.
  if (fields[0] == L"journal") {
    BSTR text = nullptr;
    HRESULT hrRead = feed->ReadJournal(&text);
    std::wstring lines(text ? text : L"", text ? SysStringLen(text) : 0);
    SysFreeString(text);
    if (FAILED(hrRead)) return HexCode(L"error", hrRead);
    if (!lines.empty() && lines.back() == L'\n') lines.pop_back();
    return lines.empty() ? std::wstring(L"ok") : L"ok\n" + lines;
  }
  if (fields[0] == L"clear-journal") {
    HRESULT hrClear = feed->ClearJournal();
    return SUCCEEDED(hrClear) ? std::wstring(L"ok") : HexCode(L"error", hrClear);
  }
  HRESULT hr = Call(feed, fields[0], fields, &why);
  if (!why.empty()) return Refuse(why);
  if (FAILED(hr)) return HexCode(L"error", hr);
  return hr == S_OK ? L"ok" : L"ok\n" + HexCode(L"result", hr);
}

FeedPipe::FeedPipe(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<FeedPipe> FeedPipe::StartIfAsked(IQznEngineFeed* feed) {
  wchar_t value[8] = {};
  if (!feed || GetEnvironmentVariableW(kSwitchVariable, value, 8) == 0) return nullptr;
  auto state = std::make_unique<State>();
  state->feed = feed;
  state->name = NameFor(GetCurrentProcessId());
  state->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state->slots = CreateSemaphoreW(nullptr, kMaxClients, kMaxClients, nullptr);
  // The first instance is made here, so the pipe answers as soon as the engine exists.
  if (state->stop && state->slots) state->waiting = state->MakeInstance(true);
  if (!state->waiting) return nullptr;
  State* s = state.get();
  s->listener = std::thread([s] { s->Listen(); });
  return std::unique_ptr<FeedPipe>(new FeedPipe(std::move(state)));
}

FeedPipe::~FeedPipe() {
  SetEvent(state_->stop);
  if (state_->listener.joinable()) state_->listener.join();
  std::lock_guard<std::mutex> hold(state_->lock);
  for (State::Client& client : state_->clients) client.thread.join();
}
