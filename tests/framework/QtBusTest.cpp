// The Qt message bus with a real event loop: messages sent from a worker are
// delivered on the main thread while the worker waits; a worker is never
// left waiting when its receiver or the bus goes away.

#include "framework/Tool.h"

#include "platform/QtMessageBus.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

// Waits, without running the main thread's events, until `done` holds.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the main thread's events until `done` holds.
bool PumpUntil(const std::function<bool()>& done) {
  const auto until = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Installs the Qt bus for one test and puts the synchronous bus back.
class QtBusThreads : public ::testing::Test {
 protected:
  QtBusThreads() : bus_(std::make_shared<platform::QtMessageBus>()) {
    platform::setMessageBus(bus_);
  }
  ~QtBusThreads() override { platform::setMessageBus(nullptr); }

  // Joins a worker that must end by itself. Should it hang in the bus, it is
  // released first, so a fault fails the test instead of hanging it.
  void Join(std::thread& worker, const std::atomic<bool>& finished) {
    if (!PumpUntil([&] { return finished.load(); })) {
      ADD_FAILURE() << "the worker did not finish within the time limit";
      bus_->shutdown();
    }
    worker.join();
  }

  std::shared_ptr<platform::QtMessageBus> bus_;
};

// Records the kinds it handles into a list that outlives it, so a delivery
// to it after its death shows in the list (and to the sanitizers).
class TKindRecorder : public TOwnerEntity {
 public:
  explicit TKindRecorder(std::vector<int>* kinds = nullptr) : kinds_(kinds) {}
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    if (kinds_ != nullptr) kinds_->push_back(message.FMessage);
    handled = true;
  }

 private:
  std::vector<int>* kinds_;
};

// A main tool that records the kinds it is handed.
class TKindMainTool : public test::TTestMainTool {
 public:
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    kinds.push_back(message.FMessage);
    TTestMainTool::HandleMessage(message, handled);
  }
  std::vector<int> kinds;
};

TEST_F(QtBusThreads, WorkerProgressIsHandledOnTheMainThreadWhileTheWorkerWaits) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  QThread* mainThread = QCoreApplication::instance()->thread();
  ASSERT_EQ(QThread::currentThread(), mainThread);

  auto* main = Create<test::TTestMainTool>().release();  // subscribes to the Qt bus
  std::vector<int32_t> positions;
  std::atomic<int> delivered{0};
  std::atomic<int> offMainThread{0};
  main->SetOn_Progress_Event([&](int32_t, int32_t event, const QString&, const QString&, int32_t,
                                 int32_t, int32_t progress) {
    if (QThread::currentThread() != mainThread) ++offMainThread;
    positions.push_back(event == tm::Progress ? progress : -event);
    ++delivered;
  });

  constexpr int kSteps = 50;
  auto tool = Create<TTool>(QStringLiteral("worker"));
  QEventLoop loop;
  std::atomic<bool> finished{false};
  std::atomic<int> notYetDelivered{0};
  std::thread worker([&] {
    int sent = 0;
    auto sendAndCheck = [&](auto&& send) {
      send();
      ++sent;
      // publish() returned: the delivery must already have run.
      if (delivered.load() != sent) ++notYetDelivered;
    };
    sendAndCheck([&] { tool->StartProgress(QStringLiteral("load"), 0, kSteps); });
    for (int i = 1; i <= kSteps; ++i) sendAndCheck([&] { tool->SetProgress(i); });
    sendAndCheck([&] { tool->EndProgress(); });
    finished = true;
  });
  // The loop ends when the worker has finished, or after ten seconds at the
  // latest, so the test can never hang.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (finished.load()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  poll.stop();
  const bool workerFinished = finished.load();
  if (!workerFinished) {
    // Keep delivering so the worker can end, then fail.
    while (!finished.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  worker.join();
  DestroyElement(main);

  ASSERT_TRUE(workerFinished) << "the worker did not finish within the time limit";
  EXPECT_EQ(offMainThread.load(), 0);
  EXPECT_EQ(notYetDelivered.load(), 0);
  std::vector<int32_t> expected{-tm::ProgressStart};
  for (int i = 1; i <= kSteps; ++i) expected.push_back(i);
  expected.push_back(-tm::ProgressEnd);
  EXPECT_EQ(positions, expected);
}

TEST_F(QtBusThreads, MainThreadPublishesAtOnceAndPumpsItsEvents) {
  auto* main = Create<test::TTestMainTool>().release();
  main->Record();
  auto tool = Create<TTool>();
  tool->StartProgress(QStringLiteral("here"), 0, 1);
  EXPECT_EQ(main->progress_.size(), 1u);  // no event loop needed
  DestroyElement(main);

  bool ran = false;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&ran] { ran = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(ran);
  platform::pumpQtEvents();
  EXPECT_TRUE(ran);
}

TEST_F(QtBusThreads, MessageToAReceiverFreedWhileItWaitsIsDropped) {
  auto* main = Create<TKindMainTool>().release();
  std::vector<int> received;
  auto* receiver = Create<TKindRecorder>(&received).release();
  auto sender = Create<TElement>();
  auto* payload = Create<TNameElement>().release();
  WeakRef<TElement> payloadAlive(payload);

  std::atomic<bool> finished{false};
  std::thread worker([&] {
    sender->SendMsg(7, receiver, payload, true);
    finished = true;
  });
  // The worker's message is queued; the UI thread frees its receiver before
  // its loop comes round to the delivery.
  const bool queued = WaitFor([&] { return bus_->queuedDeliveries() == 1; });
  if (queued) DestroyElement(receiver);
  Join(worker, finished);
  if (!queued) DestroyElement(receiver);
  ASSERT_TRUE(queued) << "the worker's message was never queued";
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(main->kinds.empty());  // not handed to the main tool instead
  EXPECT_EQ(payloadAlive.get(), nullptr);

  // The same path still delivers to a receiver that lives.
  auto live = Create<TKindRecorder>(&received);
  finished = false;
  std::thread second([&] {
    sender->SendMsg(8, live.get(), nullptr, false);
    finished = true;
  });
  Join(second, finished);
  EXPECT_EQ(received, std::vector<int>{8});
  DestroyElement(main);
}

struct Ping final : platform::BusMessage {};

// A handler that notes the calls of it in progress, each long enough for
// another thread to unsubscribe it meanwhile. `Late` counts the calls that
// begin, or are still running, once its unsubscribe has returned.
class Probe {
 public:
  explicit Probe(std::atomic<int>& late) : late_(late) {}
  platform::MessageBus::Handler handler() {
    return [this](const void*, platform::BusMessage&) {
      ++calls_;
      ++running_;
      if (retired_.load()) ++late_;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      --running_;
    };
  }
  int Calls() const { return calls_.load(); }
  // Right after the unsubscribe has returned.
  void Retire() {
    if (running_.load() != 0) ++late_;
    retired_ = true;
  }

 private:
  std::atomic<int>& late_;
  std::atomic<int> calls_{0};
  std::atomic<int> running_{0};
  std::atomic<bool> retired_{false};
};

// However the bus goes away, a sender waiting for the main thread goes on
// with its message undelivered (and destroyed), and later senders on other
// threads are turned away at once. Nothing here runs the queued delivery.
TEST_F(QtBusThreads, WaitingSenderIsReleasedWhenTheBusGoesAway) {
  enum class Away { ShutDown, Destroyed, MainLoopEnded };
  for (const Away away : {Away::ShutDown, Away::Destroyed, Away::MainLoopEnded}) {
    SCOPED_TRACE(static_cast<int>(away));
    auto bus = std::make_shared<platform::QtMessageBus>();
    platform::QtMessageBus* raw = bus.get();
    std::atomic<int> calls{0};
    bus->subscribe([&calls](const void*, platform::BusMessage&) { ++calls; });
    auto* payload = Create<TNameElement>().release();
    WeakRef<TElement> payloadAlive(payload);

    std::atomic<bool> go{away != Away::MainLoopEnded};
    std::atomic<bool> released{false};
    std::thread worker([&] {
      while (!go.load()) std::this_thread::yield();
      VelmoBusMessage wrapped(Create<TVelmoMessage>(7, nullptr, nullptr, payload, true));
      raw->publish(nullptr, wrapped);
      released = true;
    });
    const auto queued = [raw] { return raw->queuedDeliveries() == 1; };
    bool wasQueued = false;
    switch (away) {
      case Away::ShutDown:
        wasQueued = WaitFor(queued);
        bus->shutdown();
        break;
      case Away::Destroyed:
        wasQueued = WaitFor(queued);
        bus.reset();
        break;
      case Away::MainLoopEnded:
        // The loop ends right after the worker has queued, before it comes
        // round to the delivery.
        QTimer::singleShot(0, [&] {
          go = true;
          wasQueued = WaitFor(queued);
          QCoreApplication::quit();
        });
        QCoreApplication::exec();
        break;
    }
    if (!WaitFor([&] { return released.load(); })) {
      ADD_FAILURE() << "the waiting sender was not released";
      if (!bus) {
        std::fprintf(stderr, "a sender hangs in a destroyed bus\n");
        std::abort();
      }
      bus->shutdown();
    }
    worker.join();
    EXPECT_TRUE(wasQueued);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(payloadAlive.get(), nullptr);

    if (bus) {
      EXPECT_TRUE(bus->isShutDown());
      std::atomic<bool> returned{false};
      std::thread late([&] {
        Ping ping;
        raw->publish(nullptr, ping);
        returned = true;
      });
      // Should the late sender wait after all, the loop delivers and frees it.
      EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
      PumpUntil([&] { return returned.load(); });
      late.join();
      EXPECT_EQ(calls.load(), 0);
      // The main thread itself still publishes at once.
      Ping here;
      bus->publish(nullptr, here);
      EXPECT_EQ(calls.load(), 1);
    }
    // Wake-ups left in the main thread's queue find nothing to run.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), bus ? 1 : 0);
  }
}

// Handlers subscribe and unsubscribe on workers and on the main thread while
// workers publish; one handler unsubscribes itself when first called. Every
// delivery runs on the main thread, and none reaches a handler after its
// unsubscribe has returned.
TEST_F(QtBusThreads, HandlersComeAndGoWhileWorkersPublish) {
  QThread* mainThread = QThread::currentThread();
  std::atomic<int> offMain{0};
  std::atomic<int> late{0};
  std::atomic<int> always{0};
  const int alwaysToken = bus_->subscribe([&](const void*, platform::BusMessage&) {
    if (QThread::currentThread() != mainThread) ++offMain;
    ++always;
  });
  std::atomic<int> selfToken{0};
  std::atomic<int> selfCalls{0};
  selfToken = bus_->subscribe([&](const void*, platform::BusMessage&) {
    ++selfCalls;
    bus_->unsubscribe(selfToken.load());
  });

  constexpr int kWorkers = 2;
  constexpr int kRounds = 200;
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Probe probe(late);
        const int token = bus_->subscribe(probe.handler());
        Ping ping;
        bus_->publish(nullptr, ping);
        bus_->unsubscribe(token);
        probe.Retire();
      }
      ++done;
    });
  }
  const bool finished = PumpUntil([&] {
    const int token = bus_->subscribe([](const void*, platform::BusMessage&) {});
    bus_->unsubscribe(token);
    return done.load() == kWorkers;
  });
  if (!finished) bus_->shutdown();
  for (std::thread& t : workers) t.join();
  bus_->unsubscribe(alwaysToken);
  ASSERT_TRUE(finished) << "the workers did not finish within the time limit";
  EXPECT_EQ(offMain.load(), 0);
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(always.load(), kWorkers * kRounds);
  EXPECT_EQ(selfCalls.load(), 1);
}

// The same with the synchronous bus, where handlers run on the publishing
// threads themselves and so run concurrently: unsubscribing waits for the
// calls in progress on other threads, except a handler's own.
TEST(BusThreads, HandlersComeAndGoWhileThreadsPublish) {
  platform::SyncMessageBus bus;
  std::atomic<int> late{0};
  std::atomic<int> missed{0};
  std::atomic<int> selfToken{0};
  std::atomic<int> selfCalls{0};
  selfToken = bus.subscribe([&](const void*, platform::BusMessage&) {
    ++selfCalls;
    bus.unsubscribe(selfToken.load());
  });
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Probe probe(late);
        const int token = bus.subscribe(probe.handler());
        const int before = probe.Calls();
        Ping ping;
        bus.publish(nullptr, ping);
        if (probe.Calls() == before) ++missed;  // its own publish must reach it
        bus.unsubscribe(token);
        probe.Retire();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(missed.load(), 0);
  const int selfCallsBefore = selfCalls.load();
  EXPECT_GE(selfCallsBefore, 1);
  Ping ping;
  bus.publish(nullptr, ping);
  EXPECT_EQ(selfCalls.load(), selfCallsBefore);
}

// A UI event handled in the middle of a free could reach the half-freed tree
// (a worker's queued message is one), so freeing runs none, however large.
TEST(QtEvents, FreeingALargeTreeRunsNoPendingEvent) {
  platform::setEventPump(platform::pumpQtEvents);
  for (const bool hard : {false, true}) {
    auto entity = Create<TEntity>();
    for (int i = 0; i < 300; ++i) entity->AddElement(Create<TNameElement>());
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&ran] { ran = true; }, Qt::QueuedConnection);
    if (hard) {
      entity->HardFreeAll();
    } else {
      entity->FreeAll();
    }
    EXPECT_EQ(entity->ElementsCount(), 0);
    EXPECT_FALSE(ran) << (hard ? "HardFreeAll" : "FreeAll");
    platform::processPendingEvents();
    EXPECT_TRUE(ran);
  }
  platform::setEventPump(nullptr);
}

}  // namespace
}  // namespace velmo
