// Record objects for tests: created as the modules create them, released at scope end.
#pragma once

#include "activity_records.h"
#include "com_ptr.h"

template <class R>
CComPtr<CComObject<R>> MakeRecord() {
  CComPtr<CComObject<R>> p;
  p.Attach(R::CreateInstance());
  return p;
}

// Declares `Type& name`, a fresh record object kept alive for the scope.
#define TEST_RECORD(Type, name)                 \
  auto name##Holder = MakeRecord<Type>();      \
  Type& name = *name##Holder
