/*
 * Builds the data that project tests feed in and the substitutes they watch with. The Put
 * functions append fields to a byte buffer, which WriteFileBytes or WriteCompoundFile can then put
 * on disk, while FillGoldenDocument builds a fixed model in memory. CFailingWriteDoc swaps the
 * storage it is given for a FailingStorage, whose new streams are FailingStreams that stop taking
 * bytes at a limit. StreamNames and LookupHostName read results back from outside the document,
 * through structured storage and the engine.
 */
#include "project_test_support.h"

#include <cstring>
#include <string>

// Appends the low byte first whatever the host's byte order, so 0x1234 becomes 34 12.
void PutU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first: 0x100000004 is written as 4 and then 1.
void PutU64(Bytes& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

// Copies the bit pattern with memcpy. A cast to uint64_t would convert the number instead and turn
// 45000.5 into 45000.
void PutF64(Bytes& out, double value) {
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof bits);
  PutU64(out, bits);
}

// The fields have no tags, so their order and widths are the format; a reader that skips or
// resizes one misreads all that follow.
void PutEmptyVersionRecord(Bytes& out) {
  PutU32(out, 1);
  for (int i = 0; i < 12; ++i) PutString(out, L"");  // the twelve version strings
  for (int i = 0; i < 4; ++i) PutU64(out, 0);         // size and three times
  out.push_back(0);                                   // attributes
  PutU16(out, 0);                                     // language
  PutU16(out, 0);                                     // code page
}

// Hands the new module to the document and returns the same pointer, so that a caller can also
// link it to a process, as FillGoldenDocument does with m_lstModules.
CModuleInfo* AddTestModule(CTarvikDoc& doc, const wchar_t* path, const wchar_t* name, DWORD base, DWORD size,
                           DWORD entry) {
  CModuleInfo* module = new CModuleInfo;
  module->m_hModule = base;
  module->m_strPath = path;
  module->m_strBaseName = name;
  // The address is widened to pointer size first, so that the cast to a pointer also fits a 64-bit
  // build.
  module->m_moduleInfo.lpBaseOfDll = reinterpret_cast<void*>(static_cast<UINT_PTR>(base));
  module->m_moduleInfo.SizeOfImage = size;
  module->m_moduleInfo.EntryPoint = reinterpret_cast<void*>(static_cast<UINT_PTR>(entry));
  doc.AddModule(module);
  return module;
}

// Fills an empty document with fixed values, mostly different from one another, so that a swapped
// or dropped field shows up in a comparison. Changing a value here changes what each test built on
// this document must expect.
void FillGoldenDocument(CTarvikDoc& doc) {
  CModuleInfo* a = AddTestModule(doc, L"C:\\w\\a.dll", L"a.dll", 0x10000000, 0x2000, 0x10001000);
  // The second module has entry point 0, which covers a null address beside the ordinary one of
  // the first.
  CModuleInfo* b = AddTestModule(doc, L"C:\\w\\b.dll", L"b.dll", 0x20000000, 0x3000, 0);

  CProcessInfo* p = new CProcessInfo(100, &doc);
  p->m_strImageName = L"p.exe";
  p->m_dwSessionId = 1;
  p->m_dwPebAddress = 0x7FFD0000;
  p->m_dwAffinityMask = 1;
  p->m_dwBasePriority = 8;
  // 259 is STILL_ACTIVE, the status Windows reports for a process that has not ended.
  p->m_dwExitStatus = 259;
  p->m_strImagePath = L"C:\\w\\p.exe";
  p->m_strCommandLine = L"p.exe -x";
  p->m_strUser = L"\\\\VM\\root";
  p->m_bAutoStart = 1;
  p->m_dwGdiObjects = 12;
  p->m_dwUserObjects = 34;
  p->m_strApplicationType = L"Windows application";
  // The fourth counter, ReadTransferCount, needs more than 32 bits: its low half is 4 and its high
  // half 1, so a truncated value would come back as 4.
  const IO_COUNTERS io = {1, 2, 3, 0x100000004ull, 5, 6};
  p->SetIoCounters(io);
  // An OLE date counts days from 30 December 1899, so 45000.5 is noon on 15 March 2023. The half
  // day shows whether the fraction survives.
  p->SetStartTime(COleDateTime(45000.5));
  p->SetKernelTime(1000);
  p->SetUserTime(2000);
  // A literal instead of sizeof keeps this value the same whatever the pointer size of the build.
  p->m_memoryCounters.cb = 40;
  auto* privilege = new CPrivilegeInfo;
  privilege->m_strName = L"SeDebugPrivilege";
  privilege->m_strDisplayName = L"Debug programs";
  p->m_arrPrivileges.push_back(privilege);
  p->m_mainImage.lpBaseOfDll = reinterpret_cast<void*>(0x400000);
  p->m_mainImage.SizeOfImage = 0x5000;
  p->m_mainImage.EntryPoint = reinterpret_cast<void*>(0x401000);
  p->AddFinding(1, 1, L"The file has not been digitally signed!");
  // The process list holds the same module objects that the document was given, not copies.
  p->m_lstModules = {a, b};
  p->m_nOperationCounts[7] = 2;
  p->m_nOperationCounts[17] = 5;
  // Set independently of the counts above, which add up to 7, so a total of 9 cannot come from
  // summing them.
  p->m_nTotalEvents = 9;
  p->m_strMD5 = L"0123456789abcdef0123456789abcdef";
  p->m_strSignerSerialNumber = L"5a17c0de01";
  p->m_strSignerIssuer = L"Tarvik Test Signer";
  p->m_strSignerSubject = L"Tarvik Test Signer";
  // SYSTEMTIME order puts the day of the week third: 2 is Tuesday, followed by the 14th and
  // 23:13:20.
  p->m_stSigningTime = {2023, 11, 2, 14, 23, 13, 20, 0};
  doc.AddRootProcess(p);

  // The child has ended, with exit code 7, while its parent still runs. It hangs below the parent
  // and is not added as a root, so the document has one root process.
  CProcessInfo* c = new CProcessInfo(101, &doc);
  c->m_strImageName = L"c.exe";
  c->m_dwParentProcessId = 100;
  c->m_bRunning = 0;
  c->m_dwExitCode = 7;
  p->AddChild(c);

  // Points at the root process already in the tree, so a process is reachable both from here and
  // from the roots.
  doc.m_arrTopProcesses = {p};
  doc.m_dwReserved[3] = 0xABCD;
  doc.m_nRegistryEventCount = 11;
  doc.m_nFileEventCount = 22;
  doc.m_nNetworkConversationCount = 33;
  doc.m_nProcessEventCount = 44;
  doc.m_dwTopProcessMinimum = 9;
  doc.m_bTopProcessesDirty = 1;
  doc.m_nCaptureStartTime = 1700000000;
  doc.m_nCaptureDuration = 3600;
}

// Logs before calling the base class, so the entry shows the model as it stood when the message
// arrived. With m_bLogModel set, code 5 on the golden document gives "broadcast 5 with 1 roots,
// pid 100". A call list shared with a CLoggingDoc also shows the order of broadcasts and "delete".
void RecordingPage::OnDocMessage(int nCode, int nParam) {
  if (m_pCalls) {
    std::string text = "broadcast " + std::to_string(nCode);
    if (m_bLogModel && m_pDoc) {
      text += " with " + std::to_string(m_pDoc->m_lstRootProcesses.size()) + " roots";
      if (!m_pDoc->m_lstRootProcesses.empty())
        text += ", pid " + std::to_string(m_pDoc->m_lstRootProcesses[0]->m_dwProcessId);
    }
    m_pCalls->push_back(text);
  }
  CDocMessageView::OnDocMessage(nCode, nParam);
}

namespace {

// Passes the first so many bytes on to the stream it wraps, then fails.
class FailingStream final : public IStream {
 public:
  // Takes over the caller's reference to the inner stream without an AddRef; the destructor gives
  // it back.
  FailingStream(IStream* inner, long limit) : m_inner(inner), m_left(limit) {}
  ~FailingStream() { m_inner->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcb) override { return m_inner->Read(pv, cb, pcb); }
  // Writes what still fits and reports a full medium when that is less than asked. With 10 bytes
  // left, a write of 8 succeeds and leaves 2; a following write of 4 stores 2, sets the count to 2
  // and returns STG_E_MEDIUMFULL.
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcb) override {
    const ULONG taken = static_cast<ULONG>(std::min<long>(m_left, static_cast<long>(cb)));
    ULONG written = 0;
    if (taken) m_inner->Write(pv, taken, &written);
    m_left -= static_cast<long>(written);
    if (pcb) *pcb = written;
    return written == cb ? S_OK : STG_E_MEDIUMFULL;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override {
    return m_inner->Seek(move, origin, pNew);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_inner->SetSize(size); }
  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override {
    return m_inner->CopyTo(to, cb, r, w);
  }
  STDMETHODIMP Commit(DWORD flags) override { return m_inner->Commit(flags); }
  STDMETHODIMP Revert() override { return m_inner->Revert(); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override { return m_inner->LockRegion(o, cb, t); }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
    return m_inner->UnlockRegion(o, cb, t);
  }
  STDMETHODIMP Stat(STATSTG* stat, DWORD flag) override { return m_inner->Stat(stat, flag); }
  STDMETHODIMP Clone(IStream** out) override { return m_inner->Clone(out); }

 private:
  IStream* m_inner;
  long m_left;
  ULONG m_refs = 1;
};

// A storage whose streams are FailingStreams; everything else goes to the real storage.
class FailingStorage final : public IStorage {
 public:
  FailingStorage(IStorage* inner, long limit) : m_inner(inner), m_limit(limit) {}
  // Does not count the reference it hands out, because AddRef and Release return fixed numbers and
  // the object's lifetime is its scope.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IStorage) {
      *ppv = static_cast<IStorage*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // on the test's stack
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateStream(LPCOLESTR name, DWORD mode, DWORD r1, DWORD r2, IStream** out) override {
    *out = nullptr;
    // A negative limit fails the creation itself, whereas 0 creates the stream and fails its first
    // write that is not empty.
    if (m_limit < 0) return STG_E_ACCESSDENIED;
    IStream* inner = nullptr;
    HRESULT hr = m_inner->CreateStream(name, mode, r1, r2, &inner);
    if (FAILED(hr)) return hr;
    *out = new FailingStream(inner, m_limit);
    return S_OK;
  }
  STDMETHODIMP OpenStream(LPCOLESTR name, void* r1, DWORD mode, DWORD r2, IStream** out) override {
    return m_inner->OpenStream(name, r1, mode, r2, out);
  }
  STDMETHODIMP CreateStorage(LPCOLESTR name, DWORD mode, DWORD r1, DWORD r2, IStorage** out) override {
    return m_inner->CreateStorage(name, mode, r1, r2, out);
  }
  STDMETHODIMP OpenStorage(LPCOLESTR name, IStorage* prio, DWORD mode, SNB ex, DWORD r, IStorage** out) override {
    return m_inner->OpenStorage(name, prio, mode, ex, r, out);
  }
  STDMETHODIMP CopyTo(DWORD n, const IID* ex, SNB snb, IStorage* to) override { return m_inner->CopyTo(n, ex, snb, to); }
  STDMETHODIMP MoveElementTo(LPCOLESTR name, IStorage* to, LPCOLESTR newName, DWORD flags) override {
    return m_inner->MoveElementTo(name, to, newName, flags);
  }
  STDMETHODIMP Commit(DWORD flags) override { return m_inner->Commit(flags); }
  STDMETHODIMP Revert() override { return m_inner->Revert(); }
  STDMETHODIMP EnumElements(DWORD r1, void* r2, DWORD r3, IEnumSTATSTG** out) override {
    return m_inner->EnumElements(r1, r2, r3, out);
  }
  STDMETHODIMP DestroyElement(LPCOLESTR name) override { return m_inner->DestroyElement(name); }
  STDMETHODIMP RenameElement(LPCOLESTR from, LPCOLESTR to) override { return m_inner->RenameElement(from, to); }
  STDMETHODIMP SetElementTimes(LPCOLESTR name, const FILETIME* c, const FILETIME* a, const FILETIME* m) override {
    return m_inner->SetElementTimes(name, c, a, m);
  }
  STDMETHODIMP SetClass(REFCLSID clsid) override { return m_inner->SetClass(clsid); }
  STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override { return m_inner->SetStateBits(bits, mask); }
  STDMETHODIMP Stat(STATSTG* stat, DWORD flag) override { return m_inner->Stat(stat, flag); }

 private:
  // Borrowed from the caller and never released here, so it must outlive this wrapper.
  IStorage* m_inner;
  long m_limit;
};

}  // namespace

// Runs the real writer against the wrapper. The qualified call is needed, as a plain one would
// come back to this override. The wrapper dies on return, so nothing may keep a pointer to it.
BOOL CFailingWriteDoc::WriteProjectStream(IStorage* pStorage) {
  FailingStorage failing(pStorage, m_nLimit);
  return CTarvikDoc::WriteProjectStream(&failing);
}

// Returns the names of the top-level elements, in the order the storage lists them. The element
// type is not checked, so a nested storage would be listed too. The result is empty both for a
// file that cannot be opened and for one without elements. The exclusive open requires that nobody
// else holds the file.
std::vector<std::wstring> StreamNames(const std::wstring& path) {
  std::vector<std::wstring> names;
  IStorage* storage = nullptr;
  if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
    return names;
  IEnumSTATSTG* elements = nullptr;
  if (SUCCEEDED(storage->EnumElements(0, nullptr, 0, &elements))) {
    STATSTG stat;
    while (elements->Next(1, &stat, nullptr) == S_OK) {
      names.push_back(stat.pwcsName);
      // Next allocates each name for the caller, so it is freed once the vector has its copy.
      CoTaskMemFree(stat.pwcsName);
    }
    elements->Release();
  }
  storage->Release();
  return names;
}

// Replaces an existing file. Empty input skips the write and leaves a file of zero length.
void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Makes a compound file with a single stream. Empty input still creates the stream, which differs
// from a file that lacks it. The storage is opened in direct mode, so no Commit is needed before
// the releases.
void WriteCompoundFile(const std::wstring& path, const wchar_t* stream, const Bytes& bytes) {
  IStorage* storage = nullptr;
  if (FAILED(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage))) return;
  IStream* out = nullptr;
  if (SUCCEEDED(storage->CreateStream(stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &out))) {
    if (!bytes.empty()) out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    out->Release();
  }
  storage->Release();
}

std::wstring LookupHostName(IQznGraphManager* engine, DWORD address) {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  wchar_t clsid[40] = {};
  StringFromGUID2(CLSID_QznDNSAnalyzer, clsid, 40);
  BSTR name = SysAllocString(clsid);
  IDispatch* part = nullptr;
  engine->FindModule(name, &part);
  SysFreeString(name);
  // The pointers start as null and are tested instead of the call results, so an absent module or
  // interface ends in an empty name.
  if (!part) return L"";
  IQznDNSAnalyzer* dns = nullptr;
  part->QueryInterface(IID_IQznDNSAnalyzer, reinterpret_cast<void**>(&dns));
  // The queried interface holds its own reference, so this one can go before dns is used.
  part->Release();
  if (!dns) return L"";
  BSTR text = nullptr;
  std::wstring found;
  // Takes the length from the BSTR itself instead of searching for a terminator.
  if (dns->LookupHostName(address, &text) == S_OK && text) found.assign(text, SysStringLen(text));
  SysFreeString(text);
  dns->Release();
  return found;
}
