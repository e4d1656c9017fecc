// Runtime classes: kind-of tests and creation by name.
#include <gtest/gtest.h>

#include "appfw.h"

// DECLARE_SERIAL includes dynamic creation, so this class can be made by name as well as carry a
// schema number. The 7 set in the constructor lets a test see that the object was really
// constructed.
class CTestRecord : public CObject {
  DECLARE_SERIAL(CTestRecord)
 public:
  CTestRecord() : m_nValue(7) {}
  int m_nValue;
};
IMPLEMENT_SERIAL(CTestRecord, CObject, 1)

class CTestDerivedRecord : public CTestRecord {
  // Declared with DYNCREATE, not SERIAL: the class gets a runtime class of its own and does not
  // take over the base's schema, so IsSerializable is false here although it is true for
  // CTestRecord.
  DECLARE_DYNCREATE(CTestDerivedRecord)
};
IMPLEMENT_DYNCREATE(CTestDerivedRecord, CTestRecord)

class CTestNotCreatable : public CObject {
  DECLARE_DYNAMIC(CTestNotCreatable)
};
IMPLEMENT_DYNAMIC(CTestNotCreatable, CObject)

namespace {

TEST(RuntimeClass, KindOfFollowsTheBaseChain) {
  CTestDerivedRecord derived;
  CTestRecord base;
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CTestRecord)));
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CTestDerivedRecord)));
  EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CTestNotCreatable)));
  EXPECT_EQ(derived.GetRuntimeClass(), RUNTIME_CLASS(CTestDerivedRecord));
  EXPECT_STREQ(derived.GetRuntimeClass()->m_lpszClassName, "CTestDerivedRecord");
  EXPECT_TRUE(base.IsSerializable());
  EXPECT_EQ(RUNTIME_CLASS(CTestRecord)->m_wSchema, 1u);
  EXPECT_FALSE(derived.IsSerializable());

  CObject* asObject = &derived;
  // The downcast yields the same object when the class is in its base chain and null otherwise:
  // asObject gives &derived, while other, a plain base object, gives null.
  EXPECT_EQ(DYNAMIC_DOWNCAST(CTestRecord, asObject), &derived);
  CObject* other = &base;
  EXPECT_EQ(DYNAMIC_DOWNCAST(CTestDerivedRecord, other), nullptr);
  // Framework classes take part too.
  CWnd wnd;
  EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
}

TEST(RuntimeClass, CreatesRegisteredClassesByName) {
  struct Case {
    const char* name;
    CRuntimeClass* expected;  // null: nothing is created
  };
  const Case cases[] = {
      {"CTestRecord", RUNTIME_CLASS(CTestRecord)},
      {"CTestDerivedRecord", RUNTIME_CLASS(CTestDerivedRecord)},
      {"CTestNotCreatable", nullptr},  // registered, but without dynamic creation
      {"ctestrecord", nullptr},        // names are case-sensitive
      {"CNoSuchClass", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject* p = CRuntimeClass::CreateObject(c.name);
    if (!c.expected) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetRuntimeClass(), c.expected);
    // The cast holds for both rows that expect an object, because CTestDerivedRecord derives from
    // CTestRecord. A row with an unrelated class would need another check.
    EXPECT_EQ(static_cast<CTestRecord*>(p)->m_nValue, 7) << "created through its default constructor";
    // The caller owns what CreateObject returns.
    delete p;
  }
  CObject* wide = CRuntimeClass::CreateObject(L"CTestRecord");
  ASSERT_NE(wide, nullptr);
  delete wide;
  EXPECT_EQ(CRuntimeClass::FromName("CWnd"), RUNTIME_CLASS(CWnd));
}

}  // namespace
