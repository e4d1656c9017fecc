// The engine's feed from other processes: requests over its named pipe reach the same feed the
// in-process tests use, and no request, however bad, stops the engine.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine_feed.h"
#include "qzn_engine.h"

namespace {

// Owns a BSTR for one call. Used as a temporary, it is freed at the end of the full expression, so
// it suits in-parameters and not a pointer that must outlive the call.
struct Bstr {
  explicit Bstr(const wchar_t* text) : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

// Takes over a BSTR returned through an out-parameter: copies it by its stored length, then frees
// it. A null BSTR is a valid empty string and SysFreeString accepts null, so neither needs a check
// by the caller.
std::wstring Take(BSTR text) {
  std::wstring copy = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return copy;
}

// The name carries the id of this test process, and AnswersASecondProcess hands the same id to its
// client so that both reach the same pipe.
std::wstring PipeName() {
  return L"\\\\.\\pipe\\KordoEngineFeed-" + std::to_wstring(GetCurrentProcessId());
}

// The answer to one message of raw bytes, or "(none N)" with the error when none came.
std::wstring CallBytes(const void* bytes, DWORD size) {
  // An answer longer than these 8192 characters makes the call fail with ERROR_MORE_DATA, so it
  // shows up as a "(none N)" text and not as a cut answer.
  std::vector<wchar_t> reply(8192);
  DWORD read = 0;
  // Connects, sends one message, reads one answer and closes, waiting up to 20 seconds for an
  // instance. The cast is there because the API takes a non-const pointer for the request.
  if (!CallNamedPipeW(PipeName().c_str(), const_cast<void*>(bytes), size, reply.data(),
                      DWORD(reply.size() * sizeof(wchar_t)), &read, 20000)) {
    return L"(none " + std::to_wstring(GetLastError()) + L")";
  }
  return std::wstring(reply.data(), read / sizeof(wchar_t));
}

// A connection of our own, as a client that keeps one does: wait for a free instance and try
// again when another client took it first.
HANDLE Connect() {
  DWORD start = GetTickCount();
  for (;;) {
    HANDLE pipe = CreateFileW(PipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // Only a busy pipe is worth another try. Any other error goes straight back with GetLastError
    // intact, so a pipe that does not exist yet counts as a failure and is not waited for.
    if (pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) return pipe;
    // The unsigned subtraction stays right when the tick count wraps past zero.
    if (GetTickCount() - start > 20000) return INVALID_HANDLE_VALUE;
    // The result is ignored on purpose: a free instance can be taken before the next CreateFileW,
    // and a timeout just leads back to the 20-second check above.
    WaitNamedPipeW(PipeName().c_str(), 1000);
  }
}

// Sends the characters without a terminating zero, so an empty line becomes a message of zero
// bytes.
std::wstring Call(const std::wstring& line) {
  return CallBytes(line.data(), DWORD(line.size() * sizeof(wchar_t)));
}

class EngineFeedPipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Asks for the feed. The variable belongs to the whole process, so it is cleared right after
    // creation and before the assert, which could leave SetUp early; the last test depends on its
    // absence.
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", L"1");
    HRESULT hr = CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL,
                                  IID_IQznGraphManager, reinterpret_cast<void**>(&graph_));
    SetEnvironmentVariableW(L"TARVIK_ENGINE_FEED", nullptr);
    ASSERT_EQ(hr, S_OK) << "the engine is not registered in the prefix";
  }
  void TearDown() override {
    // The pointer is null when SetUp failed or a test let the engine go itself. The release has to
    // come before CoUninitialize.
    if (graph_) graph_->Release();
    CoUninitialize();
  }

  // Returns the log module with a reference the caller must release, or null. FindModule is given
  // the class id as text; its 38 characters and the zero fit the buffer of 40.
  IQznLogModule* LogModule() {
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_QznLogModule, clsid, 40);
    IDispatch* part = nullptr;
    EXPECT_EQ(graph_->FindModule(Bstr(clsid), &part), S_OK);
    IQznLogModule* logModule = nullptr;
    if (part) {
      part->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&logModule));
      part->Release();
    }
    return logModule;
  }

  // The log of the type with a reference for the caller, or null.
  IQznLogObject* LogOfType(LONG type) {
    IQznLogModule* logModule = LogModule();
    IQznLogObject* log = nullptr;
    if (logModule && logModule->GetLogObjectByType(type, &log) != S_OK) log = nullptr;
    if (logModule) logModule->Release();
    return log;
  }

  // One field's text of the rows of a log (by type) that match the filter; "(no log)" if absent.
  std::vector<std::wstring> Column(LONG type, const wchar_t* filter, const wchar_t* field) {
    // An absent log yields one "(no log)" row, so it can't pass for an empty result. A filter that
    // CreateRecordSet turns down does give the same empty list as a filter without matches.
    std::vector<std::wstring> texts;
    IQznLogModule* logModule = LogModule();
    IQznLogObject* log = nullptr;
    if (!logModule || logModule->GetLogObjectByType(type, &log) != S_OK) {
      if (logModule) logModule->Release();
      return {L"(no log)"};
    }
    IQznPropertySchema* schema = nullptr;
    log->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&schema));
    LONG index = -1;
    schema->GetIndex(Bstr(field), &index);
    IQznRecordSet* set = nullptr;
    if (schema->CreateRecordSet(Bstr(filter), -1, 1, 1, &set) == S_OK) {
      LONG rows = 0;
      set->GetCount(&rows);
      for (LONG row = 0; row < rows; ++row) {
        BSTR text = nullptr;
        set->GetFieldText(row, index, &text);
        texts.push_back(Take(text));
      }
      set->Release();
    }
    schema->Release();
    log->Release();
    logModule->Release();
    return texts;
  }

  IQznGraphManager* graph_ = nullptr;
};

using Texts = std::vector<std::wstring>;

TEST_F(EngineFeedPipe, EachVerbReachesTheEngine) {
  struct Case {
    const wchar_t* line;
    LONG type;  // the log that shows it, 0 for none
    const wchar_t* filter;
    const wchar_t* field;
    const wchar_t* text;
  };
  // Within one log each case has its own pid, so the filter finds exactly one row. The cases also
  // cover the syntax: 0x1006 is pid 4102, tabs separate as spaces do, a trailing line break is
  // dropped, "" is an empty argument, and a doubled quote inside quotes stands for one, so "Say
  // ""hi"" " keeps its last space.
  const Case cases[] = {
      {L"conversation 4101 192.168.0.1 49152 192.0.2.7 443 TCP", 3, L"pid = 4101", L"ip2",
       L"192.0.2.7"},
      {L"conversation 0x1006 10.0.0.2 0 198.51.100.9 65535 \"UDP\"\r\n", 3, L"pid = 4102",
       L"port2", L"65535"},
      {L"http 4101 dl.example.test http://dl.example.test/update.exe application/octet-stream",
       2, L"pid = 4101", L"requestedurl", L"http://dl.example.test/update.exe"},
      {L"mail 4101 \"Bob Smith\" bob@example.test \"Say \"\"hi\"\" \"", 1, L"pid = 4101",
       L"subject", L"Say \"hi\" "},
      {L"mail\t4103\t\"\"\tnobody@example.test\tx", 1, L"pid = 4103", L"sendername", L""},
      {L"dns 4101 mail.example.test 198.51.100.25", 4, L"pid = 4101", L"hostname",
       L"mail.example.test"},
      {L"detection 4101 8 \"Writes into the system folder\" C:\\Windows\\drop.dll", 11, L"pid = 4101",
       L"summary", L"Writes into the system folder"},
      {L"detection 4104 0x4 \"\" x", 11, L"pid = 4104", L"severity", L"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(Call(c.line), L"ok");
    EXPECT_EQ(Column(c.type, c.filter, c.field), Texts{c.text});
  }

  IDispatch* part = nullptr;
  wchar_t clsid[40] = {};
  StringFromGUID2(CLSID_QznDNSAnalyzer, clsid, 40);
  ASSERT_EQ(graph_->FindModule(Bstr(clsid), &part), S_OK);
  IQznDNSAnalyzer* dns = nullptr;
  part->QueryInterface(IID_IQznDNSAnalyzer, reinterpret_cast<void**>(&dns));
  part->Release();
  ASSERT_NE(dns, nullptr);
  const ULONG server = 7u << 24 | 2u << 16 | 0u << 8 | 192u;  // 192.0.2.7 as the logs keep it
  BSTR name = nullptr;
  // Asked before the hostname request, so the name found afterwards can only have come from that
  // request.
  EXPECT_EQ(dns->LookupHostName(server, &name), S_FALSE);
  EXPECT_EQ(Call(L"hostname 192.0.2.7 www.example.test"), L"ok");
  EXPECT_EQ(dns->LookupHostName(server, &name), S_OK);
  EXPECT_EQ(Take(name), L"www.example.test");
  dns->Release();

  // A field becomes one of the engine's own, and the module's again.
  IQznLogObject* conversations = LogOfType(3);
  ASSERT_NE(conversations, nullptr);
  LONG id = 0;
  conversations->get_ID(&id);
  // Reads the flags of field 1 afresh on each call and tests bit 4. A failed lookup also reads as
  // false, which is why the true case is checked first.
  auto excluded = [&] {
    IQznPropertySchema* schema = nullptr;
    conversations->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&schema));
    IQznPropertyInfo* info = nullptr;
    LONG flags = 0;
    if (schema && schema->GetPropertyInfo(1, &info) == S_OK) {
      info->get_Flags(&flags);
      info->Release();
    }
    if (schema) schema->Release();
    return (flags & 4) != 0;
  };
  // The request names the log by its own id, not by its type 3, then gives the field index and 1
  // to set or 0 to undo.
  EXPECT_EQ(Call(L"exclude " + std::to_wstring(id) + L" 1 1"), L"ok");
  EXPECT_TRUE(excluded());
  EXPECT_EQ(Call(L"exclude " + std::to_wstring(id) + L" 1 0"), L"ok");
  EXPECT_FALSE(excluded());
  conversations->Release();

  // 0x80004005 is E_FAIL, so Run must return exactly the code that the request planted, and S_OK
  // once the failures are cleared.
  EXPECT_EQ(Call(L"fail IQznGraphManager.Run 0x80004005"), L"ok");
  EXPECT_EQ(graph_->Run(), E_FAIL);
  EXPECT_EQ(Call(L"clear-failures"), L"ok");
  EXPECT_EQ(graph_->Run(), S_OK);
  graph_->Stop();
}

TEST_F(EngineFeedPipe, BadRequestsGetAnErrorAnswerAndTheEngineGoesOn) {
  // Most rows are a good request with one thing wrong: a verb in the wrong case, an argument too
  // few or too many, a number just over its limit (octet 256, port 65536), a quote left open or
  // closed in mid-word. The last row shows that one message may not carry two requests.
  const wchar_t* const bad[] = {
      L"",
      L"   ",
      L"bogus 1 2",
      L"Conversation 1 1.2.3.4 1 5.6.7.8 2 TCP",
      L"conversation 1 1.2.3.4 1 5.6.7.8 2",
      L"conversation 1 1.2.3.4 1 5.6.7.8 2 TCP extra",
      L"conversation x 1.2.3.4 1 5.6.7.8 2 TCP",
      L"conversation -1 1.2.3.4 1 5.6.7.8 2 TCP",
      L"conversation 99999999999 1.2.3.4 1 5.6.7.8 2 TCP",
      L"conversation 1 1.2.3.256 1 5.6.7.8 2 TCP",
      L"conversation 1 1.2.3 1 5.6.7.8 2 TCP",
      L"conversation 1 1.2.3.4.5 1 5.6.7.8 2 TCP",
      L"conversation 1 1..3.4 1 5.6.7.8 2 TCP",
      L"conversation 1 1.2.3.4 65536 5.6.7.8 2 TCP",
      L"http 1 host \"unclosed url",
      L"http 1 host \"url\"next type",
      L"mail 1 a\"b c d",
      L"dns 1 name 1.2.3.x",
      L"detection 1 severe summary path",
      L"detection 1 8 summary",
      L"hostname name-only",
      L"fail IQznGraphManager.Run not-a-code",
      L"fail IQznGraphManager.Runn 0x80004005",  // the engine's own refusal
      L"clear-failures now",
      L"exclude 1 0",
      L"exclude x 0 1",
      L"exclude 1 0 2",
      L"exclude 999999 0 1",  // no such log
      L"http 1 a b c\nhttp 1 a b c",
  };
  for (const wchar_t* line : bad) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(line)));
    std::wstring answer = Call(line);
    // The first 16 characters are the word "error", a space and the ten-character code, here
    // E_INVALIDARG. Whatever text follows is left unchecked.
    EXPECT_EQ(answer.substr(0, 16), L"error 0x80070057") << testing::PrintToString(answer);
  }
  // The refused conversations with a readable pid use pid 1, so a row here means that a request
  // was carried out in part before its bad argument was noticed.
  EXPECT_EQ(Column(3, L"pid = 1", L"ip1"), Texts{}) << "a refused conversation was logged";

  const char odd[] = "abc";  // not whole UTF-16 characters
  EXPECT_EQ(CallBytes(odd, 3).substr(0, 16), L"error 0x80070057");
  // Apart from its length this request is well formed: 12 + 5000 + 11 characters, or 10046 bytes.
  // Nothing but the size can be the reason for the refusal.
  std::wstring longLine = L"http 1 host " + std::wstring(5000, L'u') + L" text/plain";
  EXPECT_EQ(Call(longLine).substr(0, 16), L"error 0x80070057");
  // Also covers the http rows of the table above, which use pid 1 too.
  EXPECT_EQ(Column(2, L"pid = 1", L"host"), Texts{}) << "an over-long request was used";

  EXPECT_EQ(Call(L"conversation 4201 1.2.3.4 1 5.6.7.8 2 TCP"), L"ok");
  EXPECT_EQ(Column(3, L"pid = 4201", L"ip1"), Texts{L"1.2.3.4"});
}

TEST_F(EngineFeedPipe, ClientsThatGoEarlyOrStayIdleLeaveOthersServed) {
  // One that goes without its answer, one that goes without a word: neither stops the engine.
  for (bool speaks : {true, false}) {
    HANDLE pipe = Connect();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    if (speaks) {
      std::wstring line = L"conversation 4301 1.2.3.4 1 5.6.7.8 2 TCP";
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(pipe, line.data(), DWORD(line.size() * 2), &written, nullptr));
    }
    // Closes without reading, so the engine finds its client gone either while answering or while
    // waiting for a request.
    CloseHandle(pipe);
  }
  // Two that hold their connection and say nothing.
  HANDLE idle[2] = {};
  for (HANDLE& h : idle) {
    h = Connect();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  }
  // Both idle connections are still open here, so the engine can't be serving its clients strictly
  // one after another.
  EXPECT_EQ(Call(L"conversation 4302 1.2.3.4 1 5.6.7.8 2 TCP"), L"ok");
  // Whether the request of the client that went early was carried out is not promised: a pipe
  // may drop what its closed end never waited for.
  // A connection serves many requests.
  DWORD mode = PIPE_READMODE_MESSAGE;
  // A client's handle starts in byte mode, and TransactNamedPipe fails unless it reads by message.
  SetNamedPipeHandleState(idle[0], &mode, nullptr, nullptr);
  for (int round = 0; round < 3; ++round) {
    std::wstring line = L"hostname 5.6.7.8 host" + std::to_wstring(round);
    wchar_t reply[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(TransactNamedPipe(idle[0], line.data(), DWORD(line.size() * 2), reply,
                                  sizeof reply, &read, nullptr))
        << GetLastError();
    EXPECT_EQ(std::wstring(reply, read / 2), L"ok");
  }
  for (HANDLE h : idle) CloseHandle(h);
}

TEST_F(EngineFeedPipe, ManyClientsAtOnceAreAllAnswered) {
  // More clients than the pipe serves at a time: the others wait for an instance.
  constexpr int kClients = 12, kEach = 20;
  std::vector<std::thread> clients;
  // Sized before the threads start, with one element for each, so they count without a lock. The
  // main thread reads the counts after the joins.
  std::vector<int> answered(kClients, 0);
  for (int c = 0; c < kClients; ++c) {
    // The client number is captured by value because the loop goes on changing it. The threads use
    // just the pipe and no COM, so they need no apartment of their own.
    clients.emplace_back([c, &answered] {
      for (int i = 0; i < kEach; ++i) {
        std::wstring line = L"conversation " + std::to_wstring(4500 + c) + L" 10.0.0.1 " +
                            std::to_wstring(1000 + i) + L" 192.0.2.7 80 TCP";
        // Each request on a connection of its own, waiting its turn as a client does.
        HANDLE pipe = Connect();
        // A lost connection is not reported here; it shows as a count below kEach after the joins.
        if (pipe == INVALID_HANDLE_VALUE) continue;
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
        wchar_t reply[64] = {};
        DWORD read = 0;
        if (TransactNamedPipe(pipe, line.data(), DWORD(line.size() * 2), reply, sizeof reply, &read, nullptr) &&
            std::wstring(reply, read / 2) == L"ok") {
          ++answered[c];
        }
        CloseHandle(pipe);
      }
    });
  }
  // This thread pumps no messages while it waits, so the engine has to answer without its help.
  for (std::thread& t : clients) t.join();
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(answered[c], kEach);
    std::wstring filter = L"pid = " + std::to_wstring(4500 + c);
    // Client c logs under pid 4500 + c, so a lost, doubled or mixed-up request changes a row count
    // even when the answers were right.
    EXPECT_EQ(Column(3, filter.c_str(), L"port1").size(), size_t(kEach));
  }
}

TEST_F(EngineFeedPipe, AnswersASecondProcess) {
  wchar_t exe[MAX_PATH * 2] = {};
  GetFullPathNameW(TARVIK_ENGINE_FEED_CLIENT, MAX_PATH * 2, exe, nullptr);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" " +
                         std::to_wstring(GetCurrentProcessId()) +
                         L" \"conversation 4401 10.0.0.1 1234 192.0.2.7 80 TCP\"";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  // The pipe was made with both ends inheritable; the child should get the write end alone.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  // The command line is passed from a writable string because CreateProcessW may modify it. Handle
  // inheritance must be on for the child to use the write end.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &pi))
      << GetLastError();
  // Our copy of the write end has to go before the loop, or ReadFile would wait forever after the
  // child exits.
  CloseHandle(writeEnd);
  std::string output;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got) output.append(chunk, got);
  CloseHandle(readEnd);
  // Waiting comes after reading to the end: a child blocked on a full pipe would never exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Starts as a failure, so an exit code that can't be read does not pass for success.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u) << output;
  EXPECT_EQ(output, "ok");
  EXPECT_EQ(Column(3, L"pid = 4401", L"ip1"), Texts{L"10.0.0.1"});
}

TEST_F(EngineFeedPipe, GoesWithTheEngineAndIsAbsentWhenNotAskedFor) {
  // Shows that the pipe exists first, so that its absence after the release means something.
  ASSERT_TRUE(WaitNamedPipeW(PipeName().c_str(), 20000));
  graph_->Release();
  // Keeps TearDown from releasing the old engine again if the creation below fails.
  graph_ = nullptr;
  // With no instance of the pipe left, the wait returns at once whatever timeout is given.
  EXPECT_FALSE(WaitNamedPipeW(PipeName().c_str(), NMPWAIT_USE_DEFAULT_WAIT));

  // SetUp has already cleared the variable, so this engine is created without asking for the feed.
  ASSERT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                             reinterpret_cast<void**>(&graph_)),
            S_OK);
  HANDLE pipe = CreateFileW(PipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // Read straight after the open, before another call can replace it. ERROR_PIPE_BUSY would mean a
  // pipe exists with its instances taken; ERROR_FILE_NOT_FOUND means there is none.
  DWORD error = GetLastError();
  EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
}

}  // namespace
