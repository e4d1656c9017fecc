// The connection point's choice about sinks that answer only IDispatch: refused by default, taken
// and called like any other once the point accepts them (the page's document does).
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "com_connection.h"
#include "dispatch_sink.h"

namespace {

const IID kEvents = {0x1d3c2b4a, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x5d}};

class LocalSource : public CComConnectionPointContainer {
 public:
  LocalSource() { AddConnectionPoint(&point); }
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPointContainer)) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack
  ULONG refs = 1;
  CComConnectionPoint point{this, kEvents};
};

TEST(ConnectionPointSinks, DispatchOnlySinkIsTakenWhenThePointAcceptsIt) {
  LocalSource source;
  int calls = 0;
  long seen = 0;
  // Answers IUnknown and IDispatch only: the event interface is not among them.
  CDispatchSink* sink = CDispatchSink::Create(IID_IDispatch, {{7, {VT_I4}, [&](const VARIANT* args) {
                                                                  ++calls;
                                                                  seen = args[0].lVal;
                                                                }}});
  DWORD cookie = 123;
  EXPECT_EQ(source.point.Advise(sink, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  source.point.AcceptDispatchSinks();
  ASSERT_EQ(source.point.Advise(sink, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 42;
  EXPECT_EQ(source.point.FireInvoke(7, &arg, 1), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(source.point.Unadvise(cookie), S_OK);
  EXPECT_EQ(source.point.Unadvise(cookie), CONNECT_E_NOCONNECTION);
  sink->Release();
}

}  // namespace
