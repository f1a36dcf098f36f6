#pragma once
// Messages the user must see, shown one at a time in a modal box: the field
// application's sink of the framework's user messages. A message that
// arrives while another is shown waits its turn; none is dropped.

#include "platform/Services.h"

#include <QObject>
#include <QString>

#include <deque>

namespace velmo {

class TMessageQueue : public QObject, public platform::UserMessages {
  Q_OBJECT
  Q_PROPERTY(bool visible READ IsVisible NOTIFY changed)
  Q_PROPERTY(QString text READ Text NOTIFY changed)
  Q_PROPERTY(bool error READ IsError NOTIFY changed)

 public:
  explicit TMessageQueue(QObject* parent = nullptr);

  void showMessage(const QString& text) override;
  void showError(const QString& text) override;

  bool IsVisible() const { return !queue_.empty(); }
  QString Text() const { return queue_.empty() ? QString() : queue_.front().text; }
  bool IsError() const { return !queue_.empty() && queue_.front().error; }
  int Pending() const { return static_cast<int>(queue_.size()); }

 public Q_SLOTS:
  // The user closed the message shown: the next one, if any, appears.
  void Acknowledge();

 Q_SIGNALS:
  void changed();

 private:
  struct Message {
    QString text;
    bool error = false;
  };
  void Push(const QString& text, bool error);
  std::deque<Message> queue_;
};

}  // namespace velmo
