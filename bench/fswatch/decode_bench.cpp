// Decodes and serialises a realistic mix of minifilter records, reusing one record object and
// one byte buffer as the module's worker does, and prints records per second (best and median
// of several runs, by the thread's CPU time and by the wall clock) and heap allocations per
// record in the steady state. The hash of one round's payloads shows whether a change of the
// code changed a single byte of them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_record_builder.h"
#include "file_record_decoder.h"
#include "test_records.h"

extern "C" {
void* __real_malloc(size_t);
void* __real_realloc(void*, size_t);
void* __real_calloc(size_t, size_t);
long g_allocations = 0;  // single-threaded program
void* __wrap_malloc(size_t n) { ++g_allocations; return __real_malloc(n); }
void* __wrap_realloc(void* p, size_t n) { ++g_allocations; return __real_realloc(p, n); }
void* __wrap_calloc(size_t c, size_t n) { ++g_allocations; return __real_calloc(c, n); }
}

namespace {

std::wstring RandomPath(unsigned& seed) {
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
  std::wstring path = L"\\Device\\HarddiskVolume1\\Users\\tester\\AppData\\Local\\";
  size_t target = 60 + next() % 61;
  while (path.size() < target) {
    path += wchar_t(L'a' + next() % 26);
    if (next() % 9 == 0) path += L'\\';
  }
  path += L".dat";
  return path;
}

// Fills batches of at most kFetchBufferBytes with whole records.
std::vector<std::vector<uint8_t>> MakeBatches(int count) {
  std::vector<std::vector<uint8_t>> batches;
  unsigned seed = 7;
  uint64_t sequence = 1;
  for (int b = 0; b < count; ++b) {
    std::vector<uint8_t> batch;
    for (;;) {
      FileRecordSpec s;
      s.nSequence = sequence;
      s.nPID = 1000 + unsigned(sequence % 37);
      s.path = RandomPath(seed);
      switch (sequence % 10) {
        case 0: case 1: case 2: case 3:
          s.nMajor = kIrpCreate;
          s.nInformation = sequence % 3 ? 1 : 2;
          s.nParam[0] = 0x120089;
          s.nParam[1] = (1u << 24) | 0x60;
          s.nParam[2] = 0x80;
          s.nParam[3] = 3;
          break;
        case 4: case 5: case 6:
          s.nMajor = kIrpRead;
          s.nParam[0] = 4096;
          s.nParam[2] = unsigned(sequence * 512);
          s.nIrpFlags = 0x14;
          break;
        case 7: case 8:
          s.nMajor = kIrpWrite;
          s.nParam[0] = 512;
          s.nParam[2] = unsigned(sequence * 64);
          break;
        default:
          s.nMajor = kIrpSetInformation;
          s.nParam[0] = kFileRenameInformation;
          s.bRename = true;
          s.newName = RandomPath(seed);
          break;
      }
      std::vector<uint8_t> one;
      AppendFileRecord(&one, s);
      if (batch.size() + one.size() > kFetchBufferBytes) break;
      batch.insert(batch.end(), one.begin(), one.end());
      ++sequence;
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

// CPU time of the calling thread in seconds: other builds on the machine do not count.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> batches = MakeBatches(64);
  CFileRecordDecoder decoder;
  decoder.RefreshDrives();
  TEST_RECORD(CFileActivityRecord, record);
  CByteBuffer buffer(1024);
  buffer.SetSize(4096);
  size_t checksum = 0;
  uint32_t hash = 2166136261u;  // FNV-1a over every payload byte of one round
  bool hashing = false;

  auto run = [&](int rounds) {
    long long records = 0;
    for (int r = 0; r < rounds; ++r) {
      for (const std::vector<uint8_t>& batch : batches) {
        WalkFileBatch(batch.data(), batch.size(), [&](const uint8_t* p, size_t avail) {
          decoder.Decode(p, avail, &record);
          buffer.SetSize(0);
          if (record.Serialize(&buffer)) checksum += buffer.Size();
          if (hashing) {
            for (size_t i = 0; i < buffer.Size(); ++i) hash = (hash ^ buffer.Data()[i]) * 16777619u;
          }
          ++records;
          return true;
        });
      }
    }
    return records;
  };

  run(2);  // warm-up: texts loaded, capacities reached
  long allocationsBefore = g_allocations;
  // Several runs of about 0.2 s each: the thread's CPU time (counted in 10 ms steps under Wine)
  // leaves out what other work on the machine takes; the wall clock is shown beside it.
  const int kRuns = 7;
  double cpuRates[kRuns], wallRates[kRuns];
  long long records = 0;
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  for (int i = 0; i < kRuns; ++i) {
    LARGE_INTEGER w0, w1;
    double t0 = ThreadSeconds();
    QueryPerformanceCounter(&w0);
    records = run(100);
    QueryPerformanceCounter(&w1);
    double seconds = ThreadSeconds() - t0;
    cpuRates[i] = seconds > 0 ? double(records) / seconds : 0;
    wallRates[i] = double(records) * double(freq.QuadPart) / double(w1.QuadPart - w0.QuadPart);
  }
  long allocations = g_allocations - allocationsBefore;
  std::sort(cpuRates, cpuRates + kRuns);
  std::sort(wallRates, wallRates + kRuns);
  checksum = 0;
  hashing = true;
  long long hashed = run(1);
  printf("records: %lld per run, %d runs\n", records, kRuns);
  printf("records/s (thread CPU time): best %.0f, median %.0f (goal 1000000)\n", cpuRates[kRuns - 1],
         cpuRates[kRuns / 2]);
  printf("records/s (wall clock): best %.0f, median %.0f\n", wallRates[kRuns - 1], wallRates[kRuns / 2]);
  printf("allocations per record: %.6f (goal 0)\n", double(allocations) / double(records * kRuns));
  printf("payload of one round: %lld records, %lu bytes, FNV-1a %08lx\n", hashed, (unsigned long)checksum,
         (unsigned long)hash);
  return 0;
}
