// The program's folder and version.
#pragma once

#include "appfw.h"

// The folder of the module's file, ending with "\": for the program, the program folder.
CString GetModuleDirectory(HMODULE hModule);

// The product version of the module's fixed version information as "a.b.c.d", empty without.
CString GetModuleVersionString(HMODULE hModule);
