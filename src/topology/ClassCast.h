#pragma once
// A cast by the class tables, for the hot loops of the topology tools.

#include "framework/Element.h"

namespace velmo {

// The element as T when its class is T or derives from it. The class
// tables mirror the C++ bases (the declarations check it at compile time),
// so a class found in the table chain makes the cast safe; walking the
// chain is cheaper than dynamic_cast, which the walks over large trees
// pay for on every element.
template <class T>
T* AsClass(TElement* e) {
  if (e == nullptr) return nullptr;
  const ClassInfo* target = &T::staticClass();
  for (const ClassInfo* c = &e->classInfo(); c != nullptr; c = c->parent) {
    if (c == target) return static_cast<T*>(e);
  }
  return nullptr;
}

}  // namespace velmo
