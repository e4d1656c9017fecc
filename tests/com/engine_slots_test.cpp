#include <gtest/gtest.h>

#include <windows.h>

#include "engine_slots.h"
#include "qzn_engine.h"

// The engine is called through our declarations only; a member that moved would call a
// different engine method without any error.
TEST(EngineInterfaces, MembersSitInTheEnginesSlots) {
  for (int i = 0; i < kEngineSlotCount; ++i) {
    const EngineSlot& s = kEngineSlots[i];
    EXPECT_EQ(s.measured, s.expected) << s.iface << "::" << s.member;
  }
}
