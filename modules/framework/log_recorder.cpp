#include "log_recorder.h"

#include <windows.h>

#include <cstring>

#include "crt_format.h"

bool AppendAnsiText(CByteBuffer* pBuffer, const std::wstring& text) {
  size_t start = pBuffer->Size();
  size_t len = text.size();
  const wchar_t* src = text.data();
  if (!pBuffer->SetSize(start + len + 1)) return false;
  char* out = reinterpret_cast<char*>(pBuffer->Data() + start);
  // Every ANSI code page keeps the basic Latin range as it is: copy until something else.
  size_t i = 0;
  for (; i < len && src[i] < 0x80; ++i) out[i] = char(src[i]);
  size_t written = len;
  if (i < len) {
    // A UTF-16 unit never takes more than three bytes in any ANSI code page.
    size_t room = len * 3;
    if (!pBuffer->SetSize(start + room + 1)) return false;
    out = reinterpret_cast<char*>(pBuffer->Data() + start);
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, src, int(len), out, int(room), nullptr, nullptr);
    written = n > 0 ? size_t(n) : 0;
  }
  out[written] = 0;
  pBuffer->SetSize(start + written + 1);  // shrinking never fails
  return true;
}

bool CLogRecorderBase::Serialize(CByteBuffer* pBuffer) {
  const QZN_LOG_FIELD* table = nullptr;
  uint32_t rows = GetFieldTable(&table);
  if (!table || rows == 0) return true;
  size_t base = pBuffer->Size();
  if (!pBuffer->SetSize(base + 2 * size_t(rows))) return false;
  for (uint32_t i = 0; i < rows; ++i) {
    const QZN_LOG_FIELD& row = table[i];
    size_t offset = pBuffer->Size() - base;
    if (offset > kMaxSerializedRecord) return false;
    // Addressed afresh each time: an earlier write may have moved the block.
    if (row.nIndex < rows) {
      uint8_t* slot = pBuffer->Data() + base + 2 * size_t(row.nIndex);
      slot[0] = uint8_t(offset);
      slot[1] = uint8_t(offset >> 8);
    }

    size_t width = 0;
    switch (row.nType) {
      case kFieldI2: case kFieldUI2: width = 2; break;
      case kFieldI4: case kFieldR4: case kFieldUI4: width = 4; break;
      case kFieldR8: case kFieldI8: case kFieldUI8: width = 8; break;
      case kFieldI1: width = 1; break;
      case kFieldText: break;
      default: continue;
    }
    if (row.nType == kFieldText) {
      if (row.nMember < 0) {
        std::wstring computed;
        GetTextField(row.nIndex, row.nType, &computed);
        if (!AppendAnsiText(pBuffer, computed)) return false;
      } else {
        static const std::wstring kEmpty;
        const std::wstring* text = static_cast<const std::wstring*>(MemberAddress(row.nMember));
        if (!AppendAnsiText(pBuffer, text ? *text : kEmpty)) return false;
      }
      continue;
    }
    uint8_t value[8] = {};
    if (row.nMember < 0) {
      GetNumberField(row.nIndex, row.nType, value);
    } else if (const void* member = MemberAddress(row.nMember)) {
      // Members are at least as wide as their row's type (x86 is little-endian).
      const uint8_t* src = static_cast<const uint8_t*>(member);
      size_t n = row.nValueSize < width ? row.nValueSize : width;
      for (size_t k = 0; k < n; ++k) value[k] = src[k];
    }
    // Values are a few bytes: stored in place rather than through a copy call per field.
    size_t at = pBuffer->Size();
    if (!pBuffer->SetSize(at + width)) return false;
    uint8_t* dst = pBuffer->Data() + at;
    for (size_t k = 0; k < width; ++k) dst[k] = value[k];
  }
  if (!pBuffer->Seek(0, 2)) return false;
  return pBuffer->Size() - base <= kMaxSerializedRecord;
}

void CLogRecorderBase::GetNumberField(uint32_t, uint32_t, void*) const {}
void CLogRecorderBase::GetTextField(uint32_t, uint32_t, std::wstring*) const {}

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
  int key = (h * 100 + m) * 100 + sec;
  if (key != m_nTimeKey) {
    size_t n = CrtFormatW(m_szTimePrefix, 16, L"%02d:%02d:%02d.", h, m, sec);
    m_nTimePrefixLength = n < 16 ? n : 15;
    m_nTimeKey = key;
  }
  m_strTime.assign(m_szTimePrefix, m_nTimePrefixLength);
  m_strTime.append(kMs.text[ms], 3);
}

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
