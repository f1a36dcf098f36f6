#pragma once
// Which published properties of an element a model file holds, and with
// which value. Shared by the saver (what to write) and the dump (what to
// show), so that a dump lists exactly what a saved file contains.

#include "framework/Element.h"

#include <QString>

#include <optional>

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
// a setter are considered, and zero, false, empty and null values are left
// out (the loader leaves those at the constructor's value).
std::optional<StoredEntry> storedEntry(TElement& element, const PropertyInfo& property);

}  // namespace velmo
