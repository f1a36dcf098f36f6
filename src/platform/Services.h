#pragma once
// Seams between the framework and the outside world. Lower layers see only
// these interfaces; the shell installs real implementations at start-up and
// tests install recording ones. Defaults are headless: messages go to
// stderr, the event pump does nothing, the bus delivers synchronously.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Modal texts the user must see. The framework reports failures here instead
// of raising; the shell shows them in a message box.
class UserMessages {
 public:
  virtual ~UserMessages() = default;
  virtual void showMessage(const QString& text) = 0;
  // Error-styled dialog with an OK button.
  virtual void showError(const QString& text) = 0;
};

// Payload travelling over the message bus.
class BusMessage {
 public:
  virtual ~BusMessage() = default;
};

// Process-wide publish/subscribe bus. publish() is synchronous: when it
// returns, every subscriber has run (on the main thread for the Qt bus), or
// the bus has refused the message.
//
// The handler list is safe to use from any thread: subscribe, unsubscribe
// and publish may run concurrently, and a handler may unsubscribe itself (or
// another) while it is being called.
class MessageBus {
 public:
  using Handler = std::function<void(const void* sender, BusMessage& message)>;
  // A delivery to every handler subscribed at the moment it reaches them.
  using Deliver = std::function<void(const void* sender, BusMessage& message)>;
  MessageBus();
  virtual ~MessageBus();
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  // Returns a token above zero.
  int subscribe(Handler handler);
  // When it returns, the handler is called no more and no call of it runs on
  // another thread (one running on this thread, the handler unsubscribing
  // itself, finishes normally). So a subscriber may be destroyed right after
  // unsubscribing. Waits for such calls on other threads: the Qt bus calls
  // handlers on the main thread only, so the main thread never waits there.
  void unsubscribe(int token);
  virtual void publish(const void* sender, BusMessage& message) = 0;

 protected:
  void deliver(const void* sender, BusMessage& message);
  // The delivery as a callable that keeps the handler list alive by itself,
  // for a delivery that may run after this bus object is gone.
  Deliver deliverer() const;

 private:
  class Subscribers;
  std::shared_ptr<Subscribers> subscribers_;
};

// Delivers on the calling thread; used by tests and headless tools.
class SyncMessageBus final : public MessageBus {
 public:
  void publish(const void* sender, BusMessage& message) override { deliver(sender, message); }
};

UserMessages& userMessages();
void setUserMessages(std::shared_ptr<UserMessages> sink);

// The installed bus. The reference is for the main thread; another thread
// may see the bus replaced under it and publishes with publish() below.
MessageBus& messageBus();
// The installed bus as shared ownership, for a subscriber that must later
// unsubscribe from the very bus it subscribed to.
std::shared_ptr<MessageBus> sharedMessageBus();
void setMessageBus(std::shared_ptr<MessageBus> bus);
// Publishes on the installed bus from any thread; the bus is kept alive
// until the publishing has finished.
void publish(const void* sender, BusMessage& message);

// A modal question with the buttons Yes, No and Cancel.
enum class Answer { Yes, No, Cancel };
class Questions {
 public:
  virtual ~Questions() = default;
  virtual Answer askYesNoCancel(const QString& text) = 0;
};
// Without a user interface nobody can answer: Cancel.
class HeadlessQuestions final : public Questions {
 public:
  Answer askYesNoCancel(const QString&) override { return Answer::Cancel; }
};
Answer ask(const QString& text);
void setQuestions(std::shared_ptr<Questions> questions);

// Ends the application. The default quits the Qt event loop when there is
// one; the shell or a test may install its own hook.
void terminateApplication();
void setTerminateHook(std::function<void()> hook);

// The handler of exceptions nothing else caught (the world's, once a main
// tool exists). Without one the text goes to showError.
void handleUnhandledException(const QString& message);
void setUnhandledExceptionHandler(std::function<void(const QString& message)> handler);

// Lets the user interface run its pending events from inside a long loop on
// the UI thread. A no-op without a user interface. Never call it where a UI
// event may find the model half changed (in the middle of freeing a tree):
// the caller of such work pumps before it starts.
void processPendingEvents();
void setEventPump(std::function<void()> pump);

// Writes user messages to stderr; the default sink.
class StderrUserMessages final : public UserMessages {
 public:
  void showMessage(const QString& text) override;
  void showError(const QString& text) override;
};

// Keeps every text it is shown; for tests.
class RecordingUserMessages final : public UserMessages {
 public:
  void showMessage(const QString& text) override { texts.push_back(text); }
  void showError(const QString& text) override { errors.push_back(text); }
  void clear() {
    texts.clear();
    errors.clear();
  }
  std::vector<QString> texts;
  std::vector<QString> errors;
};

}  // namespace platform
