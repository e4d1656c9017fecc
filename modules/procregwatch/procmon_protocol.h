// What the process and registry module exchanges with its kernel driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Driver identity. The image path names system32\drivers under the system root; Wine's driver
// loader resolves only this form, which names the same file on Windows.
#define PROCMON_SERVICE_NAME L"VyrPMDriver"
#define PROCMON_DISPLAY_NAME L"Vyr Process monitor driver."
#define PROCMON_IMAGE_PATH L"\\SystemRoot\\system32\\drivers\\VyrPMDriver.sys"
#define PROCMON_DEVICE_NAME L"\\\\.\\VyrPMDriver"
#define PROCMON_PROCESS_EVENT_NAME L"PMDriverProcessEvent"
#define PROCMON_IMAGE_EVENT_NAME L"PMDriverLoadImageEvent"
#define PROCMON_REGISTRY_EVENT_NAME L"PMDriverRegistryEvent"

// Device type 0x22, read and write access, buffered.
constexpr uint32_t PmControlCode(uint32_t nFunction) { return (0x22u << 16) | (3u << 14) | (nFunction << 2); }

enum : uint32_t {
  IOCTL_PMDRIVER_CONTROL = PmControlCode(0x800),             // start {27, 0} / stop {0, 0}
  IOCTL_PMDRIVER_READ_PROCESS = PmControlCode(0x801),        // out: process and thread records
  IOCTL_PMDRIVER_READ_IMAGE = PmControlCode(0x802),          // out: image records
  IOCTL_PMDRIVER_READ_REGISTRY = PmControlCode(0x803),       // out: registry records
  IOCTL_PMDRIVER_APPEND_PROC_FILTER = PmControlCode(0x804),  // {nPID, nMask}
  IOCTL_PMDRIVER_REMOVE_PROC_FILTER = PmControlCode(0x805),  // {nPID, 0}
  IOCTL_PMDRIVER_RESET_PROC_FILTER = PmControlCode(0x806),   // {0, 0}
  IOCTL_PMDRIVER_ENABLE_PROC_FILTER = PmControlCode(0x807),  // {bEnable, 0}
  IOCTL_PMDRIVER_ENABLE_PROC_RWCTRL = PmControlCode(0x808),  // {bEnable, 0}
  IOCTL_PMDRIVER_APPEND_REG_FILTER = PmControlCode(0x809),   // {nPID, nMask}
  IOCTL_PMDRIVER_REMOVE_REG_FILTER = PmControlCode(0x80A),   // {nPID, 0}
  IOCTL_PMDRIVER_RESET_REG_FILTER = PmControlCode(0x80B),    // {0, 0}
  IOCTL_PMDRIVER_ENABLE_REG_FILTER = PmControlCode(0x80C),   // {bEnable, 0}
  IOCTL_PMDRIVER_ENABLE_REG_RWCTRL = PmControlCode(0x80D),   // {bEnable, 0}
};
static_assert(IOCTL_PMDRIVER_CONTROL == 0x22E000 && IOCTL_PMDRIVER_ENABLE_REG_RWCTRL == 0x22E034);

// Input of every control but the reads.
struct PMDRIVER_CONTROL_INPUT {
  uint32_t nFirst;
  uint32_t nSecond;
};
static_assert(sizeof(PMDRIVER_CONTROL_INPUT) == 8);

constexpr uint32_t kPmStartValue = 27;

// Output buffer of each read.
constexpr size_t kPmReadBufferBytes = 10240;

// Process and thread records, 40 bytes each, back to back (little-endian).
#pragma pack(push, 1)
struct PMDRIVER_PROCESS_RECORD {
  uint64_t nSequence;     //  0
  uint32_t nKind;         //  8  1 process; any other value a thread
  uint32_t nId;           // 12  process: process id; thread: thread id
  uint32_t nParentId;     // 16  process: parent process id; thread: process id
  uint8_t bCreated;       // 20  nonzero created, 0 exited
  uint8_t nUnused1;       // 21
  int16_t timeFields[8];  // 22  year, month, day, hour, minute, second, milliseconds, weekday
  uint16_t nUnused2;      // 38
};

// Image record: the next one begins 56 + nPathLength bytes after this one.
struct PMDRIVER_IMAGE_RECORD {
  uint64_t nSequence;     //  0
  uint32_t nProcessId;    //  8
  int16_t timeFields[8];  // 12
  uint32_t nUnused;       // 28
  uint64_t nImageBase;    // 32
  uint64_t nImageSize;    // 40
  uint32_t nPathLength;   // 48  bytes of UTF-16 from byte 52
};

// Registry record: the next one begins 48 + nKeyLength + nNameLength bytes after this one. The
// key path (the kernel's form, "\registry\...") starts at byte 44, the value name at 44 + the
// key length rounded down to even.
struct PMDRIVER_REGISTRY_RECORD {
  uint64_t nSequence;     //  0
  uint32_t nNotifyClass;  //  8  the kernel's registry notification class
  int16_t timeFields[8];  // 12
  uint32_t nProcessId;    // 28
  uint32_t nUnused;       // 32
  uint32_t nNameLength;   // 36  bytes
  uint32_t nKeyLength;    // 40  bytes
};
#pragma pack(pop)
static_assert(sizeof(PMDRIVER_PROCESS_RECORD) == 40);
static_assert(sizeof(PMDRIVER_IMAGE_RECORD) == 52);
static_assert(sizeof(PMDRIVER_REGISTRY_RECORD) == 44);

constexpr size_t kPmProcessRecordBytes = 40;
constexpr size_t kPmImageFixedBytes = 56;     // stride without the path
constexpr size_t kPmRegistryFixedBytes = 48;  // stride without key and name
constexpr size_t kPmImagePathOffset = 52;
constexpr size_t kPmRegistryKeyOffset = 44;
// A drain is used only when at least this much came back.
constexpr size_t kPmMinProcessDrain = 40;
constexpr size_t kPmMinImageDrain = 56;
constexpr size_t kPmMinRegistryDrain = 48;
