/* Stand-in for the file-system minifilter: it has no file-system hooks. Records come in
 * through the feed device and leave through the communication port as the protocol hands
 * them over: whole, in order, as many as fit the caller's buffer. */
#include "standin_kernel.h"

#include <drivers/fsfilter_record.h>
#include <fltport.h>

#define PORT_DEVICE L"VyrFileMonitorPort"
#define FEED_DEVICE L"VyrFileMonFeed"
#define QUEUE_BYTES (4u << 20)
/* StandinFeed turns away frames above this limit, so one that is reported as full will fit once
   the queue has been drained. With a smaller queue, a sender could retry the same frame forever. */
_Static_assert(QUEUE_BYTES >= STANDIN_MAX_REPEAT_BYTES, "a repeated frame must fit an empty queue");
/* Operation 17 is bit 0 of a process mask and operation 48 is bit 31. */
#define FILE_OPERATION_BASE 17u

/* Allocated and zeroed in DriverEntry, where zero means not capturing, not filtering, no masks and
   no failures set. */
typedef struct FsState {
  KSPIN_LOCK lock; /* guards everything below: requests may arrive on several threads */
  uint32_t capturing;
  uint32_t filtering;
  uint32_t rwControl;
  uint32_t fetches;
  StandinQueue queue;
  StandinLog log;
  StandinFailures failures;
  uint32_t refuseConnections;
  StandinMasks masks;
} FsState;

static FsState* g_state;
static PDEVICE_OBJECT g_port;
static PDEVICE_OBJECT g_feed;

static NTSTATUS PortMessage(PIO_STACK_LOCATION stack, unsigned char* buffer, ULONG_PTR* information) {
  ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  NTSTATUS status = STATUS_SUCCESS;
  FsCommand command;
  KIRQL irql;

  if (inBytes < sizeof command || !buffer) return STATUS_INVALID_PARAMETER;
  /* Copied out first because the same buffer receives the fetched records below. */
  RtlCopyMemory(&command, buffer, sizeof command);
  KeAcquireSpinLock(&g_state->lock, &irql);
  /* A fetch is counted but not logged, so frequent polling does not push other commands out of the
     log ring. It works whether or not capturing is on, which lets records queued before a stop
     still be collected. */
  if (command.command == FS_CMD_FETCH) {
    BOOLEAN tooLarge;
    g_state->fetches++;
    if (StandinFailuresTake(&g_state->failures, command.command)) {
      status = STATUS_UNSUCCESSFUL;
    } else {
      *information = StandinQueuePop(&g_state->queue, buffer, outBytes, &tooLarge);
      /* The record stays at the head of the queue, so the caller can fetch again with a larger
         buffer. */
      if (tooLarge) status = STATUS_BUFFER_TOO_SMALL;
    }
  } else {
    /* Logged before the failure check and the switch, so commands that are made to fail or are
       unknown appear in the log too. */
    StandinLogAdd(&g_state->log, command.command, command.first, command.second);
    if (StandinFailuresTake(&g_state->failures, command.command)) {
      KeReleaseSpinLock(&g_state->lock, irql);
      return STATUS_UNSUCCESSFUL;
    }
    switch (command.command) {
      case FS_CMD_START: g_state->capturing = 1; break;
      /* Stopping leaves the queue as it is; only new records are turned away, by TakeRecord. */
      case FS_CMD_STOP: g_state->capturing = 0; break;
      case FS_CMD_RW_CONTROL: g_state->rwControl = command.first; break;
      case FS_CMD_FILTER: g_state->filtering = command.first != 0; break;
      /* `first` is the process id and `second` its mask. The masks take effect only while
         FS_CMD_FILTER has filtering on. */
      case FS_CMD_ADD_FILTER:
        if (!StandinMasksSet(&g_state->masks, command.first, command.second)) status = STATUS_INSUFFICIENT_RESOURCES;
        break;
      case FS_CMD_REMOVE_FILTER: StandinMasksRemove(&g_state->masks, command.first); break;
      case FS_CMD_RESET_FILTER: g_state->masks.count = 0; break;
      default: status = STATUS_INVALID_PARAMETER; break;
    }
  }
  KeReleaseSpinLock(&g_state->lock, irql);
  return status;
}

/* Takes every connection, except as many as it was told to refuse. */
static NTSTATUS Connect(void) {
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;
  KeAcquireSpinLock(&g_state->lock, &irql);
  /* Each refusal uses up one count, so with a count of 2 the third connection succeeds. */
  if (g_state->refuseConnections) {
    g_state->refuseConnections--;
    status = STATUS_CONNECTION_REFUSED;
  }
  KeReleaseSpinLock(&g_state->lock, irql);
  return status;
}

/* Called by StandinFeed with the state lock already held by FeedControl, so it must not take the
   lock itself. The walk is given a queue count of 1, so `queue` can only be 0. */
static StandinVerdict TakeRecord(void* context, uint32_t queue, const unsigned char* record, uint32_t size,
                                 uint32_t repeat) {
  FsState* state = (FsState*)context;
  (void)queue;
  if (!state->capturing) return STANDIN_IDLE;
  /* With filtering on and an empty mask table, every record is filtered out: a process has to be
     listed to get through. */
  if (state->filtering) {
    uint32_t pid;
    if (size < FS_REC_FIXED) return STANDIN_FILTERED; /* too short to name its process */
    RtlCopyMemory(&pid, record + FS_REC_PID, sizeof pid);
    if (!StandinMasksPass(&state->masks, pid, FsRecordOperation(record, size), FILE_OPERATION_BASE)) {
      return STANDIN_FILTERED;
    }
  }
  return StandinQueuePush(&state->queue, record, size, repeat) ? STANDIN_QUEUED : STANDIN_FULL;
}

static NTSTATUS FeedControl(PIO_STACK_LOCATION stack, unsigned char* buffer, ULONG_PTR* information) {
  ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;

  /* Held across the whole feed, so a fetch on another thread sees the queue either before or after
     all of its frames. */
  KeAcquireSpinLock(&g_state->lock, &irql);
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_STANDIN_FEED: {
      /* Kept on the stack until the walk is over, because `buffer` still holds the input frames
         and the reply is written over them. */
      StandinFeedReply reply;
      if (outBytes < sizeof reply || !buffer) {
        status = STATUS_BUFFER_TOO_SMALL;
        break;
      }
      status = StandinFeed(buffer, inBytes, 1, TakeRecord, g_state, &reply);
      if (NT_SUCCESS(status)) {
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
      RtlZeroMemory(&s, sizeof s);
      s.capturing = g_state->capturing;
      s.filtering[0] = g_state->filtering;
      s.rwControl[0] = g_state->rwControl;
      s.masks[0] = g_state->masks.count;
      s.fetches = g_state->fetches;
      s.connectionRefusals = g_state->refuseConnections;
      s.queueCount = 1;
      s.queues[0].records = g_state->queue.records;
      /* The ring stores a 4-byte size with each record, which is taken off here: 3 records using
         312 bytes in the ring report 300. */
      s.queues[0].bytes = g_state->queue.used - g_state->queue.records * (uint32_t)sizeof(uint32_t);
      RtlCopyMemory(buffer, &s, sizeof s);
      *information = sizeof s;
      break;
    }
    /* Returns to an idle state without reloading. The remaining connection refusals are kept, and
       the log needs only its total cleared, since reads go by that count. */
    case IOCTL_STANDIN_RESET:
      g_state->capturing = g_state->filtering = g_state->rwControl = g_state->fetches = 0;
      g_state->masks.count = 0;
      g_state->log.total = 0;
      RtlZeroMemory(&g_state->failures, sizeof g_state->failures);
      StandinQueueClear(&g_state->queue);
      break;
    default: status = STATUS_INVALID_DEVICE_REQUEST; break;
  }
  KeReleaseSpinLock(&g_state->lock, irql);
  return status;
}

static NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  unsigned char* buffer = (unsigned char*)irp->AssociatedIrp.SystemBuffer;
  ULONG_PTR information = 0;
  NTSTATUS status = STATUS_SUCCESS;

  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    /* There are two devices, so whatever is not the port is the feed. Each accepts only its own
       control codes. */
    if (device != g_port) status = FeedControl(stack, buffer, &information);
    else if (code == IOCTL_FLT_PORT_MESSAGE) status = PortMessage(stack, buffer, &information);
    else if (code == IOCTL_FLT_PORT_CONNECT) status = Connect();
    else status = STATUS_INVALID_DEVICE_REQUEST;
  } else if (stack->MajorFunction != IRP_MJ_CREATE && stack->MajorFunction != IRP_MJ_CLOSE &&
             stack->MajorFunction != IRP_MJ_CLEANUP) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  }
  /* Create, close and cleanup arrive here with STATUS_SUCCESS and nothing to do, but still have to
     be completed. */
  return StandinComplete(irp, status, information);
}

/* Also works on a partly built state: the queue and log pointers are null until allocated, and
   StandinFree ignores null. */
static void FreeState(void) {
  if (!g_state) return;
  StandinQueueFree(&g_state->queue);
  StandinLogFree(&g_state->log);
  StandinFree(g_state);
  g_state = NULL;
}

static VOID NTAPI Unload(PDRIVER_OBJECT driver) {
  (void)driver;
  /* The devices go first, since their requests use g_state, which is freed last. */
  StandinDeleteDevice(g_feed, FEED_DEVICE);
  StandinDeleteDevice(g_port, PORT_DEVICE);
  g_feed = g_port = NULL;
  FreeState();
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  NTSTATUS status;
  int i;

  /* Checked before anything is allocated, so a refused load has nothing to undo. The countdown is
     kept in the registry because a refused driver leaves no memory behind: a value of 2 refuses
     two loads and lets the third through. */
  if (StandinReadServiceValue(registryPath, STANDIN_REFUSE_LOADS_VALUE, TRUE)) return STATUS_UNSUCCESSFUL;
  g_state = (FsState*)StandinAlloc(sizeof *g_state);
  if (!g_state) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(g_state, sizeof *g_state);
  KeInitializeSpinLock(&g_state->lock);
  /* Read without counting down, so the registry value stays and applies afresh to each load; only
     the copy in g_state is used up. */
  g_state->refuseConnections = StandinReadServiceValue(registryPath, STANDIN_REFUSE_CONNECTIONS_VALUE, FALSE);
  status = StandinQueueInit(&g_state->queue, QUEUE_BYTES);
  if (NT_SUCCESS(status)) status = StandinLogInit(&g_state->log);
  if (NT_SUCCESS(status)) status = StandinCreateDevice(driver, PORT_DEVICE, &g_port);
  if (NT_SUCCESS(status)) status = StandinCreateDevice(driver, FEED_DEVICE, &g_feed);
  if (!NT_SUCCESS(status)) {
    /* Unload doubles as the cleanup for a failure at any of the steps above, as it skips devices
       that were not created. */
    Unload(driver);
    return status;
  }
  for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) driver->MajorFunction[i] = Dispatch;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
