// Failed HRESULTs become _com_error exceptions carrying the code; success codes pass through.
#include <gtest/gtest.h>

#include "com_error.h"

TEST(ComCheck, FailureCodesThrowTheirCodeAndSuccessCodesPass) {
  struct Case {
    HRESULT hr;
    bool throws;
  };
  const Case kCases[] = {
      {S_OK, false}, {S_FALSE, false}, {static_cast<HRESULT>(0x00040200), false},  // a success code with facility
      {E_FAIL, true}, {E_NOINTERFACE, true}, {REGDB_E_CLASSNOTREG, true}, {static_cast<HRESULT>(0x80040201), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned long>(c.hr));
    bool thrown = false;
    try {
      ComCheck(c.hr);
    } catch (const _com_error& e) {
      thrown = true;
      EXPECT_EQ(e.Error(), c.hr) << "the exception carries the failed code";
    }
    EXPECT_EQ(thrown, c.throws);
  }
}
