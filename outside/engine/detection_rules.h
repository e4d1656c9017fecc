// Detection policies and how a record is tested against them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Option types, operators and relations as the modules hand them over.
constexpr uint32_t kOptionOperation = 500;  // tests the record's operation code
constexpr uint32_t kOperatorEqual = 1;
constexpr uint32_t kRelationOr = 1;         // any other relation joins the options by AND

struct DetectionOption {
  uint32_t type = kOptionOperation;
  uint32_t op = kOperatorEqual;
  std::wstring value;
};

struct DetectionPolicy {
  uint32_t id = 0;
  std::wstring pattern;
  std::wstring description;
  long caseSensitivity = 0;  // 0: letters match in either case
  uint32_t severity = 1;
  uint32_t relation = 0;
  std::vector<DetectionOption> options;
};

// The pattern matches anywhere in the path. In the pattern "\\" stands for one backslash, a
// lone "\" for itself and "*" for any run of characters (also none).
bool PatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive);
// No options: any operation. An option of a type or operator it does not know never holds.
bool OptionsMatch(const DetectionPolicy& policy, uint32_t operation);
bool PolicyMatches(const DetectionPolicy& policy, const std::wstring& path, uint32_t operation);
