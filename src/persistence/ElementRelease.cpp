#include "persistence/ElementRelease.h"

#include "framework/PointerMap.h"
#include "framework/TreeWalk.h"

#include <algorithm>

namespace velmo {

void ReleaseElements(const std::vector<TElement*>& elements) {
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
void FindListCycle(const std::vector<TElement*>& created, const TreeWalk& reach, KeptTree& kept) {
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

// What a root holds or refers to, transitively (the edges of
// WalkEdges::ChildrenAndLinks), for a load of millions of elements: the
// created elements' own IDs stand for their positions while it runs (and
// are given back afterwards), so seeing an element costs no look-up in a
// map; elements the load did not create (an owned field a constructor made)
// go to a small map of their own. Visiting order is of no concern here:
// only what is reached counts.
class Reach {
 public:
  explicit Reach(const std::vector<TElement*>& created)
      : created_(created), seen_(created.size(), 0), ids_(created.size()) {
    for (size_t i = 0; i < created.size(); ++i) {
      ids_[i] = created[i]->FID;
      created[i]->FID = static_cast<int32_t>(i);
    }
  }
  Reach(const Reach&) = delete;
  Reach& operator=(const Reach&) = delete;
  ~Reach() {
    if (finished_) return;
    for (size_t i = 0; i < created_.size(); ++i) created_[i]->FID = ids_[i];
  }

  // Gives the IDs back and tells, by position in created, what was reached,
  // and which of the reached elements besides result no list holds: one
  // pass over millions of elements instead of one per answer. Answers
  // whether every element was reached.
  bool Finish(const TElement* result, std::vector<uint8_t>& reached,
              std::vector<TElement*>& unheld) {
    reached.assign(created_.size(), 0);
    bool all = true;
    for (size_t i = 0; i < created_.size(); ++i) {
      TElement* e = created_[i];
      const bool seen = Seen(e);
      e->FID = ids_[i];
      reached[i] = seen ? 1 : 0;
      all = all && seen;
      if (seen && e != result && e->HolderCount() == 0) unheld.push_back(e);
    }
    finished_ = true;
    return all;
  }

  bool Seen(const TElement* e) const {
    const qsizetype at = positionOf(e);
    return at >= 0 ? seen_[static_cast<size_t>(at)] != 0 : others_.contains(e);
  }

  void Run(TElement* root) {
    std::vector<TElement*> stack;
    std::vector<TElement*> edges;
    if (mark(root)) stack.push_back(root);
    while (!stack.empty()) {
      TElement* e = stack.back();
      stack.pop_back();
      edges.clear();
      CollectEdges(*e, WalkEdges::ChildrenAndLinks, edges);
      for (TElement* target : edges) {
        if (mark(target)) stack.push_back(target);
      }
    }
  }

 private:
  qsizetype positionOf(const TElement* e) const {
    const int32_t id = e->FID;
    if (id < 0 || static_cast<size_t>(id) >= created_.size()) return -1;
    return created_[static_cast<size_t>(id)] == e ? id : -1;
  }
  // Marks e seen; false when it was seen before.
  bool mark(const TElement* e) {
    const qsizetype at = positionOf(e);
    uint8_t& seen = at >= 0 ? seen_[static_cast<size_t>(at)] : others_[e];
    if (seen != 0) return false;
    seen = 1;
    return true;
  }

  const std::vector<TElement*>& created_;
  std::vector<uint8_t> seen_;
  std::vector<int32_t> ids_;
  PointerMap<uint8_t> others_;
  bool finished_ = false;
};

// KeepReachable when the child lists of the created elements cannot lead
// back (see there).
KeptTree KeepReachableNoListCycles(std::vector<TElement*> created, TElement* result) {
  KeptTree kept;
  std::vector<uint8_t> reached;
  bool all = false;
  {
    Reach reach(created);
    reach.Run(result);
    all = reach.Finish(result, reached, kept.unheld);
  }
  if (all) {
    kept.root.reset(result);
    return kept;
  }
  // Freeing what was not reached may leave more of the rest unheld.
  kept.unheld.clear();
  std::vector<TElement*> loose;
  for (size_t i = created.size(); i-- > 0;) {
    if (reached[i] == 0) loose.push_back(created[i]);
  }
  if (!loose.empty()) {
    // A loose entity may be the only list holding an element that is kept
    // because a property refers to it; holding what is kept keeps it alive.
    auto keeper = Create<TQuickEntity>();
    for (size_t i = 0; i < created.size(); ++i) {
      if (reached[i] != 0) keeper->AddElement(created[i]);
    }
    ReleaseElements(loose);
    keeper->Clear();
  }
  for (size_t i = 0; i < created.size(); ++i) {
    TElement* e = created[i];
    if (e != result && reached[i] != 0 && e->HolderCount() == 0) kept.unheld.push_back(e);
  }
  kept.root.reset(result);
  return kept;
}

}  // namespace

KeptTree KeepReachable(std::vector<TElement*> created, TElement* result, bool listCycles) {
  KeptTree kept;
  if (result == nullptr) {
    std::reverse(created.begin(), created.end());
    ReleaseElements(created);
    return kept;
  }

  if (!listCycles && created.size() < static_cast<size_t>(INT32_MAX)) {
    return KeepReachableNoListCycles(std::move(created), result);
  }
  // What the result holds or refers to, transitively.
  TreeWalk reach(WalkEdges::ChildrenAndLinks, created.size());
  reach.Run(result);
  if (listCycles) FindListCycle(created, reach, kept);
  if (kept.cycleAt >= 0) {
    std::reverse(created.begin(), created.end());
    ReleaseElements(created);
    return kept;
  }
  auto reached = [&](const TElement* e) { return reach.Seen(e); };

  std::vector<TElement*> loose;
  for (size_t i = created.size(); i-- > 0;) {
    if (!reached(created[i])) loose.push_back(created[i]);
  }
  if (!loose.empty()) {
    // A loose entity may be the only list holding an element that is kept
    // because a property refers to it; holding what is kept keeps it alive.
    auto keeper = Create<TQuickEntity>();
    for (TElement* e : created) {
      if (reached(e)) keeper->AddElement(e);
    }
    ReleaseElements(loose);
    keeper->Clear();
  }
  for (TElement* e : created) {
    if (e != result && reached(e) && e->HolderCount() == 0) {
      kept.unheld.push_back(e);
    }
  }
  kept.root.reset(result);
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
