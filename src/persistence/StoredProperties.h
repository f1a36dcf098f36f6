#pragma once
// Which published properties of an element a model file holds, and with
// which value. Shared by the saver (what to write) and the dump (what to
// show), so that a dump lists exactly what a saved file contains.

#include "framework/Element.h"

#include <QString>

#include <optional>
#include <span>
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

// A property of a class that a model file can hold for some of its
// instances: it has a getter and a setter, its stored rule is not the
// constant false and its kind is one the file knows.
struct StorableProperty {
  int index = -1;
  const PropertyInfo* property = nullptr;
  // A fresh instance holds a value other than zero, false or empty (a
  // rectangle bound of 1e30, a black colour). Leaving out a zero of such a
  // property would load the constructor's value instead, so those zeros are
  // written.
  bool keepZero = false;
};

// The storable properties of classes, in class order, worked out once per
// class for the lifetime of the object (one save or one dump): a model's
// elements come by the million, its classes by the dozen.
class StorableProperties {
 public:
  std::span<const StorableProperty> of(const ClassInfo& cls);

 private:
  std::unordered_map<const ClassInfo*, std::vector<StorableProperty>> cache_;
  // The class asked last: a model's elements come in runs of one class (the
  // vertices of a line), and the map's nodes never move.
  const ClassInfo* lastClass_ = nullptr;
  const std::vector<StorableProperty>* lastProperties_ = nullptr;
};

// Whether the records of a class's elements refer to no other element: the
// class is no entity (no child list) and stores no element-valued property.
// A model's vertices are such elements, and the walks over a model pass them
// by.
bool LeadsNowhere(const ClassInfo& cls);

// storedEntry for a property the class's table offers as storable.
std::optional<StoredEntry> storedEntry(TElement& element, const StorableProperty& property);

}  // namespace velmo
