// The file-system module against a recording fake of the engine objects it is given: what it
// declares to its log, the policies it registers, and the order of detection and notification.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "com_ptr.h"
#include "qzn_engine.h"
#include "qzn_modules.h"
#include "file_record_builder.h"
#include "standin_client.h"

#include <drivers/fsfilter_record.h>

// Swaps the module's log module, detection analyzer and event listener for fakes that write the
// calls they receive as lines of text into g_calls. A test creates the real module through
// CreateFileModuleForTest, hands it the fakes, carries out a step and takes the recorded lines
// with Calls, which also empties the list. Lines left from earlier steps therefore have to be
// dropped with an extra Calls first. The fakes ignore reference counts, so the ones a module may
// keep are static and outlive it. Expected values are compared as text, in the order in which the
// calls came.
HRESULT CreateFileModuleForTest(IQznFileMonitorObject** pp);  // module_test.cpp

namespace {

// Everything the fakes were told, in order, as text.
std::vector<std::wstring> g_calls;
// Guards g_calls, since the last test polls the list while the running module is still adding to
// it.
CRITICAL_SECTION g_lock;
struct LockInit {
  LockInit() { InitializeCriticalSection(&g_lock); }
} g_lockInit;

void Note(const std::wstring& call) {
  EnterCriticalSection(&g_lock);
  g_calls.push_back(call);
  LeaveCriticalSection(&g_lock);
}

std::wstring Num(long long v) { return std::to_wstring(v); }

template <class I>
class Fake : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    // Hands out the pointer without AddRef, because the counts below are constants and no Release
    // can destroy a fake.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(I))) {
      *ppv = static_cast<I*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // the test owns every fake
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  virtual ~Fake() = default;
};

class FakeLogObject : public Fake<IQznLogObject> {
 public:
  STDMETHODIMP get_ID(long*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Enable(long v) override { Note(L"Enable " + Num(v)); return S_OK; }
  STDMETHODIMP get_Enable(long*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LogType(long*) override { return E_NOTIMPL; }
  STDMETHODIMP put_BufferSize(long v) override { Note(L"BufferSize " + Num(v)); return S_OK; }
  STDMETHODIMP get_BufferSize(long*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FieldsCount(long*) override { return E_NOTIMPL; }
  // Writes index, name, display text, type, width, flag, align and special in that order:
  // "SetField 0 sequence No. 20 50 3 2 0" is field 0, named sequence, shown as No., type 20, width
  // 50, flag 3, align 2, special 0.
  STDMETHODIMP SetField(long i, BSTR name, BSTR display, long type, long width, long flag, long align, long special) override {
    Note(L"SetField " + Num(i) + L" " + name + L" " + display + L" " + Num(type) + L" " + Num(width) + L" " + Num(flag) +
         L" " + Num(align) + L" " + Num(special));
    return S_OK;
  }
  STDMETHODIMP put_FieldsCount(long v) override { Note(L"FieldsCount " + Num(v)); return S_OK; }
  // Keeps the length alone; the bytes themselves are not looked at.
  STDMETHODIMP AppendLog(const BYTE*, long n) override { Note(L"AppendLog " + Num(n)); return S_OK; }
  STDMETHODIMP put_LogInfo(IDispatch* p) override { Note(p ? L"LogInfo set" : L"LogInfo null"); return S_OK; }
};

class FakeLogModule : public Fake<IQznLogModule> {
 public:
  // Each call hands out the same embedded log object, which lives exactly as long as this fake.
  STDMETHODIMP CreateLogObject(BSTR name, long bytes, long type, long p4, long p5, IQznLogObject** pp) override {
    Note(L"CreateLogObject " + std::wstring(name) + L" " + Num(bytes) + L" " + Num(type) + L" " + Num(p4) + L" " + Num(p5));
    *pp = &log;
    return S_OK;
  }
  STDMETHODIMP GetLogObjects(IQznCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP GetLogObjectByID(long, IQznLogObject**) override { return E_NOTIMPL; }
  STDMETHODIMP GetLogObjectByType(long, IQznLogObject**) override { return E_NOTIMPL; }
  FakeLogObject log;
};

class FakeOption : public Fake<IPolicyOption> {
 public:
  STDMETHODIMP get_OptionType(long*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Operator(long*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Operator(long v) override { Note(L"  Operator " + Num(v)); return S_OK; }
  STDMETHODIMP get_Value(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Value(BSTR v) override { Note(L"  Value " + std::wstring(v)); return S_OK; }
};

class FakePolicy : public Fake<IPolicyObject> {
 public:
  STDMETHODIMP get_ID(long*) override { return E_NOTIMPL; }
  STDMETHODIMP get_PatternSettings(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_PatternSettings(BSTR v) override { Note(L"  Pattern " + std::wstring(v)); return S_OK; }
  STDMETHODIMP get_Description(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Description(BSTR v) override { Note(L"  Description " + std::wstring(v)); return S_OK; }
  STDMETHODIMP get_CaseSensitivity(long*) override { return E_NOTIMPL; }
  STDMETHODIMP put_CaseSensitivity(long v) override { Note(L"  Case " + Num(v)); return S_OK; }
  STDMETHODIMP get_Severity(long*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Severity(long v) override { Note(L"  Severity " + Num(v)); return S_OK; }
  // All policies share this one option, which works because settings are recorded as they are made
  // and cannot be read back.
  STDMETHODIMP CreateOption(long type, IPolicyOption** pp) override {
    Note(L"  CreateOption " + Num(type));
    *pp = &option;
    return S_OK;
  }
  STDMETHODIMP get_Relation(long*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Relation(long) override { return E_NOTIMPL; }
  FakeOption option;
};

class FakeDetection : public Fake<IQznSimpleDetectionAnalyzer> {
 public:
  // Hands out sample 42, a number the module can know only from here; finding it later in the
  // CreatePolicy and Detect lines shows that the module passes on what it was given.
  STDMETHODIMP RegisterSample(long p1, BSTR name, IDispatch* sink, long* sample) override {
    Note(L"RegisterSample " + Num(p1) + L" " + name + (sink ? L" sink" : L" nosink"));
    *sample = 42;
    return S_OK;
  }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP CreatePolicy(long sample, long id, IPolicyObject** pp) override {
    Note(L"CreatePolicy " + Num(sample) + L" " + Num(id));
    *pp = &policy;
    return S_OK;
  }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  // Asks the record for its operation, so the line shows what a rule would see; op stays 0 if the
  // record sets nothing.
  STDMETHODIMP Detect(long sample, IQznMiscEventRecordObject* record) override {
    ULONG op = 0;
    record->get_Operation(&op);
    Note(L"Detect " + Num(sample) + L" " + Num(op));
    return S_OK;
  }
  FakePolicy policy;
};

// Copies and clears under one hold of the lock, so a call noted from another thread lands either
// in this result or in the next, never in both or in neither.
std::vector<std::wstring> Calls() {
  EnterCriticalSection(&g_lock);
  std::vector<std::wstring> copy = g_calls;
  g_calls.clear();
  LeaveCriticalSection(&g_lock);
  return copy;
}

TEST(FileModuleWithFakeEngine, DeclaresItsLogAndAppliesSettings) {
  // The inner block releases the module and its interfaces before CoUninitialize ends COM for this
  // thread.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    CComPtr<IQznFileMonitorObject> module;
    ASSERT_EQ(CreateFileModuleForTest(&module), S_OK);
    CComPtr<IQznLogInfo> info;
    module->QueryInterface(IID_IQznLogInfo, reinterpret_cast<void**>(&info));
    static FakeLogModule logs;  // outlives the module, which keeps its log object
    // Drops whatever earlier tests or the creation left behind, so the count below covers
    // SinkLogModule alone.
    Calls();
    ASSERT_EQ(info->SinkLogModule(&logs), S_OK);
    std::vector<std::wstring> calls = Calls();
    // One CreateLogObject, then LogInfo and FieldsCount, then 18 SetField lines, then BufferSize
    // and Enable: 23 in all.
    ASSERT_EQ(calls.size(), 1u + 2u + 18u + 2u);
    // The module's property counts in units of 1024 bytes and the log in bytes: the default 4096
    // becomes 4194304.
    EXPECT_EQ(calls[0], L"CreateLogObject File Syatem Activity 4194304 8 1 256");
    EXPECT_EQ(calls[1], L"LogInfo set");
    EXPECT_EQ(calls[2], L"FieldsCount 18");
    // Field i stands at calls[3 + i], so field 6 is calls[9] and field 17 is calls[20].
    EXPECT_EQ(calls[3], L"SetField 0 sequence No. 20 50 3 2 0");
    EXPECT_EQ(calls[4], L"SetField 1 time Time 8 100 3 0 0");
    EXPECT_EQ(calls[9], L"SetField 6 summary Summary 8 300 3 0 0");
    EXPECT_EQ(calls[10], L"SetField 7 flags flags 19 0 0 2 0");
    EXPECT_EQ(calls[20], L"SetField 17 severity severity 19 0 0 2 0");
    EXPECT_EQ(calls[21], L"BufferSize 4194304");
    EXPECT_EQ(calls[22], L"Enable 1");

    // The same size again touches nothing; another one updates the log.
    module->put_LogBufferSize(4096);
    EXPECT_TRUE(Calls().empty());
    // 10 * 1024 gives 10240; the new size is followed by another Enable.
    module->put_LogBufferSize(10);
    EXPECT_EQ(Calls(), (std::vector<std::wstring>{L"BufferSize 10240", L"Enable 1"}));

    // A log module that is not one: the query's failure.
    CComPtr<IQznBaseModule> base;
    module->QueryInterface(IID_IQznBaseModule, reinterpret_cast<void**>(&base));
    EXPECT_EQ(info->SinkLogModule(base), E_NOINTERFACE);
  }
  CoUninitialize();
}

TEST(FileModuleWithFakeEngine, RegistersItsPoliciesInOrder) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    CComPtr<IQznFileMonitorObject> module;
    ASSERT_EQ(CreateFileModuleForTest(&module), S_OK);
    CComPtr<IQznSimpleDetectionAnalyzerSink> sink;
    module->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&sink));
    // Without an analyzer nothing is registered.
    Calls();
    EXPECT_EQ(sink->OnRegisteSample(), S_OK);
    EXPECT_TRUE(Calls().empty());
    static FakeDetection detection;
    ASSERT_EQ(sink->Sink(&detection), S_OK);
    EXPECT_EQ(sink->OnRegisteSample(), S_OK);
    std::vector<std::wstring> calls = Calls();
    // One RegisterSample, then eight policies of eight lines each: 65.
    ASSERT_EQ(calls.size(), 1u + 8u * 8u);
    EXPECT_EQ(calls[0], L"RegisterSample -1 File Sample sink");
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    // The op column uses the numbers that events carry: 24 for a write, 17 for a create that made
    // a new file. The separators written here are double backslashes in the pattern itself, while
    // the Windows path stays as returned, so policy 11 becomes C:\Windows\\Tasks where that is the
    // directory.
    const struct { long id; std::wstring pattern; const wchar_t* description; long severity; long op; } expected[] = {
        {4, L"Win.ini", L"The key file is modified", 4, 24},
        {5, L"System.ini", L"The key file is modified", 4, 24},
        {6, L"Autoexec.bat", L"The key file is modified", 4, 24},
        {7, L"Config.sys", L"The key file is modified", 4, 24},
        {8, L"Winstart.bat", L"The key file is modified", 4, 24},
        {10, L"Documents and Settings*Start Menu\\\\Programs\\\\Startup", L"Create a autostart menu", 4, 17},
        {11, std::wstring(windows) + L"\\\\Tasks", L"Create a task scheduler", 4, 17},
        {18, L"autorun.inf", L"A autorun file has been created", 8, 17},
    };
    for (size_t i = 0; i < 8; ++i) {
      const auto& e = expected[i];
      std::vector<std::wstring> want = {L"CreatePolicy 42 " + Num(e.id), L"  Pattern " + e.pattern,
                                        L"  Description " + std::wstring(e.description), L"  Case 0",
                                        L"  Severity " + Num(e.severity), L"  CreateOption 500", L"  Operator 1",
                                        L"  Value " + Num(e.op)};
      // Skips the RegisterSample line and takes eight lines per policy: i = 1 covers calls[9] to
      // calls[16].
      std::vector<std::wstring> got(calls.begin() + 1 + long(8 * i), calls.begin() + 1 + long(8 * (i + 1)));
      EXPECT_EQ(got, want) << "policy " << e.id;
    }
  }
  CoUninitialize();
}

// Notes every OnNewEvent among the other calls.
class NotingSink : public Fake<IDispatch> {
 public:
  // Accepts the event interface too, which the base class would refuse because it knows just
  // IDispatch and IUnknown.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, DIID__IQznFileEvent)) {
      *ppv = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return Fake<IDispatch>::QueryInterface(iid, ppv);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // rgvarg holds the arguments in reverse: [1] is the first, the operation, and [0] the second,
    // the process id. Other calls are accepted without a line.
    if (id == 1 && p->cArgs == 2) Note(L"OnNewEvent " + Num(p->rgvarg[1].lVal) + L" " + Num(p->rgvarg[0].lVal));
    return S_OK;
  }
};

TEST(FileModuleWithFakeEngine, CountsDetectsAnnouncesThenAppends) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    CComPtr<IQznFileMonitorObject> module;
    ASSERT_EQ(CreateFileModuleForTest(&module), S_OK);
    static FakeLogModule logs;  // outlives the module, which keeps its log object
    static FakeDetection detection;
    CComPtr<IQznLogInfo> info;
    module->QueryInterface(IID_IQznLogInfo, reinterpret_cast<void**>(&info));
    info->SinkLogModule(&logs);
    CComPtr<IQznSimpleDetectionAnalyzerSink> sink;
    module->QueryInterface(IID_IQznSimpleDetectionAnalyzerSink, reinterpret_cast<void**>(&sink));
    sink->Sink(&detection);
    sink->OnRegisteSample();
    static NotingSink events;
    CComPtr<IConnectionPointContainer> container;
    module->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQznFileEvent, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&events, &cookie), S_OK);
    CComPtr<IQznModuleControl> control;
    module->QueryInterface(IID_IQznModuleControl, reinterpret_cast<void**>(&control));
    standin::Feed feed(FSFILTER_FEED_DEVICE);
    ASSERT_TRUE(feed.open());
    feed.Reset();
    ASSERT_EQ(control->Run(), S_OK);
    // Clears the lines from setup after Run and before Send, leaving just those the record causes.
    Calls();
    FileRecordSpec recordFields;
    recordFields.nMajor = kIrpWrite;
    recordFields.nPID = 321;
    recordFields.path = L"C:\\x";
    std::vector<uint8_t> record;
    AppendFileRecord(&record, recordFields);
    StandinFeedReply reply = {};
    ASSERT_TRUE(feed.Send(standin::Frames(0, {record}), &reply));
    std::vector<std::wstring> calls;
    // Each Calls empties the list, so partial results are gathered here; waiting ends at three
    // lines or after about 3 seconds.
    for (int i = 0; i < 300 && calls.size() < 3; ++i) {
      Sleep(10);
      std::vector<std::wstring> more = Calls();
      calls.insert(calls.end(), more.begin(), more.end());
    }
    ASSERT_EQ(calls.size(), 3u);
    // Detection comes before the announcement, and a kIrpWrite record is operation 24 in both.
    EXPECT_EQ(calls[0], L"Detect 42 24");
    EXPECT_EQ(calls[1], L"OnNewEvent 24 321");
    // rfind from position 0 tests for a prefix; the length after it is left open.
    EXPECT_EQ(calls[2].rfind(L"AppendLog ", 0), 0u);
    control->Stop();
    point->Unadvise(cookie);
  }
  CoUninitialize();
}

}  // namespace
