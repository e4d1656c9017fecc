// Operation codes: the kind of an event, 0 to 28. They travel in a record's Operation field and
// as the first argument of OnNewEvent; bit (code - 1), (code - 7) or (code - 17) of a
// per-process mask selects a process, registry or file operation.
#pragma once

#include <cstdint>

enum QznOperation : uint32_t {
  kOpUnknown = 0,
  kOpProcessCreate = 1, kOpProcessStart = 2, kOpProcessExit = 3,
  kOpThreadCreate = 4, kOpThreadExit = 5, kOpLoadImage = 6,
  kOpCreateKey = 7, kOpOpenKey = 8, kOpDeleteKey = 9, kOpDeleteValueKey = 10,
  kOpSetValueKey = 11, kOpEnumerateKey = 12, kOpEnumerateValueKey = 13, kOpQueryKey = 14,
  kOpQueryValueKey = 15, kOpKeyHandleClose = 16,
  kOpCreateFile = 17, kOpOpenFile = 18, kOpCreateFolder = 19, kOpOpenFolder = 20,
  kOpCloseFile = 21, kOpCloseFolder = 22, kOpReadFile = 23, kOpWriteFile = 24,
  kOpDeleteFile = 25, kOpDeleteFolder = 26, kOpRenameFile = 27, kOpRenameFolder = 28,
};

constexpr uint32_t kOperationCount = 29;

struct QznOperationName {
  uint32_t nCode;
  const wchar_t* pszName;  // display name
  uint32_t nStringId;      // the program's string table id of that name
};

// Indexed by operation code.
extern const QznOperationName kOperationNames[kOperationCount];
