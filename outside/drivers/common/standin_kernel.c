#include "standin_kernel.h"

#define STANDIN_POOL_TAG 0x6e797254 /* 'Tryn' */

/* Nonpaged, because queue and log are touched with a spin lock held, at an IRQL where a page fault
   is fatal. */
void* StandinAlloc(SIZE_T bytes) { return ExAllocatePoolWithTag(NonPagedPool, bytes, STANDIN_POOL_TAG); }

void StandinFree(void* memory) {
  if (memory) ExFreePoolWithTag(memory, STANDIN_POOL_TAG);
}

NTSTATUS StandinQueueInit(StandinQueue* queue, uint32_t capacity) {
  /* Zeroed before allocating, so StandinQueueFree may also be called after a failed init. */
  RtlZeroMemory(queue, sizeof *queue);
  queue->data = (unsigned char*)StandinAlloc(capacity);
  if (!queue->data) return STATUS_INSUFFICIENT_RESOURCES;
  queue->capacity = capacity;
  return STATUS_SUCCESS;
}

void StandinQueueFree(StandinQueue* queue) {
  StandinFree(queue->data);
  RtlZeroMemory(queue, sizeof *queue);
}

void StandinQueueClear(StandinQueue* queue) {
  queue->head = 0;
  queue->used = 0;
  queue->records = 0;
}

/* Splits a write at the ring's end: with capacity 100, 10 bytes at 96 go as 4 bytes at 96 and 6 at
   0. The caller has already made sure of the free space. */
static void RingWrite(StandinQueue* queue, uint32_t at, const void* source, uint32_t bytes) {
  uint32_t first = queue->capacity - at;
  if (first > bytes) first = bytes;
  RtlCopyMemory(queue->data + at, source, first);
  RtlCopyMemory(queue->data, (const unsigned char*)source + first, bytes - first);
}

static void RingRead(const StandinQueue* queue, uint32_t at, void* target, uint32_t bytes) {
  uint32_t first = queue->capacity - at;
  if (first > bytes) first = bytes;
  RtlCopyMemory(target, queue->data + at, first);
  RtlCopyMemory((unsigned char*)target + first, queue->data, bytes - first);
}

/* `at` lies inside the ring and `bytes` never exceeds its capacity (at most 2 GiB). */
static uint32_t RingAdvance(const StandinQueue* queue, uint32_t at, uint32_t bytes) {
  /* With both terms at most 2 GiB and `at` below capacity, the sum cannot wrap 32 bits, and one
     subtraction is enough: capacity 100, 90 plus 20 gives 10. */
  uint32_t next = at + bytes;
  return next >= queue->capacity ? next - queue->capacity : next;
}

BOOLEAN StandinQueuePush(StandinQueue* queue, const void* record, uint32_t size, uint32_t repeat) {
  /* Computed in 64 bits, as repeat + 1 would wrap to 0 for the largest repeat. A 40-byte record
     with repeat 2 needs 3 * 44 = 132 bytes. Checking the total up front makes the push all or
     nothing. */
  uint64_t need = ((uint64_t)repeat + 1) * (sizeof(uint32_t) + size);
  uint64_t sequence = 0;
  uint32_t i;
  if (need > queue->capacity - queue->used) return FALSE;
  /* Records under 8 bytes have no room for a sequence, so their copies are identical. */
  if (size >= sizeof sequence) RtlCopyMemory(&sequence, record, sizeof sequence);
  for (i = 0; i <= repeat; ++i) {
    uint32_t tail = RingAdvance(queue, queue->head, queue->used);
    uint64_t copy = sequence + i;
    if (queue->capacity - tail >= sizeof size + size) {
      /* The usual case, and the feed's hot loop: the copy lies in one piece. */
      unsigned char* at = queue->data + tail;
      RtlCopyMemory(at, &size, sizeof size);
      RtlCopyMemory(at + sizeof size, record, size);
      if (i && size >= sizeof sequence) RtlCopyMemory(at + sizeof size, &copy, sizeof copy);
    } else {
      /* The ring's end may fall inside the size word as well as the record, so both are written
         through the wrapping helper. */
      uint32_t body = RingAdvance(queue, tail, sizeof size);
      RingWrite(queue, tail, &size, sizeof size);
      RingWrite(queue, body, record, size);
      if (i && size >= sizeof sequence) RingWrite(queue, body, &copy, sizeof copy);
    }
    queue->used += sizeof size + size;
    queue->records++;
  }
  return TRUE;
}

/* Records leave in order and are never split. With records of 40 and 100 bytes, a capacity of 120
   takes the first and stops, since 80 bytes are left; headTooLarge stays FALSE. A capacity of 30
   takes nothing, sets headTooLarge and keeps both queued. */
uint32_t StandinQueuePop(StandinQueue* queue, void* out, uint32_t capacity, BOOLEAN* headTooLarge) {
  uint32_t written = 0;
  *headTooLarge = FALSE;
  while (queue->records) {
    uint32_t size;
    RingRead(queue, queue->head, &size, sizeof size);
    if (size > capacity - written) {
      *headTooLarge = written == 0;
      break;
    }
    RingRead(queue, RingAdvance(queue, queue->head, sizeof size), (unsigned char*)out + written, size);
    written += size;
    queue->head = RingAdvance(queue, queue->head, sizeof size + size);
    queue->used -= sizeof size + size;
    queue->records--;
  }
  /* An empty ring restarts at offset 0, so the next records lie in one piece and take the faster
     path in StandinQueuePush. */
  if (!queue->records) queue->head = 0;
  return written;
}

NTSTATUS StandinLogInit(StandinLog* log) {
  log->total = 0;
  log->entries = (StandinLogEntry*)StandinAlloc(STANDIN_LOG_ENTRIES * sizeof(StandinLogEntry));
  return log->entries ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

void StandinLogFree(StandinLog* log) {
  StandinFree(log->entries);
  log->entries = NULL;
}

void StandinLogAdd(StandinLog* log, uint32_t command, uint32_t first, uint32_t second) {
  /* `total` counts every command and also picks the slot, so a full ring overwrites its oldest
     entry. */
  StandinLogEntry* entry = &log->entries[log->total % STANDIN_LOG_ENTRIES];
  entry->command = command;
  entry->first = first;
  entry->second = second;
  log->total++;
}

uint32_t StandinLogRead(const StandinLog* log, void* out, uint32_t capacity) {
  StandinLogHeader header;
  uint32_t held = log->total < STANDIN_LOG_ENTRIES ? log->total : STANDIN_LOG_ENTRIES;
  uint32_t room, i, start;
  if (capacity < sizeof header) return 0;
  room = (capacity - sizeof header) / sizeof(StandinLogEntry);
  header.total = log->total;
  header.count = held < room ? held : room;
  /* Number of the oldest entry to copy. With a total of 10 and 4 entries to return, start is 6 and
     entries 6 to 9 are copied. */
  start = log->total - header.count;
  RtlCopyMemory(out, &header, sizeof header);
  for (i = 0; i < header.count; ++i) {
    RtlCopyMemory((unsigned char*)out + sizeof header + i * sizeof(StandinLogEntry),
                  &log->entries[(start + i) % STANDIN_LOG_ENTRIES], sizeof(StandinLogEntry));
  }
  return sizeof header + header.count * sizeof(StandinLogEntry);
}

static StandinMaskEntry* FindMask(const StandinMasks* masks, uint32_t pid) {
  uint32_t i;
  for (i = 0; i < masks->count; ++i) {
    if (masks->entries[i].pid == pid) return (StandinMaskEntry*)&masks->entries[i];
  }
  return NULL;
}

BOOLEAN StandinMasksSet(StandinMasks* masks, uint32_t pid, uint32_t mask) {
  StandinMaskEntry* entry = FindMask(masks, pid);
  if (!entry) {
    if (masks->count == STANDIN_MAX_MASKS) return FALSE;
    entry = &masks->entries[masks->count++];
    entry->pid = pid;
  }
  entry->mask = mask;
  return TRUE;
}

void StandinMasksRemove(StandinMasks* masks, uint32_t pid) {
  StandinMaskEntry* entry = FindMask(masks, pid);
  /* The last entry fills the gap, which keeps the table dense but not in order. Removing an
     unknown process does nothing. */
  if (entry) *entry = masks->entries[--masks->count];
}

BOOLEAN StandinMasksPass(const StandinMasks* masks, uint32_t pid, uint32_t operation, uint32_t base) {
  const StandinMaskEntry* entry;
  if (operation < base || operation - base >= 32) return FALSE;
  entry = FindMask(masks, pid);
  /* With base 17, operation 20 tests bit 3. A process without an entry never passes. */
  return entry && ((entry->mask >> (operation - base)) & 1u);
}

/* The first pass only validates, so a malformed frame at the end is found before `take` has seen
   any. The second pass can then trust the sizes in the headers. */
NTSTATUS StandinFeed(const unsigned char* input, uint32_t inputBytes, uint32_t queueCount,
                     StandinFeedRecord take, void* context, StandinFeedReply* reply) {
  StandinFrameHeader header;
  uint32_t at = 0;
  RtlZeroMemory(reply, sizeof *reply);
  while (at < inputBytes) {
    if (inputBytes - at < sizeof header) return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(&header, input + at, sizeof header);
    /* The earlier test guarantees a whole header, so the subtraction cannot go below 0. The repeat
       limit is computed in 64 bits and bounds the ring space one frame may ask for. */
    if (header.size == 0 || header.size > STANDIN_MAX_RECORD_BYTES || header.queue >= queueCount ||
        header.size > inputBytes - at - sizeof header ||
        ((uint64_t)header.repeat + 1) * (sizeof(uint32_t) + header.size) > STANDIN_MAX_REPEAT_BYTES) {
      return STATUS_INVALID_PARAMETER;
    }
    at += sizeof header + header.size;
  }
  for (at = 0; at < inputBytes; at += sizeof header + header.size) {
    StandinVerdict verdict;
    RtlCopyMemory(&header, input + at, sizeof header);
    verdict = take(context, header.queue, input + at + sizeof header, header.size, header.repeat);
    if (verdict == STANDIN_FULL) break;
    if (verdict == STANDIN_QUEUED) reply->queued += header.repeat + 1;
    else if (verdict == STANDIN_FILTERED) reply->filtered += header.repeat + 1;
    else reply->idle += header.repeat + 1;
  }
  /* After a full queue this is the offset of the frame that did not fit, where the sender resumes;
     otherwise it equals inputBytes. Both cases return success. */
  reply->consumed = at;
  return STATUS_SUCCESS;
}

/* An entry with count 0 is free. Setting a command again replaces its count rather than adding to
   it, and count 0 cancels it, which succeeds even if the command was not listed. */
BOOLEAN StandinFailuresSet(StandinFailures* failures, uint32_t command, uint32_t count) {
  StandinFailCommand* unused = NULL;
  uint32_t i;
  for (i = 0; i < STANDIN_MAX_FAILURES; ++i) {
    StandinFailCommand* entry = &failures->entries[i];
    if (entry->count && entry->command == command) {
      entry->count = count;
      return TRUE;
    }
    if (!entry->count && !unused) unused = entry;
  }
  if (!count) return TRUE;
  if (!unused) return FALSE;
  unused->command = command;
  unused->count = count;
  return TRUE;
}

BOOLEAN StandinFailuresTake(StandinFailures* failures, uint32_t command) {
  uint32_t i;
  for (i = 0; i < STANDIN_MAX_FAILURES; ++i) {
    StandinFailCommand* entry = &failures->entries[i];
    if (entry->count && entry->command == command) {
      entry->count--;
      return TRUE;
    }
  }
  return FALSE;
}

/* Returns the value from before the countdown. The Zw registry calls need PASSIVE_LEVEL, so no
   spin lock may be held here. */
ULONG StandinReadServiceValue(PUNICODE_STRING registryPath, PCWSTR valueName, BOOLEAN countDown) {
  OBJECT_ATTRIBUTES attributes;
  UNICODE_STRING name;
  HANDLE key;
  UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
  PKEY_VALUE_PARTIAL_INFORMATION value = (PKEY_VALUE_PARTIAL_INFORMATION)buffer;
  ULONG length, result = 0;

  InitializeObjectAttributes(&attributes, registryPath, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_QUERY_VALUE | KEY_SET_VALUE, &attributes))) return 0;
  RtlInitUnicodeString(&name, valueName);
  if (NT_SUCCESS(ZwQueryValueKey(key, &name, KeyValuePartialInformation, value, sizeof buffer, &length)) &&
      value->Type == REG_DWORD && value->DataLength == sizeof(ULONG)) {
    RtlCopyMemory(&result, value->Data, sizeof result);
    if (countDown && result) {
      ULONG remaining = result - 1;
      ZwSetValueKey(key, &name, 0, REG_DWORD, &remaining, sizeof remaining);
    }
  }
  ZwClose(key);
  return result;
}

static void MakeNames(PCWSTR name, UNICODE_STRING* device, WCHAR* deviceText, UNICODE_STRING* link, WCHAR* linkText,
                      size_t room) {
  static const WCHAR kDevice[] = L"\\Device\\";
  static const WCHAR kLink[] = L"\\DosDevices\\";
  size_t n = 0, i;
  while (name[n]) n++;
  /* The longer prefix has 12 characters; keeping back 16 leaves room for it and the terminator.
     With room 96 the name is cut at 80, and the text ends by index 92. */
  if (n > room - 16) n = room - 16;
  for (i = 0; kDevice[i]; ++i) deviceText[i] = kDevice[i];
  RtlCopyMemory(deviceText + i, name, n * sizeof(WCHAR));
  deviceText[i + n] = 0;
  for (i = 0; kLink[i]; ++i) linkText[i] = kLink[i];
  RtlCopyMemory(linkText + i, name, n * sizeof(WCHAR));
  linkText[i + n] = 0;
  /* The strings point into the caller's buffers, which must outlive their use. */
  RtlInitUnicodeString(device, deviceText);
  RtlInitUnicodeString(link, linkText);
}

#define STANDIN_NAME_ROOM 96

NTSTATUS StandinCreateDevice(PDRIVER_OBJECT driver, PCWSTR name, PDEVICE_OBJECT* device) {
  WCHAR deviceText[STANDIN_NAME_ROOM], linkText[STANDIN_NAME_ROOM];
  UNICODE_STRING deviceName, linkName;
  NTSTATUS status;
  MakeNames(name, &deviceName, deviceText, &linkName, linkText, STANDIN_NAME_ROOM);
  status = IoCreateDevice(driver, 0, &deviceName, FILE_DEVICE_UNKNOWN, 0, FALSE, device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&linkName, &deviceName);
  if (!NT_SUCCESS(status)) {
    /* Device and link exist together or not at all; the cleared pointer keeps a later
       StandinDeleteDevice from deleting the device twice. */
    IoDeleteDevice(*device);
    *device = NULL;
  }
  return status;
}

void StandinDeleteDevice(PDEVICE_OBJECT device, PCWSTR name) {
  WCHAR deviceText[STANDIN_NAME_ROOM], linkText[STANDIN_NAME_ROOM];
  UNICODE_STRING deviceName, linkName;
  if (!device) return;
  MakeNames(name, &deviceName, deviceText, &linkName, linkText, STANDIN_NAME_ROOM);
  IoDeleteSymbolicLink(&linkName);
  IoDeleteDevice(device);
}

NTSTATUS StandinComplete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  /* A failed request reports no output bytes. The request must not be touched after
     IoCompleteRequest, so the status is returned from the parameter. */
  irp->IoStatus.Information = NT_SUCCESS(status) ? information : 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS StandinFailCommandControl(StandinFailures* failures, const void* in, ULONG inBytes) {
  StandinFailCommand fail;
  if (inBytes < sizeof fail || !in) return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(&fail, in, sizeof fail);
  return StandinFailuresSet(failures, fail.command, fail.count) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS StandinReadLogControl(const StandinLog* log, void* out, ULONG outBytes, ULONG_PTR* information) {
  if (outBytes < sizeof(StandinLogHeader) || !out) return STATUS_BUFFER_TOO_SMALL;
  *information = StandinLogRead(log, out, outBytes);
  return STATUS_SUCCESS;
}
