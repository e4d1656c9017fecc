/* Process stand-in: its control codes, named events and record layouts, and builders for raw
 * records. Plain C, shared by the driver and its users. */
#ifndef TARVIK_DRIVERS_PROCMON_RECORD_H
#define TARVIK_DRIVERS_PROCMON_RECORD_H

#include <stddef.h>
#include <stdint.h>

#define PROCMON_SERVICE_NAME L"VyrPMDriver"
#define PROCMON_DEVICE L"\\\\.\\VyrPMDriver"
#define PROCMON_FEED_DEVICE L"\\\\.\\VyrPMDriverFeed"
#define PROCMON_PROCESS_EVENT L"PMDriverProcessEvent"
#define PROCMON_IMAGE_EVENT L"PMDriverLoadImageEvent"
#define PROCMON_REGISTRY_EVENT L"PMDriverRegistryEvent"

/* Device type 0x22, read and write access, buffered. */
#define PROCMON_CTL_CODE(function) ((0x22u << 16) | (3u << 14) | ((uint32_t)(function) << 2))

enum {
  PROCMON_CONTROL = PROCMON_CTL_CODE(0x800),        /* {first != 0: capture on} */
  PROCMON_READ_PROCESS = PROCMON_CTL_CODE(0x801),   /* no input; whole records out */
  PROCMON_READ_IMAGE = PROCMON_CTL_CODE(0x802),
  PROCMON_READ_REGISTRY = PROCMON_CTL_CODE(0x803),
  PROCMON_APPEND_PROC_FILTER = PROCMON_CTL_CODE(0x804), /* {nPID, nMask} */
  PROCMON_REMOVE_PROC_FILTER = PROCMON_CTL_CODE(0x805), /* {nPID} */
  PROCMON_RESET_PROC_FILTER = PROCMON_CTL_CODE(0x806),
  PROCMON_ENABLE_PROC_FILTER = PROCMON_CTL_CODE(0x807), /* {bEnable} */
  PROCMON_ENABLE_PROC_RWCTRL = PROCMON_CTL_CODE(0x808),
  PROCMON_APPEND_REG_FILTER = PROCMON_CTL_CODE(0x809),
  PROCMON_REMOVE_REG_FILTER = PROCMON_CTL_CODE(0x80A),
  PROCMON_RESET_REG_FILTER = PROCMON_CTL_CODE(0x80B),
  PROCMON_ENABLE_REG_FILTER = PROCMON_CTL_CODE(0x80C),
  PROCMON_ENABLE_REG_RWCTRL = PROCMON_CTL_CODE(0x80D),
};

/* Feed queues, and the order of the three named events. */
enum { PROCMON_QUEUE_PROCESS = 0, PROCMON_QUEUE_IMAGE = 1, PROCMON_QUEUE_REGISTRY = 2, PROCMON_QUEUES = 3 };

/* Process and thread record: 40 bytes. */
enum {
  PM_PROC_SEQUENCE = 0,
  PM_PROC_KIND = 8,    /* 1 process; anything else a thread */
  PM_PROC_ID = 12,     /* process: process id; thread: thread id */
  PM_PROC_PARENT = 16, /* process: parent process id; thread: process id */
  PM_PROC_CREATED = 20,
  PM_PROC_TIME = 22,
  PM_PROC_SIZE = 40,
};

/* Image record: the next starts 56 + path length bytes after this one. */
enum {
  PM_IMAGE_SEQUENCE = 0,
  PM_IMAGE_PID = 8,
  PM_IMAGE_TIME = 12,
  PM_IMAGE_BASE = 32,
  PM_IMAGE_SIZE = 40,
  PM_IMAGE_PATH_LENGTH = 48,
  PM_IMAGE_PATH = 52,
  PM_IMAGE_FIXED = 56,
};

/* Registry record: the next starts 48 + key length + name length bytes after this one; the
 * value name starts at 44 + the key length rounded down to even. */
enum {
  PM_REG_SEQUENCE = 0,
  PM_REG_CLASS = 8,
  PM_REG_TIME = 12,
  PM_REG_PID = 28,
  PM_REG_NAME_LENGTH = 36,
  PM_REG_KEY_LENGTH = 40,
  PM_REG_KEY = 44,
  PM_REG_FIXED = 48,
};

static inline void PmPut32(unsigned char* p, uint32_t value) { __builtin_memcpy(p, &value, 4); }
static inline uint32_t PmGet32(const unsigned char* p) {
  uint32_t value;
  __builtin_memcpy(&value, p, 4);
  return value;
}

/* Each builder returns the record's size, or 0 when it does not fit `capacity`. */
static inline uint32_t PmBuildProcessRecord(void* out, size_t capacity, uint64_t sequence, uint32_t kind, uint32_t id,
                                            uint32_t parent, uint8_t created, const int16_t time[8]) {
  unsigned char* p = (unsigned char*)out;
  if (capacity < PM_PROC_SIZE) return 0;
  __builtin_memset(p, 0, PM_PROC_SIZE);
  __builtin_memcpy(p + PM_PROC_SEQUENCE, &sequence, 8);
  PmPut32(p + PM_PROC_KIND, kind);
  PmPut32(p + PM_PROC_ID, id);
  PmPut32(p + PM_PROC_PARENT, parent);
  p[PM_PROC_CREATED] = created;
  if (time) __builtin_memcpy(p + PM_PROC_TIME, time, 16);
  return PM_PROC_SIZE;
}

static inline uint32_t PmBuildImageRecord(void* out, size_t capacity, uint64_t sequence, uint32_t pid,
                                          const int16_t time[8], uint64_t base, uint64_t size, const wchar_t* path,
                                          uint32_t pathBytes) {
  unsigned char* p = (unsigned char*)out;
  uint32_t total = PM_IMAGE_FIXED + pathBytes;
  if (capacity < total) return 0;
  __builtin_memset(p, 0, total);
  __builtin_memcpy(p + PM_IMAGE_SEQUENCE, &sequence, 8);
  PmPut32(p + PM_IMAGE_PID, pid);
  if (time) __builtin_memcpy(p + PM_IMAGE_TIME, time, 16);
  __builtin_memcpy(p + PM_IMAGE_BASE, &base, 8);
  __builtin_memcpy(p + PM_IMAGE_SIZE, &size, 8);
  PmPut32(p + PM_IMAGE_PATH_LENGTH, pathBytes);
  if (pathBytes) __builtin_memcpy(p + PM_IMAGE_PATH, path, pathBytes);
  return total;
}

static inline uint32_t PmBuildRegistryRecord(void* out, size_t capacity, uint64_t sequence, uint32_t notifyClass,
                                             const int16_t time[8], uint32_t pid, const wchar_t* key,
                                             uint32_t keyBytes, const wchar_t* name, uint32_t nameBytes) {
  unsigned char* p = (unsigned char*)out;
  uint32_t total = PM_REG_FIXED + keyBytes + nameBytes;
  if (capacity < total) return 0;
  __builtin_memset(p, 0, total);
  __builtin_memcpy(p + PM_REG_SEQUENCE, &sequence, 8);
  PmPut32(p + PM_REG_CLASS, notifyClass);
  if (time) __builtin_memcpy(p + PM_REG_TIME, time, 16);
  PmPut32(p + PM_REG_PID, pid);
  PmPut32(p + PM_REG_NAME_LENGTH, nameBytes);
  PmPut32(p + PM_REG_KEY_LENGTH, keyBytes);
  if (keyBytes) __builtin_memcpy(p + PM_REG_KEY, key, keyBytes);
  if (nameBytes) __builtin_memcpy(p + PM_REG_KEY + (keyBytes & ~1u), name, nameBytes);
  return total;
}

/* The operation code a record stands for (0 for none or too short to tell), read from its raw
 * bytes, and the process it belongs to. Process masks use bit (operation - 1), registry masks
 * bit (operation - 7). */
static inline uint32_t PmRecordOperation(uint32_t queue, const void* record, uint32_t size, uint32_t* pid) {
  const unsigned char* p = (const unsigned char*)record;
  *pid = 0;
  if (queue == PROCMON_QUEUE_PROCESS) {
    int process;
    if (size < PM_PROC_SIZE) return 0;
    process = PmGet32(p + PM_PROC_KIND) == 1;
    *pid = PmGet32(p + (process ? PM_PROC_ID : PM_PROC_PARENT));
    if (process) return p[PM_PROC_CREATED] ? 1 : 3;
    return p[PM_PROC_CREATED] ? 4 : 5;
  }
  if (queue == PROCMON_QUEUE_IMAGE) {
    if (size < PM_IMAGE_FIXED) return 0;
    *pid = PmGet32(p + PM_IMAGE_PID);
    return 6;
  }
  if (size < PM_REG_FIXED) return 0;
  *pid = PmGet32(p + PM_REG_PID);
  switch (PmGet32(p + PM_REG_CLASS)) {
    case 11: return 7;
    case 13: return 8;
    case 0: return 9;
    case 2: return 10;
    case 1: return 11;
    case 5: return 12;
    case 6: return 13;
    case 7: return 14;
    case 8: return 15;
    case 14: return 16;
    default: return 0;
  }
}

#endif
