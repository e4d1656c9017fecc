/* Private side of the stand-in drivers: the feed device that tests, benchmarks and the demo
 * use to queue raw records and to read what the driver was told.
 *
 * Both stand-ins expose it as a second device next to the one the monitor modules open.
 * Shared by the drivers (kernel C) and their users (user-mode C and C++): plain C, no
 * platform headers. */
#ifndef TARVIK_DRIVERS_FEED_H
#define TARVIK_DRIVERS_FEED_H

#include <stddef.h>
#include <stdint.h>

#define STANDIN_CTL_CODE(function) ((0x22u << 16) | ((uint32_t)(function) << 2)) /* buffered, any access */

/* Input: frames back to back. Output: StandinFeedReply. The input is refused whole
 * (ERROR_INVALID_PARAMETER) when a frame is cut short, empty, larger than
 * STANDIN_MAX_RECORD_BYTES, repeated beyond STANDIN_MAX_REPEAT_BYTES or names an unknown
 * queue. Frames are then taken whole, in order, until a queue is full: the reply's `consumed`
 * says where the caller resends from. */
#define IOCTL_STANDIN_FEED STANDIN_CTL_CODE(0xA00)
/* No input. Output: StandinLogHeader, then the entries held, oldest first, as many as fit. */
#define IOCTL_STANDIN_READ_LOG STANDIN_CTL_CODE(0xA01)
/* No input. Output: StandinStatus. */
#define IOCTL_STANDIN_STATUS STANDIN_CTL_CODE(0xA02)
/* No input, no output: empties the queues and the log, clears the masks, the failures set
 * below and every switch. */
#define IOCTL_STANDIN_RESET STANDIN_CTL_CODE(0xA03)
/* Input: StandinFailCommand. The next `count` receptions of that command (file-system: the
 * command number, fetches included; process: the control code, reads included) fail with
 * ERROR_GEN_FAILURE and change nothing; they are logged as any other. A count of 0 lifts it. */
#define IOCTL_STANDIN_FAIL_COMMAND STANDIN_CTL_CODE(0xA04)

/* A queued record is handed over whole, so none can be larger than a fetch buffer. */
#define STANDIN_MAX_RECORD_BYTES 10240u
/* The log keeps the most recent commands. */
#define STANDIN_LOG_ENTRIES 1024u
#define STANDIN_MAX_QUEUES 3u
/* A repeated frame is queued whole, so all its copies must fit an empty queue. */
#define STANDIN_MAX_REPEAT_BYTES (1u << 20)

/* DriverEntry fails while this REG_DWORD under the service's key is above 0, counting it down:
 * lets a caller's load retries be exercised. */
#define STANDIN_REFUSE_LOADS_VALUE L"RefuseLoads"
/* File-system stand-in: read when it loads; that many connections to its port are then
 * refused with ERROR_CONNECTION_REFUSED. */
#define STANDIN_REFUSE_CONNECTIONS_VALUE L"RefuseConnections"
#define STANDIN_MAX_FAILURES 8u

#pragma pack(push, 1)
typedef struct StandinFrameHeader {
  uint32_t size;   /* bytes of the raw record that follows, queued exactly as given */
  uint32_t queue;  /* 0 for the file-system stand-in; process 0, image 1, registry 2 */
  uint32_t repeat; /* copies queued after it, each with the 64-bit sequence at byte 0 one
                      higher: many records per feed call for little input */
} StandinFrameHeader;
#pragma pack(pop)

typedef struct StandinFeedReply {
  uint32_t consumed; /* input bytes taken; less than the input when a queue filled up */
  uint32_t queued;   /* records added to the queues, copies included */
  uint32_t filtered; /* records dropped by the per-process masks while filtering is on */
  uint32_t idle;     /* records dropped because capturing is off */
} StandinFeedReply;

/* One command as the driver received it. File-system stand-in: {command, argument 1,
 * argument 2}. Process stand-in: {control code, first, second}. Fetches and reads are only
 * counted (the status' `fetches`): the module's worker issues them all the time. */
typedef struct StandinLogEntry {
  uint32_t command;
  uint32_t first;
  uint32_t second;
} StandinLogEntry;

typedef struct StandinFailCommand {
  uint32_t command;
  uint32_t count;
} StandinFailCommand;

typedef struct StandinLogHeader {
  uint32_t total; /* commands received since load or reset; the oldest fall out first */
  uint32_t count; /* entries that follow */
} StandinLogHeader;

typedef struct StandinQueueStatus {
  uint32_t records;
  uint32_t bytes;
} StandinQueueStatus;

typedef struct StandinStatus {
  uint32_t capturing;
  uint32_t filtering[2];       /* file-system: [0]; process: [0] process, [1] registry */
  uint32_t rwControl[2];       /* the last read/write control values, same order */
  uint32_t masks[2];           /* per-process masks held, same order */
  uint32_t fetches;            /* fetches and reads answered */
  uint32_t connectionRefusals; /* port connections still to be refused */
  uint32_t queueCount;         /* queues that this driver has */
  StandinQueueStatus queues[STANDIN_MAX_QUEUES];
} StandinStatus;

/* Appends one frame to a feed buffer. Returns 0 when it does not fit (nothing written). */
static inline int StandinAppendRepeatedFrame(void* buffer, size_t capacity, size_t* used, uint32_t queue,
                                             const void* record, uint32_t size, uint32_t repeat) {
  StandinFrameHeader header;
  if (*used > capacity || capacity - *used < sizeof header + (size_t)size) return 0;
  header.size = size;
  header.queue = queue;
  header.repeat = repeat;
  __builtin_memcpy((char*)buffer + *used, &header, sizeof header);
  if (size) __builtin_memcpy((char*)buffer + *used + sizeof header, record, size);
  *used += sizeof header + size;
  return 1;
}

static inline int StandinAppendFrame(void* buffer, size_t capacity, size_t* used, uint32_t queue,
                                     const void* record, uint32_t size) {
  return StandinAppendRepeatedFrame(buffer, capacity, used, queue, record, size, 0);
}

#endif
