/*
 * Declares the C slot table and its length for the C++ test.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct EngineSlot {
  const char* iface;
  const char* member;
  int measured;
  int expected;
};

extern const struct EngineSlot kEngineSlots[];
extern const int kEngineSlotCount;

#ifdef __cplusplus
}
#endif
