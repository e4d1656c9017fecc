// Single thread: append a registry-sized record, count the record set, read one cell, again
// and again. Prints records per second and the memory a stored record takes beyond its payload.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "crt_format.h"
#include "log_table.h"
#include "record_view.h"

namespace {

// Builds the one record appended in every round. The field numbers and types must agree with the
// types array in main, by which the log is told how the fields are laid out.
std::vector<uint8_t> SampleRecord() {
  RecordWriter w(8);
  w.Number(0, kFieldI8, 1);
  w.Text(1, L"10:11:12.131");
  w.Number(2, kFieldUI4, 1234);
  w.Number(3, kFieldUI4, 8);
  w.Text(4, L"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
  w.Number(5, kFieldUI4, 0);
  w.Text(6, L"Desired Access: 0x20019");
  w.Number(7, kFieldUI4, 1);
  return w.Bytes();
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

}  // namespace

int main() {
  const auto record = SampleRecord();
  const uint32_t payload = uint32_t(record.size());
  const uint32_t kRecords = 4000000;
  // The file-system log's size with the default 10 MB capture buffer; the ring wraps many times.
  const uint32_t kBudget = 6144u * 1024;

  auto log = std::make_shared<LogTable>(1, L"bench", kBudget, 10);
  const wchar_t* names[] = {L"sequence", L"time", L"pid", L"operation", L"path", L"result",
                            L"summary", L"severity"};
  const uint32_t types[] = {kFieldI8, kFieldText, kFieldUI4, kFieldUI4, kFieldText, kFieldUI4,
                            kFieldText, kFieldUI4};
  // The number of fields is set first, then each is declared by its index; names and types run in
  // parallel.
  log->SetFieldsCount(8);
  for (uint32_t i = 0; i < 8; ++i) {
    FieldDecl f;
    f.name = names[i];
    f.type = types[i];
    log->SetField(i, f);
  }
  RecordView view(log);

  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  // Every record holds 1234 in field 2, so 4,000,000 correct reads add up to 4,936,000,000, more
  // than 32 bits can hold. Printing the sum also keeps the reads in use.
  uint64_t checksum = 0;
  for (uint32_t n = 0; n < kRecords; ++n) {
    log->Append(record.data(), payload);
    // Asked for again after every append, because the ring drops old records and the count does
    // not simply grow. Row count - 1 is the newest record.
    uint32_t count = view.Count();
    checksum += view.Value(count - 1, 2).u;
  }
  QueryPerformanceCounter(&end);
  double seconds = Seconds(start, end, freq);

  uint32_t stored = log->Store().Count();
  // Divided by the records still held, not by the 4,000,000 appended, as the ring has overwritten
  // the others. What exceeds the payload size is the overhead per record.
  double perRecord = double(log->Store().MemoryBytes()) / stored;
  std::wstring text = CrtFormatStringW(
      L"append+count+read-one-cell: %.0f records/s (target >= 2000000)\n"
      L"memory per stored record: %.2f bytes for a %u-byte payload: payload + %.2f (target <= "
      L"payload + 16)\nstored %u records in a %u-byte log, checksum %I64u\n",
      kRecords / seconds, perRecord, payload, perRecord - payload, stored, kBudget, checksum);
  std::fputws(text.c_str(), stdout);
  return 0;
}
