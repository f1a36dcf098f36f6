#include "persistence/ElementRelease.h"

#include "framework/PointerMap.h"
#include "framework/TreeWalk.h"

#include <algorithm>

namespace velmo {

void ReleaseElements(std::span<TElement* const> elements) {
  if (elements.empty()) return;
  // Destroying one element may destroy others (children it alone holds, or
  // what its class owns): weak references tell which are still there.
  std::vector<WeakRef<TElement>> refs(elements.begin(), elements.end());
  // Tops first: elements no list holds take whatever only they hold with them.
  for (const WeakRef<TElement>& ref : refs) {
    TElement* e = ref.get();
    if (e != nullptr && e->HolderCount() == 0) DestroyElement(e);
  }
  // What is left is held only by lists of its own kind (cycles).
  for (const WeakRef<TElement>& ref : refs) DestroyElement(ref.get());
}

namespace {

// Cycles of child lists among the kept elements: the first created element
// on one is reported.
void FindListCycle(std::span<TElement* const> created, const TreeWalk& reach, KeptTree& kept) {
  PointerMap<qsizetype> position(created.size());
  for (size_t i = 0; i < created.size(); ++i) position[created[i]] = static_cast<qsizetype>(i) + 1;
  auto positionOf = [&](const TElement* e) -> qsizetype {
    const qsizetype* at = position.get(e);
    return at == nullptr ? -1 : *at - 1;
  };
  TreeWalk lists(WalkEdges::Children, created.size());
  lists.edges = [&](TElement& e, std::vector<TElement*>& out) {
    if (const auto* entity = e.AsEntity()) {
      for (TElement* child : entity->Elements()) {
        if (child != nullptr && positionOf(child) >= 0) out.push_back(child);
      }
    }
  };
  lists.cycle = [&](const TreeWalk::Step& step) {
    kept.cycleAt = positionOf(step.element);
    lists.Stop();
  };
  for (TElement* e : created) {
    if (kept.cycleAt >= 0) break;
    if (reach.Seen(e)) lists.Run(e);
  }
}

// Where an element stands in created, found from its address alone: a load
// builds its elements one after another in blocks of memory, so created
// lists them in runs of rising addresses within a block, and the elements
// of one child list mostly stand one after another. Finding one reads
// created only, never the element itself.
class CreatedIndex {
 public:
  explicit CreatedIndex(std::span<TElement* const> created) : created_(created) {
    for (size_t i = 0; i < created.size(); ++i) {
      const uintptr_t address = addressOf(created[i]);
      const uintptr_t block = address >> kBlockBits;
      if (runs_.empty() || runs_.back().block != block || address <= addressOf(created[i - 1])) {
        runs_.push_back({block, static_cast<uint32_t>(i), static_cast<uint32_t>(i) + 1});
      } else {
        runs_.back().end = static_cast<uint32_t>(i) + 1;
      }
    }
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
      return a.block != b.block ? a.block < b.block : a.begin < b.begin;
    });
  }

  // The position of e, -1 when created does not hold it; the position
  // guessed is tried first.
  qsizetype find(const TElement* e, size_t guess) const {
    if (guess < created_.size() && created_[guess] == e) return static_cast<qsizetype>(guess);
    const uintptr_t address = addressOf(e);
    const uintptr_t block = address >> kBlockBits;
    auto run = std::lower_bound(runs_.begin(), runs_.end(), block,
                                [](const Run& r, uintptr_t b) { return r.block < b; });
    for (; run != runs_.end() && run->block == block; ++run) {
      const auto first = created_.begin() + run->begin;
      const auto last = created_.begin() + run->end;
      const auto at = std::lower_bound(
          first, last, address, [](const TElement* x, uintptr_t a) { return addressOf(x) < a; });
      if (at != last && *at == e) return at - created_.begin();
    }
    return -1;
  }

 private:
  static constexpr int kBlockBits = 16;
  struct Run {
    uintptr_t block = 0;
    uint32_t begin = 0;
    uint32_t end = 0;  // created[begin, end) lie in block at rising addresses
  };
  static uintptr_t addressOf(const TElement* e) { return reinterpret_cast<uintptr_t>(e); }

  std::span<TElement* const> created_;
  std::vector<Run> runs_;
};

// What a root holds or refers to, transitively (the edges of
// WalkEdges::ChildrenAndLinks), for a load of millions of elements. An
// element of a class that gives it no edges is never read: whether it was
// reached, and whether through a child list (which holds it), is kept by
// its position. Elements the load did not create (an owned field a
// constructor made) go to a small map of their own. Visiting order is of no
// concern here: only what is reached counts.
class Reach {
 public:
  Reach(std::span<TElement* const> created, std::span<const uint8_t> edgeless)
      : created_(created), index_(created), state_(created.size(), 0), edgeless_(edgeless) {}

  // Tells, by position in created, what was reached, and which of the
  // reached elements besides result no list holds. Answers whether every
  // element was reached.
  bool Finish(const TElement* result, std::vector<uint8_t>& reached,
              std::vector<TElement*>& unheld) {
    bool all = true;
    for (size_t i = 0; i < created_.size(); ++i) {
      const uint8_t state = state_[i];
      all = all && state != 0;
      if (state == kReached && created_[i] != result && created_[i]->HolderCount() == 0)
        unheld.push_back(created_[i]);
      state_[i] = state != 0 ? 1 : 0;
    }
    reached = std::move(state_);
    return all;
  }

  void Run(TElement* root) {
    std::vector<TElement*> edges;
    visit(root, created_.size() - 1, false);
    while (!stack_.empty()) {
      const Queued next = stack_.back();
      stack_.pop_back();
      edges.clear();
      const size_t children = CollectEdges(*next.element, WalkEdges::ChildrenAndLinks, edges);
      // A file lists an element's children before it, and a list's elements
      // mostly one after another.
      size_t guess = next.position >= children ? next.position - children : 0;
      for (size_t i = 0; i < edges.size(); ++i) {
        const qsizetype at = visit(edges[i], guess, i < children);
        guess = static_cast<size_t>(at) + 1;
      }
    }
  }

 private:
  static constexpr uint8_t kReached = 1;
  static constexpr uint8_t kHeld = 2;  // reached through a child list

  // Marks e reached and queues it to be followed the first time; answers
  // its position (-1 outside created).
  qsizetype visit(TElement* e, size_t guess, bool held) {
    const qsizetype at = index_.find(e, guess);
    if (at < 0) {
      uint8_t& seen = others_[e];
      if (seen == 0) {
        seen = 1;
        stack_.push_back({e, 0});
      }
      return at;
    }
    const auto position = static_cast<size_t>(at);
    uint8_t& state = state_[position];
    const bool first = state == 0;
    state |= held ? kReached | kHeld : kReached;
    if (first && (position >= edgeless_.size() || edgeless_[position] == 0))
      stack_.push_back({e, position});
    return at;
  }

  struct Queued {
    TElement* element = nullptr;
    size_t position = 0;  // in created, where it is there
  };
  std::span<TElement* const> created_;
  CreatedIndex index_;
  std::vector<uint8_t> state_;
  std::span<const uint8_t> edgeless_;
  std::vector<Queued> stack_;
  PointerMap<uint8_t> others_;
};

// Frees the elements of created that were not reached (reached tells by
// position) and hands result over; tells which kept elements no list holds.
template <class Reached>
void KeepOnlyReached(std::span<TElement* const> created, TElement* result, Reached reached,
                     KeptTree& kept) {
  std::vector<TElement*> loose;
  for (size_t i = created.size(); i-- > 0;) {
    if (!reached(i)) loose.push_back(created[i]);
  }
  if (!loose.empty()) {
    // A loose entity may be the only list holding an element that is kept
    // because a property refers to it; holding what is kept keeps it alive.
    auto keeper = Create<TQuickEntity>();
    for (size_t i = 0; i < created.size(); ++i) {
      if (reached(i)) keeper->AddElement(created[i]);
    }
    ReleaseElements(loose);
    keeper->Clear();
  }
  for (size_t i = 0; i < created.size(); ++i) {
    TElement* e = created[i];
    if (e != result && reached(i) && e->HolderCount() == 0) kept.unheld.push_back(e);
  }
  kept.root.reset(result);
}

// Frees all of created, the last created first.
void ReleaseAll(std::span<TElement* const> created) {
  ReleaseElements(std::vector<TElement*>(created.rbegin(), created.rend()));
}

// KeepReachable when the child lists of the created elements cannot lead
// back (see there).
KeptTree KeepReachableNoListCycles(std::span<TElement* const> created, TElement* result,
                                   std::span<const uint8_t> edgeless) {
  KeptTree kept;
  std::vector<uint8_t> reached;
  bool all = false;
  {
    Reach reach(created, edgeless);
    reach.Run(result);
    all = reach.Finish(result, reached, kept.unheld);
  }
  if (all) {
    kept.root.reset(result);
    return kept;
  }
  // Freeing what was not reached may leave more of the rest unheld.
  kept.unheld.clear();
  KeepOnlyReached(
      created, result, [&](size_t i) { return reached[i] != 0; }, kept);
  return kept;
}

}  // namespace

KeptTree KeepReachable(std::span<TElement* const> created, TElement* result, bool listCycles,
                       std::span<const uint8_t> edgeless) {
  KeptTree kept;
  if (result == nullptr) {
    ReleaseAll(created);
    return kept;
  }

  if (!listCycles && created.size() < static_cast<size_t>(INT32_MAX)) {
    return KeepReachableNoListCycles(created, result, edgeless);
  }
  // What the result holds or refers to, transitively.
  TreeWalk reach(WalkEdges::ChildrenAndLinks, created.size());
  reach.Run(result);
  if (listCycles) FindListCycle(created, reach, kept);
  if (kept.cycleAt >= 0) {
    ReleaseAll(created);
    return kept;
  }
  KeepOnlyReached(
      created, result, [&](size_t i) { return reach.Seen(created[i]); }, kept);
  return kept;
}

}  // namespace velmo

namespace velmo {

OwnershipDepth CheckOwnershipDepth(TElement* root, int limit, size_t expected) {
  OwnershipDepth answer;
  if (root == nullptr) return answer;
  PointerMap<int> height(expected);
  TreeWalk walk(WalkEdges::ChildrenAndOwned, expected);
  walk.cycle = [&](const TreeWalk::Step& step) {
    answer.cycleAt = step.element;
    walk.Stop();
  };
  walk.leave = [&](const TreeWalk::Step& step) {
    int h = 1;
    for (const TElement* e : step.edges) {
      if (const int* below = height.get(e)) h = std::max(h, *below + 1);
    }
    height[step.element] = h;
    answer.height = std::max(answer.height, h);
    if (h > limit) {
      answer.tooDeepAt = step.element;
      walk.Stop();
    }
  };
  walk.Run(root);
  return answer;
}

}  // namespace velmo
