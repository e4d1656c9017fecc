// The program-side automation sink on its own: DISPPARAMS carry the arguments last first, and
// each argument is coerced to the type the table names.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <stdexcept>
#include <vector>

#include "com_ptr.h"
#include "dispatch_sink.h"

namespace {

// Calls the sink through Invoke as an event source would, with no server involved. MakeSink's
// handlers store what they receive in a Call, InvokeNatural packs arguments into DISPPARAMS, and
// the tests compare the returned HRESULT and the Call. The handlers hold a plain pointer to the
// Call, so it is declared before the sink and outlives it.
const IID kEvents = {0x5d0e2c11, 0x7a31, 0x4c7e, {0x9e, 0x2b, 0x3a, 0x1f, 0x00, 0xc0, 0xaf, 0x01}};

struct Call {
  long first = 0;
  long second = 0;
  IDispatch* object = nullptr;
  // Counted by the handlers of both members, so 0 proves that neither ran.
  int calls = 0;
};

CDispatchSink* MakeSink(Call* call) {
  return CDispatchSink::Create(
      kEvents, {{1, {VT_I4, VT_I4}, [call](const VARIANT* a) { call->first = a[0].lVal, call->second = a[1].lVal, ++call->calls; }},
                {2, {VT_DISPATCH}, [call](const VARIANT* a) { call->object = a[0].pdispVal, ++call->calls; }}});
}

// Invokes id with args given in natural order.
HRESULT InvokeNatural(IDispatch* sink, DISPID id, std::vector<CComVariant> args, UINT* argErr = nullptr) {
  // 17, 4242 goes out as rgvarg[0] = 4242 and rgvarg[1] = 17. The copies are plain VARIANTs that
  // own nothing; args keeps strings and objects alive during the call.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
  return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, argErr);
}

// Sets the type by hand, so that the argument is surely VT_I2 and the sink has to widen it to
// VT_I4.
CComVariant Short(short n) {
  CComVariant v;
  v.vt = VT_I2;
  v.iVal = n;
  return v;
}

TEST(DispatchSink, ArgumentsInDeclarationOrderWithCoercion) {
  struct Case {
    CComVariant first, second;
    long wantFirst, wantSecond;
  };
  const Case kCases[] = {
      {CComVariant(17L), CComVariant(4242L), 17, 4242},
      {Short(3), CComVariant(L"1200"), 3, 1200},
      {CComVariant(L"-1"), Short(-5), -1, -5},
  };
  Call call;
  CComPtr<CDispatchSink> sink;
  // Attach takes over the reference that Create returned and adds none.
  sink.Attach(MakeSink(&call));
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "want " << c.wantFirst << ", " << c.wantSecond);
    ASSERT_EQ(InvokeNatural(sink, 1, {c.first, c.second}), S_OK);
    EXPECT_EQ(call.first, c.wantFirst);
    EXPECT_EQ(call.second, c.wantSecond);
  }
}

TEST(DispatchSink, DispatchArgument) {
  Call call;
  CComPtr<CDispatchSink> sink, other;
  sink.Attach(MakeSink(&call));
  // The second sink serves only as an IDispatch to pass along; its pointer is compared, its
  // handlers are not called.
  other.Attach(MakeSink(&call));
  ASSERT_EQ(InvokeNatural(sink, 2, {CComVariant(static_cast<IDispatch*>(other.Get()))}), S_OK);
  EXPECT_EQ(call.object, static_cast<IDispatch*>(other.Get()));
}

TEST(DispatchSink, RefusedCallsDoNotReachTheHandler) {
  struct Case {
    DISPID id;
    std::vector<CComVariant> args;
    HRESULT want;
    UINT wantArgErr;  // DISPPARAMS index of the bad argument, for type mismatches
  };
  // wantArgErr counts in reversed order: "abc" is the first of two arguments and so has index 1,
  // while "x" is the last and has index 0.
  const Case kCases[] = {
      {1, {CComVariant(1L)}, DISP_E_BADPARAMCOUNT, 0},
      {1, {CComVariant(1L), CComVariant(2L), CComVariant(3L)}, DISP_E_BADPARAMCOUNT, 0},
      {9, {}, DISP_E_MEMBERNOTFOUND, 0},
      {1, {CComVariant(L"abc"), CComVariant(2L)}, DISP_E_TYPEMISMATCH, 1},
      {1, {CComVariant(1L), CComVariant(L"x")}, DISP_E_TYPEMISMATCH, 0},
      {2, {CComVariant(5L)}, DISP_E_TYPEMISMATCH, 0},
  };
  Call call;
  CComPtr<CDispatchSink> sink;
  sink.Attach(MakeSink(&call));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    // 99 is no index in these calls, so a match shows that the sink wrote the value.
    UINT argErr = 99;
    EXPECT_EQ(InvokeNatural(sink, c.id, c.args, &argErr), c.want);
    if (c.want == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(argErr, c.wantArgErr);
    }
  }
  EXPECT_EQ(call.calls, 0);
}

TEST(DispatchSink, HandlerExceptionStaysInsideTheSink) {
  CComPtr<CDispatchSink> sink;
  // A C++ exception must not cross a COM call, so the caller has to see an HRESULT instead.
  sink.Attach(CDispatchSink::Create(kEvents, {{1, {}, [](const VARIANT*) { throw std::runtime_error("handler"); }}}));
  EXPECT_EQ(InvokeNatural(sink, 1, {}), DISP_E_EXCEPTION);
}

TEST(DispatchSink, AnswersTheEventInterface) {
  Call call;
  CComPtr<CDispatchSink> sink;
  sink.Attach(MakeSink(&call));
  const IID* kAnswered[] = {&IID_IUnknown, &IID_IDispatch, &kEvents};
  for (const IID* iid : kAnswered) {
    void* p = nullptr;
    EXPECT_EQ(sink->QueryInterface(*iid, &p), S_OK);
    // The event interface shares the IDispatch pointer, since a dispinterface is called through
    // IDispatch::Invoke.
    EXPECT_EQ(p, static_cast<IDispatch*>(sink.Get()));
    if (p) sink->Release();
  }
  void* p = nullptr;
  EXPECT_EQ(sink->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
}

}  // namespace
