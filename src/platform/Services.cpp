#include "platform/Services.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// The installed services. Set once by the shell (or a test fixture) before
// any worker starts; read afterwards.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<UserMessages> messages = std::make_shared<StderrUserMessages>();
  std::shared_ptr<MessageBus> bus = std::make_shared<SyncMessageBus>();
  std::function<void()> pump;
  std::shared_ptr<Questions> questions = std::make_shared<HeadlessQuestions>();
  std::function<void()> terminate;
  std::function<void(const QString&)> exceptionHandler;
};

Installed& installed() {
  static Installed services;
  return services;
}

// The handler entries whose calls this thread is running, innermost last.
thread_local std::vector<const void*> tCalling;

}  // namespace

// The handler list. Each entry counts the calls of its handler in progress,
// so that unsubscribing can wait for those running on other threads.
class MessageBus::Subscribers {
 public:
  int add(Handler handler) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    entries_.push_back(std::make_shared<Entry>(token, std::move(handler)));
    return token;
  }

  void remove(int token) {
    std::unique_lock lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [token](const auto& entry) { return entry->token == token; });
    if (it == entries_.end()) return;
    const std::shared_ptr<Entry> entry = *it;
    entries_.erase(it);
    entry->active = false;
    // Calls of this handler further up this thread's stack (it unsubscribes
    // itself) cannot finish before we return; only the others are awaited.
    const auto own = std::count(tCalling.begin(), tCalling.end(), entry.get());
    idle_.wait(lock, [&] { return entry->running <= own; });
  }

  void deliver(const void* sender, BusMessage& message) {
    // Handlers may subscribe or unsubscribe while running; walk a snapshot
    // and ask each entry whether it is still subscribed just before calling.
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = entries_;
    }
    for (const std::shared_ptr<Entry>& entry : snapshot) {
      {
        std::lock_guard lock(mutex_);
        if (!entry->active) continue;
        ++entry->running;
      }
      Call call(*this, *entry);
      entry->handler(sender, message);
    }
  }

 private:
  struct Entry {
    Entry(int t, Handler h) : token(t), handler(std::move(h)) {}
    const int token;
    const Handler handler;
    bool active = true;          // guarded by mutex_
    std::ptrdiff_t running = 0;  // guarded by mutex_
  };

  // One call of a handler in progress on this thread; ends also when the
  // handler throws.
  class Call {
   public:
    Call(Subscribers& list, Entry& entry) : list_(list), entry_(entry) {
      tCalling.push_back(&entry);
    }
    ~Call() {
      tCalling.pop_back();
      std::lock_guard lock(list_.mutex_);
      --entry_.running;
      list_.idle_.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    Subscribers& list_;
    Entry& entry_;
  };

  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::shared_ptr<Entry>> entries_;
  int nextToken_ = 1;
};

MessageBus::MessageBus() : subscribers_(std::make_shared<Subscribers>()) {}

MessageBus::~MessageBus() = default;

int MessageBus::subscribe(Handler handler) {
  return subscribers_->add(std::move(handler));
}

void MessageBus::unsubscribe(int token) {
  subscribers_->remove(token);
}

void MessageBus::deliver(const void* sender, BusMessage& message) {
  subscribers_->deliver(sender, message);
}

MessageBus::Deliver MessageBus::deliverer() const {
  return [subscribers = subscribers_](const void* sender, BusMessage& message) {
    subscribers->deliver(sender, message);
  };
}

UserMessages& userMessages() {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  return *s.messages;
}

void setUserMessages(std::shared_ptr<UserMessages> sink) {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.messages = sink ? std::move(sink) : std::make_shared<StderrUserMessages>();
}

MessageBus& messageBus() {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  return *s.bus;
}

std::shared_ptr<MessageBus> sharedMessageBus() {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  return s.bus;
}

void setMessageBus(std::shared_ptr<MessageBus> bus) {
  std::shared_ptr<MessageBus> old;
  {
    auto& s = installed();
    std::lock_guard lock(s.mutex);
    old = std::move(s.bus);
    s.bus = bus ? std::move(bus) : std::make_shared<SyncMessageBus>();
  }
  // The old bus may end here; its destructor runs outside our lock.
}

void publish(const void* sender, BusMessage& message) {
  sharedMessageBus()->publish(sender, message);
}

void processPendingEvents() {
  std::function<void()> pump;
  {
    auto& s = installed();
    std::lock_guard lock(s.mutex);
    pump = s.pump;
  }
  if (pump) pump();
}

void setEventPump(std::function<void()> pump) {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.pump = std::move(pump);
}

Answer ask(const QString& text) {
  std::shared_ptr<Questions> questions;
  {
    auto& s = installed();
    std::lock_guard lock(s.mutex);
    questions = s.questions;
  }
  return questions->askYesNoCancel(text);
}

void setQuestions(std::shared_ptr<Questions> questions) {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.questions = questions ? std::move(questions) : std::make_shared<HeadlessQuestions>();
}

void terminateApplication() {
  std::function<void()> hook;
  {
    auto& s = installed();
    std::lock_guard lock(s.mutex);
    hook = s.terminate;
  }
  if (hook) {
    hook();
  } else if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::quit();
  }
}

void setTerminateHook(std::function<void()> hook) {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.terminate = std::move(hook);
}

void handleUnhandledException(const QString& message) {
  std::function<void(const QString&)> handler;
  {
    auto& s = installed();
    std::lock_guard lock(s.mutex);
    handler = s.exceptionHandler;
  }
  if (handler) {
    handler(message);
  } else {
    userMessages().showError(message);
  }
}

void setUnhandledExceptionHandler(std::function<void(const QString& message)> handler) {
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.exceptionHandler = std::move(handler);
}

void StderrUserMessages::showMessage(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

void StderrUserMessages::showError(const QString& text) {
  std::fprintf(stderr, "error: %s\n", qPrintable(text));
}

}  // namespace platform
