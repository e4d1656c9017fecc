// What the file-system module exchanges with its minifilter driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Driver identity.
#define FILEMON_SERVICE_NAME L"VyrFileMonDriver"
#define FILEMON_DISPLAY_NAME L"Vyr File monitor driver."
// The system root written out: names the same file as "system32\drivers\..." relative to it,
// and is the form every loader resolves.
#define FILEMON_IMAGE_PATH L"\\SystemRoot\\system32\\drivers\\vyrfilemonitordriver.sys"
#define FILEMON_ALTITUDE L"370030"
#define FILEMON_PORT_NAME L"\\VyrFileMonitorPort"

// Message sent to the communication port.
#pragma pack(push, 1)
struct FILEMON_COMMAND {
  uint32_t nCommand;
  uint32_t nArg1;
  uint32_t nArg2;
};
#pragma pack(pop)
static_assert(sizeof(FILEMON_COMMAND) == 12);

enum : uint32_t {
  kFileCmdStart = 0,         // start capturing
  kFileCmdStop = 1,          // stop capturing
  kFileCmdFetch = 2,         // reply: whole event records, up to the reply buffer
  kFileCmdRWCtrl = 3,        // arg1 bEnable
  kFileCmdFilter = 4,        // arg1 bEnable
  kFileCmdAddFilter = 5,     // arg1 nPID, arg2 nMask
  kFileCmdRemoveFilter = 6,  // arg1 nPID
  kFileCmdResetFilter = 7,
};

// Reply buffer of the fetch command.
constexpr size_t kFetchBufferBytes = 10240;

// Fixed part of one event record as the driver returns it (little-endian). The data that
// follows holds the object's NT path in UTF-16; for a rename, the old path, a zero unit and the
// rename block, whose length is nParam3. The next record begins 72 + nDataLength bytes after
// the start of this one.
#pragma pack(push, 1)
struct FILEMON_EVENT_RECORD {
  uint64_t nSequence;        //  0
  uint32_t nIrpFlags;        //  8
  uint8_t nMajorFunction;    // 12  0 create, 2 close, 3 read, 4 write, 6 set information
  uint8_t nUnused1;          // 13
  int16_t timeFields[8];     // 14  year, month, day, hour, minute, second, milliseconds, weekday
  uint16_t nUnused2;         // 30
  uint32_t nProcessId;       // 32
  uint8_t bDirectory;        // 36  nonzero: the object is a folder
  uint8_t nUnused3[3];       // 37
  uint32_t nParam1;          // 40  create: desired access; read/write: length; set info: class
  uint32_t nParam2;          // 44  create: options (bits 0-23), disposition (bits 24-31)
  uint32_t nParam3;          // 48  create: attributes; read/write: offset low; rename: block bytes
  uint32_t nParam4;          // 52  create: share access; read/write: offset high
  uint32_t nStatus;          // 56  NTSTATUS
  uint32_t nInformation;     // 60  create: result 0-5
  uint32_t nDataLength;      // 64  L
};
#pragma pack(pop)
static_assert(sizeof(FILEMON_EVENT_RECORD) == 68);

constexpr size_t kFileRecordHeaderBytes = sizeof(FILEMON_EVENT_RECORD);
// Stride overhead: records are laid out 72 + L bytes apart, not 68 + L.
constexpr size_t kFileRecordStrideBase = 72;
// A fetch is used only when at least this much came back.
constexpr size_t kFileMinBatchBytes = 72;

enum : uint8_t { kIrpCreate = 0, kIrpClose = 2, kIrpRead = 3, kIrpWrite = 4, kIrpSetInformation = 6 };
enum : uint32_t { kFileRenameInformation = 10, kFileDispositionInformation = 13 };
