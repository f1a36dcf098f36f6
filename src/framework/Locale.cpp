/*
 * Holds the decimal separator as a process-wide atomic, initialised to ',' when the system locale
 * uses it and '.' otherwise, and wraps Qt's case-folded locale comparison and upper-casing.
 */
#include "framework/Locale.h"

#include <QLocale>

#include <atomic>

namespace velmo {

namespace {

char16_t systemSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point == u"," ? u',' : u'.';
}

std::atomic<char16_t>& separatorSetting() {
  // The static is initialised on first use only; relaxed atomics let any thread read or override
  // it.
  static std::atomic<char16_t> separator{systemSeparator()};
  return separator;
}

}  // namespace

QChar decimalSeparator() {
  return QChar(separatorSetting().load(std::memory_order_relaxed));
}

void setDecimalSeparator(QChar separator) {
  separatorSetting().store(separator.unicode(), std::memory_order_relaxed);
}

int localeCompareText(const QString& a, const QString& b) {
  const int byLocale = QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
  return byLocale;
}

QString localeUpper(const QString& s) {
  return s.toUpper();
}

}  // namespace velmo
