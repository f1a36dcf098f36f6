#include "app/NaturalOrder.h"

#include <QStringView>

namespace velmo {

namespace {

// The next run of digits or of other characters from position i.
QStringView Run(const QString& s, qsizetype& i) {
  const qsizetype start = i;
  const bool digits = s[i].isDigit();
  while (i < s.size() && s[i].isDigit() == digits) ++i;
  return QStringView(s).mid(start, i - start);
}

int CompareNumbers(QStringView a, QStringView b) {
  // Leading zeros do not make a number larger.
  while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
  while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

NaturalOrder::NaturalOrder() {
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int NaturalOrder::compare(const QString& a, const QString& b) const {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitsA = a[i].isDigit();
    const bool digitsB = b[j].isDigit();
    const QStringView runA = Run(a, i);
    const QStringView runB = Run(b, j);
    int c = 0;
    if (digitsA && digitsB) {
      c = CompareNumbers(runA, runB);
    } else {
      c = collator_.compare(runA, runB);
    }
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal in this order: keep a stable, case-sensitive tie-break.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace velmo
