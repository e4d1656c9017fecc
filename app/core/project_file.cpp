// The project file: saving and opening, the program's stream and the process and module records
// inside it. All integers little-endian; strings in the stream string form (stream_io.h).
//
// The program's stream:
//   u32 version 1, u32 module count, module records, u32 root count, process records (each with
//   its subtree), u32 top-ten count, u32 ids, 29 x u32 reserved, u32 registry, file, network and
//   process event counts, u32 top-ten minimum, u32 top-ten dirty flag, u64 capture start
//   (seconds since 1970, UTC), u64 capture duration (seconds).
// Module record: u32 version 1, str path, str base name, u32 load address, u32 image size,
//   u32 entry point, version record.
// Process record: u32 version 1, str image name, u32 id, parent id, session id, environment
//   block address, affinity mask, base priority, exit status, being-debugged flag, str image path,
//   command line, user, u32 autostart flag, GDI objects, USER objects, str application type,
//   6 x u64 I/O counters, f64 + u32 status start time, f64 + u32 status exit time, u64 kernel
//   time, u64 user time, u32 priority class, u32 reserved, version record, 10 x u32 memory
//   counters, u32 privilege count + {u32 version 1, str name, str display name}, 3 x u32 main
//   image, u32 reserved 2, u32 child count + child records, u32 finding count + {u32 version 1,
//   u32 id, u32 severity, str text}, u32 module count + str base names, u32 running flag,
//   u32 exit code, 29 x u32 operation counters, u32 total, str MD5, SHA-1, signer serial number,
//   issuer, subject, 8 x u16 signing time.
//
// Reading trusts nothing: every count is cut to what the rest of the stream could hold (no
// entry is shorter than 4 bytes, or 4 bytes of a record with another version), every loop
// stops at the stream's end, and children nest at most kMaxProjectNesting levels.
#include "project_file.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qzn_engine.h"
#include "stream_io.h"
#include "tarvik_doc.h"

namespace {

constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
// Streams up to this size are read into memory first: many small reads are cheaper there.
constexpr ULONGLONG kMaxBufferedReadBytes = 256ull * 1024 * 1024;
constexpr size_t kWriteChunkBytes = 64 * 1024;

template <typename T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

// Collects the writes of one save and hands them on in large pieces; a failed or short write
// makes every later write fail too, so no write error goes unseen, also in records whose
// writers do not look at their results.
class CProjectWriteStream final : public IStream {
 public:
  explicit CProjectWriteStream(IStream* pTarget) : m_pTarget(pTarget) { m_buffer.reserve(kWriteChunkBytes); }
  CProjectWriteStream(const CProjectWriteStream&) = delete;
  CProjectWriteStream& operator=(const CProjectWriteStream&) = delete;

  BOOL Flush() {
    if (m_bFailed) return FALSE;
    if (!m_buffer.empty()) {
      ULONG written = 0;
      const ULONG size = static_cast<ULONG>(m_buffer.size());
      if (FAILED(m_pTarget->Write(m_buffer.data(), size, &written)) || written != size) m_bFailed = TRUE;
      m_buffer.clear();
    }
    return !m_bFailed;
  }
  BOOL Failed() const { return m_bFailed; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the saver's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (m_bFailed) return STG_E_WRITEFAULT;
    if (cb && !pv) return STG_E_INVALIDPOINTER;
    const BYTE* bytes = static_cast<const BYTE*>(pv);
    m_buffer.insert(m_buffer.end(), bytes, bytes + cb);
    m_nPosition += cb;
    if (m_buffer.size() >= kWriteChunkBytes && !Flush()) return STG_E_WRITEFAULT;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override {
    // Writers only ask where they are.
    if (origin != STREAM_SEEK_CUR || move.QuadPart != 0) return STG_E_INVALIDFUNCTION;
    if (pNew) pNew->QuadPart = m_nPosition;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return Flush() ? S_OK : STG_E_WRITEFAULT; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG* pStat, DWORD) override {
    if (!pStat) return STG_E_INVALIDPOINTER;
    *pStat = {};
    pStat->type = STGTY_STREAM;
    pStat->cbSize.QuadPart = m_nPosition;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

 private:
  IStream* m_pTarget;
  std::vector<BYTE> m_buffer;
  ULONGLONG m_nPosition = 0;
  BOOL m_bFailed = FALSE;
};

// Where a reader stands in its stream.
struct StreamExtent {
  ULONGLONG size = 0;
  BOOL known = FALSE;
};

StreamExtent ExtentOf(IStream* pStream) {
  StreamExtent extent;
  STATSTG stat = {};
  if (SUCCEEDED(pStream->Stat(&stat, STATFLAG_NONAME))) {
    extent.size = stat.cbSize.QuadPart;
    extent.known = TRUE;
  }
  return extent;
}

ULONGLONG Position(IStream* pStream) {
  const LARGE_INTEGER zero = {};
  ULARGE_INTEGER at = {};
  if (FAILED(pStream->Seek(zero, STREAM_SEEK_CUR, &at))) return ~0ull;
  return at.QuadPart;
}

ULONGLONG BytesLeft(IStream* pStream) {
  const StreamExtent extent = ExtentOf(pStream);
  const ULONGLONG at = Position(pStream);
  if (!extent.known || at == ~0ull || at >= extent.size) return 0;
  return extent.size - at;
}

// A count as the stream gives it, cut to the entries of at least 4 bytes that can still follow.
DWORD ReadCount(IStream* pStream) {
  DWORD count = 0;
  ReadStreamValue(pStream, count);
  const ULONGLONG room = BytesLeft(pStream) / 4;
  return static_cast<DWORD>(std::min<ULONGLONG>(count, room));
}

BOOL AtEnd(IStream* pStream) { return BytesLeft(pStream) == 0; }

BOOL WriteU32(IStream* pStream, DWORD value) { return WriteStreamValue(pStream, value); }

BOOL WriteModuleInformation(IStream* pStream, const MODULEINFO& info) {
  return WriteU32(pStream, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(info.lpBaseOfDll))) &&
         WriteU32(pStream, info.SizeOfImage) &&
         WriteU32(pStream, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(info.EntryPoint)));
}

void ReadModuleInformation(IStream* pStream, MODULEINFO& info) {
  DWORD base = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(info.lpBaseOfDll));
  DWORD size = info.SizeOfImage;
  DWORD entry = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(info.EntryPoint));
  ReadStreamValue(pStream, base);
  ReadStreamValue(pStream, size);
  ReadStreamValue(pStream, entry);
  info.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(base));
  info.SizeOfImage = size;
  info.EntryPoint = reinterpret_cast<void*>(static_cast<UINT_PTR>(entry));
}

// The memory counters as ten u32 values, in the structure's order.
constexpr size_t kMemoryCounterValues = 10;
static_assert(sizeof(PROCESS_MEMORY_COUNTERS) == kMemoryCounterValues * sizeof(DWORD), "10 x u32 on this platform");

// While a project's stream is read: the first module of each base name, so that each of the
// processes' module names is found without a scan of the whole list. Set by ReadProjectData
// on its own thread.
thread_local const std::unordered_map<std::wstring, CModuleInfo*>* t_pModulesByName = nullptr;

CModuleInfo* FindModuleForReader(CTarvikDoc* pDoc, const CString& name) {
  if (t_pModulesByName) {
    auto it = t_pModulesByName->find(std::wstring(name.GetString(), name.GetLength()));
    return it == t_pModulesByName->end() ? nullptr : it->second;
  }
  return pDoc ? pDoc->FindModuleByName(name) : nullptr;
}

// Removes a half-written project file unless the save went through.
struct PendingFile {
  std::wstring path;
  BOOL keep = FALSE;
  ~PendingFile() {
    if (!keep && !path.empty()) DeleteFileW(path.c_str());
  }
};

CString FullPathOf(LPCWSTR lpszPath) {
  wchar_t full[MAX_PATH * 4] = {};
  const DWORD length = GetFullPathNameW(lpszPath, static_cast<DWORD>(std::size(full)), full, nullptr);
  if (length == 0 || length >= std::size(full)) return CString(lpszPath);
  return CString(full);
}

}  // namespace

// ---- module records ----

BOOL CModuleInfo::SaveToStream(IStream* pStream) const {
  return WriteU32(pStream, kProjectRecordVersion) && WriteStreamString(pStream, m_strPath) &&
         WriteStreamString(pStream, m_strBaseName) && WriteModuleInformation(pStream, m_moduleInfo) &&
         m_versionInfo.WriteToStream(pStream);
}

BOOL CModuleInfo::LoadFromStream(IStream* pStream) {
  DWORD version = 0;
  ReadStreamValue(pStream, version);
  if (version != kProjectRecordVersion) return FALSE;
  ReadStreamString(pStream, m_strPath);
  ReadStreamString(pStream, m_strBaseName);
  ReadModuleInformation(pStream, m_moduleInfo);
  m_versionInfo.ReadFromStream(pStream);
  return TRUE;
}

// ---- process records ----

BOOL CProcessInfo::SaveToStream(IStream* pStream) const {
  BOOL ok = WriteU32(pStream, kProjectRecordVersion) && WriteStreamString(pStream, m_strImageName) &&
            WriteU32(pStream, m_dwProcessId) && WriteU32(pStream, m_dwParentProcessId) &&
            WriteU32(pStream, m_dwSessionId) && WriteU32(pStream, m_dwPebAddress) &&
            WriteU32(pStream, m_dwAffinityMask) && WriteU32(pStream, m_dwBasePriority) &&
            WriteU32(pStream, m_dwExitStatus) && WriteU32(pStream, m_dwBeingDebugged) &&
            WriteStreamString(pStream, m_strImagePath) && WriteStreamString(pStream, m_strCommandLine) &&
            WriteStreamString(pStream, m_strUser) && WriteU32(pStream, m_bAutoStart) &&
            WriteU32(pStream, m_dwGdiObjects) && WriteU32(pStream, m_dwUserObjects) &&
            WriteStreamString(pStream, m_strApplicationType);
  for (int i = 0; ok && i < 6; ++i) ok = WriteStreamValue<ULONGLONG>(pStream, m_ioCounters[i].load());
  ok = ok && WriteStreamValue<double>(pStream, m_dStartTime.load()) &&
       WriteU32(pStream, static_cast<DWORD>(m_nStartTimeStatus.load())) &&
       WriteStreamValue<double>(pStream, m_dExitTime.load()) &&
       WriteU32(pStream, static_cast<DWORD>(m_nExitTimeStatus.load())) &&
       WriteStreamValue<ULONGLONG>(pStream, GetKernelTime()) && WriteStreamValue<ULONGLONG>(pStream, GetUserTime()) &&
       WriteU32(pStream, m_dwPriorityClass) && WriteU32(pStream, m_dwReserved) &&
       m_versionInfo.WriteToStream(pStream) && WriteStreamBytes(pStream, &m_memoryCounters, sizeof m_memoryCounters);

  CScopedLock hold(m_lock);
  ok = ok && WriteU32(pStream, static_cast<DWORD>(m_arrPrivileges.size()));
  for (size_t i = 0; ok && i < m_arrPrivileges.size(); ++i)
    ok = WriteU32(pStream, kProjectRecordVersion) && WriteStreamString(pStream, m_arrPrivileges[i]->m_strName) &&
         WriteStreamString(pStream, m_arrPrivileges[i]->m_strDisplayName);
  ok = ok && WriteModuleInformation(pStream, m_mainImage) && WriteU32(pStream, m_dwReserved2) &&
       WriteU32(pStream, static_cast<DWORD>(m_lstChildren.size()));
  for (size_t i = 0; ok && i < m_lstChildren.size(); ++i) ok = m_lstChildren[i]->SaveToStream(pStream);
  ok = ok && WriteU32(pStream, static_cast<DWORD>(m_arrFindings.size()));
  for (size_t i = 0; ok && i < m_arrFindings.size(); ++i)
    ok = WriteU32(pStream, kProjectRecordVersion) && WriteU32(pStream, m_arrFindings[i]->m_dwId) &&
         WriteU32(pStream, m_arrFindings[i]->m_dwSeverity) && WriteStreamString(pStream, m_arrFindings[i]->m_strText);
  ok = ok && WriteU32(pStream, static_cast<DWORD>(m_lstModules.size()));
  for (size_t i = 0; ok && i < m_lstModules.size(); ++i) ok = WriteStreamString(pStream, m_lstModules[i]->m_strBaseName);
  ok = ok && WriteU32(pStream, m_bRunning) && WriteU32(pStream, m_dwExitCode);
  for (int i = 0; ok && i < kOperationCount; ++i) ok = WriteU32(pStream, static_cast<DWORD>(m_nOperationCounts[i]));
  const WORD signingTime[8] = {m_stSigningTime.wYear,   m_stSigningTime.wMonth,  m_stSigningTime.wDayOfWeek,
                               m_stSigningTime.wDay,    m_stSigningTime.wHour,   m_stSigningTime.wMinute,
                               m_stSigningTime.wSecond, m_stSigningTime.wMilliseconds};
  return ok && WriteU32(pStream, static_cast<DWORD>(m_nTotalEvents)) && WriteStreamString(pStream, m_strMD5) &&
         WriteStreamString(pStream, m_strSHA1) && WriteStreamString(pStream, m_strSignerSerialNumber) &&
         WriteStreamString(pStream, m_strSignerIssuer) && WriteStreamString(pStream, m_strSignerSubject) &&
         WriteStreamBytes(pStream, signingTime, sizeof signingTime);
}

// TRUE to go on reading; FALSE when the record nests too deeply, which stops every reader above.
BOOL CProcessInfo::LoadFromStream(IStream* pStream, int nDepth) {
  DWORD version = 0;
  ReadStreamValue(pStream, version);
  if (version != kProjectRecordVersion) return TRUE;  // stays as constructed; the caller keeps it

  ReadStreamString(pStream, m_strImageName);
  ReadStreamValue(pStream, m_dwProcessId);
  ReadStreamValue(pStream, m_dwParentProcessId);
  ReadStreamValue(pStream, m_dwSessionId);
  ReadStreamValue(pStream, m_dwPebAddress);
  ReadStreamValue(pStream, m_dwAffinityMask);
  ReadStreamValue(pStream, m_dwBasePriority);
  ReadStreamValue(pStream, m_dwExitStatus);
  ReadStreamValue(pStream, m_dwBeingDebugged);
  ReadStreamString(pStream, m_strImagePath);
  ReadStreamString(pStream, m_strCommandLine);
  ReadStreamString(pStream, m_strUser);
  ReadStreamValue(pStream, m_bAutoStart);
  ReadStreamValue(pStream, m_dwGdiObjects);
  ReadStreamValue(pStream, m_dwUserObjects);
  ReadStreamString(pStream, m_strApplicationType);
  for (auto& counter : m_ioCounters) {
    ULONGLONG value = counter.load();
    ReadStreamValue(pStream, value);
    counter.store(value);
  }
  double startTime = m_dStartTime.load(), exitTime = m_dExitTime.load();
  DWORD startStatus = static_cast<DWORD>(m_nStartTimeStatus.load());
  DWORD exitStatus = static_cast<DWORD>(m_nExitTimeStatus.load());
  ReadStreamValue(pStream, startTime);
  ReadStreamValue(pStream, startStatus);
  ReadStreamValue(pStream, exitTime);
  ReadStreamValue(pStream, exitStatus);
  m_dStartTime.store(startTime);
  m_nStartTimeStatus.store(static_cast<LONG>(startStatus));
  m_dExitTime.store(exitTime);
  m_nExitTimeStatus.store(static_cast<LONG>(exitStatus));
  ULONGLONG kernelTime = GetKernelTime(), userTime = GetUserTime();
  ReadStreamValue(pStream, kernelTime);
  ReadStreamValue(pStream, userTime);
  SetKernelTime(kernelTime);
  SetUserTime(userTime);
  ReadStreamValue(pStream, m_dwPriorityClass);
  ReadStreamValue(pStream, m_dwReserved);
  m_versionInfo.ReadFromStream(pStream);
  {
    PROCESS_MEMORY_COUNTERS memory = {};
    if (ReadStreamBytes(pStream, &memory, sizeof memory)) m_memoryCounters = memory;
  }

  CScopedLock hold(m_lock);
  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    CPrivilegeInfo* privilege = new (std::nothrow) CPrivilegeInfo;
    if (!privilege) break;
    m_arrPrivileges.push_back(privilege);
    DWORD entryVersion = 0;
    ReadStreamValue(pStream, entryVersion);
    if (entryVersion != kProjectRecordVersion) continue;
    ReadStreamString(pStream, privilege->m_strName);
    ReadStreamString(pStream, privilege->m_strDisplayName);
  }
  ReadModuleInformation(pStream, m_mainImage);
  ReadStreamValue(pStream, m_dwReserved2);

  const DWORD children = ReadCount(pStream);
  if (children > 0 && nDepth + 1 >= kMaxProjectNesting) return FALSE;
  for (DWORD i = 0; i < children && !AtEnd(pStream); ++i) {
    CProcessInfo* child = new (std::nothrow) CProcessInfo(0, m_pDoc);
    if (!child) break;
    m_lstChildren.push_back(child);
    if (!child->LoadFromStream(pStream, nDepth + 1)) return FALSE;
  }

  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    CProcessFinding* finding = new (std::nothrow) CProcessFinding;
    if (!finding) break;
    finding->m_pOwner = this;
    m_arrFindings.push_back(finding);
    DWORD entryVersion = 0;
    ReadStreamValue(pStream, entryVersion);
    if (entryVersion != kProjectRecordVersion) continue;
    ReadStreamValue(pStream, finding->m_dwId);
    ReadStreamValue(pStream, finding->m_dwSeverity);
    ReadStreamString(pStream, finding->m_strText);
  }

  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    CString name;
    ReadStreamString(pStream, name);
    if (CModuleInfo* module = FindModuleForReader(m_pDoc, name)) m_lstModules.push_back(module);
  }
  ReadStreamValue(pStream, m_bRunning);
  ReadStreamValue(pStream, m_dwExitCode);
  for (auto& counter : m_nOperationCounts) {
    DWORD value = static_cast<DWORD>(counter);
    ReadStreamValue(pStream, value);
    counter = static_cast<LONG>(value);
  }
  {
    DWORD total = static_cast<DWORD>(m_nTotalEvents);
    ReadStreamValue(pStream, total);
    m_nTotalEvents = static_cast<LONG>(total);
  }
  ReadStreamString(pStream, m_strMD5);
  ReadStreamString(pStream, m_strSHA1);
  ReadStreamString(pStream, m_strSignerSerialNumber);
  ReadStreamString(pStream, m_strSignerIssuer);
  ReadStreamString(pStream, m_strSignerSubject);
  WORD signingTime[8] = {};
  if (ReadStreamBytes(pStream, signingTime, sizeof signingTime)) {
    m_stSigningTime.wYear = signingTime[0];
    m_stSigningTime.wMonth = signingTime[1];
    m_stSigningTime.wDayOfWeek = signingTime[2];
    m_stSigningTime.wDay = signingTime[3];
    m_stSigningTime.wHour = signingTime[4];
    m_stSigningTime.wMinute = signingTime[5];
    m_stSigningTime.wSecond = signingTime[6];
    m_stSigningTime.wMilliseconds = signingTime[7];
  }
  return TRUE;
}

// ---- the program's stream ----

BOOL CTarvikDoc::WriteProjectData(IStream* pStream) {
  CScopedLock hold(m_lock);
  BOOL ok = WriteU32(pStream, kProjectRecordVersion) && WriteU32(pStream, static_cast<DWORD>(m_lstModules.size()));
  for (size_t i = 0; ok && i < m_lstModules.size(); ++i) ok = m_lstModules[i]->SaveToStream(pStream);
  ok = ok && WriteU32(pStream, static_cast<DWORD>(m_lstRootProcesses.size()));
  for (size_t i = 0; ok && i < m_lstRootProcesses.size(); ++i) ok = m_lstRootProcesses[i]->SaveToStream(pStream);
  ok = ok && WriteU32(pStream, static_cast<DWORD>(m_arrTopProcesses.size()));
  for (size_t i = 0; ok && i < m_arrTopProcesses.size(); ++i) ok = WriteU32(pStream, m_arrTopProcesses[i]->m_dwProcessId);
  ok = ok && WriteStreamBytes(pStream, m_dwReserved, sizeof m_dwReserved) &&
       WriteU32(pStream, static_cast<DWORD>(m_nRegistryEventCount)) &&
       WriteU32(pStream, static_cast<DWORD>(m_nFileEventCount)) &&
       WriteU32(pStream, static_cast<DWORD>(m_nNetworkConversationCount)) &&
       WriteU32(pStream, static_cast<DWORD>(m_nProcessEventCount)) && WriteU32(pStream, m_dwTopProcessMinimum) &&
       WriteU32(pStream, m_bTopProcessesDirty) && WriteStreamValue(pStream, m_nCaptureStartTime) &&
       WriteStreamValue(pStream, m_nCaptureDuration);
  return ok;
}

BOOL CTarvikDoc::ReadProjectData(IStream* pStream) {
  DWORD version = 0;
  if (!ReadStreamValue(pStream, version) || version != kProjectRecordVersion) return FALSE;

  std::unordered_map<std::wstring, CModuleInfo*> modulesByName;
  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    CModuleInfo* module = new (std::nothrow) CModuleInfo;
    if (!module) break;
    module->LoadFromStream(pStream);  // a record of another version stays, empty
    AddModule(module);
    modulesByName.emplace(std::wstring(module->m_strBaseName.GetString(), module->m_strBaseName.GetLength()), module);
  }

  BOOL stopped = FALSE;
  t_pModulesByName = &modulesByName;
  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    CProcessInfo* process = new (std::nothrow) CProcessInfo(0, this);
    if (!process) break;
    const BOOL goOn = process->LoadFromStream(pStream, 0);
    AddRootProcess(process);
    if (!goOn) {
      stopped = TRUE;
      break;
    }
  }
  t_pModulesByName = nullptr;
  OnProcessTreeChanged();
  if (stopped) return TRUE;  // nested too deeply: what was read stays, the rest is not believed

  for (DWORD i = 0, n = ReadCount(pStream); i < n && !AtEnd(pStream); ++i) {
    DWORD id = 0;
    if (!ReadStreamValue(pStream, id)) break;
    CScopedLock hold(m_lock);
    if (CProcessInfo* process = FindProcessByPid(id)) m_arrTopProcesses.push_back(process);
  }
  CScopedLock hold(m_lock);
  for (DWORD& reserved : m_dwReserved) ReadStreamValue(pStream, reserved);
  auto readCounter = [pStream](volatile LONG& counter) {
    DWORD value = static_cast<DWORD>(counter);
    ReadStreamValue(pStream, value);
    counter = static_cast<LONG>(value);
  };
  readCounter(m_nRegistryEventCount);
  readCounter(m_nFileEventCount);
  readCounter(m_nNetworkConversationCount);
  readCounter(m_nProcessEventCount);
  ReadStreamValue(pStream, m_dwTopProcessMinimum);
  ReadStreamValue(pStream, m_bTopProcessesDirty);
  ReadStreamValue(pStream, m_nCaptureStartTime);
  ReadStreamValue(pStream, m_nCaptureDuration);
  return TRUE;
}

BOOL CTarvikDoc::WriteProjectStream(IStorage* pStorage) {
  if (!pStorage) return FALSE;
  ComRef<IStream> stream;
  if (FAILED(pStorage->CreateStream(kProjectStreamName, STGM_CREATE | kStreamMode, 0, 0, &stream)) || !stream)
    return FALSE;
  CProjectWriteStream out(stream);
  const BOOL written = WriteProjectData(&out);
  return out.Flush() && written && !out.Failed();
}

BOOL CTarvikDoc::ReadProjectStream(IStorage* pStorage) {
  if (!pStorage) return FALSE;
  ComRef<IStream> stream;
  if (FAILED(pStorage->OpenStream(kProjectStreamName, nullptr, kReadMode, 0, &stream)) || !stream) return FALSE;
  // Read from a copy in memory when it fits: the records are read field by field.
  const StreamExtent extent = ExtentOf(stream);
  ComRef<IStream> memory;
  if (extent.known && extent.size <= kMaxBufferedReadBytes &&
      SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &memory))) {
    ULARGE_INTEGER size, read = {}, written = {};
    size.QuadPart = extent.size;
    const LARGE_INTEGER zero = {};
    if (SUCCEEDED(stream->CopyTo(memory, size, &read, &written)) && written.QuadPart == extent.size &&
        SUCCEEDED(memory->Seek(zero, STREAM_SEEK_SET, nullptr)))
      return ReadProjectData(memory);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  return ReadProjectData(stream);
}

// ---- save and open ----

BOOL CTarvikDoc::SaveProject(LPCWSTR lpszPath) {
  if (!lpszPath || !*lpszPath) return FALSE;
  // The old project stays whole until the new one is complete beside it.
  PendingFile pending;
  pending.path = std::wstring(lpszPath) + L".new";
  {
    ComRef<IStorage> storage;
    if (FAILED(StgCreateDocfile(pending.path.c_str(), STGM_CREATE | kStreamMode, 0, &storage)) || !storage)
      return FALSE;
    IQznGraphManager* pEngine = GetProjectHost().GetGraphManager();
    if (pEngine && FAILED(pEngine->BeginSaveProject())) return FALSE;
    BOOL ok = TRUE;
    if (pEngine && FAILED(pEngine->SaveProjectData(storage))) ok = FALSE;
    if (ok && !WriteProjectStream(storage)) ok = FALSE;
    // The engine's save is always closed again once begun.
    if (pEngine && FAILED(pEngine->EndSaveProject())) ok = FALSE;
    if (!ok) return FALSE;
    if (FAILED(storage->Commit(STGC_DEFAULT))) return FALSE;
  }
  if (!MoveFileExW(pending.path.c_str(), lpszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FALSE;
  pending.keep = TRUE;
  return TRUE;
}

BOOL CTarvikDoc::OpenProject(LPCWSTR lpszPath) {
  if (!lpszPath || !*lpszPath) return FALSE;
  ComRef<IStorage> storage;
  if (FAILED(StgOpenStorage(lpszPath, nullptr, kReadMode, nullptr, 0, &storage)) || !storage) return FALSE;
  CProjectHost& host = GetProjectHost();
  if (!host.HasMainWindow()) return FALSE;
  // A compound file that our writer did not make is no project: nothing is stopped or emptied.
  {
    ComRef<IStream> stream;
    DWORD version = 0;
    if (FAILED(storage->OpenStream(kProjectStreamName, nullptr, kReadMode, 0, &stream)) || !stream ||
        !ReadStreamValue(stream.p, version) || version != kProjectRecordVersion)
      return FALSE;
  }
  host.StopCapture();
  DeleteContents();
  if (IQznGraphManager* pEngine = host.GetGraphManager()) {
    pEngine->ClearData();  // what the engine could not load it reports itself; the model still opens
    pEngine->LoadProjectData(storage);
  }
  ReadProjectStream(storage);
  m_strProjectPath = FullPathOf(lpszPath);
  NotifyViews(kDocMessageProjectOpened);
  host.RebuildProcessTree();
  return TRUE;
}
