#include "detection_rules.h"

#include <windows.h>

#include <cwchar>

namespace {

wchar_t Fold(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
  return wchar_t(reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(UINT_PTR(c)))));
}

}  // namespace

const wchar_t* MatchSubject::Path(bool caseSensitive) {
  if (caseSensitive) return path_;
  if (!folded_) {
    wchar_t* out = inline_;
    if (length_ > sizeof inline_ / sizeof inline_[0]) {
      heap_.resize(length_);
      out = &heap_[0];
    }
    for (size_t i = 0; i < length_; ++i) out[i] = Fold(path_[i]);
    folded_ = out;
  }
  return folded_;
}

CompiledPattern::CompiledPattern(const std::wstring& pattern, bool caseSensitive) : caseSensitive_(caseSensitive) {
  // Runs end at each "*"; inside a run "\\" is one backslash and a lone "\" is itself.
  Run run;
  for (size_t j = 0; j <= pattern.size(); ++j) {
    if (j == pattern.size() || pattern[j] == L'*') {
      if (!run.text.empty()) runs_.push_back(run);
      run.text.clear();
      continue;
    }
    wchar_t c = pattern[j];
    if (c == L'\\' && j + 1 < pattern.size() && pattern[j + 1] == L'\\') ++j;
    run.text.push_back(caseSensitive ? c : Fold(c));
  }
  for (Run& r : runs_) {
    const size_t m = r.text.size();
    minLength_ += m;
    if (m < 2) continue;
    // A window whose last pair occurs nowhere else in the run may move by m - 1: its last
    // character could still be the run's first.
    const uint8_t whole = uint8_t(m - 1 < 255 ? m - 1 : 255);
    r.shift.assign(kPairSlots, whole);
    for (size_t i = 1; i + 1 < m; ++i) {
      size_t step = m - 1 - i;
      uint8_t& s = r.shift[PairSlot(r.text[i - 1], r.text[i])];
      if (step < s) s = uint8_t(step);
    }
  }
}

// The first place at or after from where the run occurs in text, or npos.
size_t CompiledPattern::Find(const Run& run, const wchar_t* t, size_t length, size_t from) const {
  const size_t m = run.text.size();
  if (m > length || from > length - m) return std::wstring::npos;
  const wchar_t* p = run.text.data();
  if (m == 1) {
    for (size_t at = from; at < length; ++at) {
      if (t[at] == p[0]) return at;
    }
    return std::wstring::npos;
  }
  const wchar_t last = p[m - 1], beforeLast = p[m - 2];
  const size_t end = length - m;
  for (size_t at = from; at <= end;) {
    const wchar_t* window = t + at;
    wchar_t a = window[m - 2], b = window[m - 1];
    if (b == last && a == beforeLast) {
      // Runs that share their beginnings with the path differ at their ends: compare backwards.
      size_t j = m - 2;
      while (j && window[j - 1] == p[j - 1]) --j;
      if (!j) return at;
    }
    at += run.shift[PairSlot(a, b)];
  }
  return std::wstring::npos;
}

bool CompiledPattern::Matches(MatchSubject& subject) const {
  if (runs_.empty()) return true;
  if (subject.Length() < minLength_) return false;
  const wchar_t* text = subject.Path(caseSensitive_);
  // The runs must follow one another; the first place of each leaves the most room for the rest.
  size_t at = 0;
  for (const Run& run : runs_) {
    size_t found = Find(run, text, subject.Length(), at);
    if (found == std::wstring::npos) return false;
    at = found + run.text.size();
  }
  return true;
}

CompiledPolicy::CompiledPolicy(const DetectionPolicy& policy)
    : any_(policy.relation == kRelationOr), pattern_(policy.pattern, policy.caseSensitivity != 0) {
  for (const DetectionOption& option : policy.options) {
    uint64_t operation = kNever;
    if (option.type == kOptionOperation && option.op == kOperatorEqual) {
      wchar_t* end = nullptr;
      unsigned long value = std::wcstoul(option.value.c_str(), &end, 10);
      if (end != option.value.c_str() && *end == L'\0') operation = value;
    }
    operations_.push_back(operation);
  }
}

bool CompiledPolicy::OptionsHold(uint32_t operation) const {
  if (operations_.empty()) return true;
  for (uint64_t value : operations_) {
    bool holds = value == operation;
    if (any_ && holds) return true;
    if (!any_ && !holds) return false;
  }
  return !any_;
}

bool CompiledPolicy::Matches(MatchSubject& subject) const {
  return OptionsHold(subject.Operation()) && pattern_.Matches(subject);
}

bool PatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive) {
  MatchSubject subject(path, 0);
  return CompiledPattern(pattern, caseSensitive).Matches(subject);
}

bool OptionsMatch(const DetectionPolicy& policy, uint32_t operation) {
  DetectionPolicy options;
  options.relation = policy.relation;
  options.options = policy.options;
  static const std::wstring kNoPath;
  MatchSubject subject(kNoPath, operation);
  return CompiledPolicy(options).Matches(subject);
}

bool PolicyMatches(const DetectionPolicy& policy, const std::wstring& path, uint32_t operation) {
  MatchSubject subject(path, operation);
  return CompiledPolicy(policy).Matches(subject);
}
