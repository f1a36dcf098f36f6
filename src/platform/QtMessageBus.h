#pragma once
// The Qt implementation of the process-wide message bus and the event pump.
//
// publish() on the main (GUI) thread delivers at once. From any other thread
// the delivery is queued for the main thread and the sender blocks until it
// has run, so subscribers always run on the main thread. The main thread
// never waits for a worker: it runs what workers have queued whenever its
// event loop comes round.
//
// A sender is never left waiting for a main thread that will not come: when
// the bus shuts down (it is destroyed, the application's main loop has ended
// or the application object is gone) every sender still waiting is released
// with its message undelivered, and later publishes from other threads return
// at once without delivering. Either way the sender destroys the message as
// it would after a delivery. A worker that the main thread wants to join at
// the end therefore cannot hang in publish() once the loop has ended or the
// bus was shut down.

#include "platform/Services.h"

#include <memory>

class QThread;

namespace platform {

class QtMessageBus final : public MessageBus {
 public:
  // On the main thread, after the QCoreApplication when there is one.
  QtMessageBus();
  // May run on any thread (the last sender may hold the bus).
  ~QtMessageBus() override;

  void publish(const void* sender, BusMessage& message) override;

  // Stops handing deliveries over to the main thread and releases the
  // senders waiting for theirs. Any thread; once is enough. Publishing on
  // the main thread still delivers at once.
  void shutdown();
  bool isShutDown() const;
  // Deliveries queued by senders that the main thread has not started yet.
  int queuedDeliveries() const;

 private:
  struct State;
  class Context;
  std::shared_ptr<State> state_;
  // In the main thread; owned here, but freed there when the bus ends on
  // another thread.
  Context* context_ = nullptr;
  QThread* mainThread_ = nullptr;
};

// Installs a QtMessageBus as the process-wide bus and the Qt event pump as
// the pending-events hook.
void installQtServices();

// Processes pending Qt events when called on the main thread; does nothing
// on any other thread (a worker must not run the main thread's events).
void pumpQtEvents();

}  // namespace platform
