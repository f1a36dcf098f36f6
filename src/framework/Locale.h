#pragma once
// The regional settings the framework's text conversions depend on. Read
// once from the system locale; tests and the shell may override them.

#include <QChar>
#include <QString>

namespace velmo {

// The decimal separator of the current regional settings ("." or ",").
QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// Locale-aware, case-insensitive comparison (negative, zero, positive).
int localeCompareText(const QString& a, const QString& b);

// Full upper-casing of the locale, as used by name look-ups.
QString localeUpper(const QString& s);

}  // namespace velmo
