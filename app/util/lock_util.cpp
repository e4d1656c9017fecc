/*
 * Gives up a scoped lock at most once, by nulling its pointer, and deletes critical sections.
 */
#include "lock_util.h"

void ReleaseScopedLock(CScopedLock* lock) {
  if (lock && lock->m_pSection) {
    lock->m_pSection->Leave();
    lock->m_pSection = nullptr;
  }
}

void DestroyCriticalSectionWrapper(CCriticalSectionWrapper* section) {
  if (section) DeleteCriticalSection(&section->m_cs);
}
