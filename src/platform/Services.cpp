#include "platform/Services.h"

#include <QCoreApplication>

#include <algorithm>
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

}  // namespace

int MessageBus::subscribe(Handler handler) {
  handlers_.emplace_back(nextToken_, std::move(handler));
  return nextToken_++;
}

void MessageBus::unsubscribe(int token) {
  std::erase_if(handlers_, [token](const auto& entry) { return entry.first == token; });
}

void MessageBus::deliver(const void* sender, BusMessage& message) {
  // A handler may subscribe or unsubscribe while running; iterate a copy.
  const auto handlers = handlers_;
  for (const auto& entry : handlers) entry.second(sender, message);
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
  auto& s = installed();
  std::lock_guard lock(s.mutex);
  s.bus = bus ? std::move(bus) : std::make_shared<SyncMessageBus>();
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
