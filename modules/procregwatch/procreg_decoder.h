// Decoding of the process driver's three queues into process and registry activity records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "activity_records.h"
#include "procmon_protocol.h"

// Stride of the image or registry record at pRecord when the whole record lies within the
// nAvail bytes left in the drain, else 0: such a record, and everything after it, is not read.
size_t ImageRecordFits(const uint8_t* pRecord, size_t nAvail);
size_t RegistryRecordFits(const uint8_t* pRecord, size_t nAvail);

// Walks of one drain of nBytes: onRecord(pRecord) is called for each whole record while it
// returns true (the caller's "still running").
template <typename F>
void WalkProcessDrain(const uint8_t* pDrain, size_t nBytes, F&& onRecord) {
  for (size_t offset = 0; nBytes - offset >= kPmProcessRecordBytes; offset += kPmProcessRecordBytes) {
    if (!onRecord(pDrain + offset)) return;
  }
}

template <typename F>
void WalkImageDrain(const uint8_t* pDrain, size_t nBytes, F&& onRecord) {
  for (size_t offset = 0; offset < nBytes;) {
    size_t stride = ImageRecordFits(pDrain + offset, nBytes - offset);
    if (!stride || !onRecord(pDrain + offset)) return;
    offset += stride;
  }
}

template <typename F>
void WalkRegistryDrain(const uint8_t* pDrain, size_t nBytes, F&& onRecord) {
  for (size_t offset = 0; offset < nBytes;) {
    size_t stride = RegistryRecordFits(pDrain + offset, nBytes - offset);
    if (!stride || !onRecord(pDrain + offset)) return;
    offset += stride;
  }
}

// Operation code and severity of a registry notification class; operation 0 (severity 1) for
// a class that names none of the ten operations.
uint32_t RegistryOperation(uint32_t nNotifyClass, uint32_t* pSeverity);

// Rewrites a lower-cased kernel key path to its root's display form. strUserPrefix is the
// current user's hive path ("\registry\user\<sid>", lower-case) or empty. pScratch is spare
// text whose capacity is reused between calls.
void RewriteRegistryRoot(std::wstring* pKey, const std::wstring& strUserPrefix, std::wstring* pScratch);

// Values below this length in bytes become the registry record's summary.
constexpr uint32_t kPmMaxValueNameBytes = 2048;

class CProcRegDecoder {
 public:
  // Taken when a capture starts.
  void SetUserPrefix(const std::wstring& strPrefix) { m_strUserPrefix = strPrefix; }
  const std::wstring& UserPrefix() const { return m_strUserPrefix; }

  // A 40-byte process or thread record into pOut (reset first). Returns its operation:
  // 1 or 3 for a process, 4 or 5 for a thread.
  uint32_t DecodeProcess(const uint8_t* pRecord, CProcessActivityRecord* pOut);
  // An image record that ImageRecordFits accepted. Returns operation 6.
  uint32_t DecodeImage(const uint8_t* pRecord, CProcessActivityRecord* pOut);
  // A registry record that RegistryRecordFits accepted. False when the record is to be
  // dropped (its key is the bare registry root): not counted, announced, detected or logged.
  bool DecodeRegistry(const uint8_t* pRecord, CRegistryActivityRecord* pOut);

 private:
  std::wstring m_strUserPrefix;
  std::wstring m_scratch;
};

// "Thread ID: %4d, User Time: %f, Kernel Time: %f" for a thread that has exited, from its
// times; empty when the thread cannot be opened or its times cannot be read.
void ThreadExitSummary(uint32_t nThreadId, std::wstring* pSummary);
