/* File-system stand-in: its port commands and event record layout, and a builder for raw
 * records. Plain C, shared by the driver and its users. */
#ifndef TARVIK_DRIVERS_FSFILTER_RECORD_H
#define TARVIK_DRIVERS_FSFILTER_RECORD_H

#include <stddef.h>
#include <stdint.h>

#define FSFILTER_SERVICE_NAME L"VyrFileMonDriver"
#define FSFILTER_PORT_NAME L"\\VyrFileMonitorPort"
#define FSFILTER_FEED_DEVICE L"\\\\.\\VyrFileMonFeed"

/* Port message: 12 bytes, little-endian. */
typedef struct FsCommand {
  uint32_t command;
  uint32_t first;
  uint32_t second;
} FsCommand;

enum {
  FS_CMD_START = 0,
  FS_CMD_STOP = 1,
  FS_CMD_FETCH = 2,       /* reply: whole records, as many as fit the reply buffer */
  FS_CMD_RW_CONTROL = 3,  /* {bEnable} */
  FS_CMD_FILTER = 4,      /* {bEnable}: per-process masks apply while on */
  FS_CMD_ADD_FILTER = 5,  /* {nPID, nMask}: replaces the process' mask */
  FS_CMD_REMOVE_FILTER = 6,
  FS_CMD_RESET_FILTER = 7,
};

/* Event record: a fixed part, then L data bytes; the next record starts 72 + L bytes after
 * this one. */
enum {
  FS_REC_SEQUENCE = 0,   /* u64 */
  FS_REC_IRP_FLAGS = 8,  /* u32 */
  FS_REC_MAJOR = 12,     /* u8: 0 create, 2 close, 3 read, 4 write, 6 set information */
  FS_REC_TIME = 14,      /* 8 x i16: year, month, day, hour, minute, second, ms, weekday */
  FS_REC_PID = 32,       /* u32 */
  FS_REC_DIRECTORY = 36, /* u8 */
  FS_REC_PARAMS = 40,    /* 4 x u32 */
  FS_REC_STATUS = 56,    /* NTSTATUS */
  FS_REC_INFORMATION = 60,
  FS_REC_DATA_LENGTH = 64,
  FS_REC_DATA = 68,
  FS_REC_FIXED = 72,     /* stride without the data */
};

enum { FS_MAJOR_CREATE = 0, FS_MAJOR_CLOSE = 2, FS_MAJOR_READ = 3, FS_MAJOR_WRITE = 4, FS_MAJOR_SET_INFO = 6 };
enum { FS_INFO_CLASS_RENAME = 10, FS_INFO_CLASS_DISPOSITION = 13 };

typedef struct FsRecordSpec {
  uint64_t sequence;
  uint32_t irpFlags;
  uint8_t major;
  uint8_t isDirectory;
  int16_t time[8];
  uint32_t pid;
  uint32_t params[4];
  int32_t status;
  uint32_t information;
} FsRecordSpec;

/* Writes a record with `dataBytes` raw data bytes. Returns its size (72 + dataBytes), or 0
 * when it does not fit `capacity`. */
static inline uint32_t FsBuildRecord(void* out, size_t capacity, const FsRecordSpec* recordFields,
                                     const void* data, uint32_t dataBytes) {
  unsigned char* p = (unsigned char*)out;
  uint32_t size = FS_REC_FIXED + dataBytes;
  if (capacity < size) return 0;
  __builtin_memset(p, 0, size);
  __builtin_memcpy(p + FS_REC_SEQUENCE, &recordFields->sequence, 8);
  __builtin_memcpy(p + FS_REC_IRP_FLAGS, &recordFields->irpFlags, 4);
  p[FS_REC_MAJOR] = recordFields->major;
  __builtin_memcpy(p + FS_REC_TIME, recordFields->time, 16);
  __builtin_memcpy(p + FS_REC_PID, &recordFields->pid, 4);
  p[FS_REC_DIRECTORY] = recordFields->isDirectory;
  __builtin_memcpy(p + FS_REC_PARAMS, recordFields->params, 16);
  __builtin_memcpy(p + FS_REC_STATUS, &recordFields->status, 4);
  __builtin_memcpy(p + FS_REC_INFORMATION, &recordFields->information, 4);
  __builtin_memcpy(p + FS_REC_DATA_LENGTH, &dataBytes, 4);
  if (dataBytes) __builtin_memcpy(p + FS_REC_DATA, data, dataBytes);
  return size;
}

/* A record whose data is an NT path of `units` UTF-16 units, without terminator. */
static inline uint32_t FsBuildPathRecord(void* out, size_t capacity, const FsRecordSpec* recordFields,
                                         const wchar_t* path, uint32_t units) {
  return FsBuildRecord(out, capacity, recordFields, path, units * 2u);
}

/* A rename: the old path, a zero unit, then the rename block (6 bytes ahead of the new name,
 * the new name, a zero unit). Parameter 3 is set to the block's length. */
static inline uint32_t FsBuildRenameRecord(void* out, size_t capacity, const FsRecordSpec* recordFields,
                                           const wchar_t* oldPath, uint32_t oldUnits,
                                           const wchar_t* newName, uint32_t newUnits) {
  FsRecordSpec s = *recordFields;
  uint32_t block = 8u + newUnits * 2u;
  uint32_t dataBytes = oldUnits * 2u + 2u + block;
  unsigned char* p = (unsigned char*)out;
  uint32_t size;
  s.major = FS_MAJOR_SET_INFO;
  s.params[0] = FS_INFO_CLASS_RENAME;
  s.params[2] = block;
  size = FsBuildRecord(out, capacity, &s, NULL, 0);
  if (!size || capacity < size + dataBytes) return 0;
  __builtin_memset(p + FS_REC_DATA, 0, dataBytes + 4u);
  __builtin_memcpy(p + FS_REC_DATA_LENGTH, &dataBytes, 4);
  if (oldUnits) __builtin_memcpy(p + FS_REC_DATA, oldPath, oldUnits * 2u);
  if (newUnits) __builtin_memcpy(p + FS_REC_DATA + oldUnits * 2u + 2u + 6u, newName, newUnits * 2u);
  return size + dataBytes;
}

/* The operation code (17-28, 0 for none) that a record stands for, read from its raw bytes;
 * 0 when the record is too short to tell. The per-process masks use bit (operation - 17). */
static inline uint32_t FsRecordOperation(const void* record, uint32_t size) {
  const unsigned char* p = (const unsigned char*)record;
  uint32_t info, cls, dir;
  if (size < FS_REC_FIXED) return 0;
  dir = p[FS_REC_DIRECTORY] != 0;
  __builtin_memcpy(&info, p + FS_REC_INFORMATION, 4);
  __builtin_memcpy(&cls, p + FS_REC_PARAMS, 4);
  switch (p[FS_REC_MAJOR]) {
    case FS_MAJOR_CREATE:
      if (info == 0 || info == 2 || info == 4) return dir ? 19 : 17;
      if (info == 1 || info == 3 || info == 5) return dir ? 20 : 18;
      return 0;
    case FS_MAJOR_CLOSE: return dir ? 22 : 21;
    case FS_MAJOR_READ: return 23;
    case FS_MAJOR_WRITE: return 24;
    case FS_MAJOR_SET_INFO:
      if (cls == FS_INFO_CLASS_DISPOSITION) return dir ? 26 : 25;
      if (cls == FS_INFO_CLASS_RENAME) return dir ? 28 : 27;
      return 0;
    default: return 0;
  }
}

#endif
