/*
 * Keeps the binary-wide lock count and answers interface queries by walking a class's interface
 * map.
 */
#include "com_object.h"

namespace com_detail {
namespace {
LONG g_locks = 0;
}

void LockModule() { InterlockedIncrement(&g_locks); }
void UnlockModule() { InterlockedDecrement(&g_locks); }
// Exchanging 0 for 0 reads the count atomically without changing it.
LONG ModuleLockCount() { return InterlockedCompareExchange(&g_locks, 0, 0); }

HRESULT QueryFromMap(void* object, const ComInterfaceEntry* map, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ComInterfaceEntry* e = map; e->iid; ++e) {
    // Only the first row answers IUnknown, so an object's identity pointer stays the same.
    if (IsEqualIID(iid, *e->iid) || (e == map && IsEqualIID(iid, IID_IUnknown))) {
      auto* p = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + e->offset);
      p->AddRef();
      *ppv = p;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}
}  // namespace com_detail
