/*
 * Turns one file event, a packed header followed by UTF-16 path data, into an activity record with
 * operation code, severity, summary and drive-letter path. FileRecordFits measures the record
 * first and Decode relies on that check. Decode picks the operation from the header and fills a
 * summary format with texts that the bit-list builders make through JoinBits. The path goes last,
 * through CDeviceDriveMap, which swaps a leading device name for its drive. Decoder and map keep
 * scratch texts and entries between calls without a lock, so one instance serves one thread at a
 * time.
 */
#include "file_record_decoder.h"

#include <emmintrin.h>

#include <cstring>

#include "crt_format.h"
#include "fswatch_strings.h"
#include "module_resources.h"
#include "operation_codes.h"

namespace {

// Texts of the string table, loaded once per process.
struct Texts {
  // Indexed by the resource id itself, so slots below IDS_ACCESS_GENERIC_READ stay empty.
  std::wstring byId[IDS_RENAME_SUMMARY + 1];
  Texts() {
    for (UINT id = IDS_ACCESS_GENERIC_READ; id <= IDS_RENAME_SUMMARY; ++id) byId[id] = LoadModuleString(id);
  }
};

// The local static is built on first use, by one thread even if several arrive together, and lives
// until exit, so JoinBits may hold pointers into it.
const Texts& AllTexts() {
  static const Texts texts;
  return texts;
}

const std::wstring& Text(UINT id) { return AllTexts().byId[id]; }

struct BitName {
  uint32_t nBit;
  UINT nId;
};

// Names come out in table order, not bit order. With two matches of 4 and 5 units, total is 4 + (5
// + 2) = 11. A bit without a row is dropped, and no match leaves an empty text.
void JoinBits(uint32_t value, const BitName* names, size_t count, std::wstring* pText) {
  // The length first, then one resize and each name copied into place.
  const Texts& texts = AllTexts();
  // The loop bound keeps n within these 32 places; the longest table here has 17 rows.
  const std::wstring* chosen[32];
  size_t n = 0, total = 0;
  for (size_t i = 0; i < count && n < 32; ++i) {
    if (!(value & names[i].nBit)) continue;
    chosen[n] = &texts.byId[names[i].nId];
    total += chosen[n]->size() + (n ? 2 : 0);
    ++n;
  }
  pText->resize(total);
  wchar_t* out = &(*pText)[0];
  for (size_t i = 0; i < n; ++i) {
    if (i) {
      out[0] = L',';
      out[1] = L' ';
      out += 2;
    }
    CopyUnits(out, chosen[i]->data(), chosen[i]->size());
    out += chosen[i]->size();
  }
}

// Units of UTF-16 from unaligned driver data, cut at the first zero unit.
void AssignUnits(const uint8_t* p, size_t nUnits, std::wstring* pOut) {
  size_t n = UnitsBeforeZero(p, nUnits);
  pOut->resize(n);
  CopyUnits(&(*pOut)[0], p, n);
}

// Whether the first nUnits units of the two texts are the same, eight at a time.
bool SameUnits(const wchar_t* a, const wchar_t* b, size_t nUnits) {
  size_t i = 0;
  for (; i + 8 <= nUnits; i += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // The mask has one bit per byte of the eight units, so a single differing byte clears a bit.
    // 22 units take two such steps and six single compares.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(x, y)) != 0xFFFF) return false;
  }
  for (; i < nUnits; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Case-sensitive, and the length is tested first because the text need not end in a zero unit.
// Find uses this to decide whether a miss is worth reading the drives again.
bool StartsWithDevice(const wchar_t* pPath, size_t nUnits) {
  static const wchar_t kDevice[] = L"\\Device\\";
  if (nUnits < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (pPath[i] != kDevice[i]) return false;
  }
  return true;
}

}  // namespace

// Tests for 68 + L bytes but returns 72 + L, so the last record may lack its four tail bytes: with
// 78 bytes left and L = 10 it fits, and the stride of 82 then ends the walk.
size_t FileRecordFits(const uint8_t* pRecord, size_t nAvail) {
  if (nAvail < kFileRecordHeaderBytes) return 0;
  uint32_t length;
  memcpy(&length, pRecord + offsetof(FILEMON_EVENT_RECORD, nDataLength), 4);
  if (length > nAvail - kFileRecordHeaderBytes) return 0;
  return kFileRecordStrideBase + size_t(length);
}

// A generic name is used when the mask is exactly that bit; in a combination it has no row and
// leaves no name. Bits 0x1 and 0x20 have two rows, one for files and one for folders, so 0x1
// yields two names.
void AccessMaskText(uint32_t nMask, std::wstring* pText) {
  static const BitName kNames[] = {
      {0x10000, IDS_ACCESS_DELETE}, {0x1, IDS_ACCESS_FILE_READ_DATA},
      {0x80, IDS_ACCESS_FILE_READ_ATTRIBUTES}, {0x8, IDS_ACCESS_FILE_READ_EA},
      {0x20000, IDS_ACCESS_READ_CONTROL}, {0x2, IDS_ACCESS_FILE_WRITE_DATA},
      {0x100, IDS_ACCESS_FILE_WRITE_ATTRIBUTES}, {0x10, IDS_ACCESS_FILE_WRITE_EA},
      {0x4, IDS_ACCESS_FILE_APPEND_DATA}, {0x40000, IDS_ACCESS_WRITE_DAC},
      {0x80000, IDS_ACCESS_WRITE_OWNER}, {0x100000, IDS_ACCESS_SYNCHRONIZE},
      {0x20, IDS_ACCESS_FILE_EXECUTE}, {0x1, IDS_ACCESS_FILE_LIST_DIRECTORY},
      {0x20, IDS_ACCESS_FILE_TRAVERSE},
  };
  if (nMask == 0x80000000u) {
    pText->assign(Text(IDS_ACCESS_GENERIC_READ));
  } else if (nMask == 0x40000000u) {
    pText->assign(Text(IDS_ACCESS_GENERIC_WRITE));
  } else if (nMask == 0x20000000u) {
    pText->assign(Text(IDS_ACCESS_GENERIC_EXECUTE));
  } else {
    JoinBits(nMask, kNames, sizeof kNames / sizeof kNames[0], pText);
  }
}

// Values 0 to 5 are offsets from IDS_DISPOSITION_FIRST, so those ids must stay consecutive and in
// order.
void DispositionText(uint32_t nDisposition, std::wstring* pText) {
  if (nDisposition <= 5) {
    pText->assign(Text(IDS_DISPOSITION_FIRST + nDisposition));
  } else {
    pText->clear();
  }
}

// The position of a bit in kBits is its offset from IDS_OPTION_FIRST: 0x2 stands third and takes
// IDS_OPTION_FIRST + 2. Moving a bit without its string mislabels the option.
void CreateOptionsText(uint32_t nOptions, std::wstring* pText) {
  static const uint32_t kBits[] = {0x1, 0x40, 0x2, 0x4, 0x800, 0x8, 0x10, 0x20, 0x80,
                                   0x100, 0x200, 0x200000, 0x1000, 0x2000, 0x4000, 0x10000, 0x100000};
  BitName names[sizeof kBits / sizeof kBits[0]];
  for (size_t i = 0; i < sizeof kBits / sizeof kBits[0]; ++i) names[i] = {kBits[i], UINT(IDS_OPTION_FIRST + i)};
  JoinBits(nOptions, names, sizeof names / sizeof names[0], pText);
}

void FileAttributesText(uint32_t nAttributes, std::wstring* pText) {
  static const BitName kNames[] = {
      {0x80, IDS_ATTRIBUTE_FIRST}, {0x1, IDS_ATTRIBUTE_FIRST + 1}, {0x2, IDS_ATTRIBUTE_FIRST + 2},
      {0x4, IDS_ATTRIBUTE_FIRST + 3}, {0x20, IDS_ATTRIBUTE_FIRST + 4}, {0x100, IDS_ATTRIBUTE_FIRST + 5},
  };
  // No listed bit gives an empty text.
  JoinBits(nAttributes, kNames, sizeof kNames / sizeof kNames[0], pText);
}

void ShareAccessText(uint32_t nShare, std::wstring* pText) {
  static const BitName kNames[] = {
      {0x1, IDS_SHARE_FIRST}, {0x2, IDS_SHARE_FIRST + 1}, {0x4, IDS_SHARE_FIRST + 2},
  };
  JoinBits(nShare, kNames, sizeof kNames / sizeof kNames[0], pText);
}

void IrpFlagsText(uint32_t nFlags, std::wstring* pText) {
  static const BitName kNames[] = {
      {0x10, IDS_IRPFLAG_FIRST}, {0x1, IDS_IRPFLAG_FIRST + 1}, {0x2, IDS_IRPFLAG_FIRST + 2},
      {0x4, IDS_IRPFLAG_FIRST + 3}, {0x40, IDS_IRPFLAG_FIRST + 4},
  };
  JoinBits(nFlags, kNames, sizeof kNames / sizeof kNames[0], pText);
}

CDeviceDriveMap::CDeviceDriveMap(QueryFn query) : m_query(query) {}

// Rebuilds the entries from nothing, which invalidates an Entry pointer obtained earlier.
void CDeviceDriveMap::Refresh() {
  m_entries.clear();
  wchar_t drive[3] = L"A:";
  wchar_t device[1000];
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    drive[0] = letter;
    DWORD n = m_query(drive, device, 1000);
    // Letters without a mapping are skipped. Leaving out empty names also keeps strDevice
    // non-empty, which Match needs to read its last unit.
    if (n == 0 || device[0] == 0) continue;
    device[999] = 0;
    Entry entry;
    entry.szDrive[0] = letter;
    entry.szDrive[1] = L':';
    entry.szDrive[2] = 0;
    entry.strDevice = device;  // the first text of the list is the current mapping
    m_entries.push_back(std::move(entry));
  }
  m_nLastRefresh = GetTickCount64();
  m_bRead = true;
}

// For "\Device\HarddiskVolume1\a.txt" the device name has 23 units, so *pTaken is 23 and "\a.txt"
// is left to follow the drive. Entries stand in letter order, so the lowest letter wins when two
// drives share a device. On a miss *pTaken is not written.
const CDeviceDriveMap::Entry* CDeviceDriveMap::Match(const wchar_t* pPath, size_t nUnits, size_t* pTaken) const {
  for (const Entry& entry : m_entries) {
    const wchar_t* device = entry.strDevice.data();
    size_t n = entry.strDevice.size();
    // Device names mostly differ in their last units: those are compared first.
    if (nUnits < n || pPath[n - 1] != device[n - 1]) continue;
    if (!SameUnits(pPath, device, n - 1)) continue;
    // "\Device\HarddiskVolume1" must not claim "\Device\HarddiskVolume10\...".
    if (nUnits > n && pPath[n] != L'\\' && device[n - 1] != L'\\') continue;
    // A device name given with its trailing separator keeps that separator in the path.
    *pTaken = device[n - 1] == L'\\' ? n - 1 : n;
    return &entry;
  }
  return nullptr;
}

// A drive mapped after the last reading shows up as an unmatched device path. The time limit keeps
// paths that no drive covers from costing 26 queries per record. The returned pointer holds until
// the next Refresh.
const CDeviceDriveMap::Entry* CDeviceDriveMap::Find(const wchar_t* pPath, size_t nUnits, size_t* pTaken) {
  if (!m_bRead) Refresh();
  const Entry* entry = Match(pPath, nUnits, pTaken);
  if (entry || !StartsWithDevice(pPath, nUnits) || GetTickCount64() - m_nLastRefresh < 1000) return entry;
  Refresh();
  return Match(pPath, nUnits, pTaken);
}

void CDeviceDriveMap::ToDrivePath(std::wstring* pPath) {
  size_t taken = 0;
  if (const Entry* entry = Find(pPath->data(), pPath->size(), &taken)) pPath->replace(0, taken, entry->szDrive, 2);
}

// With 29 units and 23 taken the size is 2 + 29 - 23 = 8, as in "C:\a.txt"; without a match taken
// stays 0 and the whole path is copied. pUnits must not point into *pPath, because resize may move
// that buffer before the copy.
void CDeviceDriveMap::AssignDrivePath(const wchar_t* pUnits, size_t nUnits, std::wstring* pPath) {
  size_t taken = 0;
  const Entry* entry = Find(pUnits, nUnits, &taken);
  size_t lead = entry ? 2 : 0;
  pPath->resize(lead + nUnits - taken);
  wchar_t* out = &(*pPath)[0];
  if (entry) {
    out[0] = entry->szDrive[0];
    out[1] = entry->szDrive[1];
  }
  CopyUnits(out + lead, pUnits + taken, nUnits - taken);
}

// The summary formats are made once here, while the drives are first queried by RefreshDrives or
// by the first path.
CFileRecordDecoder::CFileRecordDecoder(CDeviceDriveMap::QueryFn query)
    : m_drives(query),
      m_formatCreate(Text(IDS_CREATE_SUMMARY)),
      m_formatWrite(Text(IDS_WRITE_SUMMARY)),
      m_formatRead(Text(IDS_READ_SUMMARY)),
      m_formatRename(Text(IDS_RENAME_SUMMARY)) {}

// nAvail must cover the header, or the subtraction below wraps. A major function without a case
// still gets its path, with kOpUnknown and no summary built here.
uint32_t CFileRecordDecoder::Decode(const uint8_t* pRecord, size_t nAvail, CFileActivityRecord* pOut) {
  FILEMON_EVENT_RECORD h;
  // Copied rather than cast, since an odd data length in one record puts the next at an odd
  // address.
  memcpy(&h, pRecord, sizeof h);
  const uint8_t* data = pRecord + kFileRecordHeaderBytes;
  // FileRecordFits has checked this; it is cheap to keep the decoder safe on its own.
  size_t length = h.nDataLength <= nAvail - kFileRecordHeaderBytes ? h.nDataLength : 0;

  pOut->Reset();
  pOut->m_nSequence = int64_t(h.nSequence);
  pOut->m_nPID = h.nProcessId;
  pOut->SetTimeText(h.timeFields);
  pOut->m_nFlags = h.nIrpFlags;
  pOut->m_nInformation = h.nInformation;
  pOut->m_nStatus = h.nStatus;
  // The top bit of an NTSTATUS is set for warnings as well as errors, so both give 1.
  pOut->m_nResult = int32_t(h.nStatus) < 0 ? 1 : 0;

  bool folder = h.bDirectory != 0;
  bool rename = false;
  uint32_t op = kOpUnknown;
  uint32_t severity = kSeverityInformation;
  switch (h.nMajorFunction) {
    case kIrpCreate: {
      switch (h.nInformation) {
        case 0: case 2: case 4:
          op = folder ? kOpCreateFolder : kOpCreateFile;
          severity = kSeverityWarning;
          break;
        case 1: case 3: case 5:
          op = folder ? kOpOpenFolder : kOpOpenFile;
          break;
        default: break;
      }
      // The record keeps the whole options word; the summary splits it: 0x01000040 gives
      // disposition 1 and options 0x40.
      pOut->m_nDesiredAccess = h.nParam1;
      pOut->m_nCreateOptions = h.nParam2;
      pOut->m_nFileAttributes = h.nParam3;
      pOut->m_nShareAccess = h.nParam4;
      const CTextFormat::Arg args[] = {
          CTextFormat::Text(m_access.For(h.nParam1)), CTextFormat::Text(m_disposition.For(h.nParam2 >> 24)),
          CTextFormat::Text(m_options.For(h.nParam2 & 0xFFFFFF)), CTextFormat::Text(m_attributes.For(h.nParam3)),
          CTextFormat::Text(m_share.For(h.nParam4))};
      m_formatCreate.Format(&pOut->m_strSummary, args, 5);
      break;
    }
    case kIrpClose:
      op = folder ? kOpCloseFolder : kOpCloseFile;
      break;
    case kIrpRead:
    case kIrpWrite: {
      pOut->m_nLength = h.nParam1;
      // Widened first, since shifting a 32-bit value by 32 is undefined. High part 1 and low part
      // 0x10 give 4294967312.
      pOut->m_nByteOffset = int64_t((uint64_t(h.nParam4) << 32) | h.nParam3);
      if (h.nMajorFunction == kIrpRead) {
        op = kOpReadFile;
        const CTextFormat::Arg args[] = {CTextFormat::Number(pOut->m_nByteOffset),
                                         CTextFormat::Number(int32_t(h.nParam1)),
                                         CTextFormat::Text(m_flags.For(h.nIrpFlags))};
        m_formatRead.Format(&pOut->m_strSummary, args, 3);
      } else {
        op = kOpWriteFile;
        severity = kSeverityNotice;
        const CTextFormat::Arg args[] = {CTextFormat::Number(pOut->m_nByteOffset), CTextFormat::Number(int32_t(h.nParam1))};
        m_formatWrite.Format(&pOut->m_strSummary, args, 2);
      }
      break;
    }
    case kIrpSetInformation:
      // Other information classes keep kOpUnknown. The rename summary has to wait until the data
      // is split below.
      if (h.nParam1 == kFileDispositionInformation) {
        op = folder ? kOpDeleteFolder : kOpDeleteFile;
        severity = kSeverityWarning;
      } else if (h.nParam1 == kFileRenameInformation) {
        op = folder ? kOpRenameFolder : kOpRenameFile;
        severity = kSeverityNotice;
        rename = true;
      }
      break;
    default:
      break;
  }

  // The path: the whole data, or for a rename the old path before the rename block.
  size_t pathUnits = length / 2;
  if (rename) {
    // Data: old path (H units), a zero unit, then the rename block of nParam3 bytes whose
    // new name begins 6 bytes in and is nParam3 / 2 - 4 units long.
    size_t block = h.nParam3;
    bool named = false;
    // Lengths that cannot describe a rename keep the whole path and give no new name.
    if (block <= length && length - block >= 2) {
      // With a 10-unit old path and a 5-unit name, block is 18 and length 20 + 2 + 18 = 40. That
      // gives pathUnits (40 - 18) / 2 - 1 = 10, nameStart 28 and nameUnits 5, which fit the 12
      // bytes left.
      pathUnits = (length - block) / 2 - 1;
      size_t nameStart = 8 + 2 * pathUnits;  // relative to the data
      // With a smaller block, block / 2 - 4 would wrap below zero.
      if (block >= 8) {
        size_t nameUnits = block / 2 - 4;
        if (nameStart <= length && nameUnits <= (length - nameStart) / 2) {
          // The summary shows the name up to its first zero unit, if it has one.
          AssignUnits(data + nameStart, nameUnits, &m_newName);
          named = true;
        }
      }
    }
    // m_newName outlives the call; uncleared, it would put an earlier record's name into this
    // summary.
    if (!named) m_newName.clear();
    const CTextFormat::Arg args[] = {CTextFormat::Text(m_newName)};
    m_formatRename.Format(&pOut->m_strSummary, args, 1);
  }
  size_t units = UnitsBeforeZero(data, pathUnits);
  const wchar_t* path = reinterpret_cast<const wchar_t*>(data);
  if (reinterpret_cast<uintptr_t>(data) % alignof(wchar_t) != 0) {
    // A record at an odd place in the batch: its path is copied out first.
    AssignUnits(data, units, &m_units);
    path = m_units.data();
  }
  m_drives.AssignDrivePath(path, units, &pOut->m_strPath);

  pOut->m_nOperation = op;
  pOut->m_nSeverity = severity;
  return op;
}
