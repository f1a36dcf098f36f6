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
  TElement* FSender = nullptr;
  TElement* FReceiver = nullptr;
  // The payload may be freed by a list holding it before the message dies;
  // a weak reference then reads null instead of dangling.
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
  explicit VelmoBusMessage(TVelmoMessage* message) : message_(message) {}
  TVelmoMessage* message() const { return message_.get(); }
  ElementPtr<TVelmoMessage> take() { return std::move(message_); }

 private:
  ElementPtr<TVelmoMessage> message_;
};

}  // namespace velmo
