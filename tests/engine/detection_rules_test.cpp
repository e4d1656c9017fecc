// The detection matcher: wildcard substring patterns with their backslash rule, letter case,
// and the operation options joined by OR or AND.
#include <gtest/gtest.h>

#include "detection_rules.h"

namespace {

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

}  // namespace
