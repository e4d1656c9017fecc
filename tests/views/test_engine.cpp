#include "test_engine.h"

#include "engine_feed.h"

namespace {

struct Bstr {
  explicit Bstr(const std::wstring& text) : b(::SysAllocString(text.c_str())) {}
  ~Bstr() { ::SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

TestField Shown(LPCWSTR name, LPCWSTR display, long type, long width, long align) {
  return {name, display, type, width, 3, align};
}

TestField Hidden(LPCWSTR name, long type) { return {name, name, type, 0, 0, 2}; }

std::vector<TestField> CommonFields() {
  return {Shown(L"sequence", L"No.", 20, 50, 2),  Shown(L"time", L"Time", 8, 100, 0),
          Shown(L"pid", L"PID", 19, 80, 2),        Shown(L"operation", L"Operation", 19, 100, 0),
          Shown(L"path", L"Path", 8, 300, 0),      Shown(L"result", L"Result", 19, 120, 0),
          Shown(L"summary", L"Summary", 8, 300, 0)};
}

uint32_t ValueBytes(long type) { return type == 20 || type == 21 ? 8 : type == 2 || type == 18 ? 2 : 4; }

}  // namespace

std::vector<TestField> FileFields() {
  auto f = CommonFields();
  for (LPCWSTR name : {L"flags", L"desiredaccess", L"createoptions", L"fileattributes", L"shareaccess", L"length"})
    f.push_back(Hidden(name, 19));
  f.push_back(Hidden(L"byteoffset", 20));
  f.push_back(Hidden(L"information", 19));
  f.push_back(Hidden(L"status", 19));
  f.push_back(Hidden(L"newname", 8));
  f.push_back(Hidden(L"severity", 19));
  return f;
}

std::vector<TestField> RegistryFields() {
  auto f = CommonFields();
  f.push_back(Hidden(L"severity", 19));
  return f;
}

CTestEngine& CTestEngine::Get() {
  static CTestEngine engine;
  return engine;
}

CTestEngine::CTestEngine() {
  if (SUCCEEDED(::CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                                   reinterpret_cast<void**>(&m_pGraph)))) {
    m_pGraph->SetApplicationType(2);
    m_pGraph->Initialize();
    wchar_t clsid[40] = {};
    ::StringFromGUID2(CLSID_QznLogModule, clsid, 40);
    IDispatch* pModule = nullptr;
    if (SUCCEEDED(m_pGraph->FindModule(Bstr(clsid), &pModule)) && pModule) {
      pModule->QueryInterface(IID_IQznLogModule, reinterpret_cast<void**>(&m_pLogModule));
      pModule->Release();
    }
  }
}

IQznLogObject* CTestEngine::CreateLog(const std::vector<TestField>& fields, long nBufferBytes) {
  if (!m_pLogModule) return nullptr;
  static int nLog = 0;
  IQznLogObject* pLog = nullptr;
  std::wstring name = L"Views test log " + std::to_wstring(++nLog);
  if (FAILED(m_pLogModule->CreateLogObject(Bstr(name), nBufferBytes, 8, 1, 256, &pLog)) || !pLog) return nullptr;
  pLog->put_FieldsCount(static_cast<LONG>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const TestField& f = fields[i];
    pLog->SetField(static_cast<LONG>(i), Bstr(f.name), Bstr(f.display), f.type, f.width, f.flag, f.align, 0);
  }
  return pLog;
}

std::vector<uint8_t> CTestEngine::Serialize(const std::vector<TestField>& fields, const TestEvent& e) {
  std::vector<uint8_t> out(fields.size() * 2, 0);
  for (size_t i = 0; i < fields.size(); ++i) {
    auto offset = static_cast<uint16_t>(out.size());
    out[2 * i] = static_cast<uint8_t>(offset);
    out[2 * i + 1] = static_cast<uint8_t>(offset >> 8);
    const std::wstring& n = fields[i].name;
    if (fields[i].type == 8) {
      std::string text = n == L"time" ? e.time : n == L"path" ? e.path : n == L"summary" ? e.summary : "";
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    } else {
      uint64_t v = n == L"sequence"    ? static_cast<uint64_t>(e.sequence)
                   : n == L"pid"       ? e.pid
                   : n == L"operation" ? e.operation
                   : n == L"result"    ? e.result
                   : n == L"severity"  ? e.severity
                                       : 0;
      for (uint32_t b = 0; b < ValueBytes(fields[i].type); ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
  }
  return out;
}

HRESULT CTestEngine::Append(IQznLogObject* pLog, const std::vector<TestField>& fields, const TestEvent& event) {
  std::vector<uint8_t> bytes = Serialize(fields, event);
  return pLog->AppendLog(bytes.data(), static_cast<LONG>(bytes.size()));
}

void CTestEngine::FailMethod(LPCWSTR lpszMethod, HRESULT hr) {
  IQznEngineFeed* pFeed = nullptr;
  if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&pFeed)))) {
    pFeed->FailMethod(Bstr(lpszMethod), hr);
    pFeed->Release();
  }
}

IQznEngineFeed* CTestEngine::Feed() {
  IQznEngineFeed* pFeed = nullptr;
  if (m_pGraph) m_pGraph->QueryInterface(__uuidof(IQznEngineFeed), reinterpret_cast<void**>(&pFeed));
  return pFeed;
}

// ---- monitor ----

CTestMonitor::CTestMonitor() : m_fileEvents(this, DIID__IQznFileEvent), m_processEvents(this, DIID__IQznProcessRegEvent) {
  m_fileEvents.AcceptDispatchSinks();
  m_processEvents.AcceptDispatchSinks();
  AddConnectionPoint(&m_fileEvents);
  AddConnectionPoint(&m_processEvents);
}

CTestMonitor::~CTestMonitor() { SetLogs(nullptr, nullptr, nullptr); }

CTestMonitor* CTestMonitor::Create() { return new CTestMonitor; }

void CTestMonitor::SetLogs(IUnknown* pFile, IUnknown* pProcess, IUnknown* pRegistry) {
  IDispatch** slots[] = {&m_pFileLog, &m_pProcessLog, &m_pRegistryLog};
  IUnknown* logs[] = {pFile, pProcess, pRegistry};
  for (int i = 0; i < 3; ++i) {
    if (*slots[i]) (*slots[i])->Release();
    *slots[i] = nullptr;
    if (logs[i]) logs[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(slots[i]));
  }
}

HRESULT CTestMonitor::Hand(IDispatch* p, IDispatch** pp) {
  if (!pp) return E_POINTER;
  *pp = p;
  if (!p) return E_FAIL;
  p->AddRef();
  return S_OK;
}

HRESULT CTestMonitor::FireFileEvent(long nOperation, long nPID) {
  VARIANT args[2];
  args[0].vt = VT_I4;
  args[0].lVal = nOperation;
  args[1].vt = VT_I4;
  args[1].lVal = nPID;
  return m_fileEvents.FireInvoke(1, args, 2);
}

HRESULT CTestMonitor::FireProcessEvent(long nOperation, long nPID) {
  VARIANT args[2];
  args[0].vt = VT_I4;
  args[0].lVal = nOperation;
  args[1].vt = VT_I4;
  args[1].lVal = nPID;
  return m_processEvents.FireInvoke(1, args, 2);
}

STDMETHODIMP CTestMonitor::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQznFileMonitorObject)
    *ppv = static_cast<IQznFileMonitorObject*>(this);
  else if (iid == IID_IQznProcessRegMonitorObject)
    *ppv = static_cast<IQznProcessRegMonitorObject*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *ppv = static_cast<IConnectionPointContainer*>(this);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CTestMonitor::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_ref)); }

STDMETHODIMP_(ULONG) CTestMonitor::Release() {
  LONG n = ::InterlockedDecrement(&m_ref);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}
