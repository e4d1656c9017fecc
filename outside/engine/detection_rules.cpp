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

// Position of the first occurrence of needle in text at or after from, or npos.
size_t FindFrom(const std::wstring& text, const std::wstring& needle, size_t from,
                bool caseSensitive) {
  if (needle.size() > text.size()) return std::wstring::npos;
  for (size_t at = from; at + needle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() && SameChar(text[at + i], needle[i], caseSensitive)) ++i;
    if (i == needle.size()) return at;
  }
  return std::wstring::npos;
}

}  // namespace

bool PatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive) {
  // Split into the literal runs between wildcards; each must follow the previous one.
  std::vector<std::wstring> runs(1);
  for (size_t i = 0; i < pattern.size(); ++i) {
    wchar_t c = pattern[i];
    if (c == L'*') {
      runs.emplace_back();
    } else if (c == L'\\' && i + 1 < pattern.size() && pattern[i + 1] == L'\\') {
      runs.back() += L'\\';
      ++i;
    } else {
      runs.back() += c;
    }
  }
  size_t at = 0;
  for (const std::wstring& run : runs) {
    if (run.empty()) continue;
    size_t found = FindFrom(path, run, at, caseSensitive);
    if (found == std::wstring::npos) return false;
    at = found + run.size();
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
