#pragma once
// Which published properties of an element a model file holds, and with
// which value. Shared by the saver (what to write) and the dump (what to
// show), so that a dump lists exactly what a saved file contains.

#include "framework/Element.h"

#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

namespace velmo {

struct StoredEntry {
  enum class Kind {
    Integer,    // tkInteger, tkEnumeration, tkSet (a set as its bit mask)
    Char,       // tkChar: always written
    Float,      // tkFloat
    String,     // tkString, tkUString
    Reference,  // tkClass: an element
    // tkClass whose getter failed: written as a null reference.
    FailedReference,
  };
  Kind kind = Kind::Integer;
  int32_t integer = 0;
  double real = 0.0;
  QString text;  // String; Char as a text of one character
  TElement* element = nullptr;
};

// The entry the file holds for a property of an element, nullopt when it
// holds none: only properties stored for the instance with both a getter and
// a setter are considered, and zero, false and empty values are left out
// (the loader leaves those at the constructor's value) unless keepZero is
// set. Null references are always left out.
std::optional<StoredEntry> storedEntry(TElement& element, const PropertyInfo& property,
                                       bool keepZero = false);

// Which properties of a class a fresh instance holds with a value other
// than zero, false or empty (a rectangle bound of 1e30, a black colour).
// Leaving out a zero of such a property would load the constructor's value
// instead, so those zeros are written. Answers are kept per class for the
// lifetime of the object (one save or one dump).
class NonZeroDefaults {
 public:
  const std::vector<bool>& of(const ClassInfo& cls);
  bool keepZero(const ClassInfo& cls, int propertyIndex) {
    const auto& flags = of(cls);
    return propertyIndex >= 0 && static_cast<size_t>(propertyIndex) < flags.size() &&
           flags[static_cast<size_t>(propertyIndex)];
  }

 private:
  std::unordered_map<const ClassInfo*, std::vector<bool>> cache_;
  // The class asked last: a model's elements come in runs of one class (the
  // vertices of a line), and the map's nodes never move.
  const ClassInfo* lastClass_ = nullptr;
  const std::vector<bool>* lastFlags_ = nullptr;
};

}  // namespace velmo
