// Resources of the module these functions are linked into (the module DLL, or a test program
// that carries the same resource script).
#pragma once

#include <windows.h>

#include <string>

HINSTANCE QznResourceInstance();
// The string table entry, or an empty text when there is none.
std::wstring LoadModuleString(UINT nId);
