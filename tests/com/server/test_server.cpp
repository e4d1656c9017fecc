// The test server. Built twice: com_test_server.dll serves TestCounter and TestFailing,
// com_test_twin.dll (COM_TEST_TWIN) serves TestTwin; both carry the same library id.
#include <windows.h>

#include <thread>

#include "com_connection.h"
#include "com_dispatch.h"
#include "com_enum.h"
#include "com_module.h"
#include "com_object.h"
#include "com_ptr.h"
#include "com_test_server.h"
#include "test_ids.h"

namespace {

// Implements a small counter object and hands it to COM through a class table and the exports made
// from it. The template takes the class id as a parameter, so one body serves TestCounter, the
// twin's class and, as a base, the class whose creation fails. Calls arrive through ITestCounter
// or IDispatch; value_ is read and written under the object's lock, while Fire touches no counter
// state and passes its arguments on to the connection point.
template <const CLSID* pclsid>
class CTestCounterT : public CComObjectRootEx<CComMultiThreadModel>,
                      public IDispatchImpl<ITestCounter, &IID_ITestCounter>,
                      public CComConnectionPointContainer,
                      public IProvideClassInfo2Impl<pclsid, &DIID__ITestEvents> {
 public:
  CTestCounterT() : events_(this, DIID__ITestEvents) { AddConnectionPoint(&events_); }

  BEGIN_COM_MAP(CTestCounterT)
  COM_INTERFACE_ENTRY(ITestCounter)
  COM_INTERFACE_ENTRY_IID(IID_IDispatch, ITestCounter)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY_IID(IID_IProvideClassInfo, IProvideClassInfo2)
  END_COM_MAP()

  STDMETHODIMP get_Value(LONG* value) override {
    if (!value) return E_POINTER;
    ObjectLock lock(this);
    *value = value_;
    return S_OK;
  }
  STDMETHODIMP put_Value(LONG value) override {
    ObjectLock lock(this);
    value_ = value;
    return S_OK;
  }
  STDMETHODIMP Add(LONG n, LONG* total) override {
    if (!total) return E_POINTER;
    ObjectLock lock(this);
    // Adding and reading back under one lock makes total the sum this very call produced, even
    // when other threads add too.
    value_ += n;
    *total = value_;
    return S_OK;
  }
  STDMETHODIMP Fire(LONG op, LONG pid) override {
    // Natural order: the tests' handlers find op at index 0 and pid at index 1.
    CComVariant args[] = {op, pid};
    return events_.FireInvoke(1, args, 2);
  }
  STDMETHODIMP FireFromThread(LONG op, LONG pid) override {
    HRESULT hr = E_FAIL;
    // The worker captures locals by reference; the join keeps them alive long enough and orders
    // the write of hr before its return.
    std::thread worker([&] { hr = Fire(op, pid); });
    worker.join();
    return hr;
  }
  STDMETHODIMP get_Name(BSTR* name) override { return CComBSTR(L"counter").CopyTo(name); }
  STDMETHODIMP Items(LONG count, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (count < 0) return E_INVALIDARG;
    std::vector<CComVariant> items;
    for (LONG i = 1; i <= count; ++i) items.emplace_back(i);
    IEnumVARIANT* e = nullptr;
    // items is gone once this method returns, so the enumerator has to work on copies. A count of
    // 5 gives the values 1 to 5.
    HRESULT hr = CComEnumVariant::Create(items.data(), items.size(), &e);
    *out = e;
    return hr;
  }

 private:
  LONG value_ = 0;
  CComConnectionPoint events_;
};

class CTestFailing : public CTestCounterT<&CLSID_TestFailing> {
 public:
  // COM's caller gets this result as the outcome of the creation, and no object.
  HRESULT FinalConstruct() { return TEST_FAILING_RESULT; }
};

#ifndef COM_TEST_TWIN
const CComClassEntry kClasses[] = {
    COM_CLASS_ENTRY(CTestCounterT<&CLSID_TestCounter>, CLSID_TestCounter, L"TestCounter Object",
                    L"Tarvik.ComTestCounter.1", L"Tarvik.ComTestCounter"),
    COM_CLASS_ENTRY(CTestFailing, CLSID_TestFailing, L"TestFailing Object", L"Tarvik.ComTestFailing.1",
                    L"Tarvik.ComTestFailing"),
};
// The 2 has to match the rows of kClasses. The library id is given twice because it serves as
// application id too.
const CComServerInfo kServer = {kClasses, 2, &LIBID_TarvikComTestLib, &LIBID_TarvikComTestLib, L"ComTestServer",
                                L"com_test_server.dll"};
#else
const CComClassEntry kClasses[] = {
    COM_CLASS_ENTRY(CTestCounterT<&CLSID_TestTwin>, CLSID_TestTwin, L"TestTwin Object", L"Tarvik.ComTestTwin.1",
                    L"Tarvik.ComTestTwin"),
};
const CComServerInfo kServer = {kClasses, 1, &LIBID_TarvikComTestLib, &LIBID_TarvikComTestLib, L"ComTestTwin",
                                L"com_test_twin.dll"};
#endif

}  // namespace

TARVIK_COM_SERVER_EXPORTS(kServer)
