/*
 * Turns one event record into the byte layout described in log_recorder.h and holds the record's
 * COM properties. The first Serialize has PlanFields turn the table's rows into direct member
 * pointers, merging neighbouring numbers; later records reuse that plan and read only the current
 * values. Serialize leaves room for the offset table, writes the values behind it and fills in the
 * offsets last. Setters and SetTimeText must therefore run before Serialize for their values to be
 * in the record.
 */
#include "log_recorder.h"

#include <windows.h>

#include <emmintrin.h>

#include <cstring>

#include "crt_format.h"
#include "text_format.h"

namespace {

// Copies the basic Latin units at the start of the text as one byte each, eight or sixteen at a
// time; returns how many were copied (all of them unless another character comes first).
size_t CopyBasicLatin(const wchar_t* src, size_t len, char* out) {
  // The mask has every bit above the low seven set, so a unit ANDed with it is zero exactly when
  // it is below 0x80.
  const __m128i other = _mm_set1_epi16(short(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  auto basicLatin = [&](__m128i units) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, other), zero)) == 0xFFFF;
  };
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    // ORing both halves lets one test cover sixteen units. A failed block is left to the steps
    // below, which find where the other character stands.
    if (!basicLatin(_mm_or_si128(a, b))) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  if (i + 8 <= len) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (basicLatin(a)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, a));
      i += 8;
    }
  }
  for (; i < len && src[i] < 0x80; ++i) out[i] = char(src[i]);
  return i;
}

}  // namespace

// Text with any other character is converted whole from its start, over the bytes already copied.
// For "café" three bytes are copied first, then the room grows to 12; a single-byte code page that
// has the character yields four, and the buffer ends five bytes past start.
bool AppendAnsiText(CByteBuffer* pBuffer, const std::wstring& text) {
  size_t start = pBuffer->Size();
  size_t len = text.size();
  const wchar_t* src = text.data();
  if (!pBuffer->SetSize(start + len + 1)) return false;
  char* out = reinterpret_cast<char*>(pBuffer->Data() + start);
  // Every ANSI code page keeps the basic Latin range as it is: copy until something else.
  size_t written = CopyBasicLatin(src, len, out);
  if (written < len) {
    // A UTF-16 unit never takes more than three bytes in any ANSI code page.
    size_t room = len * 3;
    if (!pBuffer->SetSize(start + room + 1)) return false;
    out = reinterpret_cast<char*>(pBuffer->Data() + start);
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, src, int(len), out, int(room), nullptr, nullptr);
    // A failed conversion leaves an empty text, not a failed call: the zero byte is still written
    // and the result is true.
    written = n > 0 ? size_t(n) : 0;
  }
  out[written] = 0;
  pBuffer->SetSize(start + written + 1);  // shrinking never fails
  return true;
}

// Rebuilds the plan from nothing. It holds addresses inside this object, so it is good only for
// this object and this table; Serialize compares both, and the row count, before using it.
void CLogRecorderBase::PlanFields(const QZN_LOG_FIELD* pTable, uint32_t nRows) {
  m_fields.clear();
  m_joined.clear();
  m_texts.clear();
  m_offsets.assign(nRows, 0);
  m_nFixedBytes = 2 * size_t(nRows);
  auto whole = [](const FieldSource& f) {
    return f.nKind == kSourceNumber && !f.bComputed && f.pMember && f.nCopy == f.nWidth;
  };
  for (uint32_t i = 0; i < nRows; ++i) {
    const QZN_LOG_FIELD& row = pTable[i];
    FieldSource f = {};
    f.nIndex = row.nIndex;
    f.nType = row.nType;
    f.bComputed = row.nMember < 0;
    f.pMember = f.bComputed ? nullptr : MemberAddress(row.nMember);
    f.nKind = kSourceNumber;
    switch (row.nType) {
      case kFieldI2: case kFieldUI2: f.nWidth = 2; break;
      case kFieldI4: case kFieldR4: case kFieldUI4: f.nWidth = 4; break;
      case kFieldR8: case kFieldI8: case kFieldUI8: f.nWidth = 8; break;
      case kFieldI1: f.nWidth = 1; break;
      case kFieldText: f.nKind = kSourceText; break;
      default: f.nKind = kSourceNone; break;
    }
    // Members are at least as wide as their row's type (x86 is little-endian).
    f.nCopy = row.nValueSize < f.nWidth ? uint8_t(row.nValueSize) : f.nWidth;
    m_nFixedBytes += f.nKind == kSourceText ? 1 : f.nWidth;
    if (f.nKind == kSourceText && f.pMember) m_texts.push_back(static_cast<const std::wstring*>(f.pMember));
    // A whole number whose member comes right after the last one's joins it (up to 32 bytes).
    if (!m_fields.empty() && whole(f) && whole(m_fields.back()) && m_fields.back().nWidth + f.nWidth <= 32 &&
        static_cast<const uint8_t*>(m_fields.back().pMember) + m_fields.back().nWidth == f.pMember &&
        m_joined.size() < 0xFFFF) {
      // Only the last planned field can grow, which keeps one run's entries side by side in
      // m_joined. With m_nPID and m_nOperation in neighbouring 4-byte rows, the second is noted at
      // 4, the width before it grows to 8. Width and copy count stay equal so that a third row can
      // still join.
      FieldSource& run = m_fields.back();
      if (run.nJoined == 0) run.nFirstJoined = uint16_t(m_joined.size());
      m_joined.push_back({f.nIndex, run.nWidth});
      ++run.nJoined;
      run.nWidth = run.nCopy = uint8_t(run.nWidth + f.nWidth);
      continue;
    }
    m_fields.push_back(f);
  }
  m_pPlannedTable = pTable;
  m_pPlannedFor = this;
}

bool CLogRecorderBase::Serialize(CByteBuffer* pBuffer) {
  const QZN_LOG_FIELD* table = nullptr;
  uint32_t rows = GetFieldTable(&table);
  if (!table || rows == 0) return true;
  if (table != m_pPlannedTable || this != m_pPlannedFor || m_offsets.size() != rows) PlanFields(table, rows);
  size_t base = pBuffer->Size();
  // The whole record at once when its texts are basic Latin (one byte a unit), written in place;
  // other texts go through AppendAnsiText and grow the buffer as they need.
  size_t estimate = m_nFixedBytes;
  // Two rows, a 4-byte number and the text "abc", have 4 + 4 + 1 = 9 fixed bytes and an estimate
  // of 12: the number lies at offset 4, the text at 8.
  for (const std::wstring* text : m_texts) estimate += text->size();
  if (!pBuffer->SetSize(base + estimate)) return false;
  // Plain locals, never passed by address, so that the compiler keeps them in registers.
  uint8_t* data = pBuffer->Data();
  size_t at = base + 2 * size_t(rows), end = pBuffer->Size();
  uint32_t* offsets = m_offsets.data();
  for (const FieldSource& f : m_fields) {
    size_t offset = at - base;
    // A value that starts past 0xFFFF has no 16-bit offset. Giving up here can leave a partly
    // written buffer behind.
    if (offset > kMaxSerializedRecord) return false;
    if (f.nIndex < rows) offsets[f.nIndex] = uint32_t(offset);
    for (size_t k = 0; k < f.nJoined; ++k) {
      const JoinedRow& joined = m_joined[f.nFirstJoined + k];
      if (joined.nIndex < rows) offsets[joined.nIndex] = uint32_t(offset + joined.nAt);
    }
    // A row whose type has no payload still gets an offset, the same one as the row after it.
    if (f.nKind == kSourceNone) continue;
    if (f.bComputed || (f.nKind == kSourceText && !f.pMember)) {
      // AppendOtherField adds at the buffer's end, so the unused part of the estimate is cut off
      // first. From then on each value finds no room left and grows the buffer itself.
      if (!pBuffer->SetSize(at) || !AppendOtherField(pBuffer, f)) return false;
      data = pBuffer->Data();
      at = end = pBuffer->Size();
      continue;
    }
    const std::wstring* text = f.nKind == kSourceText ? static_cast<const std::wstring*>(f.pMember) : nullptr;
    size_t need = text ? text->size() + 1 : f.nWidth;
    if (at + need > end) {
      if (!pBuffer->SetSize(at + need)) return false;
      data = pBuffer->Data();
      end = at + need;
    }
    if (text) {
      size_t len = need - 1;
      if (CopyBasicLatin(text->data(), len, reinterpret_cast<char*>(data + at)) == len) {
        data[at + len] = 0;
        at += need;
        continue;
      }
      // The cut drops the bytes copied so far, and the whole text is converted afresh at the same
      // place.
      if (!pBuffer->SetSize(at) || !AppendAnsiText(pBuffer, *text)) return false;
      data = pBuffer->Data();
      at = end = pBuffer->Size();
      continue;
    }
    uint8_t* dst = data + at;
    at += need;
    const uint8_t* src = static_cast<const uint8_t*>(f.pMember);
    if (!src || f.nCopy < f.nWidth) {
      // A member narrower than its row, or none: the rest is zero.
      for (size_t k = 0; k < f.nWidth; ++k) dst[k] = src && k < f.nCopy ? src[k] : 0;
      continue;
    }
    // Stored in place rather than through a copy call per field.
    switch (f.nWidth) {
      case 1: dst[0] = src[0]; break;
      case 2: __builtin_memcpy(dst, src, 2); break;
      case 4: __builtin_memcpy(dst, src, 4); break;
      case 8: __builtin_memcpy(dst, src, 8); break;
      default: {
        size_t k = 0;
        for (; k + 4 <= f.nWidth; k += 4) __builtin_memcpy(dst + k, src + k, 4);
        for (; k < f.nWidth; ++k) dst[k] = src[k];
        break;
      }
    }
  }
  // The offset table goes in last (gathered in whole words, which costs less than 16-bit stores).
  for (size_t i = 0; i < rows; ++i) {
    data[base + 2 * i] = uint8_t(offsets[i]);
    data[base + 2 * i + 1] = uint8_t(offsets[i] >> 8);
  }
  pBuffer->SetSize(at);  // shrinking never fails
  if (!pBuffer->Seek(0, 2)) return false;
  // The check in the loop looks at where values start; the last one can still end past the limit.
  return at - base <= kMaxSerializedRecord;
}

bool CLogRecorderBase::AppendOtherField(CByteBuffer* pBuffer, const FieldSource& f) {
  if (f.nKind == kSourceText) {
    std::wstring text;
    if (f.bComputed) GetTextField(f.nIndex, f.nType, &text);
    return AppendAnsiText(pBuffer, text);
  }
  // Zeroed first, so a class that leaves GetNumberField alone writes zeros. Eight bytes are enough
  // because computed rows never join a run.
  uint8_t value[8] = {};
  GetNumberField(f.nIndex, f.nType, value);
  size_t at = pBuffer->Size();
  if (!pBuffer->SetSize(at + f.nWidth)) return false;
  for (size_t k = 0; k < f.nWidth; ++k) pBuffer->Data()[at + k] = value[k];
  return true;
}

void CLogRecorderBase::GetNumberField(uint32_t, uint32_t, void*) const {}
void CLogRecorderBase::GetTextField(uint32_t, uint32_t, std::wstring*) const {}

// The field plan and the cached time prefix survive: they depend on member addresses and on the
// last second given, not on the values cleared here.
void CLogRecorderBase::Reset() {
  m_nSequence = 0;
  m_strTime.clear();
  m_nPID = 0;
  m_nOperation = 0;
  m_strPath.clear();
  m_nResult = 0;
  m_strSummary.clear();
  m_nSeverity = kSeverityInformation;
}

void CLogRecorderBase::SetTimeText(const int16_t timeFields[8]) {
  int h = timeFields[3], m = timeFields[4], sec = timeFields[5], ms = timeFields[6];
  wchar_t text[64];
  // Beyond these ranges the key below would not be unique and ms would fall outside the table, so
  // such times are formatted whole.
  if (h < 0 || h > 99 || m < 0 || m > 99 || sec < 0 || sec > 99 || ms < 0 || ms > 999) {
    size_t n = CrtFormatW(text, 64, L"%02d:%02d:%02d.%03d", h, m, sec, ms);
    m_strTime.assign(text, n < 64 ? n : 63);
    m_nTimeKey = -1;
    return;
  }
  // Records of one batch mostly share their second: format that part only when it changes.
  struct Milliseconds {
    wchar_t text[1000][4];
    Milliseconds() {
      for (int i = 0; i < 1000; ++i) CrtFormatW(text[i], 4, L"%03d", i);
    }
  };
  static const Milliseconds kMs;
  // Each part takes two decimal digits: 12:34:56 gives 123456. The next record of that second
  // reuses "12:34:56." and takes only its milliseconds from the table.
  int key = (h * 100 + m) * 100 + sec;
  if (key != m_nTimeKey) {
    size_t n = CrtFormatW(m_szTimePrefix, 16, L"%02d:%02d:%02d.", h, m, sec);
    m_nTimePrefixLength = n < 16 ? n : 15;
    m_nTimeKey = key;
  }
  size_t n = m_nTimePrefixLength;
  m_strTime.resize(n + 3);
  CopyUnits(&m_strTime[0], m_szTimePrefix, n);
  CopyUnits(&m_strTime[n], kMs.text[ms], 3);
}

// Serialize casts these addresses by the row's type, so a number must not be listed as text. Null
// is written as zero or an empty text.
const void* CLogRecorderBase::MemberAddress(int32_t nMember) const {
  switch (nMember) {
    case kMemberSequence: return &m_nSequence;
    case kMemberTime: return &m_strTime;
    case kMemberPID: return &m_nPID;
    case kMemberOperation: return &m_nOperation;
    case kMemberPath: return &m_strPath;
    case kMemberResult: return &m_nResult;
    case kMemberSummary: return &m_strSummary;
    case kMemberSeverity: return &m_nSeverity;
    default: return nullptr;
  }
}

namespace {
// The caller owns the new string and frees it with SysFreeString. An empty text gives an empty
// BSTR, not null.
HRESULT CopyOut(const std::wstring& text, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}
template <typename T, typename V>
HRESULT NumberOut(const V& value, T* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = T(value);
  return S_OK;
}
}  // namespace

STDMETHODIMP CLogRecorderBase::get_Sequence(hyper* pVal) { return NumberOut(m_nSequence, pVal); }
STDMETHODIMP CLogRecorderBase::put_Sequence(hyper newVal) {
  m_nSequence = newVal;
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Time(BSTR* pVal) { return CopyOut(m_strTime, pVal); }
STDMETHODIMP CLogRecorderBase::put_Time(BSTR newVal) {
  // COM treats a null BSTR as an empty string, and a std::wstring cannot be assigned from null.
  m_strTime = newVal ? newVal : L"";
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_PID(ULONG* pVal) { return NumberOut(m_nPID, pVal); }
STDMETHODIMP CLogRecorderBase::put_PID(ULONG newVal) {
  m_nPID = newVal;
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Operation(ULONG* pVal) { return NumberOut(m_nOperation, pVal); }
STDMETHODIMP CLogRecorderBase::put_Operation(ULONG newVal) {
  m_nOperation = newVal;
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Path(BSTR* pVal) { return CopyOut(m_strPath, pVal); }
STDMETHODIMP CLogRecorderBase::put_Path(BSTR newVal) {
  m_strPath = newVal ? newVal : L"";
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Result(ULONG* pVal) { return NumberOut(m_nResult, pVal); }
STDMETHODIMP CLogRecorderBase::put_Result(ULONG newVal) {
  m_nResult = newVal;
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Summary(BSTR* pVal) { return CopyOut(m_strSummary, pVal); }
STDMETHODIMP CLogRecorderBase::put_Summary(BSTR newVal) {
  m_strSummary = newVal ? newVal : L"";
  return S_OK;
}
STDMETHODIMP CLogRecorderBase::get_Severity(ULONG* pVal) { return NumberOut(m_nSeverity, pVal); }
STDMETHODIMP CLogRecorderBase::put_Severity(ULONG newVal) {
  m_nSeverity = newVal;
  return S_OK;
}
