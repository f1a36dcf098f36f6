#include "persistence/ElementRelease.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace velmo {

void ReleaseElements(const std::vector<TElement*>& elements) {
  if (elements.empty()) return;
  // Destroying one element may destroy others (children it alone holds, or
  // what its class owns): the live-object table tells which are still there.
  std::vector<uint64_t> handles;
  handles.reserve(elements.size());
  for (TElement* e : elements) handles.push_back(e->liveHandle());
  auto alive = [](uint64_t handle) { return dynamic_cast<TElement*>(resolveLiveHandle(handle)); };
  // Tops first: elements no list holds take whatever only they hold with them.
  for (const uint64_t handle : handles) {
    TElement* e = alive(handle);
    if (e != nullptr && e->HolderCount() == 0) DestroyElement(e);
  }
  // What is left is held only by lists of its own kind (cycles).
  for (const uint64_t handle : handles) DestroyElement(alive(handle));
}

KeptTree KeepReachable(std::vector<TElement*> created, TElement* result) {
  KeptTree kept;
  if (result == nullptr) {
    std::reverse(created.begin(), created.end());
    ReleaseElements(created);
    return kept;
  }

  // Membership in created by binary search: cheaper than a hash set for the
  // millions of elements of a forest model.
  std::vector<TElement*> sorted = created;
  std::sort(sorted.begin(), sorted.end());
  auto positionOf = [&](const TElement* e) -> qsizetype {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), e);
    return it != sorted.end() && *it == e ? it - sorted.begin() : -1;
  };
  std::vector<char> reached(sorted.size(), 0);
  std::unordered_set<const TElement*> others;  // held, but not created by the load
  auto mark = [&](const TElement* e) {
    const qsizetype at = positionOf(e);
    if (at >= 0) {
      char& flag = reached[static_cast<size_t>(at)];
      if (flag != 0) return false;
      flag = 1;
      return true;
    }
    return others.insert(e).second;
  };
  std::unordered_map<const ClassInfo*, std::vector<const PropertyInfo*>> references;
  auto referenceProperties = [&](const ClassInfo& cls) -> const std::vector<const PropertyInfo*>& {
    auto [it, added] = references.try_emplace(&cls);
    if (added) {
      for (const PropertyInfo& p : cls.properties) {
        if (p.kind == TypeKind::tkClass && p.storedAtClassLevel() && p.hasGetter() &&
            p.hasSetter()) {
          it->second.push_back(&p);
        }
      }
    }
    return it->second;
  };

  std::vector<TElement*> pending{result};
  mark(result);
  while (!pending.empty()) {
    TElement* e = pending.back();
    pending.pop_back();
    if (const auto* entity = dynamic_cast<const TEntity*>(e)) {
      for (TElement* child : entity->Elements()) {
        if (child != nullptr && mark(child)) pending.push_back(child);
      }
    }
    for (const PropertyInfo* p : referenceProperties(e->classInfo())) {
      TElement* target = nullptr;
      try {
        const PropValue value = p->get(*e);
        if (const auto* object = std::get_if<VObject*>(&value)) {
          target = dynamic_cast<TElement*>(*object);
        }
      } catch (...) {
      }
      if (target != nullptr && mark(target)) pending.push_back(target);
    }
  }

  // Cycles of child lists among the kept elements: a depth-first walk over
  // child lists meets an entity that is still open.
  {
    enum : char { Unseen = 0, Open = 1, Closed = 2 };
    std::vector<char> state(sorted.size(), Unseen);
    struct Frame {
      const TEntity* entity;
      size_t at;  // in sorted
      size_t next;
    };
    std::vector<Frame> stack;
    for (size_t start = 0; start < sorted.size() && kept.cycleAt < 0; ++start) {
      if (reached[start] == 0 || state[start] != Unseen) continue;
      state[start] = Open;
      stack.push_back({dynamic_cast<const TEntity*>(sorted[start]), start, 0});
      while (!stack.empty() && kept.cycleAt < 0) {
        Frame& top = stack.back();
        const auto children = top.entity ? top.entity->Elements() : std::span<TElement* const>{};
        if (top.next >= children.size()) {
          state[top.at] = Closed;
          stack.pop_back();
          continue;
        }
        const TElement* child = children[top.next++];
        const qsizetype at = child ? positionOf(child) : -1;
        if (at < 0 || state[static_cast<size_t>(at)] == Closed) continue;
        if (state[static_cast<size_t>(at)] == Open) {
          kept.cycleAt = std::find(created.begin(), created.end(), child) - created.begin();
          break;
        }
        state[static_cast<size_t>(at)] = Open;
        stack.push_back({dynamic_cast<const TEntity*>(child), static_cast<size_t>(at), 0});
      }
      stack.clear();
    }
  }
  if (kept.cycleAt >= 0) {
    std::reverse(created.begin(), created.end());
    ReleaseElements(created);
    return kept;
  }

  std::vector<TElement*> loose;
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    if (reached[static_cast<size_t>(positionOf(*it))] == 0) loose.push_back(*it);
  }
  if (!loose.empty()) {
    // A loose entity may be the only list holding an element that is kept
    // because a property refers to it; holding what is kept keeps it alive.
    auto keeper = MakeOwned<TQuickEntity>();
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (reached[i] != 0) keeper->AddElement(sorted[i]);
    }
    ReleaseElements(loose);
    keeper->Clear();
  }
  for (TElement* e : created) {
    if (e != result && reached[static_cast<size_t>(positionOf(e))] != 0 && e->HolderCount() == 0) {
      kept.unheld.push_back(e);
    }
  }
  kept.root.reset(result);
  return kept;
}

}  // namespace velmo
