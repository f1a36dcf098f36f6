#include "platform/QtMessageBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

namespace {

QEvent::Type wakeEventType() {
  static const int type = QEvent::registerEventType();
  return static_cast<QEvent::Type>(type);
}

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

  explicit State(Deliver d) : deliver(std::move(d)) {}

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
  mutable std::mutex mutex;
  std::deque<Pending> queue;  // guarded by mutex
  bool open = true;           // guarded by mutex
};

// Lives in the main thread and receives the senders' wake-ups. Everything a
// sender hands over goes through the state's mutex; nothing reaches the main
// thread through Qt's queue alone, where the thread checkers (Qt is not
// instrumented) could not follow it.
class QtMessageBus::Context final : public QObject {
 public:
  explicit Context(std::weak_ptr<State> state) : state_(std::move(state)) {}
  // Any event runs what is queued: a wake-up carries nothing, and is not
  // even looked at here, since the sender made it.
  bool event(QEvent* e) override {
    ++running_;
    if (const auto state = state_.lock()) state->runQueued();
    --running_;
    return QObject::event(e);  // a deferred delete ends here
  }
  // Inside event(): a handler is ending the bus from within a delivery.
  bool running() const { return running_ > 0; }
  void close() {
    if (const auto state = state_.lock()) state->close();
  }

 private:
  const std::weak_ptr<State> state_;
  int running_ = 0;  // main thread only
};

QtMessageBus::QtMessageBus() : state_(std::make_shared<State>(deliverer())) {
  context_ = new Context(state_);
  QCoreApplication* app = QCoreApplication::instance();
  mainThread_ = app ? app->thread() : QThread::currentThread();
  if (app == nullptr) return;
  if (context_->thread() != mainThread_) context_->moveToThread(mainThread_);
  // Once the main loop has ended, or the application is gone, nothing will
  // run a queued delivery any more.
  QObject::connect(app, &QCoreApplication::aboutToQuit, context_, &Context::close);
  QObject::connect(app, &QObject::destroyed, context_, &Context::close);
}

QtMessageBus::~QtMessageBus() {
  // Closed first: from here on no sender posts to the context.
  state_->close();
  const bool onMain = QThread::currentThread() == mainThread_;
  if (onMain ? context_->running() : QCoreApplication::instance() != nullptr) {
    // The context is handling a wake-up right now (on the main thread, or
    // may be while we are on another one): the main thread frees it later.
    context_->deleteLater();
  } else {
    delete context_;
  }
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
  if (QThread::currentThread() == mainThread_) {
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
    // Posted under the lock: a shutdown either came first and was seen
    // above, or comes later and releases this sender. postEvent takes the
    // event.
    QCoreApplication::postEvent(context_, new QEvent(wakeEventType()));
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
