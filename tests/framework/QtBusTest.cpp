// The Qt message bus with a real event loop: messages sent from a worker are
// delivered on the main thread while the worker waits.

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
#include <thread>

namespace velmo {
namespace {

// Installs the Qt bus for one test and puts the synchronous bus back.
class QtBusThreads : public ::testing::Test {
 protected:
  QtBusThreads() { platform::setMessageBus(std::make_shared<platform::QtMessageBus>()); }
  ~QtBusThreads() override { platform::setMessageBus(nullptr); }
};

TEST_F(QtBusThreads, WorkerProgressIsHandledOnTheMainThreadWhileTheWorkerWaits) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  QThread* mainThread = QCoreApplication::instance()->thread();
  ASSERT_EQ(QThread::currentThread(), mainThread);

  auto* main = Create<test::TTestMainTool>();  // subscribes to the Qt bus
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
  auto tool = MakeOwned<TTool>(QStringLiteral("worker"));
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
  auto* main = Create<test::TTestMainTool>();
  main->Record();
  auto tool = MakeOwned<TTool>();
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

}  // namespace
}  // namespace velmo
