// The document's and the processes' locks: a critical section that lives as long as its owner,
// and a scoped hold on it that is given up on every way out of the scope.
#pragma once

#include <windows.h>

class CCriticalSectionWrapper;
class CScopedLock;

void ReleaseScopedLock(CScopedLock* lock);
void DestroyCriticalSectionWrapper(CCriticalSectionWrapper* section);

class CCriticalSectionWrapper {
 public:
  CCriticalSectionWrapper() { InitializeCriticalSection(&m_cs); }
  ~CCriticalSectionWrapper() { DestroyCriticalSectionWrapper(this); }
  CCriticalSectionWrapper(const CCriticalSectionWrapper&) = delete;
  CCriticalSectionWrapper& operator=(const CCriticalSectionWrapper&) = delete;

  // Recursive: the owning thread may enter again.
  void Enter() { EnterCriticalSection(&m_cs); }
  void Leave() { LeaveCriticalSection(&m_cs); }

  CRITICAL_SECTION m_cs;
};

class CScopedLock {
 public:
  explicit CScopedLock(CCriticalSectionWrapper& section) : m_pSection(&section) { section.Enter(); }
  ~CScopedLock() { ReleaseScopedLock(this); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

  CCriticalSectionWrapper* m_pSection;  // null once released
};
