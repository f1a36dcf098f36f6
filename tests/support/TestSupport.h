#pragma once
// Helpers shared by the test suites.

#include "framework/Locale.h"
#include "platform/Services.h"

#include <QString>

#include <memory>
#include <ostream>

// Lets GoogleTest print QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace velmo::test {

// Installs a recording sink for user messages for the lifetime of the
// object, and restores the default afterwards.
class CapturedMessages {
 public:
  CapturedMessages() : sink_(std::make_shared<platform::RecordingUserMessages>()) {
    platform::setUserMessages(sink_);
  }
  ~CapturedMessages() { platform::setUserMessages(nullptr); }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  const std::vector<QString>& texts() const { return sink_->texts; }
  const std::vector<QString>& errors() const { return sink_->errors; }
  void clear() { sink_->clear(); }

 private:
  std::shared_ptr<platform::RecordingUserMessages> sink_;
};

// Sets the decimal separator for one test and puts the old one back.
class SeparatorScope {
 public:
  explicit SeparatorScope(QChar separator) : old_(decimalSeparator()) {
    setDecimalSeparator(separator);
  }
  ~SeparatorScope() { setDecimalSeparator(old_); }
  SeparatorScope(const SeparatorScope&) = delete;
  SeparatorScope& operator=(const SeparatorScope&) = delete;

 private:
  QChar old_;
};

}  // namespace velmo::test
