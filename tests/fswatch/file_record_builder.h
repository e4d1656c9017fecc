// Builds minifilter event records byte for byte, as the driver lays them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filemon_protocol.h"

struct FileRecordSpec {
  uint64_t nSequence = 1;
  uint32_t nIrpFlags = 0;
  uint8_t nMajor = kIrpCreate;
  int16_t time[8] = {2026, 12, 18, 10, 20, 30, 400, 5};
  uint32_t nPID = 100;
  bool bDirectory = false;
  uint32_t nParam[4] = {0, 0, 0, 0};
  uint32_t nStatus = 0;
  uint32_t nInformation = 0;
  std::wstring path;
  // For a rename: the new name, placed in a rename block after the old path and a zero unit.
  bool bRename = false;
  std::wstring newName;
};

// Appends one record; the next begins 72 + L bytes after this one.
inline void AppendFileRecord(std::vector<uint8_t>* pBatch, const FileRecordSpec& s) {
  std::vector<uint8_t> data;
  auto units = [&data](const std::wstring& t) {
    for (wchar_t c : t) {
      data.push_back(uint8_t(c));
      data.push_back(uint8_t(c >> 8));
    }
  };
  uint32_t param3 = s.nParam[2];
  units(s.path);
  if (s.bRename) {
    data.push_back(0);
    data.push_back(0);
    // Rename block: 6 bytes before the name, the name, and 2 bytes after it.
    size_t blockStart = data.size();
    data.insert(data.end(), 6, 0xAB);
    units(s.newName);
    data.push_back(0);
    data.push_back(0);
    param3 = uint32_t(data.size() - blockStart);
  } else {
    data.push_back(0);
    data.push_back(0);
  }
  FILEMON_EVENT_RECORD h = {};
  h.nSequence = s.nSequence;
  h.nIrpFlags = s.nIrpFlags;
  h.nMajorFunction = s.nMajor;
  memcpy(h.timeFields, s.time, sizeof h.timeFields);
  h.nProcessId = s.nPID;
  h.bDirectory = s.bDirectory ? 1 : 0;
  h.nParam1 = s.nParam[0];
  h.nParam2 = s.nParam[1];
  h.nParam3 = param3;
  h.nParam4 = s.nParam[3];
  h.nStatus = s.nStatus;
  h.nInformation = s.nInformation;
  h.nDataLength = uint32_t(data.size());
  size_t start = pBatch->size();
  pBatch->resize(start + kFileRecordStrideBase + data.size(), 0);
  memcpy(pBatch->data() + start, &h, sizeof h);
  if (!data.empty()) memcpy(pBatch->data() + start + kFileRecordHeaderBytes, data.data(), data.size());
}
