// Connection points of the test server with the program-side automation sink: events reach
// the sinks in order and from the firing thread, and unadvising while an event is being fired
// neither deadlocks nor crashes.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "com_ptr.h"
#include "com_test_server.h"
#include "com_test_util.h"
#include "dispatch_sink.h"

namespace {

// Connects program-side sinks to the test server's connection point, fires events through the
// counter and compares what arrives. The fixture registers the server, creates one counter and
// finds its point; a test then passes a Recorder's sink to Advise, fires, and reads the recorded
// events back. Handlers may run on a thread of the server's, so a recorder's list is shared under
// its mutex. A sink's handler keeps only a plain pointer to its recorder, so the recorder has to
// live until the last event has been fired at it.
struct Event {
  long op;
  long pid;
  DWORD thread;
};

// Records every OnNewEvent it gets; extra runs inside the handler.
class Recorder {
 public:
  CDispatchSink* MakeSink(std::function<void()> extra = nullptr) {
    // Member 1 with two arguments wanted as VT_I4; the sink coerces them first, so the handler
    // reads lVal without looking at vt.
    return CDispatchSink::Create(DIID__ITestEvents,
                                 {{1, {VT_I4, VT_I4}, [this, extra](const VARIANT* args) {
                                     {
                                       // Covers the push only and is let go before extra runs:
                                       // extra may call Events, which takes the same non-recursive
                                       // mutex and would otherwise deadlock.
                                       std::lock_guard<std::mutex> lock(mutex_);
                                       events_.push_back({args[0].lVal, args[1].lVal, GetCurrentThreadId()});
                                     }
                                     if (extra) extra();
                                   }}});
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

class ConnectionPoints : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies use counter_ and
    // point_ unchecked.
    ASSERT_TRUE(registered_.ok());
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               reinterpret_cast<void**>(&counter_)),
              S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(counter_.QueryInterface(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point_), S_OK);
  }

  // Uses up the caller's reference, so a sink must not be touched after it was passed in here.
  DWORD Advise(CDispatchSink* sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point_->Advise(sink, &cookie), S_OK);
    sink->Release();  // the point holds its own reference
    return cookie;
  }

  // Members are destroyed from last to first: the point and the counter are released before the
  // server is unregistered, and COM is left last.
  ComScope com_;
  RegisteredServer registered_{kServerDll};
  CComPtr<ITestCounter> counter_;
  CComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPoints, SinkSeesOperationAndPidInOrder) {
  Recorder recorder;
  DWORD cookie = Advise(recorder.MakeSink());
  const std::pair<long, long> kFired[] = {{17, 4}, {24, 4}, {3, 1200}};
  for (auto [op, pid] : kFired) ASSERT_EQ(counter_->Fire(op, pid), S_OK);
  std::vector<Event> got = recorder.Events();
  ASSERT_EQ(got.size(), std::size(kFired));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].op, kFired[i].first) << "event " << i;
    EXPECT_EQ(got[i].pid, kFired[i].second) << "event " << i;
  }
  EXPECT_EQ(point_->Unadvise(cookie), S_OK);
  ASSERT_EQ(counter_->Fire(1, 1), S_OK);
  EXPECT_EQ(recorder.Events().size(), std::size(kFired)) << "an unadvised sink still got events";
  // The cookie died with the first Unadvise; using it again is an error, not a silent success.
  EXPECT_EQ(point_->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionPoints, EventsFromASecondThread) {
  Recorder first, second;
  Advise(first.MakeSink());
  Advise(second.MakeSink());
  // FireFromThread joins its worker before returning, so both events are already recorded when the
  // loop below reads them.
  ASSERT_EQ(counter_->FireFromThread(21, 88), S_OK);
  ASSERT_EQ(counter_->FireFromThread(23, 89), S_OK);
  for (Recorder* r : {&first, &second}) {
    std::vector<Event> got = r->Events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].op, 21);
    EXPECT_EQ(got[0].pid, 88);
    EXPECT_EQ(got[1].op, 23);
    EXPECT_EQ(got[1].pid, 89);
    EXPECT_NE(got[0].thread, GetCurrentThreadId());
  }
}

TEST_F(ConnectionPoints, UnadviseFromInsideTheHandler) {
  Recorder self, other, last;
  DWORD selfCookie = 0, otherCookie = 0;
  // The first sink unadvises itself and the second one while the first event is fired.
  selfCookie = Advise(self.MakeSink([&] {
    // The event is recorded before extra runs, so the size is 1 exactly during the first event.
    if (self.Events().size() == 1) {
      EXPECT_EQ(point_->Unadvise(selfCookie), S_OK);
      EXPECT_EQ(point_->Unadvise(otherCookie), S_OK);
    }
  }));
  otherCookie = Advise(other.MakeSink());
  Advise(last.MakeSink());
  ASSERT_EQ(counter_->Fire(7, 70), S_OK);
  ASSERT_EQ(counter_->Fire(8, 80), S_OK);
  // Fire(7, 70) reaches all three sinks although two leave during it; Fire(8, 80) finds only last.
  // Hence 1, 1 and 2.
  EXPECT_EQ(self.Events().size(), 1u);
  EXPECT_EQ(other.Events().size(), 1u) << "the event in flight still reaches a sink unadvised during it";
  EXPECT_EQ(last.Events().size(), 2u);
}

// While the firing thread is inside a handler, the host's thread unadvises that very sink: it
// must not wait for the firing to end (the sink list's lock is not held while calling out).
TEST_F(ConnectionPoints, UnadviseFromAnotherThreadWhileFiring) {
  HANDLE inHandler = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE unadvised = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Recorder recorder;
  DWORD cookie = Advise(recorder.MakeSink([&] {
    SetEvent(inHandler);
    // The time limit turns an Unadvise that blocks into a failed check instead of a test that
    // hangs.
    EXPECT_EQ(WaitForSingleObject(unadvised, 10000), WAIT_OBJECT_0) << "Unadvise blocked behind the firing";
  }));
  HRESULT fired = E_FAIL;
  ITestCounter* counter = counter_.Get();
  std::thread firing([&] {
    // Puts this thread in the multithreaded apartment like the fixture's, so the raw interface
    // pointer can be used here without marshalling.
    ComScope com;
    fired = counter->FireFromThread(5, 50);
  });
  EXPECT_EQ(WaitForSingleObject(inHandler, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(point_->Unadvise(cookie), S_OK);
  SetEvent(unadvised);
  // fired and the captured locals belong to this frame; they may be read, and the handles closed,
  // only once the thread has ended.
  firing.join();
  EXPECT_EQ(fired, S_OK);
  EXPECT_EQ(recorder.Events().size(), 1u);
  CloseHandle(inHandler);
  CloseHandle(unadvised);
}

TEST_F(ConnectionPoints, AdviseAndEnumerate) {
  // A sink that does not answer the event interface cannot connect.
  CDispatchSink* wrong = CDispatchSink::Create(IID_IDispatch, {});
  struct NoEvents : IUnknown {
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
      *ppv = IsEqualIID(iid, IID_IUnknown) ? this : nullptr;
      return *ppv ? S_OK : E_NOINTERFACE;
    }
    // noEvents lives on the stack, so the counts are constants and Release deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } noEvents;
  // Starts at a value other than 0 to show that a refused Advise clears it.
  DWORD cookie = 123;
  EXPECT_EQ(point_->Advise(&noEvents, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  wrong->Release();

  Recorder a, b;
  DWORD first = Advise(a.MakeSink());
  DWORD second = Advise(b.MakeSink());
  EXPECT_NE(first, second);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  // Asks for one more than is connected: S_FALSE with two fetched proves that there is no third.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, first);
  EXPECT_EQ(data[1].dwCookie, second);
  // Next hands out a reference with each pUnk, which the caller has to release.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();

  IID iid = GUID_NULL;
  ASSERT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, DIID__ITestEvents));
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point_->GetConnectionPointContainer(&container), S_OK);
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* found[2] = {};
  ASSERT_EQ(points->Next(2, found, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(found[0], point_.Get());
  found[0]->Release();
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &none), CONNECT_E_NOCONNECTION);
}

}  // namespace
