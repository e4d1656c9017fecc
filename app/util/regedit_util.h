// Opening the registry editor at a key.
#pragma once

#include <windows.h>

// Shows the registry editor (starting it when it does not run) and walks its key tree to the
// key path (a root key name and subkey names separated by "\"). 0, or a system error code:
// the editor could not be started, or no editor window with a key tree was found.
DWORD OpenRegeditAtKey(LPCWSTR keyPath);
