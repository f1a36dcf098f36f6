#pragma once
// A cast by the class tables and a listing without casts, for the hot
// loops of the topology tools.

#include "framework/Element.h"
#include "geometry/RectEntity.h"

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

// AddAndUpdateRect for an element known to be a rectangle entity (so never
// a coordinate): the same widening and listing, without the two
// dynamic_casts the general form tries on every element.
inline void AddRectEntityAndUpdateRect(TRectEntity& holder, TRectEntity* e) {
  if (e != nullptr && e != &holder) holder.GetRect()->UpdateByRectangle(e->GetRect());
  holder.AddElement(e);
}

}  // namespace velmo
