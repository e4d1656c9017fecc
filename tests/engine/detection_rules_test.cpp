// The detection matcher: wildcard substring patterns with their backslash rule, letter case,
// and the operation options joined by OR or AND.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <random>

#include "detection_rules.h"

namespace {

// The matcher as it was before patterns were prepared once per policy: the reference the
// prepared matcher must agree with on every pattern, path and option list.
namespace oracle {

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

bool OldPatternMatches(const std::wstring& pattern, const std::wstring& path, bool caseSensitive) {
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

bool OldOptionsMatch(const DetectionPolicy& policy, uint32_t operation) {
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

}  // namespace oracle

TEST(DetectionPattern, EscapesWildcardsAndCase) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* path;
    bool caseSensitive;
    bool match;
  };
  const Case cases[] = {
      {L"Win.ini", L"C:\\WINDOWS\\win.ini", false, true},
      {L"Win.ini", L"C:\\WINDOWS\\win.ini", true, false},
      {L"Win.ini", L"C:\\Windows\\Win.ini.bak", false, true},  // anywhere in the path
      {L"Win.ini", L"C:\\Windows\\Win.in", false, false},
      // "\\" (two characters) is one backslash.
      {L"\\\\Tasks", L"C:\\Windows\\Tasks\\job", false, true},
      {L"\\\\Tasks", L"C:\\Windows\\\\Tasks", false, true},
      {L"\\\\Tasks", L"C:\\WindowsTasks", false, false},
      {L"a\\\\\\\\b", L"x\\a\\\\b", false, true},  // two escaped backslashes: two backslashes
      {L"a\\\\\\\\b", L"x\\a\\b", false, false},
      // A lone backslash is itself.
      {L"\\Run", L"HKLM\\Software\\Run", false, true},
      {L"\\Run", L"HKLM\\SoftwareRun", false, false},
      {L"end\\", L"C:\\end\\", false, true},
      // "*" is any run, also an empty one; the runs must come in order.
      {L"Documents and Settings*Start Menu\\\\Programs\\\\Startup",
       L"C:\\Documents and Settings\\bob\\Start Menu\\Programs\\Startup\\x.lnk", false, true},
      {L"Documents and Settings*Start Menu\\\\Programs\\\\Startup",
       L"C:\\Start Menu\\Programs\\Startup\\Documents and Settings", false, false},
      {L"fileexts\\\\*\\\\progid", L"\\fileexts\\.txt\\ProgId", false, true},
      {L"fileexts\\\\*\\\\progid", L"\\fileexts\\progid", false, false},
      {L"a*b", L"ab", false, true},
      {L"*", L"", false, true},
      {L"**x**", L"yxy", false, true},
      {L"x", L"", false, false},
      {L"\\*", L"a\\b", false, true},  // a lone backslash, then any run
      {L"\u00C9t\u00E9", L"\u00E9T\u00C9", false, true},
      // A place that fails part way is left for the next one; a run may end the path.
      {L"aab", L"xaaab", false, true},
      {L"Ini", L"win.INI", false, true},
      {L"Ini", L"win.INI", true, false},
      {L"\\\\x", L"a\\x", true, true},
      {L"run*once", L"RunOnc", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.pattern)) << " in "
                                    << testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(PatternMatches(c.pattern, c.path, c.caseSensitive), c.match);
  }
}

DetectionPolicy PolicyWith(uint32_t relation, std::vector<DetectionOption> options) {
  DetectionPolicy p;
  p.pattern = L"run";
  p.relation = relation;
  p.options = std::move(options);
  return p;
}

DetectionOption OperationIs(const wchar_t* value) {
  DetectionOption o;
  o.value = value;
  return o;
}

TEST(DetectionOptions, OrAndAndNone) {
  struct Case {
    const char* what;
    DetectionPolicy policy;
    uint32_t operation;
    bool match;
  };
  const DetectionOption other{kOptionOperation, 7, L"11"};  // an operator we do not know
  const DetectionOption otherType{400, kOperatorEqual, L"11"};
  const Case cases[] = {
      {"no options, any operation", PolicyWith(0, {}), 3, true},
      {"one option equal", PolicyWith(0, {OperationIs(L"11")}), 11, true},
      {"one option different", PolicyWith(0, {OperationIs(L"11")}), 10, false},
      {"or: first", PolicyWith(kRelationOr, {OperationIs(L"7"), OperationIs(L"11")}), 7, true},
      {"or: second", PolicyWith(kRelationOr, {OperationIs(L"7"), OperationIs(L"11")}), 11, true},
      {"or: neither", PolicyWith(kRelationOr, {OperationIs(L"7"), OperationIs(L"11")}), 9, false},
      {"and: both cannot hold", PolicyWith(0, {OperationIs(L"7"), OperationIs(L"11")}), 7, false},
      {"and: same twice", PolicyWith(2, {OperationIs(L"7"), OperationIs(L"7")}), 7, true},
      {"unknown operator never holds", PolicyWith(0, {other}), 11, false},
      {"unknown type never holds", PolicyWith(kRelationOr, {otherType}), 11, false},
      {"value not a number", PolicyWith(0, {OperationIs(L"11x")}), 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OptionsMatch(c.policy, c.operation), c.match);
    EXPECT_EQ(PolicyMatches(c.policy, L"HKLM\\Run", c.operation), c.match);
    EXPECT_FALSE(PolicyMatches(c.policy, L"HKLM\\Walk", c.operation)) << "the pattern still counts";
  }
}

// Random patterns and paths over a small alphabet full of what matters (wildcards, backslash
// pairs, letters in both cases, letters outside ASCII, some sharing their low byte with "a" or
// "\") agree with the reference matcher.
TEST(DetectionPattern, AgreesWithTheReferenceOnRandomPatterns) {
  const wchar_t kPatternChars[] = L"aAb\\\\**x\u00E9\u00C9\u0160\u015C";
  const wchar_t kPathChars[] = L"aAbB\\\\xX\u00E9\u00C9.\u0161\u0160\u015C";
  std::mt19937 random(20261219);
  auto text = [&](const wchar_t* alphabet, size_t maxLength) {
    size_t kinds = wcslen(alphabet);
    std::wstring t(random() % (maxLength + 1), L' ');
    for (wchar_t& c : t) c = alphabet[random() % kinds];
    return t;
  };
  int matched = 0;
  for (int i = 0; i < 20000; ++i) {
    // Every fourth case has long runs in a long path, so that windows move by more than one.
    bool longer = i % 4 == 0;
    std::wstring pattern = text(kPatternChars, longer ? 24 : 7), path = text(kPathChars, longer ? 80 : 14);
    if (longer && i % 8 == 0 && !path.empty()) {
      // A long piece of the path itself, often found, often only nearly.
      size_t from = random() % path.size();
      pattern = path.substr(from, random() % 40);
    }
    bool caseSensitive = random() % 3 == 0;
    bool expected = oracle::OldPatternMatches(pattern, path, caseSensitive);
    matched += expected;
    ASSERT_EQ(PatternMatches(pattern, path, caseSensitive), expected)
        << testing::PrintToString(pattern) << " in " << testing::PrintToString(path) << " case " << caseSensitive;
  }
  EXPECT_GT(matched, 2000) << "the cases hardly ever match: they test little";
  EXPECT_LT(matched, 18000) << "the cases nearly always match: they test little";
}

// The autostart policies over the keys a capture meets: long runs sharing their beginnings,
// paths where a run nearly fits, and one place where it does.
TEST(DetectionPattern, AgreesWithTheReferenceOnRegistryKeys) {
  const wchar_t* patterns[] = {
      L"software\\\\microsoft\\\\windows\\\\currentversion\\\\run",
      L"software\\\\microsoft\\\\windows\\\\currentversion\\\\runonceex",
      L"system\\\\controlset*\\\\services",
      L"\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\fileexts\\\\*\\\\progid",
      L"Documents and Settings\\\\*\\\\Start Menu\\\\Programs\\\\Startup",
  };
  const wchar_t* paths[] = {
      L"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\explorer\\advanced",
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\x",
      L"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\ru",
      L"HKEY_LOCAL_MACHINE\\system\\controlset001\\control\\services\\x",
      L"HKEY_LOCAL_MACHINE\\system\\controlset001",
      L"\\software\\microsoft\\windows\\currentversion\\explorer\\fileexts\\.txt\\ProgId",
      L"C:\\Documents and Settings\\bob\\Start Menu\\Programs\\Startu",
      L"",
  };
  int matched = 0;
  for (const wchar_t* pattern : patterns) {
    for (const wchar_t* path : paths) {
      for (bool caseSensitive : {false, true}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(pattern)) << " in "
                                        << testing::PrintToString(std::wstring(path)));
        bool expected = oracle::OldPatternMatches(pattern, path, caseSensitive);
        EXPECT_EQ(PatternMatches(pattern, path, caseSensitive), expected);
        matched += expected;
      }
    }
  }
  EXPECT_EQ(matched, 5) << "four pairs match when case does not count, one also when it does";
}

TEST(DetectionOptions, AgreeWithTheReferenceOnRandomOptions) {
  const wchar_t* values[] = {L"7", L"11", L"07", L" 7", L"+7", L"-1", L"4294967295", L"4294967303", L"7x", L""};
  const uint32_t types[] = {kOptionOperation, kOptionOperation, 400};
  const uint32_t operators[] = {kOperatorEqual, kOperatorEqual, 7};
  const uint32_t operations[] = {0, 7, 11, 0xFFFFFFFFu};
  std::mt19937 random(1219);
  for (int i = 0; i < 5000; ++i) {
    DetectionPolicy policy;
    policy.relation = random() % 3;
    for (size_t n = random() % 4; n; --n) {
      policy.options.push_back({types[random() % 3], operators[random() % 3], values[random() % 10]});
    }
    for (uint32_t operation : operations) {
      ASSERT_EQ(OptionsMatch(policy, operation), oracle::OldOptionsMatch(policy, operation))
          << "relation " << policy.relation << " options " << policy.options.size() << " operation " << operation;
    }
  }
}

}  // namespace
