#include "platform/QtMessageBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// The sender's side of one cross-thread delivery.
class Waiter {
 public:
  void finish() {
    std::lock_guard lock(mutex_);
    done_ = true;
    finished_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

}  // namespace

// What the deliveries need, shared with the wake-ups posted to the main
// thread: a wake-up that arrives after the bus is gone finds nothing to do,
// and a delivery in progress keeps the handler list alive by itself.
struct QtMessageBus::State {
  struct Pending {
    const void* sender = nullptr;
    BusMessage* message = nullptr;  // on the waiting sender's stack
    std::shared_ptr<Waiter> waiter;
  };

  State(Deliver d, QThread* main) : deliver(std::move(d)), mainThread(main) {}

  // Runs the queued deliveries; on the main thread.
  void runQueued() {
    for (;;) {
      Pending next;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
      }
      try {
        deliver(next.sender, *next.message);
      } catch (...) {
        // A subscriber's failure must not leave the sender waiting.
      }
      next.waiter->finish();
    }
  }

  // Refuses further hand-overs and releases every sender still queued. A
  // delivery already running is not affected: its sender goes on when it
  // has finished.
  void close() {
    std::deque<Pending> released;
    {
      std::lock_guard lock(mutex);
      open = false;
      released.swap(queue);
    }
    for (Pending& p : released) p.waiter->finish();
  }

  const Deliver deliver;
  QThread* const mainThread;
  mutable std::mutex mutex;
  std::deque<Pending> queue;  // guarded by mutex
  bool open = true;           // guarded by mutex
  QMetaObject::Connection loopEnded;
  QMetaObject::Connection applicationGone;
};

QtMessageBus::QtMessageBus() {
  QCoreApplication* app = QCoreApplication::instance();
  state_ = std::make_shared<State>(deliverer(), app ? app->thread() : QThread::currentThread());
  if (app == nullptr) return;
  // Once the main loop has ended nothing will run a queued delivery.
  const std::weak_ptr<State> weak = state_;
  state_->loopEnded = QObject::connect(app, &QCoreApplication::aboutToQuit, [weak] {
    if (const auto state = weak.lock()) state->close();
  });
  state_->applicationGone = QObject::connect(app, &QObject::destroyed, [weak] {
    if (const auto state = weak.lock()) state->close();
  });
}

QtMessageBus::~QtMessageBus() {
  QObject::disconnect(state_->loopEnded);
  QObject::disconnect(state_->applicationGone);
  state_->close();
}

void QtMessageBus::shutdown() {
  state_->close();
}

bool QtMessageBus::isShutDown() const {
  std::lock_guard lock(state_->mutex);
  return !state_->open;
}

int QtMessageBus::queuedDeliveries() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->queue.size());
}

void QtMessageBus::publish(const void* sender, BusMessage& message) {
  const std::shared_ptr<State> state = state_;
  if (QThread::currentThread() == state->mainThread) {
    deliver(sender, message);
    return;
  }
  // The message stays on the sender's stack until its delivery has run or
  // the bus has let the sender go. The hand-over goes through our own
  // mutexes, not only Qt's event queue, so the thread checkers see it too.
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(state->mutex);
    QCoreApplication* app = QCoreApplication::instance();
    // Refused: the message dies undelivered with the sender's wrapper.
    if (!state->open || app == nullptr) return;
    state->queue.push_back({sender, &message, waiter});
    // Posted under the lock, so a shutdown is either seen above or releases
    // this sender; the wake-up holds only a weak reference to the state.
    QMetaObject::invokeMethod(
        app,
        [weak = std::weak_ptr<State>(state)] {
          if (const auto s = weak.lock()) s->runQueued();
        },
        Qt::QueuedConnection);
  }
  waiter->wait();
}

void installQtServices() {
  setMessageBus(std::make_shared<QtMessageBus>());
  setEventPump(pumpQtEvents);
}

void pumpQtEvents() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents();
}

}  // namespace platform
