// Faults a test asks for before the engine exists, in the environment variable
// TARVIK_ENGINE_FAULTS, read when the graph manager is made. Entries are separated by ';':
//   Interface.Method=0x80004005   the method fails with the code (as the feed's FailMethod)
//   absent={CLSID}                FindModule finds no such part (S_OK, null)
//   refuse={CLSID}                FindModule hands out a part that answers only IUnknown and
//                                 IDispatch, as a part of another make would
// An entry not understood is skipped and the others apply; each is reported on the debugger
// output.
#pragma once

#include <windows.h>

#include <vector>

#include "engine_core.h"

class PartFaults {
 public:
  enum Kind { kNone, kAbsent, kRefuse };
  void Set(REFCLSID clsid, Kind kind);
  Kind For(REFCLSID clsid) const;

 private:
  struct Entry {
    CLSID clsid;
    Kind kind;
  };
  std::vector<Entry> entries_;
};

// Parses the text (the variable's value) into the method failures and the part faults.
void ParseEngineFaults(const wchar_t* text, FaultTable& faults, PartFaults& parts);
// The same for the process's TARVIK_ENGINE_FAULTS, when set.
void ReadEngineFaults(FaultTable& faults, PartFaults& parts);
// A new part that knows nothing but IUnknown and IDispatch, with the caller's reference.
HRESULT HandOutRefusingPart(IDispatch** ppPart);
