// Statistics: groups shared by name across modules, counters by id, atomic values.
#include <gtest/gtest.h>

#include <thread>

#include "stat_store.h"

namespace {

// Create is called twice with the name "tarvik", as two modules would do. One statistics must
// result, holding both groups, and a counter must be found by its id alone, without naming its
// group.
TEST(StatStore, ModulesShareOneStatisticsAndFindCountersById) {
  StatStore store;
  auto file = store.AddGroup(store.Create(L"tarvik", L""), L"tarvik.file", L"");
  auto created = store.AddChild(file, L"tarvik.file.filecreated", L"File Created");
  auto process = store.AddGroup(store.Create(L"tarvik", L""), L"tarvik.process", L"");
  store.AddChild(process, L"tarvik.process.processcreated", L"Process Created");
  ASSERT_EQ(store.All().size(), 1u);
  ASSERT_EQ(store.Groups(*store.Find(L"tarvik")).size(), 2u);
  EXPECT_EQ(store.AddChild(file, L"tarvik.file.filecreated", L"again"), created)
      << "creating an existing counter gives it back";
  EXPECT_EQ(store.FindCounter(L"tarvik.file.filecreated"), created);
  EXPECT_EQ(store.FindCounter(L"tarvik.process.processcreated")->Name(), L"Process Created");
  EXPECT_EQ(store.FindCounter(L"tarvik.file.nothing"), nullptr);
  EXPECT_EQ(store.Find(L"other"), nullptr);
}

TEST(StatStore, ConcurrentChangesAddUpAndZeroClears) {
  StatStore store;
  auto c = store.AddChild(store.AddGroup(store.Create(L"s", L""), L"g", L""), L"c", L"");
  // The start value is 2 to the power 32, so a counter that kept or added only 32 bits would lose
  // it.
  c->Set(0x100000000LL);
  auto add = [&] {
    for (int i = 0; i < 100000; ++i) c->Add(1);
  };
  std::thread a(add), b(add);
  a.join();
  b.join();
  // Read after both joins, when the two threads have added 100000 each. A lost update would leave
  // the sum short of 200000.
  EXPECT_EQ(c->Value(), 0x100000000LL + 200000);
  store.ZeroAll();
  EXPECT_EQ(c->Value(), 0);
}

}  // namespace
