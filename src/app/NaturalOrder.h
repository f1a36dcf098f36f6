#pragma once
// The order of names in the lists of the application: letters by the
// user's language without regard to case, runs of digits by their value, so
// "Cihelna 9" comes before "Cihelna 10".

#include <QCollator>
#include <QString>

namespace velmo {

class NaturalOrder {
 public:
  NaturalOrder();
  // True when a goes before b.
  bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }
  int compare(const QString& a, const QString& b) const;

 private:
  QCollator collator_;
};

}  // namespace velmo
