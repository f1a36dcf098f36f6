#pragma once
// The one iterative walk over element trees. Freeing, saving, dumping and
// the loader's reachability and depth checks all walk with it, so no walk
// recurses on the machine stack and none marks elements globally: what a
// walk has seen is its own state, and two walks never disturb each other.
//
// A walk starts at a root and follows edges: the child lists, optionally
// the elements an element owns through stored object properties (adopted by
// a setter, a shared or an owned field), or every element such a property
// refers to. Each element is entered once (pre-order), its edges followed,
// and left once (post-order); an edge to an element on the current path is
// a cycle and is reported instead of followed, an edge to an element left
// before is skipped.

#include "framework/Element.h"
#include "framework/PointerMap.h"

#include <functional>
#include <span>
#include <vector>

namespace velmo {

enum class WalkEdges : uint8_t {
  Children,          // child lists only
  ChildrenAndOwned,  // also what stored object properties hold as owner
  ChildrenAndLinks,  // also whatever stored object properties refer to
};

// The elements an element reaches by the given edges, children first, in
// list and property order (nulls left out). Answers how many of them came
// from the child list.
size_t CollectEdges(TElement& element, WalkEdges edges, std::vector<TElement*>& out);

// Whether the element holds target as an owner through a stored object
// property (the target lists it among its owners, or the property keeps it
// in an owning field).
bool OwnsThroughProperty(const TElement& element, const PropertyInfo& p, const TElement& target);

class TreeWalk {
 public:
  struct Step {
    TElement* element;
    TElement* parent;  // null for the root
    int depth;         // the root is 1
    // In leave: the element's edges, as followed (or skipped as seen).
    std::span<TElement* const> edges = {};
  };
  enum class Descend : uint8_t { Yes, No };

  // expected: how many elements the walk will likely see (a size hint).
  explicit TreeWalk(WalkEdges edges = WalkEdges::Children, size_t expected = 0)
      : edges_(edges), state_(expected) {}

  // Entering an element for the first time; No leaves its edges unfollowed
  // (it still counts as seen and is left at once).
  std::function<Descend(const Step&)> enter;
  // Leaving an element after all its edges.
  std::function<void(const Step&)> leave;
  // An edge to an element on the current path.
  std::function<void(const Step&)> cycle;
  // An edge to an element left before.
  std::function<void(const Step&)> again;
  // Edges of an element in place of the kind given at construction.
  std::function<void(TElement&, std::vector<TElement*>&)> edges;
  // Edges taken one at a time from the live tree (null when there are no
  // more), for walks that change the tree as they go: nothing is kept but
  // the path, so an element destroyed meanwhile is never touched.
  std::function<TElement*(TElement&)> nextEdge;

  // A walk over elements its caller already numbers densely (0 up to
  // count, -1 for any other element) keeps what it has seen of those in a
  // flat array instead of a map keyed by address: for walks over millions
  // of elements, where the map's look-ups are most of the cost.
  void IndexBy(std::function<ptrdiff_t(const TElement*)> index, size_t count) {
    index_ = std::move(index);
    indexed_.assign(index_ ? count : 0, State::Unseen);
  }

  // Walks from root; returns false when stopped by Stop() or a depth limit.
  bool Run(TElement* root);
  // Walks from every root in order, sharing what was seen.
  bool Run(const std::vector<TElement*>& roots);
  // Ends the walk after the current callback (no further leave calls).
  void Stop() { stopped_ = true; }
  // Gives up the elements at path positions depth and deeper, after the
  // current callback: they are not left, and count as never seen, so
  // another edge may enter them again.
  void Abandon(int depth) { abandonTo_ = depth; }
  // A walk deeper than this stops (Run answers false); LimitReachedAt is
  // the element that would have been one level too deep.
  void SetDepthLimit(int limit) { depthLimit_ = limit; }
  TElement* LimitReachedAt() const { return limitReachedAt_; }

  bool Seen(const TElement* element) const {
    const State* state = stateOf(element);
    return state != nullptr && *state != State::Unseen;
  }
  bool OnPath(const TElement* element) const;
  // The current path from the root (the element being entered or left last).
  const std::vector<TElement*>& Path() const { return path_; }

 private:
  enum class State : uint8_t { Unseen, Open, Closed };
  struct Frame {
    TElement* element;
    std::vector<TElement*> edges;
    size_t next = 0;  // the edge to follow next
    bool descend = true;
  };
  bool walkFrom(TElement* root);
  const State* stateOf(const TElement* element) const {
    const ptrdiff_t at = indexedAt(element);
    return at >= 0 ? &indexed_[static_cast<size_t>(at)] : state_.get(element);
  }
  State& stateFor(const TElement* element) {
    const ptrdiff_t at = indexedAt(element);
    return at >= 0 ? indexed_[static_cast<size_t>(at)] : state_[element];
  }
  // The element's place in the flat array, -1 when it has none.
  ptrdiff_t indexedAt(const TElement* element) const {
    if (indexed_.empty()) return -1;
    const ptrdiff_t at = index_(element);
    return at >= 0 && static_cast<size_t>(at) < indexed_.size() ? at : -1;
  }

  WalkEdges edges_;
  PointerMap<State> state_;
  std::function<ptrdiff_t(const TElement*)> index_;
  std::vector<State> indexed_;
  std::vector<TElement*> path_;
  int depthLimit_ = 0;  // 0: none
  TElement* limitReachedAt_ = nullptr;
  int abandonTo_ = -1;
  bool stopped_ = false;
};

}  // namespace velmo
