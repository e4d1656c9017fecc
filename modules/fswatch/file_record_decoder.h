// Decoding of the minifilter's event records into file-activity records.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "activity_records.h"
#include "filemon_protocol.h"
#include "text_format.h"

// Stride of the record at pRecord when its header and data lie within the nAvail bytes left in
// the batch, else 0: such a record, and everything after it, is not read.
size_t FileRecordFits(const uint8_t* pRecord, size_t nAvail);

// Calls onRecord(pRecord, nAvail) for each whole record of a batch of nBytes, while it returns
// true. The walk ends at the first record that does not fit.
template <typename F>
void WalkFileBatch(const uint8_t* pBatch, size_t nBytes, F&& onRecord) {
  size_t offset = 0;
  while (offset < nBytes) {
    size_t stride = FileRecordFits(pBatch + offset, nBytes - offset);
    if (!stride || !onRecord(pBatch + offset, nBytes - offset)) return;
    if (stride > nBytes - offset) return;
    offset += stride;
  }
}

// Maps NT device paths to drive-letter paths. The map of drives "A:" to "Z:" is read at each
// capture start and again, at most once a second, when a device path finds no drive.
class CDeviceDriveMap {
 public:
  using QueryFn = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
  explicit CDeviceDriveMap(QueryFn query = &QueryDosDeviceW);

  void Refresh();
  // Replaces a leading device name (followed by "\" or the end) by its drive name. A path that
  // matches no drive is kept as it is.
  void ToDrivePath(std::wstring* pPath);
  // *pPath := the nUnits units at pUnits, in the form ToDrivePath gives them.
  void AssignDrivePath(const wchar_t* pUnits, size_t nUnits, std::wstring* pPath);

 private:
  struct Entry {
    wchar_t szDrive[3];
    std::wstring strDevice;
  };
  // The first drive whose device name leads the path, and how many units of the path it
  // takes; null when none does.
  const Entry* Match(const wchar_t* pPath, size_t nUnits, size_t* pTaken) const;
  // Match, with the map read first, and read again on a miss once a second has passed.
  const Entry* Find(const wchar_t* pPath, size_t nUnits, size_t* pTaken);
  QueryFn m_query;
  std::vector<Entry> m_entries;
  ULONGLONG m_nLastRefresh = 0;
  bool m_bRead = false;
};

// Text builders; each replaces *pText.
void AccessMaskText(uint32_t nMask, std::wstring* pText);
void DispositionText(uint32_t nDisposition, std::wstring* pText);
void CreateOptionsText(uint32_t nOptions, std::wstring* pText);
void FileAttributesText(uint32_t nAttributes, std::wstring* pText);
void ShareAccessText(uint32_t nShare, std::wstring* pText);
void IrpFlagsText(uint32_t nFlags, std::wstring* pText);

class CFileRecordDecoder {
 public:
  explicit CFileRecordDecoder(CDeviceDriveMap::QueryFn query = &QueryDosDeviceW);

  // Called when a capture starts.
  void RefreshDrives() { m_drives.Refresh(); }

  // Decodes a record that FileRecordFits accepted. Returns the operation code, whose counter
  // the caller raises when it is 17 to 28.
  uint32_t Decode(const uint8_t* pRecord, size_t nAvail, CFileActivityRecord* pOut);

 private:
  // The text of one bit list and the value it was built for: records in a row mostly repeat
  // their access masks, options and flags.
  class CBuiltText {
   public:
    using BuildFn = void (*)(uint32_t, std::wstring*);
    explicit CBuiltText(BuildFn build) : m_build(build) {}
    const std::wstring& For(uint32_t nValue) {
      if (!m_bBuilt || nValue != m_nValue) {
        m_build(nValue, &m_text);
        m_nValue = nValue;
        m_bBuilt = true;
      }
      return m_text;
    }

   private:
    BuildFn m_build;
    bool m_bBuilt = false;
    uint32_t m_nValue = 0;
    std::wstring m_text;
  };

  CDeviceDriveMap m_drives;
  CTextFormat m_formatCreate, m_formatWrite, m_formatRead, m_formatRename;
  CBuiltText m_access{AccessMaskText}, m_disposition{DispositionText}, m_options{CreateOptionsText},
      m_attributes{FileAttributesText}, m_share{ShareAccessText}, m_flags{IrpFlagsText};
  // Scratch texts, kept between records so that decoding does not allocate.
  std::wstring m_newName, m_units;
};
