#include "app/MessageQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

namespace velmo {

TMessageQueue::TMessageQueue(QObject* parent) : QObject(parent) {}

void TMessageQueue::showMessage(const QString& text) {
  Push(text, false);
}

void TMessageQueue::showError(const QString& text) {
  Push(text, true);
}

void TMessageQueue::Push(const QString& text, bool error) {
  // A worker's message is shown by the UI thread.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, text, error] { Push(text, error); }, Qt::QueuedConnection);
    return;
  }
  // Also on stderr, so a run without a display leaves a trace.
  std::fprintf(stderr, "%s%s\n", error ? "error: " : "", text.toUtf8().constData());
  queue_.push_back({text, error});
  Q_EMIT changed();
}

void TMessageQueue::Acknowledge() {
  if (queue_.empty()) return;
  queue_.pop_front();
  Q_EMIT changed();
}

}  // namespace velmo
