// Cost of one per-event summary through the run-time-convention formatter.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "crt_format.h"

int main() {
  const int kRounds = 1000000;
  wchar_t buf[512];
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  // Sums the returned lengths so that the formatting has a result that is used; the exit code
  // depends on it.
  size_t sink = 0;
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < kRounds; ++i) {
    // The cast comes before the multiplication because the last offset, 999,999 * 4096 =
    // 4,095,995,904, does not fit an int, and %I64d reads 64 bits.
    sink += CrtFormatW(buf, 512, L"Offset: %I64d,\r\n Length: %d,\r\n I/O Flags:%s", int64_t(i) * 4096, i & 0xffff,
                       L"Non-cached, Paging I/O");
  }
  QueryPerformanceCounter(&t1);
  double ns = double(t1.QuadPart - t0.QuadPart) * 1e9 / double(freq.QuadPart) / kRounds;
  // The average length is taken here, before the second loop adds to the same sum.
  printf("summary format: %.1f ns per call (%zu chars)\n", ns, sink / kRounds);

  QueryPerformanceCounter(&t0);
  for (int i = 0; i < kRounds; ++i) sink += CrtFormatW(buf, 512, L"%d", i);
  QueryPerformanceCounter(&t1);
  ns = double(t1.QuadPart - t0.QuadPart) * 1e9 / double(freq.QuadPart) / kRounds;
  printf("integer format: %.1f ns per call\n", ns);
  return sink == 0;
}
