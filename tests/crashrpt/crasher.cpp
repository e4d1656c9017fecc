// A program that installs the crash reporter and then crashes the way its argument says.
#include <windows.h>

#include <cstring>

#include "CrashRpt.h"

int main(int argc, char** argv) {
  if (!Install(nullptr, "support@velkorin.example", "Crash Test(1.0.0.0)", "mail.velkorin.example",
               "crashreport@velkorin.example", "Pw-s3cret-7781"))
    return 2;
  const char* how = argc > 1 ? argv[1] : "";
  if (strcmp(how, "access") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (strcmp(how, "raise") == 0) {
    ::RaiseException(0xE0001234, 0, 0, nullptr);
  }
  return 0;
}
