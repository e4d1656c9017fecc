/*
 * Checks a scoped critical-section lock from outside the thread that holds it. A second thread
 * does the asking, because a Windows critical section lets its owner in again and the owner would
 * find it free. The answers before, during and after a hold show when the section was really given
 * up.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "lock_util.h"

namespace {

struct Probe {
  CCriticalSectionWrapper* section;
  bool entered;
};

// Only the thread that entered may leave, so a successful try is undone here and the probe changes
// nothing.
DWORD WINAPI TryFromOtherThread(void* p) {
  Probe* probe = static_cast<Probe*>(p);
  probe->entered = TryEnterCriticalSection(&probe->section->m_cs) != FALSE;
  if (probe->entered) LeaveCriticalSection(&probe->section->m_cs);
  return 0;
}

// Whether another thread can take the section right now.
bool FreeForOthers(CCriticalSectionWrapper& section) {
  Probe probe = {&section, false};
  HANDLE thread = CreateThread(nullptr, 0, TryFromOtherThread, &probe, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return probe.entered;
}

TEST(ScopedLock, HeldForTheScopeAndGivenUpOnEveryWayOut) {
  CCriticalSectionWrapper section;
  EXPECT_TRUE(FreeForOthers(section));
  {
    CScopedLock lock(section);
    EXPECT_FALSE(FreeForOthers(section));
    CScopedLock again(section);  // the owner may enter again
  }
  EXPECT_TRUE(FreeForOthers(section));
  try {
    CScopedLock lock(section);
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(FreeForOthers(section)) << "an exception through the scope releases the section";
}

// The hold count goes 1, 2, then 1 at the early release. A second leave at the inner scope's end
// would make it 0 and let the probe in.
TEST(ScopedLock, EarlyReleaseIsNotRepeatedAtScopeEnd) {
  CCriticalSectionWrapper section;
  CScopedLock outer(section);
  {
    CScopedLock inner(section);
    ReleaseScopedLock(&inner);
    EXPECT_EQ(inner.m_pSection, nullptr);
  }
  EXPECT_FALSE(FreeForOthers(section)) << "the outer hold is still there";
  ReleaseScopedLock(&outer);
  EXPECT_TRUE(FreeForOthers(section));
}

}  // namespace
