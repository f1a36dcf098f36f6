#pragma once
// Listing without casts, for the hot loops of the topology tools (which
// cast with ClassCast, by the class tables).

#include "framework/Element.h"
#include "geometry/RectEntity.h"

namespace velmo {

// AddAndUpdateRect for an element known to be a rectangle entity (so never
// a coordinate): the same widening and listing, without the two
// dynamic_casts the general form tries on every element.
inline void AddRectEntityAndUpdateRect(TRectEntity& holder, TRectEntity* e) {
  if (e != nullptr && e != &holder) holder.GetRect()->UpdateByRectangle(e->GetRect());
  holder.AddElement(e);
}

}  // namespace velmo
