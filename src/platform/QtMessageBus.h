#pragma once
// The Qt implementation of the process-wide message bus and the event pump.
//
// publish() on the main (GUI) thread delivers at once. From any other thread
// the delivery runs on the main thread and the sender blocks until it has
// finished, so subscribers always run on the main thread. The main thread
// must therefore never block waiting for a worker that may publish; it keeps
// its event loop running instead.

#include "platform/Services.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class QtMessageBus final : public MessageBus {
 public:
  // Must be created after the QCoreApplication, on the main thread.
  QtMessageBus();
  ~QtMessageBus() override;
  QtMessageBus(const QtMessageBus&) = delete;
  QtMessageBus& operator=(const QtMessageBus&) = delete;

  void publish(const void* sender, BusMessage& message) override;

 private:
  struct Completion;
  class Context;
  struct Pending {
    std::function<void()> run;
    std::shared_ptr<Completion> completion;
  };
  // Runs the deliveries senders have queued; on the main thread.
  void runQueued();

  std::mutex queueMutex_;
  std::deque<Pending> queue_;
  // Lives in the main thread; the senders' wake-ups arrive there.
  std::unique_ptr<Context> context_;
};

// Installs a QtMessageBus as the process-wide bus and the Qt event pump as
// the pending-events hook.
void installQtServices();

// Processes pending Qt events when called on the main thread; does nothing
// on any other thread (a worker must not run the main thread's events).
void pumpQtEvents();

}  // namespace platform
