// The engine's private feed from other processes: a message-mode named pipe
// \\.\pipe\KordoEngineFeed-<process id>, served while the engine lives when TARVIK_ENGINE_FEED is
// set (to anything) as the engine is made. Local clients only.
//
// One request per message: a UTF-16 line (a trailing CR/LF is allowed), a verb and its fields,
// separated by blanks; a field with blanks is written in double quotes, "" standing for one quote.
// Addresses are dotted (a.b.c.d), numbers decimal or 0x hex.
//   conversation <pid> <local address> <local port> <remote address> <remote port> <protocol>
//   http <pid> <host> <url> <content type>
//   mail <pid> <sender name> <sender email> <subject>
//   detection <pid> <severity> <summary> <path>
//   dns <pid> <host name> <address>
//   hostname <address> <name>
//   fail <Interface.Method> <hresult>
//   clear-failures
//   journal          the answer "ok" is followed by the engine's journal, one call a line
//   clear-journal
// The answer is one UTF-16 message of lines joined by "\n": "ok", or "error 0x%08X" and a line
// saying what was wrong with the request; a success other than S_OK adds "result 0x%08X".
// Not here: requests larger than kMaxRequestChars (answered with an error), more than
// kMaxClients connections at once (the others wait for an instance).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

struct IQznEngineFeed;

class FeedPipe {
 public:
  static constexpr DWORD kMaxRequestChars = 4096;
  static constexpr LONG kMaxClients = 8;

  // Null when the variable is unset or the pipe cannot be made (another engine of this process
  // already serves it). The feed is not counted: its owner destroys the pipe before itself.
  static std::unique_ptr<FeedPipe> StartIfAsked(IQznEngineFeed* feed);
  static std::wstring NameFor(DWORD processId);
  // The answer to one request line, as the pipe sends it.
  static std::wstring Answer(IQznEngineFeed* feed, const std::wstring& line);

  // Ends every connection and waits for the pipe's threads.
  ~FeedPipe();
  FeedPipe(const FeedPipe&) = delete;
  FeedPipe& operator=(const FeedPipe&) = delete;

 private:
  struct State;
  explicit FeedPipe(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
