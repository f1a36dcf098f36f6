#pragma once
// Message objects exchanged between elements over the process-wide bus.

#include "framework/Element.h"

#include "platform/Services.h"

namespace velmo {

// Local date-time as days since 1899-12-30 (the stored date-time form).
double NowAsDateTime();

class TVelmoMessage : public TElement {
  VELMO_CLASS(TVelmoMessage, TElement)

 public:
  TVelmoMessage() = default;
  TVelmoMessage(int message, TElement* sender, TElement* receiver, TElement* data, bool killData);

  int32_t FMessage = 0;
  // A worker's message waits in the bus queue while the UI thread goes on:
  // sender, receiver and payload may all be freed before it is delivered,
  // and then read null instead of dangling. A receiver that was set and has
  // died is told apart from none (FReceiver.expired()): such a message is
  // dropped, not handed to the main tool.
  WeakRef<TElement> FSender;
  WeakRef<TElement> FReceiver;
  WeakRef<TElement> FData;
  bool FKillData = false;
  double FTime = 0.0;

 protected:
  void BeforeDestruction() override;
};

class TVelmoTextMessage : public TVelmoMessage {
  VELMO_CLASS(TVelmoTextMessage, TVelmoMessage)

 public:
  TVelmoTextMessage() = default;
  TVelmoTextMessage(int message, TElement* sender, TElement* receiver, TElement* data,
                    bool killData, const QString& text)
      : TVelmoMessage(message, sender, receiver, data, killData), FMessageText(text) {}
  QString FMessageText;
};

// A framework message wrapped for the bus. It owns the message until a
// subscriber takes it; a message nobody took is destroyed with the wrapper.
class VelmoBusMessage final : public platform::BusMessage {
 public:
  explicit VelmoBusMessage(Owned<TVelmoMessage> message) : message_(std::move(message)) {}
  TVelmoMessage* message() const { return message_.get(); }
  Owned<TVelmoMessage> take() { return std::move(message_); }

 private:
  Owned<TVelmoMessage> message_;
};

}  // namespace velmo
