/* Stand-in for the process monitor driver: it has no process, image or registry hooks.
 * Records come in through the feed device into three queues and leave through the read
 * controls whole, in order, as many as fit the caller's buffer. Each queue's named event is
 * signalled while that queue holds records. */
#include "standin_kernel.h"

#include <drivers/procmon_record.h>

#define CONTROL_DEVICE L"VyrPMDriver"
#define FEED_DEVICE L"VyrPMDriverFeed"
#define QUEUE_BYTES (2u << 20)
_Static_assert(QUEUE_BYTES >= STANDIN_MAX_REPEAT_BYTES, "a repeated frame must fit an empty queue");
/* The operation code that stands for bit 0 of a mask. An image load is operation 6, so its bit in
   a process mask is 6 - 1 = 5. */
#define PROCESS_OPERATION_BASE 1u
#define REGISTRY_OPERATION_BASE 7u
/* Indexes into `filtering`, `rwControl` and `masks`. They follow the order that StandinStatus
   reports, so the status loop can copy the pairs by index. */
#define PROCESS_FILTERS 0
#define REGISTRY_FILTERS 1

/* The session's namespace: where a program's plain OpenEvent names are looked up. */
static const PCWSTR kEventNames[PROCMON_QUEUES] = {
    L"\\Sessions\\1\\BaseNamedObjects\\" PROCMON_PROCESS_EVENT,
    L"\\Sessions\\1\\BaseNamedObjects\\" PROCMON_IMAGE_EVENT,
    L"\\Sessions\\1\\BaseNamedObjects\\" PROCMON_REGISTRY_EVENT,
};

/* Everything the two devices share. The feed device fills `queues`, the control device drains
   them, and both go through `failures`, `log` and `masks` under the one lock. DriverEntry
   allocates it zeroed, and Unload relies on that to tell what was set up. */
typedef struct PmState {
  KSPIN_LOCK lock; /* guards everything below: requests may arrive on several threads */
  uint32_t capturing;
  uint32_t filtering[2]; /* process, registry */
  uint32_t rwControl[2];
  uint32_t fetches;
  StandinQueue queues[PROCMON_QUEUES];
  StandinLog log;
  StandinFailures failures;
  StandinMasks masks[2];
  /* Each pointer is good only while the handle of the same index is open, so the handles are kept
     until Unload. */
  PKEVENT events[PROCMON_QUEUES];
  HANDLE eventHandles[PROCMON_QUEUES];
} PmState;

static PmState* g_state;
/* Dispatch compares the request's device with this pointer to choose between the two handlers. */
static PDEVICE_OBJECT g_control;
static PDEVICE_OBJECT g_feed;

/* Also serves as the test for a read: -1 sends Control on to the commands that carry input. */
static int QueueOfRead(ULONG code) {
  switch (code) {
    case PROCMON_READ_PROCESS: return PROCMON_QUEUE_PROCESS;
    case PROCMON_READ_IMAGE: return PROCMON_QUEUE_IMAGE;
    case PROCMON_READ_REGISTRY: return PROCMON_QUEUE_REGISTRY;
    default: return -1;
  }
}

/* The event follows the queue: set while it holds records, clear once it is empty. */
static void SyncEvent(int queue) {
  /* Called with the state lock held, so no other request can change the record count between the
     test and the event call. */
  PKEVENT event = g_state->events[queue];
  if (!event) return;
  if (g_state->queues[queue].records) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
  else KeClearEvent(event);
}

/* Serves the monitor's device. Reads take a short path: they need no input and are counted in
   `fetches` instead of logged. The other codes carry two 32-bit values and are logged. */
static NTSTATUS Control(PIO_STACK_LOCATION stack, unsigned char* buffer, ULONG_PTR* information) {
  ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  int queue = QueueOfRead(code);
  NTSTATUS status = STATUS_SUCCESS;
  uint32_t first, second;
  KIRQL irql;

  if (queue >= 0) {
    BOOLEAN tooLarge = FALSE;
    KeAcquireSpinLock(&g_state->lock, &irql);
    g_state->fetches++;
    /* Tested before the pop, so a read that is made to fail leaves its records queued for the next
       one. Without a buffer, an empty queue still succeeds with 0 bytes, while a queue that holds
       records reports that the buffer is too small. */
    if (StandinFailuresTake(&g_state->failures, code)) status = STATUS_UNSUCCESSFUL;
    else if (buffer) *information = StandinQueuePop(&g_state->queues[queue], buffer, outBytes, &tooLarge);
    else tooLarge = g_state->queues[queue].records != 0;
    if (tooLarge) status = STATUS_BUFFER_TOO_SMALL;
    SyncEvent(queue);
    KeReleaseSpinLock(&g_state->lock, irql);
    return status;
  }

  /* Eight bytes are required even by codes that use one value or none, such as the resets. A
     shorter request returns here, so it is neither logged nor taken off a pending failure count. */
  if (inBytes < 2 * sizeof(uint32_t) || !buffer) return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(&first, buffer, sizeof first);
  RtlCopyMemory(&second, buffer + sizeof first, sizeof second);
  KeAcquireSpinLock(&g_state->lock, &irql);
  /* Logged ahead of the failure test and the switch, so commands made to fail and unknown codes
     show up in the log too. */
  StandinLogAdd(&g_state->log, code, first, second);
  if (StandinFailuresTake(&g_state->failures, code)) {
    KeReleaseSpinLock(&g_state->lock, irql);
    return STATUS_UNSUCCESSFUL;
  }
  switch (code) {
    case PROCMON_CONTROL: g_state->capturing = first != 0; break;
    case PROCMON_APPEND_PROC_FILTER:
    case PROCMON_APPEND_REG_FILTER:
      /* The comparison gives 0 or 1, which are PROCESS_FILTERS and REGISTRY_FILTERS. */
      if (!StandinMasksSet(&g_state->masks[code == PROCMON_APPEND_REG_FILTER], first, second)) {
        status = STATUS_INSUFFICIENT_RESOURCES;
      }
      break;
    case PROCMON_REMOVE_PROC_FILTER: StandinMasksRemove(&g_state->masks[PROCESS_FILTERS], first); break;
    case PROCMON_REMOVE_REG_FILTER: StandinMasksRemove(&g_state->masks[REGISTRY_FILTERS], first); break;
    case PROCMON_RESET_PROC_FILTER: g_state->masks[PROCESS_FILTERS].count = 0; break;
    case PROCMON_RESET_REG_FILTER: g_state->masks[REGISTRY_FILTERS].count = 0; break;
    case PROCMON_ENABLE_PROC_FILTER: g_state->filtering[PROCESS_FILTERS] = first != 0; break;
    case PROCMON_ENABLE_REG_FILTER: g_state->filtering[REGISTRY_FILTERS] = first != 0; break;
    /* Kept as received, not reduced to 0 or 1, and reported in the status; it has no effect on
       which records are queued. */
    case PROCMON_ENABLE_PROC_RWCTRL: g_state->rwControl[PROCESS_FILTERS] = first; break;
    case PROCMON_ENABLE_REG_RWCTRL: g_state->rwControl[REGISTRY_FILTERS] = first; break;
    default: status = STATUS_INVALID_DEVICE_REQUEST; break;
  }
  KeReleaseSpinLock(&g_state->lock, irql);
  return status;
}

/* The callback that StandinFeed gets from FeedControl, which holds the lock. Capturing is tested
   first, then the masks, then space, so a record that would be dropped anyway is not reported as a
   full queue. One verdict covers a frame's copies, since they differ just in their sequence. */
static StandinVerdict TakeRecord(void* context, uint32_t queue, const unsigned char* record, uint32_t size,
                                 uint32_t repeat) {
  PmState* state = (PmState*)context;
  /* Image records share the process switch and masks. */
  int filters = queue == PROCMON_QUEUE_REGISTRY ? REGISTRY_FILTERS : PROCESS_FILTERS;
  if (!state->capturing) return STANDIN_IDLE;
  if (state->filtering[filters]) {
    uint32_t pid;
    uint32_t operation = PmRecordOperation(queue, record, size, &pid);
    uint32_t base = filters == REGISTRY_FILTERS ? REGISTRY_OPERATION_BASE : PROCESS_OPERATION_BASE;
    /* For example, a registry record of class 1 is operation 11 and is tested against bit 11 - 7 =
       4 of its process' mask. */
    if (!StandinMasksPass(&state->masks[filters], pid, operation, base)) return STANDIN_FILTERED;
  }
  return StandinQueuePush(&state->queues[queue], record, size, repeat) ? STANDIN_QUEUED : STANDIN_FULL;
}

/* Serves the feed device. The lock is held throughout, so a status or log reply is a consistent
   snapshot. */
static NTSTATUS FeedControl(PIO_STACK_LOCATION stack, unsigned char* buffer, ULONG_PTR* information) {
  ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;
  int i;

  KeAcquireSpinLock(&g_state->lock, &irql);
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_STANDIN_FEED: {
      StandinFeedReply reply;
      /* Checked before feeding: otherwise records could be queued without the caller learning how
         much was consumed. */
      if (outBytes < sizeof reply || !buffer) {
        status = STATUS_BUFFER_TOO_SMALL;
        break;
      }
      status = StandinFeed(buffer, inBytes, PROCMON_QUEUES, TakeRecord, g_state, &reply);
      if (NT_SUCCESS(status)) {
        /* One input may hold frames for several queues, so all three events are brought up to
           date. */
        for (i = 0; i < PROCMON_QUEUES; ++i) SyncEvent(i);
        /* Input and output share the system buffer, so the reply is built apart and copied over
           the frames once they have been taken. */
        RtlCopyMemory(buffer, &reply, sizeof reply);
        *information = sizeof reply;
      }
      break;
    }
    case IOCTL_STANDIN_FAIL_COMMAND:
      status = StandinFailCommandControl(&g_state->failures, buffer, inBytes);
      break;
    case IOCTL_STANDIN_READ_LOG:
      status = StandinReadLogControl(&g_state->log, buffer, outBytes, information);
      break;
    case IOCTL_STANDIN_STATUS: {
      StandinStatus s;
      if (outBytes < sizeof s || !buffer) {
        status = STATUS_BUFFER_TOO_SMALL;
        break;
      }
      /* Fields not set below, such as `connectionRefusals`, read as 0, and no stack contents reach
         the caller. */
      RtlZeroMemory(&s, sizeof s);
      s.capturing = g_state->capturing;
      for (i = 0; i < 2; ++i) {
        s.filtering[i] = g_state->filtering[i];
        s.rwControl[i] = g_state->rwControl[i];
        s.masks[i] = g_state->masks[i].count;
      }
      s.fetches = g_state->fetches;
      s.queueCount = PROCMON_QUEUES;
      for (i = 0; i < PROCMON_QUEUES; ++i) {
        s.queues[i].records = g_state->queues[i].records;
        /* `used` includes four extra bytes per record, which are taken off here. Three 40-byte
           process records occupy 132 bytes and are reported as 120. */
        s.queues[i].bytes = g_state->queues[i].used - g_state->queues[i].records * (uint32_t)sizeof(uint32_t);
      }
      RtlCopyMemory(buffer, &s, sizeof s);
      *information = sizeof s;
      break;
    }
    case IOCTL_STANDIN_RESET:
      g_state->capturing = g_state->fetches = 0;
      for (i = 0; i < 2; ++i) {
        g_state->filtering[i] = g_state->rwControl[i] = 0;
        g_state->masks[i].count = 0;
      }
      g_state->log.total = 0;
      RtlZeroMemory(&g_state->failures, sizeof g_state->failures);
      for (i = 0; i < PROCMON_QUEUES; ++i) {
        StandinQueueClear(&g_state->queues[i]);
        /* Without this an event set earlier would stay signalled over an empty queue. */
        SyncEvent(i);
      }
      break;
    default: status = STATUS_INVALID_DEVICE_REQUEST; break;
  }
  KeReleaseSpinLock(&g_state->lock, irql);
  return status;
}

/* Handles all major functions for both devices. Create, cleanup and close succeed without doing
   anything; `information` stays 0 unless a handler returns data. */
static NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  unsigned char* buffer = (unsigned char*)irp->AssociatedIrp.SystemBuffer;
  ULONG_PTR information = 0;
  NTSTATUS status = STATUS_SUCCESS;

  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
    status = device == g_control ? Control(stack, buffer, &information) : FeedControl(stack, buffer, &information);
  } else if (stack->MajorFunction != IRP_MJ_CREATE && stack->MajorFunction != IRP_MJ_CLOSE &&
             stack->MajorFunction != IRP_MJ_CLEANUP) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  }
  return StandinComplete(irp, status, information);
}

/* Also called by DriverEntry to undo a partial start, hence the null checks. The devices go first,
   before the state that their requests use is freed. */
static VOID NTAPI Unload(PDRIVER_OBJECT driver) {
  int i;
  (void)driver;
  StandinDeleteDevice(g_feed, FEED_DEVICE);
  StandinDeleteDevice(g_control, CONTROL_DEVICE);
  g_feed = g_control = NULL;
  if (!g_state) return;
  for (i = 0; i < PROCMON_QUEUES; ++i) {
    /* A program may still have the named event open after the driver is gone, and must not find it
       signalled. This has to precede ZwClose, which ends the pointer's validity. */
    if (g_state->events[i]) KeClearEvent(g_state->events[i]);
    if (g_state->eventHandles[i]) ZwClose(g_state->eventHandles[i]);
    StandinQueueFree(&g_state->queues[i]);
  }
  StandinLogFree(&g_state->log);
  StandinFree(g_state);
  g_state = NULL;
}

/* Builds the state, queues, events and log before the devices, so that the devices appear once
   what their requests need is in place. */
NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  NTSTATUS status = STATUS_SUCCESS;
  int i;

  /* Comes before any allocation, so a refused load has nothing to undo. */
  if (StandinReadServiceValue(registryPath, STANDIN_REFUSE_LOADS_VALUE, TRUE)) return STATUS_UNSUCCESSFUL;
  g_state = (PmState*)StandinAlloc(sizeof *g_state);
  if (!g_state) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(g_state, sizeof *g_state);
  KeInitializeSpinLock(&g_state->lock);
  for (i = 0; i < PROCMON_QUEUES && NT_SUCCESS(status); ++i) {
    UNICODE_STRING name;
    status = StandinQueueInit(&g_state->queues[i], QUEUE_BYTES);
    if (!NT_SUCCESS(status)) break;
    RtlInitUnicodeString(&name, kEventNames[i]);
    g_state->events[i] = IoCreateNotificationEvent(&name, &g_state->eventHandles[i]);
    if (!g_state->events[i]) status = STATUS_UNSUCCESSFUL;
    else KeClearEvent(g_state->events[i]); /* created signalled */
  }
  if (NT_SUCCESS(status)) status = StandinLogInit(&g_state->log);
  if (NT_SUCCESS(status)) status = StandinCreateDevice(driver, CONTROL_DEVICE, &g_control);
  if (NT_SUCCESS(status)) status = StandinCreateDevice(driver, FEED_DEVICE, &g_feed);
  if (!NT_SUCCESS(status)) {
    /* The system does not call DriverUnload when DriverEntry fails, so the cleanup has to happen
       here. */
    Unload(driver);
    return status;
  }
  /* The constant is the last valid index, not the count, hence `<=`. */
  for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) driver->MajorFunction[i] = Dispatch;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
