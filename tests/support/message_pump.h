// Lets a test's windows handle what is waiting for them before the test looks.
#pragma once

#include <windows.h>

// Handles every message waiting for this thread, nRounds times (a later round takes what the
// earlier ones posted), sleeping dwSleepMs after each round. A quit message is dropped: the
// test, not a window, decides when the thread ends.
void PumpMessages(int nRounds = 1, DWORD dwSleepMs = 0);
