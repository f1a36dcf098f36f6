#include "framework/Message.h"

#include "framework/ClassBuilder.h"

#include <QDateTime>

namespace velmo {

double NowAsDateTime() {
  // Days since 1899-12-30 in local time, the fraction being the time of day.
  const QDateTime now = QDateTime::currentDateTime();
  static const QDate epoch(1899, 12, 30);
  const qint64 days = epoch.daysTo(now.date());
  const double msOfDay = static_cast<double>(now.time().msecsSinceStartOfDay());
  return static_cast<double>(days) + msOfDay / 86'400'000.0;
}

TVelmoMessage::TVelmoMessage(int message, TElement* sender, TElement* receiver, TElement* data,
                             bool killData)
    : FMessage(message),
      FSender(sender),
      FReceiver(receiver),
      FData(data),
      FKillData(killData),
      FTime(NowAsDateTime()) {}

void TVelmoMessage::BeforeDestruction() {
  if (FKillData && FData != nullptr) {
    TElement* data = FData;
    FData = nullptr;
    try {
      DestroyElement(data);
    } catch (...) {
    }
  }
  TElement::BeforeDestruction();
}

const ClassInfo& TVelmoMessage::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TVelmoMessage>("TVelmoMessage", &TElement::staticClass(), "Elements")
          .prop<int32_t>("Message", &TVelmoMessage::FMessage, &TVelmoMessage::FMessage)
          .prop<TElement*>("Sender", &TVelmoMessage::FSender, &TVelmoMessage::FSender)
          .prop<TElement*>("Receiver", &TVelmoMessage::FReceiver, &TVelmoMessage::FReceiver)
          .prop<TElement*>("Data", &TVelmoMessage::FData, &TVelmoMessage::FData)
          .prop<bool>("KillData", &TVelmoMessage::FKillData, &TVelmoMessage::FKillData)
          .prop<double>("Time", &TVelmoMessage::FTime, &TVelmoMessage::FTime)
          .build();
  return info;
}

const ClassInfo& TVelmoTextMessage::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TVelmoTextMessage>("TVelmoTextMessage", &TVelmoMessage::staticClass(),
                                      "Elements")
          .prop<QString>("Text", &TVelmoTextMessage::FMessageText, &TVelmoTextMessage::FMessageText)
          .build();
  return info;
}

}  // namespace velmo
