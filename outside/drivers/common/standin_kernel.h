/* What both stand-in drivers are made of: a queue of whole records, the command log, the
 * per-process mask table, the feed walk and the load refusal. Every call expects the driver's
 * lock to be held, except StandinReadServiceValue and the device helpers. */
#ifndef TARVIK_STANDIN_KERNEL_H
#define TARVIK_STANDIN_KERNEL_H

#include <ntddk.h>

#include <drivers/feed.h>

/* Ring of records, each stored as a u32 size and its bytes. Allocated from pool: the loader
 * refuses images with large static buffers. */
typedef struct StandinQueue {
  unsigned char* data;
  uint32_t capacity;
  uint32_t head;
  uint32_t used;
  uint32_t records;
} StandinQueue;

NTSTATUS StandinQueueInit(StandinQueue* queue, uint32_t capacity);
void StandinQueueFree(StandinQueue* queue);
void StandinQueueClear(StandinQueue* queue);
/* Queues the record and `repeat` copies of it, each copy's 64-bit sequence at byte 0 one
 * higher than the one before. FALSE, and nothing queued, when they do not all fit. */
BOOLEAN StandinQueuePush(StandinQueue* queue, const void* record, uint32_t size, uint32_t repeat);
/* Moves whole records into `out` while the next one fits; returns the bytes written.
 * `*headTooLarge` is set when records remain but the first of them does not fit at all. */
uint32_t StandinQueuePop(StandinQueue* queue, void* out, uint32_t capacity, BOOLEAN* headTooLarge);

typedef struct StandinLog {
  StandinLogEntry* entries; /* STANDIN_LOG_ENTRIES, a ring */
  uint32_t total;
} StandinLog;

NTSTATUS StandinLogInit(StandinLog* log);
void StandinLogFree(StandinLog* log);
void StandinLogAdd(StandinLog* log, uint32_t command, uint32_t first, uint32_t second);
/* Writes a StandinLogHeader and the newest entries that fit, oldest first; bytes written. */
uint32_t StandinLogRead(const StandinLog* log, void* out, uint32_t capacity);

#define STANDIN_MAX_MASKS 1024u

typedef struct StandinMaskEntry {
  uint32_t pid;
  uint32_t mask;
} StandinMaskEntry;

typedef struct StandinMasks {
  uint32_t count;
  StandinMaskEntry entries[STANDIN_MAX_MASKS];
} StandinMasks;

/* FALSE when the table is full. A second mask for the same process replaces the first. */
BOOLEAN StandinMasksSet(StandinMasks* masks, uint32_t pid, uint32_t mask);
void StandinMasksRemove(StandinMasks* masks, uint32_t pid);
/* Whether the process has a mask with the bit of `operation - base` set; an operation below
 * `base` or beyond the mask's 32 bits has no bit and never passes. */
BOOLEAN StandinMasksPass(const StandinMasks* masks, uint32_t pid, uint32_t operation, uint32_t base);

typedef enum StandinVerdict {
  STANDIN_QUEUED,
  STANDIN_FILTERED,
  STANDIN_IDLE,
  STANDIN_FULL,
} StandinVerdict;

/* Decides on one frame: the record and its copies share one verdict. */
typedef StandinVerdict (*StandinFeedRecord)(void* context, uint32_t queue, const unsigned char* record,
                                            uint32_t size, uint32_t repeat);

/* Checks every frame first (a malformed input queues nothing), then hands them to `take`
 * in order until one finds its queue full. */
NTSTATUS StandinFeed(const unsigned char* input, uint32_t inputBytes, uint32_t queueCount,
                     StandinFeedRecord take, void* context, StandinFeedReply* reply);

/* Commands told to fail (IOCTL_STANDIN_FAIL_COMMAND). */
typedef struct StandinFailures {
  StandinFailCommand entries[STANDIN_MAX_FAILURES];
} StandinFailures;

/* FALSE when every entry is taken by another command. */
BOOLEAN StandinFailuresSet(StandinFailures* failures, uint32_t command, uint32_t count);

/* The feed device's controls that both stand-ins answer alike. */
NTSTATUS StandinFailCommandControl(StandinFailures* failures, const void* in, ULONG inBytes);
NTSTATUS StandinReadLogControl(const StandinLog* log, void* out, ULONG outBytes, ULONG_PTR* information);
/* TRUE when this reception of `command` is to fail (and counts it). */
BOOLEAN StandinFailuresTake(StandinFailures* failures, uint32_t command);

/* A REG_DWORD under the service's key, 0 when absent; counted down by one in the registry
 * when `countDown` is set and it is above 0. */
ULONG StandinReadServiceValue(PUNICODE_STRING registryPath, PCWSTR value, BOOLEAN countDown);

/* A device with a \DosDevices\ link of the same name. */
NTSTATUS StandinCreateDevice(PDRIVER_OBJECT driver, PCWSTR name, PDEVICE_OBJECT* device);
void StandinDeleteDevice(PDEVICE_OBJECT device, PCWSTR name);

void* StandinAlloc(SIZE_T bytes);
void StandinFree(void* memory);

/* Completes a request with `status` and `information` output bytes. */
NTSTATUS StandinComplete(PIRP irp, NTSTATUS status, ULONG_PTR information);

#endif
