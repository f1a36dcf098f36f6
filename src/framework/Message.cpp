/*
 * Stamps each message with the local time when it is built. It destroys a payload the message owns
 * just before the message goes, and registers the message properties for the class builder.
 */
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
  // The fraction is milliseconds of the day over a full day: at 18:00 on the day after the epoch
  // the result is 1.75.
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
  // FData is cleared before its element is destroyed, so nothing reads a dying payload. Exceptions
  // from DestroyElement are swallowed so the base-class step below still runs.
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

VELMO_DEFINE_CLASS(TVelmoMessage, "Elements", b) {
  b.prop("Message", &TVelmoMessage::FMessage, &TVelmoMessage::FMessage)
      .prop("Sender", &TVelmoMessage::FSender, &TVelmoMessage::FSender)
      .prop("Receiver", &TVelmoMessage::FReceiver, &TVelmoMessage::FReceiver)
      .prop("Data", &TVelmoMessage::FData, &TVelmoMessage::FData)
      .prop("KillData", &TVelmoMessage::FKillData, &TVelmoMessage::FKillData)
      .prop("Time", &TVelmoMessage::FTime, &TVelmoMessage::FTime);
}

VELMO_DEFINE_CLASS(TVelmoTextMessage, "Elements", b) {
  b.prop("Text", &TVelmoTextMessage::FMessageText, &TVelmoTextMessage::FMessageText);
}

}  // namespace velmo
