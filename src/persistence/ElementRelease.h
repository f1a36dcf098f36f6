#pragma once
// Freeing what a load created but does not hand over.

#include "framework/Element.h"

#include <QtGlobal>

#include <cstdint>
#include <span>
#include <vector>

namespace velmo {

// Destroys the given elements (in the order given) that are still alive,
// whatever holds them: first those no list holds, with what only they hold,
// then what is left (cycles among them).
void ReleaseElements(std::span<TElement* const> elements);

struct KeptTree {
  Owned<TElement> root;
  // Position in created of an element whose child lists lead back to it;
  // -1 when there is no such cycle.
  qsizetype cycleAt = -1;
  // Kept elements no list holds (besides the root): kept only because an
  // element-valued property refers to them.
  std::vector<TElement*> unheld;
};

// Hands result over and frees every element of created (the elements a load
// created, in creation order) that result does not hold: neither reachable
// through child lists nor referenced by a stored element-valued property of
// a reachable element, transitively. A null result frees them all, and so
// does a cycle of child lists among the kept elements (cycleAt tells where):
// no saver writes one, and the framework's recursive walks would never end.
// A reader that knows no record reached back to one still being read passes
// false for listCycles: child lists then cannot lead back, and the check is
// skipped. Such a reader may also tell, by position in created, which
// elements are of a class that gives its instances no edges (no child list,
// no stored element-valued property): those are then never read to find
// where they lead, which spares a pass over the memory of millions of
// vertices.
KeptTree KeepReachable(std::span<TElement* const> created, TElement* result, bool listCycles = true,
                       std::span<const uint8_t> edgeless = {});

// The real depth of what root owns: child lists and the elements its stored
// object properties hold as owner (adopted by a setter). A chain of such
// elements no file's child lists show can still be deep enough to overflow
// every recursive walk, and a cycle of them is never freed.
struct OwnershipDepth {
  int height = 0;                 // of the part walked
  TElement* tooDeepAt = nullptr;  // the first element found above the limit
  TElement* cycleAt = nullptr;    // an element that owns itself through others
};
OwnershipDepth CheckOwnershipDepth(TElement* root, int limit, size_t expected = 0);

}  // namespace velmo
