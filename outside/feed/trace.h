// Recorded activity for the demo feed: the trace format and its reader.
//
// UTF-8 text, first line "tarvik-trace 1". Blank lines and lines starting with # are skipped.
// Each other line is
//   <time ms> <kind> <process> key=value ...
// where a value with blanks is written in double quotes ("" for one quote) and may use the
// variables %DEMO% %TEMP% %WINDOWS% %SYSTEM%. A block
//   <time ms> repeat <count> every <ms> {
//     <time ms within one round> <kind> <process> ...
//   }
// plays its lines count times, one round every ms from its time. Times never go back within the
// lines or within a block; played lines are ordered by time, a tie kept in the written order.
// Each kind's fields are listed in kTraceKinds (trace.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TraceLine {
  int number = 0;  // in the file, for messages
  uint64_t timeMs = 0;
  std::wstring kind;
  std::wstring process;
  std::map<std::wstring, std::wstring> fields;

  const std::wstring& Field(const wchar_t* name) const;  // empty when absent
  bool Has(const wchar_t* name) const { return fields.count(name) != 0; }
};

using TraceVariables = std::map<std::wstring, std::wstring>;  // "DEMO" -> "C:\\...\\TarvikDemo"

// What a kind is and needs.
enum class TraceTarget { kFile, kProcess, kRegistry, kNetwork };
struct TraceKind {
  const wchar_t* name;
  TraceTarget target;
  const wchar_t* required;  // field names separated by blanks
  const wchar_t* numbers;   // fields that must be numbers when given
};
const TraceKind* FindTraceKind(const std::wstring& name);

// Reads a whole trace. On an error returns false with *error naming the line, and no lines.
bool ReadTrace(const std::string& utf8, const TraceVariables& variables,
               std::vector<TraceLine>* lines, std::wstring* error);
bool ReadTraceFile(const std::wstring& path, const TraceVariables& variables,
                   std::vector<TraceLine>* lines, std::wstring* error);

// Numbers as the trace writes them: decimal or 0x hex.
bool ParseTraceNumber(const std::wstring& text, uint64_t* value);
