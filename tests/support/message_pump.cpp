/*
 * Drains the calling thread's queue with PeekMessageW, so an empty queue ends a round instead of
 * blocking it.
 */
#include "message_pump.h"

void PumpMessages(int nRounds, DWORD dwSleepMs) {
  for (int i = 0; i < nRounds; ++i) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (dwSleepMs) ::Sleep(dwSleepMs);
  }
}
