// Detection policies and how a record is tested against them.
#pragma once

#include <cstdint>
#include <memory>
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

class CompiledPolicy;

struct DetectionPolicy {
  uint32_t id = 0;
  std::wstring pattern;
  std::wstring description;
  long caseSensitivity = 0;  // 0: letters match in either case
  uint32_t severity = 1;
  uint32_t relation = 0;
  std::vector<DetectionOption> options;
  // The policy prepared for matching; whoever changes a member above drops it, and the next
  // Detect builds it again. Guarded like the rest of the policy.
  std::shared_ptr<const CompiledPolicy> compiled;
};

// The record as matching sees it: its path, folded to one letter case at most once however
// many policies ask, and its operation. The path's characters must outlive the subject.
class MatchSubject {
 public:
  MatchSubject(const wchar_t* path, size_t length, uint32_t operation)
      : path_(path ? path : L""), length_(path ? length : 0), operation_(operation) {}
  MatchSubject(const std::wstring& path, uint32_t operation) : MatchSubject(path.data(), path.size(), operation) {}
  MatchSubject(const MatchSubject&) = delete;
  MatchSubject& operator=(const MatchSubject&) = delete;
  const wchar_t* Path(bool caseSensitive);
  size_t Length() const { return length_; }
  uint32_t Operation() const { return operation_; }

 private:
  const wchar_t* path_;
  size_t length_;
  uint32_t operation_;
  const wchar_t* folded_ = nullptr;
  // Most paths fold into the subject itself, without a heap block per record.
  wchar_t inline_[320];
  std::wstring heap_;
};

// A pattern's literal runs, their escapes resolved and their letters folded when case does not
// count, each with a skip table for searching: a record meets a few probes per run instead of
// a test at every position of its path.
class CompiledPattern {
 public:
  CompiledPattern(const std::wstring& pattern, bool caseSensitive);
  bool Matches(MatchSubject& subject) const;
  bool CaseSensitive() const { return caseSensitive_; }

 private:
  // Runs of two or more characters are searched by their windows' last two characters: in a
  // path most pairs occur nowhere in a run, and the window moves by nearly its length.
  static constexpr size_t kPairSlots = 1024;
  static size_t PairSlot(wchar_t a, wchar_t b) { return (size_t(a) * 31u + size_t(b)) & (kPairSlots - 1); }
  struct Run {
    std::wstring text;
    std::vector<uint8_t> shift;  // by pair slot: the least step any pair in that slot allows
  };
  size_t Find(const Run& run, const wchar_t* text, size_t length, size_t from) const;
  std::vector<Run> runs_;
  size_t minLength_ = 0;  // the runs' lengths together: a shorter path cannot hold them
  bool caseSensitive_;
};

class CompiledPolicy {
 public:
  explicit CompiledPolicy(const DetectionPolicy& policy);
  bool Matches(MatchSubject& subject) const;

 private:
  bool OptionsHold(uint32_t operation) const;
  // Each option's operation, or kNever for one that holds for none.
  static constexpr uint64_t kNever = ~0ull;
  std::vector<uint64_t> operations_;
  bool any_;
  CompiledPattern pattern_;
};

// The pattern matches anywhere in the path. In the pattern "\\" stands for one backslash, a
// lone "\" for itself and "*" for any run of characters (also none).
bool PatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive);
// No options: any operation. An option of a type or operator it does not know never holds.
bool OptionsMatch(const DetectionPolicy& policy, uint32_t operation);
bool PolicyMatches(const DetectionPolicy& policy, const std::wstring& path, uint32_t operation);
