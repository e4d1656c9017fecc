// The three record classes and their field tables.
#pragma once

#include "com_object.h"
#include "log_recorder.h"

// File-system event.
class CFileActivityRecord : public CLogRecorderBase, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CFileActivityRecord)
  COM_INTERFACE_ENTRY(IQznMiscEventRecordObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new record with one reference, or null.
  static CComObject<CFileActivityRecord>* CreateInstance();
  enum : int32_t {
    kMemberFlags = kMemberFirstExtra, kMemberDesiredAccess, kMemberCreateOptions,
    kMemberFileAttributes, kMemberShareAccess, kMemberLength, kMemberByteOffset,
    kMemberInformation, kMemberStatus, kMemberNewName,
  };
  static constexpr uint32_t kFieldCount = 18;

  uint32_t GetFieldTable(const QZN_LOG_FIELD** ppTable) const override;
  void Reset() override;

  uint32_t m_nFlags = 0;  // IRP flags
  uint32_t m_nDesiredAccess = 0;
  uint32_t m_nCreateOptions = 0;
  uint32_t m_nFileAttributes = 0;
  uint32_t m_nShareAccess = 0;
  uint32_t m_nLength = 0;
  int64_t m_nByteOffset = 0;
  uint32_t m_nInformation = 0;
  uint32_t m_nStatus = 0;
  std::wstring m_strNewName;

 protected:
  const void* MemberAddress(int32_t nMember) const override;
};

// Process, thread and image event.
class CProcessActivityRecord : public CLogRecorderBase, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CProcessActivityRecord)
  COM_INTERFACE_ENTRY(IQznMiscEventRecordObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new record with one reference, or null.
  static CComObject<CProcessActivityRecord>* CreateInstance();
  enum : int32_t { kMemberThredPraentID = kMemberFirstExtra };
  static constexpr uint32_t kFieldCount = 9;

  uint32_t GetFieldTable(const QZN_LOG_FIELD** ppTable) const override;
  void Reset() override;

  // Parent process id in process records, thread id in thread records.
  uint32_t m_nThredPraentID = 0;

 protected:
  const void* MemberAddress(int32_t nMember) const override;
};

// Registry event.
class CRegistryActivityRecord : public CLogRecorderBase, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CRegistryActivityRecord)
  COM_INTERFACE_ENTRY(IQznMiscEventRecordObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // A new record with one reference, or null.
  static CComObject<CRegistryActivityRecord>* CreateInstance();
  static constexpr uint32_t kFieldCount = 8;

  uint32_t GetFieldTable(const QZN_LOG_FIELD** ppTable) const override;
};
