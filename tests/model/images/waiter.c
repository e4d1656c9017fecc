/* A child for the process-detail tests: it waits to be looked at, and ends by itself after a
   minute should nobody end it. */
#include <windows.h>

int main(void) {
  Sleep(60000);
  return 0;
}
