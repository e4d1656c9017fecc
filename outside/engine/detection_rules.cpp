#include "detection_rules.h"

#include <windows.h>

#include <cwchar>

namespace {

wchar_t Fold(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
  return wchar_t(reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(UINT_PTR(c)))));
}

bool SameChar(wchar_t a, wchar_t b, bool caseSensitive) {
  return a == b || (!caseSensitive && Fold(a) == Fold(b));
}

// One literal run of a pattern: [begin, end) of the pattern's text, each "\\" still two characters.
struct Run {
  size_t begin, end, length;  // length: characters once each "\\" stands for one
};

// The run's character at pattern position j and the step to the next one.
wchar_t RunChar(const std::wstring& pattern, size_t j, size_t* step) {
  wchar_t c = pattern[j];
  *step = (c == L'\\' && j + 1 < pattern.size() && pattern[j + 1] == L'\\') ? 2 : 1;
  return c;
}

// Position of the first occurrence of the run in text at or after from, or npos. Works on the
// pattern's own characters: no copy of the run is made per record.
size_t FindRun(const std::wstring& text, const std::wstring& pattern, const Run& run, size_t from,
               bool caseSensitive) {
  if (run.length > text.size()) return std::wstring::npos;
  // Most places fail on their first character: that one is tested against a folded copy.
  size_t firstStep = 1;
  const wchar_t first = RunChar(pattern, run.begin, &firstStep);
  const wchar_t firstFolded = caseSensitive ? first : Fold(first);
  const wchar_t* chars = text.data();
  const size_t last = text.size() - run.length;
  for (size_t at = from; at <= last; ++at) {
    wchar_t c = chars[at];
    if (c != first && (caseSensitive || Fold(c) != firstFolded)) continue;
    size_t j = run.begin + firstStep, t = at + 1, step = 1;
    while (j < run.end && SameChar(chars[t], RunChar(pattern, j, &step), caseSensitive)) {
      j += step;
      ++t;
    }
    if (j >= run.end) return at;
  }
  return std::wstring::npos;
}

}  // namespace

bool PatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive) {
  // The literal runs between wildcards must follow one another.
  size_t at = 0, i = 0;
  while (i <= pattern.size()) {
    Run run{i, i, 0};
    size_t step = 1;
    while (run.end < pattern.size() && pattern[run.end] != L'*') {
      RunChar(pattern, run.end, &step);
      run.end += step;
      ++run.length;
    }
    if (run.length) {
      size_t found = FindRun(path, pattern, run, at, caseSensitive);
      if (found == std::wstring::npos) return false;
      at = found + run.length;
    }
    i = run.end + 1;  // past the "*"
  }
  return true;
}

bool OptionsMatch(const DetectionPolicy& policy, uint32_t operation) {
  if (policy.options.empty()) return true;
  bool any = policy.relation == kRelationOr;
  for (const DetectionOption& option : policy.options) {
    bool holds = false;
    if (option.type == kOptionOperation && option.op == kOperatorEqual) {
      wchar_t* end = nullptr;
      unsigned long value = std::wcstoul(option.value.c_str(), &end, 10);
      holds = end != option.value.c_str() && *end == L'\0' && value == operation;
    }
    if (any && holds) return true;
    if (!any && !holds) return false;
  }
  return !any;
}

bool PolicyMatches(const DetectionPolicy& policy, const std::wstring& path, uint32_t operation) {
  return OptionsMatch(policy, operation) &&
         PatternMatches(policy.pattern, path, policy.caseSensitivity != 0);
}
