#include "log_recorder.h"

#include <windows.h>

#include <cstring>

#include "crt_format.h"

bool AppendAnsiText(CByteBuffer* pBuffer, const std::wstring& text) {
  size_t start = pBuffer->Size();
  size_t len = text.size();
  const wchar_t* src = text.data();
  size_t i = 0;
  while (i < len && src[i] < 0x80) ++i;
  // A UTF-16 unit never takes more than three bytes in any ANSI code page.
  size_t room = i == len ? len : len * 3;
  if (!pBuffer->SetSize(start + room + 1)) return false;
  char* out = reinterpret_cast<char*>(pBuffer->Data() + start);
  size_t written;
  if (i == len) {
    // Every ANSI code page keeps the basic Latin range as it is.
    for (size_t k = 0; k < len; ++k) out[k] = char(src[k]);
    written = len;
  } else {
    int n = len ? WideCharToMultiByte(CP_THREAD_ACP, 0, src, int(len), out, int(room), nullptr, nullptr) : 0;
    written = n > 0 ? size_t(n) : 0;
  }
  out[written] = 0;
  pBuffer->SetSize(start + written + 1);  // shrinking never fails
  return pBuffer->Seek(0, 2);
}

bool CLogRecorderBase::Serialize(CByteBuffer* pBuffer) {
  const QZN_LOG_FIELD* table = nullptr;
  uint32_t rows = GetFieldTable(&table);
  if (!table || rows == 0) return true;
  size_t base = pBuffer->Size();
  if (!pBuffer->SetSize(base + 2 * size_t(rows)) || !pBuffer->Seek(0, 2)) return false;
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
        const std::wstring* text = static_cast<const std::wstring*>(MemberAddress(row.nMember));
        if (!AppendAnsiText(pBuffer, text ? *text : std::wstring())) return false;
      }
      continue;
    }
    uint8_t value[8] = {};
    if (row.nMember < 0) {
      GetNumberField(row.nIndex, row.nType, value);
    } else if (const void* member = MemberAddress(row.nMember)) {
      // Members are at least as wide as their row's type (x86 is little-endian).
      memcpy(value, member, row.nValueSize < width ? row.nValueSize : width);
    }
    size_t before = pBuffer->Size();
    pBuffer->Write(value, width);
    if (pBuffer->Size() != before + width) return false;
  }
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
  wchar_t text[64];
  size_t n = CrtFormatW(text, 64, L"%02d:%02d:%02d.%03d", int(timeFields[3]), int(timeFields[4]),
                        int(timeFields[5]), int(timeFields[6]));
  m_strTime.assign(text, n < 64 ? n : 63);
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
