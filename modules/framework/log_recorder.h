// Event records: named, typed fields that a module fills from one driver record and writes in
// serialised form into the host's log objects.
//
// Serialised payload of a record with N fields:
//   bytes 0 .. 2N-1   offset table: u16 little-endian offset of field i from the payload start
//   then each value in field order: I2/UI2 2 bytes; I4/R4/UI4 4; R8/I8/UI8 8; I1 1 (little-
//   endian, from the member); BSTR the text in the thread's ANSI code page and one zero byte;
//   any other type nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "com_dispatch.h"
#include "qzn_modules.h"

// Field data types (VARTYPE numbers) that the field tables use.
enum : uint32_t {
  kFieldI2 = 2, kFieldI4 = 3, kFieldR4 = 4, kFieldR8 = 5, kFieldDate = 7, kFieldText = 8,
  kFieldError = 10, kFieldBool = 11, kFieldUnknown = 13, kFieldI1 = 16, kFieldUI2 = 18,
  kFieldUI4 = 19, kFieldI8 = 20, kFieldUI8 = 21,
};

// Severity bits.
enum : uint32_t { kSeverityInformation = 1, kSeverityNotice = 2, kSeverityWarning = 4, kSeverityCritical = 8 };

// One row of a record class's field table.
struct QZN_LOG_FIELD {
  uint32_t nIndex;            // position of the field's offset in the serialised form
  const wchar_t* pszName;     // key by which readers find the field
  const wchar_t* pszCaption;  // display text
  const wchar_t* pszDescription;  // same text; handed to the log object as the display name
  uint32_t nType;             // kField* data type
  uint16_t nValueSize;        // bytes of the member
  int32_t nMember;            // record member holding the value; negative = computed
  uint16_t nWidth;            // list column width in pixels, 0 = not shown
  uint8_t nFlag;              // 3 shown, 0 hidden
  uint32_t nAlign;            // 0 left, 1 centre, 2 right
  uint32_t nSpecialType;      // always 0
};

// Members shared by every record class, as named in field tables.
enum : int32_t {
  kMemberSequence, kMemberTime, kMemberPID, kMemberOperation, kMemberPath, kMemberResult,
  kMemberSummary, kMemberSeverity, kMemberFirstExtra,
};

// Largest serialised record: field offsets are 16-bit.
constexpr size_t kMaxSerializedRecord = 0xFFFF;

// Abstract base of every record class, with the record's properties. A record object is used
// by one thread at a time; its setters and getters take no lock.
class CLogRecorderBase : public IDispatchImpl<IQznMiscEventRecordObject, &IID_IQznMiscEventRecordObject> {
 public:
  virtual ~CLogRecorderBase() = default;

  STDMETHODIMP get_Sequence(hyper* pVal) override;
  STDMETHODIMP put_Sequence(hyper newVal) override;
  STDMETHODIMP get_Time(BSTR* pVal) override;
  STDMETHODIMP put_Time(BSTR newVal) override;
  STDMETHODIMP get_PID(ULONG* pVal) override;
  STDMETHODIMP put_PID(ULONG newVal) override;
  STDMETHODIMP get_Operation(ULONG* pVal) override;
  STDMETHODIMP put_Operation(ULONG newVal) override;
  STDMETHODIMP get_Path(BSTR* pVal) override;
  STDMETHODIMP put_Path(BSTR newVal) override;
  STDMETHODIMP get_Result(ULONG* pVal) override;
  STDMETHODIMP put_Result(ULONG newVal) override;
  STDMETHODIMP get_Summary(BSTR* pVal) override;
  STDMETHODIMP put_Summary(BSTR newVal) override;
  STDMETHODIMP get_Severity(ULONG* pVal) override;
  STDMETHODIMP put_Severity(ULONG newVal) override;

  // Writes the record into pBuffer, which the caller has emptied. Returns false when the
  // record could not be written whole (no memory, or longer than 16-bit offsets reach): such a
  // record must not be appended.
  virtual bool Serialize(CByteBuffer* pBuffer);
  // Hands out the class's static field table (closed by a terminator row) and its row count.
  virtual uint32_t GetFieldTable(const QZN_LOG_FIELD** ppTable) const = 0;
  // Values of computed fields; no table of ours has one.
  virtual void GetNumberField(uint32_t nIndex, uint32_t nType, void* pValue) const;
  virtual void GetTextField(uint32_t nIndex, uint32_t nType, std::wstring* pText) const;

  // Every member back to its default; text capacity is kept for the next record.
  virtual void Reset();
  // Time := "hh:mm:ss.mmm" from the kernel's broken-down time (year, month, day, hour, minute,
  // second, milliseconds, weekday as signed 16-bit values).
  void SetTimeText(const int16_t timeFields[8]);

  int64_t m_nSequence = 0;
  std::wstring m_strTime;
  uint32_t m_nPID = 0;
  uint32_t m_nOperation = 0;
  std::wstring m_strPath;
  uint32_t m_nResult = 0;
  std::wstring m_strSummary;
  uint32_t m_nSeverity = kSeverityInformation;

 protected:
  // Address of a member named in the field table: a number of the row's size, or a
  // std::wstring for text rows. Null for an unknown member. The address of a member must stay
  // the same for the object's life: Serialize looks each one up once.
  virtual const void* MemberAddress(int32_t nMember) const;

 private:
  // Where one row of the field table takes its value from, worked out on the first Serialize.
  struct FieldSource {
    const void* pMember;  // null for a computed field or an unknown member
    uint32_t nIndex;
    uint32_t nType;
    uint8_t nKind;   // kSourceNone, kSourceNumber or kSourceText
    uint8_t nWidth;  // bytes of a number in the payload
    uint8_t nCopy;   // bytes of it taken from the member, the rest zero
    bool bComputed;
    // Numbers of the rows that follow whose members follow in memory are written with this
    // one: their offsets are m_joined[nFirstJoined ...], nJoined of them.
    uint16_t nFirstJoined;
    uint8_t nJoined;
  };
  struct JoinedRow {
    uint32_t nIndex;
    uint32_t nAt;  // bytes after the first row's value
  };
  enum : uint8_t { kSourceNone, kSourceNumber, kSourceText };
  void PlanFields(const QZN_LOG_FIELD* pTable, uint32_t nRows);
  // Appends the value of a computed field, or the empty text of a text row with no member.
  bool AppendOtherField(CByteBuffer* pBuffer, const FieldSource& field);

  std::vector<FieldSource> m_fields;
  std::vector<JoinedRow> m_joined;
  std::vector<const std::wstring*> m_texts;  // the members of the text rows
  std::vector<uint32_t> m_offsets;            // the offset table while a record is written
  const QZN_LOG_FIELD* m_pPlannedTable = nullptr;
  const CLogRecorderBase* m_pPlannedFor = nullptr;  // a copied object plans afresh
  size_t m_nFixedBytes = 0;  // offsets, numbers and the zero byte of every text

  // Last hour, minute and second given to SetTimeText and their text.
  int m_nTimeKey = -1;
  wchar_t m_szTimePrefix[16] = {};
  size_t m_nTimePrefixLength = 0;
};

// Appends one text in the thread's ANSI code page and a zero byte at the end of the buffer
// (the position is not moved). False when memory failed.
bool AppendAnsiText(CByteBuffer* pBuffer, const std::wstring& text);
