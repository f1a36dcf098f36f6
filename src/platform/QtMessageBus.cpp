#include "platform/QtMessageBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

namespace {

QThread* mainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app ? app->thread() : nullptr;
}

QEvent::Type wakeEventType() {
  static const int type = QEvent::registerEventType();
  return static_cast<QEvent::Type>(type);
}

}  // namespace

// The sender's side of one cross-thread delivery.
struct QtMessageBus::Completion {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  void finish() {
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return done; });
  }
};

// Lives in the main thread. Any event it receives (the wake-ups posted by
// senders) runs the queued deliveries; the event itself carries nothing.
class QtMessageBus::Context final : public QObject {
 public:
  explicit Context(QtMessageBus& bus) : bus_(bus) {}
  bool event(QEvent* e) override {
    bus_.runQueued();
    return QObject::event(e);
  }

 private:
  QtMessageBus& bus_;
};

QtMessageBus::QtMessageBus() : context_(std::make_unique<Context>(*this)) {
  if (QThread* main = mainThread(); main != nullptr && context_->thread() != main) {
    context_->moveToThread(main);
  }
}

QtMessageBus::~QtMessageBus() {
  context_.reset();
  // Senders still waiting are released; their messages are destroyed
  // undelivered by their wrappers.
  std::lock_guard lock(queueMutex_);
  for (Pending& p : queue_) p.completion->finish();
  queue_.clear();
}

void QtMessageBus::publish(const void* sender, BusMessage& message) {
  QThread* main = mainThread();
  // Without an application object there is no main loop to hand over to.
  if (main == nullptr || QThread::currentThread() == main) {
    deliver(sender, message);
    return;
  }
  // The message lives on the sender's stack until the delivery has run. The
  // hand-over goes through our own mutexes, not only Qt's event queue, so
  // the thread checkers see it as well.
  auto completion = std::make_shared<Completion>();
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back({[this, sender, &message] { deliver(sender, message); }, completion});
  }
  // postEvent takes ownership of the event.
  QCoreApplication::postEvent(context_.get(), new QEvent(wakeEventType()));
  completion->wait();
}

void QtMessageBus::runQueued() {
  for (;;) {
    Pending next;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      next.run();
    } catch (...) {
      // A subscriber's failure must not leave the sender waiting.
    }
    next.completion->finish();
  }
}

void installQtServices() {
  setMessageBus(std::make_shared<QtMessageBus>());
  setEventPump(pumpQtEvents);
}

void pumpQtEvents() {
  QThread* main = mainThread();
  if (main == nullptr || QThread::currentThread() != main) return;
  QCoreApplication::processEvents();
}

}  // namespace platform
