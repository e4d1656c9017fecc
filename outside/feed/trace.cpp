#include "trace.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace {

const TraceKind kTraceKinds[] = {
    // Files: the path of the file; create and open take the create outcome (info), all a status.
    {L"create", TraceTarget::kFile, L"path", L"info status"},
    {L"open", TraceTarget::kFile, L"path", L"info status"},
    {L"mkdir", TraceTarget::kFile, L"path", L"info status"},
    {L"opendir", TraceTarget::kFile, L"path", L"info status"},
    {L"close", TraceTarget::kFile, L"path", L"status"},
    {L"closedir", TraceTarget::kFile, L"path", L"status"},
    {L"read", TraceTarget::kFile, L"path", L"length offset status"},
    {L"write", TraceTarget::kFile, L"path", L"length offset status"},
    {L"delete", TraceTarget::kFile, L"path", L"status"},
    {L"rmdir", TraceTarget::kFile, L"path", L"status"},
    {L"rename", TraceTarget::kFile, L"path to", L"status"},
    {L"renamedir", TraceTarget::kFile, L"path to", L"status"},
    // Processes: start (with its thread and image), exit (with its thread), a module loaded.
    {L"start", TraceTarget::kProcess, L"", L""},
    {L"exit", TraceTarget::kProcess, L"", L""},
    {L"load", TraceTarget::kProcess, L"path", L""},
    // Registry: keys as HKLM\... or HKCU\..., a value's name where the operation has one.
    {L"createkey", TraceTarget::kRegistry, L"key", L""},
    {L"openkey", TraceTarget::kRegistry, L"key", L""},
    {L"deletekey", TraceTarget::kRegistry, L"key", L""},
    {L"deletevalue", TraceTarget::kRegistry, L"key value", L""},
    {L"setvalue", TraceTarget::kRegistry, L"key value", L""},
    {L"enumkey", TraceTarget::kRegistry, L"key", L""},
    {L"enumvalue", TraceTarget::kRegistry, L"key value", L""},
    {L"querykey", TraceTarget::kRegistry, L"key", L""},
    {L"queryvalue", TraceTarget::kRegistry, L"key value", L""},
    {L"closekey", TraceTarget::kRegistry, L"key", L""},
    // Network: what the engine's own capture would have seen.
    {L"connect", TraceTarget::kNetwork, L"local lport remote rport", L"lport rport"},
    {L"dns", TraceTarget::kNetwork, L"name address", L""},
    {L"http", TraceTarget::kNetwork, L"host url", L""},
    {L"mail", TraceTarget::kNetwork, L"name email subject", L""},
    {L"hostname", TraceTarget::kNetwork, L"address name", L""},
};

const std::wstring kEmpty;

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
  return wide;
}

std::vector<std::wstring> Words(const wchar_t* list) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (const wchar_t* p = list;; ++p) {
    if (*p == L' ' || *p == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == 0) break;
    } else {
      word += *p;
    }
  }
  return words;
}

// Blank-separated tokens; a quoted part may hold blanks ("" for one quote) and may follow
// "key=" within one token.
bool Tokens(const std::wstring& line, std::vector<std::wstring>* tokens, std::wstring* why) {
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == L' ' || line[at] == L'\t') {
      ++at;
      continue;
    }
    std::wstring token;
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') {
      if (line[at] != L'"') {
        token += line[at++];
        continue;
      }
      ++at;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] == L'"') {
          if (at + 1 < line.size() && line[at + 1] == L'"') {
            token += L'"';
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        token += line[at++];
      }
      if (!closed) {
        *why = L"open quote";
        return false;
      }
    }
    tokens->push_back(token);
  }
  return true;
}

std::wstring Expand(const std::wstring& text, const TraceVariables& variables) {
  std::wstring out;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(L'%', at);
    if (open == std::wstring::npos) break;
    size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    auto found = variables.find(text.substr(open + 1, close - open - 1));
    if (found == variables.end()) {
      out += text.substr(at, close - at);  // not ours: kept, its closing % may open the next
      at = close;
      continue;
    }
    out += text.substr(at, open - at) + found->second;
    at = close + 1;
  }
  return out + text.substr(at);
}

std::wstring AtLine(int number, const std::wstring& why) {
  return L"line " + std::to_wstring(number) + L": " + why;
}

// One event line's tokens (time already taken) into *line.
bool EventLine(const std::vector<std::wstring>& tokens, const TraceVariables& variables,
               TraceLine* line, std::wstring* why) {
  if (tokens.size() < 3) {
    *why = L"a line needs a time, a kind and a process";
    return false;
  }
  const TraceKind* kind = FindTraceKind(tokens[1]);
  if (!kind) {
    *why = L"unknown kind \"" + tokens[1] + L"\"";
    return false;
  }
  line->kind = tokens[1];
  line->process = tokens[2];
  for (size_t i = 3; i < tokens.size(); ++i) {
    size_t equals = tokens[i].find(L'=');
    if (equals == std::wstring::npos || equals == 0) {
      *why = L"\"" + tokens[i] + L"\" is not key=value";
      return false;
    }
    line->fields[tokens[i].substr(0, equals)] = Expand(tokens[i].substr(equals + 1), variables);
  }
  for (const std::wstring& name : Words(kind->required)) {
    if (!line->Has(name.c_str())) {
      *why = L"" + line->kind + L" needs " + name + L"=";
      return false;
    }
  }
  for (const std::wstring& name : Words(kind->numbers)) {
    uint64_t value = 0;
    if (line->Has(name.c_str()) && !ParseTraceNumber(line->Field(name.c_str()), &value)) {
      *why = L"bad number " + name + L"=" + line->Field(name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

const std::wstring& TraceLine::Field(const wchar_t* name) const {
  auto found = fields.find(name);
  return found == fields.end() ? kEmpty : found->second;
}

const TraceKind* FindTraceKind(const std::wstring& name) {
  for (const TraceKind& kind : kTraceKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

bool ParseTraceNumber(const std::wstring& text, uint64_t* value) {
  if (text.empty() || !iswdigit(text[0])) return false;
  wchar_t* end = nullptr;
  errno = 0;
  unsigned long long n = wcstoull(text.c_str(), &end, 0);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  *value = n;
  return true;
}

bool ReadTrace(const std::string& utf8, const TraceVariables& variables,
               std::vector<TraceLine>* lines, std::wstring* error) {
  lines->clear();
  std::wstring text = FromUtf8(utf8);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  std::vector<TraceLine> played;
  struct Block {
    int number;
    uint64_t start, count, every;
    std::vector<TraceLine> lines;
  };
  bool inBlock = false;
  Block block = {};
  uint64_t lastTime = 0, lastInBlock = 0;
  bool header = false;
  int number = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == L'\r') raw.pop_back();
    if (!header) {
      if (raw != L"tarvik-trace 1") {
        *error = AtLine(number, L"not a trace: the first line is not \"tarvik-trace 1\"");
        return false;
      }
      header = true;
      continue;
    }
    size_t first = raw.find_first_not_of(L" \t");
    if (first == std::wstring::npos || raw[first] == L'#') continue;
    std::vector<std::wstring> tokens;
    std::wstring why;
    if (!Tokens(raw, &tokens, &why)) {
      *error = AtLine(number, why);
      return false;
    }
    if (tokens.size() == 1 && tokens[0] == L"}") {
      if (!inBlock) {
        *error = AtLine(number, L"} without repeat");
        return false;
      }
      for (uint64_t round = 0; round < block.count; ++round) {
        for (TraceLine line : block.lines) {
          line.timeMs += block.start + round * block.every;
          played.push_back(line);
        }
      }
      inBlock = false;
      continue;
    }
    uint64_t time = 0;
    if (!ParseTraceNumber(tokens[0], &time)) {
      *error = AtLine(number, L"bad time \"" + tokens[0] + L"\"");
      return false;
    }
    if (tokens.size() >= 2 && tokens[1] == L"repeat") {
      uint64_t count = 0, every = 0;
      if (inBlock || tokens.size() != 6 || !ParseTraceNumber(tokens[2], &count) ||
          tokens[3] != L"every" || !ParseTraceNumber(tokens[4], &every) || tokens[5] != L"{") {
        *error = AtLine(number, inBlock ? L"repeat within repeat"
                                        : L"write repeat as: <time> repeat <count> every <ms> {");
        return false;
      }
      if (time < lastTime) {
        *error = AtLine(number, L"time goes back");
        return false;
      }
      lastTime = time;
      block = Block{number, time, count, every, {}};
      lastInBlock = 0;
      inBlock = true;
      continue;
    }
    TraceLine line;
    line.number = number;
    line.timeMs = time;
    if (!EventLine(tokens, variables, &line, &why)) {
      *error = AtLine(number, why);
      return false;
    }
    uint64_t& last = inBlock ? lastInBlock : lastTime;
    if (time < last) {
      *error = AtLine(number, L"time goes back");
      return false;
    }
    last = time;
    (inBlock ? block.lines : played).push_back(line);
  }
  if (!header) {
    *error = AtLine(1, L"not a trace: empty");
    return false;
  }
  if (inBlock) {
    *error = AtLine(block.number, L"repeat without }");
    return false;
  }
  std::stable_sort(played.begin(), played.end(),
                   [](const TraceLine& a, const TraceLine& b) { return a.timeMs < b.timeMs; });
  *lines = std::move(played);
  return true;
}

bool ReadTraceFile(const std::wstring& path, const TraceVariables& variables,
                   std::vector<TraceLine>* lines, std::wstring* error) {
  lines->clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = path + L": cannot be opened (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != FALSE) && got) {
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  if (!ok) {
    *error = path + L": cannot be read";
    return false;
  }
  if (!ReadTrace(bytes, variables, lines, error)) {
    *error = path + L": " + *error;
    return false;
  }
  return true;
}
