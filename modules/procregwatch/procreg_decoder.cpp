/*
 * Turns raw driver records (process and thread, image, registry) into activity records with an
 * operation code, time text, path and summary. The Decode methods trust the length fields in a
 * record, so a caller walking a drain has to get a nonzero stride from ImageRecordFits or
 * RegistryRecordFits first, or have a whole 40-byte process record in hand. Registry keys go
 * through a fixed sequence: copy, bare-root check, lower-casing, then the swap of the kernel root
 * for an HKEY name. That last step writes to the decoder's own scratch string without a lock, so
 * one decoder serves one thread at a time.
 */
#include "procreg_decoder.h"

#include <windows.h>

#include <cstring>

#include "crt_format.h"
#include "operation_codes.h"
#include "text_format.h"

namespace {

// Copies instead of casting because records are packed and variable strides can leave one at any
// address, for example after an image path with an odd byte count.
uint32_t Get32(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return value;
}

uint64_t Get64(const uint8_t* p) {
  uint64_t value;
  memcpy(&value, p, 8);
  return value;
}

// The sequence number sits at byte 0 in all three layouts, but the time fields do not: byte 22 in
// a process record, byte 12 in the other two. Hence the offset parameter.
void SetCommon(const uint8_t* pRecord, size_t nTimeOffset, CLogRecorderBase* pOut) {
  pOut->m_nSequence = int64_t(Get64(pRecord));
  int16_t time[8];
  memcpy(time, pRecord + nTimeOffset, sizeof time);
  pOut->SetTimeText(time);
}

// UTF-16 units from unaligned driver data.
void AssignUnits(const uint8_t* p, size_t nUnits, std::wstring* pOut) {
  pOut->resize(nUnits);
  if (nUnits) memcpy(&(*pOut)[0], p, 2 * nUnits);
}

// Appends the value as "%x" writes it: lower-case hex digits, no leading zeros.
void AppendHex(uint32_t nValue, std::wstring* pOut) {
  wchar_t digits[8];
  // Digits come out lowest first and are then pushed in reverse: 0x1A0 collects "0", "a", "1" and
  // appends "1a0". The do-while makes zero give "0", and eight slots cover any 32-bit value.
  size_t n = 0;
  do {
    digits[n++] = L"0123456789abcdef"[nValue & 0xF];
    nValue >>= 4;
  } while (nValue);
  while (n) pOut->push_back(digits[--n]);
}

wchar_t AsciiLower(wchar_t ch) { return ch >= L'A' && ch <= L'Z' ? wchar_t(ch + 32) : ch; }

void LowerCase(std::wstring* pText) {
  bool wide = false;
  for (wchar_t& ch : *pText) {
    ch = AsciiLower(ch);
    wide |= ch >= 0x80;
  }
  // The per-character pass handles ASCII by itself; the Windows call is made only when some
  // character is 0x80 or above. Such a character also means the text is not empty, so taking the
  // address of element 0 is valid.
  if (wide) CharLowerBuffW(&(*pText)[0], DWORD(pText->size()));
}

// Runs before the key is lower-cased, so it folds case itself. The length test comes first and
// keeps the loop within the string.
bool IsBareRoot(const std::wstring& key) {
  static const wchar_t kRoot[] = L"\\registry";
  if (key.size() != 9) return false;
  for (size_t i = 0; i < 9; ++i) {
    if (AsciiLower(key[i]) != kRoot[i]) return false;
  }
  return true;
}

// Replaces every occurrence of pszFrom in *pText; false (and nothing changed) when none.
bool ReplaceAll(std::wstring* pText, const wchar_t* pszFrom, size_t nFrom, const wchar_t* pszTo,
                std::wstring* pScratch) {
  // nFrom must be above 0, or the search would not advance. pScratch must be a different string
  // from pText; it ends up holding the old text after the swap. Matches are sought in the original
  // text only, so inserted text is not searched again.
  size_t at = pText->find(pszFrom, 0, nFrom);
  if (at == std::wstring::npos) return false;
  size_t nTo = wcslen(pszTo);
  pScratch->clear();
  size_t from = 0;
  while (at != std::wstring::npos) {
    pScratch->append(*pText, from, at - from);
    pScratch->append(pszTo, nTo);
    from = at + nFrom;
    at = pText->find(pszFrom, from, nFrom);
  }
  pScratch->append(*pText, from, std::wstring::npos);
  pText->swap(*pScratch);
  return true;
}

// Takes the length from the literal, with N - 1 leaving out its terminating zero.
template <size_t N>
bool ReplaceAll(std::wstring* pText, const wchar_t (&from)[N], const wchar_t* pszTo, std::wstring* pScratch) {
  return ReplaceAll(pText, from, N - 1, pszTo, pScratch);
}

struct RegistryClassRow {
  uint32_t nClass;
  uint32_t nOperation;
  uint32_t nSeverity;
};

// Looked up by notification class, so row order does not matter while classes stay unique.
// Creating, deleting and setting are notices; opening, enumerating, querying and closing are
// information.
const RegistryClassRow kRegistryClasses[] = {
    {11, kOpCreateKey, kSeverityNotice},       {13, kOpOpenKey, kSeverityInformation},
    {0, kOpDeleteKey, kSeverityNotice},        {2, kOpDeleteValueKey, kSeverityNotice},
    {1, kOpSetValueKey, kSeverityNotice},      {5, kOpEnumerateKey, kSeverityInformation},
    {6, kOpEnumerateValueKey, kSeverityInformation}, {7, kOpQueryKey, kSeverityInformation},
    {8, kOpQueryValueKey, kSeverityInformation},     {14, kOpKeyHandleClose, kSeverityInformation},
};

}  // namespace

// Returns the distance to the next record, or 0 when this one is cut short. With a 100-byte path
// the stride is 156, so 150 available bytes give 0. The sum is 64-bit because a huge length would
// wrap in 32 bits and seem to fit.
size_t ImageRecordFits(const uint8_t* pRecord, size_t nAvail) {
  if (nAvail < kPmImageFixedBytes) return 0;
  uint64_t stride = uint64_t(kPmImageFixedBytes) + Get32(pRecord + offsetof(PMDRIVER_IMAGE_RECORD, nPathLength));
  return stride <= nAvail ? size_t(stride) : 0;
}

// Same contract as ImageRecordFits, with two lengths added. The first operand is 64-bit, so
// neither addition can wrap.
size_t RegistryRecordFits(const uint8_t* pRecord, size_t nAvail) {
  if (nAvail < kPmRegistryFixedBytes) return 0;
  uint64_t stride = uint64_t(kPmRegistryFixedBytes) +
                    Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nKeyLength)) +
                    Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nNameLength));
  return stride <= nAvail ? size_t(stride) : 0;
}

// A class without a row yields kOpUnknown with information severity; DecodeRegistry still keeps
// such a record.
uint32_t RegistryOperation(uint32_t nNotifyClass, uint32_t* pSeverity) {
  for (const RegistryClassRow& row : kRegistryClasses) {
    if (row.nClass == nNotifyClass) {
      *pSeverity = row.nSeverity;
      return row.nOperation;
    }
  }
  *pSeverity = kSeverityInformation;
  return kOpUnknown;
}

// Expects a lower-cased key, since the searches are exact. The first match wins, so longer roots
// must precede "\registry\machine", which they contain: "\registry\machine\software\classes\.txt"
// becomes "HKEY_CLASSES_ROOT\.txt", not a path under HKEY_LOCAL_MACHINE. A key that matches
// nothing is left unchanged.
void RewriteRegistryRoot(std::wstring* pKey, const std::wstring& strUserPrefix, std::wstring* pScratch) {
  if (ReplaceAll(pKey, L"\\registry\\machine\\software\\classes", L"HKEY_CLASSES_ROOT", pScratch)) return;
  if (ReplaceAll(pKey, L"\\registry\\machine\\system\\currentcontrolset\\hardware profiles\\current",
                 L"HKEY_CURRENT_CONFIG", pScratch)) {
    return;
  }
  if (ReplaceAll(pKey, L"\\registry\\machine", L"HKEY_LOCAL_MACHINE", pScratch)) return;
  // Only a key inside the user's own hive: the user's classes hive ("<prefix>_classes") and
  // other users keep their HKEY_USERS form.
  size_t n = strUserPrefix.size();
  if (n && pKey->size() > n && (*pKey)[n] == L'\\' && pKey->compare(0, n, strUserPrefix) == 0) {
    ReplaceAll(pKey, strUserPrefix.c_str(), n, L"HKEY_CURRENT_USER", pScratch);
    return;
  }
  ReplaceAll(pKey, L"\\registry\\user", L"HKEY_USERS", pScratch);
}

// The times are not in the record; they are asked of the system while decoding. If the thread
// cannot be opened or queried, the summary stays empty.
void ThreadExitSummary(uint32_t nThreadId, std::wstring* pSummary) {
  pSummary->clear();
  HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, nThreadId);
  // Second try with a smaller access mask, for threads that refuse full access.
  if (!thread) thread = OpenThread(0x450, FALSE, nThreadId);
  if (!thread) return;
  FILETIME creation, exit, kernel, user;
  BOOL ok = GetThreadTimes(thread, &creation, &exit, &kernel, &user);
  CloseHandle(thread);
  if (!ok) return;
  auto seconds = [](const FILETIME& t) {
    // FILETIME counts 100-nanosecond units, so 25000000 becomes 2.5 seconds.
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000000.0;
  };
  wchar_t text[160];
  CrtFormatW(text, 160, L"Thread ID: %4d, User Time: %f, Kernel Time: %f", int(nThreadId), seconds(user),
             seconds(kernel));
  pSummary->assign(text);
}

uint32_t CProcRegDecoder::DecodeProcess(const uint8_t* pRecord, CProcessActivityRecord* pOut) {
  pOut->Reset();
  SetCommon(pRecord, offsetof(PMDRIVER_PROCESS_RECORD, timeFields), pOut);
  uint32_t kind = Get32(pRecord + offsetof(PMDRIVER_PROCESS_RECORD, nKind));
  uint32_t id = Get32(pRecord + offsetof(PMDRIVER_PROCESS_RECORD, nId));
  uint32_t parent = Get32(pRecord + offsetof(PMDRIVER_PROCESS_RECORD, nParentId));
  bool created = pRecord[offsetof(PMDRIVER_PROCESS_RECORD, bCreated)] != 0;
  if (kind == 1) {
    pOut->m_nPID = id;
    pOut->m_nThredPraentID = parent;
    if (created) {
      pOut->m_nOperation = kOpProcessCreate;
      pOut->m_nSeverity = kSeverityNotice;
    } else {
      pOut->m_nOperation = kOpProcessExit;
    }
    return pOut->m_nOperation;
  }
  // For a thread the two ids trade places, so m_nPID is the owning process in both cases: nId 812
  // with nParentId 4 gives m_nPID 4 and m_nThredPraentID 812.
  pOut->m_nPID = parent;
  pOut->m_nThredPraentID = id;
  if (created) {
    pOut->m_nOperation = kOpThreadCreate;
    wchar_t text[32];
    CrtFormatW(text, 32, L"Thread ID: %4d", int(id));
    pOut->m_strSummary.assign(text);
  } else {
    pOut->m_nOperation = kOpThreadExit;
    ThreadExitSummary(id, &pOut->m_strSummary);
  }
  return pOut->m_nOperation;
}

uint32_t CProcRegDecoder::DecodeImage(const uint8_t* pRecord, CProcessActivityRecord* pOut) {
  pOut->Reset();
  SetCommon(pRecord, offsetof(PMDRIVER_IMAGE_RECORD, timeFields), pOut);
  pOut->m_nPID = Get32(pRecord + offsetof(PMDRIVER_IMAGE_RECORD, nProcessId));
  pOut->m_nOperation = kOpLoadImage;
  // The length is in bytes; halving drops an odd last byte, so 7 bytes give 3 units.
  size_t units = Get32(pRecord + offsetof(PMDRIVER_IMAGE_RECORD, nPathLength)) / 2;
  const uint8_t* path = pRecord + kPmImagePathOffset;
  AssignUnits(path, UnitsBeforeZero(path, units), &pOut->m_strPath);
  uint32_t base = uint32_t(Get64(pRecord + offsetof(PMDRIVER_IMAGE_RECORD, nImageBase)));
  uint32_t size = uint32_t(Get64(pRecord + offsetof(PMDRIVER_IMAGE_RECORD, nImageSize)));
  // "Image Base: 0x%x, Image Size: 0x%x", built here: one in three records is an image load.
  std::wstring& summary = pOut->m_strSummary;
  summary.assign(L"Image Base: 0x");
  AppendHex(base, &summary);
  summary.append(L", Image Size: 0x");
  AppendHex(size, &summary);
  return kOpLoadImage;
}

// Returns false for a record whose key is just "\registry". By then only the path has been filled
// in, so the caller should drop the output.
bool CProcRegDecoder::DecodeRegistry(const uint8_t* pRecord, CRegistryActivityRecord* pOut) {
  pOut->Reset();
  uint32_t keyBytes = Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nKeyLength));
  uint32_t nameBytes = Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nNameLength));
  std::wstring& key = pOut->m_strPath;
  AssignUnits(pRecord + kPmRegistryKeyOffset, keyBytes / 2, &key);
  if (IsBareRoot(key)) return false;
  SetCommon(pRecord, offsetof(PMDRIVER_REGISTRY_RECORD, timeFields), pOut);
  // Must come before RewriteRegistryRoot, which compares exactly; doing it afterwards would also
  // lower-case the HKEY names.
  LowerCase(&key);
  pOut->m_nPID = Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nProcessId));
  uint32_t severity;
  pOut->m_nOperation =
      RegistryOperation(Get32(pRecord + offsetof(PMDRIVER_REGISTRY_RECORD, nNotifyClass)), &severity);
  pOut->m_nSeverity = severity;
  RewriteRegistryRoot(&key, m_strUserPrefix, &m_scratch);
  if (nameBytes > 0 && nameBytes < kPmMaxValueNameBytes) {
    // The name starts after the whole UTF-16 units of the key: with 21 key bytes the key takes 10
    // units from byte 44 and the name begins at byte 64. A name of kPmMaxValueNameBytes or more is
    // not copied, but the record is still reported.
    AssignUnits(pRecord + kPmRegistryKeyOffset + (keyBytes & ~1u), nameBytes / 2, &pOut->m_strSummary);
  }
  return true;
}
